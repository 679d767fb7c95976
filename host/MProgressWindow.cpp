/*
 * Keeps the state of the single progress window and draws it as a text bar. A caller reserves the
 * window, sets it up, starts it, moves the progress and ends it, which frees it for the next user.
 * All methods share one static Window. Tests steer it from outside: a progress value at which a
 * cancel is reported, and per-call failures that are checked before anything else in the call.
 */
#include "host/MProgressWindow.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unistd.h>

namespace {

// A default-made Window is the free state; reserve and endProgress assign one to wipe what the
// last user set. A negative cancelAt means no cancel is planned.
struct Window {
    bool reserved = false, active = false, interruptable = false, cancelled = false;
    int minValue = 0, maxValue = 100, value = 0;
    int cancelAt = -1;
    MString title, status;
};

Window& window()
{
    static Window w;
    return w;
}

// Redraws the whole line in place: the carriage return goes back to its start, and the flush is
// needed because no newline is written.
void draw()
{
    const Window& w = window();
    if (!w.active || !isatty(STDERR_FILENO))
        return;
    constexpr int kWidth = 30;
    // At least 1, since a range such as 5 to 5 is accepted and would divide by zero.
    const int span = std::max(1, w.maxValue - w.minValue);
    // With a range of 0 to 200 and a value of 50 this is 50 * 30 / 200 = 7 marks, followed by 23
    // blanks. The clamp matters because setProgressRange does not move the current value into the
    // new range.
    const int filled = std::clamp((w.value - w.minValue) * kWidth / span, 0, kWidth);
    std::fprintf(stderr, "\r%s [%.*s%*s] %s", w.title.asChar(), filled, "##############################",
                 kWidth - filled, "", w.status.asChar());
    std::fflush(stderr);
}

const MStatus kNotReserved(MS::kFailure, "the progress window is not reserved");

// Armed failures: calls of each kind still to come before the failing one.
std::map<MProgressWindow::Call, int>& armed()
{
    static std::map<MProgressWindow::Call, int> calls;
    return calls;
}

// True when this call is the armed failure of its kind.
bool failsNow(MProgressWindow::Call call)
{
    auto it = armed().find(call);
    if (it == armed().end())
        return false;
    // Armed with 3, the count goes to 2 and 1 on the first two calls, which pass; the third
    // reaches 0 and fails. The entry is then erased, so later calls pass again.
    if (--it->second > 0)
        return false;
    armed().erase(it);
    return true;
}

const MStatus kArmedFailure(MS::kFailure, "the progress window failed (a failure armed by a test)");

}  // namespace

void MProgressWindow::failCall(Call call, int nth)
{
    // Zero or a negative count is treated as 1, the next call.
    armed()[call] = std::max(1, nth);
}

bool MProgressWindow::reserve()
{
    if (failsNow(kReserveCall))
        return false;
    if (window().reserved)
        return false;
    // The planned cancel survives the wipe, so it can be set before the code under test reserves
    // the window.
    const int cancelAt = window().cancelAt;
    window() = Window();
    window().reserved = true;
    window().cancelAt = cancelAt;
    return true;
}

MStatus MProgressWindow::setProgressRange(int minValue, int maxValue)
{
    if (failsNow(kSetProgressRangeCall))
        return kArmedFailure;
    if (!window().reserved)
        return kNotReserved;
    // Checked before either bound is stored, so a refused range leaves the old one whole.
    if (maxValue < minValue)
        return MStatus(MS::kInvalidParameter, "the progress range ends before it starts");
    window().minValue = minValue;
    window().maxValue = maxValue;
    return MS::kSuccess;
}

MStatus MProgressWindow::setTitle(const MString& title)
{
    if (failsNow(kSetTitleCall))
        return kArmedFailure;
    if (!window().reserved)
        return kNotReserved;
    window().title = title;
    draw();
    return MS::kSuccess;
}

MStatus MProgressWindow::setProgressStatus(const MString& text)
{
    if (failsNow(kSetProgressStatusCall))
        return kArmedFailure;
    if (!window().reserved)
        return kNotReserved;
    window().status = text;
    draw();
    return MS::kSuccess;
}

MStatus MProgressWindow::setInterruptable(bool on)
{
    if (failsNow(kSetInterruptableCall))
        return kArmedFailure;
    if (!window().reserved)
        return kNotReserved;
    window().interruptable = on;
    return MS::kSuccess;
}

bool MProgressWindow::isInterruptable()
{
    return window().interruptable;
}

MStatus MProgressWindow::startProgress()
{
    if (failsNow(kStartProgressCall))
        return kArmedFailure;
    if (!window().reserved)
        return kNotReserved;
    window().active = true;
    // Starts from the lower bound, so the range should be set before this call.
    window().value = window().minValue;
    draw();
    return MS::kSuccess;
}

MStatus MProgressWindow::setProgress(int value)
{
    if (failsNow(kSetProgressCall))
        return kArmedFailure;
    return setProgressValue(value);
}

// Shared by setProgress and advanceProgress, so that advancing does not use up a failure armed for
// setProgress.
MStatus MProgressWindow::setProgressValue(int value)
{
    Window& w = window();
    if (!w.active)
        return MStatus(MS::kFailure, "the progress window is not started");
    w.value = std::clamp(value, w.minValue, w.maxValue);
    // Compares the value asked for, not the clamped one: with a range of 0 to 100, a cancelAt of
    // 120 is still reached by a call with 120. Once set, cancelled stays set until the window is
    // wiped.
    if (w.interruptable && w.cancelAt >= 0 && value >= w.cancelAt)
        w.cancelled = true;
    draw();
    return MS::kSuccess;
}

MStatus MProgressWindow::advanceProgress(int amount)
{
    if (failsNow(kAdvanceProgressCall))
        return kArmedFailure;
    return setProgressValue(window().value + amount);
}

int MProgressWindow::progress()
{
    return window().value;
}
int MProgressWindow::progressMin()
{
    return window().minValue;
}
int MProgressWindow::progressMax()
{
    return window().maxValue;
}
MString MProgressWindow::title()
{
    return window().title;
}
MString MProgressWindow::progressStatus()
{
    return window().status;
}
bool MProgressWindow::isActive()
{
    return window().active;
}
bool MProgressWindow::isCancelled()
{
    // A window that has ended is wiped, so ask for the cancel before endProgress.
    return window().active && window().cancelled;
}

MStatus MProgressWindow::endProgress()
{
    if (failsNow(kEndProgressCall))
        return kArmedFailure;
    Window& w = window();
    if (!w.reserved)
        return kNotReserved;
    // Moves off the bar's line, so later terminal output does not overwrite it.
    if (w.active && isatty(STDERR_FILENO))
        std::fprintf(stderr, "\n");
    const int cancelAt = w.cancelAt;
    w = Window();
    w.cancelAt = cancelAt;
    return MS::kSuccess;
}

void MProgressWindow::cancelAtProgress(int value)
{
    window().cancelAt = value;
}

void MProgressWindow::resetForTests()
{
    // Unlike endProgress, this drops the planned cancel as well.
    window() = Window();
    armed().clear();
}
