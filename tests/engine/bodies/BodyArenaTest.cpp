#include "engine/bodies/BodyArena.h"

#include "engine/bodies/HullBody.h"
#include "engine/bodies/PhantomBody.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

bool lineAligned(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p) % 64 == 0;
}

// A record of `bytes` filled with the byte `mark`.
struct Filled {
    unsigned char* at;
    std::size_t bytes;
    unsigned char mark;

    bool intact() const
    {
        return std::all_of(at, at + bytes, [&](unsigned char b) { return b == mark; });
    }
};

}  // namespace

// Records of several sizes (a block's worth and more, and one larger than a
// block) taken, some given back and taken again in between: every record
// is line-aligned, none overlaps another alive, and each keeps what was
// written into it while the others come and go.
TEST(BodyArenaTest, RecordsAreAlignedApartAndKeepTheirContents)
{
    const std::size_t sizes[] = {20864, 1000, 64, 3u << 20, 20864, 513};
    std::vector<Filled> alive;
    unsigned char mark = 1;
    auto takeFilled = [&](std::size_t bytes) {
        auto* at = static_cast<unsigned char*>(BodyArena::take(bytes));
        std::memset(at, mark, bytes);
        alive.push_back({at, bytes, mark});
        mark = static_cast<unsigned char>(mark % 250 + 1);
    };
    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < 120; ++k)
            takeFilled(sizes[size_t(k) % std::size(sizes)]);
        // Every third record goes back; the next round takes their room.
        for (size_t i = alive.size(); i-- > 0;) {
            if (i % 3 == 0) {
                ASSERT_TRUE(alive[i].intact()) << "round " << round << ", record " << i;
                BodyArena::give(alive[i].at);
                alive.erase(alive.begin() + std::ptrdiff_t(i));
            }
        }
    }
    std::vector<Filled> byAddress = alive;
    std::sort(byAddress.begin(), byAddress.end(), [](const Filled& a, const Filled& b) { return a.at < b.at; });
    for (size_t i = 0; i < byAddress.size(); ++i) {
        EXPECT_TRUE(lineAligned(byAddress[i].at)) << i;
        EXPECT_TRUE(byAddress[i].intact()) << i;
        if (i + 1 < byAddress.size()) {
            EXPECT_LE(byAddress[i].at + byAddress[i].bytes, byAddress[i + 1].at) << i;
        }
    }
    for (const Filled& record : alive)
        BodyArena::give(record.at);
    BodyArena::give(nullptr);
}

// Bodies of every form of new come from the arena and go back through
// delete: line-aligned records whose fields hold what was set.
TEST(BodyArenaTest, BodiesOfEachFormOfNewLiveAndDie)
{
    std::vector<std::unique_ptr<HardBody>> bodies;
    for (int k = 0; k < 300; ++k) {
        HardBody* body = k % 2 == 0 ? static_cast<HardBody*>(new HullBody()) : new (std::nothrow) PhantomBody();
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(lineAligned(body)) << k;
        body->setGroupID(k);
        bodies.emplace_back(body);
    }
    bodies.erase(bodies.begin(), bodies.begin() + 100);
    for (int k = 0; k < 100; ++k)
        bodies.emplace_back(new HullBody());
    for (size_t i = 0; i < 200; ++i)
        EXPECT_EQ(bodies[i]->getGroupID(), int32_t(i + 100)) << i;
    for (size_t i = 200; i < bodies.size(); ++i)
        EXPECT_EQ(bodies[i]->getGroupID(), 0) << i;
}
