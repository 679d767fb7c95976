#pragma once
// Whole counts taken from host times: frame numbers, frame differences and
// cache sizes. A scene may put its playback range and current time anywhere
// a double reaches, so no count may assume that a time fits an int.

class MTime;

// Whole units of a value, truncated towards zero. The count is wide enough
// that a start frame and a range anywhere in the integers can be subtracted
// without overflow; values beyond it are held at its ends, and NaN counts 0.
long long wholeUnits(double value);

// Whole units of a time value (a difference of times, in the scene's unit).
long long wholeUnits(const MTime& time);

// Whole units of a value, truncated towards zero and held within an int, as
// the host holds a number written into an integer attribute; NaN gives 0.
int wholeUnitsAsInt(double value);
