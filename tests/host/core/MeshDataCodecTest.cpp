/*
 * Checks that mesh geometry survives being turned into text and back, first through the codec
 * alone and then inside a saved scene. One builder supplies a mesh with many optional parts filled
 * in and one comparer judges the result, so codec tests and scene tests share the same idea of
 * equality. The text is also pinned word for word, and damaged text has to be refused with a
 * failed status. The scene tests need the default nodes and the interpreter set up first, because
 * the mesh codecs are registered there.
 */
#include "host/HostTestNodes.h"

#include "host/MDagPath.h"
#include "host/MFnMesh.h"
#include "host/MGlobal.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/Interpreter.h"
#include "host/core/MeshDataCodec.h"
#include "host/core/SceneFile.h"
#include "support/TempFiles.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace MeshDataCodec = zykhost::MeshDataCodec;
using zykhost::MeshGeometry;
using zykhost::SceneFile;

using support::tempPath;

namespace {

// A mesh with a bit of everything: a holed face, two UV sets (one named
// with blanks), a colour set with one vertex unset, a normal, a hard edge and
// int, float and double blind data.
std::shared_ptr<MeshGeometry> richMesh()
{
    auto g = std::make_shared<MeshGeometry>();
    std::vector<MPoint> pts;
    // Tenths and thirds have no exact binary form, so a codec that wrote too few digits would
    // change them. Vertex 3, for example, is (2, 0.30000000000000004, 0.66666666666666663).
    for (int i = 0; i < 8; ++i)
        pts.push_back(MPoint(i & 1 ? 2.0 : -2.0, 0.1 * i, i & 2 ? 2.0 / 3.0 : -1.0 / 3.0));
    EXPECT_TRUE(g->setTopology(pts, {4, 3}, {0, 1, 3, 2, 4, 5, 6}));
    // The hole's corners go behind the outer loop: face 0 becomes 0 1 3 2 4 6 7 with a hole start
    // at 4. From here on, per-corner lists of face 0 need seven entries, as the second UV set
    // below has.
    g->addHole(0, {4, 6, 7});
    g->uvSets[0].u = {0.1f, 0.2f, 0.3f};
    g->uvSets[0].v = {0.4f, 0.5f, 0.6f};
    // Ids are held per face and corner. Face 0 is left at -1 throughout, which means no UV, so the
    // set is partly assigned.
    g->uvSets[0].ids[1] = {0, 1, 2};
    zykhost::UVSet second;
    // Blanks, a semicolon and quotes would break a format that splits at separators. The codec
    // writes the length first, here 17, and then the raw name.
    second.name = "second set; \"odd\"";
    second.ids = {std::vector<int>(7, -1), {-1, -1, -1}};
    g->uvSets.push_back(second);
    zykhost::ColorSet colors;
    colors.name = "colorStresses";
    colors.colors.assign(8, MColor(0.25f, 0.5f, 0.75f, 1.0f));
    colors.assigned.assign(8, true);
    colors.assigned[3] = false;
    g->colorSets.push_back(colors);
    g->currentColorSet = "colorStresses";
    g->explicitNormals[2] = MVector(0.0, 1.0, 0.0);
    g->hardEdges[{0, 1}] = true;
    // The key is the component type and the blind data id, followed by the component index and the
    // value name. The same nesting decides the order of the words in the text.
    g->blindData[{541, 70111001}][1]["zykCutFace"] = {true, 1, 0.0};
    g->blindData[{543, 70111002}][5]["jaggyFactor"] = {false, 0, 0.30000001192092896};
    return g;
}

// A failed ASSERT leaves this helper but not the calling test. Each count is asserted before the
// loop that indexes by it, so a short list in b is reported and not read past its end.
void expectSameMesh(const MeshGeometry& a, const MeshGeometry& b)
{
    ASSERT_EQ(a.numVertices(), b.numVertices());
    for (int i = 0; i < a.numVertices(); ++i) {
        // Exact equality is intended: the text carries enough digits to give back the same double.
        EXPECT_EQ(a.points[i].x, b.points[i].x);
        EXPECT_EQ(a.points[i].y, b.points[i].y);
        EXPECT_EQ(a.points[i].z, b.points[i].z);
    }
    ASSERT_EQ(a.numPolygons(), b.numPolygons());
    for (int f = 0; f < a.numPolygons(); ++f) {
        EXPECT_EQ(a.faces[f].verts, b.faces[f].verts);
        EXPECT_EQ(a.faces[f].holeStarts, b.faces[f].holeStarts);
    }
    ASSERT_EQ(a.uvSets.size(), b.uvSets.size());
    for (size_t s = 0; s < a.uvSets.size(); ++s) {
        EXPECT_EQ(a.uvSets[s].name, b.uvSets[s].name);
        EXPECT_EQ(a.uvSets[s].u, b.uvSets[s].u);
        EXPECT_EQ(a.uvSets[s].v, b.uvSets[s].v);
        EXPECT_EQ(a.uvSets[s].ids, b.uvSets[s].ids);
    }
    EXPECT_EQ(a.currentUVSet, b.currentUVSet);
    ASSERT_EQ(a.colorSets.size(), b.colorSets.size());
    for (size_t s = 0; s < a.colorSets.size(); ++s) {
        EXPECT_EQ(a.colorSets[s].name, b.colorSets[s].name);
        EXPECT_EQ(a.colorSets[s].assigned, b.colorSets[s].assigned);
        // Colours of unset vertices are left out of the comparison, because the text holds a bare
        // 0 for them and no colour values.
        for (size_t v = 0; v < a.colorSets[s].colors.size(); ++v)
            if (a.colorSets[s].assigned[v]) {
                EXPECT_EQ(a.colorSets[s].colors[v].b, b.colorSets[s].colors[v].b);
            }
    }
    EXPECT_EQ(a.currentColorSet, b.currentColorSet);
    EXPECT_EQ(a.explicitNormals.size(), b.explicitNormals.size());
    EXPECT_EQ(a.hardEdges, b.hardEdges);
    ASSERT_EQ(a.blindData.size(), b.blindData.size());
    for (const auto& [which, comps] : a.blindData) {
        // at() throws when a key is missing, which fails the test; b is const, so operator[] could
        // not be used here.
        const auto& other = b.blindData.at(which);
        ASSERT_EQ(comps.size(), other.size());
        for (const auto& [c, values] : comps)
            for (const auto& [name, v] : values) {
                const auto& w = other.at(c).at(name);
                EXPECT_EQ(v.isInt, w.isInt);
                EXPECT_EQ(v.i, w.i);
                EXPECT_EQ(v.d, w.d);
            }
    }
}

}  // namespace

TEST(MeshDataCodecTest, EncodeDecodeGivesTheSameMesh)
{
    auto g = richMesh();
    MStatus st;
    auto back = MeshDataCodec::decode(MeshDataCodec::encode(*g), &st);
    ASSERT_TRUE(st) << st.errorString();
    ASSERT_TRUE(back);
    expectSameMesh(*g, *back);
}

// Scene files written before keep reading, and scenes written now keep the
// same text: the words of mesh data are fixed.
TEST(MeshDataCodecTest, TextIsTheFixedWordsOfEachPart)
{
    // Lists are written as a count followed by their entries. After the 8 points, "2 7 0 1 3 2 4 6
    // 7 1 4" reads as two faces, the first with 7 corners and one hole start at 4. Vertex 3 of the
    // colour set is the lone 0 between two full colours.
    EXPECT_EQ(MeshDataCodec::encode(*richMesh()),
              "zykmesh1 8 -2 0 -0.33333333333333331 2 0.10000000000000001 -0.33333333333333331 -2 0.20000000000"
              "000001 0.66666666666666663 2 0.30000000000000004 0.66666666666666663 -2 0.40000000000000002 -0.3"
              "3333333333333331 2 0.5 -0.33333333333333331 -2 0.60000000000000009 0.66666666666666663 2 0.70000"
              "000000000007 0.66666666666666663 2 7 0 1 3 2 4 6 7 1 4 3 4 5 6 0 2 4:map1 3 0.10000000149011612 "
              "0.40000000596046448 0.20000000298023224 0.5 0.30000001192092896 0.60000002384185791 -1 -1 -1 -1 "
              "-1 -1 -1 0 1 2 17:second set; \"odd\" 0 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 4:map1 1 13:colorStresses "
              "1 0.25 0.5 0.75 1 1 0.25 0.5 0.75 1 1 0.25 0.5 0.75 1 0 1 0.25 0.5 0.75 1 1 0.25 0.5 0.75 1 1 0."
              "25 0.5 0.75 1 1 0.25 0.5 0.75 1 13:colorStresses 1 2 0 1 0 1 0 1 1 2 541 70111001 1 1 1 10:zykCu"
              "tFace 1 1 0 543 70111002 1 5 1 11:jaggyFactor 0 0 0.30000001192092896 end");
    // Empty names are written as "0:" and empty lists as 0, so even an empty mesh has a word for
    // each part and the closing "end".
    EXPECT_EQ(MeshDataCodec::encode(MeshGeometry()), "zykmesh1 0 0 0 0: 0 0: 0 0 0 end");
    // Each text breaks a different rule: an unknown first word, a face announcing 2 corners, and a
    // count of one blind data entry with nothing behind it. The messages are compared in full.
    const std::vector<std::pair<std::string, const char*>> damaged = {
        {"zykmesh2", "mesh data: not mesh data of this host"},
        {"zykmesh1 0 1 2 0 0", "mesh data: a face with fewer than three corners"},
        {"zykmesh1 0 0 0 0: 0 0: 0 0 1", "mesh data: damaged or truncated"},
    };
    for (const auto& [text, message] : damaged) {
        MStatus st;
        EXPECT_FALSE(MeshDataCodec::decode(text, &st)) << text;
        EXPECT_EQ(st.description(), MString(message)) << text;
    }
}

TEST(MeshDataCodecTest, DamagedTextFailsWithoutAMesh)
{
    const std::string good = MeshDataCodec::encode(*richMesh());
    // These cover empty text, a wrong first word, a huge count without data, a surplus word after
    // "end", and a face using vertex 5 in a mesh of one vertex.
    std::vector<std::string> damaged = {"", "zykmesh2 0", "zykmesh1 999999999999", good + " 7",
                                        "zykmesh1 1 0 0 0 1 3 0 0 5 0"};
    // Every truncation of a good text is refused.
    for (size_t cut = 0; cut < good.size(); cut += 7)
        damaged.push_back(good.substr(0, cut));
    // Face corners, UV ids and blind-data faces out of range.
    damaged.push_back("zykmesh1 3 0 0 0 1 0 0 0 1 0 1 3 0 1 3 0 0 0:  0 0 0 0 0");
    for (const std::string& text : damaged) {
        // Names the failing text in the report; it is cut to 60 characters because some of them
        // are nearly the whole mesh.
        SCOPED_TRACE(text.substr(0, 60));
        MStatus st;
        EXPECT_FALSE(MeshDataCodec::decode(text, &st));
        EXPECT_FALSE(st);
    }
}

class MeshSceneFileTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        zykhost::createDefaultNodes();
        zykhost::Interpreter::instance();  // the mesh part registers its scene-file codecs
    }
    std::shared_ptr<MeshGeometry> geometryOf(const char* name)
    {
        MSelectionList list;
        list.add(name);
        MDagPath path;
        list.getDagPath(0, path);
        return MFnMesh(path).geometry();
    }
};

TEST_F(MeshSceneFileTest, SaveNewOpenKeepsMeshesSetsHistoryAndKeys)
{
    ASSERT_TRUE(MGlobal::executeCommand("polyCube -n box"));
    ASSERT_TRUE(MGlobal::executeCommand("polyCube -n cut"));
    MSelectionList list;
    list.add("boxShape");
    MDagPath path;
    list.getDagPath(0, path);
    // geometry() gives access to the shape's own object, so the assignment below overwrites its
    // contents in place and updateSurface() has to follow to announce the change.
    MFnMesh box(path);
    *box.geometry() = *richMesh();
    box.updateSurface();
    ASSERT_TRUE(MGlobal::executeCommand("shadingNode -asShader lambert -n cutMat"));
    MString sg;
    ASSERT_TRUE(MGlobal::executeCommand("sets -renderable true -noSurfaceShader true -empty -name cutMatSG", sg));
    ASSERT_TRUE(MGlobal::executeCommand("sets -e -fe cutMatSG cut.f[2] cut.f[5]"));
    ASSERT_TRUE(MGlobal::executeCommand("polySubdivideFacet -dv 1 cut.f[0]"));
    ASSERT_TRUE(MGlobal::executeCommand("setKeyframe -t 1 -v 0 cut.tx"));
    ASSERT_TRUE(MGlobal::executeCommand("setKeyframe -t 11 -v 5 cut.tx"));
    // The shared pointers keep the old geometry alive after newScene() has removed the shapes, so
    // it can still be compared at the end.
    const auto boxBefore = geometryOf("boxShape");
    const auto cutBefore = geometryOf("cutShape");
    MStringArray membersBefore;
    MGlobal::executeCommand("sets -q cutMatSG", membersBefore);
    const std::string text = SceneFile::write();

    const std::string file = tempPath("mesh_roundtrip.zsc");
    ASSERT_TRUE(SceneFile::save(MString(file)));
    ASSERT_TRUE(SceneFile::newScene());
    // Proves the scene was emptied, so whatever is found later came from the file.
    EXPECT_FALSE(scene().graph().findNode("box"));
    const MStatus opened = SceneFile::open(MString(file));
    ASSERT_TRUE(opened) << opened.errorString();

    expectSameMesh(*boxBefore, *geometryOf("boxShape"));
    expectSameMesh(*cutBefore, *geometryOf("cutShape"));
    MStringArray membersAfter;
    MGlobal::executeCommand("sets -q cutMatSG", membersAfter);
    EXPECT_EQ(membersAfter.items(), membersBefore.items());
    EXPECT_EQ(SceneFile::write(), text) << "saving the opened scene writes the same file";
    // Frame 6 lies halfway between the keys at 1 (value 0) and 11 (value 5), so 2.5 needs both
    // keys and the curve between them.
    ASSERT_TRUE(MGlobal::executeCommand("currentTime 6"));
    double x = 0.0;
    MGlobal::executeCommand("getAttr cut.tx", x);
    EXPECT_DOUBLE_EQ(x, 2.5) << "the keys came back";
    int polySubd = 0;
    for (const auto& n : scene().graph().nodes())
        polySubd += n->type->name == "polySubdFace";
    EXPECT_EQ(polySubd, 1) << "the history came back";
}

TEST_F(MeshSceneFileTest, DamagedMeshDataLeavesTheSceneAsItWas)
{
    ASSERT_TRUE(MGlobal::executeCommand("polyCube -n box"));
    const std::string text = SceneFile::write();
    const size_t at = text.find("state \"mesh\" \"zykmesh1 ");
    ASSERT_NE(at, std::string::npos);
    std::string broken = text;
    // The searched text is 23 characters long, so this hits the first digit of the vertex count.
    // With 8 turned into 7, the eighth point's coordinates are read where the face count should
    // be.
    broken.replace(at + 23, 1, "7");  // the vertex count no longer fits
    const std::string file = tempPath("mesh_damaged.zsc");
    // The unnamed stream closes at the end of the statement, so the file is complete before open()
    // reads it.
    std::ofstream(file) << broken;
    // The ball is not in the file. Finding it afterwards shows that the failed open neither
    // cleared nor replaced the current scene.
    ASSERT_TRUE(MGlobal::executeCommand("polySphere -n ball"));
    const size_t before = scene().graph().nodeCount();
    const MStatus st = SceneFile::open(MString(file));
    EXPECT_FALSE(st);
    EXPECT_NE(st.description().str().find("mesh"), std::string::npos) << st.description();
    EXPECT_EQ(scene().graph().nodeCount(), before);
    EXPECT_TRUE(scene().graph().findNode("ball"));
}
