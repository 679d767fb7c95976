#pragma once

// LSQR: sparse-style least squares by Golub-Kahan bidiagonalization
// (C. C. Paige and M. A. Saunders, "LSQR: An algorithm for sparse linear
// equations and sparse least squares", ACM TOMS 8(1), 1982), here over dense
// matrices reached only through a product routine.
//
// Solves  min ||A x - b||^2 + DAMP^2 ||x - x0||^2  starting from x0 = in->x.
// A problem set (input, output, work and function records) is allocated once
// for a capacity and re-sized before each solve; nothing is allocated while
// solving.

#include "engine/solver/DenseMatrix.h"
#include "engine/solver/DenseVector.h"

#include <cstdint>
#include <cstdio>

struct LsqrInput {
    int32_t rows;        // m
    int32_t cols;        // n
    double DAMP;         // damping lambda
    double ATOL;         // relative error of A (stop tests 1 and 2)
    double BTOL;         // relative error of b (stop test 1)
    double CONDLIM;      // condition limit; <= 0 means 1 / machine epsilon
    int32_t ITERLIM;     // iteration limit
    FILE* outputStream;  // optional report; null prints nothing
    DenseVector* b;      // right-hand side (m); overwritten by the solve
    DenseVector* x;      // start vector on entry, solution on exit (n)
    // Whether the solve works out the standard-error estimates (the
    // output's e); true after allocation. Without them e is left as it was,
    // and every other output is the same bit for bit.
    bool standardErrors;
    // Set when this system stands for a larger one restricted to some of
    // its unknowns: the larger system's left-out rows and columns hold only
    // +0.0 and its b and x hold +0 there (unknowns an active set dropped),
    // and every kept unknown keeps its summing lane (its index modulo four
    // below the last whole group of four, lane 0 after it, see lsqr.cpp).
    // With the dense product and the larger one's ITERLIM, the solve then
    // gives the larger one's results bit for bit on the kept unknowns (the
    // standard errors aside) whenever x is finite on entry and the output's
    // finiteSteps is true. False after allocation.
    bool restricted;
    // Whether the dense product's steps may run four elements per
    // instruction where the processor has the instructions for it (see
    // WideProducts.h): every value that is not a NaN is the same bit for
    // bit either way.
    // True after allocation.
    bool wideProducts;
};

struct LsqrOutput {
    int32_t ISTOP;   // termination code 0..7, see lsqrStopMessage
    int32_t ITER;    // iterations done
    double normA;    // estimate of the Frobenius norm of A
    double condA;    // estimate of cond(A)
    double normR;    // estimate of ||b - A x||
    double normATr;  // estimate of ||A^T r||
    double normDx;   // estimate of ||x - x0||
    DenseVector* x;  // the input's x (not owned twice)
    DenseVector* e;  // standard-error estimates (n), when the input asks for them
    // Every alpha, beta and update factor t1, t2, t3 of the solve was
    // finite; worked out only for a restricted input (else true).
    bool finiteSteps;
};

struct LsqrWork {
    DenseVector* v;  // bidiagonalization vector (n)
    DenseVector* w;  // search direction (n)
};

// mode 0: y := y + A x; mode 1: x := x + A^T y; other modes do nothing.
using LsqrMatVec = void (*)(int32_t mode, DenseVector* x, DenseVector* y, void* data);

struct LsqrFunc {
    DenseMatrix* A;     // m x n
    LsqrMatVec matVec;  // always denseMatVec
};

// Product routine over the rows x cols block of the DenseMatrix in `data`;
// accumulates into its target, which must not share storage with the
// other vector or the matrix.
void denseMatVec(int32_t mode, DenseVector* x, DenseVector* y, void* data);
// The same product into a scaled target: mode 0 y := factor y + A x, mode 1
// x := factor x + A^T y, each target element multiplied by `factor` and then
// added to exactly as denseMatVec adds to it. Returns the Euclidean norm of
// the target's first rows (mode 0) or cols (mode 1) elements, summed as
// DenseVector::norm2 sums; other modes do nothing and return 0.
double denseScaledMatVec(int32_t mode, double factor, DenseVector* x, DenseVector* y, const DenseMatrix* A);

// Allocators. Every failure throws std::bad_alloc and leaves nothing allocated.
LsqrInput* alloc_lsqr_in(int32_t rows, int32_t cols);
LsqrOutput* alloc_lsqr_out(int32_t rows, int32_t cols);
LsqrWork* alloc_lsqr_wrk(int32_t rows, int32_t cols);
LsqrFunc* alloc_lsqr_fnc(int32_t rows, int32_t cols);
void free_lsqr_in(LsqrInput* in);
void free_lsqr_out(LsqrOutput* out);
void free_lsqr_wrk(LsqrWork* wrk);
void free_lsqr_fnc(LsqrFunc* fnc);

// The four records of one problem set; the output's x is the input's x.
void allocLsqrMem(LsqrInput** in, LsqrOutput** out, LsqrWork** wrk, LsqrFunc** fnc, int32_t rows, int32_t cols);
void freeLsqrMem(LsqrInput* in, LsqrOutput* out, LsqrWork* wrk, LsqrFunc* fnc);
// Uses a set allocated for at least m x n at size m x n.
void setLsqrSizes(LsqrInput* in, LsqrOutput* out, LsqrWork* wrk, LsqrFunc* fnc, int32_t m, int32_t n);

// One solve; `data` is handed to every matVec call.
void lsqr(LsqrInput* in, LsqrOutput* out, LsqrWork* wrk, LsqrFunc* fnc, void* data);

// The widths up to which square systems have solves with their products
// laid out for the width, and the row stride (the allocated columns) of the
// matrices those solves read: every row of every product is then reached at
// a fixed offset. Systems in matrices of another stride are solved by the
// general steps, with the same results.
constexpr int32_t kLsqrLaidOutWidths = 25;
constexpr int32_t kLsqrLaidOutStride = 96;

// lsqr(in, out, wrk, fnc, A) bit for bit, straight to the solve laid out
// for the system's width, for a system its caller built to that solve's
// terms (nothing of them is checked here): in, out, wrk and A sized n x n
// with 0 < n <= kLsqrLaidOutWidths, A's stride kLsqrLaidOutStride,
// fnc->matVec denseMatVec, DAMP, ATOL and BTOL +0 or -0, CONDLIM <= 0, no
// standard errors, in->wideProducts set and wideProductsSupported() true.
void lsqrLaidOut(LsqrInput* in, LsqrOutput* out, LsqrWork* wrk, LsqrFunc* fnc, DenseMatrix* A);

// Text of a termination code (empty for codes outside 0..7).
const char* lsqrStopMessage(int32_t istop);

// One problem set as the impulse workspaces keep it.
struct LsqrProblemSet {
    LsqrInput* in = nullptr;
    LsqrOutput* out = nullptr;
    LsqrWork* wrk = nullptr;
    LsqrFunc* fnc = nullptr;

    LsqrProblemSet() = default;
    LsqrProblemSet(const LsqrProblemSet&) = delete;
    LsqrProblemSet& operator=(const LsqrProblemSet&) = delete;
    ~LsqrProblemSet() { free(); }

    void allocate(int32_t rows, int32_t cols);
    void free();
    // Sizes the set to n x n and sets DAMP = ATOL = BTOL = CONDLIM = 0 and
    // ITERLIM = floor(3n / 2).
    void prepareSquare(int32_t n);
    // Solves with the set's own matrix as product data.
    void solve();
    void swap(LsqrProblemSet& other);
};
