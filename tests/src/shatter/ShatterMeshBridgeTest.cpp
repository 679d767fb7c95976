// Host meshes into engine meshes and cut parts back into host meshes.
#include "support/CutPartMeshes.h"
#include "support/ShatterTestFixture.h"

#include <cmath>

#include "geometry/cutting/CutDriver.h"
#include "src/shatter/ShardMesh.h"
#include "src/shatter/ShatterMeshBridge.h"

using Mgc::MgcVector3;

namespace {

// Takes host meshes through buildZykDFmeshFromMesh into an engine mesh and, in several tests, back
// out through buildMeshFromZykDFmesh or createShardMesh. The helper read() does the first half and
// owns the result, filling the list of UV set names that the way back needs. Between the two
// halves a test may cut the part or give it a shard id. What must survive the trip are cut marks,
// shading indices, world positions and UV sets; the blind data type registered in SetUp is what
// the cut marks are stored under.
class ShatterMeshBridge : public ShatterFixture {
public:
    void SetUp() override
    {
        ShatterFixture::SetUp();
        ASSERT_TRUE(run(MString("blindDataType -id ") + kCutFaceBlindDataId + kCutFaceTypeDeclaration));
    }
    // Without a shading list the argument is an empty array. The result is null when the mesh
    // gives no record, so callers check it first.
    static cutparts::Part read(const MString& name, MStringArray& uvSetNames, const MIntArray& shading = MIntArray())
    {
        MFnMesh fn(meshOf(name));
        return cutparts::Part(buildZykDFmeshFromMesh(fn, shading, uvSetNames));
    }
    // The face of the mesh whose world normal is closest to `direction`.
    static int faceFacing(const MFnMesh& mesh, const MVector& direction)
    {
        int best = -1;
        // The dot of two unit vectors is never below -1, so the first face always replaces this
        // start value. On a tie the lower face index stays, and a mesh without faces returns -1.
        double bestDot = -2.0;
        for (int f = 0; f < mesh.numPolygons(); ++f) {
            MVector n;
            mesh.getPolygonNormal(f, n, MSpace::kWorld);
            if (n * direction > bestDot) {
                bestDot = n * direction;
                best = f;
            }
        }
        return best;
    }
    // Gives the mesh `count` UV sets "uvA", "uvB", ... (the first is the
    // current "map1" renamed), each with one UV per face corner.
    static void addUVSets(const MString& name, int count)
    {
        MFnMesh fn(meshOf(name));
        MStringArray names;
        fn.getUVSetNames(names);
        for (int s = 0; s < count; ++s) {
            MString set = MString("uv") + static_cast<char>('A' + s);
            // The mesh already has one set, so it is renamed and not joined by another; otherwise
            // the mesh would end up with count + 1 sets.
            if (s == 0)
                fn.renameUVSet(names[0], set);
            else
                fn.createUVSetWithName(set);
            MFloatArray u, v;
            MIntArray counts, ids;
            for (int f = 0; f < fn.numPolygons(); ++f) {
                counts.append(fn.polygonVertexCount(f));
                for (int k = 0; k < fn.polygonVertexCount(f); ++k) {
                    // The id is taken before u grows, so it is the index of the UV appended next.
                    // On a cube the ids run from 0 to 23, and they start again for each set.
                    ids.append(static_cast<int>(u.length()));
                    // Set and index can both be read back from the value: UV 5 of set 7 has u =
                    // 0.01 * 5 + 7 = 7.05.
                    u.append(0.01f * static_cast<float>(u.length()) + static_cast<float>(s));
                    v.append(0.5f + 0.01f * static_cast<float>(s));
                }
            }
            // The UVs go in before the faces are assigned, because the ids refer to entries that
            // must already exist in the set.
            ASSERT_TRUE(fn.setUVs(u, v, &set));
            ASSERT_TRUE(fn.assignUVs(counts, ids, &set));
        }
    }
};

}  // namespace

TEST_F(ShatterMeshBridge, CutMarksPassOnAsOneToTwoTwoToZeroAndNewCapsToOne)
{
    ASSERT_TRUE(run("polyCube -w 2 -h 2 -d 2 -n cube"));
    MFnMesh source(meshOf("cube"));
    const int right = faceFacing(source, MVector(1, 0, 0)), top = faceFacing(source, MVector(0, 1, 0));
    // One face is marked 1, one 2 and the other four 0, so each value a source can carry is
    // present before the cut.
    for (int f = 0; f < source.numPolygons(); ++f)
        ASSERT_TRUE(source.setIntBlindData(f, kCutFaceComponent, kCutFaceBlindDataId, kCutFaceLongName,
                                           f == right ? 1 : (f == top ? 2 : 0)));
    MStringArray uvSetNames;
    cutparts::Part part = read("cube", uvSetNames);
    ASSERT_NE(part, nullptr);
    // Only the mark 1 sets the flag; the face marked 2 arrives as an ordinary outer face.
    for (unsigned f = 0; f < part->numFaces; ++f)
        EXPECT_EQ((part->faces[f].flags & kFaceFlagHostCutFace) != 0, static_cast<int>(f) == right) << f;

    // The cube runs from z = -1 to 1 and is cut at 0.25. The part keeps the side the plane normal
    // points to, so its new cap looks along -z.
    ASSERT_EQ(cutMeshByPlane(part.get(), MgcVector3(0, 0, 1), MgcVector3(0, 0, 0.25), false), kCutMade);
    MFnMesh shard;
    MObject transform;
    ASSERT_TRUE(buildMeshFromZykDFmesh(part.get(), shard, uvSetNames, transform));
    // The faces are looked up again by direction, since the shard's numbering need not match that
    // of the source.
    const int shardRight = faceFacing(shard, MVector(1, 0, 0)), shardTop = faceFacing(shard, MVector(0, 1, 0)),
              cap = faceFacing(shard, MVector(0, 0, -1));
    for (int f = 0; f < shard.numPolygons(); ++f) {
        // The inherited cut becomes kCutFaceFlat, the cap made just now kCutFaceNew, and the rest
        // kCutFaceOuter, including the top face that came in with 2.
        const int expected = f == shardRight ? kCutFaceFlat : (f == cap ? kCutFaceNew : kCutFaceOuter);
        EXPECT_EQ(cutFaceValue(shard, f, -1), expected) << f;
    }
    EXPECT_EQ(cutFaceValue(shard, shardTop, -1), kCutFaceOuter) << "2 is not carried into a later shatter";
    const std::vector<std::string> blind = loggedCommands("polyBlindData");
    ASSERT_EQ(blind.size(), 3u) << "one command per value, in the order 0, 1, 2";
    // The middle command is the one for value 1, and it must list the cap and no other face.
    EXPECT_EQ(blind[1], "polyBlindData -id 70111001 -associationType \"face\" -ldn \"zykCutFace\" -ind 1  " +
                            MFnDependencyNode(shard.object()).name().str() + ".f[" + std::to_string(cap) + "]");
}

TEST_F(ShatterMeshBridge, PointsAndNormalsAreReadInWorldSpace)
{
    // Three different side lengths, so that swapped axes change the coordinates and cannot pass
    // unnoticed.
    ASSERT_TRUE(run("polyCube -w 1 -h 2 -d 3 -n cube"));
    // The turn and the move sit on a parent group and not on the cube, so reading the cube's own
    // transform would not be enough to reach world space.
    ASSERT_TRUE(run("group -name turned cube"));
    ASSERT_TRUE(run("rotate 0 0 90 turned"));
    ASSERT_TRUE(run("move -r 5 0 0 turned"));
    MStringArray uvSetNames;
    cutparts::Part part = read("cube", uvSetNames);
    ASSERT_NE(part, nullptr);
    MFnMesh fn(meshOf("cube"));
    for (unsigned f = 0; f < part->numFaces; ++f) {
        MVector n;
        fn.getPolygonNormal(static_cast<int>(f), n, MSpace::kWorld);
        // The normals turn with the group: a face looking along x before the 90 degrees about z
        // looks along y afterwards.
        EXPECT_NEAR(part->faceNormals[f].x, n.x, 1e-6) << f;
        EXPECT_NEAR(part->faceNormals[f].y, n.y, 1e-6) << f;
        EXPECT_NEAR(part->worldFaceNormals[f].z, n.z, 1e-6) << f;
    }
    for (unsigned v = 0; v < part->numVertices; ++v) {
        MPoint p;
        fn.getPoint(static_cast<int>(v), p, MSpace::kWorld);
        // Both point arrays are expected in world space, and so are both arrays of normals.
        EXPECT_NEAR(part->worldVertices[v].x, p.x, 1e-6);
        EXPECT_NEAR(part->vertices[v].y, p.y, 1e-6);
    }
    // The points already contain the placement; any other rotation here would turn them a second
    // time.
    EXPECT_EQ(part->rotation, Mgc::MgcMatrix3::IDENTITY);
    EXPECT_NEAR(part->center.x, 5.0, 1e-6);
}

TEST_F(ShatterMeshBridge, HoledPolygonBecomesTrianglesThatKeepItsData)
{
    // Face 0: a square with a square hole; face 1: a separate quad.
    MPointArray points;
    for (const auto& p : std::vector<MPoint>{{-2, 0, -2},
                                             {-2, 0, 2},
                                             {2, 0, 2},
                                             {2, 0, -2},
                                             {-1, 0, -1},
                                             {1, 0, -1},
                                             {1, 0, 1},
                                             {-1, 0, 1},
                                             {3, 1, 0},
                                             {3, 1, 1},
                                             {4, 1, 1},
                                             {4, 1, 0}})
        points.append(p);
    MIntArray counts, connects;
    for (int c : {4, 4})
        counts.append(c);
    // Vertices 4 to 7 belong to no face yet. They are the corners of the hole and come into use
    // with addHole.
    for (int v : {0, 1, 2, 3, 8, 9, 10, 11})
        connects.append(v);
    MFnMesh fn;
    MObject transform = fn.create(12, 2, points, counts, connects);
    MIntArray hole;
    // Seen from above, the hole runs the opposite way round to the outer square, whose order gives
    // a normal along +y.
    for (int v : {4, 5, 6, 7})
        hole.append(v);
    ASSERT_TRUE(fn.addHole(0, hole));
    MFnDagNode(transform).setName("holed");
    ASSERT_TRUE(fn.setIntBlindData(0, kCutFaceComponent, kCutFaceBlindDataId, kCutFaceLongName, 1));
    ASSERT_TRUE(fn.setIntBlindData(1, kCutFaceComponent, kCutFaceBlindDataId, kCutFaceLongName, 2));
    MIntArray shading;
    // One entry per host face: the square gets 3 and the quad 1. The triangles made from the
    // square must all repeat its entry.
    shading.append(3);
    shading.append(1);
    MStringArray uvSetNames;
    cutparts::Part part = read("holed", uvSetNames, shading);
    ASSERT_NE(part, nullptr);
    // A polygon with 8 corners in all and one hole splits into 8 + 2 * 1 - 2 = 8 triangles. The
    // quad has no hole and stays whole as face 8.
    ASSERT_EQ(part->numFaces, 9u) << "8 triangles for the holed square and the quad";
    double area = 0.0;
    for (unsigned f = 0; f < 8; ++f) {
        const DFmeshFace& face = part->faces[f];
        ASSERT_EQ(face.numVertices, 3u);
        EXPECT_EQ(face.shadingIndex, 3);
        EXPECT_NE(face.flags & kFaceFlagHostCutFace, 0);
        // The triangles have to keep the winding of the square, or some would look down.
        EXPECT_NEAR(part->faceNormals[f].y, 1.0, 1e-12);
        const MgcVector3& a = part->vertices[face.vertexIndices[0]];
        const MgcVector3& b = part->vertices[face.vertexIndices[1]];
        const MgcVector3& c = part->vertices[face.vertexIndices[2]];
        // Half the length of the cross product is the triangle's area. The sum of 12 shows that
        // the hole has not been filled, which would give 16.
        area += 0.5 * (b - a).Cross(c - a).Length();
    }
    EXPECT_NEAR(area, 16.0 - 4.0, 1e-9) << "the triangles cover the square less its hole";
    EXPECT_EQ(part->faces[8].numVertices, 4u);
    EXPECT_EQ(part->faces[8].shadingIndex, 1);
    EXPECT_EQ(part->faces[8].flags & kFaceFlagHostCutFace, 0) << "a face marked 2 is no inherited cut";
}

TEST_F(ShatterMeshBridge, TenUVSetsKeepTheirFirstEightWithNamesAndLinks)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    addUVSets("cube", 10);
    MStringArray uvSetNames;
    cutparts::Part part = read("cube", uvSetNames);
    ASSERT_NE(part, nullptr);
    // The list of names still has ten entries while the part carries eight sets, so code that
    // walks the names must stop at numUVSets.
    EXPECT_EQ(uvSetNames.length(), 10u);
    EXPECT_EQ(part->numUVSets, 8u);
    // Each set has one UV per face corner: 6 faces times 4 corners.
    EXPECT_EQ(part->numUVs, 24u);
    EXPECT_NE(part->flags & kFaceFlagMultiUV, 0);
    // The first set is not among the extra ones, so set s is found at extraUVs[s - 1], here set 7
    // at 6.
    EXPECT_FLOAT_EQ(static_cast<float>(part->extraUVs[6][5].x), 7.05f) << "set 7's UVs";

    part->shardId = 2;
    MStringArray textures[kShardTextureLists];
    // Each list gets its own texture name, so a link made to the wrong set would show in the
    // command text.
    for (unsigned k = 0; k < kShardTextureLists; ++k)
        textures[k].append(MString("tex") + static_cast<int>(k));
    MObjectArray created;
    MStringArray names;
    scene().clearLog();
    ASSERT_TRUE(
        createShardMesh(part.get(), false, "cubeShape", "cutSG", MObjectArray(), uvSetNames, textures, created, names));
    MFnMesh shard(meshOf(names[0]));
    MStringArray shardSets;
    shard.getUVSetNames(shardSets);
    ASSERT_EQ(shardSets.length(), 8u);
    for (unsigned s = 0; s < 8; ++s)
        EXPECT_EQ(shardSets[s], uvSetNames[s]) << s;
    MFloatArray u, v;
    ASSERT_TRUE(shard.getUVs(u, v, &shardSets[7]));
    ASSERT_EQ(u.length(), 24u);
    EXPECT_FLOAT_EQ(u[5], 7.05f);
    // The two ids start at different values, so two queries that wrote nothing could not pass as
    // equal.
    int id = -1;
    // Corner 1 of face 2 has the id 2 * 4 + 1 = 9 in the source, and the shard must hand back the
    // same.
    ASSERT_TRUE(shard.getPolygonUVid(2, 1, id, &shardSets[3]));
    MFnMesh source(meshOf("cube"));
    int sourceId = -2;
    ASSERT_TRUE(source.getPolygonUVid(2, 1, sourceId, &uvSetNames[3]));
    EXPECT_EQ(id, sourceId);
    const std::vector<std::string> links = loggedCommands("uvLink");
    ASSERT_EQ(links.size(), 8u);
    // The uvLink command names a set by its index on the shard, so the order of the sets decides
    // which texture each one gets.
    EXPECT_EQ(links[0], "uvLink -uvSet cubeShape_shard2.uvSet[0].uvSetName -texture tex0");
    EXPECT_EQ(links[7], "uvLink -uvSet cubeShape_shard2.uvSet[7].uvSetName -texture tex7");
}

TEST_F(ShatterMeshBridge, MeshWithoutUVsGivesShardsWithoutUVsOrLinks)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    MStringArray uvSetNames;
    cutparts::Part part = read("cube", uvSetNames);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->numUVs, 0u);
    EXPECT_EQ(part->numUVSets, 0u);
    MStringArray textures[kShardTextureLists];
    // A texture is offered on purpose: the missing uvLink then follows from the missing UVs and
    // not from an empty list.
    textures[0].append("tex0");
    MObjectArray created;
    MStringArray names;
    scene().clearLog();
    ASSERT_TRUE(
        createShardMesh(part.get(), false, "cubeShape", "cutSG", MObjectArray(), uvSetNames, textures, created, names));
    EXPECT_EQ(MFnMesh(meshOf(names[0])).numUVs(), 0);
    EXPECT_TRUE(loggedCommands("uvLink").empty());
}

TEST_F(ShatterMeshBridge, EmptyMeshGivesNoRecord)
{
    MFnMesh fn;
    // No points and no faces, but still a transform that can be named and looked up.
    const MObject transform = fn.create(0, 0, MPointArray(), MIntArray(), MIntArray());
    MFnDagNode(transform).setName("nothing");
    MStringArray names;
    // The null pointer passes through the owning Part unchanged, and comparing with nullptr tells
    // that no record was made.
    EXPECT_EQ(read("nothing", names), nullptr);
}
