// The narrow phase's kept answers of two hulls: given only for the same two
// bodies, in the same order, at the placements they were worked out at and
// for the same search cache going in; and whatever is given or worked out
// again, the pair record ends as a query without kept answers leaves it,
// bit for bit. A pile run with kept answers is the run without them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/bodies/HullBody.h"
#include "engine/collision/BoundingPretests.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/ContactPair.h"
#include "engine/collision/HullPairAnswers.h"
#include "engine/world/PrivateWorld.h"
#include "examples/zyksim/SimRunner.h"
#include "support/ContactScene.h"
#include "support/SimSceneBuild.h"
#include "support/TestMeshes.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

// What a pair test leaves: whether the hulls met and had contacts, and the
// record's cache and contact arrays.
struct Outcome {
    bool met = false;
    bool touching = false;
    PairSearchCache cache;
    uint32_t count = 0;
    MgcVector3 points[ContactPair::MaxContacts];
    MgcVector3 normals[ContactPair::MaxContacts];
    double depths[ContactPair::MaxContacts] = {};
    int32_t features[ContactPair::MaxContacts][2] = {};

    bool sameBits(const Outcome& o) const
    {
        return met == o.met && touching == o.touching && cache.sameBits(o.cache) && count == o.count &&
               std::memcmp(points, o.points, sizeof(points)) == 0 &&
               std::memcmp(normals, o.normals, sizeof(normals)) == 0 &&
               std::memcmp(depths, o.depths, sizeof(depths)) == 0 &&
               std::memcmp(features, o.features, sizeof(features)) == 0;
    }
};

// The overlap test and contacts of a and b as a detection asks them, on a
// record reset as a pair test resets it (with `cache` as its search cache)
// over contact arrays filled with marks, so that any write shows.
Outcome ask(CollisionManager& manager, HardBody* a, HardBody* b, ContactPair& pair, const PairSearchCache& cache)
{
    for (uint32_t i = 0; i < ContactPair::MaxContacts; ++i) {
        pair.localPointA[i] = MgcVector3(7.0 + i, -3.0, 0.25 * i);
        pair.normal[i] = MgcVector3(0.5, -i, 9.0);
        pair.depth[i] = 100.0 + i;
        pair.feature[i].featureA = 1000 + int32_t(i);
        pair.feature[i].featureB = -1000 - int32_t(i);
    }
    pair.bodyA = a;
    pair.bodyB = b;
    pair.count = 0;
    cache.storeIn(pair);
    Outcome out;
    out.met = hullPairSearchMeets(manager, a, b, &pair);
    out.touching = out.met && manager.computeContacts(a, b, &pair, 0);
    out.cache = PairSearchCache::of(pair);
    out.count = pair.count;
    for (uint32_t i = 0; i < ContactPair::MaxContacts; ++i) {
        out.points[i] = pair.localPointA[i];
        out.normals[i] = pair.normal[i];
        out.depths[i] = pair.depth[i];
        out.features[i][0] = pair.feature[i].featureA;
        out.features[i][1] = pair.feature[i].featureB;
    }
    return out;
}

// Two unit cubes, the upper one over the lower at a height `gap` above it
// (negative: sunk into it), turned a little about the vertical, and a
// third cube made exactly as the upper one.
struct Stack {
    static constexpr double kTurn = 0.3;
    double gap;
    std::unique_ptr<HullBody> below;
    std::unique_ptr<HullBody> above;
    std::unique_ptr<HullBody> twin;

    explicit Stack(double g) : gap(g)
    {
        below.reset(contactscene::makeCube(MgcVector3(0.0, 0.5, 0.0), 1.0));
        above.reset(makeUpper());
        twin.reset(makeUpper());
    }

    MgcVector3 upperPosition() const { return MgcVector3(0.1, 1.5 + gap, -0.2); }

    HullBody* makeUpper() const
    {
        MgcMatrix3 turn;
        turn.FromAxisAngle(MgcVector3(0.0, 1.0, 0.0), kTurn);
        return contactscene::makeCube(upperPosition(), 1.0, MgcVector3(0, 0, 0), 1.0, turn);
    }

    void placeUpper(const MgcVector3& position)
    {
        above->setPosition(position);
        above->updateCollisionData();
    }
};

}  // namespace

TEST(HullPairAnswers, GivenOnlyForTheSameBodiesPlacementsAndCache)
{
    enum Change {
        AskedAgain,
        PlacedAgainWhereItWas,
        MovedOneUlp,
        MovedAwayAndBack,
        TurnedSlightly,
        MeshReplaced,
        CacheChanged,
        OtherBodyOnTheRecord,
        RemadeWhereItLay,
        OtherOrder,
        AnswersOff,
    };
    struct Case {
        const char* name;
        Change change;
        bool given;
    };
    const Case cases[] = {
        {"asked again as it was", AskedAgain, true},
        {"the upper cube placed again where it was", PlacedAgainWhereItWas, true},
        {"the upper cube moved by one ulp", MovedOneUlp, false},
        {"the upper cube moved away and back", MovedAwayAndBack, false},
        {"the upper cube turned by 1e-9", TurnedSlightly, false},
        {"the upper cube's mesh replaced by the same cube", MeshReplaced, false},
        {"the search cache going in changed", CacheChanged, false},
        {"a cube made as the upper one, on the record the pair used", OtherBodyOnTheRecord, false},
        {"the upper cube removed and made again where it lay", RemadeWhereItLay, false},
        {"the cubes the other way round", OtherOrder, false},
        {"answers not kept", AnswersOff, false},
    };
    // Touching within the tolerance (the search stops on touching and the
    // hulls' separation lets them meet), sunk (the search finds them
    // overlapping, the contacts clamp their depth), and apart.
    const double gaps[] = {0.0, -1e-3, 1e-3};
    for (double gap : gaps) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", gap " << gap);
            CollisionManager manager;
            Stack stack(gap);
            ContactPair pair;
            const PairSearchCache fresh;
            ask(manager, stack.above.get(), stack.below.get(), pair, fresh);

            HardBody* a = stack.above.get();
            HardBody* b = stack.below.get();
            PairSearchCache cache;
            switch (c.change) {
            case AskedAgain: break;
            case PlacedAgainWhereItWas: stack.placeUpper(stack.upperPosition()); break;
            case MovedOneUlp: {
                MgcVector3 p = stack.upperPosition();
                p.x = std::nextafter(p.x, 1.0);
                stack.placeUpper(p);
                break;
            }
            case MovedAwayAndBack:
                stack.placeUpper(stack.upperPosition() + MgcVector3(0.0, 0.5, 0.0));
                stack.placeUpper(stack.upperPosition());
                break;
            case TurnedSlightly: {
                MgcMatrix3 turn;
                turn.FromAxisAngle(MgcVector3(0.0, 1.0, 0.0), Stack::kTurn + 1e-9);
                stack.above->setOrientation(turn);
                stack.above->updateCollisionData();
                break;
            }
            case MeshReplaced: {
                std::unique_ptr<ZYKmesh> mesh(support::makeCube(MgcVector3(0, 0, 0), 1.0));
                MgcMatrix3 turn;
                turn.FromAxisAngle(MgcVector3(0.0, 1.0, 0.0), Stack::kTurn);
                support::placeMesh(*mesh, stack.upperPosition(), turn);
                stack.above->modify(mesh.get());
                break;
            }
            case CacheChanged:
                cache.direction = MgcVector3(0.0, 1.0, 0.0);
                cache.vertexA = 1;
                break;
            case OtherBodyOnTheRecord: a = stack.twin.get(); break;
            case RemadeWhereItLay: {
                const HardBody* before = stack.above.get();
                stack.above.reset();
                stack.above.reset(stack.makeUpper());
                a = stack.above.get();
#if defined(__SANITIZE_ADDRESS__)
                // Under AddressSanitizer body records come from the general
                // heap, which holds a freed one back: the body is new at a
                // new address, and its answers must still not be given.
                (void)before;
#else
                // The body arena hands the freed record out again.
                EXPECT_EQ(static_cast<const HardBody*>(a), before);
#endif
                break;
            }
            case OtherOrder: std::swap(a, b); break;
            case AnswersOff: hullAnswersKept = false; break;
            }

            const int64_t before = hullAnswersGiven();
            const Outcome kept = ask(manager, a, b, pair, cache);
            const int64_t given = hullAnswersGiven() - before;
            hullAnswersKept = false;
            ContactPair other;
            const Outcome workedOut = ask(manager, a, b, other, cache);
            hullAnswersKept = true;

            // Both queries of a pair that meets, the overlap test alone of
            // one that does not.
            EXPECT_EQ(given, c.given ? (workedOut.met ? 2 : 1) : 0);
            EXPECT_TRUE(kept.sameBits(workedOut));
            EXPECT_EQ(workedOut.met, gap <= 0.0);
            EXPECT_EQ(workedOut.touching, gap <= 0.0);
        }
    }
}

// More pairs asked in turn than a thread's room first holds: the room grows
// until nearly every pair asked again finds its answers (a few buckets
// overflow at any size), which stay the answers worked out afresh.
TEST(HullPairAnswers, RoomGrowsToHoldThePairsAskedInTurn)
{
    constexpr int kStacks = 600;
    CollisionManager manager;
    std::vector<std::unique_ptr<Stack>> stacks;
    for (int k = 0; k < kStacks; ++k)
        stacks.push_back(std::make_unique<Stack>(k % 3 == 0 ? -1e-3 : 0.0));
    const PairSearchCache fresh;
    ContactPair pair;
    int64_t givenInLastRound = 0;
    for (int round = 0; round < 6; ++round) {
        const int64_t before = hullAnswersGiven();
        for (const auto& stack : stacks)
            ask(manager, stack->above.get(), stack->below.get(), pair, fresh);
        givenInLastRound = hullAnswersGiven() - before;
    }
    // Both queries of nearly every pair, all of which meet.
    EXPECT_GE(givenInLastRound, 2 * kStacks * 95 / 100);
    EXPECT_GE(hullAnswerRoom(), uint32_t(kStacks));
    ContactPair other;
    for (const auto& stack : stacks) {
        const Outcome kept = ask(manager, stack->above.get(), stack->below.get(), pair, fresh);
        hullAnswersKept = false;
        const Outcome workedOut = ask(manager, stack->above.get(), stack->below.get(), other, fresh);
        hullAnswersKept = true;
        EXPECT_TRUE(kept.sameBits(workedOut));
    }
}

// The pile of the demo, seeded, with the pair tests' answers kept and
// without, on one thread and on three: the same poses bit for bit and the
// same pair tests and contacts at every substep; the calling thread of the
// runs with them does give answers.
TEST(HullPairAnswers, PileRunsTheSameWithAndWithoutKeptAnswers)
{
    for (int threads : {1, 3}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        std::vector<RBDynamics> ends[2];
        std::vector<int64_t> counts[2];
        int64_t given[2] = {0, 0};
        for (int run = 0; run < 2; ++run) {
            hullAnswersKept = run == 0;
            std::unique_ptr<SimScene> scene = support::buildSimScene(SceneKind::Pile, 150, 7);
            ASSERT_TRUE(scene);
            PublicWorld& world = *scene->world();
            world.setNumThreads(threads);
            const int64_t before = hullAnswersGiven();
            for (int substep = 0; substep < 600; ++substep) {
                const SubstepContacts found = runSubstep(world, 1.0 / 300.0);
                counts[run].push_back(found.tested);
                counts[run].push_back(found.contacts);
            }
            given[run] = hullAnswersGiven() - before;
            for (const HardBody* body : scene->bodies())
                ends[run].push_back(body->getDyn());
        }
        hullAnswersKept = true;
        EXPECT_GT(given[0], 0);
        EXPECT_EQ(given[1], 0);
        EXPECT_EQ(counts[0], counts[1]);
        ASSERT_EQ(ends[0].size(), ends[1].size());
        for (size_t i = 0; i < ends[0].size(); ++i) {
            EXPECT_EQ(std::memcmp(&ends[0][i].position, &ends[1][i].position, sizeof(ends[0][i].position)), 0) << i;
            EXPECT_EQ(std::memcmp(&ends[0][i].orientation, &ends[1][i].orientation, sizeof(ends[0][i].orientation)), 0)
                << i;
        }
    }
}
