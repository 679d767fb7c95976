/*
 * Produces repeatable random points, directions and rotations, and computes a squared
 * point-to-segment distance. The calls on one Random share its engine, so each result depends on
 * the draws made before it.
 */
#pragma once

#include <cmath>
#include <random>

#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"

// Small helpers shared by the query tests: seeded random points and
// rotations, so every randomized test is reproducible.
namespace querytest {

class Random
{
public:
    explicit Random(unsigned seed) : engine_(seed) {}

    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(engine_); }
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine_); }

    Mgc::MgcVector3 point(double half = 1.0)
    {
        return Mgc::MgcVector3(uniform(-half, half), uniform(-half, half), uniform(-half, half));
    }

    // Uniform on the unit sphere.
    Mgc::MgcVector3 direction()
    {
        for (;;)
        {
            Mgc::MgcVector3 v = point();
            double len = v.Length();
            // Rejecting points outside the unit ball keeps the cube's corners from being favoured,
            // and the lower limit avoids scaling up a tiny vector.
            if (len > 0.1 && len <= 1.0)
                return v * (1.0 / len);
        }
    }

    // A random rotation (Rodrigues' formula about a random axis).
    Mgc::MgcMatrix3 rotation()
    {
        Mgc::MgcVector3 k = direction();
        double angle = uniform(-M_PI, M_PI);
        double c = std::cos(angle), s = std::sin(angle), v = 1.0 - c;
        return Mgc::MgcMatrix3(k.x * k.x * v + c, k.x * k.y * v - k.z * s, k.x * k.z * v + k.y * s,
                               k.y * k.x * v + k.z * s, k.y * k.y * v + c, k.y * k.z * v - k.x * s,
                               k.z * k.x * v - k.y * s, k.z * k.y * v + k.x * s, k.z * k.z * v + c);
    }

private:
    std::mt19937_64 engine_;
};

inline double pointSegmentDistanceSq(const Mgc::MgcVector3& p, const Mgc::MgcVector3& a, const Mgc::MgcVector3& b)
{
    Mgc::MgcVector3 d = b - a;
    double len2 = d.SquaredLength();
    // A segment of zero length gets t = 0, which avoids dividing by zero and measures to a.
    // Otherwise t is clamped: for (3, 4, 0) and a segment from the origin to (2, 0, 0), 1.5
    // becomes 1 and the result is 17.
    double t = len2 > 0.0 ? (p - a).Dot(d) / len2 : 0.0;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    return (a + d * t - p).SquaredLength();
}

}  // namespace querytest
