#pragma once
// The frame of the body locators' draws (rigid bodies and crackers): when
// they draw, and the GL state around the wireframe of the body.
//
//   if (bodyDrawSuppressed(style)) return;   // plus the locator's own tests
//   beginBodyDraw(view);
//   if (body) { beginBodyWireframe(colour); ...shape...; endBodyWireframe(); }
//   endBodyDraw(view);

#include "host/M3dView.h"

// Wireframe colours (red, green, blue, alpha); 0.7 and 0.4 as single-precision values.
inline constexpr float kCyanWire[4] = {0.0f, 1.0f, 1.0f, 1.0f};
inline constexpr float kGreenWire[4] = {0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr float kBlueWire[4] = {0.0f, 0.0f, 1.0f, 1.0f};
inline constexpr float kDarkGreenWire[4] = {0.0f, 0.5f, 0.0f, 1.0f};
inline constexpr float kOrangeWire[4] = {1.0f, 0.7f, 0.0f, 1.0f};
inline constexpr float kBrownWire[4] = {0.7f, 0.4f, 0.0f, 1.0f};

// The host's wireframe display style, during which body locators draw nothing.
bool isWireframeStyle(M3dView::DisplayStyle style);
// The host conditions "playingBack" or "busy", during which body locators
// draw nothing.
bool hostPlayingBackOrBusy();

// Begins GL on the view and pushes every attribute group / pops them and ends GL.
void beginBodyDraw(M3dView& view);
void endBodyDraw(M3dView& view);
// Pushes the identity matrix, draws both faces' polygons as lines and sets
// the colour / pops the matrix.
void beginBodyWireframe(const float colour[4]);
void endBodyWireframe();
