/*
 * Checks that a table of node pointers grows past its initial slots, keeps what was recorded, and
 * answers null for unfilled or out-of-range indices.
 */
#include "src/solver/RigidBodyTable.h"

#include <gtest/gtest.h>

namespace {
// Makes distinct pointers, 16 bytes apart, that the test compares without dereferencing.
rigidBodyNode* fakeNode(int i)
{
    return reinterpret_cast<rigidBodyNode*>(static_cast<std::uintptr_t>(0x1000 + 16 * i));
}
}  // namespace

TEST(RigidBodyTableTest, RecordsBeyondTheFirstThousandSlotsWithoutLosingAny)
{
    RigidBodyTable table;
    EXPECT_EQ(table.size(), RigidBodyTable::kInitialSlots);
    const std::size_t indices[] = {0, 999, 1000, 1500, 4096};
    for (std::size_t i : indices)
        table.record(i, fakeNode(static_cast<int>(i)));
    for (std::size_t i : indices)
        EXPECT_EQ(table.at(i), fakeNode(static_cast<int>(i))) << i;
    EXPECT_GE(table.size(), 4097u);
    EXPECT_EQ(table.at(1), nullptr);
    EXPECT_EQ(table.at(100000), nullptr);
}
