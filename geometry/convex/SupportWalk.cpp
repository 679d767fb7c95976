/*
 * Works out the dot product of a direction with all eight vertices of a box in two batches of
 * four, then climbs over those stored values.
 */
#include "geometry/convex/SupportWalk.h"

#include "geometry/math/DoubleQuad.h"

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx")]] int32_t climbOverBoxWithAvx(const double* coordinates, double* values, const Mgc::MgcVector3& d,
                                                   int32_t current, const uint32_t* ends)
{
    // Vertex 5, for example, has its coordinates at indices 5, 13 and 21.
    const double* x = coordinates;
    const double* y = coordinates + 8;
    const double* z = coordinates + 16;
    const DoubleQuad dx = splatQuad(d.x);
    const DoubleQuad dy = splatQuad(d.y);
    const DoubleQuad dz = splatQuad(d.z);
    storeQuad(values, dx * loadQuad(x) + dy * loadQuad(y) + dz * loadQuad(z));
    storeQuad(values + 4, dx * loadQuad(x + 4) + dy * loadQuad(y + 4) + dz * loadQuad(z + 4));
    // Both stores must come first, since the climb may read any of the eight values.
    return climbOverEightMeasured(values, current, ends);
}
#endif
