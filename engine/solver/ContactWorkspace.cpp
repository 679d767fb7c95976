#include "engine/solver/ContactWorkspace.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

namespace {

// A request of `unknowns` needs capacity unknowns + 1, which must fit the
// 32-bit sizes; a larger request cannot be met and counts as out of memory.
int32_t grownCapacity(int64_t unknowns)
{
    if (unknowns >= int64_t(std::numeric_limits<int32_t>::max())) {
        throw std::bad_alloc();
    }
    return int32_t(unknowns + 1);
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
    freshNormal.allocate(newCapacity, newCapacity);
    freshFull.allocate(newCapacity, newCapacity);
    // Only the impulses and the residual are read: the solves skip the
    // standard-error estimates.
    freshNormal.in->standardErrors = false;
    freshFull.in->standardErrors = false;
    DenseVector* freshRhs = newDenseVector(newCapacity);
    uint8_t* freshMask = new (std::nothrow) uint8_t[std::size_t(newCapacity)]();
    if (!freshMask) {
        delete freshRhs;
        throw std::bad_alloc();
    }

    destroy();
    normalSet.swap(freshNormal);
    fullSet.swap(freshFull);
    savedRhs = freshRhs;
    mask = freshMask;
    capacity = newCapacity;
}

void ContactWorkspace::destroy()
{
    delete[] mask;
    mask = nullptr;
    normalSet.free();
    fullSet.free();
    delete savedRhs;
    savedRhs = nullptr;
    capacity = 0;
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

    auto drop = [&](int32_t i) {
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
    bool dropped = true;
    while (dropped) {
        lsqr(normalSet.in, normalSet.out, normalSet.wrk, normalSet.fnc, A);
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
                                   const Mgc::MgcVector3* normals, uint8_t* maskOut)
{
    if (k > 0) {
        std::memset(maskOut, 0, std::size_t(k));
    }
    for (int32_t i = 0; i < x->size; ++i) {
        (*x)[i] = 0.0;
    }
    b->copyTo(*savedRhs);

    lastSolveCount = 0;
    bool dropped = true;
    while (dropped) {
        lsqr(fullSet.in, fullSet.out, fullSet.wrk, fullSet.fnc, A);
        ++lastSolveCount;
        dropped = false;
        for (int32_t c = 0; c < k; ++c) {
            if (maskOut[c]) {
                continue;
            }
            const Mgc::MgcVector3 impulse((*x)[3 * c], (*x)[3 * c + 1], (*x)[3 * c + 2]);
            if (impulse.Dot(normals[c]) < kDropThreshold) {
                A->zeroRows(3 * c, 3 * c + 2);
                A->zeroColumns(3 * c, 3 * c + 2);
                savedRhs->zeroRange(3 * c, 3 * c + 2);
                x->zeroRange(3 * c, 3 * c + 2);
                maskOut[c] = 1;
                dropped = true;
                break;
            }
        }
        savedRhs->copyTo(*b);
    }

    compactSolution(k, A, b, x, maskOut);
    return fullSet.out->normR;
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
    // Surviving contacts keep their order; i is the rank of c among them.
    // The contacts before the first dropped one keep their places: their
    // rows move only right of it, and their unknowns and right-hand sides
    // stay. Every later survivor moves whole.
    int32_t i = 0;
    for (int32_t c = 0; c < k; ++c) {
        if (maskIn[c]) {
            continue;
        }
        if (c > first) {
            for (int32_t r = 0; r < 3; ++r) {
                (*x)[3 * i + r] = (*x)[3 * c + r];
                (*b)[3 * i + r] = (*b)[3 * c + r];
            }
        }
        const int32_t from = c < first ? first : 0;
        int32_t j = from;
        for (int32_t d = from; d < k; ++d) {
            if (maskIn[d]) {
                continue;
            }
            // Targets never lie after their sources (i <= c, j <= d), and rows
            // are walked in ascending order, so no unread block is overwritten.
            for (int32_t r = 0; r < 3; ++r) {
                for (int32_t s = 0; s < 3; ++s) {
                    A->at(3 * i + r, 3 * j + s) = A->at(3 * c + r, 3 * d + s);
                }
            }
            ++j;
        }
        ++i;
    }
    const int32_t n = 3 * i;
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
    // their places, so their rows move only right of it.
    int32_t i = 0;
    for (int32_t k = 0; k < total; ++k) {
        if (marked(k)) {
            continue;
        }
        if (k > first) {
            (*x)[i] = (*x)[k];
            (*b)[i] = (*b)[k];
        }
        const int32_t from = k < first ? first : 0;
        int32_t j = from;
        for (int32_t l = from; l < total; ++l) {
            if (marked(l)) {
                continue;
            }
            A->at(i, j) = A->at(k, l);
            ++j;
        }
        ++i;
    }
    x->size = i;
    b->size = i;
    A->rows = i;
    A->cols = i;
}
