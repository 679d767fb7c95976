/*
 * Passes time and playback requests to the single HostScene, after refusing times without a unit,
 * ranges that end before they start and negative speeds. playRange moves the scene's time frame by
 * frame, with g_playing marking a run in progress.
 */
#include "host/MAnimControl.h"

#include "host/core/HostScene.h"

using zykhost::HostScene;

namespace {
bool g_playing = false;
}

MTime MAnimControl::currentTime()
{
    return HostScene::instance().currentTime();
}

MStatus MAnimControl::setCurrentTime(const MTime& time)
{
    if (time.unit() == MTime::kInvalid)
        return MStatus(MS::kInvalidParameter, "time without a unit");
    HostScene::instance().setCurrentTime(time);
    return MS::kSuccess;
}

MTime MAnimControl::minTime()
{
    return HostScene::instance().minTime();
}
MTime MAnimControl::maxTime()
{
    return HostScene::instance().maxTime();
}

MStatus MAnimControl::setMinTime(const MTime& time)
{
    // The other end stays as it is, so order matters: with a range of 1 to 24, setMinTime(30) is
    // refused until the maximum has been raised.
    return setMinMaxTime(time, maxTime());
}
MStatus MAnimControl::setMaxTime(const MTime& time)
{
    return setMinMaxTime(minTime(), time);
}

MStatus MAnimControl::setMinMaxTime(const MTime& minTime, const MTime& maxTime)
{
    if (maxTime < minTime)
        return MStatus(MS::kInvalidParameter, "the playback range ends before it starts");
    HostScene::instance().setPlaybackRange(minTime, maxTime);
    return MS::kSuccess;
}

double MAnimControl::playbackSpeed()
{
    return HostScene::instance().playbackSpeed();
}

MStatus MAnimControl::setPlaybackSpeed(double speed)
{
    if (speed < 0.0)
        return MStatus(MS::kInvalidParameter, "negative playback speed");
    HostScene::instance().setPlaybackSpeed(speed);
    return MS::kSuccess;
}

bool MAnimControl::isPlaying()
{
    return g_playing;
}

int MAnimControl::playRange(const std::function<bool(const MTime&)>& afterFrame, bool fromStart)
{
    auto& scene = HostScene::instance();
    // A callback that starts playback again gets 0 frames, and the outer run continues.
    if (g_playing)
        return 0;
    g_playing = true;
    scene.messages().setConditionState("playingBack", true);
    const MTime::Unit unit = MTime::uiUnit();
    // The end is read once, so a range changed during playback doesn't affect this run. A range of
    // 1 to 3.5 shows frames 1, 2 and 3 and returns 3.
    const double last = maxTime().as(unit);
    double frame = (fromStart ? minTime() : currentTime()).as(unit);
    int shown = 0;
    for (; frame <= last; frame += 1.0) {
        const MTime t(frame, unit);
        scene.setCurrentTime(t);
        // Counted before the callback, so the frame on which it stops playback is included.
        ++shown;
        if (afterFrame && !afterFrame(t))
            break;
    }
    scene.messages().setConditionState("playingBack", false);
    g_playing = false;
    return shown;
}
