// The active candidates a threaded detection holds with their nodes: moving
// the reached ones to the contact front leaves the list, the front and the
// bodies held as moving each reached body on its own would.

#include <gtest/gtest.h>

#include <vector>

#include "engine/collision/ThreadedHeldCandidates.h"
#include "support/DetectScene.h"

using Mgc::MgcVector3;

namespace {

// Walks from the node after the sentinel, which carries no body itself, to the null that ends the
// list, so an empty list gives an empty vector and the order is the list's own.
std::vector<HardBody*> listedBodies(const NodeList<HardBody*>& list)
{
    std::vector<HardBody*> bodies;
    for (const auto* node = list.sentinel->next; node; node = node->next)
        bodies.push_back(node->value);
    return bodies;
}

// The reached bodies, marked by place in the list at each step.
struct ReachedSteps {
    const char* name;
    int bodies;
    // Places count in the list as the earlier steps left it, not in the first one. With 7 bodies,
    // {0, 6} leaves the first places 1 to 5, so the {2} that follows means the body first at place
    // 3. Places within a step must differ, since the step's size is taken as the number of bodies
    // moved.
    std::vector<std::vector<int>> steps;
};

}  // namespace

TEST(CollisionManagerThreadsHeldCandidates, ReachedBodiesMoveToTheFrontAsOneByOne)
{
    // The inner braces of the first case make one step without places, so the loop still runs once
    // and must leave the list whole and the front empty.
    const ReachedSteps cases[] = {
        {"none reached", 6, {{}}},
        {"every body reached", 5, {{0, 1, 2, 3, 4}}},
        {"first and last, then the middle", 7, {{0, 6}, {2}}},
        {"runs of neighbours over three steps", 12, {{1, 2, 3, 7}, {0, 4, 5}, {0}}},
    };
    for (const ReachedSteps& c : cases) {
        SCOPED_TRACE(c.name);
        DetectScene held;
        DetectScene walked;
        for (int i = 0; i < c.bodies; ++i) {
            const MgcVector3 at(2.0 * i, 0.5, 0.0);
            held.manager.activeCandidates.push(held.cube(at));
            walked.manager.activeCandidates.push(walked.cube(at));
        }
        threadedDetection::HeldCandidates candidates;
        // Held once, after the last push: the later steps rely on moveToFront keeping the held
        // bodies in line with the shrinking list.
        candidates.hold(held.manager.activeCandidates);
        std::vector<HardBody*> snapshot;
        size_t remaining = size_t(c.bodies);
        EXPECT_EQ(candidates.of(held.manager.activeCandidates, snapshot), listedBodies(held.manager.activeCandidates));
        for (const std::vector<int>& step : c.steps) {
            std::vector<char> reached(candidates.bodies.size(), 0);
            for (const int place : step)
                reached[size_t(place)] = 1;
            // Emptied before each step, so that the front's count can be compared with this step's
            // size alone.
            held.manager.contactFront.clear();
            candidates.moveToFront(held.manager, held.manager.activeCandidates, reached);
            // The same moves one by one along the list.
            walked.manager.contactFront.clear();
            size_t place = 0;
            // The move returns the node to go on from, as the moved one has left this list. The
            // place advances for moved and kept nodes alike, so it stays that of the list before
            // the step.
            for (auto* node = walked.manager.activeCandidates.sentinel->next; node; ++place) {
                node = reached[place] ? walked.manager.moveToContactFront(walked.manager.activeCandidates, node)
                                      : node->next;
            }
            ASSERT_TRUE(candidates.held);
            const std::vector<HardBody*> left = listedBodies(held.manager.activeCandidates);
            EXPECT_EQ(candidates.of(held.manager.activeCandidates, snapshot), left);
            // For 12 bodies and steps of 4, 3 and 1, this goes 8, 5, 4.
            remaining -= step.size();
            EXPECT_EQ(left.size(), remaining);
            EXPECT_EQ(held.manager.activeCandidates.count, int(remaining));
            EXPECT_EQ(held.manager.contactFront.count, int(step.size()));
            // Both scenes made their cubes in the same order: compare by
            // place of creation.
            auto places = [](const DetectScene& scene, const std::vector<HardBody*>& bodies) {
                // Pointers differ between the scenes, so each body becomes its index in its own
                // scene's dynamicBodies. The indices keep the order of the bodies given, so
                // comparing them checks order as well as membership.
                std::vector<int> at;
                for (HardBody* body : bodies) {
                    int k = 0;
                    for (const auto* node = scene.dynamicBodies.sentinel->next; node; node = node->next, ++k) {
                        if (node->value == body)
                            at.push_back(k);
                    }
                }
                return at;
            };
            EXPECT_EQ(places(held, left), places(walked, listedBodies(walked.manager.activeCandidates)));
            EXPECT_EQ(places(held, listedBodies(held.manager.contactFront)),
                      places(walked, listedBodies(walked.manager.contactFront)));
            EXPECT_EQ(held.manager.contactFront.count, walked.manager.contactFront.count);
        }
        // The lists point to cubes of scenes that end with this iteration, so they are emptied
        // while both scenes still exist.
        held.manager.activeCandidates.clear();
        held.manager.contactFront.clear();
        walked.manager.activeCandidates.clear();
        walked.manager.contactFront.clear();
    }
}
