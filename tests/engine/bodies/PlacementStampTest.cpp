// Placement stamps: a body's stamp changes whenever its world mesh may have
// (a placement at a new pose, a forgotten placement) and holds while the
// body is placed again at its pose; no two bodies, nor a body and one made
// where it lay, ever hold the same stamp.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "engine/bodies/HullBody.h"
#include "engine/bodies/PlacementStamp.h"
#include "support/ContactScene.h"
#include "support/TestMeshes.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

TEST(PlacementStamp, FollowsWithinABlockAndTakesAFreshOneAtItsEnd)
{
    const uint64_t first = nextPlacementStamp(0);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(first % kPlacementStampBlock, 0u);
    EXPECT_EQ(nextPlacementStamp(first), first + 1);
    const uint64_t last = first + kPlacementStampBlock - 1;
    const uint64_t fresh = nextPlacementStamp(last);
    EXPECT_EQ(fresh % kPlacementStampBlock, 0u);
    EXPECT_GT(fresh, last);
    EXPECT_NE(freshPlacementStamp(), fresh);
}

TEST(PlacementStamp, ChangesWithTheWorldMeshOnly)
{
    enum Change { PlacedAgain, Moved, Turned, MovedBack, Forgotten, Remade };
    struct Case {
        const char* name;
        Change change;
        bool kept;
    };
    const Case cases[] = {
        {"placed again at its pose", PlacedAgain, true},
        {"moved by one ulp", Moved, false},
        {"turned by 1e-12", Turned, false},
        {"moved away and back", MovedBack, false},
        {"its placement forgotten", Forgotten, false},
        {"its mesh replaced", Remade, false},
    };
    const MgcVector3 where(1.0, 2.0, 3.0);
    std::set<uint64_t> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<HullBody> body(contactscene::makeCube(where, 1.0));
        const uint64_t before = body->getPlacementStamp();
        EXPECT_NE(before, 0u);
        // Every body made holds a stamp no other body held.
        EXPECT_TRUE(seen.insert(before).second);
        switch (c.change) {
        case PlacedAgain: body->setPosition(where); break;
        case Moved: body->setPosition(MgcVector3(std::nextafter(1.0, 2.0), 2.0, 3.0)); break;
        case Turned: {
            MgcMatrix3 turn;
            turn.FromAxisAngle(MgcVector3(0.0, 0.0, 1.0), 1e-12);
            body->setOrientation(turn);
            break;
        }
        case MovedBack:
            body->setPosition(where + MgcVector3(0.0, 1.0, 0.0));
            body->updateCollisionData();
            body->setPosition(where);
            break;
        case Forgotten: body->forgetPlacement(); break;
        case Remade: {
            std::unique_ptr<ZYKmesh> mesh(support::makeCube(MgcVector3(0, 0, 0), 1.0));
            support::placeMesh(*mesh, where, MgcMatrix3::IDENTITY);
            body->modify(mesh.get());
            break;
        }
        }
        body->updateCollisionData();
        EXPECT_EQ(body->getPlacementStamp() == before, c.kept);
        seen.insert(body->getPlacementStamp());
    }
}

// A body made where a deleted one lay (the arena hands its record out
// again) holds none of the stamps the deleted body held.
TEST(PlacementStamp, ABodyMadeWhereOneLayTakesNoneOfItsStamps)
{
    const MgcVector3 where(0.0, 0.5, 0.0);
    std::unique_ptr<HullBody> body(contactscene::makeCube(where, 1.0));
    std::vector<uint64_t> held = {body->getPlacementStamp()};
    for (int k = 1; k <= 3; ++k) {
        body->setPosition(where + MgcVector3(0.0, 0.1 * k, 0.0));
        body->updateCollisionData();
        held.push_back(body->getPlacementStamp());
    }
    const HullBody* lay = body.get();
    body.reset();
    body.reset(contactscene::makeCube(where, 1.0));
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer body records come from the general heap, which
    // holds a freed one back: the new body lies elsewhere.
    (void)lay;
#else
    EXPECT_EQ(body.get(), lay);
#endif
    for (int k = 0; k <= 3; ++k) {
        for (uint64_t stamp : held)
            EXPECT_NE(body->getPlacementStamp(), stamp);
        body->setPosition(where + MgcVector3(0.0, 0.1 * k, 0.0));
        body->updateCollisionData();
    }
}
