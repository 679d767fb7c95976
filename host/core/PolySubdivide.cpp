/*
 * Splits chosen faces of a mesh into quads in place, and wraps the same operation in a dependency
 * graph node. subdivideFaces makes its checks first, then runs divideOnce once per division,
 * feeding the faces from one pass into the next while tracking which listed face they came from.
 * Within a pass the order matters: side midpoints, hard edges, neighbouring faces, then the chosen
 * faces themselves. SubdivideFacetNode::compute applies this to a copy of its input mesh, with the
 * faces read from text.
 */
#include "host/core/PolySubdivide.h"

#include "host/MDataBlock.h"
#include "host/MFnNumericAttribute.h"
#include "host/MFnTypedAttribute.h"
#include "host/MPlug.h"
#include "host/core/HostNodeTypes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace zykhost {

namespace {

using EdgeKey = std::pair<int, int>;
// Puts the smaller vertex first, so two faces that walk a shared edge in opposite directions find
// the same entry: (7, 3) and (3, 7) both give {3, 7}.
EdgeKey edgeKey(int a, int b)
{
    return a < b ? EdgeKey{a, b} : EdgeKey{b, a};
}

// A new vertex at the mean of `from`: point and, where every source has
// one, colour.
int addMeanVertex(MeshGeometry& g, const std::vector<int>& from)
{
    double x = 0.0, y = 0.0, z = 0.0;
    for (int v : from) {
        x += g.points[v].x;
        y += g.points[v].y;
        z += g.points[v].z;
    }
    const double n = static_cast<double>(from.size());
    g.points.push_back(MPoint(x / n, y / n, z / n));
    for (ColorSet& set : g.colorSets) {
        bool all = true;
        MColor c(0.0f, 0.0f, 0.0f, 0.0f);
        for (int v : from) {
            // A colour set may hold fewer entries than the mesh has points; a vertex past its end
            // counts as having no colour.
            const bool has = v < static_cast<int>(set.assigned.size()) && set.assigned[v];
            all = all && has;
            if (has) {
                c.r += set.colors[v].r;
                c.g += set.colors[v].g;
                c.b += set.colors[v].b;
                c.a += set.colors[v].a;
            }
        }
        const float k = static_cast<float>(n);
        // Both arrays grow to the point count, so that back() is the new vertex and entry v still
        // belongs to vertex v. If a source has no colour, the filler stays and the vertex is left
        // unassigned.
        set.colors.resize(g.points.size(), MColor(-1.0f, -1.0f, -1.0f, -1.0f));
        set.assigned.resize(g.points.size(), false);
        if (all) {
            set.colors.back() = MColor(c.r / k, c.g / k, c.b / k, c.a / k);
            set.assigned.back() = true;
        }
    }
    return static_cast<int>(g.points.size()) - 1;
}

// A new UV at the mean of the given UV ids, or -1 when one is missing.
int addMeanUV(UVSet& set, const std::vector<int>& ids)
{
    double u = 0.0, v = 0.0;
    for (int id : ids) {
        // This returns before anything is appended, so a missing id leaves the set as it was.
        // Otherwise each call adds a new entry: UVs at u 0.2 and 0.6 give one at 0.4.
        if (id < 0 || id >= static_cast<int>(set.u.size()))
            return -1;
        u += set.u[id];
        v += set.v[id];
    }
    const double n = static_cast<double>(ids.size());
    set.u.push_back(static_cast<float>(u / n));
    set.v.push_back(static_cast<float>(v / n));
    return static_cast<int>(set.u.size()) - 1;
}

// One division of the faces listed (sorted, unique, unholed).
void divideOnce(MeshGeometry& g, const std::vector<int>& listed, std::vector<std::vector<int>>& madeFrom)
{
    // Keyed by edge, so two chosen faces on the same side share one new vertex. A vertex per face
    // would open a crack between them.
    std::map<EdgeKey, int> midpoints;
    const std::set<int> chosen(listed.begin(), listed.end());
    for (int f : listed) {
        const auto& vs = g.faces[f].verts;
        for (size_t i = 0; i < vs.size(); ++i) {
            const EdgeKey key = edgeKey(vs[i], vs[(i + 1) % vs.size()]);
            if (!midpoints.count(key))
                midpoints[key] = addMeanVertex(g, {key.first, key.second});
        }
    }
    for (const auto& [key, mid] : midpoints) {
        const auto hard = g.hardEdges.find(key);
        if (hard == g.hardEdges.end())
            continue;
        // Both halves take the flag as it stands, so an entry marked false is passed on as false.
        // An edge without an entry gets none for its halves.
        const bool isHard = hard->second;
        g.hardEdges[edgeKey(key.first, mid)] = isHard;
        g.hardEdges[edgeKey(mid, key.second)] = isHard;
    }
    // Neighbours (and holes of neighbours) take the midpoints of split sides.
    const int before = g.numPolygons();
    for (int f = 0; f < before; ++f) {
        if (chosen.count(f))
            continue;
        MeshFace& face = g.faces[f];
        // Every pair of corners is tried, not just neighbours, because `verts` holds the outer
        // loop and the holes end to end. A quad 0 1 2 3 is thus also tested for 0-2. A hit on such
        // a pair costs only a rebuild: the walk below looks up real sides alone.
        bool touched = false;
        for (size_t i = 0; i < face.verts.size() && !touched; ++i)
            for (size_t j = 0; j < face.verts.size() && !touched; ++j)
                touched = i != j && midpoints.count(edgeKey(face.verts[i], face.verts[j])) > 0;
        if (!touched)
            continue;
        MeshFace out;
        std::vector<std::vector<int>> uvOut(g.uvSets.size());
        for (const auto& loop : face.loops()) {
            // The start of a hole is the length reached so far, inserted midpoints included. A
            // quad with one split side moves its first hole from 4 to 5.
            if (!out.verts.empty())
                out.holeStarts.push_back(static_cast<int>(out.verts.size()));
            for (size_t k = 0; k < loop.size(); ++k) {
                // Loops hold positions within the face, not vertex numbers, so the same value
                // indexes both `verts` and the face's UV ids. If side 1-2 of face 0 1 2 3 was
                // split by vertex 9, the face becomes 0 1 9 2 3.
                const int corner = loop[k], next = loop[(k + 1) % loop.size()];
                out.verts.push_back(face.verts[corner]);
                for (size_t s = 0; s < g.uvSets.size(); ++s)
                    uvOut[s].push_back(f < static_cast<int>(g.uvSets[s].ids.size()) ? g.uvSets[s].ids[f][corner] : -1);
                const auto mid = midpoints.find(edgeKey(face.verts[corner], face.verts[next]));
                if (mid == midpoints.end())
                    continue;
                out.verts.push_back(mid->second);
                for (size_t s = 0; s < g.uvSets.size(); ++s) {
                    UVSet& set = g.uvSets[s];
                    const bool has = f < static_cast<int>(set.ids.size());
                    uvOut[s].push_back(has ? addMeanUV(set, {set.ids[f][corner], set.ids[f][next]}) : -1);
                }
            }
        }
        // The old corners and UV ids are read throughout the walk above, so the face is replaced
        // only after it. `face` refers into g.faces, which does not grow in this loop.
        face = out;
        for (size_t s = 0; s < g.uvSets.size(); ++s)
            if (f < static_cast<int>(g.uvSets[s].ids.size()))
                g.uvSets[s].ids[f] = uvOut[s];
    }
    madeFrom.assign(listed.size(), {});
    for (size_t li = 0; li < listed.size(); ++li) {
        const int f = listed[li];
        // This has to be a copy: the first quad overwrites face f, and appending the others may
        // move the whole face array.
        const std::vector<int> vs = g.faces[f].verts;
        const size_t n = vs.size();
        const int centre = addMeanVertex(g, vs);
        // mids[i] lies on the side from corner i to corner i + 1. The lookup cannot miss, since
        // the first loop visited each side of the listed faces and the neighbour step skips those
        // faces.
        std::vector<int> mids(n);
        for (size_t i = 0; i < n; ++i)
            mids[i] = midpoints.at(edgeKey(vs[i], vs[(i + 1) % n]));
        // UVs of the face's corners, sides and centre, per set.
        std::vector<std::vector<int>> cornerUV(g.uvSets.size()), midUV(g.uvSets.size());
        std::vector<int> centreUV(g.uvSets.size(), -1);
        for (size_t s = 0; s < g.uvSets.size(); ++s) {
            UVSet& set = g.uvSets[s];
            cornerUV[s] = f < static_cast<int>(set.ids.size()) ? set.ids[f] : std::vector<int>(n, -1);
            // Padding to n entries keeps the corner lookups below in range for a face whose UV
            // list is empty; its means then come out as -1.
            cornerUV[s].resize(n, -1);
            midUV[s].resize(n, -1);
            for (size_t i = 0; i < n; ++i)
                midUV[s][i] = addMeanUV(set, {cornerUV[s][i], cornerUV[s][(i + 1) % n]});
            centreUV[s] = addMeanUV(set, cornerUV[s]);
        }
        for (size_t i = 0; i < n; ++i) {
            const size_t prev = (i + n - 1) % n;
            MeshFace quad;
            // For a face 0 1 2 3 with midpoints 4 5 6 7 and centre 8, the quads are 0 4 8 7, 1 5 8
            // 4, 2 6 8 5 and 3 7 8 6.
            quad.verts = {vs[i], mids[i], centre, mids[prev]};
            // Read before the push, the face count is the index the appended quad will get.
            const int index = i == 0 ? f : g.numPolygons();
            if (i == 0)
                g.faces[f] = quad;
            else
                g.faces.push_back(quad);
            for (size_t s = 0; s < g.uvSets.size(); ++s) {
                UVSet& set = g.uvSets[s];
                // The UV list needs one row per face, so it grows along with the faces before the
                // row is written.
                set.ids.resize(g.faces.size());
                std::vector<int> ids = {cornerUV[s][i], midUV[s][i], centreUV[s], midUV[s][prev]};
                // A face has UVs at every corner or at none.
                if (std::count(ids.begin(), ids.end(), -1) > 0)
                    ids.assign(4, -1);
                set.ids[index] = ids;
            }
            // The first quad keeps index f and with it the blind data stored there, so only
            // appended quads need a copy. Data on other kinds of component is left alone.
            if (i > 0)
                for (auto& [which, values] : g.blindData)
                    if (which.first == MFn::kMeshPolygonComponent) {
                        const auto parent = values.find(f);
                        if (parent != values.end())
                            values[index] = parent->second;
                    }
            madeFrom[li].push_back(index);
        }
    }
}

std::string faceListText(const std::vector<int>& faces)
{
    std::ostringstream out;
    for (size_t i = 0; i < faces.size(); ++i)
        out << (i ? " " : "") << faces[i];
    return out.str();
}

// Accepts digits only, so a sign or a letter fails the whole text. Nine digits at most keeps
// std::stoi within a 32-bit int. Empty text is a valid list of no faces. After a failure `faces`
// holds the words read so far and must not be used.
bool parseFaceList(const std::string& text, std::vector<int>& faces)
{
    faces.clear();
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        if (word.size() > 9 || word.find_first_not_of("0123456789") != std::string::npos)
            return false;
        faces.push_back(std::stoi(word));
    }
    return true;
}

}  // namespace

MStatus subdivideFaces(MeshGeometry& mesh, const std::vector<int>& faces, int divisions, SubdivisionResult* result)
{
    if (divisions < 0 || divisions > kMaxDivisions)
        return MStatus(MS::kInvalidParameter, "divisions run from 0 to " + MString(std::to_string(kMaxDivisions)));
    // divideOnce must get each face once, as a repeat would split the quad that had already
    // replaced it. The order also serves the binary search at the end.
    std::vector<int> listed(faces);
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    for (int f : listed) {
        if (f < 0 || f >= mesh.numPolygons())
            return MStatus(MS::kInvalidParameter, "face index out of range");
        if (mesh.faces[f].isHoled())
            return MStatus(MS::kInvalidParameter, "a face with holes cannot be subdivided");
    }
    // The size of the result, known before anything is made: a face of n
    // corners becomes n quads, and each further division makes four of each.
    double made = static_cast<double>(mesh.numPolygons()) - static_cast<double>(listed.size());
    // With 10 faces, 2 of them listed quads, and 2 divisions: 8 + 2 * (4 * 4) = 40. Zero divisions
    // is a case of its own, because the power would count a quarter of a face per corner.
    for (int f : listed)
        made += divisions == 0 ? 1.0 : mesh.faces[f].outerCount() * std::pow(4.0, divisions - 1);
    if (made > kMaxSubdividedFaces)
        return MStatus(MS::kInvalidParameter,
                       "the result would have " + MString(std::to_string(static_cast<long long>(made))) +
                           " faces, more than the limit of " + MString(std::to_string(kMaxSubdividedFaces)));
    // The face order of `faces` is kept in the result.
    std::vector<std::vector<int>> from(listed.size());
    for (size_t i = 0; i < listed.size(); ++i)
        from[i] = {listed[i]};
    // from[i] holds the faces that descend from listed[i]. Two quads 0 and 1 become {0, 2, 3, 4}
    // and {1, 5, 6, 7} after one pass, which strung together are no longer in order. So `order`
    // sorts positions rather than faces, and `owner` leads each result back to its list.
    for (int d = 0; d < divisions; ++d) {
        std::vector<int> current;
        std::vector<size_t> owner;
        for (size_t i = 0; i < from.size(); ++i)
            for (int f : from[i]) {
                current.push_back(f);
                owner.push_back(i);
            }
        std::vector<size_t> order(current.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return current[a] < current[b]; });
        std::vector<int> sorted;
        for (size_t i : order)
            sorted.push_back(current[i]);
        std::vector<std::vector<int>> madeFrom;
        divideOnce(mesh, sorted, madeFrom);
        for (auto& list : from)
            list.clear();
        for (size_t k = 0; k < order.size(); ++k) {
            // Results come in rising order of the face that was split. A listed face has a lower
            // index than the faces appended for it, so it stays first in its list.
            auto& list = from[owner[order[k]]];
            list.insert(list.end(), madeFrom[k].begin(), madeFrom[k].end());
        }
    }
    if (result) {
        result->faces.clear();
        // Answers follow the caller's order, repeats included: for {5, 2, 5} `listed` is {2, 5}
        // and the positions are 1, 0, 1. The search always hits, since `listed` was made from the
        // same faces.
        for (int f : faces) {
            const auto at = std::lower_bound(listed.begin(), listed.end(), f) - listed.begin();
            result->faces.push_back(from[static_cast<size_t>(at)]);
        }
    }
    return MS::kSuccess;
}

// --- the history node ------------------------------------------------------------------

MObject SubdivideFacetNode::inputPolymesh, SubdivideFacetNode::output, SubdivideFacetNode::divisions,
    SubdivideFacetNode::faceList;

void* SubdivideFacetNode::creator()
{
    return new SubdivideFacetNode();
}

MStatus SubdivideFacetNode::initialize()
{
    MFnTypedAttribute t;
    inputPolymesh = t.create("inputPolymesh", "ip", MFnData::kMesh);
    // The setting applies to the attribute created last, so it must come before the next create
    // call.
    t.setStorable(false);
    output = t.create("output", "out", MFnData::kMesh);
    t.setStorable(false);
    faceList = t.create("faceList", "fl", MFnData::kString);
    MFnNumericAttribute n;
    divisions = n.create("divisions", "dv", MFnNumericData::kInt, 1.0);
    for (const MObject* a : {&inputPolymesh, &output, &faceList, &divisions}) {
        const MStatus st = addAttribute(*a);
        if (!st)
            return st;
    }
    attributeAffects(inputPolymesh, output);
    attributeAffects(faceList, output);
    attributeAffects(divisions, output);
    return MS::kSuccess;
}

// The output is the input with the faces subdivided; when the faces no
// longer fit the input (it changed upstream) the input passes unchanged.
MStatus SubdivideFacetNode::compute(const MPlug& plug, MDataBlock& block)
{
    if (plug != output)
        return MS::kUnknownParameter;
    // The work is done on a clone so that the mesh held by the input is not altered. Without an
    // input mesh the node gives an empty one.
    auto in = block.inputValue(inputPolymesh).data().as<MeshGeometry>();
    auto g = in ? in->clone() : std::make_shared<MeshGeometry>();
    g->hasWorldMatrix = false;
    std::vector<int> faces;
    if (parseFaceList(block.inputValue(faceList).asString().str(), faces)) {
        // A second clone takes the changes and replaces `g` only on success. Text that fails to
        // parse and a refused subdivision therefore both leave the plain copy as the output.
        auto attempt = g->clone();
        if (subdivideFaces(*attempt, faces, block.inputValue(divisions).asInt()))
            g = attempt;
    }
    block.outputValue(output).setMObject(MObject(g));
    block.setClean(plug);
    return MS::kSuccess;
}

void registerSubdivideFacetType()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    (void)addHostType("polySubdFace", kSubdivideFacetTypeId, static_cast<MFn::Type>(423), &SubdivideFacetNode::creator,
                      &SubdivideFacetNode::initialize);
}

// Text of a face list for the node's "faceList".
std::string subdivideFaceListText(const std::vector<int>& faces)
{
    // faceListText is local to this file; this makes it available to others. parseFaceList reads
    // the result back.
    return faceListText(faces);
}

}  // namespace zykhost
