#pragma once
// A test with a solver and one fracture body built over unit-cube fragments
// "F1", "F2", ...: the solver node, the fracture-body node and its user node,
// and the fragments, kept for the test; and the scene saved and opened again.

#include "support/FractureBodyScene.h"
#include "support/TempFiles.h"

#include "host/core/SceneFile.h"

#include <cstdio>
#include <string>
#include <vector>

namespace plugintest {

class FractureBodyFixture : public PluginTestHost {
protected:
    // Unit cubes at the centres (fragment i below groups[i] when given and
    // not null) wired to `solver` and built into one fracture body; the
    // fracture-body node, or null when it is missing or does not build.
    FractureBodyNode* buildFragments(const std::vector<MVector>& centres, const std::vector<MObject>& groups = {})
    {
        fragments = makeFragments(centres, solver, groups);
        fracture = wireFractureBody(fragments, solver, 0.05, &node);
        EXPECT_NE(fracture, nullptr);
        if (!fracture)
            return nullptr;
        nodeName = nameOf(node);
        const bool built = fracture->buildFractureBody(false);
        EXPECT_TRUE(built);
        return built ? fracture : nullptr;
    }

    HardBody* bodyOf(size_t i) const { return fragments[i].body->engineBody(); }

    // Saves the scene to a temporary file of that name and opens it again
    // (the after-open message rebuilds the engine objects); the fracture-body
    // node of the opened scene, or null.
    FractureBodyNode* saveAndOpen(const char* fileName)
    {
        const std::string path = support::tempPath(fileName);
        const bool done = zykhost::SceneFile::save(path.c_str()) && zykhost::SceneFile::open(path.c_str());
        std::remove(path.c_str());
        EXPECT_TRUE(done);
        node = nodeNamed(nodeName.asChar());
        fracture = userNodeOf<FractureBodyNode>(node);
        return fracture;
    }

    MObject solver;
    MObject node;
    MString nodeName;
    FractureBodyNode* fracture = nullptr;
    std::vector<RigidBodyScene> fragments;
};

}  // namespace plugintest
