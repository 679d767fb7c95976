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
