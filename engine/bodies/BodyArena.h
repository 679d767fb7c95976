#pragma once

#include <cstddef>

// The storage of body records. A body record is large (about 20 KB, most of
// it the per-thread state copies) and the per-body walks of a step read a
// few scattered lines of each one: from the general heap, every body lands
// on pages of its own among its meshes, and a walk of a few thousand bodies
// misses the address translation caches at nearly every body. The arena
// instead takes the records from blocks of 2 MiB, aligned to 2 MiB and asked
// to be backed by large pages where the system offers them, so that a
// hundred records share one translation entry.
//
// Records are carved from the newest block in order; a freed record goes to
// the free list of its size and is handed out again before the block is cut
// further. Blocks are kept for the life of the process (their records are
// reused): the arena holds at most what the most bodies alive at once took.
// Thread-safe. Under AddressSanitizer the records come from the general heap
// instead, so that its checks cover them.
namespace BodyArena {

// Room for a record of `bytes` bytes, aligned to a cache line (a line in
// front of it notes its size and origin). Throws std::bad_alloc when no
// memory can be had.
void* take(std::size_t bytes);
// Gives back a record that take handed out; null is ignored.
void give(void* record) noexcept;

}  // namespace BodyArena
