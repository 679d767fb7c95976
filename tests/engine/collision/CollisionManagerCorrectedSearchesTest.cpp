#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "engine/bodies/HardBody.h"
#include "engine/collision/BroadPhase.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/ContactPair.h"
#include "engine/threads/stdThreadsApi.h"
#include "geometry/math/MgcVector3.h"
#include "support/DetectScene.h"
#include "support/ThreadsScene.h"

namespace {

using Mgc::MgcVector3;

// The broad phase is told only of the bodies a correction moved: cubes
// resting on the ground or on each other without sinking in, whose
// corrections move nothing, beside sunk ones that are moved, in rows too
// long to be walked whole. Every detection, the second one on the grid the
// first left, finds with the broad phase what testing every pair finds,
// with or without queued pairs and workers: the same pairs in the same
// order, the same depths and weights, and the same poses, to the bit.
TEST(CollisionManagerDetect, StillAndMovedCorrectionsLeaveTheSearchesFindingWhatEveryPairFinds)
{
    struct Detected {
        std::vector<size_t> bodies;  // places among the cubes (the ground: their count)
        std::vector<double> numbers;
        int stillPairs = 0;  // pairs without depth or weight
        int movedPairs = 0;  // pairs with a weight
    };
    struct Case {
        bool allPairs;
        bool coupling;
        int threads;
    };
    const Case cases[] = {{true, true, 1},  {false, true, 1},  {false, true, 8},
                          {true, false, 1}, {false, false, 1}, {false, false, 8}};
    auto detect = [](const Case& c) {
        threadscene::ThreadControls controls;
        stdThreadsApi::overrideProcessorCount(8);
        DetectScene scene;
        scene.manager.allPairsSearch = c.allPairs;
        scene.manager.constraintCoupling = c.coupling;
        const int n = 2 * BroadPhase::ShortList + 8;
        for (int i = 0; i < n; ++i) {
            const double x = 1.05 * double(i % 12);
            const double z = 1.05 * double(i / 12);
            // Every third cube sunk a little; the others just on the
            // ground, every fourth with a cube just on it.
            const double lift = i % 3 == 0 ? 0.49 - 0.0005 * double(i % 5) : 0.5;
            scene.cube(MgcVector3(x, lift, z));
            if (i % 4 == 1)
                scene.cube(MgcVector3(x, lift + 1.0 - (i % 8 == 1 ? 0.004 : 0.0), z));
        }
        Detected out;
        for (int d = 0; d < 2; ++d) {
            EXPECT_TRUE(scene.detectThreaded(c.threads));
            scene.recordContactPairs(out.bodies, out.numbers);
            for (auto* node = scene.manager.contactPairs.sentinel->next; node; node = node->next) {
                const ContactPair* pair = node->value;
                const double weights[] = {pair->linearWeightA, pair->angularWeightA, pair->linearWeightB,
                                          pair->angularWeightB};
                const bool deep =
                    std::any_of(pair->depth, pair->depth + pair->count, [](double v) { return v != 0.0; });
                const bool weighed =
                    std::any_of(std::begin(weights), std::end(weights), [](double v) { return v != 0.0; });
                out.stillPairs += !deep && !weighed ? 1 : 0;
                out.movedPairs += weighed ? 1 : 0;
            }
            for (const auto& cube : scene.cubes) {
                const RBDynamics& dyn = cube->getDyn();
                out.numbers.insert(out.numbers.end(),
                                   {dyn.position.x, dyn.position.y, dyn.position.z, dyn.orientation.W(),
                                    dyn.orientation.X(), dyn.orientation.Y(), dyn.orientation.Z()});
            }
        }
        return out;
    };
    const Detected everyPair[2] = {detect(cases[3]), detect(cases[0])};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.allPairs ? "every pair" : "broad phase") << ", coupling " << c.coupling
                                        << ", " << c.threads << " threads");
        const Detected& expected = everyPair[c.coupling ? 1 : 0];
        const Detected found = detect(c);
        EXPECT_GT(found.stillPairs, 8);
        EXPECT_GT(found.movedPairs, 8);
        EXPECT_EQ(found.bodies, expected.bodies);
        ASSERT_EQ(found.numbers.size(), expected.numbers.size());
        for (size_t i = 0; i < expected.numbers.size(); ++i)
            EXPECT_EQ(std::bit_cast<uint64_t>(found.numbers[i]), std::bit_cast<uint64_t>(expected.numbers[i]))
                << "number " << i;
    }
}

}  // namespace
