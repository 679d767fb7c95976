#pragma once

#include "host/MStatus.h"
#include "host/MTime.h"

#include <functional>

// Time and playback of the scene. Setting the current time updates the time
// node and sends "timeChanged" before it returns; changing the playback
// range sends "playbackRangeChanged".
class MAnimControl {
public:
    static MTime currentTime();
    static MStatus setCurrentTime(const MTime& time);
    static MTime minTime();
    static MTime maxTime();
    static MStatus setMinTime(const MTime& time);
    static MStatus setMaxTime(const MTime& time);
    static MStatus setMinMaxTime(const MTime& minTime, const MTime& maxTime);
    static double playbackSpeed();
    static MStatus setPlaybackSpeed(double speed);
    static bool isPlaying();

    // Host side: plays from the range's start (or the current time) to its
    // end, one frame of the UI unit per step, with the condition
    // "playingBack" set meanwhile. `afterFrame`, when given, runs after each
    // frame's "timeChanged" and may stop playback by returning false.
    // Returns the number of frames shown.
    static int playRange(const std::function<bool(const MTime&)>& afterFrame = {}, bool fromStart = true);
};
