// A pair test's hull separation handed to the contacts of the same pair:
// taken only for that pair and those meshes at the noted placement, and a
// run that hands separations over is the run that works each one out again,
// bit for bit.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/bodies/HullBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/ContactPair.h"
#include "engine/collision/HandedSeparation.h"
#include "engine/world/PrivateWorld.h"
#include "examples/zyksim/SimRunner.h"
#include "geometry/bounds/BVmesh.h"
#include "support/ContactScene.h"
#include "support/SimSceneBuild.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

// Two unit cubes, one resting on the other, and two pair records.
struct TwoCubes {
    std::unique_ptr<HullBody> below{contactscene::makeCube(MgcVector3(0.0, 0.5, 0.0), 1.0)};
    std::unique_ptr<HullBody> above{contactscene::makeCube(MgcVector3(0.2, 1.5, -0.1), 1.0)};
    ContactPair pair;
    ContactPair otherPair;

    const BVmesh* upper() const { return above->bvMesh; }
    const BVmesh* lower() const { return below->bvMesh; }

    void placeAbove(const MgcVector3& position, const MgcMatrix3& rotation)
    {
        above->setPosition(position);
        above->setOrientation(rotation);
        above->updateCollisionData();
    }
};

}  // namespace

TEST(HandedSeparation, TakenOnlyForTheNotedPairAtTheNotedPlacement)
{
    enum Change { Nothing, OtherPair, OtherOrder, TurnedAboutCentre, Moved, Dropped, NotesOff };
    struct Case {
        const char* name;
        Change change;
        bool handed;
    };
    const Case cases[] = {
        {"the same pair where it was", Nothing, true},
        {"another pair record", OtherPair, false},
        {"the meshes the other way round", OtherOrder, false},
        {"the upper cube turned about its centre", TurnedAboutCentre, false},
        {"the upper cube moved", Moved, false},
        {"the note dropped", Dropped, false},
        {"notes switched off", NotesOff, false},
    };
    for (const Case& c : cases) {
        TwoCubes cubes;
        separationNotesEnabled = c.change != NotesOff;
        handOverSeparation(&cubes.pair, cubes.upper(), cubes.lower(), -2.5e-6);
        separationNotesEnabled = true;
        const ContactPair* asked = &cubes.pair;
        const BVmesh* first = cubes.upper();
        const BVmesh* second = cubes.lower();
        MgcMatrix3 quarter;
        quarter.FromAxisAngle(MgcVector3(0.0, 1.0, 0.0), 0.5 * 3.14159265358979323846);
        switch (c.change) {
        case OtherPair: asked = &cubes.otherPair; break;
        case OtherOrder: std::swap(first, second); break;
        case TurnedAboutCentre: cubes.placeAbove(MgcVector3(0.2, 1.5, -0.1), quarter); break;
        case Moved: cubes.placeAbove(MgcVector3(0.2, 1.5 + 1e-9, -0.1), MgcMatrix3::IDENTITY); break;
        case Dropped: dropHandedSeparation(); break;
        case Nothing:
        case NotesOff: break;
        }
        const int64_t before = separationsHandedOver();
        double separation = 1.0;
        EXPECT_EQ(handedSeparation(asked, first, second, separation), c.handed) << c.name;
        EXPECT_EQ(separationsHandedOver() - before, c.handed ? 1 : 0) << c.name;
        EXPECT_EQ(separation, c.handed ? -2.5e-6 : 1.0) << c.name;
        dropHandedSeparation();
    }
}

// The demo's pile run with the pair tests' separations handed to the
// contacts and without: the same poses bit for bit, and the run with them
// does hand some over.
TEST(HandedSeparation, PileRunsTheSameWithAndWithoutNotes)
{
    std::vector<RBDynamics> ends[2];
    int64_t handed[2] = {0, 0};
    for (int run = 0; run < 2; ++run) {
        separationNotesEnabled = run == 0;
        std::unique_ptr<SimScene> scene = support::buildSimScene(SceneKind::Pile, 100, 1);
        ASSERT_TRUE(scene);
        PublicWorld& world = *scene->world();
        world.setNumThreads(1);
        const int64_t before = separationsHandedOver();
        for (int substep = 0; substep < 400; ++substep)
            runSubstep(world, 1.0 / 300.0);
        handed[run] = separationsHandedOver() - before;
        for (const HardBody* body : scene->bodies())
            ends[run].push_back(body->getDyn());
    }
    separationNotesEnabled = true;
    EXPECT_GT(handed[0], 0);
    EXPECT_EQ(handed[1], 0);
    ASSERT_EQ(ends[0].size(), ends[1].size());
    for (size_t i = 0; i < ends[0].size(); ++i) {
        EXPECT_EQ(std::memcmp(&ends[0][i].position, &ends[1][i].position, sizeof(ends[0][i].position)), 0) << i;
        EXPECT_EQ(std::memcmp(&ends[0][i].orientation, &ends[1][i].orientation, sizeof(ends[0][i].orientation)), 0)
            << i;
    }
}
