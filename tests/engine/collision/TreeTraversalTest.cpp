#include <gtest/gtest.h>

#include <vector>

#include "engine/collision/ContactPair.h"
#include "engine/collision/TreeTraversal.h"

namespace
{

using Mgc::MgcVector3;

struct Entry
{
    MgcVector3 point;
    MgcVector3 normal;
    double depth;
};

void load(ContactPair& set, const std::vector<Entry>& entries)
{
    set.count = uint32_t(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        set.localPointA[i] = entries[i].point;
        set.normal[i] = entries[i].normal;
        set.depth[i] = entries[i].depth;
        set.feature[i].featureA = int32_t(i);  // remembers where each entry came from
    }
}

std::vector<int32_t> survivors(const ContactPair& set)
{
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < set.count; ++i)
        out.push_back(set.feature[i].featureA);
    return out;
}

enum class Filter
{
    Opposing,
    Duplicate,
    Outlier
};

struct FilterCase
{
    const char* what;
    Filter filter;
    std::vector<Entry> entries;
    std::vector<int32_t> kept;
};

TEST(ContactSetFilters, Table)
{
    const MgcVector3 up(0, 1, 0), down(0, -1, 0), side(1, 0, 0);
    const FilterCase cases[] = {
        {"opposing: smaller depth goes", Filter::Opposing,
         {{MgcVector3(0, 0, 0), up, -0.1}, {MgcVector3(1, 0, 0), down, -0.3}}, {0}},
        {"opposing: tie removes the first", Filter::Opposing,
         {{MgcVector3(0, 0, 0), up, -0.2}, {MgcVector3(1, 0, 0), down, -0.2}}, {1}},
        {"opposing: perpendicular normals stay", Filter::Opposing,
         {{MgcVector3(0, 0, 0), up, -0.1}, {MgcVector3(1, 0, 0), side, -0.3}}, {0, 1}},
        {"opposing: a removed entry ends its scan", Filter::Opposing,
         {{MgcVector3(0, 0, 0), up, -0.5}, {MgcVector3(1, 0, 0), down, -0.1}, {MgcVector3(2, 0, 0), down, 0.0}},
         {1, 2}},
        {"duplicate: deeper-valued one stays", Filter::Duplicate,
         {{MgcVector3(0, 0, 0), up, -0.2}, {MgcVector3(0.001, 0, 0), up, -0.1}}, {1}},
        {"duplicate: tie keeps the first", Filter::Duplicate,
         {{MgcVector3(0, 0, 0), up, -0.2}, {MgcVector3(0, 0, 0), up, -0.2}, {MgcVector3(5, 0, 0), up, -0.2}},
         {0, 2}},
        {"duplicate: distinct points stay", Filter::Duplicate,
         {{MgcVector3(0, 0, 0), up, -0.2}, {MgcVector3(0.01, 0, 0), up, -0.2}}, {0, 1}},
        {"outlier: 1 1 1 10 drops the 10", Filter::Outlier,
         {{MgcVector3(0, 0, 0), up, 1}, {MgcVector3(1, 0, 0), up, 1}, {MgcVector3(2, 0, 0), up, 1},
          {MgcVector3(3, 0, 0), up, 10}},
         {0, 1, 2}},
        {"outlier: equal depths all stay", Filter::Outlier,
         {{MgcVector3(0, 0, 0), up, -0.1}, {MgcVector3(1, 0, 0), up, -0.1}, {MgcVector3(2, 0, 0), up, -0.1}},
         {0, 1, 2}},
        {"outlier: empty set", Filter::Outlier, {}, {}},
    };
    for (const FilterCase& c : cases)
    {
        ContactPair set;
        load(set, c.entries);
        switch (c.filter)
        {
        case Filter::Opposing:
            filterOpposingContacts(set);
            break;
        case Filter::Duplicate:
            filterDuplicateContacts(set);
            break;
        case Filter::Outlier:
            filterOutlierContacts(set);
            break;
        }
        EXPECT_EQ(survivors(set), c.kept) << c.what;
    }
}

TEST(ContactSetFilters, ReductionKeepsSixEntriesWithTheirData)
{
    ContactPair set;
    std::vector<Entry> entries;
    for (int i = 0; i < 20; ++i)
        entries.push_back({MgcVector3(double(i % 5), 0.0, double(i / 5)), MgcVector3(0, 1, 0), -0.01 * i});
    load(set, entries);
    reduceContactSet(set);
    ASSERT_EQ(set.count, 6u);
    for (uint32_t k = 0; k < set.count; ++k)
    {
        const int32_t from = set.feature[k].featureA;
        EXPECT_EQ(set.localPointA[k], entries[from].point);
        EXPECT_EQ(set.depth[k], entries[from].depth);
        if (k > 0)
        {
            EXPECT_GT(from, set.feature[k - 1].featureA);
        }
    }
}

}  // namespace
