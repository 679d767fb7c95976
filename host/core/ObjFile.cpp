/*
 * Reads and writes meshes as Wavefront OBJ text with a companion material library, and ties both
 * to the scene. read() and write() work on streams and plain objects, while importFile() and
 * exportFile() wrap them with files and scene nodes. OBJ numbers vertices and UVs through the
 * whole file, but a mesh numbers its own from 0: reading maps file indices to local ones in an
 * ObjectBuilder, and writing adds running bases. Materials are only written; reading skips them.
 */
#include "host/core/ObjFile.h"

#include "host/MDagPath.h"
#include "host/MGlobal.h"
#include "host/core/FaceShading.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/Interpreter.h"
#include "host/core/MeshComponents.h"
#include "host/core/MeshShapeNode.h"
#include "host/core/NodeNames.h"
#include "host/core/ShadingNodes.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unordered_map>

namespace zykhost {

namespace {

const char* const kDefaultObjectName = "objMesh";
// The material of exported faces that lie in no shading set: not a node
// name, so it never stands for a set.
const char* const kNoMaterialName = "(none)";

MStatus bad(int line, const std::string& what)
{
    return MStatus(MS::kFailure, MString(("OBJ line " + std::to_string(line) + ": " + what).c_str()));
}

// The whole word must be a number: "1.5x" fails because parsing stops at the 'x'. "nan", "inf" and
// values too large for a double fail the finite test.
bool readNumber(const std::string& word, double& out)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    out = std::strtod(word.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

// An OBJ index (1-based, or negative counting back) resolved against the
// `count` elements read so far; -1 when it names none.
long resolveIndex(const std::string& word, long count)
{
    if (word.empty())
        return -1;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would spoil
    // a good index.
    errno = 0;
    const long i = std::strtol(word.c_str(), &end, 10);
    if (!end || *end != '\0' || errno == ERANGE || i == 0)
        return -1;
    // With count 8, "1" gives 0 and "-1" gives 7; "9" and "-9" fall outside and give -1.
    const long resolved = i > 0 ? i - 1 : count + i;
    return resolved >= 0 && resolved < count ? resolved : -1;
}

// One object being read: its own vertex numbering, faces and UV corners.
struct ObjectBuilder {
    std::string name;
    // Keys are 0-based file indices, values are positions in this object's own `points` or `u` and
    // `v`.
    std::unordered_map<long, int> localVertex, localUV;
    std::vector<MPoint> points;
    std::vector<float> u, v;
    // `connects` and `uvCorners` run in parallel, one entry per corner, face after face; `counts`
    // says how many corners belong to each face.
    std::vector<int> counts, connects, uvCorners;  // uvCorners: local UV id or -1 per corner
};

// Only the ends are trimmed, so " left arm " gives "left arm"; blank text gives an empty name.
std::string objectName(const std::string& rest)
{
    size_t a = rest.find_first_not_of(" \t");
    size_t b = rest.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : rest.substr(a, b - a + 1);
}

// A line break inside a name would end the statement early and turn the rest of the name into a
// line of its own.
std::string oneLine(const std::string& name)
{
    std::string out = name.empty() ? std::string(kDefaultObjectName) : name;
    for (char& c : out)
        if (c == '\n' || c == '\r')
            c = '_';
    return out;
}

// Seventeen significant digits let a double be read back exactly: 0.1 is written as
// 0.10000000000000001.
std::string number(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

}  // namespace

MStatus ObjFile::read(std::istream& in, std::vector<Object>& objects)
{
    objects.clear();
    std::vector<MPoint> positions;
    std::vector<std::pair<float, float>> texcoords;
    long normals = 0;
    // One builder exists from the start, so faces that come before any "o" or "g" have somewhere
    // to go.
    std::vector<ObjectBuilder> builders(1);
    builders[0].name = kDefaultObjectName;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        // Counted before blank lines and comments are skipped, so error messages give the line an
        // editor shows.
        ++n;
        // The file is opened in binary mode, so the '\r' of a CRLF line ending arrives here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string tag;
        if (!(words >> tag) || tag[0] == '#')
            continue;
        std::vector<std::string> rest;
        for (std::string w; words >> w;)
            rest.push_back(w);
        if (tag == "v" || tag == "vn" || tag == "vt") {
            const size_t least = tag == "vt" ? 2 : 3;
            // A fourth number is accepted and must be finite, but is not used afterwards. A "v"
            // line with six numbers, such as one carrying colours, is refused.
            if (rest.size() < least || rest.size() > 4)
                return bad(n, "\"" + tag + "\" needs " + std::to_string(least) + " numbers");
            double x[4] = {0.0, 0.0, 0.0, 1.0};
            for (size_t k = 0; k < rest.size(); ++k)
                if (!readNumber(rest[k], x[k]))
                    return bad(n, "\"" + rest[k] + "\" is not a finite number");
            // Normals are counted but not stored; the count serves only to check the indices in
            // faces.
            if (tag == "v")
                positions.push_back(MPoint(x[0], x[1], x[2]));
            else if (tag == "vt")
                texcoords.push_back({static_cast<float>(x[0]), static_cast<float>(x[1])});
            else
                ++normals;
        } else if (tag == "o" || tag == "g") {
            // The name is cut from the raw line instead of the split words, so spaces inside it
            // survive. The tag is the first word, so the first match is the tag itself.
            std::string name = objectName(line.substr(line.find(tag) + tag.size()));
            if (name.empty())
                name = kDefaultObjectName;
            // An object without faces yet (and so without points) only changes its name.
            if (!builders.back().counts.empty())
                builders.emplace_back();
            builders.back().name = name;
        } else if (tag == "f") {
            if (rest.size() < 3)
                return bad(n, "a face needs at least three corners");
            ObjectBuilder& b = builders.back();
            for (const std::string& corner : rest) {
                // Splits the corner at '/', after which `count` is the number of slashes: "7"
                // gives 0, "7/3" gives 1, and "7//2" gives 2 with an empty middle part.
                std::string parts[3];
                int count = 0;
                for (size_t start = 0;; ++count) {
                    // Tested before the store, so a fourth part as in "1/2/3/4" cannot be written
                    // past the array.
                    if (count == 3)
                        return bad(n, "bad face corner \"" + corner + "\"");
                    const size_t slash = corner.find('/', start);
                    parts[count] = corner.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
                    if (slash == std::string::npos)
                        break;
                    start = slash + 1;
                }
                // Resolved against the vertices read so far, which is what a negative index counts
                // back from.
                const long vi = resolveIndex(parts[0], static_cast<long>(positions.size()));
                if (vi < 0)
                    return bad(n, "face corner \"" + corner + "\" names no vertex read before it");
                long ti = -1;
                if (count >= 1 && !parts[1].empty()) {
                    ti = resolveIndex(parts[1], static_cast<long>(texcoords.size()));
                    if (ti < 0)
                        return bad(n, "face corner \"" + corner + "\" names no texture coordinate read before it");
                }
                if (count == 2 && !parts[2].empty() && resolveIndex(parts[2], normals) < 0)
                    return bad(n, "face corner \"" + corner + "\" names no normal read before it");
                // A vertex new to this object gets the next local number, and a known one keeps
                // its own. In a fresh object the faces "5 6 7" and "7 6 8" become 0 1 2 and 2 1 3.
                // A vertex used by two objects is copied into both.
                auto [at, added] = b.localVertex.try_emplace(vi, static_cast<int>(b.points.size()));
                if (added)
                    b.points.push_back(positions[static_cast<size_t>(vi)]);
                b.connects.push_back(at->second);
                // A corner without a UV still adds an entry, to keep `uvCorners` in step with
                // `connects`.
                int uv = -1;
                if (ti >= 0) {
                    auto [uvAt, uvAdded] = b.localUV.try_emplace(ti, static_cast<int>(b.u.size()));
                    if (uvAdded) {
                        b.u.push_back(texcoords[static_cast<size_t>(ti)].first);
                        b.v.push_back(texcoords[static_cast<size_t>(ti)].second);
                    }
                    uv = uvAt->second;
                }
                b.uvCorners.push_back(uv);
            }
            b.counts.push_back(static_cast<int>(rest.size()));
        }
        // Anything else (s, usemtl, mtllib, l, p, ...) carries no geometry kept here.
    }
    // getline ends the loop in the same way at the end of the file and on a read error; only bad()
    // tells them apart, so a cut-off read is not taken for a complete file.
    if (in.bad())
        return MStatus(MS::kFailure, "OBJ: the file could not be read to its end");
    for (ObjectBuilder& b : builders) {
        if (b.counts.empty())
            continue;
        auto mesh = std::make_shared<MeshGeometry>();
        if (!mesh->setTopology(b.points, b.counts, b.connects))
            return MStatus(MS::kFailure, MString(("OBJ: the faces of \"" + b.name + "\" do not form a mesh").c_str()));
        // UVs are kept for an object only if all its corners have one; a single corner without
        // drops them all.
        bool allUV = !b.uvCorners.empty();
        for (int id : b.uvCorners)
            allUV = allUV && id >= 0;
        if (allUV) {
            // Relies on setTopology() having left a first UV set whose `ids` already have the
            // shape of the faces.
            UVSet& set = mesh->uvSets.front();
            set.u = b.u;
            set.v = b.v;
            size_t at = 0;
            for (size_t f = 0; f < b.counts.size(); ++f)
                for (int k = 0; k < b.counts[f]; ++k)
                    set.ids[f][static_cast<size_t>(k)] = b.uvCorners[at++];
        }
        objects.push_back({b.name, mesh, {}});
    }
    if (objects.empty())
        return MStatus(MS::kFailure, "OBJ: the file holds no faces");
    return MS::kSuccess;
}

MStatus ObjFile::write(std::ostream& out, const std::vector<Object>& objects, const std::vector<Material>& materials,
                       const std::string& materialLibrary)
{
    // All face materials are checked before the first byte goes out, so a refused call leaves the
    // stream untouched. An empty list is allowed and means the object gets no "usemtl" lines.
    for (const Object& o : objects) {
        if (o.faceMaterials.empty())
            continue;
        if (o.faceMaterials.size() != o.mesh->faces.size())
            return MStatus(MS::kInvalidParameter,
                           "OBJ: the face materials of \"" + MString(o.name) + "\" do not match its faces");
        for (int m : o.faceMaterials)
            if (m < 0 || m >= static_cast<int>(materials.size()))
                return MStatus(MS::kInvalidParameter, "OBJ: a face of \"" + MString(o.name) + "\" names no material");
    }
    // Vertices and UVs of the objects already written. After an object with 8 vertices, local
    // vertex 0 of the next one is written as 9.
    long vertexBase = 0, uvBase = 0;
    out << "# Wavefront OBJ written by zykhost\n";
    if (!materialLibrary.empty())
        out << "mtllib " << oneLine(materialLibrary) << '\n';
    for (const Object& o : objects) {
        const MeshGeometry& g = *o.mesh;
        out << "o " << oneLine(o.name) << '\n';
        for (const MPoint& p : g.points)
            out << "v " << number(p.x) << ' ' << number(p.y) << ' ' << number(p.z) << '\n';
        const UVSet* uv = g.uvSet(g.currentUVSet);
        // It is all or nothing per object: one missing or out-of-range UV id makes the whole
        // object go out without "vt" lines, and corner() follows the same flag.
        bool withUV = uv && !uv->u.empty() && uv->ids.size() == g.faces.size();
        for (size_t f = 0; withUV && f < g.faces.size(); ++f)
            for (int id : uv->ids[f])
                withUV = withUV && id >= 0 && id < static_cast<int>(uv->u.size());
        if (withUV)
            for (size_t k = 0; k < uv->u.size(); ++k)
                out << "vt " << number(uv->u[k]) << ' ' << number(uv->v[k]) << '\n';
        // With bases 8 and 4, a corner with vertex 2 and UV 1 is written as "11/6".
        auto corner = [&](int f, int c) {
            std::string s = std::to_string(vertexBase + g.faces[f].verts[c] + 1);
            if (withUV)
                s += "/" + std::to_string(uvBase + uv->ids[f][c] + 1);
            return s;
        };
        // No material has index -1, so the first face of an object with materials writes a
        // "usemtl" line; after that, only a change of material does.
        int material = -1;
        for (int f = 0; f < g.numPolygons(); ++f) {
            if (!o.faceMaterials.empty() && o.faceMaterials[f] != material) {
                material = o.faceMaterials[f];
                out << "usemtl " << oneLine(materials[material].name) << '\n';
            }
            const MeshFace& face = g.faces[f];
            if (!face.isHoled()) {
                out << 'f';
                for (int c = 0; c < static_cast<int>(face.verts.size()); ++c)
                    out << ' ' << corner(f, c);
                out << '\n';
                continue;
            }
            // An "f" line describes a single ring of corners and cannot express a hole, so a holed
            // face goes out as its triangles. Their values are corner positions within the face,
            // not vertex numbers.
            for (const auto& t : g.triangles(f))
                out << "f " << corner(f, t[0]) << ' ' << corner(f, t[1]) << ' ' << corner(f, t[2]) << '\n';
        }
        // Moved on only after the object's faces are written. The UV base counts just the "vt"
        // lines really written, or the UV indices of later objects would be shifted.
        vertexBase += g.numVertices();
        if (withUV)
            uvBase += static_cast<long>(uv->u.size());
    }
    // A failed stream stays failed, so one test at the end covers all the writes above.
    return out ? MStatus(MS::kSuccess) : MStatus(MS::kFailure, "OBJ: writing failed");
}

MStatus ObjFile::writeMaterials(std::ostream& out, const std::vector<Material>& materials)
{
    out << "# Wavefront material library written by zykhost\n";
    for (const Material& m : materials) {
        // The name passes through the same oneLine() as in "usemtl", so the two files agree on it.
        out << "\nnewmtl " << oneLine(m.name) << '\n';
        // Colours are single precision: six significant digits say them.
        char kd[96];
        std::snprintf(kd, sizeof kd, "Kd %.6g %.6g %.6g\n", m.colour.r, m.colour.g, m.colour.b);
        out << kd;
        out << "Ka 0 0 0\nKs 0 0 0\nillum 1\n";
    }
    return out ? MStatus(MS::kSuccess) : MStatus(MS::kFailure, "MTL: writing failed");
}

std::string ObjFile::materialLibraryPath(const std::string& objPath)
{
    const size_t slash = objPath.rfind('/');
    const size_t dot = objPath.rfind('.');
    // A dot counts only after the last slash: "/a.b/cube" gives "/a.b/cube.mtl". "cube.OBJ" gives
    // "cube.mtl", and "cube.v2" keeps its ending and gives "cube.v2.mtl".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        std::string ext = objPath.substr(dot);
        // tolower() is undefined for negative values other than EOF, which a plain char can hold,
        // hence the cast to unsigned.
        for (char& c : ext)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".obj")
            return objPath.substr(0, dot) + ".mtl";
    }
    return objPath + ".mtl";
}

MStatus ObjFile::importFile(const MString& path, CommandResult& result)
{
    std::ifstream in(path.asChar(), std::ios::binary);
    if (!in)
        return MStatus(MS::kNotFound, "file: cannot read the OBJ file " + path);
    std::vector<Object> objects;
    // The whole file is parsed before any node is made, so a malformed file adds nothing to the
    // scene. A failure further down, while making a node, returns without removing the shapes made
    // before it.
    MStatus st = read(in, objects);
    if (!st)
        return MStatus(st.statusCode(), "file: " + path + ": " + st.description());
    result.kind = CommandResult::Kind::StringArray;
    // May be null, in which case the new shapes are left without a shading set.
    auto sg = HostScene::instance().graph().findNode("initialShadingGroup");
    for (const Object& o : objects) {
        // OBJ names may hold anything ("Cube.001"): made into node names.
        auto shape = createHostNode("mesh", MString(legalNodeName(o.name, kDefaultObjectName)), nullptr, &st);
        if (!shape)
            return MStatus(st.statusCode(), "file: making \"" + MString(o.name) + "\": " + st.description());
        // The cast depends on the "mesh" type having a MeshShapeNode as its user object.
        auto* mesh = static_cast<MeshShapeNode*>(shape->user);
        mesh->storedGeometry() = o.mesh;
        // Called after the geometry has been replaced, so that the node reacts to the new mesh and
        // not the old one.
        mesh->geometryEdited();
        if (sg)
            ShadingSetNode::forceElement(sg->handle(), shape->handle(), 0, {});
        // The result names the shape's DAG parent, not the shape, so the shape must already have a
        // living parent here.
        result.strings.push_back(shape->dagParents.front().lock()->name);
    }
    return MS::kSuccess;
}

MStatus ObjFile::exportFile(const MString& path, CommandResult& result)
{
    // One object serves the whole export, so a set index means the same material for each mesh and
    // `used` can be shared between them.
    const FaceShading shading;
    std::vector<Object> objects;
    std::vector<Material> materials;
    // Materials in order of first use: scene set index -> index in
    // `materials`; `none` for the faces in no set.
    std::vector<int> used(shading.materials().size(), -1);
    int none = -1;
    for (const auto& node : HostScene::instance().graph().nodes()) {
        if (!node->isLive() || node->apiType() != MFn::kMesh || isIntermediateShape(node))
            continue;
        // One path is taken per shape node, so an instanced mesh is written once, placed by that
        // path.
        MDagPath shapePath;
        if (!MDagPath::getAPathTo(node->handle(), shapePath))
            continue;
        auto g = meshGeometryOf(node->handle());
        if (!g)
            continue;
        // The points are moved to world space, as the file holds no transforms. Working on a clone
        // leaves the scene's own mesh where it is.
        auto world = g->clone();
        const MMatrix m = shapePath.inclusiveMatrix();
        for (MPoint& p : world->points)
            p = p * m;
        auto xf = transformOf(node);
        std::vector<int> faces = shading.faceMaterials(*node, shapePath.instanceNumber(), g->numPolygons());
        for (int& f : faces) {
            // `slot` is a reference, so filling it also records the material for later faces and
            // meshes. In the first mesh, set indices 5, 5, -1, 2 become 0, 0, 1, 2, and
            // `materials` then holds set 5, the no-set material and set 2.
            int& slot = f < 0 ? none : used[static_cast<size_t>(f)];
            if (slot < 0) {
                slot = static_cast<int>(materials.size());
                if (f < 0)
                    materials.push_back({kNoMaterialName, MColor(FaceShading::kDefaultGrey, FaceShading::kDefaultGrey,
                                                                 FaceShading::kDefaultGrey)});
                else
                    materials.push_back({shading.materials()[static_cast<size_t>(f)].name.str(),
                                         shading.materials()[static_cast<size_t>(f)].colour});
            }
            f = slot;
        }
        objects.push_back({(xf ? xf->name : node->name).str(), world, std::move(faces)});
    }
    const std::string objPath = path.str();
    const std::string mtlPath = materialLibraryPath(objPath);
    const size_t slash = mtlPath.rfind('/');
    // The OBJ refers to its library by bare file name, so the two files can be moved together to
    // another folder.
    const std::string mtlName = slash == std::string::npos ? mtlPath : mtlPath.substr(slash + 1);
    // Opened only after the scene has been gathered, because opening empties a file that already
    // exists.
    std::ofstream out(objPath, std::ios::binary | std::ios::trunc);
    if (!out)
        return MStatus(MS::kFailure, "file: cannot write the OBJ file " + path);
    MStatus st = write(out, objects, materials, mtlName);
    // Pushes buffered data out now, so a full disk shows in the stream state tested next; an error
    // during the destructor's close would go unnoticed.
    out.flush();
    if (!st || !out)
        return MStatus(MS::kFailure, "file: writing the OBJ file " + path + " failed");
    // Written second: if this part fails, the finished OBJ file stays on disk although the export
    // reports failure.
    std::ofstream mtl(mtlPath, std::ios::binary | std::ios::trunc);
    if (!mtl)
        return MStatus(MS::kFailure, "file: cannot write the material library " + MString(mtlPath));
    st = writeMaterials(mtl, materials);
    mtl.flush();
    if (!st || !mtl)
        return MStatus(MS::kFailure, "file: writing the material library " + MString(mtlPath) + " failed");
    result.kind = CommandResult::Kind::String;
    result.strings = {path};
    return MS::kSuccess;
}

void installObjFileHandlers()
{
    setObjFileHandlers(&ObjFile::importFile, &ObjFile::exportFile);
}

}  // namespace zykhost
