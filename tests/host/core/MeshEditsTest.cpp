// Edits through MFnMesh of mesh shapes with history: point edits become
// vertex tweaks, the other edits are kept by the shape and laid over every
// new evaluation of the history; both survive a scene file.
#include "host/core/MeshEdits.h"

#include "host/HostTestNodes.h"

#include "host/MDagPath.h"
#include "host/MEulerRotation.h"
#include "host/MFnMesh.h"
#include "host/MFnTransform.h"
#include "host/MGlobal.h"
#include "host/MItMeshEdge.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/MeshShapeNode.h"
#include "host/core/SceneFile.h"
#include "support/HostTestMeshes.h"
#include "support/TempFiles.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <unistd.h>

using zykhost::MeshEdits;
using zykhost::MeshGeometry;
using zykhost::NodeRecord;
using zykhost::PlugKey;
using zykhost::SceneFile;

namespace TestMeshes = zykhost::TestMeshes;

using support::tempPath;

namespace {

constexpr int kFace = MFn::kMeshPolygonComponent;  // 541
constexpr int kVertex = MFn::kMeshVertComponent;   // 543

// Fixture for a mesh shape with history. The tests change the upstream mesh to force a new
// evaluation and then look at what the edited shape shows. m_source ties the helpers together:
// shapeWithHistory() sets it, and moveSource() and sourcePoint() work on it, so they must be
// called after it. A test that opens another scene has to set m_source again.
class MeshEditsTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        zykhost::createDefaultNodes();
    }

    // A shape "box" fed by an upstream mesh "srcShape" (no history of its
    // own) through a history stand-in: src.outMesh -> hist.inputPolymesh,
    // hist.output -> box.inMesh. Returns the box's shape.
    MObject shapeWithHistory(MObject parent = MObject::kNullObj)
    {
        const MObject srcXf = TestMeshes::cube("src");
        m_source = MFnDagNode(srcXf).child(0);
        const MObject xf = TestMeshes::cube("box");
        MObject shape = MFnDagNode(xf).child(0);
        // Moving the transform under the parent before connecting anything leaves the shape itself
        // untouched; its world matrix then includes the parent's.
        if (!parent.isNull()) {
            EXPECT_TRUE(scene().graph().addChild(parent.as<NodeRecord>(), xf.as<NodeRecord>()));
        }
        MFnDependencyNode hist;
        const MObject h = hist.create("polyHistory746");
        // With both connections made, the box no longer shows its own cube but whatever arrives
        // from the source, which is why point edits on it turn into offsets.
        connect(m_source, "outMesh", h, "inputPolymesh");
        connect(h, "output", shape, "inMesh");
        return shape;
    }

    // An ASSERT in a void helper ends the helper and not the test, so a failed connection is
    // recorded while the test runs on.
    void connect(const MObject& src, const char* srcAttr, const MObject& dst, const char* dstAttr)
    {
        auto s = src.as<NodeRecord>(), d = dst.as<NodeRecord>();
        ASSERT_TRUE(scene().graph().connect(s, PlugKey{s->findAttribute(srcAttr), {}}, d,
                                            PlugKey{d->findAttribute(dstAttr), {}}));
    }

    // Moves every vertex of the upstream mesh by `d` (re-evaluates the history).
    void moveSource(const MVector& d)
    {
        MFnMesh src(m_source);
        MPointArray pts;
        ASSERT_TRUE(src.getPoints(pts));
        for (unsigned int i = 0; i < pts.length(); ++i)
            pts[i] += d;
        // The source has no history, so this writes its points directly and leaves no tweaks
        // there. The box downstream then sees a new input.
        ASSERT_TRUE(src.setPoints(pts));
    }

    MPoint sourcePoint(int v)
    {
        MPoint p;
        EXPECT_TRUE(MFnMesh(m_source).getPoint(v, p));
        return p;
    }

    // Reads the three children of one "pnts" element. A vertex without an offset reads as the zero
    // vector, which tests use to show that nothing was stored.
    MVector tweak(const MObject& shape, unsigned int v)
    {
        MPlug e = plug(shape, "pnts").elementByLogicalIndex(v);
        return MVector(e.child(0).asDouble(), e.child(1).asDouble(), e.child(2).asDouble());
    }

    MObject m_source;
};

// The tolerance absorbs rounding from adding offsets and from going through matrices; exact
// equality would fail on correct results.
void expectNear(const MPoint& a, const MPoint& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-12) << what;
    EXPECT_NEAR(a.y, b.y, 1e-12) << what;
    EXPECT_NEAR(a.z, b.z, 1e-12) << what;
}

}  // namespace

TEST_F(MeshEditsTest, PointEditOverHistoryIsATweakThatFollowsTheInput)
{
    const MObject shape = shapeWithHistory();
    MFnMesh fn(shape);
    const MPoint input = sourcePoint(2);
    // The stored offset is the requested position minus the input position, so it must come out as
    // exactly what was added here, whatever the input is.
    ASSERT_TRUE(fn.setPoint(2, input + MVector(0.25, 0.5, -1.0)));
    const MVector t = tweak(shape, 2);
    EXPECT_NEAR(t.x, 0.25, 1e-15);
    EXPECT_NEAR(t.y, 0.5, 1e-15);
    EXPECT_NEAR(t.z, -1.0, 1e-15);
    EXPECT_EQ(plug(shape, "pnts").numElements(), 1u) << "only the moved vertex gets a tweak";

    // The input changes: the history is evaluated again and the tweak is
    // added to the new input.
    moveSource(MVector(10, 0, 0));
    MPoint p;
    ASSERT_TRUE(fn.getPoint(2, p));
    expectNear(p, sourcePoint(2) + MVector(0.25, 0.5, -1.0), "tweaked vertex on the new input");
    ASSERT_TRUE(fn.getPoint(3, p));
    expectNear(p, sourcePoint(3), "untweaked vertex follows the input");

    // A second edit of the same vertex replaces the offset (it does not add up).
    ASSERT_TRUE(fn.setPoint(2, sourcePoint(2) + MVector(0, 0, 2)));
    moveSource(MVector(0, -3, 0));
    ASSERT_TRUE(fn.getPoint(2, p));
    expectNear(p, sourcePoint(2) + MVector(0, 0, 2), "second edit of the vertex");

    // setPoints writes every vertex; those that do not move keep no offset.
    MPointArray all;
    ASSERT_TRUE(fn.getPoints(all));
    // Vertex 2 is read back with its offset and written unchanged, so it must still keep (0, 0,
    // 2). Vertex 5 gains (1, 1, 1), and the others match the input and get nothing.
    all[5] += MVector(1, 1, 1);
    ASSERT_TRUE(fn.setPoints(all));
    moveSource(MVector(0, 0, 7));
    for (int v = 0; v < fn.numVertices(); ++v) {
        const MVector expected = v == 2 ? MVector(0, 0, 2) : v == 5 ? MVector(1, 1, 1) : MVector();
        ASSERT_TRUE(fn.getPoint(v, p));
        expectNear(p, sourcePoint(v) + expected, "after setPoints and a new input");
    }
}

TEST_F(MeshEditsTest, WorldSpacePointsUnderAMovedRotatedParentBecomeObjectSpaceTweaks)
{
    const MObject parent = MFnDagNode().create("transform", "parent");
    MFnTransform parentFn(parent);
    ASSERT_TRUE(parentFn.setTranslation(MVector(3, -2, 5), MSpace::kTransform));
    ASSERT_TRUE(parentFn.setRotation(MEulerRotation(0.3, 1.1, -0.4).asQuaternion(), MSpace::kTransform));
    // Unequal scales together with a rotation make the world move and the object-space offset
    // differ in length as well as direction, so a skipped or transposed matrix shows up.
    const double scale[3] = {2.0, 0.5, 1.5};
    ASSERT_TRUE(parentFn.setScale(scale));
    const MObject shape = shapeWithHistory(parent);
    MDagPath path;
    ASSERT_TRUE(MDagPath::getAPathTo(shape, path));
    MFnMesh fn(path);
    // Taken once and used to the end, which holds because the parent does not move again in this
    // test.
    const MMatrix world = path.inclusiveMatrix();

    // Every vertex moves by the same world vector.
    const MVector worldMove(0.5, 1.0, -0.25);
    MPointArray pts;
    ASSERT_TRUE(fn.getPoints(pts, MSpace::kWorld));
    for (unsigned int i = 0; i < pts.length(); ++i)
        pts[i] += worldMove;
    ASSERT_TRUE(fn.setPoints(pts, MSpace::kWorld));
    MPointArray after;
    ASSERT_TRUE(fn.getPoints(after, MSpace::kWorld));
    ASSERT_EQ(after.length(), pts.length());
    for (unsigned int i = 0; i < pts.length(); ++i)
        expectNear(after[i], pts[i], "world points read back");

    // The tweaks are object-space offsets: the world move through the
    // inverse of the world matrix (as a vector).
    const MVector objectMove = worldMove * world.inverse();
    for (unsigned int v = 0; v < pts.length(); ++v) {
        const MVector t = tweak(shape, v);
        EXPECT_NEAR((t - objectMove).length(), 0.0, 1e-12) << v;
    }

    // A new input keeps the world move; so does moving the parent again
    // (the offset turns with the mesh).
    moveSource(MVector(0, 4, 0));
    // For input p, offset d and world matrix W, (p + d) * W equals p * W + d * W, and d * W is the
    // world move. The same offsets therefore give the same world move on any input.
    ASSERT_TRUE(fn.getPoints(after, MSpace::kWorld));
    for (unsigned int i = 0; i < after.length(); ++i)
        expectNear(after[i], sourcePoint(static_cast<int>(i)) * world + worldMove, "world move on the new input");

    // setPoint in world space of one vertex.
    MPoint target(1, 2, 3);
    ASSERT_TRUE(fn.setPoint(4, target, MSpace::kWorld));
    MPoint back;
    ASSERT_TRUE(fn.getPoint(4, back, MSpace::kWorld));
    expectNear(back, target, "one world point");
}

TEST_F(MeshEditsTest, BlindDataPerFaceAndPerVertexSurvivesReevaluation)
{
    const MObject shape = shapeWithHistory();
    MFnMesh fn(shape);
    MIntArray faces, faceValues;
    // Face 3 gets a value different from its neighbours, so values that came back in the wrong
    // order would be noticed. The two arrays run in parallel, one value per face.
    for (int f : {0, 3, 5}) {
        faces.append(f);
        faceValues.append(f == 3 ? 2 : 1);
    }
    ASSERT_TRUE(fn.setIntBlindData(faces, MFn::kMeshPolygonComponent, 70111001, "zykCutFace", faceValues));
    ASSERT_TRUE(fn.setFloatBlindData(6, MFn::kMeshVertComponent, 70111002, "jaggyFactor", 0.75f));
    ASSERT_TRUE(fn.setIntBlindData(6, MFn::kMeshVertComponent, 70111003, "jaggyNormalx", -707));

    // Two rounds show that the kept values are laid over each evaluation and are not used up by
    // the first one.
    for (int round = 0; round < 2; ++round) {
        moveSource(MVector(0, 1, 0));  // the history is evaluated again
        EXPECT_TRUE(fn.hasBlindData(MFn::kMeshPolygonComponent, 70111001));
        MIntArray ids, values;
        ASSERT_TRUE(fn.getIntBlindData(MFn::kMeshPolygonComponent, 70111001, "zykCutFace", ids, values));
        EXPECT_EQ(ids.items(), (std::vector<int>{0, 3, 5}));
        EXPECT_EQ(values.items(), (std::vector<int>{1, 2, 1}));
        float factor = 0.0f;
        ASSERT_TRUE(fn.getFloatBlindData(6, MFn::kMeshVertComponent, 70111002, "jaggyFactor", factor));
        EXPECT_EQ(factor, 0.75f);
        int nx = 0;
        ASSERT_TRUE(fn.getIntBlindData(6, MFn::kMeshVertComponent, 70111003, "jaggyNormalx", nx));
        EXPECT_EQ(nx, -707);
        EXPECT_FALSE(fn.hasBlindData(5, MFn::kMeshVertComponent, 70111002)) << "only vertex 6 has a factor";
    }
    // A value written again replaces the kept one.
    ASSERT_TRUE(fn.setIntBlindData(3, MFn::kMeshPolygonComponent, 70111001, "zykCutFace", 0));
    moveSource(MVector(1, 0, 0));
    // Starting at -1 keeps the expected 0 from being mistaken for a variable that was never
    // written.
    int cut = -1;
    ASSERT_TRUE(fn.getIntBlindData(3, MFn::kMeshPolygonComponent, 70111001, "zykCutFace", cut));
    EXPECT_EQ(cut, 0);
    // The world mesh carries them too.
    MFnMesh world(plug(shape, "worldMesh").elementByLogicalIndex(0).asMObject());
    // Face 0 still has its 1, so rewriting face 3 changed that face alone. The variable held 0
    // before the call, which proves the value was read.
    ASSERT_TRUE(world.getIntBlindData(0, MFn::kMeshPolygonComponent, 70111001, "zykCutFace", cut));
    EXPECT_EQ(cut, 1);
}

TEST_F(MeshEditsTest, BlindDataKeptOverHistoryFollowsTheComponentsThatExist)
{
    // History that changes the face count: a subdivision whose divisions change.
    ASSERT_TRUE(MGlobal::executeCommand("polyCube -n shard"));
    MStringArray made;
    ASSERT_TRUE(MGlobal::executeCommand("polySubdivideFacet -dv 1 shardShape.f[0]", made));
    ASSERT_EQ(made.length(), 1u);
    MSelectionList list;
    list.add("shardShape");
    MDagPath path;
    ASSERT_TRUE(list.getDagPath(0, path));
    MFnMesh fn(path);
    // Subdividing one quad once replaces it with 4 faces, so 6 - 1 + 4 = 9. Face 8 is the last of
    // them and exists only while the subdivision is there.
    ASSERT_EQ(fn.numPolygons(), 6 + 3);
    ASSERT_TRUE(fn.setIntBlindData(8, MFn::kMeshPolygonComponent, 70111001, "zykCutFace", 1));
    list.clear();
    list.add(made[0]);
    MObject subd;
    ASSERT_TRUE(list.getDependNode(0, subd));
    // With 0 divisions the history yields the plain cube. The record for face 8 stays with the
    // shape but is not applied, since there is no such face.
    plug(subd, "divisions").setValue(0);
    EXPECT_EQ(fn.numPolygons(), 6);
    EXPECT_FALSE(fn.hasBlindData(MFn::kMeshPolygonComponent, 70111001)) << "face 8 is gone";
    // Two divisions give 16 faces in place of one: 6 - 1 + 16 = 21. Face 8 exists again, and the
    // record kept meanwhile shows up on it.
    plug(subd, "divisions").setValue(2);
    EXPECT_EQ(fn.numPolygons(), 6 + 15);
    int v = 0;
    ASSERT_TRUE(fn.getIntBlindData(8, MFn::kMeshPolygonComponent, 70111001, "zykCutFace", v)) << "face 8 is back";
    EXPECT_EQ(v, 1);
}

TEST_F(MeshEditsTest, NormalsSmoothingUvAndColourSetsSurviveReevaluation)
{
    const MObject shape = shapeWithHistory();
    MFnMesh fn(shape);
    MVectorArray normals;
    normals.append(MVector(0, 0, 1));
    MIntArray vertices;
    vertices.append(1);
    ASSERT_TRUE(fn.setVertexNormals(normals, vertices));
    // A new iterator stands on the first edge. The evaluation later in the test keeps the
    // topology, so a second new iterator lands on the same edge.
    MItMeshEdge edges(shape);
    ASSERT_FALSE(edges.isDone());
    ASSERT_TRUE(edges.setSmoothing(false));
    const int v0 = edges.vertexId(0), v1 = edges.vertexId(1);

    ASSERT_EQ(fn.createColorSetWithName("colorStresses"), MString("colorStresses"));
    ASSERT_TRUE(fn.setCurrentColorSetName("colorStresses"));
    MColorArray colors;
    colors.append(MColor(1.0f, 0.5f, 0.25f, 1.0f));
    MIntArray colored;
    colored.append(3);
    ASSERT_TRUE(fn.setVertexColors(colors, colored));

    const MString uv = fn.createUVSetWithName("shardUV");
    MFloatArray u, v;
    // Makes three UVs with v = 1 - u: (0, 1), (1, 0) and (0.5, 0.5).
    for (float x : {0.0f, 1.0f, 0.5f}) {
        u.append(x);
        v.append(1.0f - x);
    }
    ASSERT_TRUE(fn.setUVs(u, v, &uv));
    // One count per face: face 0 takes 4 ids and the others 0, which leaves them without UVs. Ids
    // 0 1 2 1 put id 1 at corner 3, the corner checked at the end.
    MIntArray counts, ids;
    for (int f = 0; f < fn.numPolygons(); ++f)
        counts.append(f == 0 ? 4 : 0);
    for (int id : {0, 1, 2, 1})
        ids.append(id);
    ASSERT_TRUE(fn.assignUVs(counts, ids, &uv));
    // The history delivers "map1" afresh at each evaluation, so the deletion must itself be
    // remembered or the set would return. With it gone, "shardUV" becomes the current set.
    ASSERT_TRUE(fn.deleteUVSet("map1"));

    moveSource(MVector(0, 0, 1));  // the history is evaluated again
    MVector n;
    ASSERT_TRUE(fn.getVertexNormal(1, false, n));
    EXPECT_NEAR((n - MVector(0, 0, 1)).length(), 0.0, 1e-15);
    MItMeshEdge again(shape);
    EXPECT_FALSE(again.isSmooth()) << "edge " << v0 << "-" << v1;
    EXPECT_EQ(fn.currentColorSetName(), MString("colorStresses"));
    MColorArray back;
    ASSERT_TRUE(fn.getVertexColors(back));
    // Colours come back with one entry per vertex, not just for the one that was set; an unset
    // vertex reads as -1.
    ASSERT_EQ(back.length(), static_cast<unsigned int>(fn.numVertices()));
    EXPECT_EQ(back[3].g, 0.5f);
    EXPECT_EQ(back[2].r, -1.0f) << "vertices without a colour stay without";
    MStringArray uvNames;
    ASSERT_TRUE(fn.getUVSetNames(uvNames));
    ASSERT_EQ(uvNames.length(), 1u) << "the deleted set stays deleted";
    EXPECT_EQ(uvNames[0], MString("shardUV"));
    EXPECT_EQ(fn.currentUVSetName(), MString("shardUV"));
    int id = -1;
    ASSERT_TRUE(fn.getPolygonUVid(0, 3, id, &uv));
    EXPECT_EQ(id, 1);
    EXPECT_FALSE(fn.getPolygonUVid(1, 0, id, &uv)) << "face 1 has no UVs";
}

TEST_F(MeshEditsTest, MeshWithoutHistoryIsEditedInItsOwnGeometry)
{
    const MObject shape = MFnDagNode(TestMeshes::cube("plain")).child(0);
    MFnMesh fn(shape);
    ASSERT_TRUE(fn.setPoint(0, MPoint(-3, -3, -3)));
    ASSERT_TRUE(fn.setIntBlindData(0, MFn::kMeshPolygonComponent, 70111001, "zykCutFace", 1));
    EXPECT_EQ(plug(shape, "pnts").numElements(), 0u) << "no tweaks without history";
    // The cast is unchecked and is valid here because the record belongs to a mesh shape. It gives
    // access to the stored geometry and the kept edits, which MFnMesh does not tell apart.
    auto* node = static_cast<zykhost::MeshShapeNode*>(shape.as<NodeRecord>()->user);
    EXPECT_TRUE(node->edits().empty());
    // Without history the edit lands in the stored geometry itself, so there is nothing to lay
    // over a later input.
    EXPECT_EQ(node->storedGeometry()->points[0].x, -3.0);
    EXPECT_EQ(node->storedGeometry()->blindData.count({kFace, 70111001}), 1u);
    // Holes can be added without history, not with it.
    MIntArray loop;
    for (int k : {0, 1, 2})
        loop.append(k);
    EXPECT_TRUE(fn.addHole(1, loop));
    // A hole changes the corners of a face, and the kept edits have no entry for that. The call
    // must therefore be refused and the corner count must stay as it was.
    MFnMesh withHistory(shapeWithHistory());
    const int before = withHistory.numFaceVertices();
    EXPECT_FALSE(withHistory.addHole(1, loop));
    EXPECT_EQ(withHistory.numFaceVertices(), before);
}

TEST_F(MeshEditsTest, DeletingHistoryKeepsTheEditedGeometry)
{
    const MObject shape = shapeWithHistory();
    MFnMesh fn(shape);
    const MPoint moved = sourcePoint(1) + MVector(0, 2, 0);
    ASSERT_TRUE(fn.setPoint(1, moved));
    ASSERT_TRUE(fn.setFloatBlindData(1, MFn::kMeshVertComponent, 70111002, "jaggyFactor", 0.5f));
    // Cutting the history turns the shown result, offsets and kept edits included, into the
    // shape's own geometry.
    ASSERT_TRUE(MGlobal::executeCommand("delete -ch boxShape"));
    EXPECT_FALSE(MPlug(shape, zykhost::MeshShapeNode::inMesh).isDestination());
    auto* node = static_cast<zykhost::MeshShapeNode*>(shape.as<NodeRecord>()->user);
    EXPECT_TRUE(node->edits().empty());
    // Once the offset is part of the points it has to be zero, otherwise vertex 1 would be raised
    // by 2 a second time.
    EXPECT_EQ(tweak(shape, 1).length(), 0.0);
    MPoint p;
    ASSERT_TRUE(fn.getPoint(1, p));
    expectNear(p, moved, "the tweak is baked in");
    float factor = 0.0f;
    ASSERT_TRUE(fn.getFloatBlindData(1, MFn::kMeshVertComponent, 70111002, "jaggyFactor", factor));
    EXPECT_EQ(factor, 0.5f);
}

TEST_F(MeshEditsTest, ClearingTweaksTakesTheDisplacementAwayAndKeepsTheRecords)
{
    // The jagginess tool's strength change: displace over history, record
    // per vertex, clear every tweak, read the undisplaced positions back
    // with the records, displace again.
    const MObject shape = shapeWithHistory();
    MFnMesh fn(shape);
    MPointArray base;
    ASSERT_TRUE(fn.getPoints(base, MSpace::kWorld));
    MPointArray displaced = base;
    for (unsigned int i = 0; i < displaced.length(); ++i) {
        // Vertex i rises by 0.1 * (i + 1) and records i + 1 as its factor. The record lets the
        // later step rebuild the displacement from the base.
        displaced[i] += MVector(0, 0.1 * (i + 1), 0);
        ASSERT_TRUE(fn.setFloatBlindData(static_cast<int>(i), MFn::kMeshVertComponent, 70111002, "jaggyFactor",
                                         static_cast<float>(i + 1)));
    }
    ASSERT_TRUE(fn.setPoints(displaced, MSpace::kWorld));
    MPlug pnts = plug(shape, "pnts");
    // Goes through the existing elements by physical index, so it needs no vertex numbers, and
    // zeroes x, y and z of each.
    for (unsigned int i = 0; i < pnts.numElements(); ++i)
        for (unsigned int c = 0; c < 3; ++c)
            ASSERT_TRUE(pnts.elementByPhysicalIndex(i).child(c).setValue(0.0));
    MPointArray now;
    ASSERT_TRUE(fn.getPoints(now, MSpace::kWorld));
    for (unsigned int i = 0; i < now.length(); ++i) {
        expectNear(now[i], base[i], "undisplaced");
        float f = 0.0f;
        ASSERT_TRUE(fn.getFloatBlindData(static_cast<int>(i), MFn::kMeshVertComponent, 70111002, "jaggyFactor", f));
        EXPECT_EQ(f, static_cast<float>(i + 1));
        // The points now stand at the base, so vertex 3 with factor 4 rises by 0.8. Had the first
        // displacement of 0.4 remained, the total would be 1.2.
        now[i] += MVector(0, 0.2 * f, 0);
    }
    ASSERT_TRUE(fn.setPoints(now, MSpace::kWorld));
    ASSERT_TRUE(fn.getPoints(displaced, MSpace::kWorld));
    for (unsigned int i = 0; i < now.length(); ++i)
        EXPECT_NEAR(displaced[i].y - base[i].y, 0.2 * (i + 1), 1e-12) << "twice the strength, from the base";
}

TEST_F(MeshEditsTest, TweaksAndKeptEditsSurviveSaveAndOpen)
{
    const MObject shape = shapeWithHistory();
    MFnMesh fn(shape);
    ASSERT_TRUE(fn.setPoint(3, sourcePoint(3) + MVector(0.125, 0, 0)));
    ASSERT_TRUE(fn.setIntBlindData(2, MFn::kMeshPolygonComponent, 70111001, "zykCutFace", 1));
    ASSERT_TRUE(fn.setFloatBlindData(3, MFn::kMeshVertComponent, 70111002, "jaggyFactor", 0.1f));
    ASSERT_EQ(fn.createColorSetWithName("colorStresses"), MString("colorStresses"));
    // Taken before saving, this text serves twice: as the reference for the reopened scene and as
    // the source of the damaged file below.
    const std::string text = SceneFile::write();
    EXPECT_NE(text.find("state \"meshEdits\""), std::string::npos);
    const std::string path = tempPath("mesh_edits_roundtrip.zsc");
    ASSERT_TRUE(SceneFile::save(MString(path)));
    ASSERT_TRUE(SceneFile::newScene());
    ASSERT_TRUE(SceneFile::open(MString(path)));
    EXPECT_EQ(SceneFile::write(), text) << "saving the opened scene writes the same file";

    MSelectionList list;
    list.add("boxShape");
    list.add("srcShape");
    MObject box, src;
    ASSERT_TRUE(list.getDependNode(0, box));
    ASSERT_TRUE(list.getDependNode(1, src));
    // The old handle belongs to the scene that was closed, so the helpers must be pointed at the
    // reopened source before moveSource() is used.
    m_source = src;
    EXPECT_TRUE(MPlug(box, zykhost::MeshShapeNode::inMesh).isDestination()) << "the history is back";
    MFnMesh back(box);
    // Still edits over the history: a new input keeps them.
    moveSource(MVector(0, 0, -2));
    MPoint p;
    ASSERT_TRUE(back.getPoint(3, p));
    expectNear(p, sourcePoint(3) + MVector(0.125, 0, 0), "tweak after open");
    ASSERT_TRUE(back.getPoint(2, p));
    expectNear(p, sourcePoint(2), "untweaked vertex after open");
    int cut = 0;
    ASSERT_TRUE(back.getIntBlindData(2, MFn::kMeshPolygonComponent, 70111001, "zykCutFace", cut));
    EXPECT_EQ(cut, 1);
    float factor = 0.0f;
    ASSERT_TRUE(back.getFloatBlindData(3, MFn::kMeshVertComponent, 70111002, "jaggyFactor", factor));
    // An exact match: the float is stored as a double and written with enough digits to give the
    // same float again.
    EXPECT_EQ(factor, 0.1f);
    MStringArray sets;
    ASSERT_TRUE(back.getColorSetNames(sets));
    ASSERT_EQ(sets.length(), 1u);
    EXPECT_EQ(sets[0], MString("colorStresses"));
    std::remove(path.c_str());

    // Damaged kept edits fail the open and leave the scene as it was.
    std::string broken = text;
    const size_t at = broken.find("zykmeshedits1 ");
    ASSERT_NE(at, std::string::npos);
    // The searched word with its blank is 14 characters long, so this replaces the first count,
    // that of the blind data, with something that is not a number.
    broken.replace(at + 14, 1, "x");
    std::ofstream(path) << broken;
    const size_t nodes = scene().graph().nodeCount();
    const MStatus st = SceneFile::open(MString(path));
    EXPECT_FALSE(st);
    EXPECT_NE(st.description().str().find("meshEdits"), std::string::npos) << st.description();
    EXPECT_EQ(scene().graph().nodeCount(), nodes);
    std::remove(path.c_str());
}

TEST_F(MeshEditsTest, LockedOrConnectedTweaksRefuseThePointEdit)
{
    const MObject shape = shapeWithHistory();
    MFnMesh fn(shape);
    MPlug element = plug(shape, "pnts").elementByLogicalIndex(4);
    ASSERT_TRUE(element.setLocked(true));
    MPointArray pts;
    ASSERT_TRUE(fn.getPoints(pts));
    // Vertex 1 comes before the locked vertex 4. Writing one by one and stopping at the lock would
    // already have moved it, so all vertices must be checked before the first write.
    pts[1] += MVector(1, 0, 0);
    pts[4] += MVector(1, 0, 0);
    EXPECT_FALSE(fn.setPoints(pts));
    EXPECT_EQ(tweak(shape, 1).length(), 0.0) << "nothing is written when one vertex is refused";
    MPoint p;
    ASSERT_TRUE(fn.getPoint(1, p));
    expectNear(p, sourcePoint(1), "vertex 1 unmoved");
}

namespace {

// Kept edits of every kind: int and float blind data (a name with a blank),
// a normal, a hard edge, a UV set named with a colon and a blank, a dropped
// UV set, a colour set with one vertex unset and both current set names.
MeshEdits richEdits()
{
    MeshEdits e;
    // A blind value is an integer unless isInt is cleared, which is why this one leaves the flag
    // alone and the next one clears it.
    zykhost::BlindValue iv;
    iv.i = -5;
    iv.d = -5.0;
    e.setBlind(kFace, 70111001, 4, "zykCutFace", iv);
    zykhost::BlindValue fv;
    fv.isInt = false;
    fv.d = 1.0 / 3.0;
    e.setBlind(kVertex, 70111002, 0, "jaggy factor", fv);
    e.setNormal(2, MVector(0, 0.6, 0.8));
    e.setHardEdge(1, 2, true);
    zykhost::UVSet uv;
    uv.name = "a:b c";
    uv.u = {0.25f};
    uv.v = {0.5f};
    // Face 0 has three corners with the middle one unassigned, and face 1 has no ids at all. Both
    // cases need their own words in the text, "3 0 -1 0" and "0".
    uv.ids = {{0, -1, 0}, {}};
    e.keepUVSet(uv);
    e.dropUVSet("map1");
    e.setCurrentUVSet("a:b c");
    zykhost::ColorSet cs;
    cs.name = "colorStresses";
    cs.colors = {MColor(1, 0, 0, 1), MColor(0, 1, 0, 1)};
    // The first colour is unset, so its red is not written: the text has a bare 0 there and then
    // "1 0 1 0 1" for the green one.
    cs.assigned = {false, true};
    e.keepColorSet(cs);
    e.setCurrentColorSet("colorStresses");
    return e;
}

}  // namespace

TEST(MeshEditsCodecTest, TextRoundTripsAndDamageIsRefused)
{
    const MeshEdits e = richEdits();
    const std::string text = e.encode();
    MStatus st;
    auto back = MeshEdits::decode(text, &st);
    ASSERT_TRUE(back) << st.errorString().asChar();
    // Encoding again and comparing texts covers all the written parts at once; the checks that
    // follow look at single values directly.
    EXPECT_EQ(back->encode(), text);
    EXPECT_EQ(back->blindData.at({kVertex, 70111002}).at(0).at("jaggy factor").d, 1.0 / 3.0);
    EXPECT_EQ(back->uvSets.at(0).ids, (std::vector<std::vector<int>>{{0, -1, 0}, {}}));
    EXPECT_TRUE(back->colorSets.at(0).assigned[1]);
    EXPECT_FALSE(MeshEdits().encode().empty());
    EXPECT_TRUE(MeshEdits::decode(MeshEdits().encode(), &st)->empty());

    // In order: empty text, the first word of plain mesh data, the closing "end" cut down to "e",
    // a surplus word after the end, and the first half alone.
    for (const std::string& bad : {std::string(), std::string("zykmesh1 0"), text.substr(0, text.size() - 2),
                                   text + " 7", text.substr(0, text.size() / 2)}) {
        MStatus s;
        EXPECT_FALSE(MeshEdits::decode(bad, &s)) << bad;
        EXPECT_FALSE(s);
    }
}

// Scene files written before keep reading, and scenes written now keep the
// same text: the words of kept edits are fixed.
TEST(MeshEditsCodecTest, TextIsTheFixedWordsOfEachEdit)
{
    // After the first word come the blind data, then "1 2 0 0.6 0.8" in full digits for one normal
    // on vertex 2, and "1 1 2 1" for one hard edge. The length in "5:a:b c" lets the name contain
    // a colon and a blank.
    EXPECT_EQ(richEdits().encode(),
              "zykmeshedits1 2 541 70111001 1 4 1 10:zykCutFace 1 -5 -5 543 70111002 1 0 1 12:jaggy factor 0 0 "
              "0.33333333333333331 1 2 0 0.59999999999999998 0.80000000000000004 1 1 2 1 1 5:a:b c 1 0.25 0.5 2"
              " 3 0 -1 0 0 1 4:map1 1 5:a:b c 1 13:colorStresses 2 0 1 0 1 0 1 0 1 13:colorStresses end");
    // A current set is written as a flag and a name, so "0 0:" says that none was chosen. That
    // differs from keeping an empty name.
    EXPECT_EQ(MeshEdits().encode(), "zykmeshedits1 0 0 0 0 0 0 0: 0 0 0 0: end");
    MStatus st;
    EXPECT_FALSE(MeshEdits::decode("zykmeshedits1 0 0", &st));
    EXPECT_EQ(st.description(), MString("mesh edits: damaged or truncated"));
}

TEST(MeshEditsCodecTest, KeptSetsAreFittedToTheNewTopology)
{
    // Two triangles over four vertices. The edits below were made for another shape of mesh and
    // refer to corners and vertices this one does not have.
    MeshGeometry g;
    ASSERT_TRUE(g.setTopology({MPoint(0, 0, 0), MPoint(1, 0, 0), MPoint(1, 1, 0), MPoint(0, 1, 0)}, {3, 3},
                              {0, 1, 2, 0, 2, 3}));
    MeshEdits e;
    zykhost::UVSet uv;
    uv.name = "map1";
    uv.u = {0.0f, 1.0f};
    uv.v = {0.0f, 1.0f};
    uv.ids = {{0, 1, 1}, {0, 1, 1, 0}};  // face 1 had four corners
    e.keepUVSet(uv);
    zykhost::ColorSet cs;
    cs.name = "c";
    // One colour for a mesh of four vertices: applying it must lengthen the set and leave the
    // three added vertices unset.
    cs.colors = {MColor(1, 1, 1, 1)};
    cs.assigned = {true};
    e.keepColorSet(cs);
    e.setCurrentColorSet("c");
    e.setBlind(kVertex, 9, 7, "x", zykhost::BlindValue());  // no vertex 7
    e.setNormal(9, MVector(1, 0, 0));
    e.applyTo(g);
    // The kept "map1" takes the place of the set of that name already in the geometry; appending
    // it would give two.
    ASSERT_EQ(g.uvSets.size(), 1u);
    EXPECT_EQ(g.uvSets[0].ids[0], (std::vector<int>{0, 1, 1}));
    // Four ids cannot be matched to three corners, so the whole face loses its UVs and no guess is
    // made about which corner went.
    EXPECT_EQ(g.uvSets[0].ids[1], (std::vector<int>{-1, -1, -1})) << "corner count changed";
    ASSERT_EQ(g.colorSets.size(), 1u);
    EXPECT_EQ(g.colorSets[0].assigned, (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(g.currentColorSet, MString("c"));
    // Valid vertices are 0 to 3, so the blind data on 7 and the normal on 9 are skipped, and no
    // empty entries are left behind.
    EXPECT_TRUE(g.blindData.empty());
    EXPECT_TRUE(g.explicitNormals.empty());
}

TEST_F(MeshEditsTest, FreezingATransformKeepsWorldPointsAndNormalsOverHistory)
{
    ASSERT_TRUE(MGlobal::executeCommand("polyCube -n shard"));
    ASSERT_TRUE(MGlobal::executeCommand("polySubdivideFacet -dv 1 shardShape.f[0]"));
    MSelectionList list;
    list.add("shardShape");
    MDagPath path;
    ASSERT_TRUE(list.getDagPath(0, path));
    MFnMesh fn(path);
    MPointArray pts;
    ASSERT_TRUE(fn.getPoints(pts));
    // One offset and one kept normal on vertex 2 sit on top of the history, so freezing has to
    // carry both along with the incoming points.
    pts[2] += MVector(0.5, 0, 0);
    ASSERT_TRUE(fn.setPoints(pts));
    MVectorArray normals;
    normals.append(MVector(1, 0, 0));
    MIntArray vertices;
    vertices.append(2);
    ASSERT_TRUE(fn.setVertexNormals(normals, vertices));
    // Turning 90 degrees about y takes the normal (1, 0, 0) to (0, 0, -1). After freezing, the
    // transform no longer does this, so the kept normal must hold the turned direction itself.
    ASSERT_TRUE(MGlobal::executeCommand("rotate 0 90 0 shard"));
    ASSERT_TRUE(MGlobal::executeCommand("move 1 2 3 shard"));
    MPointArray world;
    ASSERT_TRUE(fn.getPoints(world, MSpace::kWorld));
    MVector n;
    ASSERT_TRUE(fn.getVertexNormal(2, false, n, MSpace::kWorld));

    ASSERT_TRUE(MGlobal::executeCommand("makeIdentity -apply true shard"));
    MPointArray after;
    // Freezing resets the transform and moves its effect into the points. Object-space positions
    // change while world positions must not, so the comparison is made in world space.
    ASSERT_TRUE(fn.getPoints(after, MSpace::kWorld));
    ASSERT_EQ(after.length(), world.length());
    for (unsigned int i = 0; i < world.length(); ++i)
        expectNear(after[i], world[i], "world point after freezing");
    MVector m;
    ASSERT_TRUE(fn.getVertexNormal(2, false, m, MSpace::kWorld));
    EXPECT_NEAR((m - n).length(), 0.0, 1e-12) << "the kept normal turned with the geometry";
}

TEST_F(MeshEditsTest, ReplacedGeometryReachesTheMeshesItFeeds)
{
    // The upstream mesh's geometry object is replaced (not edited in place):
    // the mesh fed by it must not keep reading the old one.
    const MObject shape = shapeWithHistory();
    MFnMesh fn(shape);
    // Reading the mesh first makes sure it has already taken up the old geometry; otherwise the
    // last check could pass simply by being the first read.
    ASSERT_EQ(fn.numPolygons(), 6);
    // Without construction history the command gives the source a new geometry object. One quad
    // becomes 4 faces, so both meshes must report 6 - 1 + 4 = 9.
    ASSERT_TRUE(MGlobal::executeCommand("polySubdivideFacet -ch false srcShape.f[0]"));
    EXPECT_EQ(MFnMesh(m_source).numPolygons(), 9);
    EXPECT_EQ(fn.numPolygons(), 9);
}
