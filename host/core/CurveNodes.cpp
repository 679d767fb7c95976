/*
 * Implements curve, surface, motion path, mesh history and rigid body nodes, two of which compute
 * something. A motion path gets its curve by following the connection into geometryPath to the
 * curve node itself, then reads the CVs straight from that object, because the link is a message
 * and carries no value. The history node passes a mesh on as a copy. attachToMotionPath wires a
 * motion path between a curve and a transform, and relies on the static attributes that the
 * initialize methods fill in.
 */
#include "host/core/CurveNodes.h"

#include "host/MDagPath.h"
#include "host/MDataBlock.h"
#include "host/MFnDependencyNode.h"
#include "host/MFnMessageAttribute.h"
#include "host/MFnNumericAttribute.h"
#include "host/MFnTypedAttribute.h"
#include "host/MPlug.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/HostScene.h"
#include "host/core/MeshGeometry.h"
#include "host/core/TransformNode.h"

#include <algorithm>
#include <cmath>

namespace zykhost {

MObject NurbsCurveNode::worldSpace;
MObject MotionPathNode::geometryPath, MotionPathNode::uValue, MotionPathNode::allCoordinates, MotionPathNode::message;

void* NurbsCurveNode::creator()
{
    return new NurbsCurveNode();
}

MStatus NurbsCurveNode::initialize()
{
    MFnMessageAttribute m;
    worldSpace = m.create("worldSpace", "ws");
    return addAttribute(worldSpace);
}

void* NurbsSurfaceNode::creator()
{
    return new NurbsSurfaceNode();
}
MStatus NurbsSurfaceNode::initialize()
{
    return MS::kSuccess;
}

void* MotionPathNode::creator()
{
    return new MotionPathNode();
}

MStatus MotionPathNode::initialize()
{
    static const char* const al[3] = {"xCoordinate", "yCoordinate", "zCoordinate"};
    static const char* const as[3] = {"xc", "yc", "zc"};
    MFnMessageAttribute m;
    geometryPath = m.create("geometryPath", "gp");
    message = m.create("message", "msg");
    MFnNumericAttribute n;
    uValue = n.create("uValue", "u", MFnNumericData::kDouble, 0.0);
    n.setKeyable(true);
    allCoordinates = makeDouble3("allCoordinates", "ac", al, as);
    // The point is derived from the curve and uValue, so it is worked out again rather than saved.
    MFnNumericAttribute(allCoordinates).setStorable(false);
    for (const MObject* a : {&geometryPath, &message, &uValue, &allCoordinates}) {
        const MStatus st = addAttribute(*a);
        if (!st)
            return st;
    }
    // These two relations mark the point dirty when the parameter or the curve link changes;
    // without them a computed point would stay in use.
    attributeAffects(uValue, allCoordinates);
    attributeAffects(geometryPath, allCoordinates);
    return MS::kSuccess;
}

namespace {

// Returns the first live NURBS curve connected to the plug, or null. The path is written just when
// a curve is found, so a caller must test the returned pointer before using it.
NurbsCurveNode* curveFeeding(const MPlug& plug, MDagPath* path)
{
    const auto& graph = HostScene::instance().graph();
    for (const Connection* c : graph.connectionsOf(*plug.record(), plug.key(), true, false))
        if (auto* curve = c->src && c->src->isLive() ? dynamic_cast<NurbsCurveNode*>(c->src->user) : nullptr) {
            if (path)
                MDagPath::getAPathTo(c->src->handle(), *path);
            return curve;
        }
    return nullptr;
}

}  // namespace

MStatus MotionPathNode::compute(const MPlug& plug, MDataBlock& block)
{
    // A request for one coordinate is answered as well, by computing all three together and
    // marking the whole compound clean.
    if (plug != allCoordinates && !(plug.isChild() && plug.parent() == allCoordinates))
        return MS::kUnknownParameter;
    MDagPath path;
    const NurbsCurveNode* curve = curveFeeding(MPlug(thisMObject(), geometryPath), &path);
    MPoint at;
    // With no curve, or a curve without CVs, the default-constructed point is put out and compute
    // still succeeds.
    if (curve && !curve->cvs.empty()) {
        const double u = block.inputValue(uValue).asDouble();
        const double last = static_cast<double>(curve->cvs.size() - 1);
        const double clamped = std::min(std::max(u, 0.0), last);
        // The span stops at the last but one CV, so that span + 1 stays in range. With 4 CVs, u =
        // 2.5 gives span 2 and f = 0.5, while u = 3 or more is clamped to 3 and gives span 2 and f
        // = 1, which is exactly the last CV. A single CV gives span 0 and f = 0.
        const size_t span = std::min(static_cast<size_t>(clamped), curve->cvs.size() > 1 ? curve->cvs.size() - 2 : 0);
        const double f = clamped - static_cast<double>(span);
        const MPoint& a = curve->cvs[span];
        const MPoint& b = curve->cvs.size() > 1 ? curve->cvs[span + 1] : a;
        // CVs are in the curve's own space; the path's inclusive matrix, taken in the block's
        // context, brings the point to world space.
        at = MPoint(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f) *
             path.inclusiveMatrix(block.context());
    }
    block.outputValue(allCoordinates).set(at.x, at.y, at.z);
    block.setClean(MPlug(thisMObject(), allCoordinates));
    return MS::kSuccess;
}

MObject attachToMotionPath(const MObject& curve, const MObject& transform, MStatus* status)
{
    auto& scene = HostScene::instance();
    auto curveRec = curve.as<NodeRecord>();
    // A transform is replaced by its NURBS curve child. The loop runs to the end, so among several
    // such children the last one wins; with none, curveRec stays the transform and the type check
    // below refuses it.
    if (curveRec && curve.isHostKind(MFn::kTransform))
        for (const auto& w : curveRec->dagChildren)
            if (auto c = w.lock(); c && c->apiType() == MFn::kNurbsCurve)
                curveRec = c;
    auto xf = transform.as<NodeRecord>();
    if (!curveRec || curveRec->apiType() != MFn::kNurbsCurve || !xf || !transform.isHostKind(MFn::kTransform)) {
        setStatus(status, MStatus(MS::kInvalidParameter, "a motion path needs a curve and a transform"));
        return MObject();
    }
    auto mp = scene.graph().createNode(scene.types().find(MString("motionPath")), MString(), nullptr, status);
    if (!mp)
        return MObject();
    auto key = [](const MObject& a) { return PlugKey{a.as<AttributeDef>().get(), {}}; };
    MStatus st =
        scene.graph().connect(curveRec, key(NurbsCurveNode::worldSpace), mp, key(MotionPathNode::geometryPath));
    // Each connection is tried only if the one before it succeeded, so st ends up holding the
    // first failure, and a null object is then returned.
    if (st)
        st = scene.graph().connect(mp, key(MotionPathNode::allCoordinates), xf, key(TransformNode::translate));
    if (st)
        st = scene.graph().connect(mp, key(MotionPathNode::message), xf, key(TransformNode::specifiedManipLocation));
    setStatus(status, st);
    return st ? mp->handle() : MObject();
}

void* HistoryNode::creator()
{
    return new HistoryNode();
}

MStatus HistoryNode::initialize()
{
    MFnTypedAttribute t;
    MObject inputPolymesh = t.create("inputPolymesh", "ip", MFnData::kMesh);
    MObject inMesh = t.create("inMesh", "i", MFnData::kMesh);
    MObject output = t.create("output", "out", MFnData::kMesh);
    t.setStorable(false);
    MFnMessageAttribute m;
    MObject matrix = m.create("matrix", "m");
    for (const MObject* a : {&inputPolymesh, &inMesh, &output, &matrix}) {
        const MStatus st = addAttribute(*a);
        if (!st)
            return st;
    }
    // Both meshes dirty the output; matrix has no such relation, so a change to it causes no
    // recompute.
    attributeAffects(inputPolymesh, output);
    attributeAffects(inMesh, output);
    return MS::kSuccess;
}

MStatus HistoryNode::compute(const MPlug& plug, MDataBlock& block)
{
    // The attributes of this type are not kept in static members, so compute looks them up by
    // name.
    MFnDependencyNode fn(thisMObject());
    if (plug != fn.attribute("output"))
        return MS::kUnknownParameter;
    // inputPolymesh takes precedence; inMesh is read only when the first yields no data.
    MObject in = block.inputValue(fn.attribute("inputPolymesh")).data();
    if (in.isNull())
        in = block.inputValue(fn.attribute("inMesh")).data();
    auto g = in.as<MeshGeometry>();
    // The mesh is cloned so that a change made to the output downstream cannot reach the input's
    // geometry. If neither input holds a mesh, the output is set to a null object.
    block.outputValue(fn.attribute("output")).setMObject(g ? MObject(g->clone()) : MObject());
    block.setClean(plug);
    return MS::kSuccess;
}

void* HostRigidBodyNode::creator()
{
    return new HostRigidBodyNode();
}
MStatus HostRigidBodyNode::initialize()
{
    return MS::kSuccess;
}

}  // namespace zykhost
