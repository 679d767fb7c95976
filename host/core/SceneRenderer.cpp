/*
 * Draws the scene into an image in software, and can hand that image on to be written as a PNG. A
 * render checks its settings, finds the camera, builds a view basis from it, then gathers the
 * visible meshes with their points in camera space and one colour per face. Drawing starts only
 * after that gathering, because the near plane depends on the farthest point found. Locators come
 * last, replayed from the GL log into the same raster. The depth buffer and the picture used for
 * files are statics shared between calls, so renders must run one at a time.
 */
#include "host/core/SceneRenderer.h"

#include "host/GlRecorder.h"
#include "host/M3dView.h"
#include "host/MDagPath.h"
#include "host/MFnCamera.h"
#include "host/core/DrawPass.h"
#include "host/core/FaceShading.h"
#include "host/core/GlReplay.h"
#include "host/core/HostScene.h"
#include "host/core/MeshComponents.h"
#include "host/core/MeshGeometry.h"
#include "host/core/MeshShapeNode.h"
#include "host/core/PlugPath.h"
#include "host/core/ViewProjection.h"

#include <algorithm>
#include <cmath>

namespace zykhost {

namespace {

constexpr double kPi = 3.14159265358979323846;

MStatus renderFailure(const MString& why)
{
    return MStatus(MS::kInvalidParameter, why);
}

// An empty name takes the active view's camera and returns that call's own status. Otherwise the
// node is found, its path taken and the function set attached; a failure in either of the last two
// steps gives the same "is not a camera" message.
MStatus findCamera(const MString& name, MDagPath& camera)
{
    if (name.isEmpty())
        return M3dView::active3dView().getCamera(camera);
    auto node = findNodeByPath(name);
    if (!node)
        return renderFailure("no camera named '" + name + "'");
    MDagPath path;
    MStatus st = MDagPath::getAPathTo(node->handle(), path);
    MFnCamera fn;
    if (st)
        st = fn.setObject(path);
    if (!st)
        return renderFailure("'" + name + "' is not a camera");
    return fn.getPath(camera);
}

// A mesh instance to draw: its faces' colours and its points in camera space.
struct MeshView {
    // Shared ownership keeps the geometry alive from the gathering loop until drawMesh has used
    // it.
    std::shared_ptr<MeshGeometry> geometry;
    std::vector<MPoint> camera;
    // Indexed by face number, so it needs an entry even for faces that drawMesh skips.
    std::vector<Rgba> faceColours;
};

// Needs an entry in materials for the face. Vertex colours win only when complete; alpha is always
// 1, whatever the source holds. A triangle with pure red, green and blue corners comes out as a
// third of each.
Rgba faceColour(const MeshGeometry& g, int face, const ColorSet* colours, const std::vector<int>& materials,
                const FaceShading& shading)
{
    if (colours) {
        float sum[3] = {0.0f, 0.0f, 0.0f};
        bool every = true;
        const std::vector<int>& verts = g.faces[static_cast<size_t>(face)].verts;
        for (int v : verts) {
            const size_t i = static_cast<size_t>(v);
            // One corner without a colour drops the colour set for the whole face. The size checks
            // also cover a set that holds fewer entries than the mesh has vertices.
            if (i >= colours->assigned.size() || i >= colours->colors.size() || !colours->assigned[i]) {
                every = false;
                break;
            }
            sum[0] += colours->colors[i].r;
            sum[1] += colours->colors[i].g;
            sum[2] += colours->colors[i].b;
        }
        if (every && !verts.empty()) {
            const float n = static_cast<float>(verts.size());
            return Rgba{sum[0] / n, sum[1] / n, sum[2] / n, 1.0f};
        }
    }
    const int m = materials[static_cast<size_t>(face)];
    // A negative index means the face has no material, so it must be caught before the index is
    // cast to size_t.
    if (m < 0)
        return Rgba{FaceShading::kDefaultGrey, FaceShading::kDefaultGrey, FaceShading::kDefaultGrey, 1.0f};
    const MColor& c = shading.materials()[static_cast<size_t>(m)].colour;
    return Rgba{c.r, c.g, c.b, 1.0f};
}

// Whether a loop turns one way only about its normal, so a fan fills it.
bool isConvex(const std::vector<MPoint>& loop, const MVector& normal)
{
    const size_t n = loop.size();
    for (size_t i = 0; i < n; ++i) {
        const MPoint& a = loop[i];
        const MPoint& b = loop[(i + 1) % n];
        const MPoint& c = loop[(i + 2) % n];
        // Tests the turn at b against the normal; the modulo closes the loop, so with four points
        // the last round uses points 3, 0 and 1. A zero product passes, so corners on a straight
        // edge do not make a face concave.
        if (((b - a) ^ (c - b)) * normal < 0.0)
            return false;
    }
    return true;
}

// Fills each face with one flat colour. The caller passes loop in as scratch space so that its
// capacity is reused from mesh to mesh.
void drawMesh(Rasterizer& r, const ViewProjection& view, const MeshView& mesh, std::vector<MPoint>& loop)
{
    const MeshGeometry& g = *mesh.geometry;
    const std::vector<MPoint>& cam = mesh.camera;
    for (int f = 0; f < g.numPolygons(); ++f) {
        const MeshFace& face = g.faces[static_cast<size_t>(f)];
        const int count = face.outerCount();
        if (count < 3)
            continue;
        loop.clear();
        MVector centre;
        for (int i = 0; i < count; ++i) {
            loop.push_back(cam[static_cast<size_t>(face.verts[static_cast<size_t>(i)])]);
            // The sum is left undivided: only its direction matters, as its length cancels out in
            // the cosine.
            centre += MVector(loop.back().x, loop.back().y, loop.back().z);
        }
        // Lit from the eye, which sits at the origin of camera space.
        const MVector normal = newellNormal(loop);
        const double lengths = normal.length() * centre.length();
        // A face with no area, or one centred on the eye, would divide by zero and gets full light
        // instead. At 60 degrees the cosine is 0.5, giving 0.25 + 0.75 * 0.5 = 0.625 of the
        // colour.
        const double cosine = lengths > 0.0 ? std::fabs(normal * centre) / lengths : 1.0;
        const float light = static_cast<float>(SceneRenderer::kAmbient + (1.0 - SceneRenderer::kAmbient) * cosine);
        Rgba colour = mesh.faceColours[static_cast<size_t>(f)];
        colour.r *= light;
        colour.g *= light;
        colour.b *= light;
        // The fan starts at corner 0, so a quad becomes triangles 0-1-2 and 0-2-3. Triangles skip
        // the convexity test, having nothing to fail.
        if (!face.isHoled() && (count == 3 || isConvex(loop, normal))) {
            for (int i = 1; i + 1 < count; ++i)
                view.fillTriangle(r, loop[0], loop[static_cast<size_t>(i)], loop[static_cast<size_t>(i + 1)], colour);
            continue;
        }
        // Concave or holed: the mesh's own triangulation (camera space is an
        // affine image of the mesh's space, so its triangles still fit).
        auto corner = [&](int c) -> const MPoint& {
            return cam[static_cast<size_t>(face.verts[static_cast<size_t>(c)])];
        };
        // The triangles hold corner positions within the face, not mesh vertex numbers, so
        // corner() goes through face.verts to reach the points.
        for (const auto& t : g.triangles(f))
            view.fillTriangle(r, corner(t[0]), corner(t[1]), corner(t[2]), colour);
    }
}

}  // namespace

const Rgba& SceneRenderer::background()
{
    static const Rgba colour{0.36f, 0.40f, 0.44f, 1.0f};
    return colour;
}

MStatus SceneRenderer::checkSettings(const RenderSettings& settings)
{
    if (settings.width < 1 || settings.width > kMaxSize || settings.height < 1 || settings.height > kMaxSize)
        return renderFailure("the picture size must lie within 1 to " + MString(std::to_string(kMaxSize).c_str()) +
                             " pixels each way");
    // Written as a negated range so that NaN, which fails every comparison, is refused as well.
    if (!(settings.angleOfView > 0.0 && settings.angleOfView < 180.0))
        return renderFailure("the angle of view must lie between 0 and 180 degrees");
    return MS::kSuccess;
}

MStatus SceneRenderer::render(const RenderSettings& settings, RgbImage& image)
{
    MStatus st = checkSettings(settings);
    if (!st)
        return st;
    MDagPath cameraPath;
    st = findCamera(settings.camera, cameraPath);
    if (!st)
        return st;
    const MFnCamera camera(cameraPath);
    const MVector view = camera.viewDirection(MSpace::kWorld);
    MVector right = view ^ camera.upDirection(MSpace::kWorld);
    if (!(right.length() > 0.0))
        return renderFailure("the camera's view and up directions are parallel");
    right.normalize();
    // Up is worked out again from right and view, so it is perpendicular to both even if the
    // camera's own up direction leans. Looking along (0,0,-1) with up (0,1,0) gives right (1,0,0)
    // and up (0,1,0) again.
    const MVector up = right ^ view;
    ViewProjection projection(camera.eyePoint(MSpace::kWorld), right, up, view, settings.angleOfView * kPi / 180.0,
                              settings.width, settings.height);

    // The meshes in camera space first: the farthest point places the near plane.
    const FaceShading shading;
    std::vector<MeshView> meshes;
    double farthest = 0.0;
    for (const auto& node : HostScene::instance().graph().nodes()) {
        if (!node->isLive() || node->apiType() != MFn::kMesh || isIntermediateShape(node))
            continue;
        MDagPath path;
        if (!MDagPath::getAPathTo(node->handle(), path) || !isPathVisible(path))
            continue;
        MeshView mesh;
        mesh.geometry = meshGeometryOf(node->handle());
        if (!mesh.geometry || mesh.geometry->numPolygons() == 0)
            continue;
        const MeshGeometry& g = *mesh.geometry;
        const MMatrix world = path.inclusiveMatrix();
        mesh.camera.reserve(g.points.size());
        for (const MPoint& p : g.points) {
            mesh.camera.push_back(projection.toCamera(p * world));
            // Depth grows along the view direction; points behind the eye are negative and cannot
            // raise the starting value of 0.
            farthest = std::max(farthest, mesh.camera.back().z);
        }
        const ColorSet* colours = g.currentColorSet.isEmpty() ? nullptr : g.colorSet(g.currentColorSet);
        // Materials are looked up for this path's instance number, since instances of one shape
        // can be shaded differently.
        const std::vector<int> materials = shading.faceMaterials(*node, path.instanceNumber(), g.numPolygons());
        mesh.faceColours.reserve(g.faces.size());
        for (int f = 0; f < g.numPolygons(); ++f)
            mesh.faceColours.push_back(faceColour(g, f, colours, materials, shading));
        meshes.push_back(std::move(mesh));
    }
    // Must come before any triangle is filled. A farthest point at depth 1000 puts the plane at
    // 0.001; with nothing in front of the eye, the fraction itself serves as the distance.
    projection.setNearPlane(farthest > 0.0 ? farthest * kNearFraction : kNearFraction);

    // Kept between pictures: clearing memory already mapped is much cheaper
    // than mapping new memory for every frame.
    static std::vector<float>* depth = new std::vector<float>();
    // The image is first touched here, after the last check that can fail, so a failed render
    // leaves the caller's picture as it was.
    Rasterizer raster(image, *depth, settings.width, settings.height, background());
    std::vector<MPoint> loop;
    for (const MeshView& mesh : meshes)
        drawMesh(raster, projection, mesh, loop);

    if (settings.locators) {
        // The locators' calls are read back and taken off the log: pictures
        // of many frames would otherwise grow it without end.
        auto& log = GlRecorder::log();
        // Marks where the locators' calls begin, so that entries logged earlier survive. With 40
        // entries before and 12 added, the erase below cuts back to 40. The ranges in draws refer
        // to positions in the log, so they must be read before that erase.
        const size_t mark = log.size();
        std::vector<LocatorDraw> draws;
        drawVisibleLocators(M3dView::kFlatShaded, draws);
        GlReplay replay(projection);
        for (const LocatorDraw& d : draws)
            replay.read(log, d.first, d.last, d.worldMatrix);
        if (log.size() > mark)
            log.erase(log.begin() + static_cast<std::ptrdiff_t>(mark), log.end());
        replay.draw(raster);
    }
    return MS::kSuccess;
}

MStatus SceneRenderer::renderToFile(const RenderSettings& settings, const std::string& path)
{
    // Kept between calls so that writing many frames reuses the same pixel memory.
    static RgbImage* picture = new RgbImage();
    RgbImage& image = *picture;
    MStatus st = render(settings, image);
    // Returning here means a failed render writes nothing to the path.
    if (!st)
        return st;
    return PngFile::write(path, image);
}

}  // namespace zykhost
