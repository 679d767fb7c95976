/*
 * Writes mesh geometry, mesh edits, shading-set members and animation keys as text for scene
 * files, and reads them back. For node state, an encode function turns a live node into a payload,
 * a decode function turns the payload into a carrier object without touching the scene, and an
 * apply function puts the carrier's content into a node. The text has no field names, so a decoder
 * must read in exactly the order its encoder wrote. Decoders hand back a null object for damaged
 * text, and installMeshDataCodecs ties the functions together under the codec names.
 */
#include "host/core/MeshDataCodec.h"

#include "host/core/AnimCurveNode.h"
#include "host/core/CodecWords.h"
#include "host/core/HostScene.h"
#include "host/core/MeshCodecParts.h"
#include "host/core/MeshShapeNode.h"
#include "host/core/SceneFile.h"
#include "host/core/ShadingNodes.h"

#include <cmath>

namespace zykhost {

namespace {

using Writer = CodecWriter;
using Reader = CodecReader;

// First and last words of the text. Decoding refuses data that does not open with the tag.
constexpr const char* kMeshTag = "zykmesh1";
constexpr const char* kEndTag = "end";

using MeshCodecParts::kIntMax;

MStatus damaged(const char* what)
{
    return MStatus(MS::kFailure, MString("mesh data: ") + what);
}

// --- shading-set members and curve keys carried through decode -------------------------

struct ShadingMembers : HostObject {
    // The carrier is a HostObject so that an MObject can take it from decode to check and apply;
    // it reports no real API type.
    MFn::Type apiType() const override { return MFn::kInvalid; }
    // The shape is held by name, because no scene node is at hand while decoding. The name is
    // looked up in the file by the check and in the scene graph by apply.
    struct Member {
        std::string shape;
        unsigned int instance = 0;
        // When set, the face list is not used by the check or by apply.
        bool whole = false;
        std::vector<int> faces;
    };
    std::vector<Member> members;
};

// Carries keys as plain time and value pairs until applyCurveKeys has a curve node to set them on.
struct CurveKeys : HostObject {
    MFn::Type apiType() const override { return MFn::kInvalid; }
    std::vector<AnimCurveNode::Key> keys;
};

// --- the "mesh" codec ---------------------------------------------------------------------

bool encodeMeshData(const MObject& data, std::string& payload)
{
    // The result is null when the data is no mesh geometry; the payload is then left as it was.
    auto g = data.as<MeshGeometry>();
    if (!g)
        return false;
    payload = MeshDataCodec::encode(*g);
    return true;
}

// The status is set by the decoder on success and on failure, so it is passed on untouched.
MObject decodeMeshData(const std::string& payload, MStatus* status)
{
    auto g = MeshDataCodec::decode(payload, status);
    return g ? MObject(g) : MObject();
}

bool encodeMeshNode(const NodeRecord& node, std::string& payload)
{
    // The alive test comes before the use of node.user, which is what ties the record to its shape
    // object.
    auto* shape = node.isAlive() ? dynamic_cast<MeshShapeNode*>(node.user) : nullptr;
    if (!shape)
        return false;
    // This is the geometry the shape stores. Edits kept over the history go into the separate
    // "meshEdits" payload.
    payload = MeshDataCodec::encode(*shape->storedGeometry());
    return true;
}

MStatus applyMeshNode(NodeRecord& node, const MObject& decoded)
{
    auto* shape = dynamic_cast<MeshShapeNode*>(node.user);
    auto g = decoded.as<MeshGeometry>();
    if (!shape || !g)
        return MStatus(MS::kInvalidParameter, "mesh data for a node that is no mesh");
    // A clone, so that later changes to the shape do not reach the decoded object. The shape is
    // told of the edit after the new geometry is in place.
    shape->storedGeometry() = g->clone();
    shape->geometryEdited();
    return MS::kSuccess;
}

// --- the "meshEdits" codec: edits a mesh shape keeps over its history --------------------

struct DecodedMeshEdits : HostObject {
    // Wraps the edits in a HostObject for the way through an MObject, as the carriers above do.
    MFn::Type apiType() const override { return MFn::kInvalid; }
    std::shared_ptr<MeshEdits> edits;
};

bool encodeMeshEditsNode(const NodeRecord& node, std::string& payload)
{
    auto* shape = node.isAlive() ? dynamic_cast<MeshShapeNode*>(node.user) : nullptr;
    // A shape without edits gives no payload, the same answer as for a node that is no mesh.
    if (!shape || shape->edits().empty())
        return false;
    payload = shape->edits().encode();
    return true;
}

MObject decodeMeshEdits(const std::string& payload, MStatus* status)
{
    auto out = std::make_shared<DecodedMeshEdits>();
    out->edits = MeshEdits::decode(payload, status);
    // Null edits mean damaged text, and the status already holds the message from
    // MeshEdits::decode.
    return out->edits ? MObject(out) : MObject();
}

MStatus applyMeshEdits(NodeRecord& node, const MObject& decoded)
{
    auto* shape = dynamic_cast<MeshShapeNode*>(node.user);
    auto data = decoded.as<DecodedMeshEdits>();
    if (!shape || !data || !data->edits)
        return MStatus(MS::kInvalidParameter, "mesh edits for a node that is no mesh");
    // Replaces the edits the shape had; the two are not merged. The value is copied, so the
    // decoded object stays independent.
    shape->edits() = *data->edits;
    shape->geometryEdited();
    return MS::kSuccess;
}

// --- the "shadingMembers" codec ---------------------------------------------------------------

bool encodeShadingNode(const NodeRecord& node, std::string& payload)
{
    auto* set = node.isAlive() ? dynamic_cast<ShadingSetNode*>(node.user) : nullptr;
    if (!set)
        return false;
    Writer w;
    // The count stands before the records, so the live members are counted in a first pass. Both
    // passes must use the same test, or the decoder would expect the wrong number of records: with
    // three members and one shape gone, 2 is written and two records follow.
    size_t live = 0;
    for (const auto& m : set->members())
        live += m.shape.lock() && m.shape.lock()->isLive();
    w.integer(static_cast<long long>(live));
    for (const auto& m : set->members()) {
        auto shape = m.shape.lock();
        if (!shape || !shape->isLive())
            continue;
        // The name is the link back to the shape, so it must be the one that apply can find in the
        // graph.
        w.text(shape->name.str());
        w.integer(m.instance);
        w.integer(m.whole ? 1 : 0);
        // The face count lets the decoder know where the next member begins. A member without
        // faces writes 0 here.
        w.integer(static_cast<long long>(m.faces.size()));
        for (int f : m.faces)
            w.integer(f);
    }
    payload = w.str();
    return true;
}

MObject decodeShadingMembers(const std::string& payload, MStatus* status)
{
    Reader r(payload);
    auto out = std::make_shared<ShadingMembers>();
    // Four is the size of the shortest member: name, instance, whole flag and a face count of 0.
    const size_t n = r.count(4);
    for (size_t i = 0; i < n && r.ok(); ++i) {
        ShadingMembers::Member m;
        m.shape = r.text();
        m.instance = static_cast<unsigned int>(r.integer(0, kIntMax));
        m.whole = r.integer(0, 1) == 1;
        const size_t faces = r.count(1);
        for (size_t k = 0; k < faces && r.ok(); ++k)
            m.faces.push_back(static_cast<int>(r.integer(0, kIntMax)));
        out->members.push_back(std::move(m));
    }
    // Text left over after the last member counts as damage, just like a failed read. No partial
    // list is returned.
    if (!r.ok() || !r.atEnd()) {
        setStatus(status, MStatus(MS::kFailure, "damaged shading-set members"));
        return MObject();
    }
    setStatus(status, MS::kSuccess);
    return MObject(out);
}

MStatus applyShadingMembers(NodeRecord& node, const MObject& decoded)
{
    auto members = decoded.as<ShadingMembers>();
    if (!members || !dynamic_cast<ShadingSetNode*>(node.user))
        return MStatus(MS::kInvalidParameter, "shading members for a node that is no shading set");
    // Holds the first failure. Later members are still applied after one fails, so an error here
    // does not mean that nothing changed.
    MStatus first = MS::kSuccess;
    for (const auto& m : members->members) {
        auto shape = HostScene::instance().graph().findNode(MString(m.shape));
        // A whole member is passed on as an empty face list, whatever faces the text carried.
        MStatus st = shape ? ShadingSetNode::forceElement(node.handle(), shape->handle(), m.instance,
                                                          m.whole ? std::vector<int>{} : m.faces)
                           : MStatus(MS::kNotFound, "no mesh named " + MString(m.shape));
        // A status tests true on success, so this stores a failure only while no earlier one is
        // held.
        if (!st && first)
            first = st;
    }
    return first;
}

// A member must be a mesh of the file and its faces faces of that mesh. A
// mesh whose geometry the file holds itself (no history feeds its "inMesh")
// is checked here, before the scene is touched; a mesh made by its history
// is only known once evaluated.
MStatus checkShadingMembers(const MObject& decoded, const SceneFile::FileLookup& file)
{
    // Data of another kind is left alone and passes.
    auto members = decoded.as<ShadingMembers>();
    if (!members)
        return MS::kSuccess;
    for (const auto& m : members->members) {
        // Every mesh shape of a file carries its own geometry's state.
        auto g = file.state(m.shape, "mesh").as<MeshGeometry>();
        if (!g)
            return MStatus(MS::kFailure, "no mesh named " + MString(m.shape) + " in the file");
        if (m.whole || file.fed(m.shape, "inMesh"))
            continue;
        // Only the upper end needs a test, since decoding reads faces from 0 up. A mesh of 6 faces
        // takes 0 to 5, and face 6 fails the check.
        for (int f : m.faces)
            if (f >= g->numPolygons())
                return MStatus(MS::kFailure, "face " + MString(std::to_string(f)) + " of " + MString(m.shape) +
                                                 " is not in its mesh (" + MString(std::to_string(g->numPolygons())) +
                                                 " faces)");
    }
    return MS::kSuccess;
}

// --- the "animCurveKeys" codec ------------------------------------------------------------------

bool encodeCurveNode(const NodeRecord& node, std::string& payload)
{
    auto* curve = node.isAlive() ? dynamic_cast<AnimCurveNode*>(node.user) : nullptr;
    if (!curve)
        return false;
    Writer w;
    // Keys go out as a count and then seconds and value, so the text does not depend on a time
    // unit setting.
    w.integer(static_cast<long long>(curve->keys().size()));
    for (const auto& k : curve->keys()) {
        w.real(k.seconds);
        w.real(k.value);
    }
    payload = w.str();
    return true;
}

MObject decodeCurveKeys(const std::string& payload, MStatus* status)
{
    Reader r(payload);
    auto out = std::make_shared<CurveKeys>();
    const size_t n = r.count(2);
    for (size_t i = 0; i < n && r.ok(); ++i) {
        const double t = r.real(), v = r.real();
        // One infinite or NaN number refuses the whole curve, and no key reaches the node.
        if (!std::isfinite(t) || !std::isfinite(v)) {
            setStatus(status, MStatus(MS::kFailure, "a key that is not a finite number"));
            return MObject();
        }
        out->keys.push_back({t, v});
    }
    // Both too little and too much text are refused here, after the keys have been read.
    if (!r.ok() || !r.atEnd()) {
        setStatus(status, MStatus(MS::kFailure, "damaged animation keys"));
        return MObject();
    }
    setStatus(status, MS::kSuccess);
    return MObject(out);
}

MStatus applyCurveKeys(NodeRecord& node, const MObject& decoded)
{
    auto keys = decoded.as<CurveKeys>();
    auto* curve = dynamic_cast<AnimCurveNode*>(node.user);
    if (!keys || !curve)
        return MStatus(MS::kInvalidParameter, "keys for a node that is no animation curve");
    // Times were written in seconds and must be given back in that unit.
    for (const auto& k : keys->keys)
        curve->setKey(MTime(k.seconds, MTime::kSeconds), k.value);
    // Done once after the last key, from the output plug, so that what depends on the curve sees
    // the complete set of keys.
    HostScene::instance().graph().propagateDirty(node, PlugKey{AnimCurveNode::output.as<AttributeDef>().get(), {}});
    return MS::kSuccess;
}

}  // namespace

std::string MeshDataCodec::encode(const MeshGeometry& g)
{
    // The order of the writes below is the format. A change here needs the same change in decode,
    // and a new tag if old text is no longer to be read.
    Writer w;
    w.word(kMeshTag);
    // The decoder reads three numbers for each counted vertex, so this count must agree with the
    // number of points written.
    w.integer(g.numVertices());
    for (const MPoint& p : g.points) {
        w.real(p.x);
        w.real(p.y);
        w.real(p.z);
    }
    w.integer(g.numPolygons());
    for (const MeshFace& f : g.faces) {
        w.integer(static_cast<long long>(f.verts.size()));
        for (int v : f.verts)
            w.integer(v);
        // Hole starts are positions in the corner list above, not vertex numbers. A face without
        // holes writes 0.
        w.integer(static_cast<long long>(f.holeStarts.size()));
        for (int h : f.holeStarts)
            w.integer(h);
    }
    w.integer(static_cast<long long>(g.uvSets.size()));
    for (const UVSet& s : g.uvSets) {
        MeshCodecParts::writeUVs(w, s);
        for (size_t f = 0; f < g.faces.size(); ++f) {
            // UV ids are written without counts, as the decoder knows the corners from the faces.
            // Missing ids are therefore filled with -1: a four-cornered face with ids 4 and 5
            // writes 4 5 -1 -1.
            const std::vector<int> none;
            const std::vector<int>& ids = f < s.ids.size() ? s.ids[f] : none;
            for (size_t c = 0; c < g.faces[f].verts.size(); ++c)
                w.integer(c < ids.size() ? ids[c] : -1);
        }
    }
    w.text(g.currentUVSet.str());
    w.integer(static_cast<long long>(g.colorSets.size()));
    for (const ColorSet& s : g.colorSets) {
        w.text(s.name.str());
        // The vertex count is passed in place of the set's own size, because decode reads colours
        // by that count.
        MeshCodecParts::writeColors(w, s, static_cast<size_t>(g.numVertices()));
    }
    w.text(g.currentColorSet.str());
    MeshCodecParts::writeNormals(w, g.explicitNormals);
    MeshCodecParts::writeHardEdges(w, g.hardEdges);
    MeshCodecParts::writeBlindData(w, g.blindData);
    // An end mark: text cut anywhere, even inside the last number, is seen.
    w.word(kEndTag);
    return w.str();
}

std::shared_ptr<MeshGeometry> MeshDataCodec::decode(const std::string& text, MStatus* status)
{
    Reader r(text);
    // Stores the message and gives the null result in one step, so the failure returns below
    // cannot forget the status.
    auto fail = [&](const char* what) {
        setStatus(status, damaged(what));
        return std::shared_ptr<MeshGeometry>();
    };
    r.expect(kMeshTag);
    if (!r.ok())
        return fail("not mesh data of this host");
    auto g = std::make_shared<MeshGeometry>();
    const size_t nv = r.count(3);
    for (size_t i = 0; i < nv && r.ok(); ++i) {
        const double x = r.real(), y = r.real(), z = r.real();
        g->points.push_back(MPoint(x, y, z));
    }
    // The highest legal vertex index. For a mesh without vertices it is -1, which leaves no legal
    // index for a corner.
    const long long lastVertex = static_cast<long long>(nv) - 1;
    const size_t nf = r.count(2);
    for (size_t f = 0; f < nf && r.ok(); ++f) {
        MeshFace face;
        const size_t corners = r.count(1);
        if (corners < 3)
            return fail("a face with fewer than three corners");
        for (size_t c = 0; c < corners && r.ok(); ++c)
            face.verts.push_back(static_cast<int>(r.integer(0, lastVertex)));
        const size_t holes = r.count(1);
        // In a face of 10 corners the first hole may start from 3 to 7. If it starts at 4,
        // previous becomes 6 and the next hole can start only at 7, giving loops 0-3, 4-6 and 7-9.
        long long previous = 2;  // the outer loop has three corners at least
        for (size_t h = 0; h < holes && r.ok(); ++h) {
            // Each loop has three corners at least.
            const long long start = r.integer(previous + 1, static_cast<long long>(corners) - 3);
            face.holeStarts.push_back(static_cast<int>(start));
            previous = start + 2;
        }
        g->faces.push_back(std::move(face));
    }
    // Stops before the UV sets, whose layout follows from the faces just read.
    if (!r.ok())
        return fail("bad points or faces");
    const size_t nuv = r.count(2);
    for (size_t s = 0; s < nuv && r.ok(); ++s) {
        UVSet set;
        const size_t n = MeshCodecParts::readUVs(r, set);
        // One id per corner in face order, matching encode. The largest id is one less than the UV
        // count, and -1 marks a corner without a UV.
        for (const MeshFace& face : g->faces) {
            std::vector<int> ids;
            for (size_t c = 0; c < face.verts.size() && r.ok(); ++c)
                ids.push_back(static_cast<int>(r.integer(-1, static_cast<long long>(n) - 1)));
            set.ids.push_back(std::move(ids));
        }
        g->uvSets.push_back(std::move(set));
    }
    g->currentUVSet = MString(r.text());
    const size_t ncs = r.count(2);
    for (size_t s = 0; s < ncs && r.ok(); ++s) {
        ColorSet set;
        set.name = MString(r.text());
        // Colours are read for nv vertices, the count encode used when writing them.
        MeshCodecParts::readColors(r, set, nv, MColor(-1.0f, -1.0f, -1.0f, -1.0f));
        g->colorSets.push_back(std::move(set));
    }
    g->currentColorSet = MString(r.text());
    // These parts refer to vertices and faces by number, so the limits found above are handed down
    // to be checked while reading.
    MeshCodecParts::readNormals(r, g->explicitNormals, lastVertex);
    MeshCodecParts::readHardEdges(r, g->hardEdges, lastVertex);
    MeshCodecParts::readBlindData(r, g->blindData, static_cast<long long>(nf) - 1, lastVertex);
    r.expect(kEndTag);
    // The end mark must be the last thing in the text. Up to here a failed read has just ended the
    // loops, and this test turns it into an error.
    if (!r.ok() || !r.atEnd())
        return fail("damaged or truncated");
    setStatus(status, MS::kSuccess);
    return g;
}

void installMeshDataCodecs()
{
    SceneFile::DataCodec mesh;
    // checkShadingMembers asks the file for state under this same name, so the two must be changed
    // together.
    mesh.name = "mesh";
    // This codec also handles mesh data held in plugs, hence the plain encode function. The three
    // below set only node functions beside decode.
    mesh.encode = &encodeMeshData;
    mesh.decode = &decodeMeshData;
    mesh.encodeNode = &encodeMeshNode;
    mesh.applyNode = &applyMeshNode;
    SceneFile::addDataCodec(mesh);
    SceneFile::DataCodec edits;
    edits.name = "meshEdits";
    edits.decode = &decodeMeshEdits;
    edits.encodeNode = &encodeMeshEditsNode;
    edits.applyNode = &applyMeshEdits;
    SceneFile::addDataCodec(edits);
    SceneFile::DataCodec shading;
    shading.name = "shadingMembers";
    shading.decode = &decodeShadingMembers;
    shading.encodeNode = &encodeShadingNode;
    shading.applyNode = &applyShadingMembers;
    // The only codec here with a check, since its payload names other nodes of the file whose data
    // must fit.
    shading.checkNode = &checkShadingMembers;
    SceneFile::addDataCodec(shading);
    SceneFile::DataCodec keys;
    keys.name = "animCurveKeys";
    keys.decode = &decodeCurveKeys;
    keys.encodeNode = &encodeCurveNode;
    keys.applyNode = &applyCurveKeys;
    SceneFile::addDataCodec(keys);
}

}  // namespace zykhost
