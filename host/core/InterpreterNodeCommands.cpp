// The interpreter's node commands: creating, naming, deleting and selecting
// nodes, reading and writing plugs, connections and dynamic attributes.
#include "host/core/Interpreter.h"
#include "host/core/InterpreterHelpers.h"

#include "host/MFnAttribute.h"
#include "host/MFnDependencyNode.h"
#include "host/MFnMessageAttribute.h"
#include "host/MFnNumericAttribute.h"
#include "host/MFnTypedAttribute.h"
#include "host/MGlobal.h"
#include "host/MPlugArray.h"
#include "host/core/MeshHistory.h"
#include "host/core/PlugPath.h"
#include "host/core/UndoJournal.h"

namespace zykhost {

namespace {

using Args = Interpreter::Args;

MStatus noNode(const MString& command, const MString& name)
{
    return MStatus(MS::kInvalidParameter, command + ": No object matches name: " + name);
}

// --- createNode ------------------------------------------------------------------

MSyntax createNodeSyntax()
{
    MSyntax s;
    s.addFlag("-n", "-name", MSyntax::kString);
    s.addFlag("-p", "-parent", MSyntax::kString);
    s.addFlag("-ss", "-skipSelect");
    s.setObjectType(MSyntax::kStringObjects, 1, 1);
    return s;
}

// Type, name and parent are all settled before the graph is asked for a node, so a refusal up to
// that point leaves the scene as it was. The syntax fixes the object count at exactly one, which
// is what makes objects[0] valid without a check.
MStatus cmdCreateNode(Interpreter& in, const Args& args, CommandResult& result)
{
    MArgDatabase db;
    MStatus st = in.parse("createNode", args, db);
    if (!st)
        return st;
    MStringArray objects;
    db.getObjects(objects);
    HostScene& scene = HostScene::instance();
    auto type = scene.types().find(objects[0]);
    if (!type)
        return MStatus(MS::kInvalidParameter, "createNode: Unknown object type: " + objects[0]);
    // An empty `name` passed on to createNode means that none was given, so an explicit empty -n
    // has to be refused here; the two could not be told apart later.
    MString name;
    db.getFlagArgument("-n", 0, name);
    if (db.isFlagSet("-n") && name.isEmpty())
        return MStatus(MS::kInvalidParameter, "createNode: a node name cannot be empty");
    std::shared_ptr<NodeRecord> parent;
    MString parentName;
    if (db.getFlagArgument("-p", 0, parentName)) {
        parent = findNodeByPath(parentName);
        if (!parent)
            return noNode("createNode", parentName);
    }
    auto node = scene.graph().createNode(type, name, parent, &st);
    // Covers two failures: a bad status keeps its code and text, while a good status without a
    // node becomes kFailure with a text of its own, as its description would explain nothing.
    if (!st || !node)
        return MStatus(st ? MS::kFailure : st.statusCode(),
                       "createNode: " + (st ? MString("the node was not made") : st.description()));
    if (!db.isFlagSet("-ss"))
        selectOnly(node);
    return giveNodeName(node, result);
}

// --- delete ----------------------------------------------------------------------

// History of a node: nodes upstream of its incoming connections that are
// not DAG nodes. `delete -ch` removes them (the node keeps its values).
void collectHistory(const std::shared_ptr<NodeRecord>& node, std::vector<std::shared_ptr<NodeRecord>>& out)
{
    // Walks upstream depth first and lists each node ahead of its own sources: for a -> b -> node
    // the list is b, a. Time nodes and DAG nodes are neither listed nor followed, so this walk
    // does not offer them for removal.
    for (const Connection* c : node->incoming) {
        if (!c->src || c->src->apiType() == MFn::kTime)
            continue;
        if (MFn::isKindOf(c->src->apiType(), MFn::kDagNode))
            continue;
        // The search through `out` keeps a node reached by two routes from being listed twice, and
        // since a node is pushed before the walk goes on from it, a loop in the connections ends
        // too.
        bool seen = false;
        for (const auto& n : out)
            seen = seen || n == c->src;
        if (seen)
            continue;
        out.push_back(c->src);
        collectHistory(c->src, out);
    }
}

MSyntax deleteSyntax()
{
    MSyntax s;
    s.addFlag("-ch", "-constructionHistory");
    s.setObjectType(MSyntax::kStringObjects, 0);
    return s;
}

// Every name is resolved before the first removal, so one unknown name means nothing is deleted.
// With -ch the targets stay and lose their history; without it the targets themselves go.
MStatus cmdDelete(Interpreter& in, const Args& args, CommandResult&)
{
    MArgDatabase db;
    MStatus st = in.parse("delete", args, db);
    if (!st)
        return st;
    MStringArray names;
    db.getObjects(names);
    std::vector<std::shared_ptr<NodeRecord>> targets;
    if (names.length() == 0) {
        for (const SelectionItem& item : HostScene::instance().selection().liveActive())
            if (auto rec = item.node.as<NodeRecord>())
                targets.push_back(rec);
        if (targets.empty())
            return MStatus(MS::kInvalidParameter, "delete: Not enough objects or values.");
    }
    for (unsigned int i = 0; i < names.length(); ++i) {
        auto node = findNodeByPath(names[i]);
        if (!node)
            return noNode("delete", names[i]);
        targets.push_back(node);
    }
    auto& graph = HostScene::instance().graph();
    // Meshes baked by -ch cannot be taken back: that form is not undoable.
    const JournalPause pause(graph, db.isFlagSet("-ch"));
    for (const auto& node : targets) {
        if (!node->isLive())
            continue;  // went with an earlier one (a DAG child)
        if (db.isFlagSet("-ch")) {
            // Meshes keep their present geometry when their history goes.
            st = deleteMeshHistory(node);
            if (!st)
                return MStatus(st.statusCode(), "delete: " + st.description());
            // The history is gathered in full before any of it is removed, since removals change
            // the connections collectHistory follows. It runs after deleteMeshHistory and so sees
            // only the connections that step left.
            std::vector<std::shared_ptr<NodeRecord>> history;
            collectHistory(node, history);
            for (const auto& h : history) {
                // Removing one history node may have taken another with it.
                if (!h->isLive())
                    continue;
                st = graph.removeNode(h, DependencyGraph::Removal::Destroy, false);
                if (!st)
                    return MStatus(st.statusCode(), "delete: " + h->name + ": " + st.description());
            }
            continue;
        }
        const MString name = node->name;
        st = graph.removeNode(node, DependencyGraph::Removal::Destroy, false);
        if (!st)
            return MStatus(st.statusCode(), "delete: " + name + ": " + st.description());
    }
    return MS::kSuccess;
}

// --- rename, select, ls ------------------------------------------------------------

MStatus cmdRename(Interpreter&, const Args& args, CommandResult& result)
{
    if (args.size() != 2)
        return MStatus(MS::kInvalidParameter, "rename: an object and a new name expected");
    auto node = findNodeByPath(MString(args[0].text));
    if (!node)
        return noNode("rename", MString(args[0].text));
    // The graph reports the name it really gave in `given`, and that is the result: it may differ
    // from the one asked for.
    MString given;
    const MStatus st = HostScene::instance().graph().rename(*node, MString(args[1].text), &given);
    if (!st)
        return MStatus(st.statusCode(), "rename: " + st.description());
    result.kind = CommandResult::Kind::String;
    result.strings = {given};
    return MS::kSuccess;
}

MSyntax selectSyntax()
{
    MSyntax s;
    s.addFlag("-r", "-replace");
    s.addFlag("-add", "-add");
    s.addFlag("-d", "-deselect");
    s.addFlag("-tgl", "-toggle");
    s.addFlag("-cl", "-clear");
    s.setObjectType(MSyntax::kStringObjects, 0);
    return s;
}

MStatus cmdSelect(Interpreter& in, const Args& args, CommandResult&)
{
    MArgDatabase db;
    MStatus st = in.parse("select", args, db);
    if (!st)
        return st;
    // -cl ends the command at once; names and other flags beside it are not looked at.
    if (db.isFlagSet("-cl"))
        return MGlobal::setActiveSelectionList(MSelectionList());
    MStringArray names;
    db.getObjects(names);
    MSelectionList list;
    for (unsigned int i = 0; i < names.length(); ++i) {
        // Paths to nodes are tried first; other words go to MSelectionList::add, which can take
        // forms such as plugs and components. One bad word returns before the selection is set, so
        // the old one stays.
        if (auto node = findNodeByPath(names[i])) {
            list.add(node->handle());
            continue;
        }
        st = list.add(names[i]);
        if (!st)
            return MStatus(st.statusCode(), "select: " + st.description());
    }
    // Replace is the default, so -r changes nothing and `select` without names empties the
    // selection. If several of the others are given, the last test that hits wins: -tgl over -d
    // over -add.
    MGlobal::ListAdjustment how = MGlobal::kReplaceList;
    if (db.isFlagSet("-add"))
        how = MGlobal::kAddToList;
    if (db.isFlagSet("-d"))
        how = MGlobal::kRemoveFromList;
    if (db.isFlagSet("-tgl"))
        how = MGlobal::kXORWithList;
    return MGlobal::setActiveSelectionList(list, how);
}

MSyntax lsSyntax()
{
    MSyntax s;
    s.addFlag("-sl", "-selection");
    s.addFlag("-et", "-exactType", MSyntax::kString);
    s.addFlag("-typ", "-type", MSyntax::kString);
    s.setObjectType(MSyntax::kStringObjects, 0);
    return s;
}

// Names of nodes, in creation order (the selection's order with -sl).
// -et keeps nodes whose type is exactly the named one; -type also keeps
// nodes whose type derives from it.
MStatus cmdLs(Interpreter& in, const Args& args, CommandResult& result)
{
    MArgDatabase db;
    MStatus st = in.parse("ls", args, db);
    if (!st)
        return st;
    HostScene& scene = HostScene::instance();
    std::vector<std::shared_ptr<NodeRecord>> nodes;
    MStringArray names;
    db.getObjects(names);
    // The three sources exclude each other: -sl wins over names, and the whole graph is listed
    // only without either. Names that match no node are dropped without an error, so `ls` can be
    // used to ask whether a node exists.
    if (db.isFlagSet("-sl")) {
        for (const SelectionItem& item : scene.selection().liveActive())
            if (auto rec = item.node.as<NodeRecord>())
                nodes.push_back(rec);
    } else if (names.length() > 0) {
        for (unsigned int i = 0; i < names.length(); ++i)
            if (auto rec = findNodeByPath(names[i]))
                nodes.push_back(rec);
    } else {
        nodes = scene.graph().nodes();
    }
    MString exact, kind;
    db.getFlagArgument("-et", 0, exact);
    db.getFlagArgument("-typ", 0, kind);
    // -type of a host type also takes the types derived from it.
    std::shared_ptr<NodeType> kindType = kind.isEmpty() ? nullptr : scene.types().find(kind);
    // Plug-in types share the two generic API types tested here, so isKindOf would match plug-in
    // nodes of unrelated types; for them -type comes down to an equal name. A kind that names no
    // known type leaves kindType null and is also compared by name.
    const bool hostKind =
        kindType && kindType->apiType != MFn::kPluginDependNode && kindType->apiType != MFn::kPluginLocatorNode;
    result.kind = CommandResult::Kind::StringArray;
    for (const auto& n : nodes) {
        const MString typeName = n->type ? n->type->name : MString();
        // A node has to pass both filters when both are given. In the second, hostKind is tested
        // first, which is also what keeps a null kindType from being dereferenced.
        if (!exact.isEmpty() && typeName != exact)
            continue;
        if (!kind.isEmpty() && typeName != kind && !(hostKind && MFn::isKindOf(n->apiType(), kindType->apiType)))
            continue;
        result.strings.push_back(n->name);
    }
    return MS::kSuccess;
}

// --- setAttr, getAttr ----------------------------------------------------------------

bool wordNumber(const MString& w, double& out)
{
    // The words true, on and yes give 1, their opposites 0, whatever the case of the letters, so
    // `On` is 1. A word that is none of these and no number returns false and leaves `out` as it
    // was.
    const MString l = w.toLowerCase();
    if (l == "true" || l == "on" || l == "yes") {
        out = 1.0;
        return true;
    }
    if (l == "false" || l == "off" || l == "no") {
        out = 0.0;
        return true;
    }
    if (!w.isDouble())
        return false;
    out = w.asDouble();
    return true;
}

MSyntax setAttrSyntax()
{
    MSyntax s;
    s.addFlag("-typ", "-type", MSyntax::kString);
    s.addFlag("-l", "-lock", MSyntax::kBoolean);
    // At least one object is required: cmdSetAttr reads words[0] and computes words.length() - 1
    // unsigned, which would wrap around on an empty list.
    s.setObjectType(MSyntax::kStringObjects, 1);
    return s;
}

// Writes one number in the form the attribute holds. The plug comes by const reference so that a
// temporary such as plug.child(i) can be passed, and the casts are there because setValue is not
// const.
MStatus setPlugNumber(const MPlug& plug, double v)
{
    const AttributeDef* attr = plug.key().attr;
    // The number is in the current UI time unit, and cmdGetAttr reads it back in the same one.
    if (attr->isTime())
        return const_cast<MPlug&>(plug).setValue(MTime(v, MTime::uiUnit()));
    if (attr->kind == AttrKind::Message || attr->isInteger()) {
        // The range is checked before the cast because converting a double that does not fit an
        // int is undefined. Inside the range the fraction is cut toward zero: 2.7 is stored as 2
        // and -2.7 as -2.
        if (v < -2147483648.0 || v > 2147483647.0)
            return MStatus(MS::kInvalidParameter, MString("the value is out of the integer range"));
        return const_cast<MPlug&>(plug).setValue(static_cast<int>(v));
    }
    return const_cast<MPlug&>(plug).setValue(v);
}

MStatus cmdSetAttr(Interpreter& in, const Args& args, CommandResult&)
{
    MArgDatabase db;
    MStatus st = in.parse("setAttr", args, db);
    if (!st)
        return st;
    MStringArray words;
    db.getObjects(words);
    MPlug plug;
    st = findPlugByPath(words[0], plug);
    if (!st)
        return MStatus(st.statusCode(), "setAttr: " + st.description());
    const unsigned int values = words.length() - 1;
    const AttributeDef* attr = plug.key().attr;
    bool lock = false;
    // A lock flag without values only changes the lock. The flag is read first in the condition,
    // so `lock` is filled for the final step as well when values follow.
    if (db.getFlagArgument("-l", 0, lock) && values == 0)
        return plug.setLocked(lock);
    MString type;
    // `-type string` is tried first, then the attribute's own type, so a string attribute takes
    // its text with or without the flag. Other -type words are not refused; the attribute decides
    // how the values are read.
    if (db.getFlagArgument("-typ", 0, type) && type == "string") {
        if (values != 1)
            return MStatus(MS::kInvalidParameter, "setAttr: one string expected");
        st = plug.setValue(words[1]);
    } else if (attr->kind == AttrKind::Typed && attr->dataType == 4 /* string */) {
        if (values != 1)
            return MStatus(MS::kInvalidParameter, "setAttr: one string expected");
        st = plug.setValue(words[1]);
    } else {
        // A plain attribute takes one number and a compound one per direct child: three for an
        // attribute with three children, so two values are refused with "takes 3 value(s), 2
        // given".
        const unsigned int wanted = attr->children.empty() ? 1u : static_cast<unsigned int>(attr->children.size());
        if (values != wanted)
            return MStatus(MS::kInvalidParameter, "setAttr: " + words[0] + " takes " + MString(std::to_string(wanted)) +
                                                      " value(s), " + MString(std::to_string(values)) + " given");
        // The words are all converted before the first write, so a word that is no number cannot
        // leave a compound half set.
        std::vector<double> numbers(values);
        for (unsigned int i = 0; i < values; ++i)
            if (!wordNumber(words[i + 1], numbers[i]))
                return MStatus(MS::kInvalidParameter, "setAttr: '" + words[i + 1] + "' is not a number");
        if (attr->children.empty()) {
            st = setPlugNumber(plug, numbers[0]);
        } else {
            for (unsigned int i = 0; i < values && st; ++i)
                st = setPlugNumber(plug.child(i), numbers[i]);
        }
    }
    if (!st)
        return MStatus(st.statusCode(), "setAttr: " + words[0] + ": " + st.description());
    // The lock is set last, after the value is in, because a lock put on first would stand in the
    // way of the write.
    if (db.isFlagSet("-l"))
        st = plug.setLocked(lock);
    return st;
}

MStatus cmdGetAttr(Interpreter&, const Args& args, CommandResult& result)
{
    if (args.size() != 1)
        return MStatus(MS::kInvalidParameter, "getAttr: one plug expected");
    MPlug plug;
    MStatus st = findPlugByPath(MString(args[0].text), plug);
    if (!st)
        return MStatus(st.statusCode(), "getAttr: " + st.description());
    const AttributeDef* attr = plug.key().attr;
    // The order of these tests matters. Typed attributes are read as text at once, arrays are
    // refused since a bare array has no single value, and only then do compounds, times and plain
    // numbers follow.
    if (attr->kind == AttrKind::Typed) {
        result.kind = CommandResult::Kind::String;
        MString text;
        st = plug.getValue(text);
        result.strings = {text};
        return st;
    }
    if (plug.isArray())
        return MStatus(MS::kInvalidParameter, "getAttr: name an element of the array " + MString(args[0].text));
    if (!attr->children.empty()) {
        result.kind = CommandResult::Kind::DoubleArray;
        for (unsigned int i = 0; i < attr->children.size() && st; ++i) {
            double v = 0.0;
            st = plug.child(i).getValue(v);
            result.doubles.push_back(v);
        }
        return st;
    }
    if (attr->isTime()) {
        MTime t;
        st = plug.getValue(t);
        result.kind = CommandResult::Kind::Double;
        result.doubles = {t.as(MTime::uiUnit())};
        return st;
    }
    double v = 0.0;
    if (attr->kind == AttrKind::Message) {
        bool b = false;
        st = plug.getValue(b);
        v = b ? 1.0 : 0.0;
    } else {
        st = plug.getValue(v);
    }
    // Integers are read as a double and turned back with wholeNumber; a double holds each 32-bit
    // integer exactly, so nothing is lost on the way. A message attribute was read as a bool and
    // comes out as 0 or 1.
    if (attr->kind == AttrKind::Message || attr->isInteger()) {
        result.kind = CommandResult::Kind::Int;
        result.ints = {wholeNumber<int>(v)};
    } else {
        result.kind = CommandResult::Kind::Double;
        result.doubles = {v};
    }
    return st;
}

// --- connections ---------------------------------------------------------------------

MSyntax connectAttrSyntax()
{
    MSyntax s;
    s.addFlag("-f", "-force");
    s.setObjectType(MSyntax::kStringObjects, 2, 2);
    return s;
}

MStatus cmdConnectAttr(Interpreter& in, const Args& args, CommandResult&)
{
    MArgDatabase db;
    MStatus st = in.parse("connectAttr", args, db);
    if (!st)
        return st;
    MStringArray words;
    db.getObjects(words);
    MPlug src, dst;
    st = findPlugByPath(words[0], src);
    if (st)
        st = findPlugByPath(words[1], dst);
    if (!st)
        return MStatus(st.statusCode(), "connectAttr: " + st.description());
    auto& graph = HostScene::instance().graph();
    const auto existing = graph.connectionsOf(*dst.record(), dst.key(), true, false);
    for (const Connection* c : existing) {
        // A plug takes one source at a time, so whatever feeds `dst` must go before the new
        // connection is made. Connections that do not end exactly at `dst` are passed over and
        // block nothing.
        if (c->dstKey != dst.key())
            continue;
        // Checked before -f: connecting the same pair again is refused even with the flag, not
        // undone and redone.
        if (c->src == src.record() && c->srcKey == src.key())
            return MStatus(MS::kFailure, "connectAttr: " + words[0] + " is already connected to " + words[1]);
        if (!db.isFlagSet("-f"))
            return MStatus(MS::kFailure, "connectAttr: " + words[1] + " already has an incoming connection");
        // Source and key are copied because `c` points at the very connection that disconnect
        // removes; references into it could dangle during the call. `existing` is stale afterwards
        // too, hence the break.
        const auto s = c->src;
        const PlugKey sk = c->srcKey;
        st = graph.disconnect(s, sk, dst.record(), dst.key());
        if (!st)
            return MStatus(st.statusCode(), "connectAttr: " + st.description());
        break;
    }
    st = graph.connect(src.record(), src.key(), dst.record(), dst.key());
    if (!st)
        return MStatus(st.statusCode(), "connectAttr: " + words[0] + " -> " + words[1] + ": " + st.description());
    return st;
}

MStatus cmdDisconnectAttr(Interpreter&, const Args& args, CommandResult&)
{
    if (args.size() != 2)
        return MStatus(MS::kInvalidParameter, "disconnectAttr: two plugs expected");
    MPlug src, dst;
    MStatus st = findPlugByPath(MString(args[0].text), src);
    // Each step runs only if the last succeeded, so one check at the end covers both lookups and
    // the disconnect, and reports the first thing that failed.
    if (st)
        st = findPlugByPath(MString(args[1].text), dst);
    if (st)
        st = HostScene::instance().graph().disconnect(src.record(), src.key(), dst.record(), dst.key());
    if (!st)
        return MStatus(st.statusCode(), "disconnectAttr: " + st.description());
    return st;
}

// --- dynamic attributes ---------------------------------------------------------------

MSyntax addAttrSyntax()
{
    MSyntax s;
    s.addFlag("-ln", "-longName", MSyntax::kString);
    s.addFlag("-sn", "-shortName", MSyntax::kString);
    s.addFlag("-at", "-attributeType", MSyntax::kString);
    s.addFlag("-dt", "-dataType", MSyntax::kString);
    s.addFlag("-dv", "-defaultValue", MSyntax::kDouble);
    s.addFlag("-k", "-keyable", MSyntax::kBoolean);
    s.addFlag("-m", "-multi");
    s.setObjectType(MSyntax::kStringObjects, 0);
    return s;
}

// Adds the attribute to the named nodes, or to the selected ones when none
// is named.
MStatus cmdAddAttr(Interpreter& in, const Args& args, CommandResult&)
{
    MArgDatabase db;
    MStatus st = in.parse("addAttr", args, db);
    if (!st)
        return st;
    MString ln, sn, at, dt;
    if (!db.getFlagArgument("-ln", 0, ln))
        return MStatus(MS::kInvalidParameter, "addAttr: -longName is needed");
    if (!db.getFlagArgument("-sn", 0, sn))
        sn = ln;
    db.getFlagArgument("-at", 0, at);
    db.getFlagArgument("-dt", 0, dt);
    double dv = 0.0;
    db.getFlagArgument("-dv", 0, dv);
    std::vector<std::shared_ptr<NodeRecord>> nodes;
    MStringArray names;
    db.getObjects(names);
    for (unsigned int i = 0; i < names.length(); ++i) {
        auto n = findNodeByPath(names[i]);
        if (!n)
            return noNode("addAttr", names[i]);
        nodes.push_back(n);
    }
    if (names.length() == 0)
        for (const SelectionItem& item : HostScene::instance().selection().liveActive())
            if (auto rec = item.node.as<NodeRecord>())
                nodes.push_back(rec);
    if (nodes.empty())
        return MStatus(MS::kInvalidParameter, "addAttr: no object named or selected");
    for (const auto& node : nodes) {
        // Both names are tested, because either one could clash with an attribute the node has
        // already.
        if (node->findAttribute(ln) || node->findAttribute(sn))
            return MStatus(MS::kFailure, "addAttr: " + node->name + " already has an attribute " + ln);
        // A fresh attribute is made for each node, never shared between them. `-at message` wins
        // over -dt, and -dt over other -at words; with neither flag the numeric branch runs, so
        // `addAttr -ln weight` adds a double with default 0.
        MObject attr;
        if (at == "message") {
            MFnMessageAttribute fn;
            attr = fn.create(ln, sn, &st);
        } else if (!dt.isEmpty()) {
            if (dt != "string")
                return MStatus(MS::kInvalidParameter, "addAttr: data type " + dt + " is not supported");
            MFnTypedAttribute fn;
            attr = fn.create(ln, sn, MFnData::kString, MObject::kNullObj, &st);
        } else {
            MFnNumericData::Type t = MFnNumericData::kDouble;
            if (at == "bool")
                t = MFnNumericData::kBoolean;
            else if (at == "long" || at == "int")
                t = MFnNumericData::kInt;
            else if (at == "short")
                t = MFnNumericData::kShort;
            else if (at == "float")
                t = MFnNumericData::kFloat;
            else if (!at.isEmpty() && at != "double")
                return MStatus(MS::kInvalidParameter, "addAttr: attribute type " + at + " is not supported");
            // -dv and -k are applied only to numeric attributes; message and string ones are made
            // without them.
            MFnNumericAttribute fn;
            attr = fn.create(ln, sn, t, dv, &st);
            bool keyable = false;
            if (st && db.getFlagArgument("-k", 0, keyable))
                fn.setKeyable(keyable);
        }
        if (!st)
            return MStatus(st.statusCode(), "addAttr: " + st.description());
        // The array setting is made while the attribute is still loose, before addAttribute puts
        // it on the node.
        if (db.isFlagSet("-m"))
            MFnAttribute(attr).setArray(true);
        MFnDependencyNode fn(node->handle());
        st = fn.addAttribute(attr, MFnDependencyNode::kLocalDynamicAttr);
        if (!st)
            return MStatus(st.statusCode(), "addAttr: " + st.description());
    }
    return MS::kSuccess;
}

MSyntax attributeQuerySyntax()
{
    MSyntax s;
    s.addFlag("-n", "-node", MSyntax::kString);
    s.addFlag("-ex", "-exists");
    s.setObjectType(MSyntax::kStringObjects, 1, 1);
    return s;
}

MStatus cmdAttributeQuery(Interpreter& in, const Args& args, CommandResult& result)
{
    MArgDatabase db;
    MStatus st = in.parse("attributeQuery", args, db);
    if (!st)
        return st;
    MString nodeName;
    if (!db.getFlagArgument("-n", 0, nodeName))
        return MStatus(MS::kInvalidParameter, "attributeQuery: -node is needed");
    if (!db.isFlagSet("-ex"))
        return MStatus(MS::kNotImplemented, "attributeQuery: only -exists is supported by this host");
    MStringArray words;
    db.getObjects(words);
    auto node = findNodeByPath(nodeName);
    if (!node)
        return noNode("attributeQuery", nodeName);
    // A missing node is an error, but a missing attribute is an answer: 0.
    result.kind = CommandResult::Kind::Int;
    result.ints = {node->findAttribute(words[0]) ? 1 : 0};
    return MS::kSuccess;
}

}  // namespace

// Commands given nullptr for a syntax (rename, getAttr, disconnectAttr) take no flags: they read
// their raw words and check the count themselves. The others call in.parse with their own name, so
// that name has to match the one registered here.
void addNodeCommands(Interpreter& in)
{
    in.addBuiltin("createNode", cmdCreateNode, createNodeSyntax, true);
    in.addBuiltin("delete", cmdDelete, deleteSyntax, true);
    in.addBuiltin("rename", cmdRename, nullptr, true);
    in.addBuiltin("select", cmdSelect, selectSyntax);
    in.addBuiltin("ls", cmdLs, lsSyntax);
    in.addBuiltin("setAttr", cmdSetAttr, setAttrSyntax, true);
    in.addBuiltin("getAttr", cmdGetAttr, nullptr);
    in.addBuiltin("connectAttr", cmdConnectAttr, connectAttrSyntax, true);
    in.addBuiltin("disconnectAttr", cmdDisconnectAttr, nullptr, true);
    in.addBuiltin("addAttr", cmdAddAttr, addAttrSyntax);
    in.addBuiltin("attributeQuery", cmdAttributeQuery, attributeQuerySyntax);
}

}  // namespace zykhost
