// The per-body frame cache: capacity, appends beyond it, growth keeping the
// stored frames, entries out of range, memory that follows the frames stored.
#include <gtest/gtest.h>

#include "src/bodies/transformCache.h"
#include "support/HeapCounter.h"

#include <algorithm>

namespace {

Mgc::MgcVector3 positionOf(int frame)
{
    return Mgc::MgcVector3(frame, -frame, 0.5 * frame);
}
Mgc::Quaternion orientationOf(int frame)
{
    return Mgc::Quaternion(1.0, 0.1 * frame, 0.0, -0.1 * frame);
}

void fill(transformCache& cache, int frames)
{
    for (int f = 0; f < frames; ++f)
        cache.append(positionOf(f), orientationOf(f));
}

void expectFrames(const transformCache& cache, int frames)
{
    ASSERT_EQ(cache.count, static_cast<uint32_t>(frames));
    for (int f = 0; f < frames; ++f) {
        Mgc::MgcVector3 p;
        Mgc::Quaternion q;
        ASSERT_TRUE(cache.entry(f, p, q)) << f;
        EXPECT_EQ(p, positionOf(f));
        EXPECT_EQ(q, orientationOf(f));
    }
}

}  // namespace

TEST(transformCacheTest, SizingAppendingAndGrowing)
{
    struct Case {
        const char* name;
        int allocate;  // first sizing
        int frames;    // frames appended
        int resize;    // then resized to (0: not)
        uint32_t capacity;
        int kept;  // frames stored at the end
    };
    const Case cases[] = {
        {"frames beyond the capacity are dropped", 10, 11, 0, 10, 10},
        {"growing keeps the stored frames", 10, 7, 20, 20, 7},
        {"a full cache grown takes more", 10, 10, 12, 12, 10},
        {"shrinking below the stored frames keeps the first ones", 10, 8, 5, 5, 5},
        {"a size of zero leaves the cache alone", 10, 4, -3, 10, 4},
        {"never allocated: nothing is stored or grown", 0, 3, 20, 0, 0},
        {"a negative size allocates nothing", -1, 3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transformCache cache;
        cache.allocate(c.allocate);
        fill(cache, c.frames);
        if (c.resize)
            cache.resize(c.resize);
        EXPECT_EQ(cache.capacity, c.capacity);
        expectFrames(cache, c.kept);
    }
}

TEST(transformCacheTest, AllocatingAgainEmptiesTheCache)
{
    transformCache cache;
    cache.allocate(5);
    fill(cache, 5);
    cache.allocate(3);
    EXPECT_EQ(cache.count, 0u);
    EXPECT_EQ(cache.capacity, 3u);
    fill(cache, 4);
    expectFrames(cache, 3);
}

TEST(transformCacheTest, EntriesOutsideTheStoredFramesAreRefused)
{
    transformCache cache;
    cache.allocate(10);
    fill(cache, 4);
    Mgc::MgcVector3 p(7, 7, 7);
    Mgc::Quaternion q(7, 7, 7, 7);
    for (int i : {-1, 4, 9, 10, 1 << 30}) {
        EXPECT_FALSE(cache.entry(i, p, q)) << i;
        EXPECT_EQ(p, Mgc::MgcVector3(7, 7, 7));
    }
    cache.release();
    EXPECT_EQ(cache.count, 0u);
    EXPECT_EQ(cache.capacity, 0u);
    EXPECT_FALSE(cache.append(p, q));
}

TEST(transformCacheTest, MemoryFollowsTheFramesStoredNotTheCapacity)
{
    // One frame is a position and a quaternion: 7 doubles.
    constexpr std::size_t kFrameBytes = 7 * sizeof(double);
    struct Case {
        const char* name;
        int allocate;
        int frames;
        int resize;  // then resized to (0: not), and as many frames again appended
    };
    const Case cases[] = {
        {"a huge capacity", 1'000'000, 3000, 0},
        {"grown far beyond the frames stored", 100, 100, 1'000'000},
        {"a small capacity", 30, 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transformCache cache;
        heapcounter::startCounting();
        cache.allocate(c.allocate);
        fill(cache, c.frames);
        if (c.resize) {
            cache.resize(c.resize);
            for (int f = c.frames; f < 2 * c.frames; ++f)
                cache.append(positionOf(f), orientationOf(f));
        }
        heapcounter::stopCounting();
        const std::size_t bytes = static_cast<std::size_t>(heapcounter::bytesCounted());
        const int stored = c.resize ? 2 * c.frames : c.frames;
        expectFrames(cache, stored);
        EXPECT_LE(cache.reservedEntries(), std::max<uint32_t>(2 * stored, transformCache::kEntriesAtSizing));
        // Doubling arrays: all of them together take less than four times
        // what the frames need, over the room made at the sizing.
        EXPECT_LE(bytes, (4 * std::size_t(stored) + transformCache::kEntriesAtSizing) * kFrameBytes);
    }
}
