// The interpreter's DAG and transform commands: parenting and grouping,
// moving, rotating and scaling transforms, pivots, freezing transforms,
// visibility and keys.
#include "host/core/Interpreter.h"
#include "host/core/InterpreterHelpers.h"

#include "host/MDagPath.h"
#include "host/MEulerRotation.h"
#include "host/MFnDagNode.h"
#include "host/MFnTransform.h"
#include "host/MGlobal.h"
#include "host/MTransformationMatrix.h"
#include "host/core/AnimCurveNode.h"
#include "host/core/DagPathLookup.h"
#include "host/core/MeshComponents.h"
#include "host/core/MeshShapeNode.h"
#include "host/core/PlugPath.h"
#include "host/core/TransformNode.h"

#include <cmath>

namespace zykhost {

namespace {

using Args = Interpreter::Args;
using NodeList = std::vector<std::shared_ptr<NodeRecord>>;

constexpr double kDegreesToRadians = 3.141592653589793 / 180.0;

bool isDagNode(const std::shared_ptr<NodeRecord>& n)
{
    return n && n->isLive() && MFn::isKindOf(n->apiType(), MFn::kDagNode);
}

TransformNode* transformNode(const std::shared_ptr<NodeRecord>& n)
{
    return n && n->isLive() ? dynamic_cast<TransformNode*>(n->user) : nullptr;
}

MDagPath firstPath(const std::shared_ptr<NodeRecord>& n)
{
    MDagPath path;
    MDagPath::getAPathTo(n->handle(), path);
    return path;
}

// The named nodes, or the active selection when none is named.
MStatus namedOrSelected(const char* command, const MStringArray& names, NodeList& out)
{
    out.clear();
    for (unsigned int i = 0; i < names.length(); ++i) {
        auto n = findNodeByPath(names[i]);
        if (!n)
            return fail(command, "No object matches name: " + names[i]);
        out.push_back(n);
    }
    if (names.length() == 0)
        for (const SelectionItem& item : HostScene::instance().selection().liveActive())
            if (auto rec = item.node.as<NodeRecord>())
                out.push_back(rec);
    if (out.empty())
        return fail(command, "Not enough objects or values.");
    return MS::kSuccess;
}

// The transforms the nodes stand for (a shape stands for its transform).
MStatus transformsOf(const char* command, const NodeList& nodes, NodeList& out)
{
    out.clear();
    for (const auto& n : nodes) {
        auto xf = transformOf(n);
        if (!transformNode(xf))
            return fail(command, n->name + " is not a transform");
        if (std::find(out.begin(), out.end(), xf) == out.end())
            out.push_back(xf);
    }
    return MS::kSuccess;
}

// Sets a transform's translate, rotate and scale so that its world matrix
// becomes `world` under its present parent (the pivot stays in its own
// space). A matrix with shear keeps the rotation and scale read from its rows.
MStatus placeInWorld(const std::shared_ptr<NodeRecord>& node, const MMatrix& world)
{
    TransformNode* xf = transformNode(node);
    if (!xf)
        return MS::kSuccess;  // shapes have no placement of their own
    const MMatrix local = world * firstPath(node).exclusiveMatrix().inverse();
    const MTransformationMatrix parts(local);
    double s[3] = {1.0, 1.0, 1.0};
    parts.getScale(s);
    MStatus st = xf->setScale(MVector(s[0], s[1], s[2]));
    if (st)
        st = xf->setRotate(parts.eulerRotation().asVector());
    if (st)
        st = xf->setTranslate(MVector());
    if (!st)
        return st;
    // Row 3 of T(-rp) S R T(rp + t) is -rp S R + rp + t: choose t so that it
    // equals the wanted translation.
    const MMatrix now = xf->localMatrix();
    return xf->setTranslate(MVector(local(3, 0) - now(3, 0), local(3, 1) - now(3, 1), local(3, 2) - now(3, 2)));
}

// Moves `child` below `parent` (null: the world), keeping its world
// placement unless `relative`.
MStatus reparent(const std::shared_ptr<NodeRecord>& child, const std::shared_ptr<NodeRecord>& parent, bool relative)
{
    const MMatrix world = firstPath(child).inclusiveMatrix();
    MStatus st;
    if (parent) {
        MFnDagNode fn(parent->handle());
        if (fn.hasChild(child->handle()))
            return MS::kSuccess;
        st = fn.addChild(child->handle());
    } else {
        for (const auto& weak : std::vector<std::weak_ptr<NodeRecord>>(child->dagParents))
            if (auto p = weak.lock()) {
                st = MFnDagNode(p->handle()).removeChild(child->handle());
                if (!st)
                    return st;
            }
    }
    if (!st || relative)
        return st;
    return placeInWorld(child, world);
}

// --- parent, group -----------------------------------------------------------------

MSyntax parentSyntax()
{
    MSyntax s;
    s.addFlag("-w", "-world");
    s.addFlag("-r", "-relative");
    s.addFlag("-a", "-absolute");
    s.addFlag("-s", "-shape");
    s.setObjectType(MSyntax::kStringObjects, 1);
    return s;
}

// parent [-w] [-r] child... parent: the children keep their world placement
// (unless -r, which keeps their local values).
MStatus cmdParent(Interpreter& in, const Args& args, CommandResult& result)
{
    MArgDatabase db;
    MStatus st = in.parse("parent", args, db);
    if (!st)
        return st;
    MStringArray names;
    db.getObjects(names);
    const bool toWorld = db.isFlagSet("-w");
    if (!toWorld && names.length() < 2)
        return fail("parent", "name the children and then the new parent");
    NodeList nodes;
    st = namedOrSelected("parent", names, nodes);
    if (!st)
        return st;
    std::shared_ptr<NodeRecord> parent;
    if (!toWorld) {
        parent = nodes.back();
        nodes.pop_back();
        if (!transformNode(parent))
            return fail("parent", parent->name + " is not a transform");
    }
    result.kind = CommandResult::Kind::StringArray;
    for (const auto& child : nodes) {
        if (!isDagNode(child))
            return fail("parent", child->name + " is not a DAG node");
        if (!db.isFlagSet("-s") && child->apiType() != MFn::kTransform)
            return fail("parent", child->name + " is a shape: use -shape to move a shape");
        st = reparent(child, parent, db.isFlagSet("-r"));
        if (!st)
            return fail("parent", child->name + ": " + st.description());
        result.strings.push_back(child->name);
    }
    return MS::kSuccess;
}

MSyntax groupSyntax()
{
    MSyntax s;
    s.addFlag("-n", "-name", MSyntax::kString);
    s.addFlag("-p", "-parent", MSyntax::kString);
    s.addFlag("-em", "-empty");
    s.addFlag("-w", "-world");
    s.setObjectType(MSyntax::kStringObjects, 0);
    return s;
}

// group [-name N] [-parent P] [-empty] objects...: a new transform (identity,
// pivot at its origin) below P or the world; the objects move below it
// keeping their world placement. The group becomes the selection.
MStatus cmdGroup(Interpreter& in, const Args& args, CommandResult& result)
{
    MArgDatabase db;
    MStatus st = in.parse("group", args, db);
    if (!st)
        return st;
    MStringArray names;
    db.getObjects(names);
    NodeList members;
    if (!db.isFlagSet("-em")) {
        NodeList nodes;
        st = namedOrSelected("group", names, nodes);
        if (!st)
            return st;
        st = transformsOf("group", nodes, members);
        if (!st)
            return st;
    }
    std::shared_ptr<NodeRecord> parent;
    MString parentName;
    if (db.getFlagArgument("-p", 0, parentName)) {
        parent = findNodeByPath(parentName);
        if (!transformNode(parent))
            return fail("group", "No transform matches name: " + parentName);
    }
    MString name("group1");
    db.getFlagArgument("-n", 0, name);
    HostScene& scene = HostScene::instance();
    auto group = scene.graph().createNode(scene.types().find(MString("transform")), name, parent, &st);
    if (!group)
        return fail("group", "the group was not made: " + st.description());
    for (const auto& m : members) {
        st = reparent(m, group, false);
        if (!st)
            return fail("group", m->name + ": " + st.description());
    }
    return selectAndGiveName(group, result);
}

// --- move, rotate, scale --------------------------------------------------------------

MSyntax transformEditSyntax()
{
    MSyntax s;
    s.addFlag("-r", "-relative");
    s.addFlag("-a", "-absolute");
    s.addFlag("-ws", "-worldSpace");
    s.addFlag("-os", "-objectSpace");
    s.addFlag("-ls", "-localSpace");
    s.setObjectType(MSyntax::kStringObjects, 3);
    return s;
}

enum class Edit { Move, Rotate, Scale };

// move x y z [objects]: absolute in world space by default (the rotate pivot
// goes to the point); -r moves by the vector; -os/-ls work on the translate
// values instead. rotate x y z: degrees, XYZ order, set (or with -r added
// to) the rotate values. scale x y z: set (or with -r multiply) the scale.
MStatus transformEdit(Interpreter& in, const char* command, Edit edit, const Args& args)
{
    MArgDatabase db;
    MStatus st = in.parse(command, args, db);
    if (!st)
        return st;
    MStringArray words;
    db.getObjects(words);
    double v[3];
    for (unsigned int i = 0; i < 3; ++i) {
        if (!words[i].isDouble())
            return fail(command, "three numbers expected before the objects, not '" + words[i] + "'");
        v[i] = words[i].asDouble();
        if (!std::isfinite(v[i]))
            return fail(command, "the values must be finite");
    }
    MStringArray names;
    for (unsigned int i = 3; i < words.length(); ++i)
        names.append(words[i]);
    NodeList nodes, xforms;
    st = namedOrSelected(command, names, nodes);
    if (st)
        st = transformsOf(command, nodes, xforms);
    if (!st)
        return st;
    const bool relative = db.isFlagSet("-r");
    const bool local = db.isFlagSet("-os") || db.isFlagSet("-ls");
    const MVector value(v[0], v[1], v[2]);
    for (const auto& node : xforms) {
        TransformNode* xf = transformNode(node);
        switch (edit) {
        case Edit::Move:
            if (local) {
                st = xf->setTranslate(relative ? xf->getTranslate() + value : value);
            } else {
                MFnTransform fn(node->handle());
                const MPoint pivot = fn.rotatePivot(MSpace::kWorld);
                st = fn.translateBy(relative ? value : value - MVector(pivot.x, pivot.y, pivot.z), MSpace::kWorld);
            }
            break;
        case Edit::Rotate: {
            const MVector radians = value * kDegreesToRadians;
            st = xf->setRotate(relative ? xf->getRotate() + radians : radians);
            break;
        }
        case Edit::Scale: {
            const MVector s = xf->getScale();
            st = xf->setScale(relative ? MVector(s.x * v[0], s.y * v[1], s.z * v[2]) : value);
            break;
        }
        }
        if (!st)
            return fail(command, node->name + ": " + st.description());
    }
    return MS::kSuccess;
}

MStatus cmdMove(Interpreter& in, const Args& args, CommandResult&)
{
    return transformEdit(in, "move", Edit::Move, args);
}
MStatus cmdRotate(Interpreter& in, const Args& args, CommandResult&)
{
    return transformEdit(in, "rotate", Edit::Rotate, args);
}
MStatus cmdScale(Interpreter& in, const Args& args, CommandResult&)
{
    return transformEdit(in, "scale", Edit::Scale, args);
}

// --- xform ---------------------------------------------------------------------------

// xform -cp objects: the rotate pivot goes to the centre of the bounding box
// of what lies below the transform; the geometry stays where it is.
// xform [-ws] -t x y z / -ro x y z (degrees) / -s x y z / -rp x y z sets;
// with -q one of -t, -ro, -s, -rp is read (world space with -ws).
MStatus cmdXform(Interpreter&, const Args& args, CommandResult& result)
{
    bool query = false, world = false, centre = false;
    const char* queried = nullptr;
    struct Set {
        const char* flag;
        double v[3];
    };
    std::vector<Set> sets;
    MStringArray names;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& w = args[i].text;
        const bool flag =
            !args[i].quoted && w.size() > 1 && w[0] == '-' && std::isalpha(static_cast<unsigned char>(w[1]));
        if (!flag) {
            names.append(MString(w));
            continue;
        }
        const char* canonical = nullptr;
        if (w == "-q" || w == "-query")
            query = true;
        else if (w == "-ws" || w == "-worldSpace")
            world = true;
        else if (w == "-os" || w == "-objectSpace" || w == "-r" || w == "-relative" || w == "-a" || w == "-absolute") {
        } else if (w == "-cp" || w == "-centerPivots")
            centre = true;
        else if (w == "-t" || w == "-translation")
            canonical = "-t";
        else if (w == "-ro" || w == "-rotation")
            canonical = "-ro";
        else if (w == "-s" || w == "-scale")
            canonical = "-s";
        else if (w == "-rp" || w == "-rotatePivot" || w == "-piv" || w == "-pivots")
            canonical = "-rp";
        else
            return fail("xform", "Invalid flag '" + MString(w) + "'");
        if (!canonical)
            continue;
        if (query) {
            queried = canonical;
            continue;
        }
        Set s{canonical, {0, 0, 0}};
        for (int k = 0; k < 3; ++k) {
            if (i + 1 >= args.size() || !MString(args[i + 1].text).isDouble())
                return fail("xform", MString(w) + " needs three numbers");
            s.v[k] = MString(args[++i].text).asDouble();
            if (!std::isfinite(s.v[k]))
                return fail("xform", "the values must be finite");
        }
        sets.push_back(s);
    }
    NodeList nodes, xforms;
    MStatus st = namedOrSelected("xform", names, nodes);
    if (st)
        st = transformsOf("xform", nodes, xforms);
    if (!st)
        return st;
    if (query) {
        if (!queried)
            return fail("xform", "name the value to query (-t, -ro, -s or -rp)");
        MFnTransform fn(xforms.front()->handle());
        TransformNode* xf = transformNode(xforms.front());
        MVector v;
        if (queried == std::string("-t")) {
            v = world ? MVector(firstPath(xforms.front()).inclusiveMatrix()(3, 0),
                                firstPath(xforms.front()).inclusiveMatrix()(3, 1),
                                firstPath(xforms.front()).inclusiveMatrix()(3, 2))
                      : xf->getTranslate();
        } else if (queried == std::string("-ro")) {
            v = xf->getRotate() / kDegreesToRadians;
        } else if (queried == std::string("-s")) {
            v = xf->getScale();
        } else {
            const MPoint p = fn.rotatePivot(world ? MSpace::kWorld : MSpace::kTransform);
            v = MVector(p.x, p.y, p.z);
        }
        result.kind = CommandResult::Kind::DoubleArray;
        result.doubles = {v.x, v.y, v.z};
        return MS::kSuccess;
    }
    for (const auto& node : xforms) {
        TransformNode* xf = transformNode(node);
        MFnTransform fn(node->handle());
        if (centre) {
            const MBoundingBox box = MFnDagNode(node->handle()).boundingBox();
            if (!box.isEmpty() && !(st = fn.setRotatePivot(box.center(), MSpace::kTransform, true)))
                return fail("xform", node->name + ": " + st.description());
        }
        for (const Set& s : sets) {
            const MVector v(s.v[0], s.v[1], s.v[2]);
            if (s.flag == std::string("-t")) {
                if (world) {
                    const MMatrix w = firstPath(node).inclusiveMatrix();
                    st = fn.translateBy(v - MVector(w(3, 0), w(3, 1), w(3, 2)), MSpace::kWorld);
                } else {
                    st = xf->setTranslate(v);
                }
            } else if (s.flag == std::string("-ro")) {
                st = xf->setRotate(v * kDegreesToRadians);
            } else if (s.flag == std::string("-s")) {
                st = xf->setScale(v);
            } else {
                st = fn.setRotatePivot(MPoint(v), world ? MSpace::kWorld : MSpace::kTransform, true);
            }
            if (!st)
                return fail("xform", node->name + ": " + st.description());
        }
    }
    return MS::kSuccess;
}

// --- makeIdentity ----------------------------------------------------------------------

MSyntax makeIdentitySyntax()
{
    MSyntax s;
    s.addFlag("-a", "-apply", MSyntax::kBoolean);
    s.addFlag("-t", "-translate", MSyntax::kBoolean);
    s.addFlag("-r", "-rotate", MSyntax::kBoolean);
    s.addFlag("-s", "-scale", MSyntax::kBoolean);
    s.addFlag("-n", "-normal", MSyntax::kUnsigned);
    s.addFlag("-pn", "-preserveNormals", MSyntax::kBoolean);
    s.setObjectType(MSyntax::kStringObjects, 0);
    return s;
}

void collectTransforms(const std::shared_ptr<NodeRecord>& node, NodeList& out)
{
    if (!node || !node->isLive())
        return;
    if (transformNode(node) && std::find(out.begin(), out.end(), node) == out.end())
        out.push_back(node);
    for (const auto& weak : node->dagChildren)
        collectTransforms(weak.lock(), out);
}

void collectMeshes(const std::shared_ptr<NodeRecord>& node, NodeList& out)
{
    if (!node || !node->isLive())
        return;
    if (node->apiType() == MFn::kMesh && std::find(out.begin(), out.end(), node) == out.end())
        out.push_back(node);
    for (const auto& weak : node->dagChildren)
        collectMeshes(weak.lock(), out);
}

// Bakes `m` into a mesh shape: its own points (and explicit normals) go
// through m; vertex tweaks over history go through m's linear part (and the
// normals kept over it through m's normal matrix).
void bakeMatrixIntoMesh(const std::shared_ptr<NodeRecord>& shapeRec, const MMatrix& m)
{
    auto* shape = dynamic_cast<MeshShapeNode*>(shapeRec->user);
    MPlug in(shapeRec->handle(), MeshShapeNode::inMesh);
    if (in.isDestination()) {
        MPlug tweaks(shapeRec->handle(), MeshShapeNode::pnts);
        for (unsigned int i = 0; i < tweaks.numElements(); ++i) {
            MPlug e = tweaks.elementByPhysicalIndex(i);
            const MVector d(e.child(0).asDouble(), e.child(1).asDouble(), e.child(2).asDouble());
            const MVector moved = d * m;
            for (unsigned int c = 0; c < 3; ++c)
                e.child(c).setValue(moved[c]);
        }
        // Normals kept over the history turn with the geometry.
        const MMatrix normalMatrix = m.inverse().transpose();
        for (auto& [vertex, n] : shape->edits().normals)
            n = (n * normalMatrix).normal();
        shape->geometryEdited();
        return;
    }
    auto g = shape->storedGeometry()->clone();
    for (MPoint& p : g->points)
        p = p * m;
    const MMatrix normalMatrix = m.inverse().transpose();
    for (auto& [vertex, n] : g->explicitNormals)
        n = (n * normalMatrix).normal();
    shape->storedGeometry() = g;
    shape->geometryEdited();
}

// makeIdentity -apply true objects: freezes each transform and every
// transform below it. The meshes below keep their world vertex positions
// (the matrices are baked into their points) while the transforms become
// identity: translate 0, rotate 0, scale 1, the pivot left where it was.
// Without -apply the transforms are reset and the geometry moves with them.
MStatus cmdMakeIdentity(Interpreter& in, const Args& args, CommandResult&)
{
    MArgDatabase db;
    MStatus st = in.parse("makeIdentity", args, db);
    if (!st)
        return st;
    for (const char* part : {"-t", "-r", "-s"}) {
        bool on = true;
        if (db.getFlagArgument(part, 0, on) && !on)
            return MStatus(MS::kNotImplemented, "makeIdentity: freezing only some of translate, rotate and scale "
                                                "is not supported by this host");
    }
    bool apply = false;
    db.getFlagArgument("-a", 0, apply);
    MStringArray names;
    db.getObjects(names);
    NodeList nodes, roots;
    st = namedOrSelected("makeIdentity", names, nodes);
    if (st)
        st = transformsOf("makeIdentity", nodes, roots);
    if (!st)
        return st;
    for (const auto& root : roots) {
        NodeList xforms, meshes;
        collectTransforms(root, xforms);
        collectMeshes(root, meshes);
        const MMatrix above = firstPath(root).exclusiveMatrix().inverse();
        // Everything is measured before anything changes.
        std::vector<MMatrix> meshMatrices;
        for (const auto& m : meshes)
            meshMatrices.push_back(firstPath(m).exclusiveMatrix() * above);
        std::vector<MPoint> newPivots;
        for (const auto& x : xforms) {
            const MVector rp = transformNode(x)->getPivot();
            newPivots.push_back(MPoint(rp) * (firstPath(x).inclusiveMatrix() * above));
        }
        for (size_t i = 0; i < xforms.size(); ++i) {
            TransformNode* xf = transformNode(xforms[i]);
            st = xf->setTranslate(MVector());
            if (st)
                st = xf->setRotate(MVector());
            if (st)
                st = xf->setScale(MVector(1.0, 1.0, 1.0));
            if (st && apply)
                st = xf->setPivot(MVector(newPivots[i].x, newPivots[i].y, newPivots[i].z));
            if (!st)
                return MStatus(st.statusCode(), "makeIdentity: " + xforms[i]->name + ": " + st.description());
        }
        if (!apply)
            continue;
        for (size_t i = 0; i < meshes.size(); ++i)
            bakeMatrixIntoMesh(meshes[i], meshMatrices[i]);
    }
    return MS::kSuccess;
}

// --- hide, showHidden --------------------------------------------------------------------

MSyntax visibilitySyntax()
{
    MSyntax s;
    s.addFlag("-a", "-all");
    s.setObjectType(MSyntax::kStringObjects, 0);
    return s;
}

// The plug that shows or hides a node: its own "visibility", else its
// transform's.
MPlug visibilityPlug(const std::shared_ptr<NodeRecord>& node)
{
    for (const auto& n : {node, transformOf(node)}) {
        if (!n)
            continue;
        if (const AttributeDef* a = n->findAttribute("visibility"))
            return MPlug(n, PlugKey{a, {}});
    }
    return MPlug();
}

MStatus setVisibility(Interpreter& in, const char* command, const Args& args, bool visible)
{
    MArgDatabase db;
    MStatus st = in.parse(command, args, db);
    if (!st)
        return st;
    NodeList nodes;
    if (db.isFlagSet("-a")) {
        for (const auto& n : HostScene::instance().graph().nodes())
            if (n->isLive() && n->findAttribute("visibility"))
                nodes.push_back(n);
    } else {
        MStringArray names;
        db.getObjects(names);
        st = namedOrSelected(command, names, nodes);
        if (!st)
            return st;
    }
    for (const auto& n : nodes) {
        MPlug plug = visibilityPlug(n);
        if (plug.isNull())
            return fail(command, n->name + " has no visibility");
        st = plug.setValue(visible);
        if (!st)
            return fail(command, n->name + ": " + st.description());
    }
    return MS::kSuccess;
}

MStatus cmdHide(Interpreter& in, const Args& args, CommandResult&)
{
    return setVisibility(in, "hide", args, false);
}
MStatus cmdShowHidden(Interpreter& in, const Args& args, CommandResult&)
{
    return setVisibility(in, "showHidden", args, true);
}

// --- setKeyframe -----------------------------------------------------------------------------

MSyntax setKeyframeSyntax()
{
    MSyntax s;
    s.addFlag("-t", "-time", MSyntax::kDouble);
    s.addFlag("-v", "-value", MSyntax::kDouble);
    s.addFlag("-at", "-attribute", MSyntax::kString);
    s.setObjectType(MSyntax::kStringObjects, 0);
    return s;
}

// The plugs keyed on a node: the attributes named with -at (a compound
// stands for its children), else translate, rotate, scale and visibility of
// a transform, else the node's keyable single numbers.
MStatus plugsToKey(const std::shared_ptr<NodeRecord>& node, const std::vector<MString>& attributes,
                   std::vector<MPlug>& out)
{
    auto add = [&](const AttributeDef* a) {
        if (a->children.empty()) {
            out.push_back(MPlug(node, PlugKey{a, {}}));
            return;
        }
        for (const auto& c : a->children)
            out.push_back(MPlug(node, PlugKey{c.get(), {}}));
    };
    if (!attributes.empty()) {
        for (const MString& name : attributes) {
            const AttributeDef* a = node->findAttribute(name);
            if (!a)
                return MStatus(MS::kInvalidParameter, "No attribute '" + name + "' on " + node->name);
            add(a);
        }
        return MS::kSuccess;
    }
    if (transformNode(node)) {
        for (const char* name : {"translate", "rotate", "scale", "visibility"})
            add(node->findAttribute(name));
        return MS::kSuccess;
    }
    for (const auto& attr : node->type->attributes) {
        const AttributeDef* a = attr.get();
        if (a->keyable && a->isNumber() && a->children.empty() && !a->array && !a->parent)
            add(a);
    }
    return MS::kSuccess;
}

// setKeyframe [-t time] [-v value] [-at attr]... objects-or-plugs: linear
// keys at the time given (UI unit; else the current time) with the value
// given (else the plug's present value). Gives the number of keys set.
MStatus cmdSetKeyframe(Interpreter& in, const Args& args, CommandResult& result)
{
    MArgDatabase db;
    MStatus st = in.parse("setKeyframe", args, db);
    if (!st)
        return st;
    HostScene& scene = HostScene::instance();
    MTime time = scene.currentTime();
    double t = 0.0;
    if (db.getFlagArgument("-t", 0, t)) {
        if (!std::isfinite(t))
            return fail("setKeyframe", "the time must be finite");
        time = MTime(t, MTime::uiUnit());
    }
    double value = 0.0;
    const bool valueGiven = static_cast<bool>(db.getFlagArgument("-v", 0, value));
    if (valueGiven && !std::isfinite(value))
        return fail("setKeyframe", "the value must be finite");
    std::vector<MString> attributes;
    for (unsigned int use = 0; use < db.numberOfFlagUses("-at"); ++use) {
        MStringArray words;
        db.getFlagArgumentList("-at", use, words);
        if (words.length())
            attributes.push_back(words[0]);
    }
    MStringArray names;
    db.getObjects(names);
    std::vector<MPlug> plugs;
    if (names.length() == 0) {
        NodeList nodes;
        st = namedOrSelected("setKeyframe", names, nodes);
        for (const auto& n : nodes)
            if (st)
                st = plugsToKey(n, attributes, plugs);
    }
    for (unsigned int i = 0; i < names.length() && st; ++i) {
        if (auto node = findNodeByPath(names[i])) {
            st = plugsToKey(node, attributes, plugs);
            continue;
        }
        MPlug plug;
        st = findPlugByPath(names[i], plug);
        if (st) {
            std::vector<MPlug> one;
            st = plugsToKey(plug.record(), {plug.key().attr->longName}, one);
            plugs.insert(plugs.end(), one.begin(), one.end());
        }
    }
    if (!st)
        return fail("setKeyframe", st.description());
    int keys = 0;
    for (const MPlug& plug : plugs) {
        const double v = valueGiven ? value : plug.asDouble();
        st = setKeyframe(plug, time, v);
        if (!st)
            return fail("setKeyframe", plug.name() + ": " + st.description());
        // A key added to an existing curve changes what the curve gives.
        if (AnimCurveNode* curve = curveDriving(plug))
            if (auto rec = curve->thisMObject().as<NodeRecord>())
                scene.graph().propagateDirty(*rec, PlugKey{AnimCurveNode::output.as<AttributeDef>().get(), {}});
        ++keys;
    }
    result.kind = CommandResult::Kind::Int;
    result.ints = {keys};
    return MS::kSuccess;
}

}  // namespace

void addSceneCommands(Interpreter& in)
{
    installDagPathResolver();
    in.addBuiltin("parent", cmdParent, parentSyntax, true);
    in.addBuiltin("group", cmdGroup, groupSyntax, true);
    in.addBuiltin("move", cmdMove, transformEditSyntax, true);
    in.addBuiltin("rotate", cmdRotate, transformEditSyntax, true);
    in.addBuiltin("scale", cmdScale, transformEditSyntax, true);
    in.addBuiltin("xform", cmdXform, nullptr, true);
    in.addBuiltin("makeIdentity", cmdMakeIdentity, makeIdentitySyntax);
    in.addBuiltin("hide", cmdHide, visibilitySyntax, true);
    in.addBuiltin("showHidden", cmdShowHidden, visibilitySyntax, true);
    in.addBuiltin("setKeyframe", cmdSetKeyframe, setKeyframeSyntax);
}

}  // namespace zykhost
