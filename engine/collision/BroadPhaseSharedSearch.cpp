// The broad phase's search for several threads at once: it reads the grid,
// the slots and the kept neighbour lists only (a body without a list has
// the grid walked for it, rather than a list made), and drops the bodies met
// twice by sorting rather than by marking their slots.
#include <algorithm>

#include "engine/collision/BroadPhase.h"

void BroadPhase::searchInto(const HardBody* body, int32_t from, std::vector<Near>& out) const
{
    out.clear();
    const int32_t me = slotOf(body);
    if (me < 0)
        return;
    const Slot& mine = slots[size_t(me)];
    const Box box = mine.box;
    auto keep = [&](const Slot& other) {
        if (other.numbering == numbering && other.order >= from && other.body != body)
            out.push_back({other.order, other.body});
    };
    for (int32_t s : always) {
        const Slot& other = slots[size_t(s)];
        if (!other.hasBox || meets(other.box, box))
            keep(other);
    }
    // Grid boxes hold the boxes: what meets a grid box is then tested by the
    // boxes themselves.
    auto keepMeeting = [&](int32_t s) {
        const Slot& other = slots[size_t(s)];
        if (meets(other.box, box))
            keep(other);
    };
    if (keepsNeighbours && mine.gridded && mine.hasNeighbours) {
        for (int32_t i = mine.firstNeighbour; i < mine.firstNeighbour + mine.neighbourCount; ++i)
            keepMeeting(neighbourPool[size_t(i)]);
        for (int32_t a = mine.firstAdded; a >= 0; a = added[size_t(a)].next)
            keepMeeting(added[size_t(a)].slot);
    } else {
        int64_t lo[3];
        int64_t hi[3];
        cellRange(box, lo, hi);
        for (int64_t x = lo[0]; x <= hi[0]; ++x) {
            for (int64_t y = lo[1]; y <= hi[1]; ++y) {
                for (int64_t z = lo[2]; z <= hi[2]; ++z) {
                    for (int32_t e = findCell(x, y, z); e >= 0; e = entries[size_t(e)].next) {
                        const Entry& entry = entries[size_t(e)];
                        if (entry.slot >= 0 && meets(entry.box, box))
                            keepMeeting(entry.slot);
                    }
                }
            }
        }
    }
    std::sort(out.begin(), out.end(), [](const Near& a, const Near& b) { return a.order < b.order; });
    // A body met in several cells, or both listed and searched always: once.
    out.erase(std::unique(out.begin(), out.end(), [](const Near& a, const Near& b) { return a.order == b.order; }),
              out.end());
}
