#include "geometry/mesh/OpenEdgeTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::uint64_t keyOf(std::uint32_t a, std::uint32_t b)
{
    return (static_cast<std::uint64_t>(a) << 32) | b;
}

}  // namespace

TEST(OpenEdgeTable, FindsTheRecordLastSetForAKey)
{
    OpenEdgeTable table(8);
    for (std::uint32_t i = 0; i < 8; ++i)
        table.setHead(table.find(keyOf(i, i + 1)), keyOf(i, i + 1), static_cast<std::int32_t>(i));
    table.setHead(table.find(keyOf(3, 4)), keyOf(3, 4), -1);  // matched: occupied, no open record
    table.setHead(table.find(keyOf(5, 6)), keyOf(5, 6), 42);
    EXPECT_EQ(table.head(table.find(keyOf(0, 1))), 0);
    EXPECT_EQ(table.head(table.find(keyOf(3, 4))), -1);
    EXPECT_EQ(table.head(table.find(keyOf(5, 6))), 42);
    EXPECT_EQ(table.head(table.find(keyOf(9, 10))), -1);
}

TEST(OpenEdgeTable, AClearedTableForgetsEveryKeyThroughManyGenerations)
{
    // The first ten uses each leave a key of their own that no later use
    // sets again; every use sets one of five keys that earlier uses set in
    // the same slots. More uses than the generation numbers go round
    // (65,535), so a use meets the number of one of the first ten again.
    OpenEdgeTable table(4);
    const std::size_t slots = table.slots();
    for (std::uint32_t use = 0; use < 70000; ++use) {
        table.clear(4);
        for (std::uint32_t early = 0; early < 10; ++early)
            ASSERT_EQ(table.head(table.find(keyOf(1000 + early, 7))), -1) << "use " << use;
        if (use < 10)
            table.setHead(table.find(keyOf(1000 + use, 7)), keyOf(1000 + use, 7), 3);
        const std::uint64_t key = keyOf(use % 5, 100);
        ASSERT_EQ(table.head(table.find(key)), -1) << "use " << use;
        table.setHead(table.find(key), key, static_cast<std::int32_t>(use));
        ASSERT_EQ(table.head(table.find(key)), static_cast<std::int32_t>(use)) << "use " << use;
    }
    EXPECT_EQ(table.slots(), slots);  // never re-made for the same size
}

TEST(OpenEdgeTable, ClearingForMoreKeysGivesRoomAndForgetsTheOldOnes)
{
    OpenEdgeTable table(4);
    table.setHead(table.find(keyOf(1, 2)), keyOf(1, 2), 5);
    table.clear(1000);
    EXPECT_GE(table.slots(), 2000u);
    EXPECT_EQ(table.head(table.find(keyOf(1, 2))), -1);
    std::vector<std::uint64_t> keys;
    for (std::uint32_t i = 0; i < 1000; ++i) {
        keys.push_back(keyOf(i, 3 * i + 1));
        table.setHead(table.find(keys.back()), keys.back(), static_cast<std::int32_t>(i));
    }
    for (std::uint32_t i = 0; i < 1000; ++i)
        EXPECT_EQ(table.head(table.find(keys[i])), static_cast<std::int32_t>(i));
    table.clear(4);  // a smaller use keeps the room
    EXPECT_GE(table.slots(), 2000u);
    for (std::uint32_t i = 0; i < 1000; ++i)
        EXPECT_EQ(table.head(table.find(keys[i])), -1);
}
