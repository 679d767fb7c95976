#pragma once

#include "host/MStatus.h"
#include "host/MString.h"
#include "host/core/PngFile.h"
#include "host/core/Rasterizer.h"

#include <string>

namespace zykhost {

// What a picture of the scene shows and how large it is.
struct RenderSettings {
    int width = 800;
    int height = 600;
    // A camera shape or its transform, by name or DAG path; empty: the
    // viewport's camera (M3dView::getCamera).
    MString camera;
    // Horizontal angle of view in degrees, across the picture's width.
    double angleOfView = 54.0;
    // Whether the plug-ins' locators draw into the picture.
    bool locators = true;
};

// Pictures of the scene as the viewport shows it, drawn in software.
//
// Meshes: every mesh shape that is not an intermediate object and whose
// path is visible, at its first instance, seen from the camera with flat
// shading. A face takes the mean colour of its vertices in the mesh's
// current colour set when every corner has one (the way the viewport shows
// vertex colours), else the colour of its shading set (FaceShading); it is
// lit from the eye: kAmbient of the colour, plus the rest in proportion to
// the cosine between the face's normal and the direction to the eye (both
// sides alike).
//
// Locators: every visible plug-in locator draws (drawVisibleLocators, in
// the flat-shaded display style, with the host's conditions as they stand,
// so a locator that skips drawing during playback draws nothing into a
// frame written while playing), and its recorded GL calls are played back
// over the meshes (GlReplay); the calls are then taken off the GL log again.
// Texts are not drawn.
class SceneRenderer {
public:
    static constexpr int kMaxSize = 8192;
    static constexpr double kAmbient = 0.25;
    // Relative to the farthest mesh point: where the near plane lies.
    static constexpr double kNearFraction = 1e-6;

    // Sizes 1..kMaxSize, an angle of view inside (0, 180) degrees; the
    // camera is looked up when drawing.
    static MStatus checkSettings(const RenderSettings& settings);
    // Checks the settings and draws the picture. Errors name what was wrong.
    static MStatus render(const RenderSettings& settings, RgbImage& image);
    // render() and PngFile::write.
    static MStatus renderToFile(const RenderSettings& settings, const std::string& path);

    // The picture's background.
    static const Rgba& background();
};

}  // namespace zykhost
