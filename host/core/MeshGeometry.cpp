/*
 * Holds a polygon mesh as shared points plus faces that list corner vertex ids, and derives
 * normals, triangles, areas and edges from them on demand. Nothing derived is cached, so each
 * query reads the present points and faces. setTopology starts a mesh afresh and addHole then
 * extends single faces. Both keep the rows of UV ids in step with the corners. A corner number is
 * a position in a face's verts, while a vertex id is a position in points; UV ids, loops and
 * triangles go by corner.
 */
#include "host/core/MeshGeometry.h"

#include "host/core/PolygonTriangulator.h"

#include <cmath>
#include <set>

namespace zykhost {

// The start of each loop doubles as the end of the one before, with 0 and the corner count as
// outer limits. Eight corners with holeStarts {4} give starts {0, 4, 8}, hence loops 0-3 and 4-7.
std::vector<std::vector<int>> MeshFace::loops() const
{
    std::vector<std::vector<int>> out;
    std::vector<int> starts{0};
    starts.insert(starts.end(), holeStarts.begin(), holeStarts.end());
    starts.push_back(static_cast<int>(verts.size()));
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        std::vector<int> loop;
        for (int k = starts[i]; k < starts[i + 1]; ++k)
            loop.push_back(k);
        out.push_back(loop);
    }
    return out;
}

int MeshGeometry::numFaceVertices() const
{
    int n = 0;
    for (const auto& f : faces)
        n += static_cast<int>(f.verts.size());
    return n;
}

// The faces are built in a local list and the members change only after every check has passed, so
// a refused call leaves the mesh as it was.
bool MeshGeometry::setTopology(const std::vector<MPoint>& pts, const std::vector<int>& counts,
                               const std::vector<int>& connects)
{
    std::vector<MeshFace> fs;
    size_t at = 0;
    for (int c : counts) {
        if (c < 3 || at + static_cast<size_t>(c) > connects.size())
            return false;
        MeshFace f;
        for (int k = 0; k < c; ++k) {
            const int id = connects[at++];
            if (id < 0 || id >= static_cast<int>(pts.size()))
                return false;
            f.verts.push_back(id);
        }
        fs.push_back(std::move(f));
    }
    // Counts must use up connects exactly; ids left over mean the two lists do not belong
    // together.
    if (at != connects.size())
        return false;
    points = pts;
    faces = std::move(fs);
    uvSets.clear();
    UVSet map1;
    map1.name = "map1";
    map1.ids.resize(faces.size());
    for (size_t f = 0; f < faces.size(); ++f)
        map1.ids[f].assign(faces[f].verts.size(), -1);
    uvSets.push_back(map1);
    currentUVSet = "map1";
    colorSets.clear();
    currentColorSet = MString();
    // These maps are keyed by component index, and the old indices mean nothing in the new
    // topology.
    explicitNormals.clear();
    hardEdges.clear();
    blindData.clear();
    return true;
}

// The loop goes to the end of verts, so existing corner numbers stay valid. Its first corner's
// position is recorded before the insert.
bool MeshGeometry::addHole(int face, const std::vector<int>& loop)
{
    if (face < 0 || face >= numPolygons() || loop.size() < 3)
        return false;
    for (int id : loop)
        if (id < 0 || id >= numVertices())
            return false;
    MeshFace& f = faces[face];
    f.holeStarts.push_back(static_cast<int>(f.verts.size()));
    f.verts.insert(f.verts.end(), loop.begin(), loop.end());
    // The new corners need entries in the UV rows too; -1 marks them as having no UV.
    for (auto& s : uvSets)
        if (face < static_cast<int>(s.ids.size()))
            s.ids[face].resize(f.verts.size(), -1);
    return true;
}

// Summing over the sides copes with concave and slightly bent outlines. For the unit square (0,0),
// (1,0), (1,1), (0,1) only the third side adds to z, (1-0)*(1+1) = 2, which is twice the area, and
// normalizing gives (0,0,1).
MVector MeshGeometry::faceNormal(int face) const
{
    if (face < 0 || face >= numPolygons())
        return MVector();
    const MeshFace& f = faces[face];
    MVector n;
    const int count = f.outerCount();
    for (int i = 0; i < count; ++i) {
        const MPoint& a = points[f.verts[i]];
        const MPoint& b = points[f.verts[(i + 1) % count]];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n.normal();
}

// Corners are copied in verts order, holes included, so the numbers in the result index verts
// directly and must go through it to give vertex ids.
std::vector<std::array<int, 3>> MeshGeometry::triangles(int face) const
{
    if (face < 0 || face >= numPolygons())
        return {};
    const MeshFace& f = faces[face];
    std::vector<MPoint> corners;
    for (int v : f.verts)
        corners.push_back(points[v]);
    return triangulatePolygon(corners, f.loops(), faceNormal(face));
}

double MeshGeometry::faceArea(int face) const
{
    double area = 0.0;
    // at() throws for a face out of range, where triangles() would return an empty list.
    const MeshFace& f = faces.at(face);
    for (const auto& t : triangles(face)) {
        const MPoint &a = points[f.verts[t[0]]], &b = points[f.verts[t[1]]], &c = points[f.verts[t[2]]];
        area += 0.5 * ((b - a) ^ (c - a)).length();
    }
    return area;
}

std::vector<int> MeshGeometry::facesOfVertex(int vertex) const
{
    std::vector<int> out;
    for (int f = 0; f < numPolygons(); ++f)
        for (int v : faces[f].verts)
            if (v == vertex) {
                out.push_back(f);
                // A face that meets the vertex at several corners is listed once. The search walks
                // the whole mesh, so calling it per vertex costs vertices times corners.
                break;
            }
    return out;
}

// An explicit normal is returned just as stored. Otherwise the unit face normals are summed, so a
// small face weighs as much as a large one.
MVector MeshGeometry::vertexNormal(int vertex) const
{
    const auto it = explicitNormals.find(vertex);
    if (it != explicitNormals.end())
        return it->second;
    MVector sum;
    for (int f : facesOfVertex(vertex))
        sum += faceNormal(f);
    return sum.normal();
}

// The index map gives each vertex pair its place in the result. Faces (0,1,2) and (2,1,3) yield
// (0,1), (1,2), (0,2), (1,3), (2,3), with (1,2) listing both faces. The smaller id comes first, as
// in the keys of hardEdges.
std::vector<MeshGeometry::Edge> MeshGeometry::edges() const
{
    std::vector<Edge> out;
    std::map<std::pair<int, int>, size_t> index;
    for (int f = 0; f < numPolygons(); ++f)
        for (const auto& loop : faces[f].loops())
            for (size_t i = 0; i < loop.size(); ++i) {
                int a = faces[f].verts[loop[i]], b = faces[f].verts[loop[(i + 1) % loop.size()]];
                const std::pair<int, int> key{std::min(a, b), std::max(a, b)};
                auto it = index.find(key);
                if (it == index.end()) {
                    it = index.emplace(key, out.size()).first;
                    out.push_back({key.first, key.second, {}});
                }
                auto& fs = out[it->second].faces;
                // Faces are visited in rising order, so looking at the last entry is enough to
                // keep a face from being listed twice on one edge.
                if (fs.empty() || fs.back() != f)
                    fs.push_back(f);
            }
    return out;
}

// The pointer leads into the uvSets vector, so adding or removing sets can invalidate it.
UVSet* MeshGeometry::uvSet(const MString& name)
{
    for (auto& s : uvSets)
        if (s.name == name)
            return &s;
    return nullptr;
}

const UVSet* MeshGeometry::uvSet(const MString& name) const
{
    for (const auto& s : uvSets)
        if (s.name == name)
            return &s;
    return nullptr;
}

ColorSet* MeshGeometry::colorSet(const MString& name)
{
    for (auto& s : colorSets)
        if (s.name == name)
            return &s;
    return nullptr;
}

const ColorSet* MeshGeometry::colorSet(const MString& name) const
{
    for (const auto& s : colorSets)
        if (s.name == name)
            return &s;
    return nullptr;
}

// A free name is returned unchanged. A taken one gets the first free number appended: with "map1"
// taken the result is "map11", not "map2". UV and colour sets are checked separately, so one of
// each may share a name.
MString MeshGeometry::uniqueSetName(const MString& wanted, bool uv) const
{
    auto taken = [&](const MString& n) {
        if (uv)
            return uvSet(n) != nullptr;
        for (const auto& s : colorSets)
            if (s.name == n)
                return true;
        return false;
    };
    if (!wanted.isEmpty() && !taken(wanted))
        return wanted;
    const std::string base = wanted.isEmpty() ? (uv ? "uvSet" : "colorSet") : wanted.str();
    for (int n = 1;; ++n) {
        MString c(base + std::to_string(n));
        if (!taken(c))
            return c;
    }
}

}  // namespace zykhost
