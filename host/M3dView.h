#pragma once

#include "host/MColor.h"
#include "host/MPoint.h"
#include "host/MStatus.h"
#include "host/MString.h"

class MDagPath;

// The viewport. The stand-in has one view and no window: refreshes are
// counted, and beginGL/endGL, draw colours and texts are recorded in the GL
// log (zykhost::GlRecorder) between the GL calls, in order.
class M3dView {
public:
    enum DisplayStyle { kBoundingBox = 0, kFlatShaded = 1, kGouraudShaded = 2, kWireFrame = 3, kPoints = 4 };
    enum DisplayStatus { kActive = 0, kLive = 1, kDormant = 2, kInvisible = 3, kHilite = 4, kTemplate = 5, kLead = 8 };
    enum TextPosition { kLeft = 0, kCenter = 1, kRight = 2 };

    M3dView() = default;
    static M3dView active3dView(MStatus* status = nullptr);

    MStatus refresh(bool all = false, bool force = false);
    MStatus beginGL();
    MStatus endGL();
    MStatus setDrawColor(const MColor& colour);
    MStatus drawText(const MString& text, const MPoint& position, TextPosition how = kLeft);
    // The camera the view looks through (a path to the camera shape): the
    // one given to setCamera while it is in the scene, else the scene's
    // first camera, else a default camera "persp" that the host makes at the
    // origin, looking along the host setting cameraDirection.
    MStatus getCamera(MDagPath& camera);
    // Looks through another camera (a camera shape or its transform).
    MStatus setCamera(const MDagPath& camera);

    // Host side: refreshes asked for since the last reset, and whether
    // beginGL is open.
    static int refreshCount();
    static void resetCounters();
};
