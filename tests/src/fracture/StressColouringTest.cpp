// Stress colours: the HSV conversion, and the colours a fragment mesh takes
// from its joints against the fracture body's stress threshold (blue at the
// threshold, paler below, darker above), red for a break energy, green for a
// highlighted fragment, black for a static one; meshes without the colour
// set or fragments without joints are left alone.
#include "support/FractureBodyFixture.h"

#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "host/MArrays.h"
#include "host/MFnMesh.h"
#include "src/fracture/StressColouring.h"

#include <cfloat>
#include <vector>

using namespace plugintest;

namespace {

void expectColour(const MColor& c, float r, float g, float b, float a, float tolerance = 1e-6f)
{
    EXPECT_NEAR(c.r, r, tolerance);
    EXPECT_NEAR(c.g, g, tolerance);
    EXPECT_NEAR(c.b, b, tolerance);
    EXPECT_NEAR(c.a, a, tolerance);
}

class StressColouringTest : public FractureBodyFixture {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        makeSolver(&solver);
        ASSERT_NE(buildFragments({MVector(0, 0, 0), MVector(1, 0, 0)}), nullptr);
        stress = stressNodesOf(node).at(0);
        ASSERT_NE(stress, nullptr);
    }
    // The stress colours of fragment i's mesh, one per vertex.
    std::vector<MColor> coloursOf(size_t i) const
    {
        MColorArray colours;
        const MString set(kStressColourSet);
        MFnMesh(fragments[i].mesh).getVertexColors(colours, &set);
        std::vector<MColor> out;
        for (unsigned k = 0; k < colours.length(); ++k)
            out.push_back(colours[k]);
        return out;
    }
    // Every vertex of fragment i has the colour.
    void expectFragmentColour(size_t i, float r, float g, float b, float tolerance = 1e-6f) const
    {
        const std::vector<MColor> colours = coloursOf(i);
        ASSERT_EQ(colours.size(), 8u);
        for (const MColor& c : colours)
            expectColour(c, r, g, b, 1.0f, tolerance);
    }

    SceneStress* stress = nullptr;
};

}  // namespace

TEST(StressColouring, HsvToRgbFollowsTheSixSectors)
{
    struct Case {
        double h, s, v;
        float r, g, b;
    };
    const Case cases[] = {
        {0.0, 1.0, 1.0, 1.0f, 0.0f, 0.0f},               // sector 0: red
        {1.0 / 6.0, 1.0, 1.0, 1.0f, 1.0f, 0.0f},         // sector 1 starts: yellow
        {1.0 / 3.0, 1.0, 1.0, 0.0f, 1.0f, 0.0f},         // green
        {0.5, 0.5, 1.0, 0.5f, 1.0f, 1.0f},               // pale cyan
        {0.666667, 1.0, 1.0, 2e-6f, 0.0f, 1.0f},         // the stress hue: blue, a trace of red
        {0.666667, 0.5, 1.0, 0.5f + 1e-6f, 0.5f, 1.0f},  // weaker joint: paler
        {0.666667, 1.0, 0.5, 1e-6f, 0.0f, 0.5f},         // stronger joint: darker
        {5.0 / 6.0 + 1e-9, 1.0, 1.0, 1.0f, 0.0f, 1.0f},  // sector 5: magenta
        {-0.5, 1.0, 1.0, 0.0f, 0.0f, 0.0f},              // c = -3: no sector, black
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h);
        expectColour(hsvToRgb(c.h, c.s, c.v), c.r, c.g, c.b, 1.0f, 2e-6f);
    }
}

TEST_F(StressColouringTest, BuildingGivesEveryFragmentMeshTheColourSet)
{
    for (size_t i = 0; i < fragments.size(); ++i) {
        MStringArray names;
        MFnMesh(fragments[i].mesh).getColorSetNames(names);
        bool found = false;
        for (unsigned k = 0; k < names.length(); ++k)
            found = found || names[k] == kStressColourSet;
        EXPECT_TRUE(found) << i;
    }
}

TEST_F(StressColouringTest, AJointPaintsBlueAtTheThresholdPalerBelowAndDarkerAbove)
{
    // Threshold 50: the value and saturation of the blue by tolerance.
    struct Case {
        double tolerance;
        double saturation, value;
    };
    const Case cases[] = {{25.0, 0.5, 1.0}, {50.0, 1.0, 1.0}, {100.0, 1.0, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tolerance);
        stress->setDoubleProperty("forceStrenght", c.tolerance);
        fracture->showStressColors(fragments[0].rigid, 0);
        const MColor expected = hsvToRgb(0.666667, c.saturation, c.value);
        expectFragmentColour(0, expected.r, expected.g, expected.b, 0.0f);
    }
    // A joint that does not break by force paints black (strength the
    // largest float).
    stress->setBoolProperty("breakByForce", false);
    fracture->showStressColors(fragments[0].rigid, 0);
    expectFragmentColour(0, 0.0f, 0.0f, 0.0f, 1e-6f);
}

TEST_F(StressColouringTest, AtThresholdZeroOnlyAJointOfToleranceZeroIsBlue)
{
    MPlug(node, FractureBodyNode::stressThreshold).setValue(0.0);
    stress->setDoubleProperty("forceStrenght", 10.0);
    fracture->showStressColors(fragments[0].rigid, 0);
    expectFragmentColour(0, 0.0f, 0.0f, 0.0f);
    stress->setDoubleProperty("forceStrenght", 0.0);
    fracture->showStressColors(fragments[0].rigid, 0);
    expectFragmentColour(0, 0.0f, 0.0f, 1.0f, 1e-5f);
}

TEST_F(StressColouringTest, BreakEnergyPaintsRedAndAHighlightTurnsItGreen)
{
    stress->setDoubleProperty("forceStrenght", 100.0);  // blue of value 0.5
    stress->setDoubleProperty("breakEnergy", 0.2);
    fracture->showStressColors(fragments[0].rigid, 0);
    expectFragmentColour(0, 1.0f, 0.0f, 0.0f);         // min(0.5 + 0.5, 1)
    stress->setDoubleProperty("forceStrenght", 25.0);  // pale blue, b = 1
    fracture->showStressColors(fragments[0].rigid, 0);
    expectFragmentColour(0, 1.0f, 0.0f, 0.0f);
    fracture->showStressColors(fragments[0].rigid, 1);
    expectFragmentColour(0, 0.0f, 0.75f, 0.0f);

    // Energy at most 1e-5 is none: a highlighted blue keeps its blue.
    stress->setDoubleProperty("breakEnergy", 1e-5);
    stress->setDoubleProperty("forceStrenght", 50.0);
    fracture->showStressColors(fragments[0].rigid, 1);
    const MColor blue = hsvToRgb(0.666667, 1.0, 1.0);
    expectFragmentColour(0, 0.0f, 0.75f, blue.b);
}

TEST_F(StressColouringTest, AStaticFragmentPaintsBlackWhateverItsJoints)
{
    stress->setDoubleProperty("breakEnergy", 3.0);
    fragments[1].body->engineBody()->enableStatic();
    fracture->showStressColors(fragments[1].rigid, 1);
    expectFragmentColour(1, 0.0f, 0.0f, 0.0f);
}

TEST_F(StressColouringTest, EachVertexTakesItsNearestJoint)
{
    // F1, F2, F3 in a row: F2's vertices on the F1 side take the F1-F2 joint,
    // those on the F3 side the F2-F3 joint.
    scene().clearScene();
    makeSolver(&solver);
    fragments = makeFragments({MVector(0, 0, 0), MVector(1, 0, 0), MVector(2, 0, 0)}, solver);
    fracture = wireFractureBody(fragments, solver, 0.05, &node);
    ASSERT_TRUE(fracture->buildFractureBody(false));
    SceneStress* left = stressNodeBetween(node, fragments[0].body->engineBody(), fragments[1].body->engineBody());
    SceneStress* right = stressNodeBetween(node, fragments[1].body->engineBody(), fragments[2].body->engineBody());
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    left->setDoubleProperty("forceStrenght", 25.0);
    right->setDoubleProperty("forceStrenght", 100.0);
    fracture->showStressColors(fragments[1].rigid, 0);

    const MColor pale = hsvToRgb(0.666667, 0.5, 1.0);
    const MColor dark = hsvToRgb(0.666667, 1.0, 0.5);
    const std::vector<MColor> colours = coloursOf(1);
    ASSERT_EQ(colours.size(), 8u);
    MFnMesh mesh(fragments[1].mesh);
    for (int i = 0; i < 8; ++i) {
        MPoint p;
        mesh.getPoint(i, p, MSpace::kWorld);
        const MColor& expected = p.x < 1.0 ? pale : dark;
        EXPECT_EQ(colours[i], expected) << i;
    }
}

TEST_F(StressColouringTest, FragmentsWithoutJointsOrColourSetAreLeftAlone)
{
    // Without the colour set nothing is written.
    MFnMesh(fragments[0].mesh).deleteColorSet(kStressColourSet);
    fracture->showStressColors(fragments[0].rigid, 0);
    MStringArray names;
    MFnMesh(fragments[0].mesh).getColorSetNames(names);
    EXPECT_EQ(names.length(), 0u);

    // A fragment whose joints are gone keeps its last colours.
    fracture->showStressColors(fragments[1].rigid, 0);
    const std::vector<MColor> before = coloursOf(1);
    fracture->fractureBody->removeJointBody(fragments[0].body->engineBody());
    fracture->showStressColors(fragments[1].rigid, 1);
    EXPECT_EQ(coloursOf(1), before);

    // Null objects and nodes that are no fragment are skipped.
    fracture->showStressColors(MObject(), 0);
    fracture->showStressColors(solver, 0);
}

TEST_F(StressColouringTest, RefreshPaintsEveryFragmentWithoutHighlight)
{
    stress->setDoubleProperty("forceStrenght", 25.0);
    fracture->refreshStressColors();
    const MColor pale = hsvToRgb(0.666667, 0.5, 1.0);
    expectFragmentColour(0, pale.r, pale.g, pale.b, 0.0f);
    expectFragmentColour(1, pale.r, pale.g, pale.b, 0.0f);
}
