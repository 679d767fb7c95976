#pragma once

#include "engine/solver/DenseMatrix.h"

#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"

#include <cstdint>

// The impulse matrix of a pair's n contacts: block (i, j), rows and columns
// 3i..3i+2 and 3j..3j+2, is the change of relative velocity at contact i for
// a unit impulse at contact j,
//
//   linear I - [a_i]x WA [a_j]x - [b_i]x WB [b_j]x,
//
// where a and b are the levers from the bodies' centres to the contacts, [r]x
// is the cross-product matrix of r and WA, WB are the weighted inverse world
// inertias (the B term only when `leverB` is given). Each block is evaluated
// as the matrix expression (linear I - ([a_i]x WA) [a_j]x) - ([b_i]x WB) [b_j]x
// with the 3x3 products of Mgc::MgcMatrix3, and every entry is bit for bit
// that expression's whatever the values (signed zeros, subnormals,
// infinities and NaNs included): the left factors are formed once per contact
// instead of once per block, and the products' terms with a zero entry of
// [a_j]x or [b_j]x are left out only where that cannot change a bit (see
// the .cpp); blocks (i, j) and (i, j + 1) are then worked out side by side,
// or, where the processor has AVX, four entries of a row at a time.
//
// Writes every entry of rows and columns 0..3n-1 of K and nothing else.
// n is at most kMaxImpulseContacts; K must have room for 3n rows and columns.
constexpr uint32_t kMaxImpulseContacts = 24;

// Whether writeImpulseMatrix and the contact records' block writers may use
// the processor's AVX instructions where it has them (the portable form
// otherwise). Both give the same bits; always on but for tests that compare
// the two.
inline thread_local bool vectorImpulseMatrixEnabled = true;

void writeImpulseMatrix(DenseMatrix& K, uint32_t n, double linear, const Mgc::MgcVector3* leverA,
                        const Mgc::MgcMatrix3& weightedInertiaA, const Mgc::MgcVector3* leverB,
                        const Mgc::MgcMatrix3& weightedInertiaB);
