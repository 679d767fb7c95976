#pragma once
// The pair lists of a shared loop of the threaded detection
// (CollisionManagerThreadsDetect.cpp): for each body a thread owns, the
// places of the other list's bodies it is tested against, found through the
// broad phase the way the serial loop finds them.

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <vector>

#include "engine/collision/BroadPhase.h"
#include "geometry/math/NodeList.h"

class HardBody;

namespace threadedDetection {

// For each body of a split list, the places of the other list's bodies it
// is tested against, in order: those the broad phase finds near it, or
// every place. Either listed on the calling thread before the fork
// (findFromOthers), or searched by the thread that tests the body (search),
// on the boxes of the poses the shared run sees, which no thread changes
// until the join.
struct NearLists {
    struct Link {
        int32_t owned;
        int32_t other;
    };

    // Listed places of body i: [first[i], first[i] + count[i]) of `places`,
    // or every place (first -1).
    std::vector<int32_t> first;
    std::vector<int32_t> count;
    std::vector<int32_t> places;
    std::vector<Link> links;  // scratch of findFromOthers
    std::vector<int32_t> searchers;  // the same, each other's BroadPhase::searcher
    // Found with the lists by findFromOthers: the owned bodies that have a
    // place to visit, costly first (those that meet every place, then by
    // their count of listed places, later bodies first among equals). An
    // owned body with no listed place tests nothing (no place: first 0,
    // count 0).
    std::vector<int32_t> busy;
    // Scratch of the ordering of busy by cost.
    std::vector<int32_t> costStarts;
    std::vector<int32_t> byCost;
    // Searched: the owned bodies, and the broad phase that numbered the
    // other list (null: every place).
    const std::vector<HardBody*>* searched = nullptr;
    const BroadPhase* searching = nullptr;
    // The broad phase that search numbered the other list with (null:
    // none), and the stamp of that numbering.
    const BroadPhase* numberedBy = nullptr;
    uint32_t numberedStamp = 0;

    // Bodies of `owned` are searched for in `others` (which the broad phase
    // numbers now) by the thread that tests them; every place for all of
    // them without a broad phase. A body is searched for exactly when the
    // serial loop searches for it (BroadPhase::searches: not in a short
    // list), so that both test the same pairs: the pairs-tested count of a
    // detection is then the same on any number of threads.
    void search(BroadPhase* broad, const std::vector<HardBody*>& owned, const NodeList<HardBody*>& others)
    {
        startSearch(owned);
        if (!broad)
            return;
        broad->numberList(others);
        numberedBy = broad;
        numberedStamp = broad->numberingStamp();
        if (broad->numberedWhole())
            searching = broad;
    }

    // The same as search for `owned` in the list the broad phase numbered
    // last (numberList), which the caller numbered for its loop: that
    // numbering serves the threads too.
    void searchNumbered(const BroadPhase* broad, const std::vector<HardBody*>& owned)
    {
        startSearch(owned);
        if (!broad)
            return;
        numberedBy = broad;
        numberedStamp = broad->numberingStamp();
        if (broad->numberedWhole())
            searching = broad;
    }

    // The same as search for `owned` in the list that `numbered` searched
    // last, which no numbering has followed: the broad phase's numbering
    // of that list serves both.
    void searchAlso(const std::vector<HardBody*>& owned, const NearLists& numbered)
    {
        assert(!numbered.numberedBy || numbered.numberedBy->numberingStamp() == numbered.numberedStamp);
        startSearch(owned);
        numberedBy = numbered.numberedBy;
        numberedStamp = numbered.numberedStamp;
        searching = numbered.searching;
    }

    // Empties the lists for a search of `owned`, with every place until a
    // numbering narrows it.
    void startSearch(const std::vector<HardBody*>& owned)
    {
        first.clear();
        count.clear();
        places.clear();
        searched = &owned;
        searching = nullptr;
        numberedBy = nullptr;
        numberedStamp = 0;
    }

    // The same lists found from the other side, for a short `others` list
    // and a long `owned` one: each body of `others` is searched for in
    // `ownedList` (numbered here), and its place joins the list of every
    // owned body found, in the order of `others`. A body of `others` that
    // the serial loop does not search for (BroadPhase::searches) joins
    // every list.
    void findFromOthers(BroadPhase* broad, const std::vector<HardBody*>& owned, const NodeList<HardBody*>& ownedList,
                        const std::vector<HardBody*>& others)
    {
        searched = nullptr;
        searching = nullptr;
        numberedBy = nullptr;
        count.assign(owned.size(), 0);
        places.clear();
        busy.reserve(owned.size());
        if (broad)
            broad->numberList(ownedList);
        if (!broad || !broad->numberedWhole()) {
            first.assign(owned.size(), -1);
            listEveryBodyBusy();
            return;
        }
        // Each body's start is written by the pass over the counts below.
        first.resize(owned.size());
        // (owned place, other place) in the order of the others.
        links.clear();
        // The others' look-ups first, one after the other: none waits for
        // the searches between them.
        searchers.resize(others.size());
        for (size_t j = 0; j < others.size(); ++j)
            searchers[j] = broad->searcher(others[j]);
        for (int32_t j = 0; j < int32_t(others.size()); ++j) {
            if (const int32_t searcher = searchers[size_t(j)]; searcher >= 0) {
                for (const BroadPhase::Near& n : broad->searchFrom(searcher, 0))
                    links.push_back({n.order, j});
            } else {
                for (int32_t i = 0; i < int32_t(owned.size()); ++i)
                    links.push_back({i, j});
            }
        }
        for (const Link& link : links)
            ++count[size_t(link.owned)];
        // A body the broad phase does not narrow meets every other body; the
        // numbering tells which they are, so that the others are not looked
        // up one by one.
        for (const int32_t i : broad->unnarrowedPlaces())
            count[size_t(i)] = -1;
        // The owned bodies with a place to visit, from the last body down as
        // the hand-out takes them: a short front meets few of the many
        // candidates, so that only those are walked from here on. One pass
        // over the counts, without branches, costs less than sorting the
        // bodies met (a few hundred of a thousand).
        busy.resize(owned.size());
        int32_t* const listed = busy.data();
        int32_t* const firsts = first.data();
        int32_t* const counts = count.data();
        size_t busyCount = 0;
        int32_t start = 0;
        for (int32_t i = int32_t(owned.size()) - 1; i >= 0; --i) {
            const int32_t c = counts[i];
            listed[busyCount] = i;
            busyCount += c != 0 ? 1 : 0;
            firsts[i] = c < 0 ? -1 : c > 0 ? start : 0;
            start += c > 0 ? c : 0;
            counts[i] = 0;
        }
        busy.resize(busyCount);
        places.resize(size_t(start));
        for (const Link& link : links) {
            const size_t i = size_t(link.owned);
            if (first[i] >= 0)
                places[size_t(first[i] + count[i]++)] = link.other;
        }
        // Costly first, later bodies first among equals: busy is listed from
        // the last body down, and a counting sort by descending cost (at most
        // every place) keeps that order among equal costs.
        const int32_t every = int32_t(others.size());
        // A body is listed once at each place it meets, so no count passes
        // every place; held to it all the same, as the ranks index the table.
        auto rank = [&](int32_t i) {
            return size_t(every - (first[size_t(i)] < 0 ? every : std::min(count[size_t(i)], every)));
        };
        costStarts.assign(size_t(every) + 2, 0);
        for (const int32_t i : busy)
            ++costStarts[rank(i) + 1];
        for (size_t r = 1; r < costStarts.size(); ++r)
            costStarts[r] += costStarts[r - 1];
        byCost.resize(busy.size());
        for (const int32_t i : busy)
            byCost[size_t(costStarts[rank(i)]++)] = i;
        busy.swap(byCost);
    }

    // Every owned body meets every place: all are busy, at equal cost.
    void listEveryBodyBusy()
    {
        busy.clear();
        for (int32_t i = int32_t(first.size()) - 1; i >= 0; --i)
            busy.push_back(i);
    }

    // visit(j) for the places j in [from, limit) near body i, in order,
    // until visit returns false; `found` holds the search's results.
    template <class Visit>
    void walk(int32_t i, int32_t from, int32_t limit, std::vector<BroadPhase::Near>& found, Visit visit) const
    {
        if (searched) {
            HardBody* body = (*searched)[size_t(i)];
            if (const int32_t searcher = searching ? searching->searcher(body) : -1; searcher >= 0) {
                searching->searchFromInto(searcher, from, limit, found);
                for (const BroadPhase::Near& n : found) {
                    if (n.order >= limit || !visit(n.order))
                        return;
                }
                return;
            }
            for (int32_t j = from; j < limit; ++j) {
                if (!visit(j))
                    return;
            }
            return;
        }
        const int32_t start = first[size_t(i)];
        if (start < 0) {
            for (int32_t j = from; j < limit; ++j) {
                if (!visit(j))
                    return;
            }
            return;
        }
        for (int32_t k = start; k < start + count[size_t(i)]; ++k) {
            const int32_t j = places[size_t(k)];
            if (j < from)
                continue;
            if (j >= limit || !visit(j))
                return;
        }
    }
};

}  // namespace threadedDetection
