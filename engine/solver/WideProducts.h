#pragma once

#include "engine/solver/DenseMatrix.h"
#include "geometry/math/ProcessorFeatures.h"

#include <cstdint>

// Four-wide versions of LSQR's dense products and of its update of x and w,
// for processors with 256-bit vector instructions (AVX). Each lane does the
// two-wide code's operations on one element in the same order, with the
// same roundings and no fused multiply-add, and every sum is split into the
// same running sums: every value that is not a NaN is the same bit for bit
// (a NaN may differ in sign or payload, as which of two NaNs a sum passes
// on depends on the operand order the compiler picks).
// The compiler builds these routines for AVX alone (the rest of the program
// keeps its baseline instruction set); call them only when
// wideProductsSupported() says the processor runs them.

// Whether this processor (and its operating system) runs AVX instructions
// (asked once; every solve asks it, inline).
inline bool wideProductsSupported()
{
#if defined(__x86_64__) || defined(__i386__)
    return processorRunsAvx();
#else
    return false;
#endif
}

// y_i := factor y_i + (row i of A's block) . x for A's rows, each row summed
// as unrolledDot sums it and the sum added to the rounded product; returns
// the norm of the new y's first A.rows elements, summed as norm2 sums it.
double wideScaledRowProducts(const DenseMatrix& A, const double* x, double* y, double factor);

// x_j := factor x_j + sum over the rows i of a_ij y_i, added in ascending i
// (one rounding per term) for A's columns; with `scaleY`, each of A's rows
// elements of y is first multiplied by `yScale` and stored. Returns the norm
// of the new x's first A.cols elements, summed as norm2 sums it.
double wideScaledTransposedProduct(const DenseMatrix& A, double* y, double* x, double factor, bool scaleY,
                                   double yScale);

// The two products for matrices of one width, chosen once for a caller that
// runs many products over matrices of that width: `rows` is
// wideScaledRowProducts and `scaledTransposed` wideScaledTransposedProduct
// with scaleY, each with the same results for any matrix of `cols` columns
// (the routines laid out for that width where there are such).
using WideScaledRows = double (*)(const DenseMatrix& A, const double* x, double* y, double factor);
using WideScaledTransposed = double (*)(const DenseMatrix& A, double* y, double* x, double factor, double yScale);
struct WideProductRoutines {
    WideScaledRows rows;
    WideScaledTransposed scaledTransposed;
};
WideProductRoutines wideProductsOfWidth(int32_t cols);

// LSQR's update of its solution and search direction for n elements, with
// the old w: x += t1 w, w := v + t2 w and (with `errors`) e += (t3 w)^2;
// with `scaleV`, each v_i is first multiplied by vScale and stored. Returns
// the sum of the (t3 w_i)^2 in ascending order.
double wideUpdateDirections(int32_t n, double* x, double* w, double* v, double* e, bool scaleV, double vScale,
                            bool errors, double t1, double t2, double t3);
