// The broad phase's search for several threads at once: it reads the grid
// and the slots only. A body met in several cells is kept in the first of
// them rather than by marking its slot.
#include <algorithm>

#include "engine/collision/BroadPhase.h"

void BroadPhase::searchInto(const HardBody* body, int32_t from, std::vector<Near>& out) const
{
    out.clear();
    const int32_t me = slotOf(body);
    if (me < 0)
        return;
    const Box box = slots[size_t(me)].box;
    auto overlaps = [&box](const Box& other) {
        for (int k = 0; k < 3; ++k) {
            if (other.lo[k] > box.hi[k] || box.lo[k] > other.hi[k])
                return false;
        }
        return true;
    };
    auto keep = [&](const Slot& other) {
        if (other.numbering == numbering && other.order >= from && other.body != body)
            out.push_back({other.order, other.body});
    };
    for (int32_t s : always) {
        const Slot& other = slots[size_t(s)];
        if (!other.hasBox || overlaps(other.box))
            keep(other);
    }
    int64_t lo[3];
    int64_t hi[3];
    cellRange(box, lo, hi);
    for (int64_t x = lo[0]; x <= hi[0]; ++x) {
        for (int64_t y = lo[1]; y <= hi[1]; ++y) {
            for (int64_t z = lo[2]; z <= hi[2]; ++z) {
                for (int32_t e = findCell(x, y, z); e >= 0; e = entries[size_t(e)].next) {
                    const Entry& entry = entries[size_t(e)];
                    if (entry.slot < 0 || !overlaps(entry.box))
                        continue;
                    // A body in several cells is kept in the first of its
                    // cells that the search visits.
                    int64_t own[3];
                    int64_t ownHi[3];
                    cellRange(entry.box, own, ownHi);
                    if (x == std::max(own[0], lo[0]) && y == std::max(own[1], lo[1]) && z == std::max(own[2], lo[2]))
                        keep(slots[size_t(entry.slot)]);
                }
            }
        }
    }
    std::sort(out.begin(), out.end(), [](const Near& a, const Near& b) { return a.order < b.order; });
    // A body both in the grid and among those searched always: once.
    out.erase(std::unique(out.begin(), out.end(), [](const Near& a, const Near& b) { return a.order == b.order; }),
              out.end());
}
