// MFnMesh: UV sets, colour sets, shading sets and blind data.
#include "host/MFnMesh.h"
#include "host/core/ApiNumbering.h"

#include "host/core/HostScene.h"
#include "host/core/MeshShapeNode.h"
#include "host/core/ShadingNodes.h"

using zykhost::MeshGeometry;
using zykhost::NodeRecord;

namespace {
const MStatus kNoSet(MS::kInvalidParameter, "no such set");
const MStatus kBadIndex(MS::kInvalidParameter, "index out of range");
}  // namespace

// Copies the named UV set from the geometry into the shape's stored edits, or drops the stored one
// when the geometry no longer has that name. One call therefore serves creating, changing,
// renaming and deleting, but it must come after the geometry has been changed, because it reads
// the result from g.
void MFnMesh::keepUVSetEdit(const MeshGeometry& g, const MString& name) const
{
    auto* shape = shapeWithHistory();
    if (!shape)
        return;
    if (const zykhost::UVSet* s = g.uvSet(name))
        shape->edits().keepUVSet(*s);
    else
        shape->edits().dropUVSet(name);
    shape->edits().setCurrentUVSet(g.currentUVSet);
}

// Colour-set counterpart of keepUVSetEdit, with the same rule: change the geometry first, then
// call this with the affected name.
void MFnMesh::keepColorSetEdit(const MeshGeometry& g, const MString& name) const
{
    auto* shape = shapeWithHistory();
    if (!shape)
        return;
    if (const zykhost::ColorSet* s = g.colorSet(name))
        shape->edits().keepColorSet(*s);
    else
        shape->edits().dropColorSet(name);
    shape->edits().setCurrentColorSet(g.currentColorSet);
}

int MFnMesh::numUVSets(MStatus* status) const
{
    auto g = geometry(status);
    return g ? static_cast<int>(g->uvSets.size()) : 0;
}

MStatus MFnMesh::getUVSetNames(MStringArray& names) const
{
    MStatus st;
    auto g = geometry(&st);
    names.clear();
    if (!g)
        return st;
    for (const auto& s : g->uvSets)
        names.append(s.name);
    return MS::kSuccess;
}

// The unnamed instance argument is ignored: the current set is kept once per geometry, not per
// instance. On failure name is left as it was.
MStatus MFnMesh::getCurrentUVSetName(MString& name, int) const
{
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    name = g->currentUVSet;
    return MS::kSuccess;
}

MString MFnMesh::currentUVSetName(MStatus* status, int instance) const
{
    MString n;
    setStatus(status, getCurrentUVSetName(n, instance));
    return n;
}

MStatus MFnMesh::setCurrentUVSetName(const MString& name)
{
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    if (!g->uvSet(name))
        return kNoSet;
    g->currentUVSet = name;
    if (auto* shape = shapeWithHistory())
        shape->edits().setCurrentUVSet(name);
    return MS::kSuccess;
}

// Adds a UV set that has no coordinates yet. The stored name is whatever uniqueSetName returns, so
// callers should go on with the returned name instead of the requested one.
MString MFnMesh::createUVSetWithName(const MString& name, MStatus* status)
{
    auto g = geometry(status);
    if (!g)
        return MString();
    zykhost::UVSet s;
    s.name = g->uniqueSetName(name, true);
    // One id per face corner, with -1 for a corner that has no UV: a quad and a triangle start as
    // {-1, -1, -1, -1} and {-1, -1, -1}.
    s.ids.resize(g->faces.size());
    for (size_t f = 0; f < g->faces.size(); ++f)
        s.ids[f].assign(g->faces[f].verts.size(), -1);
    g->uvSets.push_back(s);
    // When no set is current the new one takes that place. This has to precede keepUVSetEdit,
    // which also copies the current name.
    if (g->currentUVSet.isEmpty())
        g->currentUVSet = s.name;
    keepUVSetEdit(*g, s.name);
    edited();
    return s.name;
}

MStatus MFnMesh::renameUVSet(const MString& oldName, const MString& newName)
{
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    zykhost::UVSet* s = g->uvSet(oldName);
    if (!s)
        return kNoSet;
    if (newName.isEmpty() || (newName != oldName && g->uvSet(newName)))
        return MStatus(MS::kInvalidParameter, "the new UV set name is empty or taken");
    s->name = newName;
    // The current set is remembered by name, so it must follow the rename or later lookups would
    // miss the set.
    if (g->currentUVSet == oldName)
        g->currentUVSet = newName;
    // The geometry already has no set called oldName, so this call takes the drop branch; the next
    // one stores the set again under newName. Renaming "a" to "b" thus drops "a" and keeps "b".
    if (newName != oldName)
        keepUVSetEdit(*g, oldName);
    keepUVSetEdit(*g, newName);
    return edited();
}

MStatus MFnMesh::deleteUVSet(const MString& name)
{
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    for (auto it = g->uvSets.begin(); it != g->uvSets.end(); ++it)
        if (it->name == name) {
            g->uvSets.erase(it);
            if (g->currentUVSet == name)
                g->currentUVSet = g->uvSets.empty() ? MString() : g->uvSets.front().name;
            // keepUVSetEdit no longer finds the name in the geometry and so drops its stored copy;
            // calling it before the erase would store the set instead.
            keepUVSetEdit(*g, name);
            return edited();
        }
    return kNoSet;
}

namespace {
// A null or empty name selects the current set, which is how the optional setName arguments below
// get their default. The pointer refers into g and is null when no set matches.
const zykhost::UVSet* findSet(const MeshGeometry& g, const MString* name)
{
    return g.uvSet(name && !name->isEmpty() ? *name : g.currentUVSet);
}
}  // namespace

int MFnMesh::numUVs(const MString& setName, MStatus* status) const
{
    auto g = geometry(status);
    if (!g)
        return 0;
    const auto* s = findSet(*g, &setName);
    if (!s)
        setStatus(status, kNoSet);
    return s ? static_cast<int>(s->u.size()) : 0;
}

int MFnMesh::numUVs(MStatus* status) const
{
    return numUVs(MString(), status);
}

MStatus MFnMesh::getUVs(MFloatArray& u, MFloatArray& v, const MString* setName) const
{
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    const auto* s = findSet(*g, setName);
    if (!s)
        return kNoSet;
    u.items() = s->u;
    v.items() = s->v;
    return MS::kSuccess;
}

// Replaces the coordinate lists only. Which corner uses which entry stays as it was in ids until
// assignUVs sets it.
MStatus MFnMesh::setUVs(const MFloatArray& u, const MFloatArray& v, const MString* setName)
{
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    // findSet returns a const pointer so that the readers can share it; the cast is legal because
    // the geometry behind g is itself writable here.
    auto* s = const_cast<zykhost::UVSet*>(findSet(*g, setName));
    if (!s)
        return kNoSet;
    if (u.length() != v.length())
        return MStatus(MS::kInvalidParameter, "u and v differ in length");
    s->u = u.items();
    s->v = v.items();
    keepUVSetEdit(*g, s->name);
    return edited();
}

// Sets the UV id of each face corner. uvIds is one flat list read in face order, and uvCounts says
// how many entries each face takes: its corner count, or 0 for a face without UVs. For a quad and
// a triangle, counts {4, 0} with ids {0, 1, 2, 3} give {0, 1, 2, 3} and {-1, -1, -1}. Ids left
// over after the last face are ignored.
MStatus MFnMesh::assignUVs(const MIntArray& uvCounts, const MIntArray& uvIds, const MString* setName)
{
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    auto* s = const_cast<zykhost::UVSet*>(findSet(*g, setName));
    if (!s)
        return kNoSet;
    if (uvCounts.length() != g->faces.size())
        return MStatus(MS::kInvalidParameter, "one UV count per face");
    // Built aside and moved into the set only after the last check, so a bad count or id leaves
    // the earlier assignment whole.
    std::vector<std::vector<int>> ids(g->faces.size());
    unsigned int at = 0;
    for (size_t f = 0; f < g->faces.size(); ++f) {
        const int count = uvCounts[static_cast<unsigned int>(f)];
        if (count != 0 && count != static_cast<int>(g->faces[f].verts.size()))
            return MStatus(MS::kInvalidParameter, "a face's UV count differs from its corner count");
        ids[f].assign(g->faces[f].verts.size(), -1);
        for (int k = 0; k < count; ++k, ++at) {
            if (at >= uvIds.length())
                return MStatus(MS::kInvalidParameter, "too few UV ids");
            const int id = uvIds[at];
            // -1 is accepted and leaves that corner without a UV. Other ids must index existing
            // coordinates, so setUVs has to come first: with an empty u list, only -1 passes.
            if (id < -1 || id >= static_cast<int>(s->u.size()))
                return kBadIndex;
            ids[f][k] = id;
        }
    }
    s->ids = std::move(ids);
    keepUVSetEdit(*g, s->name);
    return edited();
}

// vertexIndex is the corner's position within the polygon, not a vertex id of the mesh.
MStatus MFnMesh::getPolygonUVid(int polygonId, int vertexIndex, int& uvId, const MString* setName) const
{
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    const auto* s = findSet(*g, setName);
    if (!s)
        return kNoSet;
    if (polygonId < 0 || polygonId >= static_cast<int>(s->ids.size()) || vertexIndex < 0 ||
        vertexIndex >= static_cast<int>(s->ids[polygonId].size()))
        return kBadIndex;
    // Written before the test, so for an unmapped corner the caller gets -1 together with the
    // failure status.
    uvId = s->ids[polygonId][vertexIndex];
    return uvId < 0 ? MStatus(MS::kFailure, "the corner has no UV") : MStatus(MS::kSuccess);
}

int MFnMesh::numColorSets(MStatus* status) const
{
    auto g = geometry(status);
    return g ? static_cast<int>(g->colorSets.size()) : 0;
}

MStatus MFnMesh::getColorSetNames(MStringArray& names) const
{
    MStatus st;
    auto g = geometry(&st);
    names.clear();
    if (!g)
        return st;
    for (const auto& s : g->colorSets)
        names.append(s.name);
    return MS::kSuccess;
}

// Unlike createUVSetWithName, this never makes the new set current; setVertexColors does so itself
// after calling it.
MString MFnMesh::createColorSetWithName(const MString& name, MStatus* status)
{
    auto g = geometry(status);
    if (!g)
        return MString();
    zykhost::ColorSet s;
    s.name = g->uniqueSetName(name, false);
    // One entry per vertex, opaque black to begin with. The parallel assigned flags decide whether
    // an entry counts, so black that was set can be told from black that was never set.
    s.colors.assign(g->points.size(), MColor(0.0f, 0.0f, 0.0f, 1.0f));
    s.assigned.assign(g->points.size(), false);
    g->colorSets.push_back(s);
    keepColorSetEdit(*g, s.name);
    edited();
    return s.name;
}

MStatus MFnMesh::setCurrentColorSetName(const MString& name)
{
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    if (!g->colorSet(name))
        return kNoSet;
    g->currentColorSet = name;
    if (auto* shape = shapeWithHistory())
        shape->edits().setCurrentColorSet(name);
    return MS::kSuccess;
}

MStatus MFnMesh::getCurrentColorSetName(MString& name, int) const
{
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    name = g->currentColorSet;
    return MS::kSuccess;
}

MString MFnMesh::currentColorSetName(MStatus* status, int instance) const
{
    MString n;
    setStatus(status, getCurrentColorSetName(n, instance));
    return n;
}

MStatus MFnMesh::deleteColorSet(const MString& name)
{
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    for (auto it = g->colorSets.begin(); it != g->colorSets.end(); ++it)
        if (it->name == name) {
            g->colorSets.erase(it);
            if (g->currentColorSet == name)
                g->currentColorSet = MString();
            keepColorSetEdit(*g, name);
            return edited();
        }
    return kNoSet;
}

MStatus MFnMesh::setVertexColors(const MColorArray& colors, const MIntArray& vertexList)
{
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    if (colors.length() != vertexList.length())
        return MStatus(MS::kInvalidParameter, "one colour per vertex");
    // All vertex ids are checked before a colour is written or a set created, so a bad id changes
    // nothing.
    for (unsigned int i = 0; i < vertexList.length(); ++i)
        if (vertexList[i] < 0 || vertexList[i] >= g->numVertices())
            return kBadIndex;
    // Colours go to the current set. If it does not exist, one is made and selected here under the
    // name that the creation returned.
    if (!g->colorSet(g->currentColorSet)) {
        const MString made = createColorSetWithName("colorSet1");
        g->currentColorSet = made;
    }
    // Looked up only now, because the step above may have changed the current name, and adding a
    // set can move the existing ones in memory and leave an earlier pointer dangling.
    zykhost::ColorSet* s = g->colorSet(g->currentColorSet);
    // If a vertex is listed twice, the later colour wins.
    for (unsigned int i = 0; i < vertexList.length(); ++i) {
        s->colors[vertexList[i]] = colors[i];
        s->assigned[vertexList[i]] = true;
    }
    keepColorSetEdit(*g, s->name);
    return edited();
}

MStatus MFnMesh::getVertexColors(MColorArray& colors, const MString* setName) const
{
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    const zykhost::ColorSet* s = g->colorSet(setName && !setName->isEmpty() ? *setName : g->currentColorSet);
    if (!s)
        return kNoSet;
    colors.clear();
    // Vertices without a colour read as (-1, -1, -1, -1).
    for (size_t i = 0; i < s->colors.size(); ++i)
        colors.append(s->assigned[i] ? s->colors[i] : MColor(-1.0f, -1.0f, -1.0f, -1.0f));
    return MS::kSuccess;
}

// Lists the shading sets that hold faces of this instance, and for each face the position of its
// set in that list, or -1 for none. With four faces, faces 0 and 1 in set A and face 3 in set B,
// sets is {A, B} and indices is {0, 0, -1, 1}. Sets without a matching face are not listed.
MStatus MFnMesh::getConnectedShaders(unsigned int instance, MObjectArray& sets, MIntArray& indices) const
{
    MStatus st;
    auto g = geometry(&st);
    sets.clear();
    indices.clear();
    if (!g)
        return st;
    auto rec = record(nullptr);
    if (!rec)
        return MStatus(MS::kInvalidParameter, "mesh data belongs to no shading set");
    indices.setLength(static_cast<unsigned int>(g->numPolygons()));
    for (int f = 0; f < g->numPolygons(); ++f)
        indices[static_cast<unsigned int>(f)] = -1;
    for (const auto& n : zykhost::HostScene::instance().graph().nodes()) {
        auto* s = n->isLive() ? dynamic_cast<zykhost::ShadingSetNode*>(n->user) : nullptr;
        if (!s)
            continue;
        int index = -1;
        for (int f = 0; f < g->numPolygons(); ++f)
            if (s->contains(*rec, instance, f)) {
                if (index < 0) {
                    index = static_cast<int>(sets.length());
                    sets.append(n->handle());
                }
                // If two sets claim one face, the one later in the graph's node order wins.
                indices[static_cast<unsigned int>(f)] = index;
            }
    }
    return MS::kSuccess;
}

// --- blind data -----------------------------------------------------------------

namespace {
// A component type as the plug-in numbers it, in the host's numbering.
MFn::Type hostComponent(MFn::Type type)
{
    // Each public blind-data method converts its type once through here; setBlind, getBlind,
    // validComponent and the map keys expect the converted value.
    return static_cast<MFn::Type>(zykhost::ApiNumbering::typeFromApi(type));
}

// Blind data can be written to polygons and vertices only; other component types fail here,
// whatever the id.
bool validComponent(const MeshGeometry& g, MFn::Type type, int id)
{
    if (type == MFn::kMeshPolygonComponent)
        return id >= 0 && id < g.numPolygons();
    if (type == MFn::kMeshVertComponent)
        return id >= 0 && id < g.numVertices();
    return false;
}
}  // namespace

bool MFnMesh::hasBlindData(MFn::Type compType, int blindDataId, MStatus* status) const
{
    compType = hostComponent(compType);
    auto g = geometry(status);
    if (!g)
        return false;
    const auto it = g->blindData.find({compType, blindDataId});
    return it != g->blindData.end() && !it->second.empty();
}

bool MFnMesh::hasBlindData(int compId, MFn::Type compType, int blindDataId, MStatus* status) const
{
    compType = hostComponent(compType);
    auto g = geometry(status);
    if (!g)
        return false;
    const auto it = g->blindData.find({compType, blindDataId});
    return it != g->blindData.end() && it->second.count(compId);
}

// Common writer behind the setters; compType must already be in the host's numbering. The value is
// stored under type and id, then component, then name, so writing the same name again replaces it,
// even when it changes between integer and floating point.
MStatus MFnMesh::setBlind(int compId, MFn::Type compType, int id, const MString& name, bool isInt, double value)
{
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    if (!validComponent(*g, compType, compId))
        return kBadIndex;
    // operator[] creates missing levels, so this must follow the component check; otherwise a
    // refused write would leave empty entries that hasBlindData could see.
    zykhost::BlindValue& v = g->blindData[{compType, id}][compId][name.str()];
    v.isInt = isInt;
    v.i = isInt ? zykhost::wholeNumber<int>(value) : 0;
    // d is filled for integers too, because the getters read d alone. A 32-bit int fits a double
    // exactly, so nothing is lost.
    v.d = value;
    if (auto* shape = shapeWithHistory())
        shape->edits().setBlind(compType, id, compId, name.str(), v);
    return MS::kSuccess;
}

// Common reader for the single-component getters. It walks type and id, then component, then name,
// and leaves value untouched if a level is missing.
MStatus MFnMesh::getBlind(int compId, MFn::Type compType, int id, const MString& name, double& value) const
{
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    const auto t = g->blindData.find({compType, id});
    if (t == g->blindData.end())
        return MStatus(MS::kFailure, "no blind data of this type");
    const auto c = t->second.find(compId);
    if (c == t->second.end())
        return MStatus(MS::kFailure, "the component has no blind data");
    const auto v = c->second.find(name.str());
    if (v == c->second.end())
        return MStatus(MS::kFailure, "no blind-data value " + name);
    value = v->second.d;
    return MS::kSuccess;
}

MStatus MFnMesh::getIntBlindData(int compId, MFn::Type compType, int id, const MString& name, int& data) const
{
    compType = hostComponent(compType);
    double v = 0.0;
    const MStatus st = getBlind(compId, compType, id, name, v);
    if (st)
        data = zykhost::wholeNumber<int>(v);
    return st;
}

MStatus MFnMesh::getFloatBlindData(int compId, MFn::Type compType, int id, const MString& name, float& data) const
{
    compType = hostComponent(compType);
    double v = 0.0;
    const MStatus st = getBlind(compId, compType, id, name, v);
    if (st)
        data = static_cast<float>(v);
    return st;
}

MStatus MFnMesh::getDoubleBlindData(int compId, MFn::Type compType, int id, const MString& name, double& data) const
{
    compType = hostComponent(compType);
    return getBlind(compId, compType, id, name, data);
}

MStatus MFnMesh::getIntBlindData(MFn::Type compType, int id, const MString& name, MIntArray& compIds,
                                 MIntArray& data) const
{
    compType = hostComponent(compType);
    MStatus st;
    auto g = geometry(&st);
    compIds.clear();
    data.clear();
    if (!g)
        return st;
    const auto t = g->blindData.find({compType, id});
    if (t == g->blindData.end())
        return MStatus(MS::kFailure, "no blind data of this type");
    // Components without a value of this name are skipped. compIds and data stay parallel, but
    // both can be empty although the call succeeds.
    for (const auto& [comp, values] : t->second) {
        const auto v = values.find(name.str());
        if (v == values.end())
            continue;
        compIds.append(comp);
        data.append(static_cast<int>(v->second.d));
    }
    return MS::kSuccess;
}

MStatus MFnMesh::getFloatBlindData(MFn::Type compType, int id, const MString& name, MIntArray& compIds,
                                   MFloatArray& data) const
{
    compType = hostComponent(compType);
    MStatus st;
    auto g = geometry(&st);
    compIds.clear();
    data.clear();
    if (!g)
        return st;
    const auto t = g->blindData.find({compType, id});
    if (t == g->blindData.end())
        return MStatus(MS::kFailure, "no blind data of this type");
    for (const auto& [comp, values] : t->second) {
        const auto v = values.find(name.str());
        if (v == values.end())
            continue;
        compIds.append(comp);
        data.append(static_cast<float>(v->second.d));
    }
    return MS::kSuccess;
}

MStatus MFnMesh::setIntBlindData(int compId, MFn::Type compType, int id, const MString& name, int data)
{
    compType = hostComponent(compType);
    return setBlind(compId, compType, id, name, true, data);
}

MStatus MFnMesh::setIntBlindData(const MIntArray& compIds, MFn::Type compType, int id, const MString& name,
                                 const MIntArray& data)
{
    compType = hostComponent(compType);
    if (compIds.length() != data.length())
        return MStatus(MS::kInvalidParameter, "one value per component");
    // All or nothing: every component is checked before any is written.
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    for (unsigned int i = 0; i < compIds.length(); ++i)
        if (!validComponent(*g, compType, compIds[i]))
            return kBadIndex;
    for (unsigned int i = 0; i < compIds.length(); ++i) {
        st = setBlind(compIds[i], compType, id, name, true, data[i]);
        if (!st)
            return st;
    }
    return MS::kSuccess;
}

MStatus MFnMesh::setFloatBlindData(int compId, MFn::Type compType, int id, const MString& name, float data)
{
    compType = hostComponent(compType);
    return setBlind(compId, compType, id, name, false, data);
}

MStatus MFnMesh::setFloatBlindData(const MIntArray& compIds, MFn::Type compType, int id, const MString& name,
                                   const MFloatArray& data)
{
    compType = hostComponent(compType);
    if (compIds.length() != data.length())
        return MStatus(MS::kInvalidParameter, "one value per component");
    MStatus st;
    auto g = geometry(&st);
    if (!g)
        return st;
    // Checks all ids before the first write, as the integer form does: on a mesh of 8 vertices,
    // vertex ids {0, 99} fail with vertex 0 unchanged.
    for (unsigned int i = 0; i < compIds.length(); ++i)
        if (!validComponent(*g, compType, compIds[i]))
            return kBadIndex;
    for (unsigned int i = 0; i < compIds.length(); ++i) {
        st = setBlind(compIds[i], compType, id, name, false, data[i]);
        if (!st)
            return st;
    }
    return MS::kSuccess;
}

MStatus MFnMesh::setDoubleBlindData(int compId, MFn::Type compType, int id, const MString& name, double data)
{
    compType = hostComponent(compType);
    return setBlind(compId, compType, id, name, false, data);
}
