#pragma once
// The sleeping bodies a detection wakes, and the scratch lists it keeps of
// them and of their pairs.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "geometry/math/NodeList.h"

class ContactPair;
class HardBody;

// Kept from one detection to the next so that the lists are not allocated
// each time (one set per thread: detections of several worlds may run at
// once).
struct WokenScratch {
    std::vector<const HardBody*> woken;  // sorted by address
    std::vector<ContactPair*> strikes;   // the pairs that woke them
    std::vector<ContactPair*> supports;  // their pairs with static bodies
    std::vector<ContactPair*> queued;    // newPairs, set aside while the supports are corrected
    // One bit per woken body's address (addressBit), so that most bodies
    // not woken are told apart without the search: a body whose bit is
    // clear is none of them.
    uint64_t wokenBits = 0;

    static uint64_t addressBit(const HardBody* body)
    {
        // Bodies are kilobytes apart: bits from above the object size, mixed
        // with lower ones.
        const uintptr_t at = reinterpret_cast<uintptr_t>(body);
        return uint64_t(1) << (((at >> 12) ^ (at >> 6)) & 63);
    }

    bool wasWoken(const HardBody* body) const
    {
        return (wokenBits & addressBit(body)) != 0 &&
               std::binary_search(woken.begin(), woken.end(), body, std::less<const HardBody*>());
    }
};

// This thread's scratch lists, emptied.
WokenScratch& wokenScratch();

// The sleeping bodies woken by the pairs found so far: the resting body of
// each pair of the lists (the moving body or fragment is bodyA), sorted by
// address for look-ups; only membership is asked, so that the order of the
// addresses decides nothing. Static bodies stay where they are and are left
// out. When any was woken, the pairs themselves are kept in list order.
void listWokenBodies(WokenScratch& scratch, const NodeList<ContactPair*>& queued, const NodeList<ContactPair*>& found);
