#pragma once

#include "host/MStatus.h"
#include "host/MString.h"

// The host's progress window: one at a time, reserved, then started. In a
// terminal it is drawn as a one-line bar on standard error (only when
// standard error is a terminal). Tests can have it report a cancel once the
// progress reaches a chosen value.
class MProgressWindow {
public:
    // False while another user holds the window.
    static bool reserve();
    static MStatus setProgressRange(int minValue, int maxValue);
    static MStatus setTitle(const MString& title);
    static MStatus setProgressStatus(const MString& text);
    static MStatus setInterruptable(bool on);
    static bool isInterruptable();
    static MStatus startProgress();
    static MStatus setProgress(int value);
    static MStatus advanceProgress(int amount);
    static int progress();
    static int progressMin();
    static int progressMax();
    static MString title();
    static MString progressStatus();
    static bool isActive();
    // True once the user cancelled (only for an interruptable window).
    static bool isCancelled();
    static MStatus endProgress();

    // Host side: cancel when the progress reaches `value` (negative: never);
    // reset clears the window's whole state (failures armed included).
    static void cancelAtProgress(int value);
    static void resetForTests();

    // Host side, for tests of failure reports: the calls that can be made
    // to fail.
    enum Call {
        kReserveCall,
        kSetProgressRangeCall,
        kSetTitleCall,
        kSetProgressStatusCall,
        kSetInterruptableCall,
        kStartProgressCall,
        kSetProgressCall,
        kAdvanceProgressCall,
        kEndProgressCall,
    };
    // The `nth` call (1: the next one) of that kind from now on fails: it
    // changes nothing and returns kFailure (reserve returns false). Each
    // kind holds one armed failure; arming again replaces it.
    static void failCall(Call call, int nth = 1);

private:
    static MStatus setProgressValue(int value);
};
