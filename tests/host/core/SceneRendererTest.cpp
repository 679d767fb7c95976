/*
 * Builds small scenes with script commands, renders them to an in-memory picture and checks chosen
 * pixels against positions worked out by hand from one fixed camera. The fixture sets up the
 * default nodes, the camera and the settings before each test, so a test adds its own objects,
 * calls render() and hands the image to the two pixel checks. Those checks read background and
 * expected colours as bytes. A locator class defined here supplies GL lines and points, and has to
 * be registered before a node of its type can be created.
 */
#include "host/HostTestNodes.h"
#include "support/HostTestMeshes.h"

#include "host/GlRecorder.h"
#include "host/MArrays.h"
#include "host/MFnMesh.h"
#include "host/MGlobal.h"
#include "host/MSelectionList.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/SceneRenderer.h"

#include <cmath>
#include <unistd.h>

using zykhost::GlRecorder;
using zykhost::RenderSettings;
using zykhost::RgbImage;
using zykhost::SceneRenderer;

namespace {

// Draws what the test asks of it, in its own space: a line, and a point
// placed through a pushed matrix and a rotation.
class SketchLocator : public MPxLocatorNode {
public:
    static void* creator() { return new SketchLocator; }
    static MStatus initialize() { return MS::kSuccess; }
    void draw(M3dView& view, const MDagPath&, M3dView::DisplayStyle, M3dView::DisplayStatus) override
    {
        view.beginGL();
        // Saves the colour, point size and matrix mode changed below. The pop at the end comes
        // after glPopMatrix, because restoring the matrix mode first could make glPopMatrix act on
        // another stack.
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
        glBegin(GL_LINES);
        glVertex3f(-6.0f, 0.0f, 0.0f);
        glVertex3f(6.0f, 0.0f, 0.0f);
        glEnd();
        // (1, 0, 0) turned a quarter about z, then moved by (-4, -2, 0): (-4, -1, 0).
        const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -4, -2, 0, 1};
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glMultMatrixf(moved);
        // GL multiplies on the right, so the call made last reaches the vertex first: the rotation
        // turns it, then the matrix moves it. Swapping the two calls would swing the offset round
        // as well and put the point elsewhere.
        glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
        glColor4f(0.0f, 1.0f, 1.0f, 1.0f);
        glPointSize(3.0f);
        glBegin(GL_POINTS);
        glVertex3f(1.0f, 0.0f, 0.0f);
        glEnd();
        glPopMatrix();
        glPopAttrib();
        view.endGL();
    }
};

// Allows a difference of one per channel, since scaling a float colour to a byte may round either
// way.
bool isBackground(const RgbImage& image, int x, int y)
{
    const std::uint8_t* p = image.at(x, y);
    const auto& bg = SceneRenderer::background();
    return std::abs(p[0] - std::lround(bg.r * 255)) <= 1 && std::abs(p[1] - std::lround(bg.g * 255)) <= 1 &&
           std::abs(p[2] - std::lround(bg.b * 255)) <= 1;
}

// Matches exactly, with no tolerance, so callers pass the very bytes they expect.
bool hasColour(const RgbImage& image, int x, int y, int r, int g, int b)
{
    const std::uint8_t* p = image.at(x, y);
    return p[0] == r && p[1] == g && p[2] == b;
}

}  // namespace

// A camera at (0, 0, 10) looking down -z with a 90 degree angle of view over
// a 200 x 100 picture: a point (x, y, z) lands at
// (100 + 100 x / (10 - z), 50 - 100 y / (10 - z)).
class SceneRendererTest : public HostFixture {
protected:
    // A failed ASSERT here keeps the test body from running, so no test measures pixels without
    // its camera. The transform is created before the shape because -p needs an existing parent.
    void SetUp() override
    {
        HostFixture::SetUp();
        zykhost::createDefaultNodes();
        ASSERT_TRUE(MGlobal::executeCommand("createNode transform -n cam"));
        ASSERT_TRUE(MGlobal::executeCommand("createNode camera -n camShape -p cam"));
        ASSERT_TRUE(MGlobal::executeCommand("move 0 0 10 cam"));
        settings.width = 200;
        settings.height = 100;
        settings.angleOfView = 90.0;
    }
    RgbImage render()
    {
        RgbImage image;
        const MStatus st = SceneRenderer::render(settings, image);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only
        // in void functions.
        EXPECT_TRUE(st) << st.description();
        return image;
    }
    RenderSettings settings;
};

TEST_F(SceneRendererTest, ACubeShowsWhereTheProjectionPutsItsFrontFace)
{
    ASSERT_TRUE(MGlobal::executeCommand("polyCube -n box -w 2 -h 2 -d 2"));
    const RgbImage image = render();
    ASSERT_EQ(image.width, 200);
    ASSERT_EQ(image.height, 100);
    // The front face (z = 1, nine units away) spans x 88.9..111.1, y 38.9..61.1.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            // Pixels are judged at their centres. Those within about half a pixel of an edge are
            // left unchecked: column 88 has its centre at 88.5 and column 89 at 89.5, so neither
            // counts as outside or inside.
            const double cx = x + 0.5, cy = y + 0.5;
            const bool inside = cx > 89.5 && cx < 110.5 && cy > 39.5 && cy < 60.5;
            const bool outside = cx < 88.5 || cx > 111.5 || cy < 38.5 || cy > 61.5;
            if (inside) {
                ASSERT_TRUE(hasColour(image, x, y, 128, 128, 128)) << x << "," << y << ": lambert grey, facing the eye";
            } else if (outside) {
                ASSERT_TRUE(isBackground(image, x, y)) << x << "," << y;
            }
        }
}

TEST_F(SceneRendererTest, FacesTakeTheirShadingSetsColour)
{
    ASSERT_TRUE(MGlobal::executeCommand("polyCube -n box -w 2 -h 2 -d 2"));
    ASSERT_TRUE(MGlobal::executeCommand("shadingNode -asShader lambert -n red"));
    ASSERT_TRUE(MGlobal::executeCommand("sets -renderable true -noSurfaceShader true -empty -name redSG"));
    ASSERT_TRUE(MGlobal::executeCommand("connectAttr -f red.outColor redSG.surfaceShader"));
    ASSERT_TRUE(MGlobal::executeCommand("setAttr red.color 1 0 0"));
    // Only the front face (+z) goes red; find it by its normal.
    MSelectionList list;
    list.add("boxShape");
    MDagPath shape;
    ASSERT_TRUE(list.getDagPath(0, shape));
    MFnMesh mesh(shape);
    // Stays -1 if no face matches, which the ASSERT_GE after the loop catches before the number
    // goes into a command.
    int front = -1;
    for (int f = 0; f < mesh.numPolygons(); ++f) {
        MVector n;
        mesh.getPolygonNormal(f, n);
        // The cube's normals lie along the axes, so 0.9 picks +z alone and leaves room for
        // rounding.
        if (n.z > 0.9)
            front = f;
    }
    ASSERT_GE(front, 0);
    ASSERT_TRUE(MGlobal::executeCommand(MString("sets -e -fe redSG boxShape.f[") + front + "]"));
    RgbImage image = render();
    EXPECT_TRUE(hasColour(image, 100, 50, 255, 0, 0));

    // Vertex colours of the current colour set show instead.
    MColorArray colours;
    MIntArray ids;
    // Every vertex gets the same blue, so blending across the face cannot alter it. The face is
    // still in redSG, so blue at the centre shows that vertex colours win over the set.
    for (int v = 0; v < mesh.numVertices(); ++v) {
        colours.append(MColor(0.0f, 0.0f, 1.0f));
        ids.append(v);
    }
    ASSERT_TRUE(mesh.setVertexColors(colours, ids));
    image = render();
    EXPECT_TRUE(hasColour(image, 100, 50, 0, 0, 255));
}

TEST_F(SceneRendererTest, HiddenMeshesAreNotDrawn)
{
    ASSERT_TRUE(MGlobal::executeCommand("polyCube -n box -w 2 -h 2 -d 2"));
    ASSERT_TRUE(MGlobal::executeCommand("group -n holder box"));
    ASSERT_TRUE(MGlobal::executeCommand("hide holder"));
    const RgbImage image = render();
    EXPECT_TRUE(isBackground(image, 100, 50)) << "hidden through its parent";
}

TEST_F(SceneRendererTest, LocatorLinesAndPointsShowOverTheMeshesWithDepth)
{
    MFnPlugin fn(m_plugin);
    ASSERT_TRUE(fn.registerNode("sketchLocator", MTypeId(0x7F0F7), SketchLocator::creator, SketchLocator::initialize,
                                MPxNode::kLocatorNode));
    ASSERT_TRUE(MGlobal::executeCommand("polyCube -n box -w 2 -h 2 -d 2"));
    // The locator's line runs from x -6 to 6 at y 0, z -3 (behind the cube).
    ASSERT_TRUE(MGlobal::executeCommand("createNode transform -n sketch"));
    ASSERT_TRUE(MGlobal::executeCommand("createNode sketchLocator -n sketchShape -p sketch"));
    ASSERT_TRUE(MGlobal::executeCommand("move 0 0 -3 sketch"));
    GlRecorder::clear();
    // A known entry in an otherwise empty log shows both kinds of damage: added calls would follow
    // it, and a clear would remove it.
    GlRecorder::record("marker", {});
    const RgbImage image = render();
    // At 13 units the line spans x 53.8..146.2 on row 50; the cube hides its middle.
    EXPECT_TRUE(hasColour(image, 60, 50, 255, 255, 0));
    EXPECT_TRUE(hasColour(image, 140, 50, 255, 255, 0));
    EXPECT_TRUE(hasColour(image, 100, 50, 128, 128, 128)) << "behind the cube";
    EXPECT_TRUE(isBackground(image, 40, 50)) << "beyond the line's end";
    // The point: (-4, -1, -3) lands at (69.2, 57.7).
    EXPECT_TRUE(hasColour(image, 69, 57, 0, 255, 255));
    EXPECT_EQ(GlRecorder::names(), (std::vector<std::string>{"marker"}))
        << "the render's draw leaves the log as it was";

    // Pixel (60, 50) was yellow above and lies left of the cube, so only the locator could have
    // coloured it.
    settings.locators = false;
    EXPECT_TRUE(isBackground(render(), 60, 50));
}

TEST_F(SceneRendererTest, FacesCrossingTheEyePlaneAreCutNotWrapped)
{
    // A floor passing under and behind the camera: only the part ahead shows,
    // below the horizon.
    ASSERT_TRUE(MGlobal::executeCommand("polyPlane -n floor -w 100 -h 100 -sx 1 -sy 1"));
    ASSERT_TRUE(MGlobal::executeCommand("move 0 -1 0 floor"));
    const RgbImage image = render();
    // Row 95 looks at the floor about 2.2 units ahead, near z 7.8. The far edge, 60 units away,
    // lands at y 51.7, so row 40 is clear of it.
    EXPECT_FALSE(isBackground(image, 100, 95));
    EXPECT_TRUE(isBackground(image, 100, 40)) << "nothing above the horizon";
}

TEST_F(SceneRendererTest, BadSettingsAndCamerasFailClearly)
{
    struct Case {
        int width, height;
        double angle;
        const char* camera;
        const char* says;
    };
    // Each case spoils one setting and keeps the others usable, so the message can be tied to it.
    // Both ends of the angle range, 0 and 180, are refused.
    const Case cases[] = {
        {0, 10, 60, "", "picture size"},
        {10, 9000, 60, "", "picture size"},
        {10, 10, 0, "", "angle of view"},
        {10, 10, 180, "", "angle of view"},
        {10, 10, 60, "nothing", "no camera named 'nothing'"},
        {10, 10, 60, "time1", "'time1' is not a camera"},
    };
    for (const Case& c : cases) {
        settings.width = c.width;
        settings.height = c.height;
        settings.angleOfView = c.angle;
        settings.camera = c.camera;
        RgbImage image;
        const MStatus st = SceneRenderer::render(settings, image);
        EXPECT_FALSE(st) << c.says;
        EXPECT_NE(st.description().str().find(c.says), std::string::npos) << st.description();
    }
    // Drops the last case's bad camera, which would otherwise fail before the path is reached.
    settings = RenderSettings();
    settings.camera = "cam";
    const std::string path = "/nonexistent/dir/pic.png";
    const MStatus st = SceneRenderer::renderToFile(settings, path);
    EXPECT_FALSE(st);
    EXPECT_NE(st.description().str().find(path), std::string::npos) << st.description();
}

TEST_F(SceneRendererTest, AHoledFaceShowsWhatLiesThroughItsHole)
{
    // A 6-wide square with a 2-wide hole, turned to face the camera.
    const MObject square = zykhost::TestMeshes::holedSquare("holed", 6.0, 2.0);
    ASSERT_FALSE(square.isNull());
    ASSERT_TRUE(MGlobal::executeCommand("rotate 90 0 0 holed"));
    ASSERT_TRUE(MGlobal::executeCommand("sets -e -fe initialShadingGroup holed"));
    const RgbImage image = render();
    EXPECT_TRUE(isBackground(image, 100, 50)) << "through the hole";
    EXPECT_TRUE(hasColour(image, 75, 50, 128, 128, 128)) << "left of the hole";
    EXPECT_TRUE(hasColour(image, 100, 28, 128, 128, 128)) << "above it";
}
