#pragma once
// Values filed under a pair of vertex indices (the convex hull builder's
// edge records and the sides of a visible set), in one open-addressing
// table and one pool, so that filing a value allocates nothing once they
// have grown.

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace convex_hull {

class PairIndex {
public:
    static constexpr uint32_t kNone = 0xffffffffu;

    PairIndex() { table_.resize(kMinSlots); }

    // Forgets every entry; keeps the memory.
    void clear()
    {
        if (++generation_ == 0) {  // the count wrapped: old slots would look in use
            table_.assign(table_.size(), Slot());
            generation_ = 1;
        }
        used_ = 0;
        pool_.clear();
    }

    // Files `value` under `key`, in front of the values filed there before.
    void add(uint64_t key, uint32_t value)
    {
        if (2 * (used_ + 1) > table_.size())
            grow();
        Slot& slot = find(key);
        if (slot.generation != generation_) {
            slot = {key, kNone, generation_};
            ++used_;
        }
        pool_.push_back({value, slot.head});
        slot.head = static_cast<uint32_t>(pool_.size() - 1);
    }

    // Makes room for `values` values (the table itself grows as keys come).
    void reserve(size_t values) { pool_.reserve(values); }

    // Makes room for `keys` keys at once, so that filing them never moves
    // the table (entries already filed are kept). Lookups give the same
    // answers whatever the table's size: a key's values hang off its slot
    // in the order they were filed, and nothing reads the table in slot
    // order.
    void reserveKeys(size_t keys);
    // The same when the memory can be had; else the table grows as keys
    // come, as without it.
    void reserveKeysIfPossible(size_t keys) noexcept
    {
        try {
            reserveKeys(keys);
        } catch (const std::bad_alloc&) {
        }
    }
    // Keys filed since the last clear.
    size_t keyCount() const { return used_; }
    // Slots in the table (at most half of them in use).
    size_t slotCount() const { return table_.size(); }

    // The value filed last under `key`, or kNone.
    uint32_t newest(uint64_t key) const
    {
        const Slot& slot = find(key);
        return slot.generation == generation_ ? pool_[slot.head].value : kNone;
    }

    // Calls visit(value) for the values under `key`, newest first, until
    // it returns true; returns whether it did.
    template <class Visit>
    bool findIf(uint64_t key, Visit&& visit) const
    {
        const Slot& slot = find(key);
        if (slot.generation != generation_)
            return false;
        for (uint32_t at = slot.head; at != kNone; at = pool_[at].next)
            if (visit(pool_[at].value))
                return true;
        return false;
    }

private:
    static constexpr size_t kMinSlots = 64;

    struct Slot {
        uint64_t key = 0;
        uint32_t head = kNone;
        uint32_t generation = 0;  // the slot is in use when it equals generation_
    };
    struct Entry {
        uint32_t value;
        uint32_t next;
    };

    static size_t hash(uint64_t key)
    {
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdULL;
        key ^= key >> 33;
        return static_cast<size_t>(key);
    }
    // The slot holding `key`, or the empty slot where it would go.
    Slot& find(uint64_t key) { return table_[position(key)]; }
    const Slot& find(uint64_t key) const { return table_[position(key)]; }
    size_t position(uint64_t key) const
    {
        const size_t mask = table_.size() - 1;
        size_t at = hash(key) & mask;
        while (table_[at].generation == generation_ && table_[at].key != key)
            at = (at + 1) & mask;
        return at;
    }
    void grow() { rehash(table_.size() * 2); }
    // Moves the entries into a table of `slots` slots (a power of two).
    void rehash(size_t slots);

    std::vector<Slot> table_;  // size a power of two, at most half in use
    std::vector<Entry> pool_;
    uint32_t generation_ = 1;
    size_t used_ = 0;
};

}  // namespace convex_hull
