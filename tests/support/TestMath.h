#pragma once
// Rotations, seeded random values and small comparisons for the tests.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "geometry/math/Constants.h"
#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"

namespace support {

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

inline MgcMatrix3 identity()
{
    return MgcMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1);
}

// Rotation by `angle` (radians, right-handed) about `axis` (made unit).
inline MgcMatrix3 rotationAbout(MgcVector3 axis, double angle)
{
    axis.Unitize();
    MgcMatrix3 r;
    r.FromAxisAngle(axis, angle);
    return r;
}

// Seeded random points, directions and rotations, so that every randomized
// test is reproducible.
class Random {
public:
    explicit Random(unsigned seed) : engine_(seed) {}

    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(engine_); }
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine_); }

    MgcVector3 point(double half = 1.0)
    {
        return MgcVector3(uniform(-half, half), uniform(-half, half), uniform(-half, half));
    }

    // Uniform on the unit sphere.
    MgcVector3 direction()
    {
        for (;;) {
            MgcVector3 v = point();
            const double len = v.Length();
            if (len > 0.1 && len <= 1.0)
                return v * (1.0 / len);
        }
    }

    // A random rotation (Rodrigues' formula about a random axis).
    MgcMatrix3 rotation()
    {
        const MgcVector3 k = direction();
        const double angle = uniform(-zyk::kPi, zyk::kPi);
        const double c = std::cos(angle), s = std::sin(angle), v = 1.0 - c;
        return MgcMatrix3(k.x * k.x * v + c, k.x * k.y * v - k.z * s, k.x * k.z * v + k.y * s, k.y * k.x * v + k.z * s,
                          k.y * k.y * v + c, k.y * k.z * v - k.x * s, k.z * k.x * v - k.y * s, k.z * k.y * v + k.x * s,
                          k.z * k.z * v + c);
    }

private:
    std::mt19937_64 engine_;
};

// `count` points of a nearly flat slab: x and y uniform in [0, 1), z
// uniform in [0, thickness).
inline std::vector<MgcVector3> slabPoints(uint32_t count, unsigned seed, double thickness)
{
    Random random(seed);
    std::vector<MgcVector3> points;
    for (uint32_t i = 0; i < count; ++i) {
        const double x = random.uniform(0.0, 1.0), y = random.uniform(0.0, 1.0);
        points.emplace_back(x, y, thickness * random.uniform(0.0, 1.0));
    }
    return points;
}

// A unit vector of normally distributed components.
inline MgcVector3 randomUnit(std::mt19937& rng)
{
    std::normal_distribution<double> g(0.0, 1.0);
    MgcVector3 v(g(rng), g(rng), g(rng));
    v.Unitize();
    return v;
}

// Random placements for round trips: position in [-10, 10]^3, a rotation
// about a random axis, scale components in [0.5, 2].
struct Placement {
    MgcVector3 p;
    MgcMatrix3 R;
    MgcVector3 S;
};

inline std::vector<Placement> randomPlacements(int count, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> pos(-10.0, 10.0);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> angle(-3.0, 3.0);
    std::uniform_real_distribution<double> scale(0.5, 2.0);
    std::vector<Placement> out;
    for (int i = 0; i < count; ++i) {
        Placement pl;
        pl.p = MgcVector3(pos(gen), pos(gen), pos(gen));
        pl.R = rotationAbout(MgcVector3(unit(gen), unit(gen), unit(gen) + 0.1), angle(gen));
        pl.S = MgcVector3(scale(gen), scale(gen), scale(gen));
        out.push_back(pl);
    }
    return out;
}

// Squared distance from p to the segment a-b.
inline double pointSegmentDistanceSq(const MgcVector3& p, const MgcVector3& a, const MgcVector3& b)
{
    const MgcVector3 d = b - a;
    const double len2 = d.SquaredLength();
    double t = len2 > 0.0 ? (p - a).Dot(d) / len2 : 0.0;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    return (a + d * t - p).SquaredLength();
}

// Distance from p to the nearest of the points.
inline double distanceToNearest(const MgcVector3& p, const MgcVector3* points, uint32_t count)
{
    double best = 1e300;
    for (uint32_t i = 0; i < count; ++i)
        best = std::min(best, (p - points[i]).Length());
    return best;
}

// Every entry of m within tol of the diagonal matrix diag(d).
inline bool nearDiagonal(const MgcMatrix3& m, const MgcVector3& d, double tol)
{
    const double diag[3] = {d.x, d.y, d.z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (std::fabs(m(r, c) - (r == c ? diag[r] : 0.0)) > tol)
                return false;
    return true;
}

}  // namespace support

#include "geometry/math/MgcQuaternion.h"

namespace support {

// Rotations by t radians about the x, y and z axes.
inline MgcMatrix3 rotationX(double t)
{
    return MgcMatrix3(1, 0, 0, 0, std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t));
}
inline MgcMatrix3 rotationY(double t)
{
    return MgcMatrix3(std::cos(t), 0, std::sin(t), 0, 1, 0, -std::sin(t), 0, std::cos(t));
}
inline MgcMatrix3 rotationZ(double t)
{
    return MgcMatrix3(std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t), 0, 0, 0, 1);
}

// A matrix of entries uniform in [-scale, scale], row by row.
inline MgcMatrix3 randomMatrix(std::mt19937& rng, double scale = 1.0)
{
    std::uniform_real_distribution<double> u(-scale, scale);
    MgcMatrix3 m;
    for (int i = 0; i < 9; ++i)
        m(i / 3, i % 3) = u(rng);
    return m;
}

// A unit quaternion of normally distributed components.
inline Mgc::Quaternion randomUnitQuaternion(std::mt19937& rng)
{
    std::normal_distribution<double> n(0.0, 1.0);
    for (;;) {
        Mgc::Quaternion q(n(rng), n(rng), n(rng), n(rng));
        if (q.Normalize() > 1e-3)
            return q;
    }
}

}  // namespace support
