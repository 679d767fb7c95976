#pragma once
// Point sets for hull tests that are hard on the tolerances: tight
// clusters, needles, cylinders, turned at random and scaled. Made with the
// portable generator of the hull checksum corpus, so they are the same on
// every library.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "geometry/math/MgcVector3.h"
#include "support/HullChecksumTable.h"

namespace support {

// `n` points in `k` clusters at random places in [-1, 1]^3, each point
// moved from its cluster's centre by up to `jitter` along every axis.
inline std::vector<Mgc::MgcVector3> clusterPoints(uint32_t n, uint64_t seed, int k, double jitter)
{
    hull_checksums::Sequence s(seed);
    std::vector<Mgc::MgcVector3> centres;
    for (int i = 0; i < k; ++i)
        centres.emplace_back(s.between(-1, 1), s.between(-1, 1), s.between(-1, 1));
    std::vector<Mgc::MgcVector3> p;
    for (uint32_t i = 0; i < n; ++i) {
        const Mgc::MgcVector3& c = centres[i % k];
        p.emplace_back(c.x + s.between(-jitter, jitter), c.y + s.between(-jitter, jitter),
                       c.z + s.between(-jitter, jitter));
    }
    return p;
}

// `n` points in the box [0, a] x [0, b] x [0, c].
inline std::vector<Mgc::MgcVector3> boxCloud(uint32_t n, uint64_t seed, double a, double b, double c)
{
    hull_checksums::Sequence s(seed);
    std::vector<Mgc::MgcVector3> p;
    for (uint32_t i = 0; i < n; ++i)
        p.emplace_back(s.between(0, a), s.between(0, b), s.between(0, c));
    return p;
}

// `n` points on the side of a cylinder of radius r about the z axis from
// height 0 to h, or filling it when not `onSide`.
inline std::vector<Mgc::MgcVector3> cylinderPoints(uint32_t n, uint64_t seed, double r, double h, bool onSide)
{
    hull_checksums::Sequence s(seed);
    std::vector<Mgc::MgcVector3> p;
    for (uint32_t i = 0; i < n; ++i) {
        const double t = s.between(0, 6.283185307179586);
        const double rr = onSide ? r : r * std::sqrt(s.next());
        p.emplace_back(rr * std::cos(t), rr * std::sin(t), s.between(0, h));
    }
    return p;
}

// The points turned by three random angles (about z, x and y in turn).
inline std::vector<Mgc::MgcVector3> turned(std::vector<Mgc::MgcVector3> p, uint64_t seed)
{
    hull_checksums::Sequence s(seed + 999);
    const double a = s.between(0, 6.283), b = s.between(0, 6.283), c = s.between(0, 6.283);
    for (Mgc::MgcVector3& q : p) {
        const double x = q.x * std::cos(a) - q.y * std::sin(a), y = q.x * std::sin(a) + q.y * std::cos(a);
        const double y2 = y * std::cos(b) - q.z * std::sin(b), z2 = y * std::sin(b) + q.z * std::cos(b);
        q = Mgc::MgcVector3(x * std::cos(c) - z2 * std::sin(c), y2, x * std::sin(c) + z2 * std::cos(c));
    }
    return p;
}

// The points times `scale`, then moved by `offset`.
inline std::vector<Mgc::MgcVector3> scaledPoints(std::vector<Mgc::MgcVector3> p, double scale,
                                                 const Mgc::MgcVector3& offset = Mgc::MgcVector3(0, 0, 0))
{
    for (Mgc::MgcVector3& q : p)
        q = q * scale + offset;
    return p;
}

// The widest extent of the points along the axes.
inline double widestExtent(const std::vector<Mgc::MgcVector3>& p)
{
    Mgc::MgcVector3 lo = p[0], hi = p[0];
    for (const Mgc::MgcVector3& q : p) {
        lo = Mgc::MgcVector3(std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z));
        hi = Mgc::MgcVector3(std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z));
    }
    return std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
}

}  // namespace support
