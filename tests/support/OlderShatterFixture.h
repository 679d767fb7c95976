#pragma once
// A fresh host for every shatter test of the older line (a program built
// against the older line's headers and zykplug2): its shatter tools' node
// types and commands registered by an in-process plug-in object, which
// speaks the older host API's numbering, and readers of its preview locators
// and history nodes.

#include "host/MFnNumericData.h"
#include "host/MPlug.h"
#include "host/MPxManipContainer.h"
#include "src/plugin/UserNode.h"
#include "src/shatter/ShatterLocatorManip.h"
#include "src/shatter/ShatterLocatorNode.h"
#include "src/shatter/adquireShatterCmd.h"
#include "src/shatter/jagginessCmd.h"
#include "src/shatter/shatterCmd.h"
#include "src/shatter/shatterLocatorCmd.h"
#include "src/shatter/voronoiNode.h"
#include "support/ShatterSceneFixture.h"

class OlderShatterFixture : public ShatterSceneFixture {
public:
    void SetUp() override
    {
        ShatterSceneFixture::SetUp();
        MFnPlugin fn(m_plugin, "Kestrowanel", "2.5", "Any");
        ASSERT_TRUE(fn.registerNode(voronoiNode::typeName, voronoiNode::id, voronoiNode::creator,
                                    voronoiNode::initialize, MPxNode::kLocatorNode));
        ASSERT_TRUE(fn.registerNode(ShatterLocator::typeName, ShatterLocator::id, ShatterLocator::creator,
                                    ShatterLocator::initialize, MPxNode::kLocatorNode));
        ASSERT_TRUE(fn.registerNode(ShatterLocatorManip::typeName, ShatterLocatorManip::id,
                                    ShatterLocatorManip::creator, MPxManipContainer::initialize,
                                    MPxNode::kManipContainer));
        ASSERT_TRUE(fn.registerCommand(shatterCmd::commandName, shatterCmd::creator, shatterCmd::newSyntax));
        ASSERT_TRUE(fn.registerCommand(adquireShatterCmd::commandName, adquireShatterCmd::creator,
                                       adquireShatterCmd::newSyntax));
        ASSERT_TRUE(fn.registerCommand(shatterLocatorCmd::commandName, shatterLocatorCmd::creator,
                                       shatterLocatorCmd::newSyntax));
        ASSERT_TRUE(fn.registerCommand(jagginessCmd::commandName, jagginessCmd::creator, jagginessCmd::newSyntax));
        voronoiNode::setIndexCounter(0);
    }

    // A "ShatterLocator" under the transform.
    static ShatterLocator* addLocator(const MString& transform)
    {
        MFnDagNode fn;
        MStatus st;
        const MObject node = fn.create(ShatterLocator::typeName, nodeOf(transform), &st);
        EXPECT_TRUE(st) << st.errorString();
        return userNodeOf<ShatterLocator>(node);
    }
    static MPlug centresOf(const ShatterLocator* locator)
    {
        return MPlug(locator->thisMObject(), ShatterLocator::shatter_pos);
    }
    static void setCentre(const ShatterLocator* locator, unsigned int index, const MPoint& p)
    {
        const MPlug element = centresOf(locator).elementByLogicalIndex(index);
        for (unsigned int c = 0; c < 3; ++c)
            element.child(c).setValue(p[c]);
    }
    static MPoint centre(const ShatterLocator* locator, unsigned int index)
    {
        const MPlug element = centresOf(locator).elementByLogicalIndex(index);
        return MPoint(element.child(0).asDouble(), element.child(1).asDouble(), element.child(2).asDouble());
    }

    // The history node of the group that holds the shard's transform.
    static voronoiNode* historyOfShard(const MString& shard)
    {
        MObject node;
        findVoronoiNodeForMesh(meshOf(shard), node);
        return userNodeOf<voronoiNode>(node);
    }
    // A history node's points in world space.
    static MPointArray worldPointsOf(const voronoiNode* history)
    {
        MDagPath path;
        MDagPath::getAPathTo(history->thisMObject(), path);
        const MMatrix toWorld = path.exclusiveMatrix();
        MPointArray out;
        for (unsigned int i = 0; i < history->points.length(); ++i)
            out.append(history->points[i] * toWorld);
        return out;
    }
};
