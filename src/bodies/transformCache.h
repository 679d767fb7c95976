#pragma once
// The frame cache of one rigid body: one position and one orientation
// quaternion (w, x, y, z) per simulated frame, appended in frame order from
// entry 0 while caching is on, never beyond the capacity, and replayed into
// the body's transform. Entries are engine poses in double precision.
//
// The capacity is a limit, not the memory taken: a sizing makes the arrays
// for the whole capacity only up to kEntriesAtSizing entries, and beyond
// that the arrays double as frames are appended. A stored size read from a
// scene file (say 100,000,000 frames) therefore costs memory only for the
// frames that are really cached. Up to kEntriesAtSizing frames, appending
// copies one position and one quaternion and allocates nothing.

#include "geometry/math/MgcQuaternion.h"
#include "geometry/math/MgcVector3.h"

#include <cstdint>

class transformCache {
public:
    // Entries made at a sizing when the capacity is larger (about 56 kB).
    static constexpr uint32_t kEntriesAtSizing = 1024;

    transformCache() = default;
    ~transformCache();
    transformCache(const transformCache&) = delete;
    transformCache& operator=(const transformCache&) = delete;

    // An empty cache of n entries (the arrays are replaced); nothing for
    // n <= 0. When memory runs out the cache keeps the capacity but holds no
    // arrays, and appends are dropped.
    void allocate(int n);
    // Room for n entries keeping the stored ones; nothing for n <= 0 or
    // before the first allocation. Asked for fewer entries than are stored,
    // it keeps the first n.
    void resize(int n);
    // Appends one frame; false (nothing stored) when the cache is full, has
    // no arrays, or its arrays cannot grow (the stored frames stay).
    bool append(const Mgc::MgcVector3& position, const Mgc::Quaternion& orientation);
    // The pose of entry i; false for an index outside 0 .. count - 1
    // (negative indices included).
    bool entry(int i, Mgc::MgcVector3& position, Mgc::Quaternion& orientation) const;
    // Frees both arrays; count and capacity become 0.
    void release();
    // Entries the arrays hold now: at least count, at most the larger of
    // kEntriesAtSizing and twice the most frames stored since the sizing.
    uint32_t reservedEntries() const { return reserved; }

    uint32_t count = 0;                    // frames stored, entries 0 .. count - 1
    uint32_t capacity = 0;                 // entries that may be stored
    Mgc::MgcVector3* positions = nullptr;  // owned
    double* orientations = nullptr;        // owned, four per entry (w, x, y, z)

private:
    // Both arrays for n entries, zeroed, with the first count entries copied
    // from the arrays held; the old arrays are freed. False (the cache
    // unchanged) when memory runs out.
    bool reallocateArrays(uint32_t n);

    uint32_t reserved = 0;  // entries the arrays hold
};
