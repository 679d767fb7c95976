#include "geometry/mesh/FaceArraySlab.h"

#include <algorithm>
#include <utility>

namespace {

// Chunks start at 16 KB and grow with what the slab holds up to 256 KB: a
// mesh of a few faces holds little, and the copy of a 20,000-face source
// takes a handful.
constexpr std::size_t kFirstChunkEntries = std::size_t{1} << 12;
constexpr std::size_t kLargestChunkEntries = std::size_t{1} << 16;

}  // namespace

void FaceArraySlab::grow(std::size_t entries)
{
    const std::size_t doubled = chunks_.empty() ? kFirstChunkEntries : std::min(2 * held_, kLargestChunkEntries);
    const std::size_t size = std::max({entries, doubled, kFirstChunkEntries});
    chunks_.reserve(chunks_.size() + 1);  // the only step below that can fail after the chunk is made
    std::unique_ptr<std::uint32_t[]> chunk(new std::uint32_t[size]);
    next_ = chunk.get();
    end_ = next_ + size;
    chunks_.push_back(std::move(chunk));
    held_ += size;
}
