#pragma once
// A table from object addresses to places (indices into the caller's
// arrays): open addressing with linear probing, at most half full, emptied
// for the next use by a generation count rather than a sweep. The storage
// is kept from use to use and only grows.

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

template <class T>
class PointerPlaces {
public:
    static constexpr size_t kNone = SIZE_MAX;

    // Empties the table with room for `most` keys; false (and no table to
    // use) when that room cannot be had.
    bool reset(size_t most)
    {
        size_t capacity = 16;
        while (capacity < 2 * most)
            capacity *= 2;
        if (slots.size() < capacity) {
            try {
                slots.assign(capacity, Slot{});
            } catch (const std::bad_alloc&) {
                slots.clear();
                return false;
            }
            generation = 0;
        }
        mask = slots.size() - 1;
        if (++generation == 0) {
            for (Slot& slot : slots)
                slot.generation = 0;
            generation = 1;
        }
        return true;
    }

    // The place of `key`; kNone when absent.
    size_t find(const T* key) const
    {
        for (size_t k = slotOf(key);; k = (k + 1) & mask) {
            const Slot& slot = slots[k];
            if (slot.generation != generation)
                return kNone;
            if (slot.key == key)
                return slot.place;
        }
    }

    // The place of `key`, which takes `place` when absent. At most the
    // `most` keys of the reset.
    size_t insert(const T* key, size_t place)
    {
        for (size_t k = slotOf(key);; k = (k + 1) & mask) {
            Slot& slot = slots[k];
            if (slot.generation != generation) {
                slot = Slot{key, place, generation};
                return place;
            }
            if (slot.key == key)
                return slot.place;
        }
    }

private:
    struct Slot {
        const T* key = nullptr;
        size_t place = 0;
        uint32_t generation = 0;
    };

    size_t slotOf(const T* key) const
    {
        // Fibonacci hashing of the address (Knuth, TAOCP vol. 3, 6.4).
        return size_t((uint64_t(uintptr_t(key)) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    }

    std::vector<Slot> slots;
    size_t mask = 0;
    uint32_t generation = 0;
};
