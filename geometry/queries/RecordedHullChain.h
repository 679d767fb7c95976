#pragma once
// Andrew's monotone chain (monotoneChainHullIndices) over a sorted point list
// that loses points between calls, taking up the last call's steps where
// they still hold.
//
// The chain's lower part walks the sorted points from the left; what lies
// on its stack after it has looked at place i depends only on the points up
// to place i and on the two points of its first test (the first point and
// the first of the rightmost group). Its upper part walks from the right,
// above the lower part's last entry (the rightmost group's first or last
// point); what lies on its stack above that entry after place i depends
// only on the points from place i rightwards and on the two points of its
// first test. So when a list is the last one with points taken out between
// the leftmost and the rightmost groups (every point left the same value),
// the lower part's stack before the first place taken out and the upper
// part's above its bottom after the last one are the last call's, entry for
// entry. Each step's stack is kept as the entry on top after it and, for
// each entry pushed, the entry below it; the chain then runs on from there
// with exactly the comparisons it would make, so the result is the same
// list. The index form drops pushes past `count` entries; a call takes up a
// part only when its stacks stayed below that, so that no dropped push is
// skipped.
//
// A part also stops early once it is past the points taken out and its
// stack is the last call's at the same point. A stack is a chain of pushes,
// each an entry over the push below it; a push of this call is the last
// call's push when it is the same point over a push that is the last
// call's (the kept stack's pushes are). From such a stack on, the part
// makes the last call's steps, so its remaining steps are the kept ones
// renumbered and its final stack is the kept final stack.

#include <cstddef>
#include <vector>

#include "geometry/math/MgcVector2.h"

class RecordedHullChain {
public:
    // monotoneChainHullIndices(sorted, count, out), keeping its steps.
    int run(const Mgc::MgcVector2* sorted, int count, int* out);

    // The same for a list that is the last one run with `removed` points
    // taken out, every one of them between the last call's places `first`
    // and `last` (inclusive, old places), every other point the same value
    // in the same order. Calls that do not fit run afresh.
    int runWithout(const Mgc::MgcVector2* sorted, int count, int first, int last, int removed, int* out);

    // Forgets the kept steps (the next call runs afresh).
    void forget() { valid_ = false; }
    // The same, also giving back the arrays when they hold room for more
    // than `keptRoom` places.
    void forget(std::size_t keptRoom);

    // The most places any of the kept arrays has room for.
    std::size_t room() const;

    // Calls that took up kept steps.
    unsigned long long resumed() const { return resumed_; }

    // Parts of resumed calls that stopped early on the last call's stack.
    unsigned long long caughtUp() const { return caughtUp_; }

private:
    // The chain over `count` points with the given end groups, the lower
    // part taking up its kept stack before place `lowFrom` and the upper
    // part its kept stack after place `highFrom` (fresh when those are the
    // parts' first places). With `removed` > 0 the list is the last one
    // without `removed` points between old places lowFrom and `last`, and
    // the parts stop early where their stacks meet the kept ones.
    template <bool Resumed>
    int chain(const Mgc::MgcVector2* P, int count, int minmax, int maxmin, int lowFrom, int highFrom, int last,
              int removed, int* out);
    // Walks a kept stack from entry `top` down through `below`, and writes
    // it bottom first, each entry through `map`, from out[n]; returns the
    // end.
    template <class Map>
    int restoreChain(int top, const std::vector<int>& below, Map map, int* out, int n);
    // A part's kept steps at places [start, start + moved), renumbered from
    // the last call's, `removed` places further on (entries above `above`
    // move down by `removed`), and its final stack, the last of them,
    // written out from out[n] as restoreChain does.
    template <class Map>
    int finishFromKept(std::vector<int>& top, std::vector<int>& below, int start, int moved, int above, int removed,
                       Map map, int* out, int n);

    // By place: the lower part's top after looking at it, and the entry
    // below it when pushed (-1: none).
    std::vector<int> lowTop_;
    std::vector<int> lowBelow_;
    // By place counted from the right end, and holding such places: the
    // upper part's top after looking at it and the entry below it when
    // pushed (-1: the lower part's last entry).
    std::vector<int> highTop_;
    std::vector<int> highBelow_;
    // By place (lower) or place from the right (upper), for the pushes of
    // a resumed call: whether the push is the last call's push.
    std::vector<unsigned char> sameLow_;
    std::vector<unsigned char> sameHigh_;
    int count_ = 0;
    int minmax_ = 0;
    int maxmin_ = 0;
    int mostLow_ = 0;   // the most entries the lower part held
    int mostHigh_ = 0;  // the most entries the upper part held above its bottom
    bool valid_ = false;
    bool refused_ = false;  // a push was dropped since the steps were last run afresh
    unsigned long long resumed_ = 0;
    unsigned long long caughtUp_ = 0;
};
