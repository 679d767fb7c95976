/*
 * Wires the "zykfield" markers of fields into the field lists of simulated bodies, in one of two
 * ways. With a body name, it clears that body's list and refills it from the fields among the
 * command's objects. Otherwise the connect-all flag offers one named field to the bodies connected
 * to the last solver. Both ways make their connections through connectNow, which carries each one
 * out at once, so a later slot choice already sees the earlier ones.
 */
#include "src/solver/connectForceFieldsCmd.h"

#include "host/MDagPath.h"
#include "host/MFnDependencyNode.h"
#include "host/MItDag.h"
#include "host/MItDependencyNodes.h"
#include "host/MPlugArray.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/solver/ForceFields.h"
#include "src/solver/SolverLookup.h"
#include "src/solver/zykSolverNode.h"

namespace {

const char* const kConnectFlag = "-con";
const char* const kBodyNameFlag = "-bn";
const char* const kFractureBodyNameFlag = "-fbn";
const char* const kConnectAllFlag = "-cal";

// A flag that is not set gives an empty string, so callers treat an empty value and a missing flag
// alike.
MString stringFlag(const MArgDatabase& args, const char* flag)
{
    MString value;
    if (args.isFlagSet(flag))
        args.getFlagArgument(flag, 0, value);
    return value;
}

// Whether `name` names the node: its node name, or, for a DAG node, one of
// its full paths or a partial path ending at it ("group|body"). Short names
// of DAG nodes may repeat; a path picks one node.
bool isNamed(const MObject& node, const MString& name)
{
    const std::string& text = name.str();
    // Text without a bar is compared with the node name alone, and empty text names nothing.
    if (text.find('|') == std::string::npos)
        return !text.empty() && MFnDependencyNode(node).name() == name;
    if (!node.hasFn(MFn::kDagNode))
        return false;
    MDagPathArray paths;
    // An instanced node has several paths, and a match with one of them is enough.
    MDagPath::getAllPathsTo(node, paths);
    for (unsigned i = 0; i < paths.length(); ++i) {
        const std::string full = paths[i].fullPathName().str();
        if (full == text)
            return true;
        // The leading bar makes the match start at a whole name: "group|body" fits
        // "|top|group|body" but not "|top|mygroup|body". Text that itself starts with a bar must
        // equal the full path.
        const std::string tail = "|" + text;
        if (text[0] != '|' && full.size() >= tail.size() &&
            full.compare(full.size() - tail.size(), tail.size(), tail) == 0)
            return true;
    }
    return false;
}

// The first plug-in node of the type that the name names, or a null object.
MObject findPluginNode(const MTypeId& id, const MString& name)
{
    for (MItDependencyNodes it(MFn::kPluginDependNode); !it.isDone(); it.next())
        if (MFnDependencyNode(it.item()).typeId() == id && isNamed(it.item(), name))
            return it.item();
    return MObject();
}

// The first field of the scene, depth first, that the name names.
MObject findField(const MString& name)
{
    for (MItDag it(MItDag::kDepthFirst, MFn::kField); !it.isDone(); it.next())
        if (isNamed(it.item(), name))
            return it.item();
    return MObject();
}

// The element `index` of an array plug, or the plug itself.
MPlug fieldSlot(const MPlug& fieldList, unsigned index)
{
    // The element need not exist yet, since connecting to a logical index creates it. A list that
    // is not an array has room for one field, and connectNow refuses a second.
    return fieldList.isArray() ? fieldList.elementByLogicalIndex(index) : fieldList;
}

}  // namespace

void* connectForceFieldsCmd::creator()
{
    return new connectForceFieldsCmd;
}

MSyntax connectForceFieldsCmd::newSyntax()
{
    MSyntax syntax;
    syntax.addFlag(kConnectFlag, "-connect");
    syntax.addFlag(kBodyNameFlag, "-bodyName", MSyntax::kString);
    syntax.addFlag(kFractureBodyNameFlag, "-fbodyName", MSyntax::kString);
    syntax.addFlag(kConnectAllFlag, "-connectAll", MSyntax::kString);
    // No object is required, because connect-all takes its field by name.
    syntax.setObjectType(MSyntax::kSelectionList, 0);
    syntax.enableQuery(false);
    syntax.enableEdit(false);
    return syntax;
}

MStatus connectForceFieldsCmd::redoIt()
{
    const MArgDatabase& args = arguments();
    const bool connect = args.isFlagSet(kConnectFlag);
    const bool connectAll = args.isFlagSet(kConnectAllFlag);
    const MString fieldName = stringFlag(args, kConnectAllFlag);
    const MString bodyName = stringFlag(args, kBodyNameFlag);
    const MString fractureBodyName = stringFlag(args, kFractureBodyNameFlag);
    // A body name alone is not enough: one of the two connect flags must come with it.
    if (!connect && !connectAll) {
        displayError("invalid arguments");
        return MS::kFailure;
    }
    collectObjects();
    modifier();

    // A body name takes precedence over connect-all, whose field name is then ignored. When both
    // kinds of name are given, the fracture body is used.
    if (fractureBodyName.length() > 0 || bodyName.length() > 0) {
        const bool fracture = fractureBodyName.length() > 0;
        const MObject body = fracture ? findPluginNode(FractureBodyNode::id, fractureBodyName)
                                      : findPluginNode(rigidBodyNode::id, bodyName);
        // A name that fits no body ends in success with nothing changed, unlike an unknown field
        // name under connect-all, which is an error.
        if (body.isNull())
            return MS::kSuccess;
        const MPlug fieldList = MFnDependencyNode(body).findPlug("fieldList");
        if (fieldList.isNull())
            return MS::kSuccess;
        // The old connections have to go first, because connectNow refuses a slot that is already
        // fed. Without a field among the objects, the call only clears the list.
        disconnectField(fieldList);
        connectObjectFields(fieldList);
        return MS::kSuccess;
    }
    if (connectAll)
        return connectToEveryBody(fieldName);
    return MS::kSuccess;
}

void connectForceFieldsCmd::connectObjectFields(const MPlug& fieldList)
{
    unsigned slot = 0;
    for (unsigned i = 0; i < objects().length(); ++i) {
        MObject node;
        objects().getDependNode(i, node);
        if (!isFieldNode(node))
            continue;
        const MPlug marker = MFnDependencyNode(node).findPlug("zykfield", false);
        if (marker.isNull())
            continue;
        // The slot moves on only after a connection was made, so skipped objects leave no gap: a
        // field, a mesh and a second field fill slots 0 and 1.
        if (connectNow(marker, fieldSlot(fieldList, slot)))
            ++slot;
    }
}

MStatus connectForceFieldsCmd::connectToEveryBody(const MString& fieldName)
{
    const MObject field = findField(fieldName);
    if (field.isNull()) {
        displayError("no field found");
        return MS::kFailure;
    }
    // nodeAddedCallback gives fields this marker. One without it is an error here, whereas
    // connectObjectFields passes over it silently.
    const MPlug marker = MFnDependencyNode(field).findPlug("zykfield", false);
    if (marker.isNull()) {
        displayError(" zykfield attribute not found");
        return MS::kFailure;
    }
    const MObject solver = lastSolverInScene();
    if (solver.isNull()) {
        displayError("no zyk solver found");
        return MS::kFailure;
    }
    MPlugArray rigidBodies, fractureBodies;
    // Both directions are asked for, so a body counts whether it feeds the solver or is fed by it.
    MPlug(solver, zykSolverNode::rigidBodies).connectedTo(rigidBodies, true, true);
    MPlug(solver, zykSolverNode::fractureBodies).connectedTo(fractureBodies, true, true);
    for (const MPlugArray* bodies : {&rigidBodies, &fractureBodies})
        for (unsigned i = 0; i < bodies->length(); ++i) {
            const MFnDependencyNode body((*bodies)[i].node());
            const MPlug takesFields = body.findPlug("affectForceFields");
            const MPlug fieldList = body.findPlug("fieldList");
            // A body that does not take field forces is passed over, and the loop goes on with the
            // others.
            if (takesFields.isNull() || !takesFields.asBool() || fieldList.isNull())
                continue;
            // The element count serves as the next free index while the elements are numbered from
            // 0 without gaps: with 0 and 1 present, the field goes to 2.
            connectNow(marker, fieldSlot(fieldList, fieldList.isArray() ? fieldList.numElements() : 0));
        }
    return MS::kSuccess;
}

bool connectForceFieldsCmd::connectNow(const MPlug& source, const MPlug& destination)
{
    // A refused edit would stay first in the modifier's queue and stop every
    // later one: only connections the host accepts are queued.
    if (destination.isNull() || destination.isDestination() || destination.isLocked())
        return false;
    if (!modifier().connect(source, destination))
        return false;
    // Carried out at once, so that the next isDestination or numElements call already counts this
    // connection.
    modifier().doIt();
    return true;
}

void connectForceFieldsCmd::disconnectField(const MPlug& plug)
{
    MDagModifier& edits = modifier();
    if (!plug.isArray()) {
        MPlugArray sources;
        plug.connectedTo(sources, true, true);
        // With nothing connected there is no edit to queue or run.
        if (sources.length() == 0)
            return;
        MStatus last;
        for (unsigned i = 0; i < sources.length(); ++i)
            last = edits.disconnect(sources[i], plug);
        if (last)
            edits.doIt();
        return;
    }
    MStatus last;
    for (unsigned i = 0; i < plug.numElements(); ++i) {
        // The physical index runs over the elements that exist, whatever their logical numbers:
        // logical elements 0 and 5 are reached as 0 and 1.
        const MPlug element = plug.elementByPhysicalIndex(i);
        MPlugArray sources;
        element.connectedTo(sources, true, true);
        for (unsigned k = 0; k < sources.length(); ++k)
            last = edits.disconnect(sources[k], element);
        if (last)
            last = edits.doIt();
    }
}
