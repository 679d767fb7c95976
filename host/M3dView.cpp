/*
 * Keeps the viewport's counters at file level, so every M3dView object stands for the same view.
 * Drawing calls go to the GlRecorder log, where they interleave with the gl calls, and camera
 * calls are passed on to zykhost functions.
 */
#include "host/M3dView.h"

#include "host/GlRecorder.h"
#include "host/core/CameraNode.h"

namespace {
int g_refreshes = 0;
int g_openGL = 0;
}  // namespace

using zykhost::GlRecorder;

M3dView M3dView::active3dView(MStatus* status)
{
    setStatus(status, MS::kSuccess);
    return M3dView();
}

MStatus M3dView::refresh(bool all, bool force)
{
    ++g_refreshes;
    GlRecorder::record("refresh", {all ? 1.0 : 0.0, force ? 1.0 : 0.0});
    return MS::kSuccess;
}

MStatus M3dView::beginGL()
{
    ++g_openGL;
    GlRecorder::record("beginGL", {});
    return MS::kSuccess;
}

MStatus M3dView::endGL()
{
    // Fails before logging, so the count never drops below zero. Pairs may nest: after two beginGL
    // calls, two endGL calls succeed and a third fails.
    if (g_openGL == 0)
        return MStatus(MS::kFailure, "endGL without beginGL");
    --g_openGL;
    GlRecorder::record("endGL", {});
    return MS::kSuccess;
}

MStatus M3dView::setDrawColor(const MColor& c)
{
    GlRecorder::record("setDrawColor", {c.r, c.g, c.b, c.a});
    return MS::kSuccess;
}

MStatus M3dView::drawText(const MString& text, const MPoint& p, TextPosition how)
{
    GlRecorder::record("drawText", {p.x, p.y, p.z, double(how)}, text.str());
    return MS::kSuccess;
}

int M3dView::refreshCount()
{
    return g_refreshes;
}

void M3dView::resetCounters()
{
    // The GL log is left alone; GlRecorder::clear empties that separately.
    g_refreshes = 0;
    g_openGL = 0;
}

MStatus M3dView::getCamera(MDagPath& camera)
{
    return zykhost::viewCamera(camera);
}

MStatus M3dView::setCamera(const MDagPath& camera)
{
    return zykhost::setViewCamera(camera);
}
