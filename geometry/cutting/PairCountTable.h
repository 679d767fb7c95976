#pragma once
// Signed counts of 64-bit keys, summed in a hash table (open addressing with
// linear probing, at most half full) and read back in the order the keys
// first appeared. Made for edges as pairs of vertex numbers: pairKey(lower,
// higher), +1 for an edge running from the lower to the higher, -1 the other
// way, so a pair met once each way sums to zero.
//
// The slots are kept on the calling thread from one table to the next, every
// slot empty in between: a table empties the slots it filled when it goes,
// whichever way its scope ends, and a table sized for more than kKeptPairs
// keys gives its room back then. A table made while another is alive on the
// same thread gets room of its own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class PairCountTable {
public:
    // Marks an empty slot; never a key (pairKey(v, v) would be, and an
    // edge from a vertex to itself is no pair).
    static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
    // Keys a table may be sized for and still leave its room on the thread.
    static constexpr std::size_t kKeptPairs = std::size_t{1} << 14;

    static std::uint64_t pairKey(std::uint32_t lower, std::uint32_t higher)
    {
        return (static_cast<std::uint64_t>(lower) << 32) | higher;
    }
    static std::uint32_t lowerOf(std::uint64_t key) { return static_cast<std::uint32_t>(key >> 32); }
    static std::uint32_t higherOf(std::uint64_t key) { return static_cast<std::uint32_t>(key & 0xFFFFFFFFu); }

    // A table for at most `keys` calls of add. Throws (std::bad_alloc) before
    // anything is filled when the room cannot be had.
    explicit PairCountTable(std::size_t keys);
    ~PairCountTable();
    PairCountTable(const PairCountTable&) = delete;
    PairCountTable& operator=(const PairCountTable&) = delete;

    // Adds `weight` to the count of `key` (any key but kEmpty). At most as
    // many calls as the table was made for.
    void add(std::uint64_t key, int weight)
    {
        std::size_t slot = static_cast<std::size_t>((key * kMultiplier) >> shift_);
        while (keys_[slot] != key && keys_[slot] != kEmpty)
            slot = (slot + 1) & mask_;
        if (keys_[slot] == kEmpty) {
            keys_[slot] = key;
            counts_[slot] = weight;
            firsts_->push_back(slot);
        } else {
            counts_[slot] += weight;
        }
    }

    // visit(key, count) for every key added, in the order of first appearance
    // (counts that summed to zero included).
    template <class Visit>
    void visit(Visit&& visit) const
    {
        for (const std::size_t slot : *firsts_)
            visit(keys_[slot], counts_[slot]);
    }

private:
    // Fibonacci hashing (Knuth 1973): the top bits of the product pick the slot.
    static constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

    struct Room;
    static Room& roomOnThisThread();

    std::unique_ptr<Room> own_;  // only while another table holds the thread's room
    Room* room_;
    std::uint64_t* keys_;
    int* counts_;
    std::vector<std::size_t>* firsts_;  // slots filled, in order
    std::size_t mask_;
    int shift_;
};
