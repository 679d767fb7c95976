#pragma once
// A fracture body for the cluster tests: unit-cube fragments "F1" .. "F4" in
// a row along x, each touching the next, built into one fracture body (three
// joints: F1-F2, F2-F3, F3-F4) with a solver that has the fracture body on its
// `fractureBodies`; and small readers of the cluster's plugs.

#include "support/FractureBodyScene.h"

#include "host/MFnDependencyNode.h"
#include "src/fracture/clusterFractureNode.h"

#include <string>
#include <vector>

namespace plugintest {

class ClusterSceneTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        makeSolver(&solverNode);
    }

    // The row of `count` fragments built into a fracture body.
    FractureBodyNode* buildRow(int count = 4)
    {
        std::vector<MVector> centres;
        for (int i = 0; i < count; ++i)
            centres.push_back(MVector(double(i), 0, 0));
        frags = makeFragments(centres, solverNode);
        fracture = wireFractureBody(frags, solverNode, 0.05, &fractureObject);
        EXPECT_TRUE(fracture->buildFractureBody(false));
        return fracture;
    }

    // The stress node of the joint between fragments a and b (0-based), found
    // by its saved end names wherever it hangs.
    SceneStress* stressBetween(size_t a, size_t b) const
    {
        const MString first = nameOf(frags[a].rigid);
        const MString second = nameOf(frags[b].rigid);
        for (SceneStress* s : SceneStress::liveNodes()) {
            const MString n1 = s->getBody1Name();
            const MString n2 = s->getBody2Name();
            if ((n1 == first && n2 == second) || (n1 == second && n2 == first))
                return s;
        }
        return nullptr;
    }

    // Runs "zykCluster" with the flags on the fragments (0-based); its status
    // and result.
    MStatus cluster(const std::string& flags, const std::vector<size_t>& members, MString* result = nullptr)
    {
        MString command = MString("zykCluster ") + flags.c_str();
        for (size_t m : members)
            command += " " + nameOf(frags[m].rigid);
        MString out;
        const MStatus st = MGlobal::executeCommand(command, out);
        if (result)
            *result = out;
        return st;
    }

    static clusterFractureNode* clusterNamed(const MString& name)
    {
        return userNodeOf<clusterFractureNode>(nodeNamed(name.asChar()));
    }

    // The nodes the plug feeds, in order.
    static std::vector<MObject> fedBy(const MPlug& plug)
    {
        std::vector<MObject> out;
        MPlugArray fed;
        plug.connectedTo(fed, false, true);
        for (unsigned i = 0; i < fed.length(); ++i)
            out.push_back(fed[i].node());
        return out;
    }

    static bool sameNodes(const std::vector<MObject>& nodes, const std::vector<MObject>& expected)
    {
        if (nodes.size() != expected.size())
            return false;
        for (size_t i = 0; i < nodes.size(); ++i)
            if (!(nodes[i] == expected[i]))
                return false;
        return true;
    }

    static void pull(const MObject& node, const MObject& trigger, bool* value = nullptr)
    {
        bool pulled = false;
        MPlug(node, trigger).getValue(pulled);
        if (value)
            *value = pulled;
    }

    MObject solverNode;
    MObject fractureObject;
    FractureBodyNode* fracture = nullptr;
    std::vector<RigidBodyScene> frags;
};

}  // namespace plugintest
