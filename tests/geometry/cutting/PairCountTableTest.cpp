// The table of signed counts of vertex pairs behind the cap checks: sums per
// key, keys read back in the order they first appeared, keys next to the
// empty marker, tables emptied whichever way they end, tables beyond the
// room kept on the thread, and a table made while another is alive.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "geometry/cutting/PairCountTable.h"

namespace {

using Counts = std::vector<std::pair<std::uint64_t, int>>;

Counts countsOf(const PairCountTable& table)
{
    Counts out;
    table.visit([&out](std::uint64_t key, int count) { out.emplace_back(key, count); });
    return out;
}

// The sums the plain way: an ordered map from key to place in the list.
Counts plainCounts(const Counts& adds)
{
    Counts out;
    std::map<std::uint64_t, std::size_t> place;
    for (const auto& [key, weight] : adds) {
        const auto [it, added] = place.emplace(key, out.size());
        if (added)
            out.emplace_back(key, weight);
        else
            out[it->second].second += weight;
    }
    return out;
}

Counts filled(const Counts& adds)
{
    PairCountTable table(adds.size());
    for (const auto& [key, weight] : adds)
        table.add(key, weight);
    return countsOf(table);
}

}  // namespace

TEST(PairCountTable, SumsEveryKeyInTheOrderOfFirstAppearance)
{
    constexpr std::uint32_t top = 0xFFFFFFFFu;
    struct Case {
        const char* name;
        Counts adds;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"one key", {{PairCountTable::pairKey(1, 2), 1}}},
        {"both ways cancel, zero kept in its place",
         {{PairCountTable::pairKey(4, 9), 1},
          {PairCountTable::pairKey(1, 2), -1},
          {PairCountTable::pairKey(4, 9), -1},
          {PairCountTable::pairKey(1, 2), -1}}},
        {"keys next to the empty marker",
         {{PairCountTable::pairKey(top - 1, top), 1},
          {PairCountTable::pairKey(0, top), -1},
          {PairCountTable::pairKey(top - 2, top - 1), 1},
          {PairCountTable::pairKey(top - 1, top), -1},
          {PairCountTable::pairKey(top - 1, top), -1},
          {PairCountTable::pairKey(0, top), 1},
          {PairCountTable::pairKey(0, 0), 3}}},
    };
    // Many keys of one slot's worth of top bits (probing), and random ones.
    Counts probing;
    for (std::uint32_t k = 0; k < 200; ++k)
        probing.emplace_back(PairCountTable::pairKey(k % 37, 1000 + k % 37), k % 3 == 0 ? -1 : 1);
    cases.push_back({"repeated keys", probing});
    std::mt19937_64 random(99);
    Counts many;
    for (int k = 0; k < 50000; ++k) {
        const std::uint32_t a = static_cast<std::uint32_t>(random() % 3000);
        const std::uint32_t b = a + 1 + static_cast<std::uint32_t>(random() % 5);
        many.emplace_back(PairCountTable::pairKey(a, b), random() % 2 == 0 ? 1 : -1);
    }
    cases.push_back({"past the room kept on the thread", many});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(filled(test.adds), plainCounts(test.adds));
        // Again on the same thread: nothing left over from the last table.
        EXPECT_EQ(filled(test.adds), plainCounts(test.adds));
    }
    EXPECT_EQ(PairCountTable::lowerOf(PairCountTable::pairKey(top - 1, top)), top - 1);
    EXPECT_EQ(PairCountTable::higherOf(PairCountTable::pairKey(top - 1, top)), top);
}

// A table left by an exception empties its slots: the next one starts clean.
TEST(PairCountTable, TableLeftByAnExceptionLeavesNoCounts)
{
    const Counts adds = {{PairCountTable::pairKey(1, 2), 1}, {PairCountTable::pairKey(3, 4), 2}};
    for (const std::size_t room : {std::size_t{2}, PairCountTable::kKeptPairs * 3}) {
        SCOPED_TRACE(room);
        try {
            PairCountTable table(room);
            table.add(PairCountTable::pairKey(1, 2), 5);
            table.add(PairCountTable::pairKey(7, 8), 1);
            throw std::runtime_error("left early");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(filled(adds), adds);
    }
}

// A table made while another is alive on the thread counts on its own.
TEST(PairCountTable, TablesAliveTogetherCountApart)
{
    PairCountTable outer(4);
    outer.add(PairCountTable::pairKey(1, 2), 1);
    {
        PairCountTable inner(4);
        inner.add(PairCountTable::pairKey(1, 2), -1);
        inner.add(PairCountTable::pairKey(5, 6), 2);
        EXPECT_EQ(countsOf(inner), (Counts{{PairCountTable::pairKey(1, 2), -1}, {PairCountTable::pairKey(5, 6), 2}}));
    }
    outer.add(PairCountTable::pairKey(3, 4), 1);
    EXPECT_EQ(countsOf(outer), (Counts{{PairCountTable::pairKey(1, 2), 1}, {PairCountTable::pairKey(3, 4), 1}}));
}
