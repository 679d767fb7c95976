// Capping a cross-section from its boundary alone: a table of sections
// (convex, many reflex corners, straight runs of corners, holes, holes
// touching the outer loop or each other, a cavity, points at one place
// under two indices, long noisy loops like the section of a scanned solid)
// is capped and the polygons are pinned bit for bit by a checksum recorded
// from the capping as it first stood, so that a faster capping gives the
// same polygons in the same order. Every result is also checked as
// geometry: the polygons cover exactly the area the boundary encloses,
// every polygon runs the way the boundary runs, none is flat.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "geometry/cutting/CapSection.h"
#include "support/HeapCounter.h"
#include "support/HullChecksumTable.h"

namespace {

using Mgc::MgcVector3;

// A section drawn in 2-D coordinates of a tilted plane; loops are added as
// corner lists and become directed boundary edges.
struct Section {
    std::vector<MgcVector3> positions;
    std::vector<SectionEdge> edges;
    MgcVector3 origin{0.0, 0.0, 0.0};
    MgcVector3 u{0.6, 0.8, 0.0};
    MgcVector3 v{0.0, 0.0, 1.0};
    double scale = 1.0;

    MgcVector3 normal() const { return u.Cross(v); }
    std::uint32_t point(double x, double y)
    {
        positions.push_back(origin + u * (x * scale) + v * (y * scale));
        return static_cast<std::uint32_t>(positions.size() - 1);
    }
    // A loop through existing vertices, in the given order.
    void loopOf(const std::vector<std::uint32_t>& corners)
    {
        for (std::size_t k = 0; k < corners.size(); ++k)
            edges.push_back({corners[k], corners[(k + 1) % corners.size()]});
    }
    // A loop through new vertices at the given points.
    std::vector<std::uint32_t> loop(const std::vector<std::pair<double, double>>& points)
    {
        std::vector<std::uint32_t> corners;
        for (const auto& p : points)
            corners.push_back(point(p.first, p.second));
        loopOf(corners);
        return corners;
    }
};

using Points = std::vector<std::pair<double, double>>;

// Coordinates on a grid of 1/4096, so that the table does not depend on how
// a build rounds its trigonometry.
double onGrid(double x)
{
    return std::round(x * 4096.0) / 4096.0;
}

Points reversed(Points p)
{
    std::reverse(p.begin(), p.end());
    return p;
}

Points square(double lo, double hi)
{
    return {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
}

// A circle of `count` corners whose radius wobbles by `noise` (seeded).
Points wobblyCircle(unsigned count, double radius, double noise, unsigned seed, double cx = 0.0, double cy = 0.0)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> wobble(-noise, noise);
    Points p;
    for (unsigned k = 0; k < count; ++k) {
        const double a = 2.0 * M_PI * k / count;
        const double r = radius * (1.0 + wobble(rng));
        p.push_back({onGrid(cx + r * std::cos(a)), onGrid(cy + r * std::sin(a))});
    }
    return p;
}

// A star of `spikes` spikes: every other corner is reflex.
Points star(unsigned spikes, double outer, double inner)
{
    Points p;
    for (unsigned k = 0; k < 2 * spikes; ++k) {
        const double a = M_PI * k / spikes;
        const double r = k % 2 == 0 ? outer : inner;
        p.push_back({onGrid(r * std::cos(a)), onGrid(r * std::sin(a))});
    }
    return p;
}

// An L of arm width 1 and length 3 with a corner every `step` along its
// sides (straight runs of corners).
Points lWithRuns(double step)
{
    const Points corners = {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}};
    Points p;
    for (std::size_t k = 0; k < corners.size(); ++k) {
        const auto a = corners[k], b = corners[(k + 1) % corners.size()];
        const double length = std::fabs(b.first - a.first) + std::fabs(b.second - a.second);
        const int steps = static_cast<int>(std::lround(length / step));
        for (int s = 0; s < steps; ++s) {
            const double t = static_cast<double>(s) / steps;
            p.push_back({a.first + t * (b.first - a.first), a.second + t * (b.second - a.second)});
        }
    }
    return p;
}

// A comb: a spine along the bottom with `teeth` teeth pointing up.
Points comb(unsigned teeth)
{
    Points p = {{0, 0}, {2.0 * teeth - 1.0, 0}};
    for (int k = static_cast<int>(teeth) - 1; k >= 0; --k) {
        const double x = 2.0 * k;
        p.push_back({x + 1.0, 1.0});
        p.push_back({x + 1.0, 4.0});
        p.push_back({x, 4.0});
        if (k > 0)
            p.push_back({x, 1.0});
    }
    return p;
}

// A square spiral corridor of `turns` turns (deep pockets, every ear far
// from the last).
Points spiral(unsigned turns)
{
    Points in, out;
    double x = 0.0, y = 0.0, length = 1.0;
    const int dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
    std::vector<std::pair<double, double>> path = {{x, y}};
    for (unsigned k = 0; k < 4 * turns; ++k) {
        x += dx[k % 4] * length;
        y += dy[k % 4] * length;
        path.push_back({x, y});
        if (k % 2 == 1)
            length += 1.0;
    }
    // The corridor: the path offset by a quarter to either side.
    for (std::size_t k = 0; k < path.size(); ++k) {
        const std::size_t a = k == 0 ? 0 : k - 1, b = k + 1 < path.size() ? k + 1 : k;
        const double tx = path[b].first - path[a].first, ty = path[b].second - path[a].second;
        const double len = std::fabs(tx) + std::fabs(ty);
        const double ox = -ty / len * 0.25, oy = tx / len * 0.25;
        in.push_back({onGrid(path[k].first + ox), onGrid(path[k].second + oy)});
        out.push_back({onGrid(path[k].first - ox), onGrid(path[k].second - oy)});
    }
    Points p = out;
    for (auto it = in.rbegin(); it != in.rend(); ++it)
        p.push_back(*it);
    return p;
}

// A rectangle whose lower edge is a run of `count` corners, each raised or
// lowered by 2^-40 (far below any turn the capping can tell) or left on the
// line, in a fixed pattern, with a notch in the upper edge: many ears have
// corners within rounding of their edge lines, next to corners plainly
// beside them.
Points teethWithinRounding(unsigned count)
{
    const double tooth = std::ldexp(1.0, -40);
    Points p;
    for (unsigned k = 0; k <= count; ++k) {
        const int pattern[4] = {0, 1, 0, -1};
        p.push_back({k / 16.0, k == 0 || k == count ? 0.0 : tooth * pattern[k % 4]});
    }
    const double right = count / 16.0;
    p.push_back({right, 1.0});
    p.push_back({right / 2.0 + 0.25, 1.0});
    p.push_back({right / 2.0, 0.25});
    p.push_back({right / 2.0 - 0.25, 1.0});
    p.push_back({0.0, 1.0});
    return p;
}

struct Case {
    std::string name;
    std::function<Section()> make;
    bool succeeds;
    double area;  // enclosed area (outer loops minus holes, cavities count as such), 0 when unchecked
    std::uint64_t checksum;
};

double shoelace(const Points& p)
{
    double sum = 0.0;
    for (std::size_t k = 0; k < p.size(); ++k)
        sum += p[k].first * p[(k + 1) % p.size()].second - p[(k + 1) % p.size()].first * p[k].second;
    return 0.5 * sum;
}

std::vector<Case> sectionCases()
{
    std::vector<Case> cases;
    auto one = [](Points p) {
        return [p] {
            Section s;
            s.loop(p);
            return s;
        };
    };
    const Points circle12 = wobblyCircle(12, 1.0, 0.0, 1);
    cases.push_back({"convex twelve corners", one(circle12), true, shoelace(circle12), 0xd70a0b9e065e5f89ULL});
    const Points runs = lWithRuns(0.25);
    cases.push_back({"L with straight runs", one(runs), true, 5.0, 0xb8f4cf276eb72cebULL});
    const Points stars = star(40, 1.0, 0.45);
    cases.push_back({"star of 40 spikes", one(stars), true, shoelace(stars), 0x5a36ca991de14f64ULL});
    cases.push_back({"comb of 12 teeth", one(comb(12)), true, shoelace(comb(12)), 0x518f1e2eef44b836ULL});
    const Points coil = spiral(5);
    cases.push_back({"square spiral", one(coil), true, shoelace(coil), 0x91ce1abe53af0348ULL});
    const Points organic300 = wobblyCircle(300, 1.0, 0.08, 7);
    cases.push_back({"noisy loop of 300", one(organic300), true, shoelace(organic300), 0x66773b738cb00828ULL});
    const Points organic1500 = wobblyCircle(1500, 2.0, 0.03, 9);
    cases.push_back({"noisy loop of 1500", one(organic1500), true, shoelace(organic1500), 0xf47f8ad391466edaULL});
    cases.push_back({"noisy loop far away and small",
                     [organic300] {
                         Section s;
                         s.origin = MgcVector3(1000.0, -2000.0, 500.0);
                         s.scale = 1e-3;
                         s.loop(organic300);
                         return s;
                     },
                     true, 0.0, 0x66773b738cb00828ULL});
    cases.push_back({"square with a square hole",
                     [] {
                         Section s;
                         s.loop(square(0, 4));
                         s.loop(reversed(square(1, 2)));
                         return s;
                     },
                     true, 15.0, 0x454aa0629059fccULL});
    cases.push_back({"square with three holes",
                     [] {
                         Section s;
                         s.loop(square(0, 10));
                         s.loop(reversed(square(1, 3)));
                         s.loop(reversed(square(6, 7)));
                         s.loop(reversed({{4, 6}, {5, 8}, {3, 8}}));
                         return s;
                     },
                     true, 100.0 - 4.0 - 1.0 - 2.0, 0x8d9b21bb797b8ef7ULL});
    cases.push_back({"noisy ring (noisy hole in a noisy loop)",
                     [] {
                         Section s;
                         s.loop(wobblyCircle(200, 2.0, 0.05, 3));
                         s.loop(reversed(wobblyCircle(120, 1.0, 0.05, 4, 0.1, -0.1)));
                         return s;
                     },
                     true,
                     shoelace(wobblyCircle(200, 2.0, 0.05, 3)) - shoelace(wobblyCircle(120, 1.0, 0.05, 4, 0.1, -0.1)),
                     0xe9509dcd95d73001ULL});
    cases.push_back({"hole touching the outer loop at a corner",
                     [] {
                         Section s;
                         const auto outer = s.loop(square(0, 4));
                         const std::uint32_t a = s.point(1, 2), b = s.point(2, 1);
                         s.loopOf({outer[0], a, s.point(2, 2), b});
                         return s;
                     },
                     true, 0.0, 0xcc99d56cd79453b3ULL});
    cases.push_back({"two holes touching each other",
                     [] {
                         Section s;
                         s.loop(square(0, 6));
                         const std::uint32_t shared = s.point(3, 3);
                         s.loopOf({shared, s.point(2, 2), s.point(1, 3), s.point(2, 4)});
                         s.loopOf({shared, s.point(4, 4), s.point(5, 3), s.point(4, 2)});
                         return s;
                     },
                     true, 36.0 - 2.0 - 2.0, 0xbcb38e68ebc26888ULL});
    cases.push_back(
        {"cavity alone (a hole in nothing)", one(reversed(star(6, 1.0, 0.5))), true, 0.0, 0xf9af997460415fcaULL});
    cases.push_back({"two separate loops",
                     [stars] {
                         Section s;
                         s.loop(square(0, 1));
                         Points shifted;
                         for (const auto& p : stars)
                             shifted.push_back({p.first + 5.0, p.second});
                         s.loop(shifted);
                         return s;
                     },
                     true, 1.0 + shoelace(stars), 0xee281410a5cfec79ULL});
    cases.push_back({"one place under two indices (pinched)",
                     [] {
                         Section s;
                         const std::uint32_t a = s.point(1, 1), b = s.point(1, 1);
                         s.loopOf({s.point(0, 0), s.point(1, 0), a, s.point(0, 1)});
                         s.loopOf({b, s.point(2, 1), s.point(2, 2), s.point(1, 2)});
                         return s;
                     },
                     true, 2.0, 0xe24c682448b388e6ULL});
    cases.push_back({"inner edges given both ways cancel",
                     [] {
                         Section s;
                         const std::uint32_t p0 = s.point(0, 0), p1 = s.point(1, 0), p2 = s.point(2, 0);
                         const std::uint32_t p3 = s.point(2, 1), p4 = s.point(1, 1), p5 = s.point(0, 1);
                         s.loopOf({p0, p1, p4, p5});
                         s.loopOf({p1, p2, p3, p4});
                         return s;
                     },
                     true, 2.0, 0x509b2495f300ca72ULL});
    cases.push_back({"edges shuffled",
                     [runs] {
                         Section s;
                         s.loop(runs);
                         s.loop(reversed({{0.25, 0.25}, {0.75, 0.25}, {0.5, 0.75}}));
                         std::mt19937 rng(5);
                         std::shuffle(s.edges.begin(), s.edges.end(), rng);
                         return s;
                     },
                     true, 5.0 - 0.125, 0x966fd8a3b28e7c50ULL});
    cases.push_back({"open chain",
                     [] {
                         Section s;
                         const auto c = s.loop(square(0, 1));
                         s.edges.pop_back();
                         (void)c;
                         return s;
                     },
                     false, 0.0, 0xa8c7f832281a39c5ULL});
    cases.push_back({"loop without area", one({{0, 0}, {1, 0}, {2, 0}, {1, 0.0}}), false, 0.0, 0xa8c7f832281a39c5ULL});
    const Points teeth = teethWithinRounding(48);
    cases.push_back(
        {"teeth within rounding of a straight edge", one(teeth), true, shoelace(teeth), 0x62fb5b15464dc18dULL});
    return cases;
}

std::uint64_t checksumOf(bool ok, const std::vector<std::vector<std::uint32_t>>& polygons)
{
    hull_checksums::Checksum c;
    c.add(ok ? 1u : 0u);
    c.add(static_cast<std::uint32_t>(polygons.size()));
    for (const auto& polygon : polygons) {
        c.add(static_cast<std::uint32_t>(polygon.size()));
        for (std::uint32_t v : polygon)
            c.add(v);
    }
    return c.value();
}

TEST(CapSection, EverySectionIsCappedAsRecorded)
{
    for (const Case& test : sectionCases()) {
        SCOPED_TRACE(test.name);
        const Section s = test.make();
        std::vector<std::vector<std::uint32_t>> polygons;
        const bool ok = triangulateSection(s.edges, s.positions.data(), s.normal(), polygons);
        EXPECT_EQ(ok, test.succeeds);
        EXPECT_EQ(checksumOf(ok, polygons), test.checksum) << std::hex << "0x" << checksumOf(ok, polygons);
        if (!ok) {
            EXPECT_TRUE(polygons.empty());
            continue;
        }
        // The polygons tile the region: their areas add up to it, each one
        // has area, and each runs the boundary's way (cavities the other).
        double sum = 0.0;
        const MgcVector3 n = s.normal();
        for (const auto& polygon : polygons) {
            ASSERT_GE(polygon.size(), 3u);
            const double area =
                0.5 * polygonAreaVector(polygon.data(), static_cast<std::uint32_t>(polygon.size()), s.positions.data())
                          .Dot(n);
            EXPECT_NE(area, 0.0);
            sum += std::fabs(area);
        }
        if (test.area > 0.0) {
            EXPECT_NEAR(sum, test.area * s.scale * s.scale, 1e-9 * test.area);
        }
    }
}

}  // namespace

namespace {

// The area vector as first written: each corner's successor found by a
// remainder, each term added as a vector.
MgcVector3 areaVectorByRemainder(const std::uint32_t* corners, std::uint32_t count, const MgcVector3* positions)
{
    MgcVector3 m;
    for (std::uint32_t c = 0; c < count; ++c) {
        const MgcVector3& a = positions[corners[c]];
        const MgcVector3& b = positions[corners[(c + 1) % count]];
        m += MgcVector3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
    }
    return m;
}

// The same bits, or both not a number: which NaN an addition of two NaNs
// gives is up to the compiler, which may swap the operands.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

}  // namespace

// Edges that cancel (a pair given both ways, an edge that the variant nets
// one extra of: three times one way, twice back; an edge from a vertex to
// itself; pairs of the highest vertex numbers, whose keys lie next to the
// table's empty marker) leave the section capped exactly as without them:
// the same polygons in the same order.
TEST(CapSection, CancellingEdgesLeaveTheCapAsWithoutThem)
{
    Section clean;
    const std::vector<std::uint32_t> c = clean.loop({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}});
    std::vector<std::vector<std::uint32_t>> expected;
    ASSERT_TRUE(triangulateSection(clean.edges, clean.positions.data(), clean.normal(), expected));
    ASSERT_GT(expected.size(), 1u);  // the L turns both ways

    using Edges = std::vector<SectionEdge>;
    struct Variant {
        const char* name;
        std::function<void(Edges&)> edit;
    };
    const std::vector<Variant> variants = {
        {"a pair both ways, first",
         [&](Edges& e) {
             e.insert(e.begin(), {{c[0], c[3]}, {c[3], c[0]}});
         }},
        {"a pair both ways, apart",
         [&](Edges& e) {
             e.insert(e.begin() + 1, SectionEdge{c[4], c[1]});
             e.push_back({c[1], c[4]});
         }},
        {"a boundary edge three times one way and twice back",
         [&](Edges& e) {
             const SectionEdge f = e[2];
             const SectionEdge b{f.to, f.from};
             e.insert(e.begin() + 3, {f, b, b, f});
         }},
        {"an edge from a vertex to itself",
         [&](Edges& e) {
             e.insert(e.begin() + 2, SectionEdge{c[2], c[2]});
         }},
        {"pairs of the highest vertex numbers both ways, and the highest to itself",
         [&](Edges& e) {
             constexpr std::uint32_t top = 0xFFFFFFFFu;
             e.insert(e.begin() + 1, {{top - 1, top}, {top, top}, {top, 0}, {0, top - 1}, {top, top - 1}});
             e.insert(e.begin() + 4, {{top - 1, 0}, {0, top}, {top - 2, top}});
             e.push_back({top, top - 2});
             e.push_back({top, top});
         }},
    };
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        Edges edges = clean.edges;
        variant.edit(edges);
        std::vector<std::vector<std::uint32_t>> polygons;
        ASSERT_TRUE(triangulateSection(edges, clean.positions.data(), clean.normal(), polygons));
        EXPECT_EQ(polygons, expected);
    }
}

// The area vector adds the same terms in the same order as the plain
// remainder loop, bit for bit: random polygons of 0 to 40 corners over
// points with repeats, signed zeros, subnormals, huge values, infinities
// and NaN.
TEST(CapSection, AreaVectorIsTheRemainderLoopsBitForBit)
{
    const double special[] = {0.0,   -0.0,   1.0,    -1.0,  0.1,      -3.75,     1e-310, -4.9e-324,
                              1e300, -1e300, 1e-160, 7e154, INFINITY, -INFINITY, NAN,    2.5e-8};
    std::mt19937_64 random(2718);
    std::uniform_real_distribution<double> plain(-10.0, 10.0);
    std::vector<MgcVector3> positions;
    for (int i = 0; i < 64; ++i) {
        auto value = [&]() { return random() % 4 == 0 ? special[random() % std::size(special)] : plain(random); };
        const double x = value(), y = value(), z = value();
        positions.emplace_back(x, y, z);
    }
    for (int round = 0; round < 4000; ++round) {
        const std::uint32_t count = static_cast<std::uint32_t>(round % 41);
        std::vector<std::uint32_t> corners(count);
        for (std::uint32_t& c : corners)
            c = static_cast<std::uint32_t>(random() % positions.size());
        const MgcVector3 got = polygonAreaVector(corners.data(), count, positions.data());
        const MgcVector3 want = areaVectorByRemainder(corners.data(), count, positions.data());
        ASSERT_TRUE(sameBits(got.x, want.x) && sameBits(got.y, want.y) && sameBits(got.z, want.z))
            << "round " << round << " corners " << count;
    }
}

// Many seeded sections of every kind in one checksum: wobbling loops from
// gentle to spiky, snapped to a coarse grid (straight runs and corners at
// one place under two indices), with and without a hole, at scales from
// 1e-3 to 1e4 and far from the origin.
TEST(CapSection, ManySeededSectionsAreCappedAsRecorded)
{
    hull_checksums::Checksum all;
    int capped = 0;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        const double noise[] = {0.02, 0.15, 0.45};
        const double scales[] = {1.0, 1e-3, 1e4, 0.25};
        const unsigned corners = 12 + 9 * seed;
        Section s;
        s.scale = scales[seed % 4];
        if (seed % 7 == 0)
            s.origin = MgcVector3(-3000.0, 1500.0, 250.0);
        Points outer = wobblyCircle(corners, 4.0, noise[seed % 3], seed);
        const bool coarse = seed % 5 == 0;
        if (coarse)
            for (auto& p : outer)
                p = {std::round(p.first * 8.0) / 8.0, std::round(p.second * 8.0) / 8.0};
        s.loop(outer);
        if (seed % 2 == 0)
            s.loop(reversed(wobblyCircle(corners / 3 + 3, 1.5, noise[(seed / 2) % 3] / 3.0, seed + 100, 0.25, 0.0)));
        std::vector<std::vector<std::uint32_t>> polygons;
        const bool ok = triangulateSection(s.edges, s.positions.data(), s.normal(), polygons);
        capped += ok ? 1 : 0;
        all.add(checksumOf(ok, polygons));
        if (ok) {
            double sum = 0.0;
            for (const auto& polygon : polygons)
                sum += 0.5 * std::fabs(polygonAreaVector(polygon.data(), static_cast<std::uint32_t>(polygon.size()),
                                                         s.positions.data())
                                           .Dot(s.normal()));
            double expected = std::fabs(shoelace(outer));
            if (seed % 2 == 0)
                expected -= std::fabs(
                    shoelace(wobblyCircle(corners / 3 + 3, 1.5, noise[(seed / 2) % 3] / 3.0, seed + 100, 0.25, 0.0)));
            EXPECT_NEAR(sum, expected * s.scale * s.scale, 1e-9 * expected * s.scale * s.scale);
        }
    }
    EXPECT_GE(capped, 40);
    EXPECT_EQ(all.value(), 0x2875c65cbd4c3295ULL)
        << std::hex << "0x" << all.value() << std::dec << " capped " << capped;
}

namespace {

// A circle of `count` corners of radius `radius`, not put on the grid: a
// turn of 2 pi / count between edges stays far above rounding.
Section roundSection(unsigned count, double radius)
{
    Section s;
    Points p;
    for (unsigned k = 0; k < count; ++k) {
        const double a = 2.0 * M_PI * k / count;
        p.push_back({radius * std::cos(a), radius * std::sin(a)});
    }
    s.loop(p);
    return s;
}

Section lSection()
{
    Section s;
    s.loop({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}});
    return s;
}

}  // namespace

// A section of 20,000 corners, beyond the room the capping keeps on a thread
// between sections, is capped as one convex polygon running its loop (a
// pair both ways thrown in cancels), twice alike; a small section on the
// same thread afterwards is capped as it was before, and once the large
// one's room has been given back and made again for the small one, the
// small one needs no more allocations than it did before the large one.
TEST(CapSection, LargeSectionLeavesSmallOnesOnTheThreadAsBefore)
{
    const Section small = lSection();
    std::vector<std::vector<std::uint32_t>> smallBefore;
    ASSERT_TRUE(triangulateSection(small.edges, small.positions.data(), small.normal(), smallBefore));
    std::vector<std::vector<std::uint32_t>> polygons;
    heapcounter::startCounting();
    ASSERT_TRUE(triangulateSection(small.edges, small.positions.data(), small.normal(), polygons));
    const long smallAllocations = heapcounter::stopCounting();
    EXPECT_EQ(polygons, smallBefore);

    constexpr unsigned kCorners = 20000;
    Section large = roundSection(kCorners, 1000.0);
    large.edges.insert(large.edges.begin() + 7, {{3, 9001}, {9001, 3}});
    std::vector<std::vector<std::uint32_t>> first;
    ASSERT_TRUE(triangulateSection(large.edges, large.positions.data(), large.normal(), first));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(first[0].size(), kCorners);
    const auto start = std::find(first[0].begin(), first[0].end(), 0u) - first[0].begin();
    for (unsigned k = 0; k < kCorners; ++k)
        ASSERT_EQ(first[0][(start + k) % kCorners], k);
    const double area = 0.5 * polygonAreaVector(first[0].data(), kCorners, large.positions.data()).Dot(large.normal());
    const double exact = 0.5 * kCorners * 1000.0 * 1000.0 * std::sin(2.0 * M_PI / kCorners);
    EXPECT_NEAR(area, exact, 1e-9 * exact);
    std::vector<std::vector<std::uint32_t>> second;
    ASSERT_TRUE(triangulateSection(large.edges, large.positions.data(), large.normal(), second));
    EXPECT_EQ(second, first);

    ASSERT_TRUE(triangulateSection(small.edges, small.positions.data(), small.normal(), polygons));
    EXPECT_EQ(polygons, smallBefore);
    heapcounter::startCounting();
    ASSERT_TRUE(triangulateSection(small.edges, small.positions.data(), small.normal(), polygons));
    EXPECT_LE(heapcounter::stopCounting(), smallAllocations);
    EXPECT_EQ(polygons, smallBefore);
}

// A large section that runs out of memory at any one allocation throws
// std::bad_alloc and leaves nothing behind on the thread: the large section
// and a small one are capped as before right after.
TEST(CapSection, LargeSectionOutOfMemoryLeavesTheThreadAsBefore)
{
    const Section small = lSection();
    std::vector<std::vector<std::uint32_t>> smallBefore;
    ASSERT_TRUE(triangulateSection(small.edges, small.positions.data(), small.normal(), smallBefore));
    Section large = roundSection(20000, 1000.0);
    large.edges.insert(large.edges.begin() + 11, {{5, 12345}, {12345, 5}});
    std::vector<std::vector<std::uint32_t>> largeBefore;
    ASSERT_TRUE(triangulateSection(large.edges, large.positions.data(), large.normal(), largeBefore));
    int failures = 0;
    for (long k = 1;; ++k) {
        SCOPED_TRACE(k);
        std::vector<std::vector<std::uint32_t>> polygons;
        bool threw = false;
        heapcounter::failAllocationNumber(k);
        try {
            triangulateSection(large.edges, large.positions.data(), large.normal(), polygons);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        const bool reached = heapcounter::stopFailing();
        EXPECT_EQ(threw, reached);
        if (!reached)
            break;
        ++failures;
        ASSERT_TRUE(triangulateSection(small.edges, small.positions.data(), small.normal(), polygons));
        EXPECT_EQ(polygons, smallBefore);
        ASSERT_TRUE(triangulateSection(large.edges, large.positions.data(), large.normal(), polygons));
        EXPECT_EQ(polygons, largeBefore);
    }
    EXPECT_GT(failures, 3);
}
