#include "engine/bodies/BodyArena.h"

#include <cstdint>
#include <mutex>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define ZYK_BODY_ARENA_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZYK_BODY_ARENA_HEAP 1
#endif
#endif

namespace BodyArena {
namespace {

constexpr std::size_t kLine = 64;
constexpr std::size_t kBlockBytes = std::size_t(2) << 20;

// The cache line in front of each record: its size with the header, and
// where it came from.
struct Header {
    std::size_t bytes;
    bool fromHeap;
};
static_assert(sizeof(Header) <= kLine, "the header fits its line");

std::size_t roundedToLine(std::size_t bytes)
{
    return (bytes + kLine - 1) / kLine * kLine;
}

void* headed(void* place, std::size_t bytes, bool fromHeap)
{
    ::new (place) Header{bytes, fromHeap};
    return static_cast<unsigned char*>(place) + kLine;
}

void* fromHeap(std::size_t bytes)
{
    return headed(::operator new(bytes, std::align_val_t(kLine)), bytes, true);
}

#if !defined(ZYK_BODY_ARENA_HEAP)
// A freed record (from its header on), linked into the free list of its size.
struct FreeRecord {
    FreeRecord* next;
};

struct SizeClass {
    std::size_t bytes = 0;  // 0: unused
    FreeRecord* free = nullptr;
};

// Records of more sizes than this (there is one size per body class) come
// from the general heap.
constexpr int kSizeClasses = 32;

struct Arena {
    std::mutex lock;
    unsigned char* cursor = nullptr;  // next unused byte of the newest block
    unsigned char* end = nullptr;     // end of the newest block
    SizeClass sizes[kSizeClasses];

    // The size's class, made when there is room; null otherwise.
    SizeClass* classOf(std::size_t bytes)
    {
        for (SizeClass& size : sizes) {
            if (size.bytes == bytes)
                return &size;
            if (size.bytes == 0) {
                size.bytes = bytes;
                return &size;
            }
        }
        return nullptr;
    }
};

Arena& arena()
{
    // Built in place and never destroyed (records may be given back by the
    // destructors of statics), and without a heap allocation of its own.
    alignas(Arena) static unsigned char storage[sizeof(Arena)];
    static Arena* const instance = ::new (storage) Arena();
    return *instance;
}

// A block of `bytes` (a multiple of kBlockBytes) aligned to kBlockBytes,
// with large pages asked for before any page of it is touched.
unsigned char* newBlock(std::size_t bytes)
{
#if defined(__linux__)
    // Mapped with a block's worth of slack, then trimmed to the aligned part.
    const std::size_t mapped = bytes + kBlockBytes;
    void* map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        throw std::bad_alloc();
    auto* start = static_cast<unsigned char*>(map);
    auto* block = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(start) + kBlockBytes - 1) /
                                                   kBlockBytes * kBlockBytes);
    if (block > start)
        munmap(start, std::size_t(block - start));
    if (unsigned char* tail = block + bytes; tail < start + mapped)
        munmap(tail, std::size_t(start + mapped - tail));
#if defined(MADV_HUGEPAGE)
    // Only advice: without large pages the block works the same.
    (void)madvise(block, bytes, MADV_HUGEPAGE);
#endif
    return block;
#else
    return static_cast<unsigned char*>(::operator new(bytes, std::align_val_t(kBlockBytes)));
#endif
}
#endif

}  // namespace

void* take(std::size_t bytes)
{
    const std::size_t size = kLine + roundedToLine(bytes);
#if defined(ZYK_BODY_ARENA_HEAP)
    return fromHeap(size);
#else
    Arena& a = arena();
    const std::lock_guard<std::mutex> hold(a.lock);
    SizeClass* sizeClass = a.classOf(size);
    if (!sizeClass)
        return fromHeap(size);
    if (FreeRecord* record = sizeClass->free) {
        sizeClass->free = record->next;
        return headed(record, size, false);
    }
    if (std::size_t(a.end - a.cursor) < size) {
        // The rest of the newest block stays unused; a record larger than
        // a block gets a block of its own size.
        const std::size_t blockBytes = (size + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
        unsigned char* block = newBlock(blockBytes);
        a.cursor = block;
        a.end = block + blockBytes;
    }
    void* record = a.cursor;
    a.cursor += size;
    return headed(record, size, false);
#endif
}

void give(void* record) noexcept
{
    if (!record)
        return;
    unsigned char* start = static_cast<unsigned char*>(record) - kLine;
    const Header header = *reinterpret_cast<const Header*>(start);
    if (header.fromHeap) {
        ::operator delete(start, std::align_val_t(kLine));
        return;
    }
#if !defined(ZYK_BODY_ARENA_HEAP)
    Arena& a = arena();
    const std::lock_guard<std::mutex> hold(a.lock);
    // The size has its class: the record came from a block.
    SizeClass* sizeClass = a.classOf(header.bytes);
    sizeClass->free = ::new (start) FreeRecord{sizeClass->free};
#endif
}

}  // namespace BodyArena
