#include "geometry/mesh/ConvexHull3DPairIndex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

using convex_hull::PairIndex;

namespace {

std::vector<uint32_t> valuesUnder(const PairIndex& index, uint64_t key)
{
    std::vector<uint32_t> out;
    index.findIf(key, [&](uint32_t v) {
        out.push_back(v);
        return false;
    });
    return out;
}

}  // namespace

// Values come back newest first, through growth of the table, and a search
// stops where the visitor says so.
TEST(PairIndex, KeepsEveryValueNewestFirstThroughGrowth)
{
    PairIndex index;
    std::map<uint64_t, std::vector<uint32_t>> expected;
    for (uint32_t v = 0; v < 5000; ++v) {
        const uint64_t key = (static_cast<uint64_t>(v % 701) << 32) | (v * 7919u % 1013u);
        index.add(key, v);
        expected[key].insert(expected[key].begin(), v);
    }
    for (const auto& [key, values] : expected) {
        EXPECT_EQ(valuesUnder(index, key), values);
        EXPECT_EQ(index.newest(key), values.front());
    }
    EXPECT_EQ(index.newest(0xffffffffull), PairIndex::kNone);
    uint32_t visits = 0;
    const auto& [key, values] = *expected.begin();
    EXPECT_TRUE(index.findIf(key, [&](uint32_t) { return ++visits == 1; }));
    EXPECT_EQ(visits, 1u);
    EXPECT_FALSE(index.findIf(12345, [](uint32_t) { return true; }));
}

TEST(PairIndex, ClearForgetsEverything)
{
    PairIndex index;
    for (uint32_t v = 0; v < 300; ++v)
        index.add(v, v);
    index.clear();
    for (uint32_t v = 0; v < 300; ++v)
        EXPECT_EQ(index.newest(v), PairIndex::kNone);
    index.add(7, 1);
    index.add(7, 2);
    EXPECT_EQ(valuesUnder(index, 7), (std::vector<uint32_t>{2, 1}));
}

// Room made for keys ahead (before any, midway, after a clear) holds them
// without moving the table, and every answer is the one an index that grew
// as keys came gives.
TEST(PairIndex, RoomMadeAheadKeepsAnswersAndTheTable)
{
    struct Case {
        const char* name;
        uint32_t reserveAt;  // values filed before the room is made
        bool clearFirst;
    };
    const Case cases[] = {{"ahead", 0, false}, {"midway", 1500, false}, {"after a clear", 0, true}};
    constexpr uint32_t kValues = 6000;
    auto keyOf = [](uint32_t v) { return (static_cast<uint64_t>(v % 2003) << 32) | (v * 7919u % 2011u); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PairIndex grown, sized;
        if (c.clearFirst) {
            for (uint32_t v = 0; v < 500; ++v)
                sized.add(keyOf(v) + 1, v);
            sized.clear();
        }
        std::map<uint64_t, int> keys;
        for (uint32_t v = 0; v < kValues; ++v)
            keys[keyOf(v)] = 1;
        size_t slots = 0;
        for (uint32_t v = 0; v < kValues; ++v) {
            if (v == c.reserveAt) {
                sized.reserveKeys(keys.size());
                slots = sized.slotCount();
            }
            grown.add(keyOf(v), v);
            sized.add(keyOf(v), v);
        }
        EXPECT_EQ(sized.slotCount(), slots);
        EXPECT_EQ(sized.slotCount(), grown.slotCount());
        for (const auto& [key, unused] : keys) {
            EXPECT_EQ(valuesUnder(sized, key), valuesUnder(grown, key));
            EXPECT_EQ(sized.newest(key), grown.newest(key));
        }
        EXPECT_EQ(sized.newest(0xffffffffull), PairIndex::kNone);
    }
    // Room for fewer keys than the table holds changes nothing.
    PairIndex index;
    index.reserveKeys(1000);
    const size_t slots = index.slotCount();
    index.reserveKeys(10);
    EXPECT_EQ(index.slotCount(), slots);
    EXPECT_GE(slots, 2u * 1000u);
}
