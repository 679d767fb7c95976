#pragma once
// The steps of a separating search (Pk_jump.cpp) as far as they decide the
// steps after them, and the test that finds a search going round the same
// steps for ever.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "geometry/math/MgcVector3.h"

// One step of a separating search as far as it decides the steps after it:
// what the step starts from (its direction d, support difference w, support
// vertices and fallback direction f) and the end state of its history step
// (which way it went, and for a scan of the history the bounding images and
// the unit differences of the bounding records). Compared bit for bit.
struct SearchStep {
    Mgc::MgcVector3 d;
    Mgc::MgcVector3 w;
    Mgc::MgcVector3 f;
    Mgc::MgcVector3 unitS;  // unit difference of the bounding record s (scan only)
    Mgc::MgcVector3 unitE;  // the same of record e
    double xs[2];           // bounding images (ps.x, pe.x) at the scan's end
    double ys[2];           // (ps.y, pe.y)
    int32_t vertexA;
    int32_t vertexB;
    int32_t history;  // 0: fewer than two records, 1: fallback ahead, 2: scanned
    int32_t unused;
};
static_assert(sizeof(SearchStep) == 21 * sizeof(double), "steps are compared as bytes: no padding");

// Longest period of repeating steps that a search looks for.
constexpr std::size_t kLongestRepeat = 16;

// True when the search, about to take step t (the last of `steps`, whose
// start is filled in), would repeat steps t - P to t - 1 for ever, for some
// period P: step t starts as step t - P did, and each of steps t - P to t - 1
// matches step P before it bit for bit (start and history step), none of
// them a step of fewer than two records. Such a search ends at the iteration
// cap without another exit and without a better direction. Step i does the
// same as step i - P when it starts the same, its history holds the same
// set of records and its scan of the history ends in the same state: the
// exits and the next start read the history only through the set (repeat
// and cycle rules) and the scan. Its records are those of step i - P and
// steps i - P to i - 1, which repeat steps i - 2P to i - P - 1: the same set.
// Its scan, under the same frame (the same w), goes through step i - P's
// records as step i - P's scan did and then takes the records of steps i - P
// to i - 1, which are those that took step i - 2P's end state to step i - P's;
// the two end states are equal, so that end state is where the scan ends
// again. Step i then matches step i - P in full, and so on to the cap: every
// value d . w repeats one already taken, so the best direction stays.
inline bool repeatsToTheCap(const SearchStep* steps, std::size_t count)
{
    const std::size_t t = count - 1;
    const SearchStep& now = steps[t];
    constexpr std::size_t kStartBytes = offsetof(SearchStep, unitS);
    for (std::size_t period = 1; period <= kLongestRepeat && 2 * period + 2 <= t; ++period) {
        const SearchStep& then = steps[t - period];
        if (then.vertexA != now.vertexA || then.vertexB != now.vertexB || std::memcmp(&then, &now, kStartBytes) != 0)
            continue;
        bool same = true;
        for (std::size_t k = t - period; k < t && same; ++k)
            same = std::memcmp(&steps[k], &steps[k - period], sizeof(SearchStep)) == 0;
        if (same)
            return true;
    }
    return false;
}

inline bool repeatsToTheCap(const std::vector<SearchStep>& steps)
{
    return repeatsToTheCap(steps.data(), steps.size());
}
