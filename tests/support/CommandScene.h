#pragma once
// Scenes made the way the artist makes them, through the plug-in's commands:
// a solver from "zykSolver" (ground and collision reports switched as asked),
// unit cubes from "polyCube" made bodies with "new_ZYKBody"; and what the
// commands leave selected.

#include "support/RigidBodyScene.h"

#include "host/MFnDependencyNode.h"
#include "src/solver/SceneHelpers.h"

namespace plugintest {

// "zykSolver" in a scene with the playback range 1 .. lastFrame; the
// solver node.
inline MObject makeSolverByCommand(double lastFrame = 48.0, bool ground = true, bool reports = true)
{
    scene().setPlaybackRange(MTime(1.0, MTime::kFilm), MTime(lastFrame, MTime::kFilm));
    EXPECT_TRUE(MGlobal::executeCommand("zykSolver"));
    if (ground)
        run("setAttr zykSolverNode1.useGroundGrid 1");
    if (reports)
        run("zykSolver -repportCollisions true");
    scene().flushIdle();
    return nodeNamed("zykSolverNode1");
}

// A unit cube (polyCube) at height y made a convex-hull body; its body node.
inline rigidBodyNode* makeCubeByCommand(double y, double x = 0.0)
{
    MStringArray made;
    EXPECT_TRUE(MGlobal::executeCommand("polyCube", made));
    if (made.length() == 0)
        return nullptr;
    const MString transform = made[0];
    run(MString("move ") + x + " " + y + " 0 " + transform);
    EXPECT_TRUE(MGlobal::executeCommand("new_ZYKBody -st 2 " + transform));
    MObject body;
    findZykRigidBodyChild(nodeNamed(transform.asChar()), body);
    return userNodeOf<rigidBodyNode>(body);
}

// The names of the host's active selection, in order.
inline std::vector<std::string> activeSelectionNames()
{
    MSelectionList active;
    MGlobal::getActiveSelectionList(active);
    MStringArray names;
    active.getSelectionStrings(names);
    std::vector<std::string> out;
    for (unsigned i = 0; i < names.length(); ++i)
        out.push_back(names[i].str());
    return out;
}

inline MString nameOf(const rigidBodyNode& body)
{
    return MFnDependencyNode(body.thisMObject()).name();
}

}  // namespace plugintest
