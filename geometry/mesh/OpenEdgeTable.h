#pragma once
// Open-addressing table from an unordered end pair (a 64-bit key) to the most
// recently created open edge record with that pair. Records with equal pairs
// may be chained by their owner (each record holding the one before it), so
// "the most recent open record with ends {a, b}" is found in expected
// constant time instead of by a walk over every open record. Used by the
// adjacency build and by the plane cutter's edge table.

#include <cstddef>
#include <cstdint>
#include <vector>

class OpenEdgeTable {
public:
    explicit OpenEdgeTable(std::size_t expected)
    {
        std::size_t size = 16;
        while (size < expected * 2)
            size <<= 1;
        keys_.assign(size, 0);
        heads_.assign(size, kEmpty);
        mask_ = size - 1;
    }
    // Slot of the key (found or the empty slot where it belongs).
    std::size_t find(std::uint64_t key) const
    {
        std::size_t i = hash(key) & mask_;
        while (heads_[i] != kEmpty && keys_[i] != key)
            i = (i + 1) & mask_;
        return i;
    }
    // The record at the slot, -1 for none.
    std::int32_t head(std::size_t slot) const { return heads_[slot] == kEmpty ? -1 : heads_[slot]; }
    void setHead(std::size_t slot, std::uint64_t key, std::int32_t record)
    {
        keys_[slot] = key;
        heads_[slot] = record;  // -1 keeps the slot occupied with no open record
    }

private:
    static constexpr std::int32_t kEmpty = -2;
    static std::size_t hash(std::uint64_t k)
    {
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdULL;
        k ^= k >> 33;
        return static_cast<std::size_t>(k);
    }
    std::vector<std::uint64_t> keys_;
    std::vector<std::int32_t> heads_;
    std::size_t mask_ = 0;
};
