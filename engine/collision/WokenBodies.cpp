/*
 * Gathers the distinct non-static bodyB bodies of two pair lists into a per-thread scratch;
 * listing only appends, so the scratch is fetched, and thereby emptied, first.
 */
#include "engine/collision/WokenBodies.h"

#include <algorithm>
#include <functional>

#include "engine/bodies/HardBody.h"
#include "engine/collision/ContactPair.h"

WokenScratch& wokenScratch()
{
    // A second call on the same thread empties the lists an earlier caller still refers to.
    thread_local WokenScratch scratch;
    scratch.woken.clear();
    scratch.strikes.clear();
    scratch.supports.clear();
    scratch.queued.clear();
    scratch.wokenBits = 0;
    return scratch;
}

void listWokenBodies(WokenScratch& scratch, const NodeList<ContactPair*>& queued, const NodeList<ContactPair*>& found)
{
    std::vector<const HardBody*>& woken = scratch.woken;
    for (const NodeList<ContactPair*>* list : {&queued, &found}) {
        for (const NodeList<ContactPair*>::Node* node = list->sentinel->next; node; node = node->next) {
            const HardBody* body = node->value->bodyB;
            if (!body->isStatic())
                woken.push_back(body);
        }
    }
    // Most detections wake nothing, and then need no pairs kept either.
    if (woken.empty())
        return;
    // Takes pairs with a static bodyB too.
    for (const NodeList<ContactPair*>* list : {&queued, &found}) {
        for (const NodeList<ContactPair*>::Node* node = list->sentinel->next; node; node = node->next)
            scratch.strikes.push_back(node->value);
    }
    // std::unique drops only adjacent equals, and wasWoken's binary search needs this same order.
    std::sort(woken.begin(), woken.end(), std::less<const HardBody*>());
    woken.erase(std::unique(woken.begin(), woken.end()), woken.end());
    // Bodies can share a bit: address 0x3040 gives (3 ^ 193) & 63 = 2, as others may.
    for (const HardBody* body : woken)
        scratch.wokenBits |= WokenScratch::addressBit(body);
}
