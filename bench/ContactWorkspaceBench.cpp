// Contact impulse systems of the largest contact pair (24 contacts, 72
// unknowns) solved by the active-set loop over LSQR.

#include "engine/solver/ContactWorkspace.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// A symmetric positive definite block system in which every `pullEvery`-th
// contact's right-hand side points against its normal.
void fillContactSystem(int contacts, int pullEvery, DenseMatrix* A, DenseVector* b, Mgc::MgcVector3* normals)
{
    // The generator is seeded anew on each call, so a given pair of contacts and pullEvery yields
    // the same system in every iteration and every run.
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> u(-0.1, 0.1);
    const int n = 3 * contacts;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j <= i; ++j) {
            // Each off-diagonal draw is written to both halves, which makes A exactly symmetric.
            // With 4 contacts a row has 11 such entries of at most 0.1, summing to at most 1.1
            // against the diagonal 2.
            const double v = i == j ? 2.0 : u(rng);
            A->at(i, j) = v;
            A->at(j, i) = v;
        }
    }
    for (int c = 0; c < contacts; ++c) {
        normals[c] = Mgc::MgcVector3(0.0, 1.0, 0.0);
        // Testing pullEvery first keeps 0 out of the modulo and means no pulling contacts. With 24
        // contacts and 6, contacts 0, 6, 12 and 18 pull.
        const bool pulls = pullEvery > 0 && c % pullEvery == 0;
        (*b)[3 * c] = u(rng);
        (*b)[3 * c + 1] = pulls ? -1.0 : 1.0;
        (*b)[3 * c + 2] = u(rng);
    }
}

void BM_ContactWorkspaceSolveFull(benchmark::State& state)
{
    const int contacts = int(state.range(0));
    const int pullEvery = int(state.range(1));
    ContactWorkspace ws;
    // These fixed arrays cap the contacts argument at 64.
    Mgc::MgcVector3 normals[64];
    uint8_t mask[64];
    long solves = 0;
    long dropped = 0;
    for (auto _ : state) {
        DenseMatrix* A = nullptr;
        DenseVector* b = nullptr;
        DenseVector* x = nullptr;
        state.PauseTiming();
        ws.prepareFull(contacts, 0, A, b, x);
        fillContactSystem(contacts, pullEvery, A, b, normals);
        state.ResumeTiming();
        benchmark::DoNotOptimize(ws.solveFull(contacts, A, b, x, normals, mask));
        solves += ws.getLastSolveCount();
        // x is read after the solve at three entries per contact, so a size of 60 from 24 contacts
        // counts 4 dropped.
        dropped += contacts - x->size / 3;
    }
    state.counters["lsqr_solves"] = benchmark::Counter(double(solves), benchmark::Counter::kAvgIterations);
    state.counters["contacts_dropped"] = benchmark::Counter(double(dropped), benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_ContactWorkspaceSolveFull)->Args({4, 0})->Args({24, 0})->Args({24, 6});
