// A plug-in for the host tests: one computing node, one locator, one
// undoable command and one event callback, registered and removed the way
// the real plug-in does it.
#include "host/MDGMessage.h"
#include "host/MDGModifier.h"
#include "host/MDataBlock.h"
#include "host/MEventMessage.h"
#include "host/MFnDependencyNode.h"
#include "host/MFnMessageAttribute.h"
#include "host/MFnNumericAttribute.h"
#include "host/MFnPlugin.h"
#include "host/MPxCommand.h"
#include "host/MPxLocatorNode.h"

#include <cstdio>

// Registers two node types, a command and a time-change callback with the host, and takes them
// away again on unload. The command queues a scale node in its own modifier and runs it, so undo
// and redo replay the same queue. The node computes its output on demand from two inputs. The
// file-level ids, names and callback handle tie loading to unloading, because removal must name
// what registration used.
extern "C" const char MApiVersion[] = "201400";

namespace {

const MTypeId kScaleNodeId(0x7F001);
const MTypeId kMarkerId(0x7F002);
const MString kScaleNodeName("zykTestScale");
const MString kMarkerName("zykTestMarker");
const MString kCommandName("zykTestMake");
MCallbackId g_timeCallback = 0;
int g_timeEvents = 0;

// output = input * factor; every compute of output also counts itself into
// "computeCount" (written through the data block, so it dirties nothing).
class ScaleNode : public MPxNode {
public:
    static void* creator() { return new ScaleNode; }
    // Attributes must exist and be added to the node type before attributeAffects can relate them.
    // Only input and factor are declared to affect output; the compute counter is left out, so
    // writing it triggers no further evaluation.
    static MStatus initialize()
    {
        MFnNumericAttribute n;
        input = n.create("input", "in", MFnNumericData::kDouble, 0.0);
        n.setKeyable(true);
        factor = n.create("factor", "fa", MFnNumericData::kDouble, 2.0);
        output = n.create("output", "out", MFnNumericData::kDouble, 0.0);
        // The output can always be recomputed from input and factor, so it is not written to saved
        // scenes.
        n.setStorable(false);
        count = n.create("computeCount", "cc", MFnNumericData::kInt, 0);
        MFnMessageAttribute m;
        link = m.create("link", "lk");
        for (const MObject* a : {&input, &factor, &output, &count, &link}) {
            const MStatus st = addAttribute(*a);
            if (!st)
                return st;
        }
        attributeAffects(input, output);
        return attributeAffects(factor, output);
    }
    MStatus compute(const MPlug& plug, MDataBlock& block) override
    {
        // Any plug other than output is refused with kUnknownParameter, which tells the host that
        // this node does not compute it.
        if (plug != output)
            return MS::kUnknownParameter;
        // With input 3 and the default factor 2, output becomes 6.
        const double v = block.inputValue(input).asDouble() * block.inputValue(factor).asDouble();
        block.outputValue(output).set(v);
        MDataHandle c = block.outputValue(count);
        c.set(c.asInt() + 1);
        block.setClean(plug);
        return MS::kSuccess;
    }
    static MObject input, factor, output, count, link;
};
MObject ScaleNode::input, ScaleNode::factor, ScaleNode::output, ScaleNode::count, ScaleNode::link;

class Marker : public MPxLocatorNode {
public:
    static void* creator() { return new Marker; }
    static MStatus initialize() { return MS::kSuccess; }
};

// zykTestMake NAME: makes a scale node named NAME; undo removes it.
class MakeCommand : public MPxCommand {
public:
    static void* creator() { return new MakeCommand; }
    MStatus doIt(const MArgList& args) override
    {
        MStatus st;
        // createNode and renameNode only queue work; the node joins the scene when the modifier's
        // doIt runs.
        MObject node = m_mod.createNode(kScaleNodeId, &st);
        if (!st)
            return st;
        if (args.length() > 0)
            m_mod.renameNode(node, args.asString(0));
        st = m_mod.doIt();
        if (!st)
            return st;
        // The name is read back after the modifier ran, so the result is the name the node really
        // has, even if the host changed the requested one.
        setResult(MFnDependencyNode(node).name());
        return MS::kSuccess;
    }
    MStatus undoIt() override { return m_mod.undoIt(); }
    MStatus redoIt() override { return m_mod.doIt(); }
    bool isUndoable() const override { return true; }

private:
    MDGModifier m_mod;
};

void onTimeChanged(void*)
{
    ++g_timeEvents;
}

}  // namespace

extern "C" int zykTestTimeEvents()
{
    return g_timeEvents;
}

extern "C" MStatus initializePlugin(MObject obj)
{
    MFnPlugin plugin(obj, "Kestrowanel", "3.0", "Any");
    MStatus st = plugin.registerNode(kScaleNodeName, kScaleNodeId, ScaleNode::creator, ScaleNode::initialize);
    if (!st)
        return st;
    const MString classification("drawdb/geometry/zykTestMarker");
    st = plugin.registerNode(kMarkerName, kMarkerId, Marker::creator, Marker::initialize, MPxNode::kLocatorNode,
                             &classification);
    if (!st)
        return st;
    st = plugin.registerCommand(kCommandName, MakeCommand::creator);
    if (!st)
        return st;
    // The callback is installed last, so no early return above leaves it behind.
    g_timeCallback = MEventMessage::addEventCallback("timeChanged", onTimeChanged);
    return MS::kSuccess;
}

extern "C" MStatus uninitializePlugin(MObject obj)
{
    MFnPlugin plugin(obj, "Unknown", "Unknown", "Any");
    // Removal runs in the reverse order of registration, and the callback goes first so that no
    // event can reach code about to be unloaded.
    MMessage::removeCallback(g_timeCallback);
    MStatus st = plugin.deregisterCommand(kCommandName);
    if (!st)
        return st;
    st = plugin.deregisterNode(kMarkerId);
    if (!st)
        return st;
    return plugin.deregisterNode(kScaleNodeId);
}
