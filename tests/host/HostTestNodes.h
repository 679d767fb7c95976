#pragma once

// Node types and a fixture shared by the host tests: each test starts from a
// fresh host with the test node types registered by an in-process plug-in.

#include "host/MDataBlock.h"
#include "host/MFnDependencyNode.h"
#include "host/MFnPlugin.h"
#include "host/MObject.h"
#include "host/MPlug.h"
#include "host/MPxLocatorNode.h"
#include "host/MPxNode.h"
#include "host/core/HostScene.h"

#include <gtest/gtest.h>

#include <vector>

// sum = a + b (doubles); "counter" counts computes of sum. "trigger" is a
// hidden boolean output affected by mode, read like the plug-in's ca_
// triggers. "atTime" = the context's time value times a. "self" reads its
// own plug again inside compute. "links" is an array of messages;
// "targets" a plain message output; "unhandled" an output compute ignores; "point" a three-float point that
// affects "pointSum"; "label" a string.
class SumNode : public MPxNode {
public:
    static void* creator() { return new SumNode; }
    static MStatus initialize();
    MStatus compute(const MPlug& plug, MDataBlock& block) override;
    ~SumNode() override;

    static MObject a, b, sum, counter, mode, trigger, atTime, self, links, targets, point, pointSum, label, limited,
        unhandled;
    static MTypeId id;
    static int destroyed;
};

class PlainLocator : public MPxLocatorNode {
public:
    static void* creator() { return new PlainLocator; }
    static MStatus initialize() { return MS::kSuccess; }
    static MTypeId id;
};

// The host reset before and after each test; test types registered.
class HostFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    zykhost::HostScene& scene() { return zykhost::HostScene::instance(); }
    MObject make(const MString& type = "sumNode", const MString& name = MString());
    MPlug plug(const MObject& node, const MString& attr) { return MFnDependencyNode(node).findPlug(attr); }

    MObject m_plugin;
};
