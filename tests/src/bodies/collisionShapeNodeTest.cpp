// The collision-shape node: the engine mesh it builds from a host mesh (faces,
// fans, holed polygons, normals, flipping), its lock rules, in-place rebuilds
// of animated meshes and the release of its mesh.
#include "support/RigidBodyScene.h"

#include "geometry/mesh/ZYKmesh.h"
#include "host/MArrays.h"
#include "host/MDataBlock.h"
#include "host/MFnMesh.h"
#include "host/MItMeshPolygon.h"
#include "host/OutputCapture.h"

#include <cmath>

using namespace plugintest;

namespace {

// Tests get a node wired to a host mesh and ask it for the engine mesh through getMesh(); plugs
// set on the node in between show up in what the next call returns.
class collisionShapeNodeTest : public PluginTestHost {
protected:
    // A collision shape fed by the world mesh of the mesh below `transform`.
    collisionShapeNode* shapeOf(const MObject& transform, MObject* node = nullptr, int shapeType = -1)
    {
        MString name;
        EXPECT_TRUE(MGlobal::executeCommand("createNode zykCollisionShape", name));
        const MObject shape = nodeNamed(name.asChar());
        // A negative type sets nothing, so the node keeps its default type. Tests that depend on a
        // certain type must pass one.
        if (shapeType >= 0)
            MPlug(shape, collisionShapeNode::type).setValue(shapeType);
        // The connection uses worldMesh rather than the local mesh, so moving the transform
        // changes the shape's input even though the mesh's own points stay the same.
        run("connectAttr " + nameOf(meshBelow(transform)) + ".worldMesh[0] " + name + ".inShape");
        if (node)
            *node = shape;
        return userNodeOf<collisionShapeNode>(shape);
    }
};

// A mesh of one polygon over the points given, corners in order.
MObject polygonMesh(const char* name, const std::vector<MFloatPoint>& corners)
{
    // One entry in `counts` makes one polygon. With five corners, counts is {5} and connects is
    // {0, 1, 2, 3, 4}, so vertex numbers equal corner positions and the winding is the order of
    // the list.
    MFloatPointArray points;
    MIntArray counts, connects;
    counts.append(static_cast<int>(corners.size()));
    for (unsigned i = 0; i < corners.size(); ++i) {
        points.append(corners[i]);
        connects.append(static_cast<int>(i));
    }
    MFnMesh fn;
    const MObject transform = fn.create(points.length(), 1, points, counts, connects);
    MFnDependencyNode(transform).setName(name);
    return transform;
}

// Copies only the first numVertices indices, the ones in use for this face, into a vector so that
// whole faces can be compared with one EXPECT_EQ.
std::vector<uint32_t> cornersOf(const MeshFace& face)
{
    return std::vector<uint32_t>(face.vertexIndices, face.vertexIndices + face.numVertices);
}

}  // namespace

TEST_F(collisionShapeNodeTest, QuadsStayQuadsInWorldSpaceWithOutwardUnitNormals)
{
    // With side 2, each face centre lies exactly 1 from the cube's centre along that face's axis.
    // A unit normal dotted with that offset gives 1 only when it points straight outward; an
    // inward one would give -1.
    const MObject cube = zykhost::TestMeshes::cube("box", 2.0);
    run("move 1 2 3 box");
    const ZYKmesh* mesh = shapeOf(cube)->getMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->numVertices, 8u);
    ASSERT_EQ(mesh->numFaces, 6u);
    MFloatPointArray points;
    MFnMesh(meshBelow(cube)).getPoints(points, MSpace::kWorld);
    // Vertices must come in the host's order and match its float coordinates exactly, as corner
    // indices are taken from the host too.
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(mesh->vertices[i], Mgc::MgcVector3(points[i].x, points[i].y, points[i].z)) << i;
    const Mgc::MgcVector3 centre(1, 2, 3);
    for (uint32_t f = 0; f < 6; ++f) {
        const MeshFace& face = mesh->faces[f];
        EXPECT_EQ(face.numVertices, 4u);
        Mgc::MgcVector3 faceCentre(0, 0, 0);
        // The average of the four corners, each weighted by a quarter, is the centre of the quad.
        // This holds only because the face was just checked to have four corners.
        for (uint32_t k = 0; k < 4; ++k)
            faceCentre += mesh->vertices[face.vertexIndices[k]] * 0.25;
        EXPECT_NEAR(mesh->faceNormals[f].Length(), 1.0, 1e-12);
        EXPECT_NEAR(mesh->faceNormals[f].Dot(faceCentre - centre), 1.0, 1e-12);
    }
}

TEST_F(collisionShapeNodeTest, LargePolygonsBecomeFansAndHoledPolygonsTheHostsTriangles)
{
    struct Case {
        const char* name;
        int sides;  // a regular polygon; 0: the holed square
        uint32_t faces;
        uint32_t cornersPerFace;
    };
    // The limit is 32 corners per face. A larger polygon of n corners becomes n - 2 triangles: 33
    // gives 31 and 40 gives 38. A hole forces triangles whatever the corner count.
    const Case cases[] = {
        {"a 32-gon is one face", 32, 1, 32},
        {"a 33-gon is a fan of 31 triangles", 33, 31, 3},
        {"a 40-gon is a fan of 38 triangles", 40, 38, 3},
        {"a holed square is its 8 host triangles", 0, 8, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from an empty scene lets each case use the name "poly" again.
        scene().clearScene();
        const MObject transform =
            c.sides ? zykhost::TestMeshes::ngon("poly", c.sides) : zykhost::TestMeshes::holedSquare("poly");
        const ZYKmesh* mesh = shapeOf(transform)->getMesh();
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->numFaces, c.faces);
        for (uint32_t f = 0; f < c.faces; ++f) {
            EXPECT_EQ(mesh->faces[f].numVertices, c.cornersPerFace);
            // Every face faces up, as the polygon does.
            EXPECT_NEAR(mesh->faceNormals[f].y, 1.0, 1e-9) << f;
        }
        // All fan triangles share corner 0. For the 33-gon, face 0 is {0, 1, 2} and the last, face
        // 30, is {0, 31, 32}.
        if (c.sides > 32) {
            for (uint32_t f = 0; f < c.faces; ++f)
                EXPECT_EQ(cornersOf(mesh->faces[f]), (std::vector<uint32_t>{0, f + 1, f + 2}));
        }
        // A fan from one corner would cover the hole, so the faces have to be the host's own
        // triangles, in the host's order and with the same winding.
        if (c.sides == 0) {
            // The iterator starts on the first polygon, which is the only one here, so it is never
            // advanced.
            MItMeshPolygon polygon(meshBelow(transform));
            MPointArray points;
            MIntArray triangle;
            for (int t = 0; t < 8; ++t) {
                polygon.getTriangle(t, points, triangle);
                EXPECT_EQ(cornersOf(mesh->faces[t]),
                          (std::vector<uint32_t>{uint32_t(triangle[0]), uint32_t(triangle[1]), uint32_t(triangle[2])}));
            }
        }
    }
}

// The corners (0,0,0), (1,0,0) and (2,0,0) lie on one line, so the cross product of their edges is
// zero although the polygon has an area of 2. The face has to stay in the mesh with a zero normal,
// neither dropped nor given a normal divided by a zero length.
TEST_F(collisionShapeNodeTest, CollinearFirstCornersKeepTheFaceWithAZeroNormal)
{
    const MObject transform = polygonMesh("slab", {MFloatPoint(0, 0, 0), MFloatPoint(1, 0, 0), MFloatPoint(2, 0, 0),
                                                   MFloatPoint(2, 0, -1), MFloatPoint(0, 0, -1)});
    const ZYKmesh* mesh = shapeOf(transform)->getMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->numFaces, 1u);
    EXPECT_EQ(mesh->faces[0].numVertices, 5u);
    EXPECT_EQ(mesh->faceNormals[0], Mgc::MgcVector3(0, 0, 0));
}

TEST_F(collisionShapeNodeTest, FlippingNegatesTheNormalsOnly)
{
    const MObject transform = zykhost::TestMeshes::sphere("ball", 1.0, 6, 8);
    MObject node;
    collisionShapeNode* shape = shapeOf(transform, &node, collisionShapeNode::kMesh);
    const ZYKmesh* plain = shape->getMesh();
    ASSERT_NE(plain, nullptr);
    // Copied by value, because the node owns the mesh behind `plain` and the next getMesh() may
    // rewrite or replace it.
    const ZYKmesh kept(*plain);
    MPlug(node, collisionShapeNode::flipCollisionSide).setValue(true);
    const ZYKmesh* flipped = shape->getMesh();
    ASSERT_NE(flipped, nullptr);
    ASSERT_EQ(flipped->numFaces, kept.numFaces);
    for (uint32_t f = 0; f < kept.numFaces; ++f) {
        // The corner order stays as it was, so on a flipped mesh the stored normals no longer
        // agree with the winding. Code that needs the facing side must read faceNormals and not
        // derive it from the corners.
        EXPECT_EQ(cornersOf(flipped->faces[f]), cornersOf(kept.faces[f]));
        EXPECT_EQ(flipped->faceNormals[f], -kept.faceNormals[f]);
    }
}

// Walks one node through mesh, capsule, mesh and auto. Leaving the mesh type clears an option that
// is on and locks it; returning unlocks it but does not restore the old value.
TEST_F(collisionShapeNodeTest, MeshOnlyOptionsAreSwitchedOffAndLockedForOtherTypes)
{
    struct Case {
        const char* name;
        const MObject* option;
    };
    for (const Case& c : {Case{"animated(Mesh)", &collisionShapeNode::animatedMesh},
                          Case{"flipCollisionSide(Mesh)", &collisionShapeNode::flipCollisionSide}}) {
        SCOPED_TRACE(c.name);
        scene().clearScene();
        MObject node;
        collisionShapeNode* shape = shapeOf(zykhost::TestMeshes::cube("box"), &node, collisionShapeNode::kMesh);
        MPlug option(node, *c.option);
        MPlug type(node, collisionShapeNode::type);
        option.setValue(true);
        // The mesh is asked for after each change so that the node evaluates before the option's
        // value and lock are read.
        shape->getMesh();
        EXPECT_TRUE(option.asBool());
        EXPECT_FALSE(option.isLocked());

        type.setValue(int(collisionShapeNode::kCapsule));
        shape->getMesh();
        EXPECT_FALSE(option.asBool());
        EXPECT_TRUE(option.isLocked());

        type.setValue(int(collisionShapeNode::kMesh));
        shape->getMesh();
        EXPECT_FALSE(option.asBool());  // unlocked, still off
        EXPECT_FALSE(option.isLocked());

        // An option that is off stays unlocked whatever the type.
        type.setValue(int(collisionShapeNode::kAuto));
        // The option is already off at this point, so changing to a non-mesh type has nothing to
        // clear and sets no lock.
        shape->getMesh();
        EXPECT_FALSE(option.isLocked());
    }
}

TEST_F(collisionShapeNodeTest, AnAnimatedMeshIsRewrittenInPlaceAndAChangedTopologyReallocated)
{
    const MObject transform = zykhost::TestMeshes::cube("box");
    MObject node;
    collisionShapeNode* shape = shapeOf(transform, &node, collisionShapeNode::kMesh);
    MPlug(node, collisionShapeNode::animatedMesh).setValue(true);
    const ZYKmesh* first = shape->getMesh();
    ASSERT_NE(first, nullptr);
    // Kept as a number, since the in-place rewrite changes the vertices that `first` points to.
    const double y = first->vertices[0].y;

    run("move 0 3 0 box");
    const ZYKmesh* moved = shape->getMesh();
    EXPECT_EQ(moved, first);  // same arrays
    EXPECT_EQ(moved->vertices[0].y, y + 3.0);
    MFloatPointArray points;
    MFnMesh(meshBelow(transform)).getPoints(points, MSpace::kWorld);
    EXPECT_EQ(moved->vertices[0].y, static_cast<double>(points[0].y));

    // Each face split into four: more vertices and faces than the cached
    // mesh holds; the mesh is made anew with the new layout.
    run("polySubdivideFacet -ch false -dv 1 box.f[0:5]");
    // Six faces split into four give 24. Neither `first` nor `moved` is read after this call,
    // because the old mesh may be gone once the layout changes.
    const ZYKmesh* refined = shape->getMesh();
    ASSERT_NE(refined, nullptr);
    EXPECT_EQ(refined->numFaces, 24u);
    EXPECT_EQ(refined->numVertices, static_cast<uint32_t>(MFnMesh(meshBelow(transform)).numVertices()));
}

// After a release, getMesh() alone returns null, since nothing upstream has changed to cause a
// rebuild. updateMeshPoints() does rebuild, and cachedMesh() then shows the stored result.
TEST_F(collisionShapeNodeTest, AReleasedMeshComesBackOnlyWhenSomethingRebuildsIt)
{
    const MObject transform = zykhost::TestMeshes::cube("box");
    MObject node;
    collisionShapeNode* shape = shapeOf(transform, &node);
    ASSERT_NE(shape->getMesh(), nullptr);
    shape->releaseMesh();
    EXPECT_EQ(shape->getMesh(), nullptr);
    shape->updateMeshPoints();
    ASSERT_NE(shape->cachedMesh(), nullptr);
    EXPECT_EQ(shape->cachedMesh()->numFaces, 6u);
    // The node-removed message frees it before the node goes.
    collisionShapeRemovedCallback(node, nullptr);
    EXPECT_EQ(shape->cachedMesh(), nullptr);
    // Deleting the node must still work when its mesh has already been freed by the callback.
    EXPECT_TRUE(MGlobal::deleteNode(node));
}

// With nothing connected to inShape the result is a null pointer, not a mesh without faces, so
// callers must test the pointer.
TEST_F(collisionShapeNodeTest, AnEmptyInputGivesNoMesh)
{
    MString name;
    ASSERT_TRUE(MGlobal::executeCommand("createNode zykCollisionShape", name));
    collisionShapeNode* shape = userNodeOf<collisionShapeNode>(nodeNamed(name.asChar()));
    EXPECT_EQ(shape->getMesh(), nullptr);
}

TEST_F(collisionShapeNodeTest, ARebuildWiredToAnotherNodeTypeSaysSoAndStillBuilds)
{
    const MObject transform = zykhost::TestMeshes::cube("box");
    const MObject other = zykhost::TestMeshes::cube("other");
    MObject node;
    collisionShapeNode* shape = shapeOf(transform, &node);
    // The shape's output goes into a host mesh here, where a rigid-body node is expected. This is
    // reported but does not stop the build.
    run("connectAttr " + nameOf(node) + ".outCollisionShape " + nameOf(meshBelow(other)) + ".inMesh");
    // Capturing starts after the wiring, so the text compared is only what getMesh() prints, and
    // it has to be printed once.
    OutputCapture capture;
    EXPECT_NE(shape->getMesh(), nullptr);
    EXPECT_EQ(capture.out(), "CollisionShapeNode connected to a non-rigid node!\n");
}

// kUnknownParameter tells the host that the node does not compute this plug. `type` is an input,
// so compute must turn it down rather than report success.
TEST_F(collisionShapeNodeTest, OtherPlugsAreNotTheNodesToCompute)
{
    MObject node;
    collisionShapeNode* shape = shapeOf(zykhost::TestMeshes::cube("box"), &node);
    const MPlug type(node, collisionShapeNode::type);
    MDataBlock block(type.record(), nullptr);
    EXPECT_EQ(shape->compute(type, block).statusCode(), MS::kUnknownParameter);
}
