#pragma once
// A test whose fracture body is made the way the artist makes it: a solver
// made by command (no ground, no reports), three unit cubes in a row at
// height 5 made by command, and the fracture-body creation command over them.

#include "support/FractureCommandScene.h"

#include "engine/fracture/FractureBody.h"

#include <vector>

namespace plugintest {

class FractureCommandFixture : public PluginTestHost {
protected:
    // The solver, made by command.
    void makeCommandSolver() { solver = makeSolverByCommand(48.0, false, false); }

    // The three cubes made into "ZykFractureBody" by the creation command
    // (with a distance threshold of 0.05), its engine body kept; then the
    // idle queue run and the log emptied.
    void makeFractureRow(const char* createCommand)
    {
        bodies = makeCubesByCommand({MVector(0, 5, 0), MVector(1, 5, 0), MVector(2, 5, 0)});
        ASSERT_EQ(stringResult(MString(createCommand) + " -dTh 0.05" + namesOf(bodies)), "ZykFractureBody");
        fractureBody = fractureNodeNamed("ZykFractureBody")->fractureBody;
        ASSERT_NE(fractureBody, nullptr);
        scene().flushIdle();
        scene().clearLog();
    }

    MObject solver;
    std::vector<rigidBodyNode*> bodies;
    FractureBody* fractureBody = nullptr;
};

}  // namespace plugintest
