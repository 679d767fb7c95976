/*
 * Evaluates a mesh shape: "outMesh" yields either the shape's own geometry or a copy of the
 * history's result with tweaks and kept edits on top, and "worldMesh" adds one matrix per DAG
 * path. m_geometry is the shared state; in the normal context compute refreshes it from history,
 * and at other times it is left alone. Reads go through currentGeometry, which pulls "outMesh"
 * first. After a change to the geometry, geometryEdited must be called, or readers keep the
 * earlier result. Vertex moves over history become offsets in "pnts", not changes to the points.
 */
#include "host/core/MeshShapeNode.h"

#include "host/MDagPath.h"
#include "host/MDataBlock.h"
#include "host/MFnNumericAttribute.h"
#include "host/MFnTypedAttribute.h"
#include "host/MPlug.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/HostScene.h"

#include <map>

namespace zykhost {

MObject MeshShapeNode::inMesh, MeshShapeNode::outMesh, MeshShapeNode::worldMesh, MeshShapeNode::pnts,
    MeshShapeNode::intermediateObject;

void* MeshShapeNode::creator()
{
    return new MeshShapeNode();
}

// The function set acts on the attribute it created last, so each setStorable or setArray must
// directly follow its own create.
MStatus MeshShapeNode::initialize()
{
    MFnTypedAttribute t;
    inMesh = t.create("inMesh", "i", MFnData::kMesh);
    t.setStorable(false);
    outMesh = t.create("outMesh", "o", MFnData::kMesh);
    t.setStorable(false);
    worldMesh = t.create("worldMesh", "w", MFnData::kMesh);
    t.setArray(true);
    t.setStorable(false);
    static const char* const pl[3] = {"pntx", "pnty", "pntz"};
    static const char* const ps[3] = {"px", "py", "pz"};
    pnts = makeDouble3("pnts", "pt", pl, ps);
    // An array of triples, where an element's logical index is the vertex id it offsets.
    MFnNumericAttribute(pnts).setArray(true);
    MFnNumericAttribute n;
    intermediateObject = n.create("intermediateObject", "io", MFnNumericData::kBoolean, 0.0);
    for (const MObject* a : {&inMesh, &outMesh, &worldMesh, &pnts, &intermediateObject}) {
        const MStatus st = addAttribute(*a);
        if (!st)
            return st;
    }
    // Without these pairs a change to the input or to a tweak would leave the outputs marked clean
    // and stale.
    attributeAffects(inMesh, outMesh);
    attributeAffects(inMesh, worldMesh);
    attributeAffects(pnts, outMesh);
    attributeAffects(pnts, worldMesh);
    markWorldDependent(worldMesh);
    return MS::kSuccess;
}

// Null means that nothing feeds "inMesh", and compute then falls back on the shape's own geometry.
// A connected input that carries no mesh gives an empty mesh instead.
std::shared_ptr<MeshGeometry> MeshShapeNode::fromHistory(MDataBlock& block)
{
    MPlug in(thisMObject(), inMesh);
    if (!in.isDestination())
        return nullptr;
    auto src = block.inputValue(inMesh).data().as<MeshGeometry>();
    // Cloned because the tweaks and edits below write into it, and the source object belongs to
    // the upstream node.
    auto g = src ? src->clone() : std::make_shared<MeshGeometry>();
    // The input may come from another shape's "worldMesh" and carry that shape's matrix, which
    // doesn't apply here.
    g->hasWorldMatrix = false;
    g->worldMatrix = MMatrix();
    MPlug tweaks(thisMObject(), pnts);
    for (unsigned int i = 0; i < tweaks.numElements(); ++i) {
        MPlug e = tweaks.elementByPhysicalIndex(i);
        // Elements are sparse: tweaks on vertices 2 and 7 have physical indices 0 and 1 but
        // logical indices 2 and 7.
        const unsigned int v = e.logicalIndex();
        // A tweak beyond the present vertex count is passed over but stays on the plug, so it acts
        // again if the history later yields enough vertices.
        if (v >= g->points.size())
            continue;
        for (unsigned int c = 0; c < 3; ++c)
            g->points[v][c] += e.child(c).asDouble(block.context());
    }
    m_edits.applyTo(*g);
    return g;
}

MStatus MeshShapeNode::compute(const MPlug& plug, MDataBlock& block)
{
    const bool normal = block.context().isNormal();
    if (plug == outMesh) {
        auto g = fromHistory(block);
        // Only the normal context may replace the shape's geometry; evaluating another time must
        // not change what currentGeometry returns.
        if (normal && g)
            m_geometry = g;
        // Without history, the normal context hands out m_geometry itself, while other contexts
        // get a copy of it.
        block.outputValue(outMesh).setMObject(MObject(g ? g : (normal ? m_geometry : m_geometry->clone())));
        block.setClean(plug);
        return MS::kSuccess;
    }
    if (plug == worldMesh) {
        // Asking for "outMesh" as an input brings the history up to date first, so each instance
        // starts from the same result.
        auto base = block.inputValue(outMesh).data().as<MeshGeometry>();
        if (!base)
            base = m_geometry;
        MDagPathArray paths;
        MDagPath::getAllPathsTo(thisMObject(), paths);
        MPlug array(thisMObject(), worldMesh);
        for (unsigned int i = 0; i < paths.length(); ++i) {
            // Only the element asked for (or all, for the whole array).
            if (plug.isElement() && plug.logicalIndex() != i)
                continue;
            // Each element needs its own copy because the matrix is stored in the geometry. The
            // points stay in object space.
            auto g = base->clone();
            g->worldMatrix = paths[i].inclusiveMatrix(block.context());
            g->hasWorldMatrix = true;
            MPlug element = array.elementByLogicalIndex(i);
            block.outputValue(element).setMObject(MObject(g));
            block.setClean(element);
        }
        block.setClean(plug);
        return MS::kSuccess;
    }
    // Tells the caller that this node doesn't compute the plug.
    return MS::kUnknownParameter;
}

// The plug is read for its side effect: if "outMesh" is dirty, compute runs and refreshes
// m_geometry. With history, a later evaluation puts a new object there, so a pointer kept across
// edits may show an old state.
std::shared_ptr<MeshGeometry> MeshShapeNode::currentGeometry()
{
    MPlug(thisMObject(), outMesh).asMObject();
    return m_geometry;
}

// Does nothing for a record that isn't live in the scene.
void MeshShapeNode::geometryEdited()
{
    auto rec = thisMObject().as<NodeRecord>();
    if (!rec || !rec->isLive())
        return;
    auto& graph = HostScene::instance().graph();
    // "outMesh" itself goes dirty too: an edit may have replaced the
    // geometry object, and readers downstream must not get the old one.
    rec->markDirty(static_cast<const AttributeDef*>(outMesh.as<AttributeDef>().get()));
    rec->markDirty(static_cast<const AttributeDef*>(worldMesh.as<AttributeDef>().get()));
    graph.propagateDirty(*rec, PlugKey{outMesh.as<AttributeDef>().get(), {}});
    graph.propagateDirty(*rec, PlugKey{worldMesh.as<AttributeDef>().get(), {}});
}

bool MeshShapeNode::hasHistory() const
{
    return MPlug(thisMObject(), inMesh).isDestination();
}

// Works in stages so that a refusal changes nothing: check the indices, work out the moves, check
// every plug, then write.
MStatus MeshShapeNode::moveVerticesOverHistory(const std::vector<std::pair<int, MPoint>>& targets)
{
    if (!hasHistory())
        return MStatus(MS::kFailure, "the mesh has no history to tweak");
    auto g = currentGeometry();
    for (const auto& [v, p] : targets)
        if (v < 0 || v >= g->numVertices())
            return MStatus(MS::kInvalidParameter, "index out of range");
    // The present positions are read before any tweak changes (a change
    // dirties the output, and reading it again would evaluate the history).
    std::map<int, MPoint> last;  // a vertex named twice goes to its last target
    for (const auto& [v, p] : targets)
        last[v] = p;
    std::vector<std::pair<int, MVector>> moves;
    for (const auto& [v, p] : last) {
        MPoint target = p;
        // Brings the target to w = 1, so the difference below is between plain coordinates.
        target.cartesianize();
        const MVector d = target - g->points[v];
        if (d.x != 0.0 || d.y != 0.0 || d.z != 0.0)
            moves.push_back({v, d});
    }
    // All tweaks are written first and their dependents dirtied once (one
    // plug write per coordinate would walk the graph three times a vertex).
    auto rec = thisMObject().as<NodeRecord>();
    if (!rec || !rec->isLive())
        return MStatus(MS::kFailure, "the mesh is not in the scene");
    auto& graph = HostScene::instance().graph();
    const AttributeDef* tweaks = pnts.as<AttributeDef>().get();
    for (const auto& [v, d] : moves) {
        const PlugKey key{tweaks, {static_cast<unsigned int>(v)}};
        // A connected tweak takes its value from its source, so a stored offset would have no
        // effect. All vertices are tested before the first write, which keeps a refusal from
        // leaving half the moves done.
        if (graph.isPlugLocked(*rec, key) || !graph.connectionsOf(*rec, key, true, false).empty()) {
            MString what = rec->name;
            what += ".pnts[";
            what += v;
            what += "] is locked or connected";
            return MStatus(MS::kFailure, what);
        }
    }
    for (const auto& [v, d] : moves) {
        const PlugKey key{tweaks, {static_cast<unsigned int>(v)}};
        Value value = graph.storedValue(*rec, key, nullptr);
        // The difference is added to the old tweak because the present position already includes
        // it. With input x 1 and tweak 0.5 the vertex is at 1.5; a target of 2 gives d = 0.5 and a
        // new tweak of 1, and 1 + 1 = 2.
        for (unsigned int c = 0; c < 3; ++c)
            value.num[c] += d[c];
        graph.storeValue(*rec, key, value, nullptr);
    }
    // storeValue is used here without a plug write, so the dependents are dirtied by hand, once
    // for the whole array.
    graph.propagateDirty(*rec, PlugKey{tweaks, {}});
    geometryEdited();
    return MS::kSuccess;
}

// The box is in object space and follows the evaluated geometry; a mesh without points leaves it
// as constructed.
MBoundingBox MeshShapeNode::objectBoundingBox()
{
    MBoundingBox box;
    for (const MPoint& p : currentGeometry()->points)
        box.expand(p);
    return box;
}

// The shape argument tells the two sources apart: it is null for plain mesh data and set for a
// shape, whose edits may have to go over history. It is cleared first, so it is null on each
// failing return too.
std::shared_ptr<MeshGeometry> meshGeometryOf(const MObject& object, MeshShapeNode** shape)
{
    if (shape)
        *shape = nullptr;
    if (auto g = object.as<MeshGeometry>())
        return g;
    auto rec = object.as<NodeRecord>();
    if (!rec || !rec->isAlive())
        return nullptr;
    auto* node = dynamic_cast<MeshShapeNode*>(rec->user);
    if (!node)
        return nullptr;
    if (shape)
        *shape = node;
    return node->currentGeometry();
}

}  // namespace zykhost
