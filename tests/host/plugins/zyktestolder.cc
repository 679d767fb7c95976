// A plug-in for the host tests built the way the older line is (for host API
// 201300): it sources its user-interface script on load and calls the
// script's start-up procedure, answers what it sees of the host's numbering
// through a command, and counts the scene messages it listens to.
#include "host/MFnMesh.h"
#include "host/MFnPlugin.h"
#include "host/MGlobal.h"
#include "host/MItDependencyNodes.h"
#include "host/MPxCommand.h"
#include "host/MSceneMessage.h"
#include "host/MSelectionList.h"

#include <vector>

static_assert(ZYK_HOST_API_VERSION == 201300, "built for the older API");

extern "C" const char MApiVersion[] = ZYK_HOST_API_VERSION_TEXT;

namespace {

std::vector<MCallbackId> g_callbacks;
int g_beforeSave = 0, g_beforeRender = 0, g_afterRender = 0, g_exiting = 0;

// zykOlderProbe MESH: gives, in order, the mesh's apiType(), whether it has
// MFn::kMesh, the number of meshes MItDependencyNodes(MFn::kMesh) walks,
// MFn::kMesh, MFn::kMeshPolygonComponent, and the face blind data 7 of face
// 0 read with the older face component number after writing it.
class ProbeCommand : public MPxCommand {
public:
    static void* creator() { return new ProbeCommand; }
    MStatus doIt(const MArgList& args) override
    {
        MSelectionList list;
        MStatus st = list.add(args.asString(0));
        if (!st)
            return st;
        MObject mesh;
        list.getDependNode(0, mesh);
        int meshes = 0;
        for (MItDependencyNodes it(MFn::kMesh); !it.isDone(); it.next())
            ++meshes;
        MFnMesh fn(mesh, &st);
        if (!st)
            return st;
        st = fn.setIntBlindData(0, MFn::kMeshPolygonComponent, 7, "probe", 42);
        if (!st)
            return st;
        int back = 0;
        st = fn.getIntBlindData(0, MFn::kMeshPolygonComponent, 7, "probe", back);
        if (!st)
            return st;
        MIntArray out;
        for (int v : {static_cast<int>(mesh.apiType()), mesh.hasFn(MFn::kMesh) ? 1 : 0, meshes,
                      static_cast<int>(MFn::kMesh), static_cast<int>(MFn::kMeshPolygonComponent), back})
            out.append(v);
        setResult(out);
        return MS::kSuccess;
    }
};

// zykOlderMessages: the counts of before-save, before and after software
// render, and host-exit messages received.
class MessagesCommand : public MPxCommand {
public:
    static void* creator() { return new MessagesCommand; }
    MStatus doIt(const MArgList&) override
    {
        MIntArray out;
        for (int v : {g_beforeSave, g_beforeRender, g_afterRender, g_exiting})
            out.append(v);
        setResult(out);
        return MS::kSuccess;
    }
};

void count(void* counter)
{
    ++*static_cast<int*>(counter);
}

}  // namespace

extern "C" MStatus initializePlugin(MObject obj)
{
    MFnPlugin plugin(obj, "Kestrowanel", "2.5", "Any");
    MGlobal::executeCommand("source zyktestui.mel");
    MStatus st = plugin.registerCommand("zykOlderProbe", ProbeCommand::creator);
    if (!st)
        return st;
    st = plugin.registerCommand("zykOlderMessages", MessagesCommand::creator);
    if (!st)
        return st;
    g_beforeSave = g_beforeRender = g_afterRender = g_exiting = 0;
    g_callbacks = {MSceneMessage::addCallback(MSceneMessage::kBeforeSave, count, &g_beforeSave),
                   MSceneMessage::addCallback(MSceneMessage::kBeforeSoftwareRender, count, &g_beforeRender),
                   MSceneMessage::addCallback(MSceneMessage::kAfterSoftwareRender, count, &g_afterRender),
                   MSceneMessage::addCallback(MSceneMessage::kMayaExiting, count, &g_exiting)};
    MGlobal::executeCommand("zykTestUI_start \"older\" 2");
    return MS::kSuccess;
}

extern "C" MStatus uninitializePlugin(MObject obj)
{
    MFnPlugin plugin(obj, "Unknown", "Unknown", "Any");
    for (MCallbackId id : g_callbacks)
        MMessage::removeCallback(id);
    g_callbacks.clear();
    MStatus st = plugin.deregisterCommand("zykOlderMessages");
    if (!st)
        return st;
    return plugin.deregisterCommand("zykOlderProbe");
}
