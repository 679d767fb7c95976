/*
 * Provides the OpenGL 1.x entry points without a graphics context: each gl function turns its
 * arguments into doubles and hands them to GlRecorder::record, which appends an entry to one
 * process-wide log. Neither order nor balance is checked, so a glEnd without glBegin is logged
 * like any other call. The log keeps growing until clear() empties it, so a test comparing call
 * sequences has to clear it first.
 */
#include "host/GlRecorder.h"

namespace zykhost {

std::vector<GlCall>& GlRecorder::log()
{
    // Built on first use, so recording works even when called from another file's static
    // initialiser.
    static std::vector<GlCall> calls;
    return calls;
}

void GlRecorder::record(const char* name, std::vector<double> args, std::string text)
{
    log().push_back({name, std::move(args), std::move(text)});
}

std::vector<std::string> GlRecorder::names()
{
    std::vector<std::string> out;
    for (const GlCall& c : log())
        out.push_back(c.name);
    return out;
}

}  // namespace zykhost

using zykhost::GlRecorder;

void glPolygonMode(GLenum face, GLenum mode)
{
    GlRecorder::record("glPolygonMode", {double(face), double(mode)});
}
void glPointSize(GLfloat size)
{
    GlRecorder::record("glPointSize", {size});
}
void glLineWidth(GLfloat width)
{
    GlRecorder::record("glLineWidth", {width});
}
void glBegin(GLenum mode)
{
    GlRecorder::record("glBegin", {double(mode)});
}
void glEnd()
{
    GlRecorder::record("glEnd", {});
}
void glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    GlRecorder::record("glVertex3f", {x, y, z});
}
void glVertex3fv(const GLfloat* v)
{
    // A null pointer is logged as a call without arguments, which keeps its place in the sequence.
    if (!v) {
        GlRecorder::record("glVertex3fv", {});
        return;
    }
    GlRecorder::record("glVertex3fv", {v[0], v[1], v[2]});
}
void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    GlRecorder::record("glColor4f", {r, g, b, a});
}
void glPushMatrix()
{
    GlRecorder::record("glPushMatrix", {});
}
void glPopMatrix()
{
    GlRecorder::record("glPopMatrix", {});
}
void glMatrixMode(GLenum mode)
{
    GlRecorder::record("glMatrixMode", {double(mode)});
}
void glMultMatrixf(const GLfloat* m)
{
    std::vector<double> args;
    // Copies the 16 floats in memory order, without transposing; a null matrix leaves the argument
    // list empty.
    if (m)
        args.assign(m, m + 16);
    GlRecorder::record("glMultMatrixf", std::move(args));
}
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z)
{
    GlRecorder::record("glRotatef", {angle, x, y, z});
}
void glPushAttrib(GLbitfield mask)
{
    GlRecorder::record("glPushAttrib", {double(mask)});
}
void glPopAttrib()
{
    GlRecorder::record("glPopAttrib", {});
}
