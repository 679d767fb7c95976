#pragma once
// Storage for the index arrays of a mesh's faces, handed out from large
// chunks that the mesh owns and releases all at once when it goes.
//
// A cut copies most faces it keeps (a cell's first cut copies every kept
// face of the source) and drops many faces of the mesh it rewrites; with an
// allocation per face that is two calls to the allocator per face and cut.
// Drawn from a slab, a face's arrays cost a pointer bump, and a face that
// goes releases nothing: its room stays in the slab until the mesh goes
// (a mesh's faces are copied into it a bounded number of times over the cuts
// that make it, so the slab stays a small multiple of the faces it holds).
//
// Entries handed out are zero. Not thread-safe: one mesh is cut by one thread.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class FaceArraySlab {
public:
    FaceArraySlab() = default;
    FaceArraySlab(const FaceArraySlab&) = delete;
    FaceArraySlab& operator=(const FaceArraySlab&) = delete;

    // `entries` (at least 1) zeroed entries, valid until the slab goes.
    // Throws std::bad_alloc when memory runs out (the slab is then as it
    // was).
    std::uint32_t* take(std::size_t entries)
    {
        if (static_cast<std::size_t>(end_ - next_) < entries) {
            grow(entries);
        }
        std::uint32_t* const block = next_;
        next_ += entries;
        // (Zeroed here, block by block: a chunk's tail may never be used.)
        std::fill_n(block, entries, 0u);
        return block;
    }

    // Entries held in all chunks (handed out or not).
    std::size_t heldEntries() const { return held_; }

private:
    // A new chunk with room for at least `entries`.
    void grow(std::size_t entries);

    std::vector<std::unique_ptr<std::uint32_t[]>> chunks_;
    std::uint32_t* next_ = nullptr;
    std::uint32_t* end_ = nullptr;
    std::size_t held_ = 0;
};
