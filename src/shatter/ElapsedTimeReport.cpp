/*
 * Splits a duration into hours, minutes and seconds and queues a script command that prints them
 * after a label, so the text appears once the host is idle.
 */
#include "src/shatter/ElapsedTimeReport.h"

#include <cstdio>
#include <string>

#include "host/MGlobal.h"
#include "host/MString.h"
#include "src/solver/SceneHelpers.h"

void printElapsedTimeOnIdle(double seconds, const char* label)
{
    int minutes = 0;
    unsigned int hours = 0;
    splitElapsedTime(seconds, minutes, hours);
    const std::string format = std::string(" \"") + label + " %d::%d::%.2f\"";
    char text[256];
    std::snprintf(text, sizeof text, format.c_str(), static_cast<int>(hours), minutes, seconds);
    MGlobal::executeCommandOnIdle(MString(" \n print ") + text + "\n", false);
}
