#pragma once
// What the collision passes of a run of substeps found, summed, and the
// per-substep counters the pile benchmarks report from the sums.

#include <benchmark/benchmark.h>

#include "examples/zyksim/SimRunner.h"

struct SubstepTotals {
    long long tested = 0;    // pairs the narrow phase tested
    long long pairs = 0;     // pairs in contact after collision management
    long long contacts = 0;  // contact points of those pairs

    // Runs `count` substeps of `dt` and adds what they found.
    void run(PublicWorld& world, double dt, int count)
    {
        for (int i = 0; i < count; ++i) {
            const SubstepContacts found = runSubstep(world, dt);
            tested += found.tested;
            pairs += found.pairs;
            contacts += found.contacts;
        }
    }

    // The sums per substep as the counters "pairs_tested_per_substep",
    // `pairsCounter` and "contacts_per_substep" (0 without substeps).
    void report(benchmark::State& state, double substeps, const char* pairsCounter) const
    {
        state.counters["pairs_tested_per_substep"] = substeps > 0 ? double(tested) / substeps : 0.0;
        state.counters[pairsCounter] = substeps > 0 ? double(pairs) / substeps : 0.0;
        state.counters["contacts_per_substep"] = substeps > 0 ? double(contacts) / substeps : 0.0;
    }
};
