/*
 * Checks that transforms, matrices and boxes agree on row vectors, with the translation in row 3
 * and scale, then rotation, then translation applied to a point. Much of it takes a matrix apart
 * into these parts and puts it together again, including mirrors and scales that flatten one, two
 * or all three axes. There the rotation is not fully fixed by the matrix, so the tests ask for
 * just as much as the matrix still tells.
 */
#include "host/MTransformationMatrix.h"
#include "host/MBoundingBox.h"
#include "host/MPoint.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(MTransformationMatrixTest, ComposedTransformsEqualTheComposedRotation)
{
    const MQuaternion a(0.9, MVector(1, 1, 0));
    const MQuaternion b(-0.4, MVector(0, 1, 2));
    MTransformationMatrix ta, tb, tab;
    ta.rotateTo(a);
    tb.rotateTo(b);
    tab.rotateTo(a * b);
    EXPECT_TRUE((ta.asMatrix() * tb.asMatrix()).isEquivalent(tab.asMatrix(), 1e-12));
}

TEST(MTransformationMatrixTest, ScaleRotateTranslateApplyInThatOrderAndDecompose)
{
    MTransformationMatrix t;
    const double scale[3] = {2.0, 3.0, 0.5};
    t.setScale(scale);
    t.rotateTo(MQuaternion(1.2, MVector(0.3, 1, -0.2)));
    t.setTranslation(MVector(5, -1, 2));
    const MPoint p(1, 1, 1);
    // Built by hand in the expected order: the point (1, 1, 1) is scaled to (2, 3, 0.5), then
    // turned, then moved.
    const MPoint expected = MPoint(MVector(2, 3, 0.5) * t.asRotateMatrix()) + MVector(5, -1, 2);
    EXPECT_TRUE((p * t.asMatrix()).isEquivalent(expected, 1e-12));
    EXPECT_TRUE((p * t.asMatrix() * t.asMatrixInverse()).isEquivalent(p, 1e-12));

    const MTransformationMatrix back(t.asMatrix());
    double s[3];
    back.getScale(s);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(s[i], scale[i], 1e-12);
    EXPECT_TRUE(back.getTranslation().isEquivalent(MVector(5, -1, 2), 1e-12));
    double x, y, z, w;
    back.getRotationQuaternion(x, y, z, w);
    const MQuaternion r(x, y, z, w);
    // The quaternion went through a matrix, which loses its sign.
    EXPECT_TRUE(r.isEquivalent(t.rotation(), 1e-12) || r.isEquivalent(-t.rotation(), 1e-12));
}

TEST(MTransformationMatrixTest, MirrorAndZeroScaleDecomposeSafely)
{
    MMatrix mirror;
    // A new matrix is the identity, so this one entry makes a mirror in x.
    mirror(0, 0) = -1.0;
    const MTransformationMatrix m(mirror);
    EXPECT_TRUE(m.asMatrix().isEquivalent(mirror, 1e-12));
    MMatrix flat;
    flat(1, 1) = 0.0;
    const MTransformationMatrix f(flat);
    EXPECT_TRUE(f.rotation().isEquivalent(MQuaternion::identity));
}

// A transform scaled flat on one axis (a card) keeps its rotation: the rows
// left complete the frame, and the parts give the matrix back. A mirror
// beside the flat axis cannot be told from a half turn about it: the parts
// still give the matrix back.
TEST(MTransformationMatrixTest, AFlatScaleKeepsTheRotationOfTheAxesLeft)
{
    const MQuaternion turn(0.8, MVector(1, 2, -3));
    const struct {
        double scale[3];
        // False where the matrix cannot tell which rotation was meant; the check of the rotation
        // is then left out and the rebuilt matrix alone must match.
        bool sameTurn;
    } cases[] = {
        {{1.0, 0.0, 1.0}, true},
        {{0.0, 2.0, 0.5}, true},
        {{3.0, 0.25, 0.0}, true},
        {{-1.0, 0.0, 2.0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale[0] << " " << c.scale[1] << " " << c.scale[2]);
        MTransformationMatrix t;
        t.setScale(c.scale);
        t.rotateTo(turn);
        t.setTranslation(MVector(2, 5, -1));
        const MTransformationMatrix back(t.asMatrix());
        if (c.sameTurn) {
            EXPECT_TRUE(back.rotation().isEquivalent(turn, 1e-12) || back.rotation().isEquivalent(-turn, 1e-12));
        }
        EXPECT_TRUE(back.asMatrix().isEquivalent(t.asMatrix(), 1e-12));
        EXPECT_TRUE(back.getTranslation().isEquivalent(MVector(2, 5, -1), 1e-12));
    }
}

// Flat on two axes (a line), only the axis left has a direction: the
// rotation turns that axis onto it the short way, and the parts give the
// matrix back. Flat on all three, the rotation is the identity.
TEST(MTransformationMatrixTest, ALineKeepsTheDirectionOfItsAxisAndAPointHasNoRotation)
{
    // A general turn, a half turn about z and no turn. The half turn sends x to -x and y to -y,
    // where the short way between the two directions has no single axis.
    const MQuaternion turns[] = {MQuaternion(0.8, MVector(1, 2, -3)), MQuaternion(std::acos(-1.0), MVector(0, 0, 1)),
                                 MQuaternion::identity};
    for (int axis = 0; axis < 3; ++axis)
        for (const MQuaternion& turn : turns) {
            SCOPED_TRACE(axis);
            double scale[3] = {0.0, 0.0, 0.0};
            // One row of the upper 3x3 part stays non-zero, and it holds the line's direction.
            scale[axis] = 1.5;
            MTransformationMatrix t;
            t.setScale(scale);
            t.rotateTo(turn);
            const MTransformationMatrix back(t.asMatrix());
            EXPECT_TRUE(back.asMatrix().isEquivalent(t.asMatrix(), 1e-12));
            // The vector starts at zero and becomes the unit vector of the axis left. Only its
            // image is compared, since a roll about the line leaves no trace in the matrix.
            MVector unit;
            unit[static_cast<unsigned>(axis)] = 1.0;
            EXPECT_TRUE((unit * back.asRotateMatrix()).isEquivalent(unit * t.asRotateMatrix(), 1e-12));
        }
    MMatrix point;
    // Clears the diagonal of the identity, so the whole 3x3 part is zero while the translation set
    // below must survive.
    for (int i = 0; i < 3; ++i)
        point(i, i) = 0.0;
    point(3, 1) = 4.0;
    const MTransformationMatrix p(point);
    EXPECT_TRUE(p.rotation().isEquivalent(MQuaternion::identity));
    EXPECT_TRUE(p.getTranslation().isEquivalent(MVector(0, 4, 0)));
}

TEST(MMatrixTest, RowVectorTranslationAndInverse)
{
    MMatrix m;
    m(3, 0) = 1.0;
    m(3, 1) = 2.0;
    m(3, 2) = 3.0;
    EXPECT_TRUE((MPoint(1, 1, 1) * m).isEquivalent(MPoint(2, 3, 4)));
    EXPECT_TRUE((MVector(1, 1, 1) * m).isEquivalent(MVector(1, 1, 1))) << "directions ignore translation";
    EXPECT_TRUE((m * m.inverse()).isIdentity(1e-12));
    // The identity with one zero on its diagonal has no inverse.
    MMatrix singular;
    singular(2, 2) = 0.0;
    EXPECT_TRUE(singular.inverse().isIdentity()) << "a singular matrix inverts to identity";
    float f[4][4];
    m.get(f);
    // Row 3, column 2 holds the z translation, so the float copy keeps the row order.
    EXPECT_EQ(f[3][2], 3.0f);
}

TEST(MBoundingBoxTest, ExpandsFromEmptyAndTransforms)
{
    MBoundingBox box;
    EXPECT_TRUE(box.isEmpty());
    // The first point must set both corners. Had the box started at the origin, its depth below
    // would be 5 and not 5 - 3 = 2.
    box.expand(MPoint(1, 2, 3));
    box.expand(MPoint(-1, 0, 5));
    EXPECT_DOUBLE_EQ(box.width(), 2.0);
    EXPECT_DOUBLE_EQ(box.height(), 2.0);
    EXPECT_DOUBLE_EQ(box.depth(), 2.0);
    EXPECT_TRUE(box.center().isEquivalent(MPoint(0, 1, 4)));
    const MBoundingBox unit(MPoint(-1, -1, -1), MPoint(1, 1, 1));
    MMatrix shift;
    shift(3, 0) = 10.0;
    MBoundingBox moved = unit;
    moved.transformUsing(shift);
    // The x range -1 to 1 becomes 9 to 11, which also holds the point tested next.
    EXPECT_TRUE(moved.min().isEquivalent(MPoint(9, -1, -1)));
    EXPECT_TRUE(moved.contains(MPoint(10, 0, 0)));
}
