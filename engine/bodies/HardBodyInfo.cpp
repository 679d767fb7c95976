/*
 * Fills a body's descriptive record: the name is cut to fit, and the box axes are kept as matrix
 * and quaternion together.
 */
#include "engine/bodies/HardBodyInfo.h"

HardBodyInfo::HardBodyInfo()
    : scale(1.0, 1.0, 1.0), localFrame(1, 0, 0, 0, 1, 0, 0, 0, 1), localOrientation(1.0, 0.0, 0.0, 0.0)
{}

bool HardBodyInfo::setName(const char* text)
{
    int i = 0;
    if (text) {
        for (; i < kNameCapacity - 1 && text[i] != '\0'; ++i) {
            name[i] = text[i];
        }
    }
    // A 255-character text stops at its terminator and counts as complete; a 256th character gives
    // false.
    const bool complete = !text || text[i] == '\0';
    for (int k = i; k < kNameCapacity; ++k) {
        name[k] = '\0';
    }
    return complete;
}

void HardBodyInfo::setRotation(const Mgc::MgcMatrix3& axes)
{
    localFrame = axes;
    localOrientation.FromRotationMatrix(axes);
}
