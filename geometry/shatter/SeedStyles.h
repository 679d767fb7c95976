#pragma once
// Seed-point styles as the shatter tools number them ("-shatterStyle" minus
// 1). The newer request record carries the style and dispatches on it; the
// older shatter picks its generator by the same numbers itself.

#include <cstdint>

// Any other value, negative ones included, is uniform.
enum : std::int16_t {
    kSeedStyleUniform = 0,
    kSeedStyleGaussian = 1,  // Gaussian pairs around centres
    kSeedStyleRings = 2,     // rings about a box axis through the pivot
    kSeedStyleSlab = 3,      // thin slab through the pivot
    kSeedStylePath = 4,      // along a path polyline
};
