/*
 * Sets a joint's name, per-thread processed marks and saved flag bits in place, without touching
 * its bodies.
 */
#include "engine/fracture/DynamicStress.h"

#include <cstring>

DynamicStress::DynamicStress() = default;

bool DynamicStress::setName(const char* text)
{
    if (!text) {
        name[0] = '\0';
        return true;
    }
    const size_t length = std::strlen(text);
    const size_t kept = length < size_t(kNameCapacity - 1) ? length : size_t(kNameCapacity - 1);
    // memmove, not memcpy, because text may point into name itself.
    std::memmove(name, text, kept);
    name[kept] = '\0';
    return kept == length;
}

void DynamicStress::enableProcessedThread(int i)
{
    if (i >= 0 && i < kThreadSlots) {
        processedThread[i] = 1;
    }
}

void DynamicStress::disableProcessedThread(int i)
{
    if (i >= 0 && i < kThreadSlots) {
        processedThread[i] = 0;
    }
}

bool DynamicStress::isProcessedThread(int i) const
{
    return i >= 0 && i < kThreadSlots && processedThread[i] != 0;
}

void DynamicStress::storeInitialState(unsigned mask)
{
    // With flags 0x13, initialFlags 0x04 and mask 0x01 the result is 0x05: bits outside mask stay.
    initialFlags = (initialFlags & ~mask) | (flags & mask);
}
