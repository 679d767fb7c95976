#pragma once
// Shattered groups for the jagginess tests, the body node types the
// jagginess command checks for, and readers of what the jagginess left on a
// shard: its undisplaced (history input) points, its per-vertex data.

#include "support/ShatterTestFixture.h"

#include <cmath>

#include "host/MItDependencyGraph.h"
#include "host/MPlug.h"
#include "host/MPlugArray.h"
#include "host/core/Interpreter.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/plugin/UserNode.h"
#include "src/shatter/JagginessGeometry.h"

class JagginessFixture : public ShatterFixture {
public:
    void SetUp() override
    {
        ShatterFixture::SetUp();
        MFnPlugin fn(m_plugin);
        ASSERT_TRUE(fn.registerNode("zykRigidBody", rigidBodyNode::id, rigidBodyNode::creator,
                                    rigidBodyNode::initialize, MPxNode::kLocatorNode));
        ASSERT_TRUE(fn.registerNode("fBodyNode", FractureBodyNode::id, FractureBodyNode::creator,
                                    FractureBodyNode::initialize));
        zykhost::Interpreter::instance().reset();
    }

    static MStatus jag(const MString& arguments) { return MGlobal::executeCommand("zykJagginess " + arguments); }

    // A unit cube `name` shattered into `count` cells; the shard mesh names.
    static MStringArray shatteredCube(const MString& name, unsigned int count, unsigned int seed = 7)
    {
        EXPECT_TRUE(run("polyCube -w 1 -h 1 -d 1 -n " + name));
        MStringArray shards;
        EXPECT_TRUE(shatter(MString("-numShards ") + count + " -seed " + seed + " -shatterStyle 1 " + name, shards));
        return shards;
    }
    // The group holding the shard's transform.
    static MDagPath groupOf(const MString& shard)
    {
        MDagPath group = meshOf(shard);
        group.pop(2);
        return group;
    }
    static voronoiNode* historyOfGroup(const MDagPath& group)
    {
        MObject node;
        findVoronoiNodeInGroup(group, node);
        return node.isNull() ? nullptr : dynamic_cast<voronoiNode*>(MFnDependencyNode(node).userNode());
    }
    static double jaggyLengthOf(const MDagPath& group)
    {
        return MFnDependencyNode(historyOfGroup(group)->thisMObject()).findPlug("jaggyLength").asDouble();
    }

    // Marks every face of the mesh with the cut-face value.
    static void markAllFaces(const MString& mesh, int value)
    {
        MFnMesh fn(meshOf(mesh));
        MIntArray faces;
        for (int f = 0; f < fn.numPolygons(); ++f)
            faces.append(f);
        fn.setIntBlindData(faces, kCutFaceComponent, kCutFaceBlindDataId, kCutFaceLongName,
                           MIntArray(faces.length(), value));
    }
    // Marks each face of the mesh with the value `valueOf` gives for its
    // object-space normal.
    template <class ValueOf>
    static void markFacesByNormal(const MDagPath& mesh, ValueOf valueOf)
    {
        MFnMesh fn(mesh);
        for (int f = 0; f < fn.numPolygons(); ++f) {
            MVector n;
            fn.getPolygonNormal(f, n);
            fn.setIntBlindData(f, kCutFaceComponent, kCutFaceBlindDataId, kCutFaceLongName, valueOf(n));
        }
    }
    // Faces facing +y marked 1, the others 0.
    static void markTopAsCut(const MDagPath& mesh)
    {
        markFacesByNormal(mesh, [](const MVector& n) { return n.y > 0.9 ? kCutFaceNew : kCutFaceOuter; });
    }
    // A shatter group made by hand: the named transforms, then a transform
    // `group` + "History" holding a history node, under a new group `group`.
    static MDagPath handmadeShatterGroup(const MString& group, const std::vector<MString>& members)
    {
        EXPECT_TRUE(run("createNode transform -n " + group + "History"));
        EXPECT_TRUE(run("createNode voronoiNode -p " + group + "History"));
        MString command = "group -n " + group;
        for (const MString& m : members)
            command += " " + m;
        EXPECT_TRUE(run(command + " " + group + "History"));
        const MDagPath path = pathOf(group);
        EXPECT_TRUE(isShatterGroup(path));
        return path;
    }

    // World points of the mesh.
    static MPointArray pointsOf(const MDagPath& mesh)
    {
        MPointArray points;
        MFnMesh(mesh).getPoints(points, MSpace::kWorld);
        return points;
    }
    // The mesh as its history gives it, before the vertex tweaks (object
    // space; the shards' transforms are identities).
    static MPointArray undisplacedPointsOf(const MDagPath& mesh)
    {
        const MPlug inMesh = MFnDependencyNode(mesh.node()).findPlug("inMesh");
        MPointArray points;
        MFnMesh(inMesh.asMObject()).getPoints(points);
        return points;
    }
    // The nodes upstream of the mesh that are not meshes (its history nodes).
    static std::vector<MObject> historyNodesOf(const MDagPath& mesh)
    {
        std::vector<MObject> nodes;
        MItDependencyGraph it(mesh.node(), MFn::kInvalid, MItDependencyGraph::kUpstream,
                              MItDependencyGraph::kBreadthFirst, MItDependencyGraph::kNodeLevel);
        for (; !it.isDone(); it.next())
            if (!it.currentItem().hasFn(MFn::kMesh))
                nodes.push_back(it.currentItem());
        return nodes;
    }
    static bool feedsInMesh(const MDagPath& mesh)
    {
        MPlugArray sources;
        return MFnDependencyNode(mesh.node()).findPlug("inMesh").connectedTo(sources, true, false) &&
               sources.length() > 0;
    }

    struct VertexData {
        bool hasFactor = false;
        float factor = 0.0f;
        bool hasDirection = false;
        MVector direction;  // stored integers / 1000
    };
    static VertexData vertexData(const MFnMesh& mesh, int vertex)
    {
        VertexData d;
        d.hasFactor = static_cast<bool>(
            mesh.getFloatBlindData(vertex, kJaggyVertexComponent, kJaggyFactorId, kJaggyFactorName, d.factor));
        d.hasDirection = true;
        for (unsigned int c = 0; c < 3; ++c) {
            int stored = 0;
            if (!mesh.getIntBlindData(vertex, kJaggyVertexComponent, kJaggyNormalIds[c], kJaggyNormalNames[c], stored))
                d.hasDirection = false;
            d.direction[c] = stored / 1000.0;
        }
        return d;
    }
    // Whether a face marked 1 uses the vertex.
    static bool onCutFace(const MFnMesh& mesh, int vertex)
    {
        for (int f = 0; f < mesh.numPolygons(); ++f) {
            if (cutFaceValue(mesh, f) != kCutFaceNew)
                continue;
            MIntArray corners;
            mesh.getPolygonVertices(f, corners);
            for (unsigned int k = 0; k < corners.length(); ++k)
                if (corners[k] == vertex)
                    return true;
        }
        return false;
    }
};
