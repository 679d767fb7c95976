#pragma once

#include "host/M3dView.h"

namespace zykhost {

// The viewport's draw of locators: every plug-in locator in the scene, in
// creation order, gets draw(view, its first DAG path, style, kDormant).
// Locators check the host's conditions ("busy", "playingBack") themselves.
// Returns how many were drawn.
int drawLocators(M3dView::DisplayStyle style);

// The viewport's draw of manipulators: every container the manipulator tool
// shows, in the order they were made, gets draw(view, its own path, style,
// kActive). Returns how many were drawn.
int drawManipulators(M3dView::DisplayStyle style);

}  // namespace zykhost
