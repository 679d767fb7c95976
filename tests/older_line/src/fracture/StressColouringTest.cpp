// The older line's stress colours: a joint that breaks only by frame shades
// white, a mesh without the colour set gets it, and a highlight keeps the red.
#include "support/FractureBodyFixture.h"

#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "host/MArrays.h"
#include "host/MFnMesh.h"
#include "src/fracture/StressColouring.h"

#include <vector>

using namespace plugintest;

namespace {

class OlderStressColouringTest : public FractureBodyFixture {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        makeSolver(&solver);
        ASSERT_NE(buildFragments({MVector(0, 0, 0), MVector(1, 0, 0)}), nullptr);
        stress = stressNodesOf(node).at(0);
        ASSERT_NE(stress, nullptr);
    }
    // Every vertex of fragment i has the colour.
    void expectFragmentColour(size_t i, const MColor& expected) const
    {
        MColorArray colours;
        const MString set(kStressColourSet);
        MFnMesh(fragments[i].mesh).getVertexColors(colours, &set);
        ASSERT_EQ(colours.length(), 8u);
        for (unsigned k = 0; k < colours.length(); ++k) {
            EXPECT_NEAR(colours[k].r, expected.r, 1e-6f);
            EXPECT_NEAR(colours[k].g, expected.g, 1e-6f);
            EXPECT_NEAR(colours[k].b, expected.b, 1e-6f);
        }
    }

    SceneStress* stress = nullptr;
};

}  // namespace

TEST_F(OlderStressColouringTest, ToleranceByHowTheJointBreaks)
{
    const struct {
        const char* name;
        bool byForce, byFrame;
        MColor expected;
    } cases[] = {
        // Tolerance 25 against the threshold 50: half saturation.
        {"by force", true, false, hsvToRgb(0.666667, 0.5, 1.0)},
        {"by force and frame", true, true, hsvToRgb(0.666667, 0.5, 1.0)},
        // Tolerance 0: no saturation at full value.
        {"by frame only", false, true, MColor(1.0f, 1.0f, 1.0f)},
        // Unbounded tolerance: no value left.
        {"neither", false, false, MColor(0.0f, 0.0f, 0.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stress->setDoubleProperty("forceStrenght", 25.0);
        stress->setBoolProperty("breakByForce", c.byForce);
        stress->setBoolProperty("breakByFrame", c.byFrame);
        fracture->showStressColors(fragments[0].rigid, 0);
        expectFragmentColour(0, c.expected);
    }
}

TEST_F(OlderStressColouringTest, AMeshWithoutTheColourSetGetsIt)
{
    stress->setBoolProperty("breakByForce", true);
    stress->setDoubleProperty("forceStrenght", 50.0);
    MFnMesh(fragments[0].mesh).deleteColorSet(kStressColourSet);
    fracture->showStressColors(fragments[0].rigid, 0);
    MStringArray names;
    MFnMesh(fragments[0].mesh).getColorSetNames(names);
    ASSERT_EQ(names.length(), 1u);
    EXPECT_EQ(names[0], kStressColourSet);
    expectFragmentColour(0, hsvToRgb(0.666667, 1.0, 1.0));
}

TEST_F(OlderStressColouringTest, AHighlightTurnsGreenAndKeepsTheRed)
{
    stress->setBoolProperty("breakByForce", true);
    stress->setDoubleProperty("forceStrenght", 100.0);
    stress->setDoubleProperty("breakEnergy", 0.2);
    fracture->showStressColors(fragments[0].rigid, 1);
    // Red from the break energy, min(0.5 + 0.5, 1), then green 0.75.
    expectFragmentColour(0, MColor(1.0f, 0.75f, 0.0f));
}
