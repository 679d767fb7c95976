#include "host/MEulerRotation.h"

#include "host/MMatrix.h"
#include "host/MQuaternion.h"

#include <algorithm>
#include <cmath>

namespace {

// The three axes (0 x, 1 y, 2 z) in the order they are applied.
void axesOf(MEulerRotation::RotationOrder order, int axes[3])
{
    static const int table[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {1, 0, 2}, {2, 1, 0}};
    for (int i = 0; i < 3; ++i)
        axes[i] = table[order][i];
}

}  // namespace

MQuaternion MEulerRotation::asQuaternion() const
{
    const double angles[3] = {x, y, z};
    const MVector unit[3] = {MVector::xAxis, MVector::yAxis, MVector::zAxis};
    int axes[3];
    axesOf(order, axes);
    MQuaternion q;
    for (int i = 0; i < 3; ++i)
        q = q * MQuaternion(angles[axes[i]], unit[axes[i]]);
    return q;
}

MMatrix MEulerRotation::asMatrix() const
{
    return asQuaternion().asMatrix();
}

bool MEulerRotation::isEquivalent(const MEulerRotation& o, double tolerance) const
{
    return order == o.order && std::fabs(x - o.x) <= tolerance && std::fabs(y - o.y) <= tolerance &&
           std::fabs(z - o.z) <= tolerance;
}

MEulerRotation MEulerRotation::decompose(const MMatrix& m, RotationOrder order)
{
    // Written for order (i, j, k) applied i first: with R = Ri * Rj * Rk in
    // row form, the column form is Rk' Rj' Ri'. Permute the axes so that the
    // general case reads like the XYZ one; the parity flips the signs.
    int axes[3];
    axesOf(order, axes);
    const int i = axes[0], j = axes[1], k = axes[2];
    const bool even = (j == (i + 1) % 3);
    const double sign = even ? 1.0 : -1.0;
    // Column-form element (r, c) is row-form element (c, r).
    auto c = [&](int r, int col) { return m(col, r); };
    double a[3] = {0.0, 0.0, 0.0};
    const double sj = std::clamp(-sign * c(k, i), -1.0, 1.0);
    const double cj = std::sqrt(std::max(0.0, 1.0 - sj * sj));
    if (cj > 1.0e-12) {
        a[i] = std::atan2(sign * c(k, j), c(k, k));
        a[j] = std::asin(sj);
        a[k] = std::atan2(sign * c(j, i), c(i, i));
    } else {
        a[j] = std::asin(sj);
        a[k] = 0.0;
        a[i] = std::atan2(-sign * c(j, k), c(j, j));
    }
    return {a[0], a[1], a[2], order};
}
