#pragma once
// The elapsed-time line the shatter and jagginess commands print at their
// end: hours, minutes and seconds (split as splitElapsedTime does) after a
// label, printed through the host's idle queue.

// Runs on idle " \n print " followed by a blank, a double-quoted
// "<label> H::M::S.SS" and a line end; the label goes into the printed
// string as it stands (so "\\n" in it prints a line end).
void printElapsedTimeOnIdle(double seconds, const char* label);
