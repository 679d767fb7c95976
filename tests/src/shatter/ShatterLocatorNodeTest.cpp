// The shatter preview locator: points in its own space, regeneration, drawing.
#include "support/ShatterTestFixture.h"

#include <cmath>

#include "geometry/math/MgcMath.h"
#include "geometry/shatter/ShatterParams.h"
#include "host/GlRecorder.h"
#include "host/MFnAttribute.h"
#include "host/MPlug.h"

using Mgc::MgcVector3;
using zykhost::GlRecorder;

namespace {

// Exercises the preview locator directly, without its manipulator: how it stores points, when it
// regenerates them and what it draws. The cube sits at x = 3, so world positions and the locator's
// own space differ and a mix-up of the two shows. A test fills the locator through
// cubeWithPreview, then calls regenerate, which sets a centre and reads ca_shatter_pos to make the
// node compute. The results are read from the node's pointSet(), where the number of points held
// beforehand limits how many are made.
class PreviewLocator : public ShatterFixture {
public:
    // A unit cube moved to (3, 0, 0) with a locator holding `count` points
    // of the given style.
    ShatterLocatorNode* cubeWithPreview(unsigned int count, std::int16_t style)
    {
        EXPECT_TRUE(run("polyCube -n cube"));
        EXPECT_TRUE(run("move -r 3 0 0 cube"));
        std::vector<MgcVector3> points;
        // Given in world space, from the cube's centre along x in steps of 0.01. The locator keeps
        // them less the cube's move, as 0, 0.01 and so on.
        for (unsigned int i = 0; i < count; ++i)
            points.emplace_back(3.0 + 0.01 * i, 0.0, 0.0);
        ShatterLocatorNode* locator = addPreviewLocator("cube", points);
        // Set on the node's point set and not through a plug, so it takes effect at the next
        // regeneration without causing one.
        locator->pointSet().style = style;
        locator->pointSet().width = 0.5;
        return locator;
    }
    // Dirties the centres and pulls the trigger: a regeneration.
    static void regenerate(ShatterLocatorNode* locator, const MgcVector3& centre)
    {
        const MPlug element = MPlug(locator->thisMObject(), ShatterLocatorNode::shatter_pos).elementByLogicalIndex(0);
        element.child(0).setValue(centre.x);
        element.child(1).setValue(centre.y);
        element.child(2).setValue(centre.z);
        // The value read is of no interest. Asking for it makes the node evaluate, so it must come
        // after the centre has been set.
        MPlug(locator->thisMObject(), ShatterLocatorNode::ca_shatter_pos).asBool();
    }
    static bool insideCube(const MPoint& world)
    {
        // The cube spans 0.5 to each side of (3, 0, 0); the 1e-9 allows for rounding of points
        // that lie on a face.
        return std::abs(world.x - 3.0) <= 0.5 + 1e-9 && std::abs(world.y) <= 0.5 + 1e-9 &&
               std::abs(world.z) <= 0.5 + 1e-9;
    }
};

}  // namespace

TEST_F(PreviewLocator, AttributesAsDeclared)
{
    EXPECT_TRUE(MFnAttribute(ShatterLocatorNode::shatter_pos).isArray());
    EXPECT_EQ(MFnAttribute(ShatterLocatorNode::shatter_pos).shortName(), "shp");
    EXPECT_TRUE(MFnAttribute(ShatterLocatorNode::numLoc).isHidden());
    EXPECT_FALSE(MFnAttribute(ShatterLocatorNode::numLoc).isConnectable());
    // The trigger holds no data of its own, so it has no place in a saved scene.
    EXPECT_FALSE(MFnAttribute(ShatterLocatorNode::ca_shatter_pos).isStorable());
    EXPECT_EQ(MFnAttribute(ShatterLocatorNode::ca_numloc).shortName(), "canl");
}

TEST_F(PreviewLocator, PointsAreKeptInTheLocatorsOwnSpace)
{
    ShatterLocatorNode* locator = cubeWithPreview(2, kSeedStyleUniform);
    // World x is 3.01 and the cube stands at 3, which leaves 0.01.
    EXPECT_TRUE(locator->pointSet().points[1].isEquivalent(MPoint(0.01, 0, 0), 1e-12));
    const MgcVector3 previous[1] = {{4, 1, 0}};
    locator->setPreviousPoints(previous, 1);
    // The same call twice: if the list were appended to, it would now hold two points instead of
    // one.
    locator->setPreviousPoints(previous, 1);
    ASSERT_EQ(locator->pointSet().previousPoints.length(), 1u) << "emptied first";
    EXPECT_EQ(locator->pointSet().previousPoints[0], MPoint(1, 1, 0));
    // A null array is ignored whatever the count says, and the two points already held survive.
    locator->setPoints(nullptr, 4);
    EXPECT_EQ(locator->pointSet().points.length(), 2u);
}

TEST_F(PreviewLocator, RegenerationWithSeedOneRepeatsItsPoints)
{
    ShatterLocatorNode* locator = cubeWithPreview(12, kSeedStyleUniform);
    regenerate(locator, MgcVector3(3, 0, 0));
    // Copied by value, because the next regeneration overwrites the node's own list.
    const MPointArray first = locator->pointSet().points;
    ASSERT_EQ(first.length(), 12u);
    Mgc::Math::UnitRandom(99.0);  // someone else draws from the shared sequence meanwhile
    regenerate(locator, MgcVector3(3, 0, 0));
    EXPECT_EQ(locator->pointSet().points, first);
    // The stored points are relative to the cube, so its move is added back before the test in
    // world space.
    for (unsigned int i = 0; i < first.length(); ++i)
        EXPECT_TRUE(insideCube(first[i] + MVector(3, 0, 0))) << i;
}

TEST_F(PreviewLocator, OnlyPointsTheGeneratorMadeAreKept)
{
    // Seven is odd on purpose: with points made in pairs at most six can come out, and the list
    // has to shrink to the number made.
    ShatterLocatorNode* gaussian = cubeWithPreview(7, kSeedStyleGaussian);
    regenerate(gaussian, MgcVector3(3, 0, 0));
    const unsigned int made = gaussian->pointSet().points.length();
    EXPECT_LE(made, 7u);
    EXPECT_EQ(made % 2, 0u) << "Gaussian points come in pairs";
    for (unsigned int i = 0; i < made; ++i)
        EXPECT_TRUE(insideCube(gaussian->pointSet().points[i] + MVector(3, 0, 0))) << "no padding at the origin";

    // Two points are held before the call and none after it. A generator that makes nothing
    // empties the preview instead of leaving the old points in place.
    ShatterLocatorNode* path = addPreviewLocator("cube", {{3, 0, 0}, {3.1, 0, 0}});
    path->pointSet().style = kSeedStylePath;
    regenerate(path, MgcVector3(3, 0, 0));
    EXPECT_EQ(path->pointSet().points.length(), 0u) << "a path style without a path makes no point";
}

TEST_F(PreviewLocator, EmptyPreviewOrNoMeshRegeneratesNothing)
{
    // The number of points held is the number asked for, so an empty preview stays empty although
    // there is a cube to fill.
    ShatterLocatorNode* empty = cubeWithPreview(0, kSeedStyleUniform);
    regenerate(empty, MgcVector3(3, 0, 0));
    EXPECT_EQ(empty->pointSet().points.length(), 0u);

    // An empty group gives the locator a parent transform but no mesh beside it to fill with
    // points. Here, unlike the path style above, the old point is kept.
    ASSERT_TRUE(run("group -empty -name lonely"));
    ShatterLocatorNode* alone = addPreviewLocator("lonely", {{1, 0, 0}});
    regenerate(alone, MgcVector3(0, 0, 0));
    EXPECT_EQ(alone->pointSet().points.length(), 1u) << "no mesh beside it: nothing changes";
}

TEST_F(PreviewLocator, DrawsPointsPreviousPointsAndItsLabel)
{
    ShatterLocatorNode* locator = cubeWithPreview(2, kSeedStyleUniform);
    GlRecorder::clear();
    MDagPath path = meshOf("cube");
    // The path leads to the cube's mesh. Its last part is exchanged for the locator, which gives
    // the path of the locator below the same transform.
    path.pop();
    path.push(locator->thisMObject());
    M3dView view;
    locator->draw(view, path, M3dView::kFlatShaded, M3dView::kActive);
    std::vector<std::string> names = GlRecorder::names();
    // Each of the two points has its own glBegin and glEnd block, and the label follows them while
    // the pushed matrix is still in force. The matrix and the attributes are popped in the reverse
    // order of their push.
    std::vector<std::string> expected = {
        "beginGL",  "glPushAttrib", "glMatrixMode", "glPushMatrix", "glMultMatrixf", "glColor4f", "glPointSize",
        "glBegin",  "glVertex3fv",  "glEnd",        "glBegin",      "glVertex3fv",   "glEnd",     "setDrawColor",
        "drawText", "glMatrixMode", "glPopMatrix",  "glPopAttrib",  "endGL"};
    EXPECT_EQ(names, expected);
    // Positions in the list above: 14 is the drawText call and 5 the first glColor4f, which sets
    // cyan for the current points.
    EXPECT_EQ(GlRecorder::log()[14].text, "Fragmo Preview Mode");
    EXPECT_EQ(GlRecorder::log()[5].args, (std::vector<double>{0, 1, 1, 1}));

    const MgcVector3 previous[1] = {{3, 0.2, 0}};
    locator->setPreviousPoints(previous, 1);
    GlRecorder::clear();
    locator->draw(view, path, M3dView::kWireFrame, M3dView::kDormant);
    size_t blue = 0;
    for (const auto& call : GlRecorder::log())
        if (call.name == "glColor4f" && call.args == std::vector<double>{0, 0, 1, 1})
            ++blue;
    // Blue marks the previous points, set once for the single one given here.
    EXPECT_EQ(blue, 1u);
}

TEST_F(PreviewLocator, BoxHoldsTheUnitTriangleEvenWithoutPoints)
{
    ShatterLocatorNode* locator = cubeWithPreview(0, kSeedStyleUniform);
    EXPECT_TRUE(locator->isBounded());
    const MBoundingBox box = locator->boundingBox();
    // The corners of a triangle on the unit circle in the xz plane, at 0, 120 and 240 degrees; the
    // second is about (-0.5, 0, 0.87). With no points held, the box must come from this triangle
    // alone.
    for (double a : {0.0, 2.0 * M_PI / 3.0, 4.0 * M_PI / 3.0})
        EXPECT_TRUE(box.contains(MPoint(std::cos(a), 0.0, std::sin(a)))) << a;
}
