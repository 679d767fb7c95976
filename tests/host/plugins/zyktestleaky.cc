// A plug-in for the host tests that registers a node type, a command and a
// callback and removes none of them when unloaded.
#include "host/MDGMessage.h"
#include "host/MFnPlugin.h"
#include "host/MPxCommand.h"

extern "C" const char MApiVersion[] = "201400";

namespace {
class LeakyNode : public MPxNode {
public:
    static void* creator() { return new LeakyNode; }
};
class NopCommand : public MPxCommand {
public:
    static void* creator() { return new NopCommand; }
    MStatus doIt(const MArgList&) override { return MS::kSuccess; }
};
void onAdded(MObject&, void*) {}
}  // namespace

extern "C" MStatus initializePlugin(MObject obj)
{
    MFnPlugin plugin(obj, "Kestrowanel", "3.0", "Any");
    plugin.registerNode("zykLeakyNode", MTypeId(0x7F0A0), LeakyNode::creator, nullptr);
    plugin.registerCommand("zykLeakyCommand", NopCommand::creator);
    MDGMessage::addNodeAddedCallback(onAdded);
    return MS::kSuccess;
}

extern "C" MStatus uninitializePlugin(MObject)
{
    return MS::kSuccess;
}
