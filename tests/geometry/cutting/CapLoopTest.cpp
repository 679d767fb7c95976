#include "geometry/cutting/CapLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The edge a scan of the pool in order meets first among those with an end
// at `vertex` that `take` accepts.
template <class Take>
connect_edge* scanFirst(const CapEdgeList& pool, std::uint32_t vertex, Take take)
{
    for (connect_edge* e : pool)
        if ((e->vertex0 == vertex || e->vertex1 == vertex) && take(e))
            return e;
    return nullptr;
}

}  // namespace

// A pool worked the way the loop walks work it (edges taken out from
// anywhere, runs put back at the front, bridge records among them, edges
// reversed in place) answers every question as a scan of the list does.
TEST(CapPoolIndex, FirstEdgeAtAVertexIsTheOneAScanMeetsFirst)
{
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    constexpr std::uint32_t kVertices = 12;
    for (const std::size_t tableSize : {std::size_t{60}, std::size_t{CapPoolIndex::kScannedPool}}) {
        std::vector<connect_edge> table(tableSize);
        for (connect_edge& e : table) {
            e.vertex0 = next(kVertices);
            e.vertex1 = next(5) == 0 ? e.vertex0 : next(kVertices);  // a few edges from a vertex to itself
        }
        std::vector<std::unique_ptr<connect_edge>> bridges;
        CapPoolIndex index;
        for (int round = 0; round < 3; ++round) {
            CapEdgeList pool;
            std::vector<connect_edge*> out;  // edges taken out, to be put back
            index.reset(pool, table.data(), static_cast<std::uint32_t>(table.size()));
            for (connect_edge& e : table) {
                pool.push_front(&e);
                index.enter(&e);
            }
            for (int step = 0; step < 400 && !pool.empty(); ++step) {
                const std::uint32_t v = next(kVertices);
                const std::uint32_t skip = next(kVertices);
                auto take = [skip](const connect_edge* e) { return e->vertex0 != skip && e->vertex1 != skip; };
                connect_edge* expected = scanFirst(pool, v, take);
                ASSERT_EQ(index.first(v, take), expected) << "round " << round << ", step " << step;
                if (expected != nullptr && next(2) == 0) {
                    std::swap(expected->vertex0, expected->vertex1);  // reversed in the pool
                }
                const std::uint32_t action = next(4);
                if (action <= 1 && expected != nullptr) {
                    index.remove(expected);
                    out.push_back(expected);
                } else if (action == 2 && !out.empty()) {
                    // A run goes back at the front, with a new bridge record now and then.
                    const std::size_t count =
                        1 + next(static_cast<std::uint32_t>(std::min<std::size_t>(out.size(), 4)));
                    for (std::size_t k = 0; k < count; ++k) {
                        pool.push_front(out.back());
                        out.pop_back();
                    }
                    std::size_t entered = count;
                    if (next(3) == 0) {
                        bridges.push_back(std::make_unique<connect_edge>());
                        bridges.back()->vertex0 = next(kVertices);
                        bridges.back()->vertex1 = next(kVertices);
                        pool.push_front(bridges.back().get());
                        ++entered;
                    }
                    index.enterFront(entered);
                }
            }
        }
    }
}

TEST(CapPoolIndex, AVertexOutsideEveryEdgeHasNoEdge)
{
    std::vector<connect_edge> table(2);
    table[0].vertex0 = 0;
    table[0].vertex1 = 1;
    table[1].vertex0 = 1;
    table[1].vertex1 = 2;
    CapPoolIndex index;
    CapEdgeList pool;
    index.reset(pool, table.data(), 2);
    for (connect_edge& e : table) {
        pool.push_front(&e);
        index.enter(&e);
    }
    auto any = [](const connect_edge*) { return true; };
    EXPECT_EQ(index.first(7, any), nullptr);
    EXPECT_EQ(index.first(1000000, any), nullptr);
    EXPECT_EQ(index.first(1, any), &table[1]);
    index.remove(&table[1]);
    EXPECT_EQ(index.first(1, any), &table[0]);
    EXPECT_EQ(index.first(2, any), nullptr);
    EXPECT_EQ(pool.size(), 1u);
}
