/*
 * Checks reading and writing of OBJ geometry, both directly through streams and through the host's
 * file, polyCube and sets commands. The direct tests feed text to the reader and look at the
 * objects or the error description that come back. The command tests build a scene, export it to a
 * temporary file, then either read its lines or import it into a new scene. They need the default
 * nodes, which their fixture creates after the base set-up. Materials are followed from shading
 * sets to the usemtl lines and on to the library beside the file.
 */
#include "host/HostTestNodes.h"

#include "host/MDagPath.h"
#include "host/MFnMesh.h"
#include "host/MGlobal.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/Interpreter.h"
#include "host/core/ObjFile.h"
#include "support/TempFiles.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unistd.h>

using zykhost::ObjFile;

using support::tempPath;

namespace {

// Parses from memory, so a test needs no file; the status carries the error text and the objects
// come back through the reference.
MStatus readText(const std::string& text, std::vector<ObjFile::Object>& objects)
{
    std::istringstream in(text);
    return ObjFile::read(in, objects);
}

}  // namespace

TEST(ObjFileTest, ReadsEveryCornerFormAndNegativeIndices)
{
    // Indices count over the whole text, not per object, so the triangle can reuse vertices 1 and
    // 2 of the square. One vertex line ends in a carriage return, which must not spoil its last
    // number. The "g" line starts an object just as "o" does, which makes three.
    const std::string text = "# a square and a triangle\n"
                             "mtllib x.mtl\n"
                             "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                             "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                             "vn 0 0 1\n"
                             "o square\n"
                             "usemtl a\ns off\n"
                             "f 1/1 2/2 3/3 4/4\n"
                             "o tri\n"
                             "v 0 0 5\r\n"
                             "f -1//1 1//1 2//1\n"
                             "g mixed\n"
                             "f 1/1/1 2/2/1 5/3/1\n"
                             "f 2 3 5\n";
    std::vector<ObjFile::Object> objects;
    ASSERT_TRUE(readText(text, objects));
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].name, "square");
    const auto& square = *objects[0].mesh;
    EXPECT_EQ(square.numVertices(), 4);
    ASSERT_EQ(square.numPolygons(), 1);
    // Indices in the file start at 1 and those in the mesh at 0, so 1 2 3 4 becomes 0 1 2 3.
    EXPECT_EQ(square.uvSets.front().ids[0], (std::vector<int>{0, 1, 2, 3})) << "every corner had a UV";
    const auto& tri = *objects[1].mesh;
    EXPECT_EQ(objects[1].name, "tri");
    // Five vertices have been read by now, but the mesh keeps just the three its face uses, in
    // corner order.
    ASSERT_EQ(tri.numVertices(), 3);
    EXPECT_EQ(tri.points[0].z, 5.0) << "-1 is the last vertex read";
    EXPECT_EQ(tri.uvSets.front().u.size(), 0u);
    EXPECT_EQ(objects[2].mesh->numPolygons(), 2);
    EXPECT_EQ(objects[2].mesh->uvSets.front().u.size(), 0u) << "UVs only when every corner has one";
}

TEST(ObjFileTest, BadFilesFailNamingTheLine)
{
    struct Case {
        const char* text;
        const char* says;
    };
    // Index 0 fails because counting starts at 1, and -4 because it points before the first of
    // three vertices. 1e999 is beyond the range of a double, and the twenty-digit index is beyond
    // a 64-bit integer. The texture and normal cases have good vertices but refer to lists that
    // are empty.
    const Case cases[] = {
        {"v 0 0 0\nv 1 0 0\nf 1 2 3\n", "line 3"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2\n", "three corners"},
        {"v 0 0\n", "line 1"},
        {"v 0 0 nan\n", "finite"},
        {"v 0 0 1e999\n", "finite"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/2 2/2 3/2\n", "texture"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1//1 2//1 3//1\n", "normal"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", "line 4"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf -4 1 2\n", "line 4"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1/1/1 2 3\n", "bad face corner"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1x 2 3\n", "line 4"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 99999999999999999999 2 3\n", "line 4"},
        {"v 0 0 0\n", "no faces"},
        {"", "no faces"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<ObjFile::Object> objects;
        const MStatus st = readText(c.text, objects);
        EXPECT_FALSE(st);
        EXPECT_NE(st.description().str().find(c.says), std::string::npos) << st.description();
        // A failed read hands back no partial result.
        EXPECT_TRUE(objects.empty());
    }
}

class ObjCommandsTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        zykhost::createDefaultNodes();
    }
};

TEST_F(ObjCommandsTest, ExportThenImportGivesTheWorldGeometryBack)
{
    ASSERT_TRUE(MGlobal::executeCommand("polyCube -n box -sx 2"));
    ASSERT_TRUE(MGlobal::executeCommand("move 3 0 0 box"));
    ASSERT_TRUE(MGlobal::executeCommand("polySphere -n ball -sx 6 -sy 4"));
    const std::string path = tempPath("obj_roundtrip.obj");
    ASSERT_TRUE(MGlobal::executeCommand(MString("file -export \"") + path.c_str() + "\""));
    // Emptying the scene frees the names, so the import can use "box" again, and whatever is found
    // afterwards came from the file.
    ASSERT_TRUE(MGlobal::executeCommand("file -new -f"));
    MStringArray made;
    ASSERT_TRUE(MGlobal::executeCommand(MString("file -import \"") + path.c_str() + "\"", made));
    ASSERT_EQ(made.length(), 2u);
    EXPECT_EQ(made[0], "box") << "named after the exported transforms";
    MSelectionList list;
    list.add("boxShape");
    MDagPath path0;
    ASSERT_TRUE(list.getDagPath(0, path0));
    MFnMesh fn(path0);
    // Two divisions along x give 3 x 2 x 2 = 12 vertices. The four long sides are split in two and
    // the two ends are whole, so there are 4 x 2 + 2 = 10 faces.
    EXPECT_EQ(fn.numVertices(), 12);
    EXPECT_EQ(fn.numPolygons(), 10);
    MPoint p;
    fn.getPoint(0, p, MSpace::kWorld);
    // The unit cube starts at x = -0.5 and was moved by 3, so its first point lands at 2.5.
    EXPECT_EQ(p.x, 2.5) << "exported in world space";
}

TEST_F(ObjCommandsTest, ImportFailuresLeaveTheSceneAlone)
{
    const std::string path = tempPath("obj_truncated.obj");
    // The first object is sound and the second asks for vertex 4 of three, so an import that built
    // nodes while reading would leave the first one behind. The temporary stream closes at the end
    // of this statement, which puts the text on disk before the import opens it.
    std::ofstream(path) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\no second\nf 1 2 4";
    const size_t before = scene().graph().nodeCount();
    EXPECT_FALSE(MGlobal::executeCommand(MString("file -import \"") + path.c_str() + "\""));
    EXPECT_FALSE(MGlobal::executeCommand("file -import \"/nonexistent/dir/x.obj\""));
    EXPECT_EQ(scene().graph().nodeCount(), before);
    EXPECT_FALSE(MGlobal::executeCommand("file -export \"/nonexistent/dir/x.obj\""));
}

namespace {
// A file that cannot be opened gives an empty list, so it shows up as a failed expectation in the
// caller.
std::vector<std::string> linesOf(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
}  // namespace

// A shard's cut faces lie in the cut material's set: the export groups them
// under that set's material, in the faces' own order, and the material
// library beside the file gives each set its lambert colour.
TEST_F(ObjCommandsTest, ExportGroupsFacesByShadingSetWithAMaterialLibrary)
{
    ASSERT_TRUE(MGlobal::executeCommand("polyCube -n shard"));
    ASSERT_TRUE(MGlobal::executeCommand("polyCube -n plain"));
    ASSERT_TRUE(MGlobal::executeCommand("shadingNode -asShader lambert -n cutMat"));
    ASSERT_TRUE(MGlobal::executeCommand("sets -renderable true -noSurfaceShader true -empty -name cutMatSG"));
    ASSERT_TRUE(MGlobal::executeCommand("connectAttr -f cutMat.outColor cutMatSG.surfaceShader"));
    ASSERT_TRUE(MGlobal::executeCommand("setAttr cutMat.color 0 0.5 0"));
    // Moves three of the cube's six faces into the new set; faces 0, 3 and 4 stay in the initial
    // one.
    ASSERT_TRUE(MGlobal::executeCommand("sets -e -fe cutMatSG shard.f[1] shard.f[2] shard.f[5]"));
    // The upper-case extension checks that the library's name is still formed by replacing it,
    // giving grouped.mtl.
    const std::string path = tempPath("grouped.OBJ");
    ASSERT_TRUE(MGlobal::executeCommand(MString("file -export \"") + path.c_str() + "\""));

    std::vector<std::string> groups;  // "object:material" per face
    std::string object, material;
    bool libraryNamed = false;
    const std::string library = tempPath("grouped.mtl");
    // An "o" or "usemtl" line holds until the next of its kind, so each face is labelled with the
    // latest of both. Calling rfind with position 0 tests for a prefix.
    for (const std::string& line : linesOf(path)) {
        if (line.rfind("o ", 0) == 0)
            object = line.substr(2);
        else if (line.rfind("usemtl ", 0) == 0)
            material = line.substr(7);
        else if (line.rfind("f ", 0) == 0)
            groups.push_back(object + ":" + material);
        else if (line == "mtllib " + library.substr(library.rfind('/') + 1))
            libraryNamed = true;
    }
    EXPECT_TRUE(libraryNamed);
    const std::string I = "shard:initialShadingGroup", C = "shard:cutMatSG", P = "plain:initialShadingGroup";
    // Faces 1, 2 and 5 of the shard carry the cut material at their own places, so the material
    // switches back and forth and the faces are not sorted by it.
    EXPECT_EQ(groups, (std::vector<std::string>{I, C, C, I, I, C, P, P, P, P, P, P}));

    const std::vector<std::string> mtl = linesOf(library);
    // Returns the line directly after the material's name, so the colour has to come first in its
    // entry.
    auto colourOf = [&](const std::string& name) {
        for (size_t i = 0; i + 1 < mtl.size(); ++i)
            if (mtl[i] == "newmtl " + name)
                return mtl[i + 1];
        return std::string("missing");
    };
    EXPECT_EQ(colourOf("initialShadingGroup"), "Kd 0.5 0.5 0.5");
    EXPECT_EQ(colourOf("cutMatSG"), "Kd 0 0.5 0");

    // The groups do not change what an import makes of the file.
    ASSERT_TRUE(MGlobal::executeCommand("file -new -f"));
    MStringArray made;
    ASSERT_TRUE(MGlobal::executeCommand(MString("file -import \"") + path.c_str() + "\"", made));
    // The shard changes material several times and still comes back as one object, since a usemtl
    // line does not start a new one.
    EXPECT_EQ(made.length(), 2u);
}

TEST_F(ObjCommandsTest, FacesInNoSetShareTheNoneMaterial)
{
    auto mesh = std::make_shared<zykhost::MeshGeometry>();
    ASSERT_TRUE(mesh->setTopology({MPoint(0, 0, 0), MPoint(1, 0, 0), MPoint(0, 1, 0), MPoint(1, 1, 0)}, {3, 3},
                                  {0, 1, 2, 1, 3, 2}));
    std::ostringstream out;
    const std::vector<ObjFile::Material> materials = {{"red", MColor(1, 0, 0)}};
    // The mesh has two triangles and the list one material, so index 1 is out of range although
    // index 0 is good.
    EXPECT_FALSE(ObjFile::write(out, {{"tri", mesh, {0, 1}}}, materials)) << "a material that is not there";
    EXPECT_FALSE(ObjFile::write(out, {{"tri", mesh, {0}}}, materials)) << "one material per face";

    ASSERT_TRUE(MGlobal::executeCommand("polyCube -n loose"));
    ASSERT_TRUE(MGlobal::executeCommand("sets -renderable true -noSurfaceShader true -empty -name lonelySG"));
    ASSERT_TRUE(MGlobal::executeCommand("sets -e -fe lonelySG loose.f[0]"));
    // Deleting the set leaves face 0 in no set at all, while the other five faces keep theirs.
    ASSERT_TRUE(MGlobal::executeCommand("delete lonelySG"));
    const std::string path = tempPath("none.obj");
    ASSERT_TRUE(MGlobal::executeCommand(MString("file -export \"") + path.c_str() + "\""));
    const std::vector<std::string> lines = linesOf(path);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "usemtl (none)"), lines.end());
    const std::vector<std::string> mtl = linesOf(tempPath("none.mtl"));
    // The library must define the placeholder too, so that the name used in the OBJ file can be
    // found there.
    EXPECT_NE(std::find(mtl.begin(), mtl.end(), "newmtl (none)"), mtl.end());
}
