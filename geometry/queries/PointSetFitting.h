#pragma once

#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/ShapeRecords.h"

// Principal-axis fitting of point sets and the small symmetric eigen solver
// behind it (Householder reduction to tridiagonal form, QL iteration with
// implicit shifts, selection sort by eigenvalue; after "Numerical Recipes",
// tred2/tqli). This solver is deliberately separate from the eigen members of
// Mgc::MgcMatrix3: it tests the off-tridiagonal entry against exactly 0, runs
// the general n-row QL loop, never forces a right-handed eigenvector set and
// sorts the eigenvalues in increasing order.

// Point i of either the plain or the indexed form of a point set (the fits
// and the bounding shapes take both forms).
struct PointSource {
    const unsigned* indices;
    const Mgc::MgcVector3* points;

    const Mgc::MgcVector3& operator[](unsigned i) const { return indices ? points[indices[i]] : points[i]; }
};

// Reduces the symmetric matrix m to tridiagonal form. On return m holds the
// orthogonal transform, diag the diagonal and subd the sub-diagonal (subd[2]
// is 0).
void eigenTridiagonal3(Mgc::MgcMatrix3& m, double diag[3], double subd[3]);

// QL iteration with implicit shifts on the tridiagonal form (diag, subd) of n
// rows; `matrix` holds n rows of three doubles (row-major) and accumulates the
// rotations. On return diag holds the eigenvalues and column j of `matrix` the
// eigenvector of diag[j]. Returns false when some eigenvalue needed more than
// 32 iterations (the state reached is kept).
bool eigenQLAlgorithm(int n, double* diag, double* subd, double* matrix);

// Selection sort of the eigenvalues into increasing order; the columns of
// `matrix` (n rows of three doubles) move with them. Equal values keep their
// order.
void eigenSortIncreasing(int n, double* diag, double* matrix);

// Eigen decomposition of a symmetric 3x3 matrix: on return column j of m is the
// unit eigenvector of eigenvalues[j], eigenvalues increasing.
void eigenDecompose3(Mgc::MgcMatrix3& m, double eigenvalues[3]);

// Gaussian fit: `center` = mean, `axes` = covariance eigenvectors as columns,
// `extents` = the variances along them, all in increasing order (axis 0 of
// least spread). An empty set gives centre 0, identity axes, zero variances.
void gaussPointsFit(unsigned count, const Mgc::MgcVector3* points, ZYKbox& out);
void gaussPointsFit(unsigned count, const unsigned* indices, const Mgc::MgcVector3* points, ZYKbox& out);

// Least-squares line through the points (orthogonal regression): origin = the
// mean, direction = unit direction of largest spread (sign as the iteration
// leaves it). An empty set gives origin 0 and direction (1, 0, 0).
void orthogonalLineFit(int count, const Mgc::MgcVector3* points, Mgc::MgcVector3& origin, Mgc::MgcVector3& direction);
void orthogonalLineFit(int count, const unsigned* indices, const Mgc::MgcVector3* points, Mgc::MgcVector3& origin,
                       Mgc::MgcVector3& direction);
