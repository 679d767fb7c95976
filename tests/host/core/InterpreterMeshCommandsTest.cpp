/*
 * Drives the polygon commands as text and checks the meshes they leave behind. After running a
 * command, a test looks the shape up again by name and reads its geometry, shading or blind data.
 * Meshes are mostly judged as a whole, by being closed and by their enclosed volume, so that gaps,
 * doubled faces or wrong winding show without listing vertices. Blind data needs an order of
 * calls: blindDataType has to declare an id before polyBlindData may write values under it.
 */
#include "host/HostTestNodes.h"

#include "host/MDagPath.h"
#include "host/MFnMesh.h"
#include "host/MGlobal.h"
#include "host/MPlugArray.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/Interpreter.h"
#include "host/core/MeshGeometry.h"

#include <cmath>
#include <map>
#include <set>

namespace {

// Looks the shape up anew on each call, so that a test sees the mesh as the latest command left
// it. The name must be that of an existing shape, as no status is checked here.
MFnMesh meshFn(const char* name)
{
    MSelectionList list;
    list.add(name);
    MDagPath path;
    list.getDagPath(0, path);
    return MFnMesh(path);
}

double enclosedVolume(const zykhost::MeshGeometry& g)
{
    // Divergence theorem over the faces' triangles (normals pointing out).
    double v = 0.0;
    for (int f = 0; f < g.numPolygons(); ++f)
        for (const auto& t : g.triangles(f)) {
            const MPoint& a = g.points[g.faces[f].verts[t[0]]];
            const MPoint& b = g.points[g.faces[f].verts[t[1]]];
            const MPoint& c = g.points[g.faces[f].verts[t[2]]];
            // Adds the signed volume of the tetrahedron between the origin and the triangle, a .
            // (b x c) / 6. On a closed mesh the parts outside the solid cancel, so the origin may
            // lie anywhere; faces wound inwards would make the total negative.
            v += (MVector(a.x, a.y, a.z) * (MVector(b.x, b.y, b.z) ^ MVector(c.x, c.y, c.z))) / 6.0;
        }
    return v;
}

// Every edge used by exactly two faces, once each way.
bool isClosed(const zykhost::MeshGeometry& g)
{
    // The key keeps the direction of travel. Two neighbours that agree on their winding use a
    // shared edge once as (a, b) and once as (b, a), which gives two entries of 1.
    std::map<std::pair<int, int>, int> directed;
    for (const auto& f : g.faces)
        for (size_t i = 0; i < f.verts.size(); ++i)
            ++directed[{f.verts[i], f.verts[(i + 1) % f.verts.size()]}];
    for (const auto& [edge, count] : directed) {
        const auto back = directed.find({edge.second, edge.first});
        // A count of 2 means that two faces run along the edge the same way, and a missing reverse
        // means an open border.
        if (count != 1 || back == directed.end() || back->second != 1)
            return false;
    }
    return true;
}

}  // namespace

class MeshCommandsTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        zykhost::createDefaultNodes();
    }
    bool run(const MString& command) { return static_cast<bool>(MGlobal::executeCommand(command)); }
};

TEST_F(MeshCommandsTest, PrimitivesAreClosedSolidsOfTheirSize)
{
    struct Case {
        const char* command;
        const char* shape;
        int vertices, faces;
        // A negative volume marks a shape whose exact volume is not checked; it is held between
        // bounds instead.
        double volume;
    };
    // A box with 2 x 3 x 1 divisions has 2 * (6 + 2 + 3) = 22 faces, and a closed box of quads has
    // two more vertices than faces, so 24. The sphere has 11 rings of 24 vertices and two poles.
    const Case cases[] = {
        {"polyCube", "pCubeShape1", 8, 6, 1.0},
        {"polyCube -w 2 -h 3 -d 4 -sx 2 -sy 3 -sz 1", "pCubeShape2", 24, 22, 24.0},
        {"polySphere -r 2 -sx 24 -sy 12", "pSphereShape1", 24 * 11 + 2, 24 * 12, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        MStringArray names;
        ASSERT_TRUE(MGlobal::executeCommand(c.command, names));
        // The transform's name comes first and the shape's second.
        ASSERT_EQ(names.length(), 2u);
        EXPECT_EQ(names[1], c.shape);
        auto g = meshFn(c.shape).geometry();
        ASSERT_TRUE(g);
        EXPECT_EQ(g->numPolygons(), c.faces);
        EXPECT_TRUE(isClosed(*g));
        if (c.volume > 0) {
            EXPECT_EQ(g->numVertices(), c.vertices);
            EXPECT_NEAR(enclosedVolume(*g), c.volume, 1e-12);
        } else {
            EXPECT_EQ(g->numVertices(), c.vertices);
            // A polygonal sphere lies inside the round one and is close to it.
            const double v = enclosedVolume(*g), ball = 4.0 / 3.0 * 3.141592653589793 * 8.0;
            EXPECT_LT(v, ball);
            EXPECT_GT(v, 0.95 * ball);
        }
    }
    MStringArray plane;
    ASSERT_TRUE(MGlobal::executeCommand("polyPlane -w 4 -h 2 -sx 4 -sy 2 -n floor", plane));
    EXPECT_EQ(plane[0], "floor");
    double area = 0.0;
    ASSERT_TRUE(MGlobal::executeCommand("polyEvaluate -a floor", area));
    EXPECT_DOUBLE_EQ(area, 8.0);
    MVector n;
    meshFn("floorShape").getPolygonNormal(0, n);
    // The plane lies flat with its faces turned to +y; the opposite winding would give -1 here.
    EXPECT_NEAR(n.y, 1.0, 1e-12);
    for (const char* bad : {"polyCube -w 0", "polyCube -sx 0", "polySphere -sx 2", "polyPlane -w nan", "polyCube -w"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(run(bad));
    }
}

// Each primitive names its transform and shape after itself unless -n is
// given, and a refused argument is reported with the command and the flag.
TEST_F(MeshCommandsTest, PrimitivesNameTheirNodesAndTheirRefusals)
{
    struct Named {
        const char* command;
        const char* transform;
        const char* shape;
    };
    // Each automatic name is the first of its kind and so ends in 1. With -n the shape takes the
    // given name plus "Shape", and -ch makes no difference to the names.
    const Named named[] = {
        {"polyCube", "pCube1", "pCubeShape1"},
        {"polyPlane -sx 3", "pPlane1", "pPlaneShape1"},
        {"polySphere -r 0.5", "pSphere1", "pSphereShape1"},
        {"polySphere -n ball -ch 0", "ball", "ballShape"},
        {"polyCube -n crate -ch 1", "crate", "crateShape"},
    };
    for (const Named& c : named) {
        SCOPED_TRACE(c.command);
        zykhost::CommandResult result;
        ASSERT_TRUE(zykhost::Interpreter::instance().run(c.command, result));
        ASSERT_EQ(result.strings.size(), 2u);
        EXPECT_EQ(result.strings[0], c.transform);
        EXPECT_EQ(result.strings[1], c.shape);
    }
    struct Refused {
        const char* command;
        const char* says;
    };
    // The lower limit depends on the flag: a sphere needs at least 3 for -sx and 2 for -sy, while
    // the box and the plane accept 1. The value inf fails as not being a number rather than as a
    // bad size, hence its different wording.
    const Refused refused[] = {
        {"polyCube -d -1", "polyCube: -d must be a positive size"},
        {"polyCube -sz 1001", "polyCube: -sz must lie between 1 and 1000"},
        {"polyPlane -h 0", "polyPlane: -h must be a positive size"},
        {"polyPlane -sy 0", "polyPlane: -sy must lie between 1 and 1000"},
        {"polySphere -r inf", "polySphere: Flag '-r' must be passed a number argument, not 'inf'"},
        {"polySphere -r 0", "polySphere: -r must be a positive size"},
        {"polySphere -sy 1", "polySphere: -sy must lie between 2 and 1000"},
        {"polySphere -sx 2", "polySphere: -sx must lie between 3 and 1000"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.command);
        zykhost::CommandResult result;
        const MStatus st = zykhost::Interpreter::instance().run(c.command, result);
        EXPECT_FALSE(st);
        // Searches within the error text, so words that the status puts around the message do not
        // matter.
        EXPECT_NE(st.errorString().str().find(c.says), std::string::npos) << st.errorString();
    }
}

TEST_F(MeshCommandsTest, NewMeshesJoinTheDefaultShadingSet)
{
    ASSERT_TRUE(run("polyCube -n box"));
    MObjectArray sets;
    MIntArray indices;
    ASSERT_TRUE(meshFn("boxShape").getConnectedShaders(0, sets, indices));
    ASSERT_EQ(sets.length(), 1u);
    EXPECT_EQ(MFnDependencyNode(sets[0]).name(), "initialShadingGroup");
}

TEST_F(MeshCommandsTest, PolyEvaluateGivesWorldAreaFirst)
{
    ASSERT_TRUE(run("polyCube -n box"));
    ASSERT_TRUE(run("scale 2 3 1 box"));
    MDoubleArray r;
    ASSERT_TRUE(MGlobal::executeCommand("polyEvaluate -wa -ae box", r));
    ASSERT_EQ(r.length(), 1u);
    // The scale makes the unit cube a 2 x 3 x 1 box, whose area is 2 * (6 + 2 + 3) = 22. Two flags
    // give one number, so -ae adds none of its own.
    EXPECT_NEAR(r[0], 2 * (2 * 3 + 2 * 1 + 3 * 1), 1e-12);
    ASSERT_TRUE(MGlobal::executeCommand("polyEvaluate -f -v -a -wa box.f[0:1]", r));
    ASSERT_EQ(r.length(), 4u);
    EXPECT_EQ(r[0], 2.0);
    EXPECT_EQ(r[1], 8.0);
    // This is the area before the scale: two unit faces make 2. With the scale applied, no pair of
    // faces would come to less than 4.
    EXPECT_NEAR(r[2], 2.0, 1e-12);
    EXPECT_FALSE(run("polyEvaluate -wa nothing"));
    // Without a flag that asks for a value the command is refused rather than giving an empty
    // result.
    EXPECT_FALSE(run("polyEvaluate box"));
    // The faces of the box are numbered 0 to 5, so 6 is the first index out of range.
    EXPECT_FALSE(run("polyEvaluate -wa box.f[6]"));
}

TEST_F(MeshCommandsTest, BlindDataTypesAndValues)
{
    ASSERT_TRUE(run("polyCube -n shard"));
    MIntArray found;
    // Asking about an id that is not declared succeeds with an empty list; it is not an error.
    ASSERT_TRUE(MGlobal::executeCommand("blindDataType -q -id 70111001", found));
    EXPECT_EQ(found.length(), 0u);
    ASSERT_TRUE(
        run("blindDataType -id 70111001 -dataType \"int\" -longDataName \"zykCutFace\" -shortDataName \"zcut\""));
    ASSERT_TRUE(
        run("blindDataType -id 70111002 -dataType \"float\" -longDataName \"jaggyFactor\" -shortDataName \"jag\""));
    ASSERT_TRUE(MGlobal::executeCommand("blindDataType -q -id 70111001", found));
    ASSERT_EQ(found.length(), 1u);
    EXPECT_EQ(found[0], 70111001);
    // An id can be declared only once, and a new name does not make the second declaration
    // acceptable.
    EXPECT_FALSE(run("blindDataType -id 70111001 -dataType \"int\" -longDataName \"again\""));

    ASSERT_TRUE(run(
        "polyBlindData -id 70111001 -associationType \"face\" -ldn \"zykCutFace\" -ind 1  shard.f[1] shard.f[3:4]"));
    ASSERT_TRUE(
        run("polyBlindData -id 70111002 -associationType \"vertex\" -ldn \"jaggyFactor\" -dbd 0.25 shard.vtx[2]"));
    MFnMesh fn = meshFn("shardShape");
    // The range 3:4 includes both ends, so faces 1, 3 and 4 carry a value. For the others the read
    // fails instead of giving 0.
    for (int f = 0; f < 6; ++f) {
        int v = -1;
        const MStatus st = fn.getIntBlindData(f, MFn::kMeshPolygonComponent, 70111001, "zykCutFace", v);
        EXPECT_EQ(static_cast<bool>(st), f == 1 || f == 3 || f == 4) << f;
        if (st) {
            EXPECT_EQ(v, 1);
        }
    }
    float jag = 0.0f;
    ASSERT_TRUE(fn.getFloatBlindData(2, MFn::kMeshVertComponent, 70111002, "jaggyFactor", jag));
    // 0.25 is exact in binary, so the float can be compared without a tolerance.
    EXPECT_EQ(jag, 0.25f);
    const char* refused[] = {
        "polyBlindData -id 5 -associationType \"face\" -ldn \"x\" -ind 1 shard.f[0]",             // type not declared
        "polyBlindData -id 70111001 -associationType \"face\" -ldn \"other\" -ind 1 shard.f[0]",  // not its name
        "polyBlindData -id 70111001 -associationType \"face\" -ldn \"zykCutFace\" -ind 1 shard.vtx[0]",
        "polyBlindData -id 70111001 -associationType \"face\" -ldn \"zykCutFace\" -ind 1 shard.f[0] shard.f[9]",
        "polyBlindData -id 70111001 -associationType \"face\" -ldn \"zykCutFace\" -dbd 1 shard.f[0]",
        "polyBlindData -id 70111001 -associationType \"edge\" -ldn \"zykCutFace\" -ind 1 shard.f[0]",
    };
    for (const char* bad : refused) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(run(bad));
    }
    int v = -1;
    EXPECT_FALSE(fn.getIntBlindData(0, MFn::kMeshPolygonComponent, 70111001, "zykCutFace", v))
        << "a refused command writes nothing, also not for its valid words";
}

TEST_F(MeshCommandsTest, SubdivideFacetWithHistoryKeepsTheSurfaceClosed)
{
    ASSERT_TRUE(run("polyCube -n shard"));
    ASSERT_TRUE(
        run("blindDataType -id 70111001 -dataType \"int\" -longDataName \"zykCutFace\" -shortDataName \"zcut\""));
    ASSERT_TRUE(run("polyBlindData -id 70111001 -associationType \"face\" -ldn \"zykCutFace\" -ind 1 shard.f[0]"));
    // The other faces get an explicit 0, so that after the subdivision a value can be read from
    // each face and the values added up.
    ASSERT_TRUE(run("polyBlindData -id 70111001 -associationType \"face\" -ldn \"zykCutFace\" -ind 0 shard.f[1:5]"));
    MStringArray made;
    ASSERT_TRUE(MGlobal::executeCommand("polySubdivideFacet -ch true -caching false -dv 2 shardShape.f[0] ", made));
    ASSERT_EQ(made.length(), 1u);
    // The history node has host type 423 and feeds the mesh.
    MSelectionList list;
    list.add(made[0]);
    MObject node;
    list.getDependNode(0, node);
    EXPECT_EQ(static_cast<int>(node.apiType()), 423);
    MPlugArray src;
    // The arguments true, false ask for the sources of inMesh only, that is for the node that
    // feeds the mesh.
    MFnDependencyNode(meshFn("shardShape").object()).findPlug("inMesh").connectedTo(src, true, false);
    ASSERT_EQ(src.length(), 1u);
    EXPECT_EQ(src[0].node(), node);

    auto g = meshFn("shardShape").geometry();
    // Each level turns a quad into four, so two levels make 16 out of face 0, next to the five
    // faces left alone.
    EXPECT_EQ(g->numPolygons(), 5 + 16);
    // The neighbours of face 0 must take the new points on the shared edges into their own
    // outlines. Otherwise the split edges would have no counterpart in the other direction.
    EXPECT_TRUE(isClosed(*g));
    // The new points lie within the flat face, so the volume stays that of the unit cube.
    EXPECT_NEAR(enclosedVolume(*g), 1.0, 1e-12);
    // Every face made from the cut face is a cut face too.
    MFnMesh fn = meshFn("shardShape");
    int cut = 0;
    for (int f = 0; f < g->numPolygons(); ++f) {
        int v = -1;
        ASSERT_TRUE(fn.getIntBlindData(f, MFn::kMeshPolygonComponent, 70111001, "zykCutFace", v)) << f;
        cut += v;
    }
    // Sixteen ones come from the pieces of the cut face and five zeros from the rest.
    EXPECT_EQ(cut, 16);

    // Deleting the history keeps the subdivided mesh and takes the nodes away.
    ASSERT_TRUE(run("delete -ch shardShape\n"));
    EXPECT_FALSE(scene().graph().findNode(made[0]));
    EXPECT_FALSE(scene().graph().findNode("shardShapeOrig"));
    // The shape keeps its 21 faces once nothing feeds it any more; falling back to the original
    // cube would give 6.
    EXPECT_EQ(meshFn("shardShape").geometry()->numPolygons(), 21);
    for (const char* bad : {"polySubdivideFacet -dv 9 shard.f[0]", "polySubdivideFacet -dv 1 shard.vtx[0]",
                            "polySubdivideFacet -dv 1 shard.f[99]", "polySubdivideFacet -m 1 shard.f[0]"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(run(bad));
    }
}

// A subdivision whose result would be too large is refused before anything
// is made (rather than running out of memory).
TEST_F(MeshCommandsTest, SubdivideFacetRefusesResultsAboveTheSizeLimit)
{
    ASSERT_TRUE(run("polyPlane -n big -sx 250 -sy 240"));
    ASSERT_EQ(meshFn("bigShape").geometry()->numPolygons(), 60000);
    // Four levels make 4^4 = 256 quads of each face, and 60000 faces would come to 15360000.
    const MStatus st = MGlobal::executeCommand("polySubdivideFacet -dv 4 bigShape.f[0:59999]");
    EXPECT_FALSE(st);
    EXPECT_NE(st.errorString().str().find("more than the limit of 1000000"), std::string::npos) << st.errorString();
    EXPECT_EQ(meshFn("bigShape").geometry()->numPolygons(), 60000);
    EXPECT_FALSE(scene().graph().findNode("polySubdFace1"));
    // Below the limit it runs: ten faces into 4 quads each.
    ASSERT_TRUE(run("polySubdivideFacet -ch false -dv 1 bigShape.f[0:9]"));
    // Ten faces give way to forty: 60000 - 10 + 40 = 60030.
    EXPECT_EQ(meshFn("bigShape").geometry()->numPolygons(), 60030);
}

TEST_F(MeshCommandsTest, SubdivideFacetWithoutHistoryChangesTheMeshInPlace)
{
    ASSERT_TRUE(run("polyCube -n box"));
    MStringArray made;
    ASSERT_TRUE(MGlobal::executeCommand("polySubdivideFacet -ch false box.f[2] box.f[3]", made));
    // Without history there is no new node to name, so the result is the shape that was changed.
    EXPECT_EQ(made[0], "boxShape");
    auto g = meshFn("boxShape").geometry();
    // Each of the two faces becomes four and so adds three, which shows that one level is used
    // when -dv is not given.
    EXPECT_EQ(g->numPolygons(), 6 + 6);
    EXPECT_TRUE(isClosed(*g));
    EXPECT_NEAR(enclosedVolume(*g), 1.0, 1e-12);
    MPlugArray src;
    MFnDependencyNode(meshFn("boxShape").object()).findPlug("inMesh").connectedTo(src, true, false);
    EXPECT_EQ(src.length(), 0u);
}
