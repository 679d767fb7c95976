#include "geometry/convex/PkJumpSearchSteps.h"

#include <gtest/gtest.h>

#include <vector>

using Mgc::MgcVector3;

namespace {

// Step k of a made-up search: distinct for distinct k.
SearchStep stepOf(int k)
{
    SearchStep s{};
    s.d = MgcVector3(0.25 * k, -1.0, 0.5);
    s.w = MgcVector3(0.125 * k, 0.0, -0.01);
    s.f = MgcVector3(0.0, -1.0, 0.001 * k);
    s.unitS = MgcVector3(1.0, 0.0, 0.0);
    s.unitE = MgcVector3(0.0, 1.0, 0.0);
    s.xs[0] = 0.5;
    s.xs[1] = -0.5;
    s.ys[0] = 0.25;
    s.ys[1] = 0.75;
    s.vertexA = k % 8;
    s.vertexB = (k + 3) % 8;
    s.history = 2;
    return s;
}

// `lead` steps of their own, then the round 0 .. period - 1 `rounds` times
// over, and the start of the round's first step once more (the step about to
// be taken).
std::vector<SearchStep> roundsOf(int lead, int period, int rounds)
{
    std::vector<SearchStep> steps;
    for (int k = 0; k < lead; ++k)
        steps.push_back(stepOf(100 + k));
    for (int r = 0; r < rounds; ++r)
        for (int k = 0; k < period; ++k)
            steps.push_back(stepOf(k));
    SearchStep next = stepOf(0);
    // Only the start of the step about to be taken is known.
    next.unitS = next.unitE = MgcVector3(0.0, 0.0, 0.0);
    next.xs[0] = next.xs[1] = next.ys[0] = next.ys[1] = 0.0;
    next.history = 0;
    steps.push_back(next);
    return steps;
}

}  // namespace

// A search is given its cap's answer only after two full rounds of equal
// steps, each past its first two, and only when the step about to be taken
// starts as the round did.
TEST(PkJumpSearchSteps, TwoEqualRoundsRepeatForEver)
{
    struct Case {
        int lead;
        int period;
        int rounds;
        bool repeats;
    };
    const Case cases[] = {
        {2, 1, 2, true},  {2, 4, 2, true},   {5, 4, 3, true},
        {2, 16, 2, true}, {2, 4, 1, false},   // one round: the history may yet grow by new records
        {1, 4, 2, false},                     // the rounds start among the first two steps
        {0, 3, 2, false}, {2, 17, 2, false},  // longer than the longest period looked for
    };
    for (const Case& c : cases) {
        const std::vector<SearchStep> steps = roundsOf(c.lead, c.period, c.rounds);
        EXPECT_EQ(repeatsToTheCap(steps), c.repeats) << c.lead << " " << c.period << " " << c.rounds;
    }
}

// Any difference in a step of the last two rounds, in its start or in where
// its history step ended, or in the start of the next step, breaks the
// repeat; a zero of the other sign differs too.
TEST(PkJumpSearchSteps, ADifferenceInAnyPartBreaksTheRepeat)
{
    const int period = 3;
    const std::vector<SearchStep> base = roundsOf(2, period, 2);
    ASSERT_TRUE(repeatsToTheCap(base));
    const std::size_t last = base.size() - 1;
    using Change = void (*)(SearchStep&);
    const Change changes[] = {
        [](SearchStep& s) { s.d.x += 1e-15; },
        [](SearchStep& s) { s.w.y = -0.0; },
        [](SearchStep& s) { s.f.z += 1e-12; },
        [](SearchStep& s) { s.vertexA = (s.vertexA + 1) % 8; },
        [](SearchStep& s) { s.vertexB = (s.vertexB + 1) % 8; },
    };
    const Change scanChanges[] = {
        [](SearchStep& s) { s.unitS.y = 1e-300; }, [](SearchStep& s) { s.unitE.x = -0.0; },
        [](SearchStep& s) { s.xs[1] = 0.5; },      [](SearchStep& s) { s.ys[0] = 0.0; },
        [](SearchStep& s) { s.history = 1; },
    };
    for (const Change& change : changes) {
        // In the next step's start, and in each step of the last round.
        for (std::size_t k = last - period; k <= last; ++k) {
            std::vector<SearchStep> steps = base;
            change(steps[k]);
            EXPECT_FALSE(repeatsToTheCap(steps)) << k;
        }
    }
    for (const Change& change : scanChanges) {
        for (std::size_t k = last - period; k < last; ++k) {
            std::vector<SearchStep> steps = base;
            change(steps[k]);
            EXPECT_FALSE(repeatsToTheCap(steps)) << k;
        }
        // The next step has not made its history step yet: only its start counts.
        std::vector<SearchStep> steps = base;
        change(steps[last]);
        EXPECT_TRUE(repeatsToTheCap(steps));
    }
}
