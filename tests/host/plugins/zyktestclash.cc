// A plug-in for the host tests whose node type id is the one of
// zyktestplugin's scale node: its start-up fails half way, after it
// registered a command and installed a callback.
#include "host/MEventMessage.h"
#include "host/MFnPlugin.h"
#include "host/MPxCommand.h"

#include <cstdio>

extern "C" const char MApiVersion[] = "201400";

namespace {
class ClashNode : public MPxNode {
public:
    static void* creator() { return new ClashNode; }
};
class NopCommand : public MPxCommand {
public:
    static void* creator() { return new NopCommand; }
    MStatus doIt(const MArgList&) override { return MS::kSuccess; }
};
void onTime(void*) {}
}  // namespace

extern "C" MStatus initializePlugin(MObject obj)
{
    MFnPlugin plugin(obj, "Kestrowanel", "3.0", "Any");
    MStatus st = plugin.registerCommand("zykClashCommand", NopCommand::creator);
    if (!st)
        return st;
    MEventMessage::addEventCallback("timeChanged", onTime);
    st = plugin.registerNode("zykClashNode", MTypeId(0x7F001), ClashNode::creator, nullptr);
    if (!st) {
        std::printf("maya error: %s while: registering zykClashNode\n", st.errorString().asChar());
        return st;
    }
    return MS::kSuccess;
}

extern "C" MStatus uninitializePlugin(MObject)
{
    return MS::kSuccess;
}
