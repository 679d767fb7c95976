// The direction a vertex of a shard may move in, from the faces around it.
#include "support/ShatterTestFixture.h"

#include <cmath>

#include "src/shatter/JaggyDirection.h"

namespace {

// One face around the vertex: its outward normal and its "zykCutFace" value
// (-1: no value).
struct AroundFace {
    // Need not have length 1, since fanMesh normalizes it, but it must not be zero.
    MVector normal;
    int cutValue;
};

// Turns a list of normals and values into a real mesh and hands all its faces to jaggyDirection as
// if they met at one vertex. No vertex id is passed, so the triangles need not touch.
class JaggyDirectionCases : public ShatterFixture {
protected:
    // A mesh of one triangle per face, each with the given normal (the
    // triangles lie apart; only their normals and values count).
    static MDagPath fanMesh(const std::vector<AroundFace>& faces)
    {
        MPointArray points;
        MIntArray counts, connects;
        for (size_t f = 0; f < faces.size(); ++f) {
            const MVector n = faces[f].normal.normal();
            // The helper axis must not be nearly parallel to n, or the cross product below shrinks
            // towards zero. For n = (1, 0, 0) the y axis is taken, giving u = (0, 0, -1) and v =
            // (0, 1, 0).
            const MVector helper = std::abs(n.x) < 0.9 ? MVector(1, 0, 0) : MVector(0, 1, 0);
            const MVector u = (helper ^ n).normal();
            // This order makes u ^ v equal n, so the winding c, c + u, c + v gives a face that
            // points along n and not against it.
            const MVector v = n ^ u;
            // Each triangle reaches at most 1 from its centre, so a spacing of 3 keeps them apart.
            const MPoint c(3.0 * static_cast<double>(f), 0, 0);
            // Taken before the three points are added: face f uses points 3f to 3f + 2 and shares
            // none.
            const int base = static_cast<int>(points.length());
            points.append(c);
            points.append(c + u);
            points.append(c + v);
            counts.append(3);
            for (int k = 0; k < 3; ++k)
                connects.append(base + k);
        }
        MFnMesh fn;
        const MObject transform =
            fn.create(static_cast<int>(points.length()), static_cast<int>(counts.length()), points, counts, connects);
        MDagPath path;
        MDagPath::getAPathTo(transform, path);
        // The path leads to the transform; the mesh functions below work on the shape under it.
        path.extendToShape();
        MFnMesh mesh(path);
        // A value of -1 is not stored. The face stays without data, which is the case meant to be
        // tested.
        for (size_t f = 0; f < faces.size(); ++f)
            if (faces[f].cutValue >= 0)
                mesh.setIntBlindData(static_cast<int>(f), kCutFaceComponent, kCutFaceBlindDataId, kCutFaceLongName,
                                     faces[f].cutValue);
        return path;
    }
    static MVector directionOf(const std::vector<AroundFace>& faces, unsigned int& flags)
    {
        const MDagPath path = fanMesh(faces);
        MIntArray around;
        for (size_t f = 0; f < faces.size(); ++f)
            around.append(static_cast<int>(f));
        return jaggyDirection(around, MFnMesh(path), flags);
    }
};

// Makes (kHalfRoot, 0, kHalfRoot) a unit normal at 45 degrees. Taking away its part along the
// outer normal (1, 0, 0) leaves (0, 0, 0.707), which scaled to length 1 is the expected (0, 0, 1).
const double kHalfRoot = std::sqrt(0.5);

}  // namespace

TEST_F(JaggyDirectionCases, DirectionByTheFacesAroundTheVertex)
{
    // In the second case the z values are 1 and 0, so (-1, 0, 0) is chosen and then turned to (1,
    // 0, 0). In the third the normals lie about 6 degrees from the first; counted separately they
    // would make three and give no direction.
    const struct {
        const char* name;
        std::vector<AroundFace> faces;
        MVector expected;
        unsigned int flags;
    } cases[] = {
        {"one cut normal, turned to its positive dominant axis",
         {{{0, 0, -1}, 1}, {{0, 0, -1}, 1}},
         {0, 0, 1},
         kJaggyTouchesCutFace},
        {"two cut normals: the one with the smaller z",
         {{{0, 0, 1}, 1}, {{-1, 0, 0}, 1}},
         {1, 0, 0},
         kJaggyTouchesCutFace},
        {"nearly equal cut normals count once",
         {{{0, 0, 1}, 1}, {{0.1, 0, 0.995}, 1}, {{0, 0.1, 0.995}, 1}},
         {0, 0, 1},
         kJaggyTouchesCutFace},
        {"three cut normals: no direction",
         {{{1, 0, 0}, 1}, {{0, 1, 0}, 1}, {{0, 0, 1}, 1}},
         {0, 0, 0},
         kJaggyTouchesCutFace},
        {"border with one outer normal: slides in the outer plane",
         {{{kHalfRoot, 0, kHalfRoot}, 1}, {{1, 0, 0}, 0}},
         {0, 0, 1},
         kJaggyTouchesCutFace | kJaggyTouchesOtherFace},
        {"border with two outer normals: no direction",
         {{{0, 0, 1}, 1}, {{1, 0, 0}, 0}, {{0, 1, 0}, 0}},
         {0, 0, 0},
         kJaggyTouchesCutFace | kJaggyTouchesOtherFace},
        {"a face kept flat counts as outer",
         {{{kHalfRoot, 0, kHalfRoot}, 1}, {{1, 0, 0}, 2}},
         {0, 0, 1},
         kJaggyTouchesCutFace | kJaggyTouchesOtherFace},
        {"a face without a value counts as outer",
         {{{kHalfRoot, 0, kHalfRoot}, 1}, {{1, 0, 0}, -1}},
         {0, 0, 1},
         kJaggyTouchesCutFace | kJaggyTouchesOtherFace},
        {"cut normal parallel to the outer one: no direction, no NaN",
         {{{0, 0, 1}, 1}, {{0, 0, 1}, 0}},
         {0, 0, 0},
         kJaggyTouchesCutFace | kJaggyTouchesOtherFace},
        {"no cut face: no direction", {{{0, 0, 1}, 0}, {{1, 0, 0}, 2}}, {0, 0, 0}, kJaggyTouchesOtherFace},
    };
    for (const auto& c : cases) {
        // Starting from a value other than 0 shows that the function sets the flags itself and
        // does not rely on the caller to clear them.
        unsigned int flags = 99;
        const MVector d = directionOf(c.faces, flags);
        EXPECT_EQ(flags, c.flags) << c.name;
        // Matters for the parallel case: the projection leaves a vector of length zero, and
        // dividing by that length would give NaN.
        EXPECT_FALSE(std::isnan(d.x) || std::isnan(d.y) || std::isnan(d.z)) << c.name;
        // 1e-7: the projection takes its factor in single precision.
        EXPECT_NEAR((d - c.expected).length(), 0.0, 1e-7) << c.name << ": " << d.x << " " << d.y << " " << d.z;
    }
}

TEST_F(JaggyDirectionCases, BorderDirectionIsUnitAndWithinTheOuterSurface)
{
    const MVector outer = MVector(0.2, 1.0, 0.1).normal();
    // Slanted against the outer normal, with a dot product of about 0.38, so the projection really
    // has something to take away.
    const MVector cutNormal = MVector(0.7, 0.3, -0.6).normal();
    unsigned int flags = 0;
    const MVector d = directionOf({{cutNormal, 1}, {outer, 0}}, flags);
    // The length can be held to a much tighter bound than the angle to the outer normal, as
    // scaling to length 1 comes after the projection.
    EXPECT_NEAR(d.length(), 1.0, 1e-12);
    EXPECT_NEAR(d * outer, 0.0, 1e-7) << "single precision of the projection";
    // The projected direction keeps a dot product of about 0.92 with the cut normal.
    EXPECT_GT(d * cutNormal, 0.0) << "still away from the cut face's back";
}

TEST_F(JaggyDirectionCases, TwoCutNormalsAtABorderSetTheBendFlag)
{
    unsigned int flags = 0;
    // Only the flags matter here. The bend flag needs both conditions: the table above has two cut
    // normals without an outer face, and a border with one cut normal, and neither sets it.
    directionOf({{{0, 0, 1}, 1}, {{1, 0, 0}, 1}, {{0, 1, 0}, 0}}, flags);
    EXPECT_EQ(flags, kJaggyTouchesCutFace | kJaggyTouchesOtherFace | kJaggyBendsAtBorder);
}

TEST(OrientDominantPositive, LargestComponentBecomesPositive)
{
    // The whole vector is negated, not just the largest component, so the line it lies on stays
    // the same. In (0, -1, 1) y and z tie in size; z decides, and nothing is turned. The zero
    // vector stays zero.
    const struct {
        MVector in, out;
    } cases[] = {
        {{-3, 1, 2}, {3, -1, -2}}, {{1, -3, 2}, {-1, 3, -2}}, {{1, 2, -3}, {-1, -2, 3}}, {{2, 1, 1}, {2, 1, 1}},
        {{-2, -2, 1}, {2, 2, -1}}, {{-1, 0, -1}, {1, 0, 1}},  {{0, -1, 1}, {0, -1, 1}},  {{0, 0, 0}, {0, 0, 0}},
    };
    // Changing signs is exact, so the results are compared without a tolerance.
    for (const auto& c : cases)
        EXPECT_EQ(orientDominantPositive(c.in), c.out) << c.in.x << " " << c.in.y << " " << c.in.z;
}
