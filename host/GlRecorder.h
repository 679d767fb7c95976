#pragma once

// The OpenGL 1.x calls the plug-in's drawing code makes, as a recorder: the
// stand-in has no graphics context, so every call is appended to a log with
// its arguments, in order, for tests to read. The constants carry the
// standard values of the GL 1.x interface.

#include <string>
#include <vector>

using GLenum = unsigned int;
using GLbitfield = unsigned int;
using GLint = int;
using GLfloat = float;
using GLdouble = double;

constexpr GLenum GL_POINTS = 0x0000;
constexpr GLenum GL_LINES = 0x0001;
constexpr GLenum GL_LINE_LOOP = 0x0002;
constexpr GLenum GL_LINE_STRIP = 0x0003;
constexpr GLenum GL_TRIANGLES = 0x0004;
constexpr GLenum GL_QUADS = 0x0007;
constexpr GLenum GL_POLYGON = 0x0009;
constexpr GLenum GL_FRONT = 0x0404;
constexpr GLenum GL_BACK = 0x0405;
constexpr GLenum GL_FRONT_AND_BACK = 0x0408;
constexpr GLenum GL_LINE = 0x1B01;
constexpr GLenum GL_FILL = 0x1B02;
constexpr GLenum GL_MODELVIEW = 0x1700;
constexpr GLenum GL_PROJECTION = 0x1701;
constexpr GLbitfield GL_CURRENT_BIT = 0x00000001;
constexpr GLbitfield GL_ALL_ATTRIB_BITS = 0x000FFFFF;

namespace zykhost {

// One recorded call: the function's name and its arguments as numbers
// (a vector argument contributes its components; a matrix its 16 values).
struct GlCall {
    std::string name;
    std::vector<double> args;
    std::string text;  // drawText only
    bool operator==(const GlCall& o) const { return name == o.name && args == o.args && text == o.text; }
};

class GlRecorder {
public:
    static std::vector<GlCall>& log();
    static void clear() { log().clear(); }
    static void record(const char* name, std::vector<double> args, std::string text = std::string());
    // Names of the recorded calls, in order.
    static std::vector<std::string> names();
};

}  // namespace zykhost

void glPolygonMode(GLenum face, GLenum mode);
void glPointSize(GLfloat size);
void glLineWidth(GLfloat width);
void glBegin(GLenum mode);
void glEnd();
void glVertex3f(GLfloat x, GLfloat y, GLfloat z);
void glVertex3fv(const GLfloat* v);
void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void glPushMatrix();
void glPopMatrix();
void glMatrixMode(GLenum mode);
void glMultMatrixf(const GLfloat* m);
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z);
void glPushAttrib(GLbitfield mask);
void glPopAttrib();
