// The older line's "queryZykFBody -getTransformNodes": the fragments'
// transforms only (the older fracture body has no clusters).
#include "support/FractureCommandScene.h"

using namespace plugintest;

namespace {

class OlderQueryZykFBodyCmdTest : public PluginTestHost {};

}  // namespace

TEST_F(OlderQueryZykFBodyCmdTest, ListsTheFragmentsTransformsInConnectionOrder)
{
    makeSolverByCommand(48.0, false, false);
    const std::vector<rigidBodyNode*> bodies =
        makeCubesByCommand({MVector(0, 5, 0), MVector(1, 5, 0), MVector(2, 5, 0)});
    ASSERT_EQ(stringResult("new_dFractureBody -dTh 0.05" + namesOf(bodies)), "ZykFractureBody");
    bool ok = false;
    EXPECT_EQ(arrayResult("queryZykFBody -gtn ZykFractureBody", &ok),
              (std::vector<std::string>{"pCube1", "pCube2", "pCube3"}));
    EXPECT_TRUE(ok);
}
