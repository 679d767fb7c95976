#pragma once
// Open-addressing table from an unordered end pair (a 64-bit key) to the most
// recently created open edge record with that pair. Records with equal pairs
// may be chained by their owner (each record holding the one before it), so
// "the most recent open record with ends {a, b}" is found in expected
// constant time instead of by a walk over every open record. Used by the
// adjacency build and by the plane cutter's edge table.
//
// A table can be emptied and used again (clear): its slots are kept when
// they are enough, and emptied by a new generation number instead of being
// filled; a slot holds a key only when it carries the current generation.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class OpenEdgeTable {
public:
    OpenEdgeTable() = default;
    explicit OpenEdgeTable(std::size_t expected) { clear(expected); }

    // Empties the table for about `expected` keys.
    void clear(std::size_t expected)
    {
        std::size_t size = 16;
        while (size < expected * 2)
            size <<= 1;
        if (size > stamps_.size()) {
            keys_.assign(size, 0);
            heads_.assign(size, 0);
            stamps_.assign(size, 0);
            mask_ = size - 1;
            generation_ = 0;
        }
        if (++generation_ == 0) {
            // The numbers went round: every slot is emptied once for real.
            std::fill(stamps_.begin(), stamps_.end(), 0);
            generation_ = 1;
        }
    }
    // Slot of the key (found or the empty slot where it belongs).
    std::size_t find(std::uint64_t key) const
    {
        std::size_t i = hash(key) & mask_;
        while (stamps_[i] == generation_ && keys_[i] != key)
            i = (i + 1) & mask_;
        return i;
    }
    // The record at the slot, -1 for none.
    std::int32_t head(std::size_t slot) const { return stamps_[slot] == generation_ ? heads_[slot] : -1; }
    void setHead(std::size_t slot, std::uint64_t key, std::int32_t record)
    {
        keys_[slot] = key;
        heads_[slot] = record;  // -1 keeps the slot occupied with no open record
        stamps_[slot] = generation_;
    }
    // Slots in the table (they stay across clear unless more are needed).
    std::size_t slots() const { return stamps_.size(); }

private:
    static std::size_t hash(std::uint64_t k)
    {
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdULL;
        k ^= k >> 33;
        return static_cast<std::size_t>(k);
    }
    std::vector<std::uint64_t> keys_;
    std::vector<std::int32_t> heads_;
    std::vector<std::uint16_t> stamps_;
    std::size_t mask_ = 0;
    std::uint16_t generation_ = 0;
};
