#pragma once

#include "host/M3dView.h"
#include "host/MMatrix.h"

#include <cstddef>
#include <vector>

class MDagPath;

namespace zykhost {

// The viewport's draw of locators: every plug-in locator in the scene, in
// creation order, gets draw(view, its first DAG path, style, kDormant).
// Locators check the host's conditions ("busy", "playingBack") themselves.
// Returns how many were drawn.
int drawLocators(M3dView::DisplayStyle style);

// What one locator drew in a draw pass: its calls in the GL log
// (GlRecorder::log()[first, last)) and the world matrix of its path, which
// is the model-view matrix its drawing starts from.
struct LocatorDraw {
    MMatrix worldMatrix;
    size_t first = 0, last = 0;
};

// The draw of a rendered picture: as drawLocators, but only locators whose
// path is visible (isPathVisible) draw, and each one's part of the GL log is
// appended to `draws`. Returns how many were drawn.
int drawVisibleLocators(M3dView::DisplayStyle style, std::vector<LocatorDraw>& draws);

// Whether the viewport shows what lies at the end of the path: no node of
// it has "visibility" off.
bool isPathVisible(const MDagPath& path);

// The viewport's draw of manipulators: every container the manipulator tool
// shows, in the order they were made, gets draw(view, its own path, style,
// kActive). Returns how many were drawn.
int drawManipulators(M3dView::DisplayStyle style);

}  // namespace zykhost
