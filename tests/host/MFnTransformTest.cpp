/*
 * Writes translations, rotations, pivots and rest positions through MFnTransform and checks that
 * they read back in the same space, mainly for a child below a rotated and scaled parent. Each
 * test builds its own nodes after the fixture has emptied the scene, and takes its reference
 * values only once the rig is posed. Rotations are compared with both signs of the expected
 * quaternion, because q and -q describe the same rotation. World-space checks under a parent use
 * the looser tolerance of 1e-9 where several matrices are combined.
 */
#include "host/MFnTransform.h"
#include "host/MDagPath.h"
#include "host/MFnDagNode.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/HostScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The scene is a shared singleton, so it is reset before each test; otherwise nodes made by one
// test would still be there in the next.
class MFnTransformTest : public ::testing::Test {
protected:
    void SetUp() override { zykhost::HostScene::instance().resetForTests(); }

    // Without an argument the null parent puts the new transform at the top of the hierarchy.
    MObject makeTransform(const MObject& parent = MObject::kNullObj)
    {
        MFnDagNode fn;
        return fn.create("transform", parent);
    }
};

// A parent rotated, uniformly scaled and moved; the child sits under it.
struct Rig {
    MObject parent, child;
};

// Poses two existing nodes and creates none, so the caller must already have parented the child.
// The pivot is set last and with false, which leaves out the balancing that would hold the child
// in place; callers therefore measure their starting values after this returns.
Rig makeRig(MObject parent, MObject child)
{
    MFnTransform p(parent);
    p.setTranslation(MVector(3, -1, 2), MSpace::kTransform);
    p.setRotation(MQuaternion(0.7, MVector(1, 2, -0.5)));
    // Keep this scale uniform at 2: the first test compares against the rotation of the world
    // matrix, and the world step test expects a local step of exactly half the length.
    const double s[3] = {2.0, 2.0, 2.0};
    p.setScale(s);
    MFnTransform c(child);
    c.setTranslation(MVector(1, 0.5, -1), MSpace::kTransform);
    c.setRotation(MQuaternion(-0.3, MVector(0, 1, 1)));
    c.setRotatePivot(MPoint(0.25, 0.5, -0.75), MSpace::kTransform, false);
    return {parent, child};
}

}  // namespace

TEST_F(MFnTransformTest, WorldRotationReadsBackAsSetUnderARotatedScaledParent)
{
    const MObject parent = makeTransform();
    const Rig rig = makeRig(parent, makeTransform(parent));
    MFnTransform child(rig.child);
    // The axis is not of unit length, so the target is normalised before it is compared component
    // by component.
    const MQuaternion wanted = MQuaternion(1.1, MVector(-0.2, 0.4, 1)).normal();
    ASSERT_TRUE(child.setRotation(wanted, MSpace::kWorld));
    MQuaternion got;
    ASSERT_TRUE(child.getRotation(got, MSpace::kWorld));
    EXPECT_TRUE(got.isEquivalent(wanted, 1e-9) || got.isEquivalent(-wanted, 1e-9));
    // The world matrix's rotation agrees (uniform parent scale).
    const MTransformationMatrix world(child.dagPath().inclusiveMatrix());
    // A second route to the same rotation: it is taken from the combined matrix of parent and
    // child instead of from getRotation().
    const MQuaternion fromMatrix = world.rotation();
    EXPECT_TRUE(fromMatrix.isEquivalent(wanted, 1e-9) || fromMatrix.isEquivalent(-wanted, 1e-9));
}

TEST_F(MFnTransformTest, RotationKeepsTheWorldPivotInPlace)
{
    const MObject parent = makeTransform();
    const Rig rig = makeRig(parent, makeTransform(parent));
    MFnTransform child(rig.child);
    const MPoint before = child.rotatePivot(MSpace::kWorld);
    child.setRotation(MQuaternion(2.0, MVector(1, 0, 0)), MSpace::kWorld);
    EXPECT_TRUE(child.rotatePivot(MSpace::kWorld).isEquivalent(before, 1e-9));
    // The pivot is a fixed point of the local matrix.
    const MPoint pivot = child.rotatePivot(MSpace::kTransform);
    // Points are row vectors here. The local matrix turns about the pivot and then translates, so
    // at the pivot itself the rotation drops out and only the translation is left: (0.25, 0.5,
    // -0.75) plus (1, 0.5, -1) gives (1.25, 1, -1.75).
    const MPoint mapped = pivot * child.transformationMatrix();
    EXPECT_TRUE(mapped.isEquivalent(pivot + child.getTranslation(MSpace::kTransform), 1e-12));
}

TEST_F(MFnTransformTest, TranslateByInWorldMovesTheWorldPositionByThatVector)
{
    const MObject parent = makeTransform();
    const Rig rig = makeRig(parent, makeTransform(parent));
    MFnTransform child(rig.child);
    const MVector before = child.translation(MSpace::kWorld);
    const MVector step(0.5, -2.0, 1.25);
    // The parent's rotation also turns the step on its way into local space, so the local check
    // further down compares lengths only: about 2.411 in world space becomes about 1.206.
    ASSERT_TRUE(child.translateBy(step, MSpace::kWorld));
    const MVector moved = child.translation(MSpace::kWorld) - before;
    EXPECT_TRUE(moved.isEquivalent(step, 1e-12));
    // In its own space the step is scaled down by the parent's scale of 2.
    EXPECT_NEAR((child.translation(MSpace::kTransform) - MVector(1, 0.5, -1)).length(), step.length() / 2.0, 1e-12);
}

TEST_F(MFnTransformTest, RestPositionRoundTrips)
{
    MFnTransform fn(makeTransform());
    fn.setTranslation(MVector(1, 2, 3), MSpace::kTransform);
    fn.setRotation(MQuaternion(0.4, MVector(0, 0, 1)));
    // The rest position is taken from the current pose, so it must be stored before the two
    // changes below. They move the translation to (6, 7, 8) and replace the rotation, and the
    // reset has to undo both.
    fn.setRestPosition(fn.transformation());
    fn.translateBy(MVector(5, 5, 5), MSpace::kTransform);
    fn.setRotation(MQuaternion(-1.0, MVector(1, 0, 0)));
    ASSERT_TRUE(fn.resetFromRestPosition());
    EXPECT_TRUE(fn.translation(MSpace::kTransform).isEquivalent(MVector(1, 2, 3), 1e-12));
    MQuaternion q;
    fn.getRotation(q);
    const MQuaternion want(0.4, MVector(0, 0, 1));
    EXPECT_TRUE(q.isEquivalent(want, 1e-12) || q.isEquivalent(-want, 1e-12));
}

TEST_F(MFnTransformTest, SetOfTransformationEqualsItsMatrixWithoutPivot)
{
    MFnTransform fn(makeTransform());
    MTransformationMatrix t;
    // Three different factors make the order of scale and rotation visible; a uniform scale would
    // give the same matrix either way round.
    const double s[3] = {1.0, 2.0, 3.0};
    t.setScale(s);
    t.rotateTo(MQuaternion(0.8, MVector(1, 1, 1)));
    t.setTranslation(MVector(-4, 0, 9));
    ASSERT_TRUE(fn.set(t));
    EXPECT_TRUE(fn.transformationMatrix().isEquivalent(t.asMatrix(), 1e-12));
    EXPECT_TRUE(fn.transformation().asMatrix().isEquivalent(t.asMatrix(), 1e-12));
}

TEST_F(MFnTransformTest, NonTransformsAreRefused)
{
    // Must run before the lookup of "time1", whose result is dereferenced straight away.
    zykhost::createDefaultNodes();
    MStatus st;
    MFnTransform fn(zykhost::HostScene::instance().graph().findNode("time1")->handle(), &st);
    EXPECT_FALSE(st);
    // The refusal is not only reported by the constructor: later edits through the same function
    // set fail too.
    EXPECT_FALSE(fn.translateBy(MVector(1, 0, 0), MSpace::kWorld));
}

TEST_F(MFnTransformTest, PivotRotationAndTranslationRoundTripUnderEveryKindOfParent)
{
    struct Case {
        const char* what;
        double scale[3];
        bool grandparent;
    };
    // A non-uniform scale above a rotated child shears the world matrix, and the mirrored case has
    // a negative determinant (-1.5 * 1 * 0.75 = -1.125). World rotation is therefore checked
    // through getRotation() alone, not by splitting the matrix as in the first test.
    const Case cases[] = {
        {"rotated, uniform scale", {2.0, 2.0, 2.0}, false},
        {"rotated, non-uniform scale", {2.0, 0.5, 3.0}, false},
        {"rotated, mirrored", {-1.5, 1.0, 0.75}, false},
        {"below a rotated, scaled grandparent", {0.5, 4.0, 1.0}, true},
    };
    for (const Case& c : cases) {
        // SetUp() runs once per test, not per case, so each case empties the scene itself.
        zykhost::HostScene::instance().resetForTests();
        MObject top = makeTransform();
        if (c.grandparent) {
            MFnTransform g(top);
            g.setTranslation(MVector(-2, 7, 1), MSpace::kTransform);
            g.setRotation(MQuaternion(0.9, MVector(0, 1, 0.3)));
            const double gs[3] = {1.5, 1.5, 0.25};
            g.setScale(gs);
            // From here on top is the new node below the grandparent, so the code that follows
            // poses the direct parent in both kinds of case.
            top = makeTransform(top);
        }
        MFnTransform p(top);
        p.setTranslation(MVector(3, -1, 2), MSpace::kTransform);
        p.setRotation(MQuaternion(0.7, MVector(1, 2, -0.5)));
        p.setScale(c.scale);
        MFnTransform child(makeTransform(top));
        child.setTranslation(MVector(1, 0.5, -1), MSpace::kTransform);
        child.setRotation(MQuaternion(-0.3, MVector(0, 1, 1)));

        // The world pivot reads back as set; balancing keeps the node in place.
        const MMatrix placed = child.dagPath().inclusiveMatrix();
        const MPoint pivot(4, -3, 0.5);
        // With true the translation has to make up for the moved pivot, which is why the world
        // matrix must still equal the one recorded before.
        ASSERT_TRUE(child.setRotatePivot(pivot, MSpace::kWorld, true)) << c.what;
        EXPECT_TRUE(child.rotatePivot(MSpace::kWorld).isEquivalent(pivot, 1e-9)) << c.what;
        EXPECT_TRUE(child.dagPath().inclusiveMatrix().isEquivalent(placed, 1e-9)) << c.what;

        // The world rotation reads back as set, turning about the fixed pivot.
        const MQuaternion wanted = MQuaternion(1.1, MVector(-0.2, 0.4, 1)).normal();
        ASSERT_TRUE(child.setRotation(wanted, MSpace::kWorld)) << c.what;
        MQuaternion got;
        ASSERT_TRUE(child.getRotation(got, MSpace::kWorld));
        EXPECT_TRUE(got.isEquivalent(wanted, 1e-9) || got.isEquivalent(-wanted, 1e-9)) << c.what;
        EXPECT_TRUE(child.rotatePivot(MSpace::kWorld).isEquivalent(pivot, 1e-9)) << c.what;

        // A world step moves the world position and the pivot by exactly that vector.
        const MVector before = child.translation(MSpace::kWorld);
        const MVector step(0.5, -2.0, 1.25);
        ASSERT_TRUE(child.translateBy(step, MSpace::kWorld)) << c.what;
        EXPECT_TRUE((child.translation(MSpace::kWorld) - before).isEquivalent(step, 1e-12)) << c.what;
        // The pivot travels with the node: (4, -3, 0.5) plus the step gives (4.5, -5, 1.75).
        EXPECT_TRUE(child.rotatePivot(MSpace::kWorld).isEquivalent(pivot + step, 1e-9)) << c.what;
    }
}
