/*
 * Keeps edits made to a mesh apart from the geometry they change, so that they can be laid over a
 * mesh again when its history gives a new one. Setters record the latest value for each item,
 * applyTo writes the records into a given mesh, and encode and decode turn them into text and
 * back. The edits may be older than the mesh they meet, so fitting and range checks take place in
 * applyTo and leave the stored records unchanged. UV and colour sets are kept whole, and deleted
 * ones are remembered by name.
 */
#include "host/core/MeshEdits.h"

#include "host/MFn.h"
#include "host/core/MeshCodecParts.h"

#include <algorithm>
#include <cmath>

namespace zykhost {

namespace {

constexpr const char* kEditsTag = "zykmeshedits1";
constexpr const char* kEndTag = "end";
using MeshCodecParts::kIntMax;

// Stores a set as edited, replacing a kept one of the same name. The name leaves the dropped list
// first, so a set deleted and then made again is not treated as both.
template <class Set>
void keepSet(std::vector<Set>& kept, std::vector<MString>& dropped, const Set& set)
{
    dropped.erase(std::remove(dropped.begin(), dropped.end(), set.name), dropped.end());
    for (Set& s : kept)
        if (s.name == set.name) {
            s = set;
            return;
        }
    kept.push_back(set);
}

// Forgets the kept copy and notes the name once. The name is noted even if no copy was kept,
// because the set may come from the history and must be removed from its mesh.
template <class Set>
void dropSet(std::vector<Set>& kept, std::vector<MString>& dropped, const MString& name)
{
    kept.erase(std::remove_if(kept.begin(), kept.end(), [&](const Set& s) { return s.name == name; }), kept.end());
    if (std::find(dropped.begin(), dropped.end(), name) == dropped.end())
        dropped.push_back(name);
}

// Gives the first match or null. The pointer goes into the vector and is no longer valid once the
// vector grows.
template <class Set>
Set* findSet(std::vector<Set>& sets, const MString& name)
{
    for (Set& s : sets)
        if (s.name == name)
            return &s;
    return nullptr;
}

// A name that is not there changes nothing.
template <class Set>
void eraseSet(std::vector<Set>& sets, const MString& name)
{
    sets.erase(std::remove_if(sets.begin(), sets.end(), [&](const Set& s) { return s.name == name; }), sets.end());
}

// Faces and vertices are checked against the mesh. For other component types only a negative
// number is refused.
bool validComponent(const MeshGeometry& g, int compType, int component)
{
    if (compType == MFn::kMeshPolygonComponent)
        return component >= 0 && component < g.numPolygons();
    if (compType == MFn::kMeshVertComponent)
        return component >= 0 && component < g.numVertices();
    return component >= 0;
}

// A UV set as edited, fitted to the faces of `g`: a face whose corner count
// changed gets no UVs; ids past the set's UVs are dropped.
UVSet fittedUVSet(const UVSet& s, const MeshGeometry& g)
{
    UVSet out = s;
    // Ids are laid out anew for the mesh's faces, with -1 at the corners, and old ids are copied
    // only where the corner counts agree.
    out.ids.assign(g.faces.size(), {});
    for (size_t f = 0; f < g.faces.size(); ++f) {
        const size_t corners = g.faces[f].verts.size();
        out.ids[f].assign(corners, -1);
        if (f >= s.ids.size() || s.ids[f].size() != corners)
            continue;
        for (size_t c = 0; c < corners; ++c) {
            const int id = s.ids[f][c];
            // With 4 UVs in the set, id 3 stays and id 4 becomes -1.
            out.ids[f][c] = id >= 0 && id < static_cast<int>(s.u.size()) ? id : -1;
        }
    }
    return out;
}

// A colour set as edited, fitted to the vertices of `g` (new vertices have no
// colour).
ColorSet fittedColorSet(const ColorSet& s, const MeshGeometry& g)
{
    ColorSet out = s;
    const size_t n = static_cast<size_t>(g.numVertices());
    // Colours stay with their vertex numbers. A set of 8 on a mesh of 10 gets two unassigned
    // entries; on a mesh of 6 the last two are cut off in the copy.
    out.colors.resize(n, MColor(0.0f, 0.0f, 0.0f, 1.0f));
    out.assigned.resize(n, false);
    return out;
}

// The UV or colour sets deleted (a count and their names), then 1 if the
// current set name was set, and the name.
void writeDroppedAndCurrent(CodecWriter& w, const std::vector<MString>& dropped, bool hasCurrent,
                            const MString& current)
{
    w.integer(static_cast<long long>(dropped.size()));
    for (const MString& name : dropped)
        w.text(name.str());
    w.integer(hasCurrent ? 1 : 0);
    // Written even when the flag is 0, so the reader can take a name in either case.
    w.text(current.str());
}

void readDroppedAndCurrent(CodecReader& r, std::vector<MString>& dropped, bool& hasCurrent, MString& current)
{
    // Reads in the order of writeDroppedAndCurrent. The count takes one name per entry.
    const size_t n = r.count(1);
    for (size_t i = 0; i < n && r.ok(); ++i)
        dropped.push_back(MString(r.text()));
    hasCurrent = r.integer(0, 1) == 1;
    current = MString(r.text());
}

}  // namespace

bool MeshEdits::empty() const
{
    // The current-set flags are tested, not the names, since an empty name can be a recorded
    // choice. A new kind of edit must be added here, or a shape holding nothing else would be
    // saved without its edits.
    return blindData.empty() && normals.empty() && hardEdges.empty() && uvSets.empty() && droppedUVSets.empty() &&
           !hasCurrentUVSet && colorSets.empty() && droppedColorSets.empty() && !hasCurrentColorSet;
}

void MeshEdits::clear()
{
    *this = MeshEdits();
}

void MeshEdits::setBlind(int compType, int blindDataId, int component, const std::string& name, const BlindValue& value)
{
    // Missing levels of the map are made on the way, and a value set twice keeps the later one.
    blindData[{compType, blindDataId}][component][name] = value;
}

void MeshEdits::setNormal(int vertex, const MVector& normal)
{
    normals[vertex] = normal;
}

void MeshEdits::setHardEdge(int v0, int v1, bool hard)
{
    // A false value is stored as well, so an edit can soften an edge that the mesh below has hard.
    hardEdges[{v0, v1}] = hard;
}

void MeshEdits::keepUVSet(const UVSet& set)
{
    keepSet(uvSets, droppedUVSets, set);
}

void MeshEdits::dropUVSet(const MString& name)
{
    dropSet(uvSets, droppedUVSets, name);
}

void MeshEdits::setCurrentUVSet(const MString& name)
{
    // The flag tells "set to no name" from "not touched", which the name alone cannot do.
    hasCurrentUVSet = true;
    currentUVSet = name;
}

void MeshEdits::keepColorSet(const ColorSet& set)
{
    keepSet(colorSets, droppedColorSets, set);
}

void MeshEdits::dropColorSet(const MString& name)
{
    dropSet(colorSets, droppedColorSets, name);
}

void MeshEdits::setCurrentColorSet(const MString& name)
{
    hasCurrentColorSet = true;
    currentColorSet = name;
}

// The order of steps matters: sets are removed, then added or replaced, and only then is the
// current name checked against the sets that are left.
void MeshEdits::applyTo(MeshGeometry& g) const
{
    for (const auto& [which, components] : blindData)
        for (const auto& [component, values] : components) {
            // An edit to a component the mesh lacks is skipped, not deleted. It takes effect again
            // if a later mesh has that component.
            if (!validComponent(g, which.first, component))
                continue;
            for (const auto& [name, value] : values)
                g.blindData[which][component][name] = value;
        }
    for (const auto& [vertex, n] : normals)
        if (vertex >= 0 && vertex < g.numVertices())
            g.explicitNormals[vertex] = n;
    // Both ends must exist in this mesh, or the edge is passed over.
    for (const auto& [edge, hard] : hardEdges)
        if (edge.first >= 0 && edge.second >= 0 && edge.first < g.numVertices() && edge.second < g.numVertices())
            g.hardEdges[edge] = hard;

    // Dropping comes before adding, so a kept set stays even if its name were also in the dropped
    // list.
    for (const MString& name : droppedUVSets)
        eraseSet(g.uvSets, name);
    for (const UVSet& s : uvSets) {
        UVSet fitted = fittedUVSet(s, g);
        // A set of the same name is replaced at its place, which keeps the order of sets; a new
        // one goes to the end.
        if (UVSet* there = findSet(g.uvSets, s.name))
            *there = std::move(fitted);
        else
            g.uvSets.push_back(std::move(fitted));
    }
    // A recorded name that is not among the sets is ignored, and the mesh keeps its own current
    // set for the next test.
    if (hasCurrentUVSet && (currentUVSet.isEmpty() || findSet(g.uvSets, currentUVSet)))
        g.currentUVSet = currentUVSet;
    // Mends a current name whose set was removed. With "a" dropped and "b" left, "a" becomes "b";
    // with no set left it becomes empty.
    if (!g.currentUVSet.isEmpty() && !findSet(g.uvSets, g.currentUVSet))
        g.currentUVSet = g.uvSets.empty() ? MString() : g.uvSets.front().name;

    for (const MString& name : droppedColorSets)
        eraseSet(g.colorSets, name);
    for (const ColorSet& s : colorSets) {
        ColorSet fitted = fittedColorSet(s, g);
        if (ColorSet* there = findSet(g.colorSets, s.name))
            *there = std::move(fitted);
        else
            g.colorSets.push_back(std::move(fitted));
    }
    if (hasCurrentColorSet && (currentColorSet.isEmpty() || findSet(g.colorSets, currentColorSet)))
        g.currentColorSet = currentColorSet;
    // Unlike UV sets, a lost current colour set falls back to no set and not to the first one.
    if (!g.currentColorSet.isEmpty() && !findSet(g.colorSets, g.currentColorSet))
        g.currentColorSet = MString();
}

// --- text ---------------------------------------------------------------------------------------

std::string MeshEdits::encode() const
{
    CodecWriter w;
    w.word(kEditsTag);
    MeshCodecParts::writeBlindData(w, blindData);
    MeshCodecParts::writeNormals(w, normals);
    MeshCodecParts::writeHardEdges(w, hardEdges);
    w.integer(static_cast<long long>(uvSets.size()));
    for (const UVSet& s : uvSets) {
        MeshCodecParts::writeUVs(w, s);
        // The face and corner counts are written out here, because no mesh is at hand when
        // decoding to supply them.
        w.integer(static_cast<long long>(s.ids.size()));
        for (const auto& face : s.ids) {
            w.integer(static_cast<long long>(face.size()));
            for (int id : face)
                w.integer(id);
        }
    }
    writeDroppedAndCurrent(w, droppedUVSets, hasCurrentUVSet, currentUVSet);
    w.integer(static_cast<long long>(colorSets.size()));
    for (const ColorSet& s : colorSets) {
        w.text(s.name.str());
        // The set's own size, which need not match the vertex count of the present mesh.
        w.integer(static_cast<long long>(s.colors.size()));
        MeshCodecParts::writeColors(w, s, s.colors.size());
    }
    writeDroppedAndCurrent(w, droppedColorSets, hasCurrentColorSet, currentColorSet);
    w.word(kEndTag);
    return w.str();
}

std::shared_ptr<MeshEdits> MeshEdits::decode(const std::string& text, MStatus* status)
{
    CodecReader r(text);
    auto out = std::make_shared<MeshEdits>();
    r.expect(kEditsTag);
    // No mesh is known here, so indices are limited only to the int range; applyTo later skips
    // those that do not fit.
    MeshCodecParts::readBlindData(r, out->blindData, kIntMax, kIntMax);
    MeshCodecParts::readNormals(r, out->normals, kIntMax);
    MeshCodecParts::readHardEdges(r, out->hardEdges, kIntMax);
    const size_t nuv = r.count(3);
    for (size_t s = 0; s < nuv && r.ok(); ++s) {
        UVSet set;
        const size_t n = MeshCodecParts::readUVs(r, set);
        const size_t faces = r.count(1);
        for (size_t f = 0; f < faces && r.ok(); ++f) {
            std::vector<int> ids(r.count(1));
            // Ids can be checked already, as the UVs they point to are in the same set.
            for (int& id : ids)
                id = static_cast<int>(r.integer(-1, static_cast<long long>(n) - 1));
            set.ids.push_back(std::move(ids));
        }
        out->uvSets.push_back(std::move(set));
    }
    readDroppedAndCurrent(r, out->droppedUVSets, out->hasCurrentUVSet, out->currentUVSet);
    const size_t ncs = r.count(2);
    for (size_t s = 0; s < ncs && r.ok(); ++s) {
        ColorSet set;
        set.name = MString(r.text());
        MeshCodecParts::readColors(r, set, r.count(1), MColor(0.0f, 0.0f, 0.0f, 1.0f));
        out->colorSets.push_back(std::move(set));
    }
    readDroppedAndCurrent(r, out->droppedColorSets, out->hasCurrentColorSet, out->currentColorSet);
    r.expect(kEndTag);
    // Edits read so far are thrown away on failure, so callers get a complete record or null.
    if (!r.ok() || !r.atEnd()) {
        setStatus(status, MStatus(MS::kFailure, "mesh edits: damaged or truncated"));
        return nullptr;
    }
    setStatus(status, MS::kSuccess);
    return out;
}

}  // namespace zykhost
