/*
 * Borrows the calling thread's slots, or makes its own when a live table holds them, and on
 * destruction empties only the slots filled, so reuse costs by keys added, not table size.
 */
#include "geometry/cutting/PairCountTable.h"

#include <algorithm>

struct PairCountTable::Room {
    std::vector<std::uint64_t> keys;  // a power of two of slots, all kEmpty between tables
    std::vector<int> counts;
    std::vector<std::size_t> firsts;
    bool inUse = false;
};

PairCountTable::Room& PairCountTable::roomOnThisThread()
{
    thread_local Room room;
    return room;
}

PairCountTable::PairCountTable(std::size_t keys)
{
    Room* room = &roomOnThisThread();
    if (room->inUse) {
        own_ = std::make_unique<Room>();
        room = own_.get();
    }
    if (room->keys.size() < 2 * keys) {
        // Doubling keeps a power of two, as the mask needs: 20 keys want 40 slots and get 64.
        std::size_t grown = std::max<std::size_t>(room->keys.size(), 16);
        while (grown < 2 * keys)
            grown *= 2;
        room->counts.resize(grown);  // first: the keys set the size used
        room->keys.assign(grown, kEmpty);
    }
    room->firsts.clear();
    room->firsts.reserve(keys);  // before any slot is filled: add never allocates
    room_ = room;
    keys_ = room->keys.data();
    counts_ = room->counts.data();
    firsts_ = &room->firsts;
    mask_ = room->keys.size() - 1;
    // 64 slots bring the shift to 58, leaving six bits, 0 to 63.
    shift_ = 64;
    for (std::size_t s = room->keys.size(); s > 1; s /= 2)
        --shift_;
    // Set last: a constructor that throws runs no destructor to clear it.
    room->inUse = true;
}

PairCountTable::~PairCountTable()
{
    Room& room = *room_;
    for (const std::size_t slot : room.firsts)
        room.keys[slot] = kEmpty;
    if (room.keys.size() > 2 * kKeptPairs) {
        // Swapping frees the memory; clear would keep the capacity.
        std::vector<std::uint64_t>().swap(room.keys);
        std::vector<int>().swap(room.counts);
        std::vector<std::size_t>().swap(room.firsts);
    }
    room.inUse = false;
}
