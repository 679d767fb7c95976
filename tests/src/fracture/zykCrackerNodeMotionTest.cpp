// The cracker's motion: the impulse by type with its random band (the shared
// generator seeded), the direction across a motion path, the substep blend,
// the start state, and the capsule body following its keyed transform while
// the solver plays.
#include "support/CrackerScene.h"

#include "engine/bodies/HardBody.h"
#include "geometry/math/MgcMath.h"
#include "host/M3dView.h"
#include "host/MDagPath.h"
#include "host/MFnCamera.h"
#include "host/MFnTransform.h"
#include "host/MTransformationMatrix.h"
#include "host/core/AnimCurveNode.h"
#include "host/core/CurveNodes.h"
#include "src/solver/SceneHelpers.h"

#include <numbers>
#include <set>
#include <string>

using namespace plugintest;

namespace {

constexpr double kFrame = 1.0 / 24.0;  // seconds per frame of the default unit
constexpr double kDegree = std::numbers::pi / 180.0;

void setFloats(float (&out)[3], double x, double y, double z)
{
    out[0] = static_cast<float>(x);
    out[1] = static_cast<float>(y);
    out[2] = static_cast<float>(z);
}

void setRotation(float (&out)[4], const MQuaternion& q)
{
    out[0] = static_cast<float>(q.x);
    out[1] = static_cast<float>(q.y);
    out[2] = static_cast<float>(q.z);
    out[3] = static_cast<float>(q.w);
}

MQuaternion aboutY(double degrees)
{
    return MQuaternion(degrees * kDegree, MVector(0.0, 1.0, 0.0));
}

class zykCrackerNodeMotionTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        makeSolver(&solverNode);
        ball = zykhost::TestMeshes::cube("ball");
        s = makeCracker(ball, solverNode);
        ASSERT_NE(s.cracker, nullptr);
        body = s.cracker->engineBody();
        ASSERT_NE(body, nullptr);
    }
    // The active view looks along `direction`.
    static void lookAlong(const MVector& direction)
    {
        MDagPath camera;
        M3dView::active3dView().getCamera(camera);
        const MVector up = std::abs(direction.y) > 0.5 ? MVector(0, 0, -1) : MVector(0, 1, 0);
        ASSERT_TRUE(MFnCamera(camera).set(MPoint(0, 0, 0), direction, up));
        MVector seen;
        activeViewDirection(seen);
        ASSERT_NEAR((seen - direction).length(), 0.0, 1e-9);
    }

    // A frame's motion from `from` to `to` (world translations) without a turn.
    void setMotion(const MVector& from, const MVector& to)
    {
        setFloats(s.cracker->translation, from.x, from.y, from.z);
        setFloats(s.cracker->keyTranslation, to.x, to.y, to.z);
        setRotation(s.cracker->rotation, MQuaternion());
        setRotation(s.cracker->keyRotation, MQuaternion());
    }
    void setImpulse(int type, double multiplier, double multrand)
    {
        MPlug(s.locator, zykCrackerNode::type).setValue(type);
        MPlug(s.locator, zykCrackerNode::multiplier).setValue(multiplier);
        MPlug(s.locator, zykCrackerNode::multrand).setValue(multrand);
    }
    void setImpulseDir(double x, double y, double z)
    {
        const MPlug dir(s.locator, zykCrackerNode::impulseDir);
        dir.child(0).setValue(x);
        dir.child(1).setValue(y);
        dir.child(2).setValue(z);
        bool pulled = false;
        MPlug(s.locator, zykCrackerNode::ca_crackerParam).getValue(pulled);
    }
    Mgc::MgcVector3 velocity() const { return body->getDyn().velocity; }
    Mgc::MgcVector3 spin() const { return body->getDyn().angularVelocity; }

    MObject solverNode;
    MObject ball;
    CrackerScene s;
    HardBody* body = nullptr;
};

}  // namespace

TEST_F(zykCrackerNodeMotionTest, RandomBandScalesTheSpeedByTheSeededDraw)
{
    struct Case {
        double multrand;
        std::set<double> factors;  // the factors the seeds below must all meet
    };
    const Case cases[] = {
        {0.0, {1.0}},
        {0.2, {1.5, 1.0, 0.75}},
        {0.7, {1.5, 0.75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.multrand);
        setImpulse(zykCrackerNode::kAlignToPath, 2.0, c.multrand);
        setMotion(MVector(0, 0, 0), MVector(1, 0, 0));
        std::set<double> seen;
        for (unsigned k = 1; k <= 40; ++k) {
            // Spread seeds: the generator's first draw grows with a small seed.
            const unsigned seed = k * 2654435761u;
            Mgc::Math::SeedRandom(seed);
            const double r = Mgc::Math::UnitRandom(0.0);
            const double next = Mgc::Math::UnitRandom(0.0);
            double factor = 1.0;
            if (c.multrand > 0.0) {
                if (r > 1.0 - c.multrand)
                    factor = 1.5;
                else if (r < c.multrand)
                    factor = 0.75;
            }
            seen.insert(factor);
            Mgc::Math::SeedRandom(seed);
            s.cracker->computeImpulse(kFrame, MTime(), MTime());
            const Mgc::MgcVector3 v = velocity();
            EXPECT_NEAR(v.x, 1.0 / kFrame * 2.0 * factor, 1e-9) << "seed " << seed << " draw " << r;
            EXPECT_EQ(v.y, 0.0);
            EXPECT_EQ(v.z, 0.0);
            // Exactly one draw is taken when the band is open, none when it is 0.
            EXPECT_EQ(Mgc::Math::UnitRandom(0.0), c.multrand > 0.0 ? next : r);
        }
        EXPECT_EQ(seen, c.factors);
    }
}

TEST_F(zykCrackerNodeMotionTest, CustomDirectionTakesTheSpeedAndZeroGivesNoVelocity)
{
    setImpulse(zykCrackerNode::kAlignCustom, 1.0, 0.0);
    setMotion(MVector(1, 1, 1), MVector(1.3, 1.4, 1.0));  // |move| = 0.5
    setRotation(s.cracker->rotation, aboutY(10.0));
    setRotation(s.cracker->keyRotation, aboutY(100.0));
    struct Case {
        const char* name;
        MVector dir;
        MVector expected;  // unit direction of the velocity, or zero
    };
    const Case cases[] = {
        {"zero direction", MVector(0, 0, 0), MVector(0, 0, 0)},
        {"along +Y, normalised", MVector(0, 2, 0), MVector(0, 1, 0)},
        {"any direction", MVector(3, 0, -4), MVector(0.6, 0, -0.8)},
    };
    const double speed = static_cast<float>(MVector(1.3f - 1.0f, 1.4f - 1.0f, 0.0).length() / kFrame);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setImpulseDir(c.dir.x, c.dir.y, c.dir.z);
        s.cracker->computeImpulse(kFrame, MTime(), MTime());
        const Mgc::MgcVector3 v = velocity();
        EXPECT_NEAR(v.x, c.expected.x * speed, 1e-3);
        EXPECT_NEAR(v.y, c.expected.y * speed, 1e-3);
        EXPECT_NEAR(v.z, c.expected.z * speed, 1e-3);
        // The spin of the frame's quarter turn is set whatever the direction.
        const Mgc::MgcVector3 w = spin();
        EXPECT_NEAR(w.x, 0.0, 1e-5);
        EXPECT_NEAR(w.y, std::numbers::pi / 2.0 / kFrame, 1e-4);
        EXPECT_NEAR(w.z, 0.0, 1e-5);
    }
}

TEST_F(zykCrackerNodeMotionTest, SpinTakesTheShortWayBetweenQuaternionsOfOppositeSign)
{
    setImpulse(zykCrackerNode::kAlignToPath, 1.0, 0.0);
    setMotion(MVector(0, 0, 0), MVector(0, 0, 0));
    // 170 to 190 degrees about +Y, the second quaternion with its other sign.
    MQuaternion to = aboutY(190.0);
    to = -to;
    setRotation(s.cracker->rotation, aboutY(170.0));
    setRotation(s.cracker->keyRotation, to);
    s.cracker->computeImpulse(kFrame, MTime(), MTime());
    EXPECT_NEAR(spin().y, 20.0 * kDegree / kFrame, 1e-3);
    EXPECT_NEAR(spin().x, 0.0, 1e-6);
    EXPECT_NEAR(spin().z, 0.0, 1e-6);
}

TEST_F(zykCrackerNodeMotionTest, SurfaceAlignmentWithoutAPathIsPlusZAndIgnoresTheView)
{
    setImpulse(zykCrackerNode::kAlignToSurface, 1.0, 0.0);
    setMotion(MVector(0, 0, 0), MVector(0.5, 0, 0));
    for (const MVector& view : {MVector(0, 0, -1), MVector(0, 0, 1)}) {
        lookAlong(view);
        s.cracker->computeImpulse(kFrame, MTime(), MTime());
        EXPECT_EQ(s.cracker->impulseDirection, MVector(0, 0, 1));
        const Mgc::MgcVector3 v = velocity();
        EXPECT_EQ(v.x, 0.0);
        EXPECT_EQ(v.y, 0.0);
        EXPECT_EQ(v.z, static_cast<float>(0.5 / kFrame));
    }
}

TEST_F(zykCrackerNodeMotionTest, SurfaceAlignmentGoesAcrossTheMotionPathAwayFromTheView)
{
    struct Case {
        const char* name;
        const char* curve;
        MVector view;
        MVector expected;
    };
    // The motion runs along +X, from (1, 0, 0) to (2, 0, 0). On the bent path
    // the path ahead turns towards +Z: across it is -Y (motion x ahead).
    const char* bent = "curve -d 1 -p 0 0 0 -p 5 0 0 -p 5 0 5 -n path";
    const char* straight = "curve -d 1 -p 0 0 0 -p 5 0 0 -p 10 0 0 -n path";
    const Case cases[] = {
        {"bent path, view across", bent, MVector(0, 0, -1), MVector(0, -1, 0)},
        {"bent path, looking down -Y", bent, MVector(0, -1, 0), MVector(0, 1, 0)},
        {"straight path: +Z, turned from the view", straight, MVector(0, 0, 1), MVector(0, 0, -1)},
        {"straight path: +Z, viewed from the front", straight, MVector(0, 0, -1), MVector(0, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(c.curve);
        MStatus st;
        const MObject motion = zykhost::attachToMotionPath(nodeNamed("path"), ball, &st);
        ASSERT_TRUE(st);
        EXPECT_FALSE(s.cracker->pathDirection().isNull());
        lookAlong(c.view);
        const MVector d = s.cracker->alignDirection(MVector(1, 0, 0), MVector(2, 0, 0));
        EXPECT_NEAR(d.x, c.expected.x, 1e-9);
        EXPECT_NEAR(d.y, c.expected.y, 1e-9);
        EXPECT_NEAR(d.z, c.expected.z, 1e-9);
        ASSERT_TRUE(MGlobal::deleteNode(motion));
        ASSERT_TRUE(MGlobal::deleteNode(nodeNamed("path")));
    }
}

TEST_F(zykCrackerNodeMotionTest, SubstepBlendsThePoseOnOneSideOfTheQuaternions)
{
    // The body's pose for the parent at the blended pose (no turn in the offset).
    setFloats(s.cracker->translation, 0, 0, 0);
    setFloats(s.cracker->keyTranslation, 2, 0, 4);
    const MQuaternion from = aboutY(170.0);
    const MQuaternion to = aboutY(190.0);
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "end quaternion of the other sign" : "same sign");
        setRotation(s.cracker->rotation, from);
        setRotation(s.cracker->keyRotation, flipped ? -to : to);
        s.cracker->substepPose(0.5, MTime(), MTime());
        const Mgc::MgcVector3 p = body->getDyn().position;
        EXPECT_NEAR(p.x, 1.0, 1e-6);
        EXPECT_NEAR(p.y, 0.0, 1e-6);
        EXPECT_NEAR(p.z, 2.0, 1e-6);
        // Halfway: 180 degrees about +Y.
        const Mgc::Quaternion& q = body->getDyn().orientation;
        EXPECT_NEAR(std::abs(q.y), 1.0, 1e-6);
        EXPECT_NEAR(q.w, 0.0, 1e-6);
    }
}

TEST_F(zykCrackerNodeMotionTest, StartStateIsStoredAndPutBack)
{
    run("move 1 2 3 ball");
    s.cracker->storeStartState(MTime());
    EXPECT_EQ(s.cracker->restTranslation[0], 1.0f);
    EXPECT_EQ(s.cracker->restTranslation[2], 3.0f);
    const Mgc::MgcVector3 start = body->getDyn().position;
    EXPECT_NEAR(start.y, 2.0, 1e-6);

    run("move 5 5 5 ball");
    s.cracker->updateBodyPose(MTime());
    s.cracker->readAnimatedTransform(MTime());
    EXPECT_NEAR(body->getDyn().position.x, 5.0, 1e-6);
    EXPECT_EQ(s.cracker->keyTranslation[1], 5.0f);

    s.cracker->resetToStart();
    EXPECT_EQ(body->getDyn().position, start);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(s.cracker->translation[k], s.cracker->restTranslation[k]);
        EXPECT_EQ(s.cracker->keyTranslation[k], s.cracker->restTranslation[k]);
    }
    // The transform is back at its rest position.
    MDagPath path;
    MFnDagNode(ball).getPath(path);
    const MVector t = MFnTransform(path).getTranslation(MSpace::kTransform);
    EXPECT_EQ(t, MVector(1, 2, 3));
}

TEST_F(zykCrackerNodeMotionTest, CapsuleBodyFollowsItsKeyedTransformWhileTheSolverPlays)
{
    // Keys: one unit along X and 7.5 degrees about Y per frame from frame 1.
    MDagPath path;
    MFnDagNode(ball).getPath(path);
    const MFnDependencyNode transform(ball);
    ASSERT_TRUE(zykhost::setKeyframe(transform.findPlug("translateX"), MTime(1.0, MTime::kFilm), 0.0));
    ASSERT_TRUE(zykhost::setKeyframe(transform.findPlug("translateX"), MTime(13.0, MTime::kFilm), 12.0));
    ASSERT_TRUE(zykhost::setKeyframe(transform.findPlug("rotateY"), MTime(1.0, MTime::kFilm), 0.0));
    ASSERT_TRUE(zykhost::setKeyframe(transform.findPlug("rotateY"), MTime(13.0, MTime::kFilm), 90.0 * kDegree));
    // A rigid body far below, so that the world has a body to rewind.
    makeCubeBody("ground", MVector(0, -50, 0), solverNode);

    setTime(1.0);
    EXPECT_NEAR(body->getDyn().position.x, 0.0, 1e-6);
    setTime(2.0);  // a run starts here: nothing is stepped or placed
    for (int frame = 3; frame <= 7; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        setTime(frame);
        const double x = frame - 1.0;
        const Mgc::MgcVector3 p = body->getDyn().position;
        EXPECT_NEAR(p.x, x, 1e-5);
        EXPECT_NEAR(p.y, 0.0, 1e-6);
        EXPECT_NEAR(p.z, 0.0, 1e-6);
        // Turned with the transform.
        const MQuaternion turn = MTransformationMatrix(path.inclusiveMatrix()).rotation();
        const Mgc::Quaternion& q = body->getDyn().orientation;
        EXPECT_NEAR(std::abs(q.w * turn.w + q.x * turn.x + q.y * turn.y + q.z * turn.z), 1.0, 1e-6);
        if (frame >= 4) {
            // Velocity and spin of the frame's motion (the first stepped
            // frame moves from the start frame's pose, two frames back).
            EXPECT_NEAR(velocity().x, 1.0 / kFrame, 1e-3);
            EXPECT_NEAR(spin().y, 7.5 * kDegree / kFrame, 1e-4);
        }
    }
    // Back at the start when rewound.
    setTime(1.0);
    EXPECT_NEAR(body->getDyn().position.x, 0.0, 1e-6);
    EXPECT_EQ(s.cracker->translation[0], 0.0f);
}

// A cracker under a turned transform scaled flat (a card) takes the
// transform's rotation and follows it when the transform moves.
TEST_F(zykCrackerNodeMotionTest, ACrackerUnderATurnedTransformScaledFlatFollowsItsTurn)
{
    for (const char* flat : {"1 0 1", "0 1 1", "1 1 0"}) {
        SCOPED_TRACE(flat);
        scene().clearScene();
        makeSolver(&solverNode);
        const MObject card = zykhost::TestMeshes::cube("card");
        run("rotate 30 40 10 card");
        MDagPath path;
        MFnDagNode(card).getPath(path);
        const MQuaternion turn = MTransformationMatrix(path.inclusiveMatrix()).rotation();
        run(MString("scale ") + flat + " card");
        run("move 2 5 -1 card");
        const CrackerScene c = makeCracker(card, solverNode);
        ASSERT_NE(c.cracker, nullptr);
        HardBody* flatBody = c.cracker->engineBody();
        ASSERT_NE(flatBody, nullptr);
        const auto sameTurn = [&](const Mgc::Quaternion& q) {
            return std::abs(q.w * turn.w + q.x * turn.x + q.y * turn.y + q.z * turn.z);
        };
        EXPECT_NEAR(sameTurn(flatBody->getDyn().orientation), 1.0, 1e-6);
        EXPECT_NEAR((flatBody->getDyn().position - Mgc::MgcVector3(2, 5, -1)).Length(), 0.0, 1e-5);

        run("move 4 6 0 card");
        c.cracker->updateBodyPose(MTime());
        EXPECT_NEAR(sameTurn(flatBody->getDyn().orientation), 1.0, 1e-6);
        EXPECT_NEAR((flatBody->getDyn().position - Mgc::MgcVector3(4, 6, 0)).Length(), 0.0, 1e-5);
    }
}
