// The table from addresses to places: the first place given to a key is
// kept, absent keys are told apart, and a reset forgets every key, whatever
// the number of keys and however often the table is reused.

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "engine/collision/PointerPlaces.h"

namespace {

TEST(PointerPlaces, KeepsTheFirstPlaceOfEachKeyUntilReset)
{
    // Objects side by side: neighbouring addresses, the usual case.
    std::vector<double> objects(3000);
    PointerPlaces<double> table;
    for (const size_t keys : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(100), size_t(3000)}) {
        ASSERT_TRUE(table.reset(keys));
        for (size_t k = 0; k < keys; ++k)
            EXPECT_EQ(table.insert(&objects[k], k), k);
        // A second insert keeps the first place.
        for (size_t k = 0; k < keys; ++k)
            EXPECT_EQ(table.insert(&objects[k], k + 1), k);
        for (size_t k = 0; k < keys; ++k)
            EXPECT_EQ(table.find(&objects[k]), k);
        for (size_t k = keys; k < objects.size(); k += 97)
            EXPECT_EQ(table.find(&objects[k]), PointerPlaces<double>::kNone) << keys << " " << k;
    }
    // After a reset with room for many keys, a smaller use finds none of
    // the earlier ones.
    ASSERT_TRUE(table.reset(3));
    for (size_t k = 0; k < objects.size(); k += 11)
        EXPECT_EQ(table.find(&objects[k]), PointerPlaces<double>::kNone);
}

TEST(PointerPlaces, ManyResetsForgetEveryKey)
{
    std::vector<int> objects(64);
    PointerPlaces<int> table;
    for (int use = 0; use < 5000; ++use) {
        ASSERT_TRUE(table.reset(objects.size()));
        const size_t marked = size_t(use) % objects.size();
        EXPECT_EQ(table.find(&objects[marked]), PointerPlaces<int>::kNone);
        EXPECT_EQ(table.insert(&objects[marked], size_t(use)), size_t(use));
        EXPECT_EQ(table.find(&objects[marked]), size_t(use));
    }
}

}  // namespace
