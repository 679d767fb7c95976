/*
 * Exercises NodePoolAllocator through std::list, and directly for an array, checking that a freed
 * node is handed out again and that splicing and a second thread work.
 */
#include "geometry/cutting/NodePoolAllocator.h"

#include <gtest/gtest.h>

#include <list>
#include <thread>
#include <vector>

namespace {

using PooledList = std::list<int, NodePoolAllocator<int>>;

std::vector<int> contents(const PooledList& list)
{
    return std::vector<int>(list.begin(), list.end());
}

TEST(NodePoolAllocator, AFreedNodeIsGivenOutAgain)
{
    const int* first = nullptr;
    {
        PooledList list;
        list.push_back(7);
        first = &list.front();
    }
    // The first list has freed its node by now, so first is compared only as an address and never
    // read through.
    PooledList again;
    again.push_back(8);
    EXPECT_EQ(&again.front(), first);
    EXPECT_EQ(contents(again), std::vector<int>{8});
}

TEST(NodePoolAllocator, ListsSpliceAndKeepTheirOrder)
{
    PooledList a{1, 2, 3};
    PooledList b{4, 5};
    // Splicing relinks nodes between containers, which the standard allows only when their
    // allocators compare equal.
    a.splice(a.end(), b, b.begin());
    b.splice(b.begin(), a, a.begin());
    EXPECT_EQ(contents(a), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(contents(b), (std::vector<int>{1, 5}));
    a.sort();
    a.remove(3);
    EXPECT_EQ(contents(a), (std::vector<int>{2, 4}));
}

TEST(NodePoolAllocator, ArraysAndOtherThreadsWork)
{
    NodePoolAllocator<double> doubles;
    double* many = doubles.allocate(16);
    for (int i = 0; i < 16; ++i)
        many[i] = i;
    EXPECT_EQ(many[15], 15.0);
    doubles.deallocate(many, 16);

    std::vector<int> seen;
    std::thread worker([&seen] {
        PooledList list;
        for (int i = 0; i < 100; ++i)
            list.push_front(i);
        list.resize(3);
        seen = contents(list);
    });
    worker.join();
    // Pushing 0 to 99 at the front leaves 99, 98, 97 first; join must come before seen is read.
    EXPECT_EQ(seen, (std::vector<int>{99, 98, 97}));
}

}  // namespace
