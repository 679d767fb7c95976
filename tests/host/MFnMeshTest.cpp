/*
 * Exercises mesh shapes from their topology to the data they carry: normals, triangulation,
 * world-space output, blind data, UV and colour sets, shading assignments and construction
 * history. The mesh builders return transforms, so the tests first step down to the shape.
 * World-space results are pulled through the worldMesh plug, which is recomputed when it is dirty.
 * Several tests therefore look at the dirty flag before they read, because the read itself clears
 * it.
 */
#include "host/MFnMesh.h"
#include "host/MDagPath.h"
#include "host/MFnTransform.h"
#include "host/MItMeshEdge.h"
#include "host/MItMeshPolygon.h"
#include "host/MPlug.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/HostScene.h"
#include "host/core/MeshGeometry.h"
#include "host/core/ShadingNodes.h"
#include "support/HostTestMeshes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

using namespace zykhost;

namespace {

// The default nodes have to be made after the reset, which would otherwise wipe them. The shading
// test looks up initialShadingGroup among them.
class MFnMeshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HostScene::instance().resetForTests();
        createDefaultNodes();
    }
};

// The first child is taken as the shape, which holds for the test mesh builders' transforms.
MObject shapeOf(const MObject& xf)
{
    return MFnDagNode(xf).child(0);
}

// Reads a vertex by pulling worldMesh[instance], which evaluates that element if it is dirty and
// leaves it clean. The mesh data that comes out already has the transforms applied, so no path is
// needed for world space.
MPoint worldMeshPoint(const MObject& shape, unsigned int instance, int vertex)
{
    MPlug wm = MFnDependencyNode(shape).findPlug("worldMesh").elementByLogicalIndex(instance);
    MFnMesh data(wm.asMObject());
    MPoint p;
    data.getPoint(vertex, p, MSpace::kWorld);
    return p;
}

}  // namespace

TEST_F(MFnMeshTest, BuildersGiveClosedOutwardMeshes)
{
    struct Case {
        MObject xf;
        int vertices, polygons;
        double sign;  // +1 normals point away from the centre, -1 towards it
    };
    // The sphere has 6 rings and 8 segments: 2 poles plus 5 inner circles of 8 make 42 vertices.
    // Two caps of 8 triangles and 4 bands of 8 quads make 48 polygons.
    const Case cases[] = {
        {TestMeshes::cube("c"), 8, 6, 1.0},
        {TestMeshes::invertedCube("ic"), 8, 6, -1.0},
        {TestMeshes::sphere("s", 1.0, 6, 8), 2 + 5 * 8, 8 + 4 * 8 + 8, 1.0},
    };
    for (const Case& c : cases) {
        MFnMesh fn(shapeOf(c.xf));
        EXPECT_EQ(fn.numVertices(), c.vertices);
        EXPECT_EQ(fn.numPolygons(), c.polygons);
        for (MItMeshPolygon it(shapeOf(c.xf)); !it.isDone(); it.next()) {
            MVector n;
            it.getNormal(n);
            const MPoint centre = it.center();
            // The meshes are centred on the origin, so the face centre itself is the outward
            // direction. Its dot product with the normal is positive for an outward face and
            // negative on the inverted cube, where sign turns it round.
            EXPECT_GT(c.sign * (n * MVector(centre.x, centre.y, centre.z)), 0.0);
        }
        // Closed: every edge has two faces.
        for (MItMeshEdge e(shapeOf(c.xf)); !e.isDone(); e.next()) {
            MIntArray faces;
            EXPECT_EQ(e.getConnectedFaces(faces), 2);
        }
    }
    MFnMesh grid(shapeOf(TestMeshes::planeGrid("g", 3, 2, 3.0, 2.0)));
    EXPECT_EQ(grid.numPolygons(), 6);
    MVector up;
    grid.getPolygonNormal(4, up);
    EXPECT_TRUE(up.isEquivalent(MVector(0, 1, 0), 1e-12));
    MFnMesh hex(shapeOf(TestMeshes::ngon("n", 6)));
    double area = 0.0;
    hex.getPolygonArea(0, area);
    // A regular hexagon with radius 1 is six triangles of area sqrt(3)/4.
    EXPECT_NEAR(area, 1.5 * std::sqrt(3.0), 1e-12);
}

TEST_F(MFnMeshTest, HoledPolygonTrianglesCoverItsArea)
{
    // Outer side 2 and hole side 1, so the ring's area is 4 - 1 = 3.
    const MObject xf = TestMeshes::holedSquare("h", 2.0, 1.0);
    MItMeshPolygon it(shapeOf(xf));
    ASSERT_TRUE(it.isHoled());
    EXPECT_EQ(it.polygonVertexCount(), 8u);
    int count = 0;
    ASSERT_TRUE(it.numTriangles(count));
    // n = 8 counts the corners of both loops and h = 1 is the number of holes: 8 + 2 - 2.
    EXPECT_EQ(count, 8);  // n + 2h - 2
    double covered = 0.0;
    for (int t = 0; t < count; ++t) {
        MPointArray pts;
        MIntArray ids;
        ASSERT_TRUE(it.getTriangle(t, pts, ids));
        const MVector cross = (pts[1] - pts[0]) ^ (pts[2] - pts[0]);
        EXPECT_GT(cross.y, 0.0);  // wound like the face
        // Half the length of the cross product is the triangle's area. The sum alone could hide an
        // overlap that makes up for a gap, so points are sampled further down as well.
        covered += 0.5 * cross.length();
        // No triangle lies inside the hole: its centroid is outside |x|,|z| < 0.5.
        const double cx = (pts[0].x + pts[1].x + pts[2].x) / 3, cz = (pts[0].z + pts[1].z + pts[2].z) / 3;
        EXPECT_FALSE(std::fabs(cx) < 0.5 && std::fabs(cz) < 0.5);
    }
    EXPECT_NEAR(covered, 3.0, 1e-12);

    // The triangles cover the ring exactly once and leave the hole empty:
    // sample points (offsets chosen to miss every edge) lie in one triangle,
    // or in none inside the hole.
    std::vector<std::array<MPoint, 3>> tris;
    for (int t = 0; t < count; ++t) {
        MPointArray pts;
        MIntArray ids;
        ASSERT_TRUE(it.getTriangle(t, pts, ids));
        tris.push_back({pts[0], pts[1], pts[2]});
    }
    // Accepts either winding, since all three signs only have to agree. The tests are strict: a
    // point exactly on an edge has side 0, raises neither counter and counts as outside.
    auto inside = [](const std::array<MPoint, 3>& t, double x, double z) {
        // Same side of every edge, in the XZ plane.
        int pos = 0, neg = 0;
        for (int k = 0; k < 3; ++k) {
            const MPoint& a = t[k];
            const MPoint& b = t[(k + 1) % 3];
            const double side = (b.x - a.x) * (z - a.z) - (b.z - a.z) * (x - a.x);
            // Each comparison adds 0 or 1.
            pos += side > 0.0;
            neg += side < 0.0;
        }
        return pos == 3 || neg == 3;
    };
    // Gives 20 values from -0.9863 to 0.9137, inside the outer edge at 1 and clear of the hole's
    // edge at 0.5.
    for (double x = -0.9863; x < 1.0; x += 0.1) {
        for (double z = -0.9571; z < 1.0; z += 0.1) {
            int in = 0;
            for (const auto& t : tris)
                in += inside(t, x, z);
            const bool inHole = std::fabs(x) < 0.5 && std::fabs(z) < 0.5;
            EXPECT_EQ(in, inHole ? 0 : 1) << x << ", " << z;
        }
    }
}

TEST_F(MFnMeshTest, WorldMeshFollowsTheTransformAndGoesDirtyWhenAnAncestorMoves)
{
    MFnDagNode groupFn;
    const MObject group = groupFn.create("transform", "group1");
    const MObject xf = TestMeshes::cube("box");
    ASSERT_TRUE(groupFn.addChild(xf));
    const MObject shape = shapeOf(xf);
    MFnMesh fn(shape);
    MPoint p0;
    fn.getPoint(0, p0);
    // Nothing has been moved yet, so world and object space agree.
    EXPECT_TRUE(worldMeshPoint(shape, 0, 0).isEquivalent(p0, 1e-12));
    MFnTransform(xf).setTranslation(MVector(1, 0, 0), MSpace::kTransform);
    EXPECT_TRUE(worldMeshPoint(shape, 0, 0).isEquivalent(p0 + MVector(1, 0, 0), 1e-12));
    // Moving the group (an ancestor) dirties the world mesh too.
    MFnTransform(group).setTranslation(MVector(0, 5, 0), MSpace::kTransform);
    auto rec = shape.as<NodeRecord>();
    const AttributeDef* wm = rec->findAttribute("worldMesh");
    // Looked at before any read, which would recompute the element and clear the flag. The index
    // list {0} picks the element for the first instance.
    EXPECT_TRUE(rec->isDirty(PlugKey{wm, {0}}));
    // The offsets of box and group add up: (1, 0, 0) + (0, 5, 0).
    EXPECT_TRUE(worldMeshPoint(shape, 0, 0).isEquivalent(p0 + MVector(1, 5, 0), 1e-12));
    // World-space reads through a path agree.
    MDagPath path;
    MDagPath::getAPathTo(shape, path);
    MPoint w;
    // The function set is attached by path here, and the path supplies the transforms that the
    // shape alone does not know.
    MFnMesh(path).getPoint(0, w, MSpace::kWorld);
    EXPECT_TRUE(w.isEquivalent(p0 + MVector(1, 5, 0), 1e-12));
}

TEST_F(MFnMeshTest, WorldMeshGoesDirtyForEveryKindOfAncestorChange)
{
    // group1 > middle > box > boxShape; a history stand-in reads
    // worldMesh[0] downstream, as a collision shape would.
    MFnDagNode groupFn, middleFn;
    const MObject group = groupFn.create("transform", "group1");
    const MObject middle = middleFn.create("transform", "middle", group);
    const MObject other = MFnDagNode().create("transform", "other");
    // Keeps the new parent's matrix apart from the old one's, so that reparenting really moves the
    // mesh.
    MFnTransform(other).setTranslation(MVector(0, 0, -4), MSpace::kTransform);
    const MObject xf = TestMeshes::cube("box");
    ASSERT_TRUE(middleFn.addChild(xf));
    const MObject shape = shapeOf(xf);
    MFnDependencyNode consumerFn;
    const MObject consumer = consumerFn.create("polyHistory746");
    auto& graph = HostScene::instance().graph();
    auto src = shape.as<NodeRecord>();
    auto dst = consumer.as<NodeRecord>();
    // From here on worldMesh[0] has a reader, so dirtiness has to travel across a connection as
    // well as down the hierarchy.
    ASSERT_TRUE(graph.connect(src, PlugKey{src->findAttribute("worldMesh"), {0}}, dst,
                              PlugKey{dst->findAttribute("inMesh"), {}}));
    const AttributeDef* wm = src->findAttribute("worldMesh");
    const AttributeDef* out = dst->findAttribute("output");
    MPoint p0;
    MFnMesh(shape).getPoint(0, p0);

    struct Case {
        const char* what;
        // Held as a function so that the change runs only after the loop has made everything
        // clean.
        std::function<void()> change;
    };
    // The cases run in this order on one scene, and each builds on the state left by those before
    // it. "new parent moved" works only because middle already sits below other.
    const Case cases[] = {
        {"group translated", [&] { MFnTransform(group).setTranslation(MVector(0, 5, 0), MSpace::kTransform); }},
        {"group rotated", [&] { MFnTransform(group).setRotation(MQuaternion(0.5, MVector(0, 0, 1))); }},
        {"group scaled",
         [&] {
             const double s[3] = {2.0, 1.0, 0.5};
             MFnTransform(group).setScale(s);
         }},
        {"group pivot moved", [&] { MFnTransform(group).setRotatePivot(MPoint(1, 1, 1), MSpace::kTransform, false); }},
        {"middle rotated", [&] { MFnTransform(middle).setRotation(MQuaternion(-0.8, MVector(1, 0, 0))); }},
        {"group value set through its plug", [&] { MFnDependencyNode(group).findPlug("tx").setValue(-1.0); }},
        {"middle reparented", [&] { ASSERT_TRUE(MFnDagNode(other).addChild(middle)); }},
        {"new parent moved", [&] { MFnTransform(other).setTranslation(MVector(2, 2, 2), MSpace::kTransform); }},
    };
    for (const Case& c : cases) {
        // Read once so everything is clean, then change.
        worldMeshPoint(shape, 0, 0);
        // The vertex count is thrown away; the point is to pull output so that it is clean. If it
        // were still dirty, the check after the change would prove nothing.
        MFnMesh(MFnDependencyNode(consumer).findPlug("output").asMObject()).numVertices();
        ASSERT_FALSE(src->isDirty(PlugKey{wm, {0}})) << c.what;
        c.change();
        // Checked before worldMeshPoint is called again, for that would clear the flag.
        EXPECT_TRUE(src->isDirty(PlugKey{wm, {0}})) << c.what;
        EXPECT_TRUE(dst->isDirty(PlugKey{out, {}})) << c.what << ": the reader downstream is dirty too";
        // Fetched after the change, since reparenting gives the shape a different path.
        MDagPath path;
        MDagPath::getAPathTo(shape, path);
        // The point is a row vector on the left. The expected place comes from the path's matrix,
        // which is independent of the worldMesh plug under test.
        const MPoint expected = p0 * path.inclusiveMatrix();
        EXPECT_TRUE(worldMeshPoint(shape, 0, 0).isEquivalent(expected, 1e-12)) << c.what;
        MPoint seen;
        MFnMesh(MFnDependencyNode(consumer).findPlug("output").asMObject()).getPoint(0, seen, MSpace::kWorld);
        EXPECT_TRUE(seen.isEquivalent(expected, 1e-12)) << c.what;
    }
}

TEST_F(MFnMeshTest, WorldMeshHasOneElementPerInstance)
{
    MFnDagNode a, b;
    a.create("transform", "a");
    b.create("transform", "b");
    const MObject xf = TestMeshes::cube("box");
    a.addChild(xf);
    // The last argument keeps a as a parent, which makes b a second instance rather than a new
    // home.
    b.addChild(xf, MFnDagNode::kNextPos, true);
    MFnTransform(a.object()).setTranslation(MVector(10, 0, 0), MSpace::kTransform);
    // The two parents move in opposite directions, so mixed-up elements would show. Element 0
    // belongs to a, the first parent, and element 1 to b.
    MFnTransform(b.object()).setTranslation(MVector(-10, 0, 0), MSpace::kTransform);
    const MObject shape = shapeOf(xf);
    MPoint p0;
    MFnMesh(shape).getPoint(0, p0);
    EXPECT_TRUE(worldMeshPoint(shape, 0, 0).isEquivalent(p0 + MVector(10, 0, 0), 1e-12));
    EXPECT_TRUE(worldMeshPoint(shape, 1, 0).isEquivalent(p0 + MVector(-10, 0, 0), 1e-12));
    MDagPathArray paths;
    MDagPath::getAllPathsTo(shape, paths);
    ASSERT_EQ(paths.length(), 2u);
    EXPECT_EQ(paths[1].instanceNumber(), 1u);
}

TEST_F(MFnMeshTest, WorldSpacePointWritesRoundTrip)
{
    const MObject xf = TestMeshes::cube("box");
    MFnTransform t(xf);
    // Translation and rotation together make the write depend on a correct inverse of the whole
    // matrix.
    t.setTranslation(MVector(1, 2, 3), MSpace::kTransform);
    t.setRotation(MQuaternion(0.6, MVector(0, 1, 0)));
    MDagPath path;
    MDagPath::getAPathTo(shapeOf(xf), path);
    MFnMesh fn(path);
    MFloatPointArray pts;
    fn.getPoints(pts, MSpace::kWorld);
    pts[0] = MFloatPoint(5.0f, 5.0f, 5.0f);
    // All points go back, but only point 0 was changed.
    ASSERT_TRUE(fn.setPoints(pts, MSpace::kWorld));
    MPoint back;
    fn.getPoint(0, back, MSpace::kWorld);
    // The tolerance is wider than elsewhere because the points travel as floats.
    EXPECT_TRUE(back.isEquivalent(MPoint(5, 5, 5), 1e-5));
}

TEST_F(MFnMeshTest, BlindDataRoundTripsPerFaceAndPerVertex)
{
    MFnMesh fn(shapeOf(TestMeshes::cube("box")));
    EXPECT_FALSE(fn.hasBlindData(MFn::kMeshPolygonComponent, 70111001));
    MIntArray faces, values;
    for (int f : {1, 3, 4})
        faces.append(f);
    for (int v : {1, 2, 0})
        values.append(v);
    ASSERT_TRUE(fn.setIntBlindData(faces, MFn::kMeshPolygonComponent, 70111001, "zykCutFace", values));
    EXPECT_TRUE(fn.hasBlindData(MFn::kMeshPolygonComponent, 70111001));
    int v = -1;
    // The lookup is by face id, not by position in the array: face 3 is the second entry and holds
    // 2.
    ASSERT_TRUE(fn.getIntBlindData(3, MFn::kMeshPolygonComponent, 70111001, "zykCutFace", v));
    EXPECT_EQ(v, 2);
    // Face 2 was given no value, so the call must fail. Face 4 holds a real 0, which therefore
    // differs from having no data.
    EXPECT_FALSE(fn.getIntBlindData(2, MFn::kMeshPolygonComponent, 70111001, "zykCutFace", v));
    MIntArray ids, all;
    fn.getIntBlindData(MFn::kMeshPolygonComponent, 70111001, "zykCutFace", ids, all);
    EXPECT_EQ(ids.items(), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(all.items(), (std::vector<int>{1, 2, 0}));
    ASSERT_TRUE(fn.setFloatBlindData(6, MFn::kMeshVertComponent, 70111002, "jaggyFactor", 0.25f));
    float f = 0.0f;
    ASSERT_TRUE(fn.getFloatBlindData(6, MFn::kMeshVertComponent, 70111002, "jaggyFactor", f));
    EXPECT_EQ(f, 0.25f);
    // A cube's vertices are numbered 0 to 7, so 8 is out of range.
    EXPECT_FALSE(fn.setIntBlindData(8, MFn::kMeshVertComponent, 70111003, "jaggyNormalx", 1));
}

TEST_F(MFnMeshTest, UvSetsRoundTripPerFaceCorner)
{
    MFnMesh fn(shapeOf(TestMeshes::planeGrid("g", 2, 1)));
    MStringArray names;
    fn.getUVSetNames(names);
    ASSERT_EQ(names.length(), 1u);
    EXPECT_EQ(fn.currentUVSetName(), MString("map1"));
    ASSERT_TRUE(fn.renameUVSet("map1", "base"));
    const MString second = fn.createUVSetWithName("detail");
    EXPECT_EQ(second, MString("detail"));
    MFloatArray u, v;
    for (float x : {0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f})
        u.append(x);
    for (float y : {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f})
        v.append(y);
    // Only fills the set's list of UVs. No face uses them until assignUVs links corners to them.
    ASSERT_TRUE(fn.setUVs(u, v, &second));
    MIntArray counts, uvIds;
    counts.append(4);
    counts.append(4);
    // Four ids for each face: 0, 3, 4, 1 for the first and 1, 4, 5, 2 for the second. The two
    // faces share UVs 1 and 4.
    for (int id : {0, 3, 4, 1, 1, 4, 5, 2})
        uvIds.append(id);
    ASSERT_TRUE(fn.assignUVs(counts, uvIds, &second));
    EXPECT_EQ(fn.numUVs(second), 6);
    // Filling "detail" must leave the other set untouched.
    EXPECT_EQ(fn.numUVs("base"), 0);
    MItMeshPolygon it(fn.object());
    it.next();
    int id = -1;
    // The iterator is on the second face, whose corner 2 is the third of 1, 4, 5, 2.
    ASSERT_TRUE(it.getUVIndex(2, id, &second));
    EXPECT_EQ(id, 5);
    EXPECT_FALSE(it.getUVIndex(2, id));  // the current set "base" has none
    fn.setCurrentUVSetName(second);
    // No set is named, so the current one is used: corner 1 of the first face has UV 3.
    ASSERT_TRUE(fn.getPolygonUVid(0, 1, id));
    EXPECT_EQ(id, 3);
}

TEST_F(MFnMeshTest, ColourSetsRoundTripPerVertex)
{
    MFnMesh fn(shapeOf(TestMeshes::cube("box")));
    const MString name = fn.createColorSetWithName("colorStresses");
    ASSERT_EQ(name, MString("colorStresses"));
    ASSERT_TRUE(fn.setCurrentColorSetName(name));
    MColorArray colours;
    MIntArray verts;
    colours.append(MColor(1, 0, 0));
    colours.append(MColor(0, 1, 0));
    verts.append(2);
    verts.append(5);
    ASSERT_TRUE(fn.setVertexColors(colours, verts));
    MColorArray back;
    fn.getVertexColors(back);
    // One entry comes back for each of the cube's 8 vertices, not just for the two that were
    // coloured; the others hold -1 in all channels.
    ASSERT_EQ(back.length(), 8u);
    EXPECT_EQ(back[2], MColor(1, 0, 0));
    EXPECT_EQ(back[5], MColor(0, 1, 0));
    EXPECT_EQ(back[0], MColor(-1, -1, -1, -1));
    // A second set of the same name gets a number.
    EXPECT_EQ(fn.createColorSetWithName("colorStresses"), MString("colorStresses1"));
    ASSERT_TRUE(fn.deleteColorSet(name));
    // colorStresses1 still exists, but deleting the current set does not make another one current.
    EXPECT_EQ(fn.currentColorSetName(), MString());
    EXPECT_FALSE(fn.deleteColorSet(name));
}

TEST_F(MFnMeshTest, ShadingAssignmentsRoundTripPerFace)
{
    const MObject shape = shapeOf(TestMeshes::cube("box"));
    auto& graph = HostScene::instance().graph();
    const MObject initial = graph.findNode("initialShadingGroup")->handle();
    MFnDependencyNode sgFn;
    const MObject cutSG = sgFn.create("shadingEngine", "cutMatSG");
    // An empty face list stands for the whole shape.
    ASSERT_TRUE(ShadingSetNode::forceElement(initial, shape, 0, {}));
    // Faces 2 and 5 leave the initial set, because a face belongs to one set at a time.
    ASSERT_TRUE(ShadingSetNode::forceElement(cutSG, shape, 0, {2, 5}));
    MObjectArray sets;
    MIntArray indices;
    ASSERT_TRUE(MFnMesh(shape).getConnectedShaders(0, sets, indices));
    ASSERT_EQ(sets.length(), 2u);
    EXPECT_TRUE(sets[0] == initial);
    EXPECT_TRUE(sets[1] == cutSG);
    // One entry per face, each an index into sets: faces 2 and 5 point at cutSG, the others at
    // initial.
    EXPECT_EQ(indices.items(), (std::vector<int>{0, 0, 1, 0, 0, 1}));
    // Moving face 2 back leaves it in one set only.
    ASSERT_TRUE(ShadingSetNode::forceElement(initial, shape, 0, {2}));
    MFnMesh(shape).getConnectedShaders(0, sets, indices);
    EXPECT_EQ(indices.items(), (std::vector<int>{0, 0, 0, 0, 0, 1}));
    // A cube's faces are numbered 0 to 5, so face 6 is refused.
    EXPECT_FALSE(ShadingSetNode::forceElement(cutSG, shape, 0, {6}));
}

TEST_F(MFnMeshTest, EdgesCarrySmoothingAndVertexNormalsCanBeSet)
{
    const MObject shape = shapeOf(TestMeshes::cube("box"));
    MItMeshEdge e(shape);
    EXPECT_EQ(e.count(), 12u);
    EXPECT_TRUE(e.isSmooth());
    e.setSmoothing(false);
    // A new iterator shows that the flag was stored in the mesh and not just in the first
    // iterator.
    MItMeshEdge again(shape);
    EXPECT_FALSE(again.isSmooth());
    MFnMesh fn(shape);
    MVector n;
    fn.getVertexNormal(0, false, n);
    // The faces that meet at vertex 0 look along -X, -Y and -Z, so their average is the diagonal.
    EXPECT_TRUE(n.isEquivalent(MVector(-1, -1, -1).normal(), 1e-12));
    MVectorArray normals;
    MIntArray ids;
    normals.append(MVector(0, 2, 0));
    ids.append(0);
    ASSERT_TRUE(fn.setVertexNormals(normals, ids));
    // The normal was given with length 2 and comes back with length 1.
    fn.getVertexNormal(0, false, n);
    EXPECT_TRUE(n.isEquivalent(MVector(0, 1, 0), 1e-12));
}

TEST_F(MFnMeshTest, CreateRefusesBadTopology)
{
    MFnMesh fn;
    MPointArray pts;
    pts.append(MPoint(0, 0, 0));
    pts.append(MPoint(1, 0, 0));
    pts.append(MPoint(0, 1, 0));
    MIntArray counts, connects;
    counts.append(3);
    // With three points the valid indices are 0 to 2, so 7 must make create fail and return a null
    // object.
    for (int v : {0, 1, 7})
        connects.append(v);
    MStatus st;
    EXPECT_TRUE(fn.create(3, 1, pts, counts, connects, MObject::kNullObj, &st).isNull());
    EXPECT_FALSE(st);
}

TEST_F(MFnMeshTest, HistoryStandInsCarryTheirTypeNumbersAndFeedInMesh)
{
    const MObject shape = shapeOf(TestMeshes::cube("box"));
    MFnDependencyNode hist;
    const MObject h = hist.create("polyHistory746");
    // The node type's number is also its API type.
    EXPECT_EQ(h.apiType(), 746);
    EXPECT_TRUE(h.hasFn(MFn::kDependencyNode));
    // Feed a source mesh through the history node into the shape's inMesh.
    const MObject src = shapeOf(TestMeshes::planeGrid("src", 1, 1));
    auto& graph = HostScene::instance().graph();
    // Builds the key of a plug that is not an array element, hence the empty index list.
    auto key = [](const MObject& node, const char* attr) {
        auto rec = node.as<NodeRecord>();
        return PlugKey{rec->findAttribute(attr), {}};
    };
    ASSERT_TRUE(graph.connect(src.as<NodeRecord>(), key(src, "outMesh"), h.as<NodeRecord>(), key(h, "inputPolymesh")));
    ASSERT_TRUE(graph.connect(h.as<NodeRecord>(), key(h, "output"), shape.as<NodeRecord>(), key(shape, "inMesh")));
    // The connected grid replaces the cube's own geometry: 1 polygon instead of 6.
    EXPECT_EQ(MFnMesh(shape).numPolygons(), 1);
    // A tweak on top of the history moves the vertex.
    MPlug pnts = MFnDependencyNode(shape).findPlug("pnts").elementByLogicalIndex(2);
    // Child 1 is the Y part of the offset for vertex 2. The grid is flat, so the vertex ends up at
    // exactly 0.5.
    pnts.child(1).setValue(0.5);
    MPoint p;
    MFnMesh(shape).getPoint(2, p);
    EXPECT_DOUBLE_EQ(p.y, 0.5);
}
