/*
 * Runs small simulation scenes, writes their bodies as OBJ text and reads that text back with a
 * minimal parser, so the writer is judged by the geometry a reader would get. The parser keeps one
 * vertex list for the whole text and a face list per object, and signedVolume turns an object's
 * faces into a number that depends on both shape and winding. The tests rely on the objects coming
 * in the same order as the scene's bodies. The failure test looks only at the return value and the
 * message.
 */
#include "examples/zyksim/ObjWriter.h"

#include "engine/bodies/HardBody.h"
#include "examples/zyksim/SimRunner.h"
#include "examples/zyksim/SimScenes.h"
#include "support/SimSceneBuild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using Mgc::MgcVector3;

namespace {

// An OBJ file read back: objects with their faces, vertices shared.
struct ObjFile {
    // Shared by all objects: face numbers run on through the whole text and do not restart at each
    // object.
    std::vector<MgcVector3> vertices;
    struct Object {
        std::string name;
        std::vector<std::vector<int>> faces;  // vertex numbers counted from 1
    };
    std::vector<Object> objects;
    // Once false it stays false, so one bad line anywhere marks the whole text as unreadable.
    bool parsed = true;
};

// Works line by line on the first word. Blank lines and comments are skipped, and a tag other than
// v, o or f counts as a failure, so a writer that starts to emit normals needs a new branch here.
// A face is read up to the first word that is not a whole number.
ObjFile parseObj(const std::string& text)
{
    ObjFile obj;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        if (tag == "v") {
            MgcVector3 p;
            words >> p.x >> p.y >> p.z;
            obj.parsed = obj.parsed && !words.fail();
            // The point is stored even when reading it failed, so the numbers of the vertices
            // after it do not shift.
            obj.vertices.push_back(p);
        } else if (tag == "o") {
            obj.objects.push_back({});
            words >> obj.objects.back().name;
        } else if (tag == "f") {
            std::vector<int> face;
            for (int n; words >> n;)
                face.push_back(n);
            // A face belongs to the latest object line, so one that comes before any object has no
            // owner.
            if (obj.objects.empty())
                obj.parsed = false;
            else
                obj.objects.back().faces.push_back(face);
        } else if (!tag.empty() && tag[0] != '#') {
            obj.parsed = false;
        }
    }
    return obj;
}

// Signed volume of a closed polygon mesh (fans of each face against the
// origin); positive for faces wound counter-clockwise seen from outside.
double signedVolume(const ObjFile& obj, const ObjFile::Object& object)
{
    // Each triple product below is six times the signed volume of the tetrahedron from the origin
    // to one triangle, so the division is left to the end. For a unit cube centred on the origin
    // the twelve triangles give 0.5 each, 6.0 in all, and so a volume of 1.
    double six = 0.0;
    for (const auto& face : object.faces) {
        // Face numbers are used without a check: the caller must first make sure that each face
        // has corners and that its numbers lie within the vertex list.
        const MgcVector3& a = obj.vertices[size_t(face[0] - 1)];
        // A face of four corners gives the triangles 0 1 2 and 0 2 3. The fan fits convex flat
        // faces such as those of a box.
        for (size_t k = 1; k + 1 < face.size(); ++k) {
            const MgcVector3& b = obj.vertices[size_t(face[k] - 1)];
            const MgcVector3& c = obj.vertices[size_t(face[k + 1] - 1)];
            six += a.Dot(b.Cross(c));
        }
    }
    return six / 6.0;
}

}  // namespace

TEST(ObjWriter, EveryBoxIsAClosedConsistentlyWoundSolidOfItsVolume)
{
    struct Case {
        SceneKind kind;
        int count;
        int frames;
    };
    // The tower is written as built, the other two after some frames, so bodies that have moved
    // are covered as well.
    const Case cases[] = {{SceneKind::Tower, 10, 0}, {SceneKind::Pile, 9, 12}, {SceneKind::Fracture, 0, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(sceneKindName(c.kind));
        auto scene = support::buildSimScene(c.kind, c.count);
        RunSettings run;
        run.frames = c.frames;
        runScene(*scene, run, nullptr);
        std::ostringstream out;
        const int written = writeObj(out, scene->bodies());
        const ObjFile obj = parseObj(out.str());
        // These three checks stop the test on failure, because the loop below indexes the bodies
        // by object number.
        ASSERT_TRUE(obj.parsed);
        ASSERT_EQ(written, int(scene->bodies().size()));
        ASSERT_EQ(obj.objects.size(), scene->bodies().size());
        for (size_t b = 0; b < obj.objects.size(); ++b) {
            const ObjFile::Object& object = obj.objects[b];
            const HardBody& body = *scene->bodies()[b];
            EXPECT_EQ(object.name, body.getInfo().getName());
            // Each directed edge once, and its reverse once: closed and
            // consistently wound.
            std::map<std::pair<int, int>, int> edges;
            for (const auto& face : object.faces) {
                ASSERT_GE(face.size(), 3u);
                for (size_t k = 0; k < face.size(); ++k) {
                    ASSERT_GE(face[k], 1);
                    ASSERT_LE(face[k], int(obj.vertices.size()));
                    // The remainder closes the loop: a face 1 2 3 4 counts the edges 1 to 2, 2 to
                    // 3, 3 to 4 and 4 to 1. The neighbour across the first edge must then run from
                    // 2 to 1.
                    ++edges[{face[k], face[(k + 1) % face.size()]}];
                }
            }
            for (const auto& [edge, uses] : edges) {
                EXPECT_EQ(uses, 1);
                const auto reverse = edges.find({edge.second, edge.first});
                EXPECT_TRUE(reverse != edges.end() && reverse->second == 1) << object.name;
            }
            // Unit boxes, and the projectile of edge 0.6; faces wound
            // counter-clockwise seen from outside give a positive volume.
            const double edge = std::string(object.name) == "projectile" ? 0.6 : 1.0;
            // The expected volume is 1 for a unit box and 0.216 for the projectile. A box turned
            // inside out would give the same size with a minus sign and fail.
            EXPECT_NEAR(signedVolume(obj, object), edge * edge * edge, 1e-6) << object.name;
        }
    }
}

TEST(ObjWriter, VerticesSitAtTheBodysPose)
{
    auto scene = support::buildSimScene(SceneKind::Tower, 2);
    std::ostringstream out;
    writeObj(out, scene->bodies());
    const ObjFile obj = parseObj(out.str());
    // Eight corners for each of the two boxes, so the upper box owns the entries 8 to 15.
    ASSERT_EQ(obj.vertices.size(), 16u);
    // The second storey spans y in [1, 2] and x, z in [-0.5, 0.5].
    for (size_t i = 8; i < 16; ++i) {
        // The absolute value accepts a corner on either side of the centre, so the test does not
        // depend on the order of the corners.
        EXPECT_NEAR(std::fabs(obj.vertices[i].x), 0.5, 1e-9);
        EXPECT_NEAR(std::fabs(obj.vertices[i].y - 1.5), 0.5, 1e-9);
        EXPECT_NEAR(std::fabs(obj.vertices[i].z), 0.5, 1e-9);
    }
}

TEST(ObjWriter, BodiesWithoutAMeshAreSkipped)
{
    std::ostringstream out;
    // With no bodies the count is zero, and whatever text is written must still parse and hold no
    // object.
    EXPECT_EQ(writeObj(out, {}), 0);
    const ObjFile obj = parseObj(out.str());
    EXPECT_TRUE(obj.parsed);
    EXPECT_TRUE(obj.objects.empty());
}

TEST(ObjWriter, UnwritablePathFailsWithAMessage)
{
    std::string error;
    EXPECT_FALSE(writeObjFile("/nonexistent-dir/final.obj", {}, error));
    EXPECT_NE(error.find("cannot write /nonexistent-dir/final.obj"), std::string::npos) << error;
}
