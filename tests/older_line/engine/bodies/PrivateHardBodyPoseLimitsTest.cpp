// The older line's translate and rotate keep a body within the region it
// swept since its last save.
#include "engine/bodies/PrivateHardBody.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/BoxTestBody.h"
#include "support/Comparisons.h"
#include "support/TestMath.h"

using Mgc::MgcVector3;
using Mgc::Quaternion;

namespace {

// A unit hull box saved at `last` and then placed at `current`.
void placeMoved(BoxTestBody& b, const MgcVector3& last, const MgcVector3& current)
{
    b.init(last, support::identity(), MgcVector3(1, 1, 1));
    b.saveDynamics();
    b.setPosition(current);
}

}  // namespace

TEST(OlderBodyTranslate, StaysWithinTheBallAboutTheMidpointWidenedByTheExtractionCoefficient)
{
    struct Case {
        const char* name;
        MgcVector3 last;
        MgcVector3 current;
        MgcVector3 displacement;
        double extraction;
        MgcVector3 expected;
    };
    const MgcVector3 o(0, 0, 0);
    const MgcVector3 x(1, 0, 0);
    const double k = 0.5 / std::sqrt(0.25 + 9.0);  // radius 0.5 towards (0.5, 3, 0)
    const Case cases[] = {
        {"not moved, c = 0", o, o, MgcVector3(5, 0, 0), 0.0, o},
        {"not moved, c = 0.75", o, o, MgcVector3(0, -2, 1), 0.75, o},
        {"not moved, c = 1", o, o, MgcVector3(5, 0, 0), 1.0, o},
        {"not moved, c = 3", o, o, MgcVector3(5, 0, 0), 3.0, o},
        {"onwards, c = 0: held at the ball's far side", o, x, MgcVector3(3, 0, 0), 0.0, x},
        {"sideways, c = 0", o, x, MgcVector3(0, 3, 0), 0.0, MgcVector3(0.5 + 0.5 * k, 3.0 * k, 0)},
        {"onwards, c = 0.75: twice the radius", o, x, MgcVector3(3, 0, 0), 0.75, MgcVector3(1.5, 0, 0)},
        {"onwards, c = 1: no limit", o, x, MgcVector3(3, 0, 0), 1.0, MgcVector3(4, 0, 0)},
        {"back to the midpoint: inside", o, x, MgcVector3(-0.5, 0, 0), 0.0, MgcVector3(0.5, 0, 0)},
        {"back to the last position: on the ball", o, x, MgcVector3(-1, 0, 0), 0.0, o},
    };
    for (const Case& c : cases) {
        BoxTestBody b(eHBodyType::HullBody);
        placeMoved(b, c.last, c.current);
        b.setExtractionCoeff(c.extraction);
        b.updateCollisionData();
        ASSERT_TRUE(b.isWorldModified()) << c.name;
        b.translate(c.displacement);
        support::expectNear(b.dyn.position, c.expected, 1e-12, c.name);
        EXPECT_FALSE(b.isWorldModified()) << c.name;
        EXPECT_EQ(b.lastDyn.position, c.last) << c.name;
    }
}

TEST(OlderBodyRotate, ASmallTurnChangesNothingButTheCollisionData)
{
    BoxTestBody b(eHBodyType::HullBody);
    b.init(MgcVector3(0, 0, 0), support::identity(), MgcVector3(1, 1, 1));
    b.saveDynamics();
    b.setOrientation(support::rotationAbout(MgcVector3(0, 0, 1), 0.2));
    b.updateCollisionData();
    const Quaternion before = b.dyn.orientation;
    // Unit box of mass 1: I = 1/6, so w = 6 r = 3e-3 and |w|^2 = 9e-6 <= 1e-5.
    b.rotate(MgcVector3(0, 0, 5e-4));
    EXPECT_EQ(b.dyn.orientation, before);
    EXPECT_FALSE(b.isWorldModified());
}

TEST(OlderBodyRotate, ABodyThatDidNotTurnSinceItsLastSaveKeepsItsOrientation)
{
    BoxTestBody b(eHBodyType::HullBody);
    b.init(MgcVector3(0, 0, 0), support::rotationAbout(MgcVector3(1, 2, 3), 0.7), MgcVector3(1, 1, 1));
    b.saveDynamics();
    const Quaternion before = b.dyn.orientation;
    const Mgc::MgcMatrix3 rotation = b.dyn.rotation;
    b.rotate(MgcVector3(0.3, -0.2, 0.5));
    EXPECT_EQ(b.dyn.orientation, before);
    // Rebuilt from the same quaternion.
    support::expectNear(b.dyn.rotation, rotation, 1e-12, "rotation");
}

TEST(OlderBodyRotate, AFurtherTurnIsHeldWithinTheBallOfTheStepsQuaternions)
{
    BoxTestBody b(eHBodyType::HullBody);
    b.init(MgcVector3(0, 0, 0), support::identity(), MgcVector3(1, 1, 1));
    b.saveDynamics();
    b.setOrientation(support::rotationAbout(MgcVector3(0, 0, 1), 0.2));
    const Quaternion last = b.lastDyn.orientation;
    const Quaternion current = b.dyn.orientation;
    const Quaternion mid = (last + current) * 0.5;
    const double radius = (current - mid).Length();

    b.rotate(MgcVector3(0, 0, 0.5));  // w = 3 rad about z: far beyond the ball

    const Quaternion& q = b.dyn.orientation;
    EXPECT_NEAR(q.Length(), 1.0, 1e-12);
    // The stored quaternion is the normalised point of the ball's surface
    // in the direction of the asked turn.
    Quaternion asked;
    asked.FromAxisAngle(MgcVector3(0, 0, 1), 3.0);
    asked = asked * current;
    Quaternion held = mid + (asked - mid) * (radius / (asked - mid).Length());
    held = held / held.Length();
    EXPECT_NEAR((q - held).Length(), 0.0, 1e-12);
    // Still a turn about z, and the rotation matrix follows the quaternion.
    EXPECT_NEAR(q.x, 0.0, 1e-12);
    EXPECT_NEAR(q.y, 0.0, 1e-12);
    Mgc::MgcMatrix3 fromQuaternion;
    q.ToRotationMatrix(fromQuaternion);
    EXPECT_EQ(b.dyn.rotation, fromQuaternion);
}
