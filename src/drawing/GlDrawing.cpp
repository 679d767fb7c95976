#include "src/drawing/GlDrawing.h"

#include <cmath>

namespace {

// First degree of the first and of the second half circle.
constexpr int kFirstHalfStart = 90;
constexpr int kSecondHalfStart = 270;
// Line width of the axis circles.
constexpr float kAxisCircleLineWidth = 2.0f;

// One vertex of a circle of radius r at `degrees` in the XY plane; the
// angle is rounded to single precision before its cosine and sine are taken.
void circleVertex(int degrees, float radius)
{
    const float angle = static_cast<float>(degrees * kDegreesToRadians);
    const double a = angle;
    glVertex3f(static_cast<float>(std::cos(a) * radius), static_cast<float>(std::sin(a) * radius), 0.0f);
}

void circleLoop(int firstDegree, int count, float radius)
{
    glBegin(GL_LINE_LOOP);
    for (int d = firstDegree; d < firstDegree + count; ++d)
        circleVertex(d, radius);
    glEnd();
}

// The axis turn shared by the circle helpers: code 0 (and 3) turns the XY
// circle into the YZ plane, code 1 (and 4) into the XZ plane, code 2 (and 5)
// leaves it; the drawing runs inside a matrix push and pop when it turns.
template <class Draw>
void drawTurned(int turn, Draw draw)
{
    switch (turn) {
    case kCircleAxisYZ:
        glPushMatrix();
        glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
        draw();
        glPopMatrix();
        break;
    case kCircleAxisXZ:
        glPushMatrix();
        glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
        draw();
        glPopMatrix();
        break;
    case kCircleAxisXY: draw(); break;
    default: break;
    }
}

}  // namespace

void setFrontPolygonMode(int lines)
{
    glPolygonMode(GL_FRONT, lines != 0 ? GL_LINE : GL_FILL);
}

void setBackPolygonMode(int lines)
{
    glPolygonMode(GL_BACK, lines != 0 ? GL_LINE : GL_FILL);
}

float setPointSize(float size)
{
    glPointSize(size);
    return size;
}

void drawLine(const float a[3], const float b[3])
{
    glBegin(GL_LINES);
    glVertex3fv(a);
    glVertex3fv(b);
    glEnd();
}

void drawPoint(const float p[3])
{
    glBegin(GL_POINTS);
    glVertex3fv(p);
    glEnd();
}

void drawHalfCircle(float radius, bool firstHalf)
{
    circleLoop(firstHalf ? kFirstHalfStart : kSecondHalfStart, kHalfCircleVertices, radius);
}

void drawCircle(float radius)
{
    circleLoop(0, kCircleVertices, radius);
}

void drawAxisHalfCircle(int axis, float radius)
{
    glLineWidth(kAxisCircleLineWidth);
    if (axis < kCircleAxisYZ || axis > kSecondHalfXY)
        return;
    const bool firstHalf = axis < kSecondHalfYZ;
    drawTurned(firstHalf ? axis : axis - kSecondHalfYZ, [&] { drawHalfCircle(radius, firstHalf); });
}

void drawAxisCircle(int axis, float radius)
{
    glLineWidth(kAxisCircleLineWidth);
    drawTurned(axis, [&] { drawCircle(radius); });
}

void drawPolygon(const float (*points)[3], int count)
{
    glBegin(GL_POLYGON);
    for (int i = 0; i < count; ++i)
        glVertex3fv(points[i]);
    glEnd();
}

void drawTriangle(const float a[3], const float b[3], const float c[3])
{
    glBegin(GL_TRIANGLES);
    glVertex3fv(a);
    glVertex3fv(b);
    glVertex3fv(c);
    glEnd();
}

void drawQuad(const float a[3], const float b[3], const float c[3], const float d[3])
{
    glBegin(GL_QUADS);
    glVertex3fv(a);
    glVertex3fv(b);
    glVertex3fv(c);
    glVertex3fv(d);
    glEnd();
}

void pushMatrix(const float matrix[16])
{
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixf(matrix);
}

void popMatrix()
{
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void setColor(const float colour[4])
{
    glColor4f(colour[0], colour[1], colour[2], colour[3]);
}
