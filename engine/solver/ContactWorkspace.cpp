#include "engine/solver/ContactWorkspace.h"

#include "engine/solver/WideProducts.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

#include "geometry/math/DoublePair.h"
#include "geometry/math/DoubleQuad.h"
#include "geometry/math/ProcessorFeatures.h"

namespace {

// `rows` rows of `width` doubles from `from` to `to` (rows `fromStride` and
// `toStride` doubles apart, not overlapping).
void copyRowsPlain(double* to, int64_t toStride, const double* from, int64_t fromStride, int32_t rows, int32_t width)
{
    for (int32_t r = 0; r < rows; ++r)
        std::memcpy(to + r * toStride, from + r * fromStride, std::size_t(width) * sizeof(double));
}

#if defined(__x86_64__) || defined(__i386__)
// The same four doubles at a time; a row whose width is no multiple of
// four ends with the quad that ends at its last element (writing some
// elements twice, with the same values).
[[gnu::target("avx")]] void copyRowsWithAvx(double* to, int64_t toStride, const double* from, int64_t fromStride,
                                            int32_t rows, int32_t width)
{
    for (int32_t r = 0; r < rows; ++r, to += toStride, from += fromStride) {
        int32_t j = 0;
        for (; j + 4 <= width; j += 4)
            storeQuad(to + j, loadQuad(from + j));
        if (j < width)
            storeQuad(to + width - 4, loadQuad(from + width - 4));
    }
}

const bool copiesWithAvx = processorRunsAvx();
#endif

// The kept rows and columns of A into K: row p of K takes the elements
// keptIndex[0 .. kept - 1] of row keptIndex[p], four loads before their
// four stores (the rest one by one).
void gatherKept(double* to, int64_t toStride, const double* from, int64_t fromStride, const int32_t* keptIndex,
                int32_t kept)
{
    for (int32_t p = 0; p < kept; ++p, to += toStride) {
        const double* row = from + int64_t(keptIndex[p]) * fromStride;
        int32_t q = 0;
        for (; q + 4 <= kept; q += 4) {
            const double e0 = row[keptIndex[q]];
            const double e1 = row[keptIndex[q + 1]];
            const double e2 = row[keptIndex[q + 2]];
            const double e3 = row[keptIndex[q + 3]];
            to[q] = e0;
            to[q + 1] = e1;
            to[q + 2] = e2;
            to[q + 3] = e3;
        }
        for (; q < kept; ++q)
            to[q] = row[keptIndex[q]];
    }
}

void copyRows(double* to, int64_t toStride, const double* from, int64_t fromStride, int32_t rows, int32_t width)
{
#if defined(__x86_64__) || defined(__i386__)
    if (copiesWithAvx && width >= 4) {
        copyRowsWithAvx(to, toStride, from, fromStride, rows, width);
        return;
    }
#endif
    copyRowsPlain(to, toStride, from, fromStride, rows, width);
}

// A request of `unknowns` needs capacity unknowns + 1, which must fit the
// 32-bit sizes; a larger request cannot be met and counts as out of memory.
int32_t grownCapacity(int64_t unknowns)
{
    if (unknowns >= int64_t(std::numeric_limits<int32_t>::max())) {
        throw std::bad_alloc();
    }
    return int32_t(unknowns + 1);
}

// The blocks of row `from` at the contacts keptIndex[0 .. kept - 1] into row
// `to` from contact `first` on; `to` may be `from` when every target lies
// before its source (they are written in ascending order).
inline void moveKeptBlocks(double* to, const double* from, int32_t first, const int32_t* keptIndex, int32_t kept)
{
    for (int32_t t = 0; t < kept; ++t) {
        double* block = to + 3 * (first + t);
        const double* source = from + 3 * keptIndex[t];
        block[0] = source[0];
        block[1] = source[1];
        block[2] = source[2];
    }
}

}  // namespace

ContactWorkspace::ContactWorkspace()
{
    grow(kInitialCapacity);
}

ContactWorkspace::~ContactWorkspace()
{
    destroy();
}

void ContactWorkspace::grow(int32_t newCapacity)
{
    // Allocate everything first so that a failure leaves the workspace as it was.
    LsqrProblemSet freshNormal;
    LsqrProblemSet freshFull;
    LsqrProblemSet freshKept;
    freshNormal.allocate(newCapacity, newCapacity);
    freshFull.allocate(newCapacity, newCapacity);
    freshKept.allocate(newCapacity, newCapacity);
    // Only the impulses and the residual are read: the solves skip the
    // standard-error estimates.
    freshNormal.in->standardErrors = false;
    freshFull.in->standardErrors = false;
    freshKept.in->standardErrors = false;
    freshKept.in->restricted = true;
    // The sets keep the dense product and the wide products their
    // allocation gave them.
    const bool freshLaidOut = wideProductsSupported() && freshNormal.in->wideProducts && freshFull.in->wideProducts &&
                              freshKept.in->wideProducts && freshNormal.fnc->matVec == denseMatVec &&
                              freshFull.fnc->matVec == denseMatVec && freshKept.fnc->matVec == denseMatVec;
    DenseVector* freshRhs = newDenseVector(newCapacity);
    DenseMatrix* freshKeptSystem = nullptr;
    try {
        freshKeptSystem = newDenseMatrix(newCapacity, newCapacity);
    } catch (...) {
        delete freshRhs;
        throw;
    }
    // The drop marks handed out, then one mark per unknown.
    uint8_t* freshMask = new (std::nothrow) uint8_t[2 * std::size_t(newCapacity)]();
    int32_t* freshKeptIndex = new (std::nothrow) int32_t[std::size_t(newCapacity)]();
    if (!freshMask || !freshKeptIndex) {
        delete[] freshMask;
        delete[] freshKeptIndex;
        delete freshRhs;
        delete freshKeptSystem;
        throw std::bad_alloc();
    }

    destroy();
    normalSet.swap(freshNormal);
    fullSet.swap(freshFull);
    keptSet.swap(freshKept);
    savedRhs = freshRhs;
    keptSystem = freshKeptSystem;
    mask = freshMask;
    droppedUnknowns = freshMask + newCapacity;
    keptIndex = freshKeptIndex;
    capacity = newCapacity;
    laidOutSolves = freshLaidOut;
}

void ContactWorkspace::destroy()
{
    delete[] mask;
    mask = nullptr;
    droppedUnknowns = nullptr;
    delete[] keptIndex;
    keptIndex = nullptr;
    normalSet.free();
    fullSet.free();
    keptSet.free();
    delete savedRhs;
    savedRhs = nullptr;
    delete keptSystem;
    keptSystem = nullptr;
    keptSystemValid = false;
    capacity = 0;
    laidOutSolves = false;
}

bool ContactWorkspace::prepareNormal(int32_t n, DenseMatrix*& A, DenseVector*& b, DenseVector*& x, uint8_t*& maskOut)
{
    if (n <= 0 || capacity == 0) {
        return false;
    }
    if (n >= capacity) {
        grow(grownCapacity(n));
    }
    normalSet.prepareSquare(n);
    savedRhs->size = n;
    A = normalSet.fnc->A;
    b = normalSet.in->b;
    x = normalSet.in->x;
    maskOut = mask;
    return true;
}

bool ContactWorkspace::prepareFull(int32_t k, int32_t extra, DenseMatrix*& A, DenseVector*& b, DenseVector*& x)
{
    if (k <= 0 || extra < 0 || capacity == 0) {
        return false;
    }
    const int64_t wanted = 3 * int64_t(k) + int64_t(extra);
    if (wanted >= capacity) {
        grow(grownCapacity(wanted));
    }
    const int32_t m = int32_t(wanted);
    fullSet.prepareSquare(m);
    savedRhs->size = m;
    A = fullSet.fnc->A;
    b = fullSet.in->b;
    x = fullSet.in->x;
    return true;
}

// Inlined where the solves drop unknowns, with their counts known.
[[gnu::always_inline]] inline void ContactWorkspace::markDropped(int32_t first, int32_t count, int32_t n)
{
    std::memset(droppedUnknowns + first, 1, std::size_t(count));
    anyDropped = true;
    const int32_t grouped = n & ~3;
    const int32_t end = first + count;
    if (count == 1) {
        if (first < grouped)
            ++droppedBelowGroups;
        else if (first < n)
            droppedAfterGroups = true;
        return;
    }
    if (end <= grouped) {
        droppedBelowGroups += count;
        return;
    }
    droppedBelowGroups += std::max(grouped - first, 0);
    droppedAfterGroups = droppedAfterGroups || std::max(first, grouped) < std::min(end, n);
}

double ContactWorkspace::solveNormal(int32_t p, int32_t q, DenseMatrix* A, DenseVector* b, DenseVector* x,
                                     uint8_t* mask1, uint8_t* mask2)
{
    if (p > 0) {
        std::memset(mask1, 0, std::size_t(p));
    }
    if (q > 0) {
        std::memset(mask2, 0, std::size_t(q));
    }
    for (int32_t i = 0; i < x->size; ++i) {
        (*x)[i] = 0.0;
    }
    b->copyTo(*savedRhs);
    std::memset(droppedUnknowns, 0, std::size_t(A->rows));
    anyDropped = false;
    droppedBelowGroups = 0;
    droppedAfterGroups = false;

    auto drop = [&](int32_t i) {
        markDropped(i, 1, A->rows);
        if (i < A->rowCapacity) {
            A->zeroRows(i, i);
        }
        if (i < A->stride) {
            A->zeroColumns(i, i);
        }
        if (i < savedRhs->capacity) {
            (*savedRhs)[i] = 0.0;
        }
        if (i < x->capacity) {
            (*x)[i] = 0.0;
        }
    };

    lastSolveCount = 0;
    lastKeptSolveCount = 0;
    bool dropped = true;
    while (dropped) {
        solvePass(normalSet, A);
        ++lastSolveCount;
        dropped = false;
        for (int32_t i = 0; i < p; ++i) {
            if (!mask1[i] && (*x)[i] < kDropThreshold) {
                drop(i);
                mask1[i] = 1;
                dropped = true;
                break;
            }
        }
        for (int32_t j = 0; j < q; ++j) {
            if (!mask2[j] && (*x)[p + j] < kDropThreshold) {
                drop(p + j);
                mask2[j] = 1;
                dropped = true;
                break;
            }
        }
        savedRhs->copyTo(*b);
    }

    compactNormal(p, q, A, b, x, mask1, mask2);
    return normalSet.out->normR;
}

double ContactWorkspace::solveFull(int32_t k, DenseMatrix* A, DenseVector* b, DenseVector* x,
                                   const Mgc::MgcVector3* normals, uint8_t* maskOut, bool keepSystem)
{
    solveFullActiveSet(k, A, b, x, normals, maskOut, keepSystem);
    compactSolution(k, A, b, x, maskOut);
    return fullSet.out->normR;
}

double ContactWorkspace::solveFullInPlace(int32_t k, DenseMatrix* A, DenseVector* b, DenseVector* x,
                                          const Mgc::MgcVector3* normals, uint8_t* maskOut)
{
    solveFullActiveSet(k, A, b, x, normals, maskOut, false);
    return fullSet.out->normR;
}

void ContactWorkspace::solveFullActiveSet(int32_t k, DenseMatrix* A, DenseVector* b, DenseVector* x,
                                          const Mgc::MgcVector3* normals, uint8_t* maskOut, bool keepSystem)
{
    keptSystemValid = false;
    if (k > 0) {
        std::memset(maskOut, 0, std::size_t(k));
    }
    for (int32_t i = 0; i < x->size; ++i) {
        (*x)[i] = 0.0;
    }
    b->copyTo(*savedRhs);
    std::memset(droppedUnknowns, 0, std::size_t(A->rows));
    anyDropped = false;
    droppedBelowGroups = 0;
    droppedAfterGroups = false;

    lastSolveCount = 0;
    lastKeptSolveCount = 0;
    bool dropped = true;
    while (dropped) {
        solvePass(fullSet, A);
        ++lastSolveCount;
        dropped = false;
        for (int32_t c = 0; c < k; ++c) {
            if (maskOut[c]) {
                continue;
            }
            const Mgc::MgcVector3 impulse((*x)[3 * c], (*x)[3 * c + 1], (*x)[3 * c + 2]);
            if (impulse.Dot(normals[c]) < kDropThreshold) {
                if (keepSystem && !anyDropped)
                    keepSystemAside(*A, 3 * k);
                A->zeroRows(3 * c, 3 * c + 2);
                A->zeroColumns(3 * c, 3 * c + 2);
                savedRhs->zeroRange(3 * c, 3 * c + 2);
                x->zeroRange(3 * c, 3 * c + 2);
                markDropped(3 * c, 3, A->rows);
                maskOut[c] = 1;
                dropped = true;
                break;
            }
        }
        savedRhs->copyTo(*b);
    }
}

void ContactWorkspace::keepSystemAside(const DenseMatrix& A, int32_t n)
{
    if (n > keptSystem->rowCapacity || n > keptSystem->stride || n > A.rowCapacity || n > A.stride)
        return;
    copyRows(keptSystem->data, keptSystem->stride, A.data, A.stride, n, n);
    keptSystem->rows = n;
    keptSystem->cols = n;
    keptSystemValid = true;
}

// Fewer than four dropped unknowns below the last whole group of four and
// none after it leave nothing out of the solve (see solveKept).
void ContactWorkspace::solvePass(LsqrProblemSet& set, DenseMatrix* A)
{
    if ((droppedBelowGroups < 4 && !droppedAfterGroups) || !solveKept(set, *A))
        solveSet(set, A);
}

// Every set's input is square, undamped and of zero tolerances (by its
// allocation, then by prepareSquare; solveKept copies them from a set so
// prepared), grow left the standard errors off, and laidOutSolves says the
// products are the dense, wide ones. Only the width, the matrix's size,
// which the caller may have changed, and its stride (the capacity, or a
// grown one) are left to check.
void ContactWorkspace::solveSet(LsqrProblemSet& set, DenseMatrix* A)
{
    const int32_t n = set.in->cols;
    if (laidOutSolves && n > 0 && n <= kLsqrLaidOutWidths && A->rows == n && A->cols == n &&
        A->stride == kLsqrLaidOutStride)
        lsqrLaidOut(set.in, set.out, set.wrk, set.fnc, A);
    else
        lsqr(set.in, set.out, set.wrk, set.fnc, A);
}

// After drops, the system's dropped rows and columns hold +0.0, and so do
// their elements of b and x. Most of them can be left out of the solve: the
// restricted solve gives the same results bit for bit (see lsqr.cpp) when
// every kept unknown keeps its summing lane, its index modulo four below the
// last whole group of four and lane 0 after it. Every four successive
// dropped unknowns below that group are left out, and every dropped one
// after it (all of lane 0, their order kept).
bool ContactWorkspace::solveKept(LsqrProblemSet& set, const DenseMatrix& A)
{
    const int32_t n = A.rows;
    const int32_t grouped = n & ~3;

    // The full solve starts from x: finite where kept, +0 where left out.
    // The bits of the left-out elements are gathered as they are found.
    const double* x = set.in->x->data;
    uint64_t leftOutBits = 0;
    int32_t kept = 0;
    // The run of successive dropped unknowns since the last four left out:
    // they are the last `run` entries of keptIndex.
    int32_t run = 0;
    for (int32_t g = 0; g < grouped; g += 4) {
        uint32_t marks = 0;
        std::memcpy(&marks, droppedUnknowns + g, sizeof marks);
        if (marks == 0) {
            // Four kept: the run ends.
            for (int32_t t = 0; t < 4; ++t)
                keptIndex[kept + t] = g + t;
            kept += 4;
            run = 0;
            continue;
        }
        if (marks == 0x01010101u) {
            // Four dropped: the four from the run's first are left out, the
            // last `run` of these four stand in its place, and the run keeps
            // its length.
            for (int32_t k = g - run; k < g + 4 - run; ++k)
                leftOutBits |= std::bit_cast<uint64_t>(x[k]);
            for (int32_t t = 0; t < run; ++t)
                keptIndex[kept - run + t] = g + 4 - run + t;
            continue;
        }
        for (int32_t i = g; i < g + 4; ++i) {
            keptIndex[kept++] = i;
            run = droppedUnknowns[i] ? run + 1 : 0;
            if (run == 4) {
                kept -= 4;
                run = 0;
                for (int32_t k = i - 3; k <= i; ++k)
                    leftOutBits |= std::bit_cast<uint64_t>(x[k]);
            }
        }
    }
    for (int32_t i = grouped; i < n; ++i) {
        if (!droppedUnknowns[i])
            keptIndex[kept++] = i;
        else
            leftOutBits |= std::bit_cast<uint64_t>(x[i]);
    }
    if (kept == n || leftOutBits != 0)
        return false;

    // keptSet is the solve's room alone: what is written to it before x is
    // found not finite changes nothing else.
    keptSet.prepareSquare(kept);
    const LsqrInput& full = *set.in;
    LsqrInput& in = *keptSet.in;
    in.DAMP = full.DAMP;
    in.ATOL = full.ATOL;
    in.BTOL = full.BTOL;
    in.CONDLIM = full.CONDLIM;
    in.ITERLIM = full.ITERLIM;
    const double* b = full.b->data;
    double* keptB = in.b->data;
    double* keptX = in.x->data;
    // Every x - x is +0 for a finite element and NaN otherwise, so the sum
    // over the kept elements is +0 exactly when each of them is finite, and
    // the left-out ones are +0.
    double spread = 0.0;
    for (int32_t p = 0; p < kept; ++p) {
        const int32_t i = keptIndex[p];
        keptB[p] = b[i];
        keptX[p] = x[i];
        spread += x[i] - x[i];
    }
    if (!(spread == 0.0))
        return false;
    if (kept > 0 && keptIndex[kept - 1] - keptIndex[0] == kept - 1) {
        // One run of successive unknowns (every left-out one before or
        // after it): the restricted system is a block of A as it stands,
        // and the solve reads it in place through a view that borrows A's
        // storage (the products only read their matrix).
        const int32_t first = keptIndex[0];
        DenseMatrix block;
        block.data = A.data + int64_t(first) * A.stride + first;
        block.rows = kept;
        block.rowCapacity = kept;
        block.cols = kept;
        block.stride = A.stride;
        solveSet(keptSet, &block);
        block.data = nullptr;
    } else {
        DenseMatrix& K = *keptSet.fnc->A;
        gatherKept(K.data, K.stride, A.data, A.stride, keptIndex, kept);
        solveSet(keptSet, &K);
    }
    const LsqrOutput& solved = *keptSet.out;
    if (!solved.finiteSteps)
        return false;

    double* solution = set.in->x->data;
    for (int32_t p = 0; p < kept; ++p)
        solution[keptIndex[p]] = keptX[p];
    LsqrOutput& out = *set.out;
    out.ISTOP = solved.ISTOP;
    out.ITER = solved.ITER;
    out.normA = solved.normA;
    out.condA = solved.condA;
    out.normR = solved.normR;
    out.normATr = solved.normATr;
    out.normDx = solved.normDx;
    out.finiteSteps = solved.finiteSteps;
    ++lastKeptSolveCount;
    return true;
}

void ContactWorkspace::compactSolution(int32_t k, DenseMatrix* A, DenseVector* b, DenseVector* x, const uint8_t* maskIn)
{
    int32_t first = 0;
    while (first < k && !maskIn[first]) {
        ++first;
    }
    if (first == k) {
        // Every contact survives: nothing moves.
        const int32_t n = 3 * k;
        x->size = n;
        b->size = n;
        A->rows = n;
        A->cols = n;
        return;
    }
    // Surviving contacts keep their order. The contacts before the first
    // dropped one keep their places: their rows move only right of it, and
    // their unknowns and right-hand sides stay. The contacts kept after it
    // are listed first (keptIndex serves as room: the solves are done), the
    // t-th of them moving whole to first + t. Targets never lie after their
    // sources (first + t < keptIndex[t]), and rows are walked in ascending
    // order, so no unread block is overwritten.
    int32_t keptAfter = 0;
    for (int32_t c = first + 1; c < k; ++c) {
        if (!maskIn[c])
            keptIndex[keptAfter++] = c;
    }
    for (int32_t r = 0; r < 3 * first; ++r) {
        double* row = &A->at(r, 0);
        moveKeptBlocks(row, row, first, keptIndex, keptAfter);
    }
    for (int32_t t = 0; t < keptAfter; ++t) {
        const int32_t c = keptIndex[t];
        const int32_t i = first + t;
        for (int32_t r = 0; r < 3; ++r) {
            (*x)[3 * i + r] = (*x)[3 * c + r];
            (*b)[3 * i + r] = (*b)[3 * c + r];
        }
        for (int32_t r = 0; r < 3; ++r) {
            double* to = &A->at(3 * i + r, 0);
            const double* from = &A->at(3 * c + r, 0);
            for (int32_t l = 0; l < 3 * first; ++l)
                to[l] = from[l];
            moveKeptBlocks(to, from, first, keptIndex, keptAfter);
        }
    }
    const int32_t n = 3 * (first + keptAfter);
    x->size = n;
    b->size = n;
    A->rows = n;
    A->cols = n;
}

void ContactWorkspace::compactNormal(int32_t p, int32_t q, DenseMatrix* A, DenseVector* b, DenseVector* x,
                                     const uint8_t* mask1, const uint8_t* mask2)
{
    auto marked = [&](int32_t k) { return k < p ? mask1[k] != 0 : mask2[k - p] != 0; };
    const int32_t total = p + q;
    int32_t first = 0;
    while (first < total && !marked(first)) {
        ++first;
    }
    if (first == total) {
        // Nothing is marked: nothing moves.
        x->size = total;
        b->size = total;
        A->rows = total;
        A->cols = total;
        return;
    }
    // As in compactSolution: the entries before the first marked one keep
    // their places, so their rows move only right of it. The unknowns kept
    // after it are listed first (keptIndex serves as room: the solves are
    // done), the t-th of them moving to first + t.
    int32_t keptAfter = 0;
    for (int32_t l = first + 1; l < total; ++l) {
        if (!marked(l))
            keptIndex[keptAfter++] = l;
    }
    // Targets never lie after their sources (first + t < keptIndex[t]), and
    // rows are walked in ascending order, so no unread entry is overwritten.
    for (int32_t k = 0; k < first; ++k) {
        double* row = &A->at(k, 0);
        for (int32_t t = 0; t < keptAfter; ++t)
            row[first + t] = row[keptIndex[t]];
    }
    for (int32_t t = 0; t < keptAfter; ++t) {
        const int32_t k = keptIndex[t];
        const int32_t i = first + t;
        (*x)[i] = (*x)[k];
        (*b)[i] = (*b)[k];
        double* to = &A->at(i, 0);
        const double* from = &A->at(k, 0);
        for (int32_t l = 0; l < first; ++l)
            to[l] = from[l];
        for (int32_t u = 0; u < keptAfter; ++u)
            to[first + u] = from[keptIndex[u]];
    }
    const int32_t kept = first + keptAfter;
    x->size = kept;
    b->size = kept;
    A->rows = kept;
    A->cols = kept;
}
