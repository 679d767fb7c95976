#pragma once
// A closed "organic" test solid made in code: a sphere whose radius is
// displaced by a few smooth bumps, like a scanned pebble. Latitude-longitude
// triangles, outward winding, every coordinate a float value (the shatter
// reads host points in single precision, so the source it cuts is exactly
// this solid). Shared by the shatter tests and the shatter benchmark, as
// the demo's scenes are.

#include <array>
#include <cmath>
#include <vector>

namespace organic {

struct PolygonSoup {
    std::vector<std::array<double, 3>> points;
    std::vector<std::vector<int>> faces;
};

// Radius of the pebble in the direction (theta around z, phi from +z).
inline double pebbleRadius(double theta, double phi)
{
    return 1.0 + 0.18 * std::sin(3.0 * theta) * std::sin(2.0 * phi) + 0.09 * std::cos(5.0 * phi + theta) +
           0.05 * std::sin(7.0 * theta + 3.0 * phi);
}

// slices around the axis, stacks from pole to pole: 2 * slices * (stacks - 1)
// triangles (48 x 32 gives 2,976; 100 x 101 gives 20,000).
inline PolygonSoup pebble(int slices, int stacks, double scale = 1.0)
{
    PolygonSoup soup;
    auto point = [&](double theta, double phi) {
        const double r = scale * pebbleRadius(theta, phi);
        soup.points.push_back({static_cast<double>(static_cast<float>(r * std::sin(phi) * std::cos(theta))),
                               static_cast<double>(static_cast<float>(r * std::sin(phi) * std::sin(theta))),
                               static_cast<double>(static_cast<float>(r * std::cos(phi)))});
    };
    const double pi = std::acos(-1.0);
    point(0.0, 0.0);  // north pole, vertex 0
    for (int r = 1; r < stacks; ++r)
        for (int s = 0; s < slices; ++s)
            point(2.0 * pi * s / slices, pi * r / stacks);
    point(0.0, pi);  // south pole
    const int south = static_cast<int>(soup.points.size()) - 1;
    auto ring = [&](int r, int s) { return 1 + (r - 1) * slices + (s % slices); };
    for (int s = 0; s < slices; ++s)
        soup.faces.push_back({0, ring(1, s), ring(1, s + 1)});
    for (int r = 1; r + 1 < stacks; ++r) {
        for (int s = 0; s < slices; ++s) {
            soup.faces.push_back({ring(r, s), ring(r + 1, s), ring(r + 1, s + 1)});
            soup.faces.push_back({ring(r, s), ring(r + 1, s + 1), ring(r, s + 1)});
        }
    }
    for (int s = 0; s < slices; ++s)
        soup.faces.push_back({south, ring(stacks - 1, s + 1), ring(stacks - 1, s)});
    return soup;
}

// Signed volume of a closed soup (fan triangles of each face).
inline double soupVolume(const PolygonSoup& soup)
{
    double sum = 0.0;
    for (const auto& f : soup.faces) {
        const auto& a = soup.points[f[0]];
        for (size_t k = 1; k + 1 < f.size(); ++k) {
            const auto& b = soup.points[f[k]];
            const auto& c = soup.points[f[k + 1]];
            sum += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                   a[2] * (b[0] * c[1] - b[1] * c[0]);
        }
    }
    return sum / 6.0;
}

}  // namespace organic
