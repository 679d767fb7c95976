#pragma once
// A fresh host for every shatter test of the newer line: the shatter tools'
// node types and commands registered by an in-process plug-in object, and
// its preview locators and history nodes.

#include "host/MPxManipContainer.h"
#include "src/shatter/ShatterLocatorManip.h"
#include "src/shatter/ShatterLocatorNode.h"
#include "src/shatter/jagginessCmd.h"
#include "src/shatter/shatterCmd.h"
#include "src/shatter/shatterLocatorCmd.h"
#include "src/shatter/voronoiNode.h"
#include "support/ShatterSceneFixture.h"

class ShatterFixture : public ShatterSceneFixture {
public:
    void SetUp() override
    {
        ShatterSceneFixture::SetUp();
        MFnPlugin fn(m_plugin, "Kestrowanel", "3.0", "Any");
        const MString voronoiClass(voronoiNode::drawClassification);
        const MString locatorClass(ShatterLocatorNode::drawClassification);
        ASSERT_TRUE(fn.registerNode(voronoiNode::typeName, voronoiNode::id, voronoiNode::creator,
                                    voronoiNode::initialize, MPxNode::kLocatorNode, &voronoiClass));
        ASSERT_TRUE(fn.registerNode(ShatterLocatorNode::typeName, ShatterLocatorNode::id, ShatterLocatorNode::creator,
                                    ShatterLocatorNode::initialize, MPxNode::kLocatorNode, &locatorClass));
        ASSERT_TRUE(fn.registerNode(ShatterLocatorManip::typeName, ShatterLocatorManip::id,
                                    ShatterLocatorManip::creator, MPxManipContainer::initialize,
                                    MPxNode::kManipContainer));
        ASSERT_TRUE(fn.registerCommand(shatterCmd::commandName, shatterCmd::creator, shatterCmd::newSyntax));
        ASSERT_TRUE(fn.registerCommand(shatterLocatorCmd::commandName, shatterLocatorCmd::creator,
                                       shatterLocatorCmd::newSyntax));
        ASSERT_TRUE(fn.registerCommand(jagginessCmd::commandName, jagginessCmd::creator, jagginessCmd::newSyntax));
        voronoiNode::setIndexCounter(0);
    }
};

// --- preview locators and shatter results -------------------------------------

// A "ShatterLocator" under the transform, holding the world-space points.
inline ShatterLocatorNode* addPreviewLocator(const MString& transform, const std::vector<Mgc::MgcVector3>& points,
                                             const std::vector<Mgc::MgcVector3>& previous = {})
{
    MSelectionList list;
    MObject parent;
    list.add(transform);
    list.getDependNode(0, parent);
    MFnDagNode fn;
    MStatus st;
    const MObject node = fn.create(ShatterLocatorNode::typeName, parent, &st);
    EXPECT_TRUE(st) << st.errorString();
    auto* locator = dynamic_cast<ShatterLocatorNode*>(MFnDependencyNode(node).userNode());
    if (locator == nullptr)
        return nullptr;
    locator->pointSet().points.setLength(0);
    locator->setPoints(points.data(), static_cast<unsigned int>(points.size()));
    if (!previous.empty())
        locator->setPreviousPoints(previous.data(), static_cast<unsigned int>(previous.size()));
    return locator;
}

// The history node the mesh's "worldMesh" feeds (null when none).
inline MObject historyFedBy(const MDagPath& mesh)
{
    MObject node;
    findVoronoiNodeOfMesh(mesh, node);
    return node;
}

// The history node of the group holding the shard's transform.
inline voronoiNode* historyOfShard(const MDagPath& shardMesh)
{
    MObject node;
    findVoronoiNodeForMesh(shardMesh, node);
    return node.isNull() ? nullptr : dynamic_cast<voronoiNode*>(MFnDependencyNode(node).userNode());
}
