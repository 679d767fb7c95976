/*
 * Fits a box frame or a line to a point set by solving a symmetric 3x3 eigenproblem. Both fits
 * take the mean first, sum products of the differences from it, and hand the matrix to one solver;
 * the plain and indexed entry points differ only in the PointSource they build. The solver's three
 * stages must run in order on the same arrays: the reduction leaves its transform in the matrix,
 * the QL sweeps rotate that into eigenvectors, and the sort moves values and columns together.
 */
#include "geometry/queries/PointSetFitting.h"

#include <cmath>

namespace {

// Largest number of QL sweeps spent on one eigenvalue.
constexpr int kMaxQLIterations = 32;

// The fits scale their sums by 1/count formed in single precision and widened.
double inverseCount(unsigned count)
{
    // Single precision is part of the result: for 3 points the factor is about 0.33333334, so
    // dividing in double would shift means and variances from roughly the eighth digit.
    return static_cast<double>(1.0f / static_cast<float>(count));
}

// Covariance-like sums of the differences from a centre, in input order.
struct SecondMoments {
    double xx = 0.0, xy = 0.0, xz = 0.0, yy = 0.0, yz = 0.0, zz = 0.0;

    void add(const Mgc::MgcVector3& d)
    {
        xx += d.x * d.x;
        xy += d.x * d.y;
        xz += d.x * d.z;
        yy += d.y * d.y;
        yz += d.y * d.z;
        zz += d.z * d.z;
    }
};

// Tridiagonal reduction, QL iteration and increasing sort on m in place.
void solveSymmetric(Mgc::MgcMatrix3& m, double diag[3])
{
    double subd[3] = {0.0, 0.0, 0.0};
    eigenTridiagonal3(m, diag, subd);
    // The later stages write through this pointer, so the eigenvectors end up in m itself.
    double* rows = static_cast<double*>(m);
    (void)eigenQLAlgorithm(3, diag, subd, rows);
    eigenSortIncreasing(3, diag, rows);
}

void gaussFit(unsigned count, const PointSource& pts, ZYKbox& out)
{
    if (count == 0) {
        out.center = Mgc::MgcVector3(0.0, 0.0, 0.0);
        out.axes = Mgc::MgcMatrix3(1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0);
        out.extents[0] = out.extents[1] = out.extents[2] = 0.0;
        return;
    }
    const double inv = inverseCount(count);

    Mgc::MgcVector3 mean(0.0, 0.0, 0.0);
    for (unsigned i = 0; i < count; ++i)
        mean += pts[i];
    mean *= inv;

    SecondMoments s;
    for (unsigned i = 0; i < count; ++i)
        s.add(pts[i] - mean);
    s.xx *= inv;
    s.xy *= inv;
    s.xz *= inv;
    s.yy *= inv;
    s.yz *= inv;
    s.zz *= inv;

    Mgc::MgcMatrix3 m(s.xx, s.xy, s.xz, s.xy, s.yy, s.yz, s.xz, s.yz, s.zz);
    double diag[3] = {0.0, 0.0, 0.0};
    solveSymmetric(m, diag);

    out.center = mean;
    out.axes = m;
    // Variances are squared lengths, not half sizes: points at x = -1 and x = 1 give extents 0, 0,
    // 1.
    out.extents[0] = diag[0];
    out.extents[1] = diag[1];
    out.extents[2] = diag[2];
}

void lineFit(int count, const PointSource& pts, Mgc::MgcVector3& origin, Mgc::MgcVector3& direction)
{
    // Tested while count is still signed; a negative value cast to unsigned would become a huge
    // loop bound.
    if (count <= 0) {
        origin = Mgc::MgcVector3(0.0, 0.0, 0.0);
        direction = Mgc::MgcVector3(1.0, 0.0, 0.0);
        return;
    }
    const unsigned n = static_cast<unsigned>(count);
    const double inv = inverseCount(n);

    origin = pts[0];
    for (unsigned i = 1; i < n; ++i)
        origin += pts[i];
    origin *= inv;

    SecondMoments s;
    // The sums stay unscaled here, since a common factor changes the eigenvalues but not the
    // eigenvectors.
    for (unsigned i = 0; i < n; ++i)
        s.add(pts[i] - origin);

    // The smallest eigenvalue of this matrix belongs to the direction along
    // which the sum of squared distances to the line is least.
    Mgc::MgcMatrix3 m(s.yy + s.zz, -s.xy, -s.xz, -s.xy, s.xx + s.zz, -s.yz, -s.xz, -s.yz, s.xx + s.yy);
    double diag[3] = {0.0, 0.0, 0.0};
    solveSymmetric(m, diag);

    // Column 0 holds the smallest eigenvalue after the sort. Points at x = -1 and x = 1 give the
    // matrix diag(0, 2, 2), hence the x axis.
    direction = m.GetColumn(0);
}

}  // namespace

void eigenTridiagonal3(Mgc::MgcMatrix3& m, double diag[3], double subd[3])
{
    // Only the upper triangle is read, and it is copied out because m is overwritten with the
    // transform below.
    const double m00 = m(0, 0), m01 = m(0, 1), m02 = m(0, 2);
    const double m11 = m(1, 1), m12 = m(1, 2), m22 = m(2, 2);

    diag[0] = m00;
    subd[2] = 0.0;
    // A NaN m02 takes the Householder branch, as any non-zero value does.
    const double length = (m02 != 0.0) ? std::sqrt(m01 * m01 + m02 * m02) : 0.0;
    // length == 0 with m02 != 0 only when the squares underflow; the matrix is
    // then tridiagonal to working precision and the reflection would divide by
    // zero.
    if (m02 != 0.0 && length != 0.0) {
        // Reflects the last two axes so that (m01, m02) becomes (length, 0). With m01 = 3, m02 =
        // 4, m11 = 1, m22 = 2 and m12 = 0: a = 0.6, b = 0.8, q = 0.8, giving diagonal entries 1.64
        // and 1.36 and sub-diagonals 5 and -0.48.
        const double invLength = 1.0 / length;
        const double a = m01 * invLength;
        const double b = m02 * invLength;
        const double q = 2.0 * a * m12 + b * (m22 - m11);
        diag[1] = m11 + b * q;
        diag[2] = m22 - b * q;
        subd[0] = length;
        subd[1] = m12 - a * q;
        m = Mgc::MgcMatrix3(1.0, 0.0, 0.0, 0.0, a, b, 0.0, b, -a);
    } else {
        diag[1] = m11;
        diag[2] = m22;
        subd[0] = m01;
        subd[1] = m12;
        m = Mgc::MgcMatrix3(1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0);
    }
}

// Although only n - 1 sub-diagonal entries carry data, subd needs n: a sweep that reaches the last
// row writes subd[n - 1].
bool eigenQLAlgorithm(int n, double* diag, double* subd, double* matrix)
{
    for (int i0 = 0; i0 < n; ++i0) {
        int iteration = 0;
        for (; iteration < kMaxQLIterations; ++iteration) {
            // Split the tridiagonal form at the first negligible sub-diagonal.
            int i2 = i0;
            for (; i2 <= n - 2; ++i2) {
                const double sum = std::fabs(diag[i2]) + std::fabs(diag[i2 + 1]);
                // Negligible means lost to rounding when added to the neighbouring diagonal
                // magnitudes, so the test scales with the matrix and needs no tolerance.
                if (std::fabs(subd[i2]) + sum == sum)
                    break;
            }
            if (i2 == i0)
                break;

            // subd[i0] is non-zero here, as a zero would have ended the split search at i0. Adding
            // r with the sign of g avoids cancellation. For diagonal (2, 2) and sub-diagonal 1, g
            // becomes 1, and this one sweep yields the eigenvalues 1 and 3.
            double g = (diag[i0 + 1] - diag[i0]) / (2.0 * subd[i0]);
            double r = std::sqrt(g * g + 1.0);
            if (g < 0.0)
                g = diag[i2] - diag[i0] + subd[i0] / (g - r);
            else
                g = diag[i2] - diag[i0] + subd[i0] / (g + r);

            double s = 1.0, c = 1.0, p = 0.0;
            for (int i3 = i2 - 1; i3 >= i0; --i3) {
                double f = s * subd[i3];
                const double b = c * subd[i3];
                // Dividing by the larger magnitude keeps the ratio within 1, so its square cannot
                // overflow.
                if (std::fabs(f) >= std::fabs(g)) {
                    c = g / f;
                    r = std::sqrt(c * c + 1.0);
                    subd[i3 + 1] = f * r;
                    s = 1.0 / r;
                    c *= s;
                } else {
                    s = f / g;
                    r = std::sqrt(s * s + 1.0);
                    subd[i3 + 1] = g * r;
                    c = 1.0 / r;
                    s *= c;
                }
                g = diag[i3 + 1] - p;
                r = (diag[i3] - g) * s + 2.0 * b * c;
                p = s * r;
                diag[i3 + 1] = g + p;
                g = c * r - b;

                // The same rotation is applied to columns i3 and i3 + 1, which keeps each column
                // paired with its diagonal entry.
                for (int k = 0; k < n; ++k) {
                    double* row = matrix + 3 * k;
                    f = row[i3 + 1];
                    row[i3 + 1] = s * row[i3] + c * f;
                    row[i3] = c * row[i3] - s * f;
                }
            }
            diag[i0] -= p;
            subd[i0] = g;
            subd[i2] = 0.0;
        }
        if (iteration == kMaxQLIterations)
            return false;
    }
    return true;
}

void eigenSortIncreasing(int n, double* diag, double* matrix)
{
    for (int i0 = 0; i0 <= n - 2; ++i0) {
        int smallest = i0;
        double value = diag[i0];
        for (int i1 = i0 + 1; i1 < n; ++i1) {
            if (diag[i1] < value) {
                smallest = i1;
                value = diag[i1];
            }
        }
        if (smallest != i0) {
            // value already holds the smaller entry, so this swap needs no temporary.
            diag[smallest] = diag[i0];
            diag[i0] = value;
            for (int k = 0; k < n; ++k) {
                double* row = matrix + 3 * k;
                const double t = row[i0];
                row[i0] = row[smallest];
                row[smallest] = t;
            }
        }
    }
}

void eigenDecompose3(Mgc::MgcMatrix3& m, double eigenvalues[3])
{
    solveSymmetric(m, eigenvalues);
}

void gaussPointsFit(unsigned count, const Mgc::MgcVector3* points, ZYKbox& out)
{
    gaussFit(count, PointSource{nullptr, points}, out);
}

void gaussPointsFit(unsigned count, const unsigned* indices, const Mgc::MgcVector3* points, ZYKbox& out)
{
    gaussFit(count, PointSource{indices, points}, out);
}

void orthogonalLineFit(int count, const Mgc::MgcVector3* points, Mgc::MgcVector3& origin, Mgc::MgcVector3& direction)
{
    lineFit(count, PointSource{nullptr, points}, origin, direction);
}

void orthogonalLineFit(int count, const unsigned* indices, const Mgc::MgcVector3* points, Mgc::MgcVector3& origin,
                       Mgc::MgcVector3& direction)
{
    lineFit(count, PointSource{indices, points}, origin, direction);
}
