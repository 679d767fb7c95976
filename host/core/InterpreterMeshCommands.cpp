// The interpreter's mesh commands: primitives, measuring, subdividing and
// blind data.
#include "host/core/Interpreter.h"
#include "host/core/InterpreterHelpers.h"

#include "host/MDagPath.h"
#include "host/MFnMesh.h"
#include "host/MGlobal.h"
#include "host/core/ApiNumbering.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/MeshComponents.h"
#include "host/core/MeshDataCodec.h"
#include "host/core/MeshHistory.h"
#include "host/core/MeshShapeNode.h"
#include "host/core/ObjFile.h"
#include "host/core/PlugPath.h"
#include "host/core/PolyPrimitives.h"
#include "host/core/PolySubdivide.h"
#include "host/core/ShadingNodes.h"

#include <cmath>
#include <map>
#include <set>

namespace zykhost {

namespace {

using Args = Interpreter::Args;
using NodeList = std::vector<std::shared_ptr<NodeRecord>>;

// --- primitives ------------------------------------------------------------------------

// A transform with a mesh shape below it ("pCube1" / "pCubeShape1") holding
// `geometry`, in the default shading set, selected. Gives the transform.
std::shared_ptr<NodeRecord> makeMeshObject(const MString& name, const std::shared_ptr<MeshGeometry>& geometry,
                                           MStatus& st)
{
    // The node asked for is the shape; the transform above it comes with it and is fetched through
    // dagParents further down.
    auto shape = createHostNode("mesh", name, nullptr, &st);
    if (!shape)
        return nullptr;
    // The cast is unchecked: it holds as long as nodes of type "mesh" carry a MeshShapeNode in
    // `user`. Assigning through storedGeometry tells the node nothing, so geometryEdited has to
    // follow; cmdPolySubdivideFacet uses the same pair for its in-place change.
    auto* mesh = static_cast<MeshShapeNode*>(shape->user);
    mesh->storedGeometry() = geometry;
    mesh->geometryEdited();
    // The empty list puts the whole shape in the set, where extendShading passes face numbers
    // instead. A scene without initialShadingGroup is no error; this step is then skipped.
    if (auto sg = HostScene::instance().graph().findNode("initialShadingGroup"))
        ShadingSetNode::forceElement(sg->handle(), shape->handle(), 0, {});
    auto xf = shape->dagParents.front().lock();
    selectOnly(xf);
    return xf;
}

// Subdivision counts of the primitives are kept small enough for a test host.
constexpr int kMaxPrimitiveDivisions = 1000;

// Reads a size into `value`, which the caller fills with the default first: without the flag it
// stays as it was, and the default then passes through the same check. Zero and negative sizes are
// refused, so `-w 0` ends in "-w must be a positive size".
MStatus readSize(const MArgDatabase& db, const char* flag, double& value, const char* command)
{
    db.getFlagArgument(flag, 0, value);
    // NaN compares false with everything, so `value <= 0.0` alone would let it through; isfinite
    // stops it along with the infinities.
    if (!std::isfinite(value) || value <= 0.0)
        return fail(command, MString(flag) + " must be a positive size");
    return MS::kSuccess;
}

// Works as readSize does, for counts, with `least` set by the shape: 1 for the cube and plane, 3
// segments and 2 rings for the sphere. The upper bound holds per flag, so a plane may still reach
// 1000 by 1000, a million quads.
MStatus readCount(const MArgDatabase& db, const char* flag, int& value, int least, const char* command)
{
    db.getFlagArgument(flag, 0, value);
    if (value < least || value > kMaxPrimitiveDivisions)
        return fail(command, MString(flag) + " must lie between " + MString(std::to_string(least)) + " and " +
                                 MString(std::to_string(kMaxPrimitiveDivisions)));
    return MS::kSuccess;
}

// The flags every primitive takes besides its sizes: -n names the
// transform, -ch (construction history) is accepted and has no effect.
void addObjectFlags(MSyntax& s)
{
    s.addFlag("-n", "-name", MSyntax::kString);
    s.addFlag("-ch", "-constructionHistory", MSyntax::kBoolean);
}

// Makes the primitive's mesh object, named by -n or `defaultName`, and
// gives its transform and shape names.
MStatus makePrimitive(const MArgDatabase& db, const char* defaultName, const std::shared_ptr<MeshGeometry>& geometry,
                      const char* command, CommandResult& result)
{
    MString name(defaultName);
    db.getFlagArgument("-n", 0, name);
    MStatus st;
    auto xf = makeMeshObject(name, geometry, st);
    if (!xf)
        return fail(command, "the mesh was not made: " + st.description());
    result.kind = CommandResult::Kind::StringArray;
    result.strings = {xf->name};
    if (auto shape = meshShapeOf(xf))
        result.strings.push_back(shape->name);
    return MS::kSuccess;
}

// The command body looks its values up by the short flag, so a short name changed here must change
// in cmdPolyCube as well; the same goes for the other syntax functions and their commands.
MSyntax polyCubeSyntax()
{
    MSyntax s;
    s.addFlag("-w", "-width", MSyntax::kDouble);
    s.addFlag("-h", "-height", MSyntax::kDouble);
    s.addFlag("-d", "-depth", MSyntax::kDouble);
    s.addFlag("-sx", "-subdivisionsX", MSyntax::kUnsigned);
    s.addFlag("-sy", "-subdivisionsY", MSyntax::kUnsigned);
    s.addFlag("-sz", "-subdivisionsZ", MSyntax::kUnsigned);
    addObjectFlags(s);
    return s;
}

// polyCube [-w -h -d] [-sx -sy -sz] [-n name]: a box centred at the origin,
// 1 by 1 by 1 with one quad per side by default. Gives the transform and
// shape names.
MStatus cmdPolyCube(Interpreter& in, const Args& args, CommandResult& result)
{
    const char* const command = "polyCube";
    MArgDatabase db;
    MStatus st = in.parse(command, args, db);
    if (!st)
        return st;
    double w = 1.0, h = 1.0, d = 1.0;
    int sx = 1, sy = 1, sz = 1;
    // Each reader stores its status in `st` and || stops at the first refusal, so the message
    // returned is about the first bad flag in this order: `-w 0 -sx 0` is refused for -w. Nothing
    // has been added to the scene by then.
    if (!(st = readSize(db, "-w", w, command)) || !(st = readSize(db, "-h", h, command)) ||
        !(st = readSize(db, "-d", d, command)) || !(st = readCount(db, "-sx", sx, 1, command)) ||
        !(st = readCount(db, "-sy", sy, 1, command)) || !(st = readCount(db, "-sz", sz, 1, command)))
        return st;
    return makePrimitive(db, "pCube1", PolyPrimitives::box(w, h, d, sx, sy, sz), command, result);
}

MSyntax polyPlaneSyntax()
{
    MSyntax s;
    s.addFlag("-w", "-width", MSyntax::kDouble);
    s.addFlag("-h", "-height", MSyntax::kDouble);
    s.addFlag("-sx", "-subdivisionsX", MSyntax::kUnsigned);
    s.addFlag("-sy", "-subdivisionsY", MSyntax::kUnsigned);
    addObjectFlags(s);
    return s;
}

// polyPlane [-w -h] [-sx -sy] [-n name]: a plane in XZ facing +Y, 1 by 1 with
// one quad by default (-h and -sy run along z).
MStatus cmdPolyPlane(Interpreter& in, const Args& args, CommandResult& result)
{
    const char* const command = "polyPlane";
    MArgDatabase db;
    MStatus st = in.parse(command, args, db);
    if (!st)
        return st;
    double w = 1.0, h = 1.0;
    int sx = 1, sy = 1;
    if (!(st = readSize(db, "-w", w, command)) || !(st = readSize(db, "-h", h, command)) ||
        !(st = readCount(db, "-sx", sx, 1, command)) || !(st = readCount(db, "-sy", sy, 1, command)))
        return st;
    return makePrimitive(db, "pPlane1", PolyPrimitives::plane(w, h, sx, sy), command, result);
}

MSyntax polySphereSyntax()
{
    MSyntax s;
    s.addFlag("-r", "-radius", MSyntax::kDouble);
    s.addFlag("-sx", "-subdivisionsX", MSyntax::kUnsigned);
    s.addFlag("-sy", "-subdivisionsY", MSyntax::kUnsigned);
    addObjectFlags(s);
    return s;
}

// polySphere [-r radius] [-sx segments] [-sy rings] [-n name]: radius 1,
// 12 segments around Y and 8 rings by default.
MStatus cmdPolySphere(Interpreter& in, const Args& args, CommandResult& result)
{
    const char* const command = "polySphere";
    MArgDatabase db;
    MStatus st = in.parse(command, args, db);
    if (!st)
        return st;
    double r = 1.0;
    int sx = 12, sy = 8;
    if (!(st = readSize(db, "-r", r, command)) || !(st = readCount(db, "-sx", sx, 3, command)) ||
        !(st = readCount(db, "-sy", sy, 2, command)))
        return st;
    return makePrimitive(db, "pSphere1", PolyPrimitives::sphere(r, sx, sy), command, result);
}

// --- polyEvaluate ---------------------------------------------------------------------------

// The faces a word names on its shape (all for a whole node).
std::vector<int> facesOf(const MeshWord& w, const MeshGeometry& g)
{
    // A face word gives its own indices as parsed. A whole node expands to 0 up to numPolygons() -
    // 1, and another kind, such as a vertex word, gives an empty list without an error;
    // cmdPolySubdivideFacet therefore refuses vertex words itself.
    if (w.kind == MeshWord::Kind::Face)
        return w.indices;
    std::vector<int> all;
    if (w.kind == MeshWord::Kind::Whole)
        for (int f = 0; f < g.numPolygons(); ++f)
            all.push_back(f);
    return all;
}

// polyEvaluate [-v] [-e] [-f] [-t] [-a] [-wa] [-ae] objects: one number per
// flag, in the order the flags are given: counts of vertices, edges, faces
// and triangles, and the object-space (-a) and world-space (-wa) area of the
// faces named (all faces of a node; every mesh below a transform).
MStatus cmdPolyEvaluate(Interpreter&, const Args& args, CommandResult& result)
{
    // The flags are read by hand because the answer follows the order they were typed in: `wanted`
    // keeps that order, and a flag given twice yields its number twice.
    std::vector<std::string> wanted;
    MStringArray names;
    for (const ScriptWord& w : args) {
        const std::string& t = w.text;
        // A word counts as a flag only if it is unquoted and a letter follows the dash, so a
        // quoted "-v", a lone dash and -1 all go to the names. The unsigned char cast is needed
        // because isalpha is undefined for negative char values.
        if (w.quoted || t.size() < 2 || t[0] != '-' || !std::isalpha(static_cast<unsigned char>(t[1]))) {
            names.append(MString(t));
            continue;
        }
        if (t == "-ae" || t == "-accurateEvaluation")
            continue;
        if (t == "-v" || t == "-vertex")
            wanted.push_back("v");
        else if (t == "-e" || t == "-edge")
            wanted.push_back("e");
        else if (t == "-f" || t == "-face")
            wanted.push_back("f");
        else if (t == "-t" || t == "-triangle")
            wanted.push_back("t");
        else if (t == "-a" || t == "-area")
            wanted.push_back("a");
        else if (t == "-wa" || t == "-worldArea")
            wanted.push_back("wa");
        else
            return fail("polyEvaluate", "Invalid flag '" + MString(t) + "'");
    }
    if (wanted.empty())
        return fail("polyEvaluate", "name what to evaluate (-v, -e, -f, -t, -a or -wa)");
    if (names.length() == 0) {
        MStringArray selected;
        MSelectionList sel;
        MGlobal::getActiveSelectionList(sel);
        sel.getSelectionStrings(selected);
        names = selected;
    }
    if (names.length() == 0)
        return fail("polyEvaluate", "no object named or selected");
    // One total per key runs over all the words and shapes. Words are not merged, so naming a mesh
    // twice doubles its numbers.
    std::map<std::string, double> totals;
    for (unsigned int i = 0; i < names.length(); ++i) {
        MeshWord word;
        MStatus st = parseMeshWord(names[i], word);
        if (!st)
            return fail("polyEvaluate", st.description());
        // A whole node may be a transform, which stands for the meshes below it; a component word
        // is tied to one shape. An empty list means the node holds no mesh, and that refuses the
        // command before any result is set.
        const NodeList shapes = word.kind == MeshWord::Kind::Whole ? meshShapesBelow(word.node) : NodeList{word.shape};
        if (shapes.empty())
            return fail("polyEvaluate", names[i] + " is not a mesh");
        for (const auto& shape : shapes) {
            // The function set is built on a DAG path rather than the bare node because
            // world-space areas depend on the transforms above the shape.
            MDagPath path;
            MDagPath::getAPathTo(shape->handle(), path);
            MFnMesh fn(path);
            auto g = fn.geometry(&st);
            if (!g)
                return fail("polyEvaluate", st.description());
            // Vertices and edges are counted for the whole shape, even if the word names a few
            // faces; faces, triangles and areas below cover just the faces facesOf gives. Naming
            // one face of a default cube thus gives 1 for -f but 12 for -e.
            totals["v"] += g->numVertices();
            totals["e"] += static_cast<double>(g->edges().size());
            for (int f : facesOf(word, *g)) {
                totals["f"] += 1.0;
                totals["t"] += static_cast<double>(g->triangles(f).size());
                double area = 0.0;
                fn.getPolygonArea(f, area, MSpace::kObject);
                totals["a"] += area;
                fn.getPolygonArea(f, area, MSpace::kWorld);
                totals["wa"] += area;
            }
        }
    }
    // Counts travel as doubles next to the areas. An untouched `polyCube -w 2` has sides of area
    // 2, 2, 2, 2, 1 and 1, so `-a -f` gives {10, 6} and `-f -a` gives {6, 10}.
    result.kind = CommandResult::Kind::DoubleArray;
    for (const std::string& w : wanted)
        result.doubles.push_back(totals[w]);
    return MS::kSuccess;
}

// --- polySubdivideFacet ----------------------------------------------------------------------

MSyntax polySubdivideFacetSyntax()
{
    MSyntax s;
    s.addFlag("-ch", "-constructionHistory", MSyntax::kBoolean);
    s.addFlag("-cch", "-caching", MSyntax::kBoolean);
    s.addFlag("-dv", "-divisions", MSyntax::kUnsigned);
    s.addFlag("-m", "-mode", MSyntax::kUnsigned);
    s.addFlag("-n", "-name", MSyntax::kString);
    s.setObjectType(MSyntax::kStringObjects, 0);
    return s;
}

// Shading sets that hold a split face by faces take its new faces too.
void extendShading(const std::shared_ptr<NodeRecord>& shape, const std::vector<int>& faces,
                   const SubdivisionResult& made)
{
    for (const auto& n : HostScene::instance().graph().nodes()) {
        auto* set = n->isLive() ? dynamic_cast<ShadingSetNode*>(n->user) : nullptr;
        if (!set)
            continue;
        std::vector<int> added;
        // faces[i] and made.faces[i] belong together, so `made` must come from a subdivideFaces
        // call on this same list. The first piece is left out as the one the set already holds;
        // each made.faces[i] needs at least one entry, or begin() + 1 is out of range.
        for (size_t i = 0; i < faces.size(); ++i)
            if (set->contains(*shape, 0, faces[i]))
                added.insert(added.end(), made.faces[i].begin() + 1, made.faces[i].end());
        if (!added.empty())
            ShadingSetNode::forceElement(n->handle(), shape->handle(), 0, added);
    }
}

// polySubdivideFacet [-ch true] [-dv n] faces...: each listed face is split
// into quads n times (1 by default). With history (the default) a
// "polySubdFace" node (host type 423) goes in front of the mesh; without,
// the mesh is changed in place. Gives the node's name (or the shape's).
MStatus cmdPolySubdivideFacet(Interpreter& in, const Args& args, CommandResult& result)
{
    MArgDatabase db;
    MStatus st = in.parse("polySubdivideFacet", args, db);
    if (!st)
        return st;
    int divisions = 1;
    db.getFlagArgument("-dv", 0, divisions);
    if (divisions < 0 || divisions > kMaxDivisions)
        return fail("polySubdivideFacet", "-divisions runs from 0 to " + MString(std::to_string(kMaxDivisions)));
    int mode = 0;
    // Naming mode 0 outright is the same as leaving the flag out; another mode is refused rather
    // than quietly treated as quads.
    if (db.getFlagArgument("-m", 0, mode) && mode != 0)
        return MStatus(MS::kNotImplemented, "polySubdivideFacet: only the quad mode (0) is supported by this host");
    bool history = true;
    db.getFlagArgument("-ch", 0, history);
    MStringArray names;
    db.getObjects(names);
    if (names.length() == 0) {
        MSelectionList sel;
        MGlobal::getActiveSelectionList(sel);
        sel.getSelectionStrings(names);
    }
    if (names.length() == 0)
        return fail("polySubdivideFacet", "no faces named or selected");
    // Faces per shape (each once), in the order the shapes are first named.
    std::vector<std::pair<std::shared_ptr<NodeRecord>, std::vector<int>>> work;
    // Runs parallel to `work`: named[k] holds the faces already taken for work[k], so a new shape
    // must be added to both at once. With f[0:2] and then f[2:3] of one mesh, face 2 is dropped
    // the second time and the list becomes 0, 1, 2, 3.
    std::vector<std::set<int>> named;
    for (unsigned int i = 0; i < names.length(); ++i) {
        MeshWord word;
        st = parseMeshWord(names[i], word);
        if (!st)
            return fail("polySubdivideFacet", st.description());
        if (!word.shape || word.kind == MeshWord::Kind::Vertex)
            return fail("polySubdivideFacet", names[i] + " names no faces of a mesh");
        auto g = meshGeometryOf(word.shape->handle());
        auto slot = std::find_if(work.begin(), work.end(), [&](const auto& e) { return e.first == word.shape; });
        if (slot == work.end()) {
            // insert may move the vector's storage, so `slot` is taken afresh from its return
            // value; the index computed below relies on it.
            slot = work.insert(work.end(), {word.shape, {}});
            named.emplace_back();
        }
        std::set<int>& seen = named[static_cast<size_t>(slot - work.begin())];
        for (int f : facesOf(word, *g))
            if (seen.insert(f).second)
                slot->second.push_back(f);
    }
    HostScene& scene = HostScene::instance();
    result.kind = CommandResult::Kind::StringArray;
    for (auto& [shape, faces] : work) {
        // Typed order no longer matters from here on: the trial, the node's faceList text and
        // extendShading all get this one sorted list, and the pieces in `made` are matched to it
        // by position.
        std::sort(faces.begin(), faces.end());
        auto* mesh = static_cast<MeshShapeNode*>(shape->user);
        // Checked on a copy first: a refused face changes nothing.
        auto trial = mesh->currentGeometry()->clone();
        SubdivisionResult made;
        st = subdivideFaces(*trial, faces, divisions, &made);
        if (!st)
            return fail("polySubdivideFacet", shape->name + ": " + st.description());
        // The in-place change needs both: history switched off and none there already. A mesh that
        // has history gets a node in either case, so `-ch false` is then answered with a node name
        // instead of the shape's.
        if (!history && !hasMeshHistory(shape)) {
            mesh->storedGeometry() = trial;
            mesh->geometryEdited();
            result.strings.push_back(shape->name);
        } else {
            MString name("polySubdFace1");
            db.getFlagArgument("-n", 0, name);
            auto node = scene.graph().createNode(scene.types().find(MString("polySubdFace")), name, nullptr, &st);
            if (!node)
                return fail("polySubdivideFacet", "the history node was not made: " + st.description());
            // The node gets its division count and face list before it is put in front of the
            // mesh, so it is complete by the time the mesh reads its geometry through it.
            MPlug(node->handle(), SubdivideFacetNode::divisions).setValue(divisions);
            MPlug(node->handle(), SubdivideFacetNode::faceList).setValue(MString(subdivideFaceListText(faces)));
            st = insertMeshHistory(shape, node, "inputPolymesh", "output");
            if (!st)
                return fail("polySubdivideFacet", shape->name + ": " + st.description());
            result.strings.push_back(node->name);
        }
        extendShading(shape, faces, made);
    }
    return MS::kSuccess;
}

// --- blind data ---------------------------------------------------------------------------------

MSyntax blindDataTypeSyntax()
{
    MSyntax s;
    s.addFlag("-id", "-id", MSyntax::kLong);
    s.addFlag("-dt", "-dataType", MSyntax::kString);
    s.addFlag("-ldn", "-longDataName", MSyntax::kString);
    s.addFlag("-sdn", "-shortDataName", MSyntax::kString);
    s.addFlag("-q", "-query");
    return s;
}

// blindDataType -id N -dataType "int" -longDataName "ln" -shortDataName "sn"
// declares a type of one value; `blindDataType -q -id N` gives {N} when the
// type exists and an empty array otherwise.
MStatus cmdBlindDataType(Interpreter& in, const Args& args, CommandResult& result)
{
    MArgDatabase db;
    MStatus st = in.parse("blindDataType", args, db);
    if (!st)
        return st;
    int id = 0;
    if (!db.getFlagArgument("-id", 0, id))
        return fail("blindDataType", "-id is needed");
    auto& types = in.blindDataTypes();
    // The query returns before the declaration flags are looked at, so it needs neither -dt nor
    // -ldn.
    if (db.isFlagSet("-q")) {
        result.kind = CommandResult::Kind::IntArray;
        if (types.count(id))
            result.ints = {id};
        return MS::kSuccess;
    }
    // Filled as a local and stored at the very end, so a refused declaration leaves the table as
    // it was.
    Interpreter::BlindDataType type;
    type.id = id;
    if (!db.getFlagArgument("-dt", 0, type.dataType) || !db.getFlagArgument("-ldn", 0, type.longName))
        return fail("blindDataType", "-dataType and -longDataName are needed");
    if (!db.getFlagArgument("-sdn", 0, type.shortName))
        type.shortName = type.longName;
    // cmdPolyBlindData picks the value flag and the setter by these four words; a type added here
    // needs handling in both places there, or its values would be refused.
    const MString t = type.dataType;
    if (t != "int" && t != "float" && t != "double" && t != "boolean")
        return fail("blindDataType", "the data type is int, float, double or boolean, not \"" + t + "\"");
    if (type.longName.isEmpty())
        return fail("blindDataType", "the long data name is empty");
    // An id is declared once: even an identical second declaration is refused, so a script that
    // may run twice should ask with -q first.
    if (types.count(id))
        return fail("blindDataType", "a blind data type with id " + MString(std::to_string(id)) + " exists");
    types[id] = type;
    return MS::kSuccess;
}

MSyntax polyBlindDataSyntax()
{
    MSyntax s;
    s.addFlag("-id", "-typeId", MSyntax::kLong);
    s.addFlag("-at", "-associationType", MSyntax::kString);
    s.addFlag("-ldn", "-longDataName", MSyntax::kString);
    s.addFlag("-sdn", "-shortDataName", MSyntax::kString);
    s.addFlag("-ind", "-intData", MSyntax::kLong);
    s.addFlag("-dbd", "-doubleData", MSyntax::kDouble);
    s.addFlag("-bd", "-booleanData", MSyntax::kBoolean);
    s.setObjectType(MSyntax::kStringObjects, 0);
    return s;
}

// polyBlindData -id N -associationType "face"|"vertex" -ldn "name"
// (-ind i | -dbd d | -bd b) components...: writes the value for every
// component named (a whole mesh: all its faces or vertices). The type must
// be declared with blindDataType and the name must be its long or short name.
MStatus cmdPolyBlindData(Interpreter& in, const Args& args, CommandResult&)
{
    MArgDatabase db;
    MStatus st = in.parse("polyBlindData", args, db);
    if (!st)
        return st;
    int id = 0;
    MString association, name;
    if (!db.getFlagArgument("-id", 0, id) || !db.getFlagArgument("-at", 0, association))
        return fail("polyBlindData", "-typeId and -associationType are needed");
    // Either flag will do and either may carry the long or the short name, since the comparison
    // below does not ask which flag was used. -ldn wins if both are given.
    if (!db.getFlagArgument("-ldn", 0, name) && !db.getFlagArgument("-sdn", 0, name))
        return fail("polyBlindData", "a data name is needed");
    const auto type = in.blindDataTypes().find(id);
    if (type == in.blindDataTypes().end())
        return fail("polyBlindData", "blind data type " + MString(std::to_string(id)) + " is not declared");
    if (name != type->second.longName && name != type->second.shortName)
        return fail("polyBlindData", "type " + MString(std::to_string(id)) + " has no value named \"" + name + "\"");
    // The two variables serve different ends: `kind` is compared with the parsed words, `compType`
    // goes to MFnMesh. `compType` is renumbered once chosen, so it must not be compared with MFn
    // constants after that.
    MFn::Type compType;
    MeshWord::Kind kind;
    if (association == "face") {
        compType = MFn::kMeshPolygonComponent;
        kind = MeshWord::Kind::Face;
    } else if (association == "vertex") {
        compType = MFn::kMeshVertComponent;
        kind = MeshWord::Kind::Vertex;
    } else {
        return MStatus(MS::kNotImplemented,
                       "polyBlindData: only face and vertex blind data are supported by this host, not \"" +
                           association + "\"");
    }
    // MFnMesh takes component types as the loaded plug-in's API numbers them.
    compType = static_cast<MFn::Type>(ApiNumbering::typeToApi(compType));
    const MString& dataType = type->second.dataType;
    double value = 0.0;
    int intValue = 0;
    bool boolValue = false;
    // The value must come with the flag of the declared type, so an "int" type given only `-dbd
    // 2.5` ends in the refusal. The float and double branch is empty because getFlagArgument has
    // already written into `value`.
    if (dataType == "int" && db.getFlagArgument("-ind", 0, intValue))
        value = intValue;
    else if ((dataType == "float" || dataType == "double") && db.getFlagArgument("-dbd", 0, value)) {
    } else if (dataType == "boolean" && db.getFlagArgument("-bd", 0, boolValue))
        value = boolValue ? 1.0 : 0.0;
    else
        return fail("polyBlindData", "give the value with the flag of the type's data (" + dataType + ")");
    MStringArray names;
    db.getObjects(names);
    if (names.length() == 0)
        return fail("polyBlindData", "no components named");
    // All words are checked before anything is written.
    std::vector<std::pair<std::shared_ptr<NodeRecord>, std::vector<int>>> work;
    for (unsigned int i = 0; i < names.length(); ++i) {
        MeshWord word;
        st = parseMeshWord(names[i], word);
        if (!st)
            return fail("polyBlindData", st.description());
        if (!word.shape)
            return fail("polyBlindData", names[i] + " is not a mesh");
        // A whole mesh fits either association; a component word has to match it, so a vertex word
        // with -at "face" is refused.
        if (word.kind != MeshWord::Kind::Whole && word.kind != kind)
            return fail("polyBlindData", names[i] + " is not a " + association + " component");
        std::vector<int> ids = word.indices;
        if (word.kind == MeshWord::Kind::Whole) {
            auto g = meshGeometryOf(word.shape->handle());
            const int count = kind == MeshWord::Kind::Face ? g->numPolygons() : g->numVertices();
            for (int k = 0; k < count; ++k)
                ids.push_back(k);
        }
        work.push_back({word.shape, ids});
    }
    for (const auto& [shape, ids] : work) {
        MFnMesh fn(shape->handle());
        // Stored under the long name even if the caller gave the short one, so both spellings
        // reach the same data.
        const MString& stored = type->second.longName;
        MIntArray comps;
        for (int c : ids)
            comps.append(c);
        // Booleans share the int store as 0 or 1. The int has passed through a double on the way,
        // which holds each 32-bit integer exactly, so wholeNumber gets the value back unchanged.
        // `data` is filled to the length of `comps`, one value per component.
        if (dataType == "int" || dataType == "boolean") {
            MIntArray data;
            for (size_t k = 0; k < ids.size(); ++k)
                data.append(wholeNumber<int>(value));
            st = fn.setIntBlindData(comps, compType, id, stored, data);
        } else if (dataType == "float") {
            MFloatArray data;
            for (size_t k = 0; k < ids.size(); ++k)
                data.append(static_cast<float>(value));
            st = fn.setFloatBlindData(comps, compType, id, stored, data);
        } else {
            // Doubles are written one component at a time; after a failure the remaining ones are
            // skipped and that first error is the one reported.
            for (int c : ids)
                if (st)
                    st = fn.setDoubleBlindData(c, compType, id, stored, value);
        }
        if (!st)
            return fail("polyBlindData", shape->name + ": " + st.description());
    }
    return MS::kSuccess;
}

}  // namespace

void addMeshCommands(Interpreter& in)
{
    // The node type has to be registered before a script can run polySubdivideFacet, which looks
    // up "polySubdFace" by name. polyEvaluate gets no syntax because it reads its raw words
    // itself; the others go through in.parse.
    registerSubdivideFacetType();
    installObjFileHandlers();
    installMeshDataCodecs();
    in.addBuiltin("polyCube", cmdPolyCube, polyCubeSyntax, true);
    in.addBuiltin("polyPlane", cmdPolyPlane, polyPlaneSyntax, true);
    in.addBuiltin("polySphere", cmdPolySphere, polySphereSyntax, true);
    in.addBuiltin("polyEvaluate", cmdPolyEvaluate, nullptr);
    in.addBuiltin("polySubdivideFacet", cmdPolySubdivideFacet, polySubdivideFacetSyntax);
    in.addBuiltin("blindDataType", cmdBlindDataType, blindDataTypeSyntax);
    in.addBuiltin("polyBlindData", cmdPolyBlindData, polyBlindDataSyntax);
}

}  // namespace zykhost
