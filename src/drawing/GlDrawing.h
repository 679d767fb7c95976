#pragma once
// The OpenGL 1.x immediate-mode helpers every locator of the plug-in draws
// with. Each helper only issues GL calls, always the same sequence for the
// same arguments: callers (and their tests) rely on that sequence.
//
// A point is three floats (x, y, z); a colour four (red, green, blue,
// alpha); a matrix sixteen in the order glMultMatrixf takes, so that a
// translation stands in elements 12, 13 and 14.
//
// Circles are drawn from whole degrees converted to radians with the factor
// kDegreesToRadians below (3.14 / 180, not pi / 180), each angle rounded to
// single precision: a full circle is 360 vertices, the last at 358.818 degrees.

#include "host/GlRecorder.h"

// 3.14 / 180: the circle helpers' degree-to-radian factor.
inline constexpr double kDegreesToRadians = 0.017444444444444446;

// Number of vertices of a full circle and of a half circle.
inline constexpr int kCircleVertices = 360;
inline constexpr int kHalfCircleVertices = 180;

// Axis codes of drawAxisCircle (0, 1, 2) and drawAxisHalfCircle (0 to 5):
// 0 the circle turned into the YZ plane, 1 into the XZ plane, 2 in the XY
// plane; 3, 4 and 5 the same three with the second half circle.
enum CircleAxis : int {
    kCircleAxisYZ = 0,
    kCircleAxisXZ = 1,
    kCircleAxisXY = 2,
    kSecondHalfYZ = 3,
    kSecondHalfXZ = 4,
    kSecondHalfXY = 5,
};

// Polygon mode of front (back) faces: lines for a non-zero flag, else filled.
void setFrontPolygonMode(int lines);
void setBackPolygonMode(int lines);
// Sets the point size and returns it.
float setPointSize(float size);

void drawLine(const float a[3], const float b[3]);
void drawPoint(const float p[3]);
// A line loop in the XY plane about the origin: the first half (90 to 269
// degrees) or the second (270 to 449); the loop closes it with a chord.
void drawHalfCircle(float radius, bool firstHalf);
// A line loop in the XY plane about the origin, 0 to 359 degrees.
void drawCircle(float radius);
// Line width 2, then the (half) circle of the axis code; another code draws
// nothing more.
void drawAxisHalfCircle(int axis, float radius);
void drawAxisCircle(int axis, float radius);
// A polygon of `count` points (an empty polygon block for a count of 0 or less).
void drawPolygon(const float (*points)[3], int count);
void drawTriangle(const float a[3], const float b[3], const float c[3]);
void drawQuad(const float a[3], const float b[3], const float c[3], const float d[3]);
// Selects the model-view stack, pushes it and multiplies it by the matrix.
void pushMatrix(const float matrix[16]);
// Selects the model-view stack and pops it.
void popMatrix();
void setColor(const float colour[4]);

// The 16-float identity matrix.
inline constexpr float kIdentityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
