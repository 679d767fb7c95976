/*
 * Finds which corner or edge of an indexed triangle matches given vertex indices, by plain
 * comparison.
 */
#include "geometry/mesh/IndexedTriangle.h"

namespace {

bool samePair(std::uint32_t p, std::uint32_t q, std::uint32_t a, std::uint32_t b)
{
    return (p == a && q == b) || (p == b && q == a);
}

}  // namespace

int IndexedTriangle::vertexSlot(int vertex) const
{
    const std::uint32_t v = static_cast<std::uint32_t>(vertex);
    if (v == i0)
        return 0;
    if (v == i1)
        return 1;
    if (v == i2)
        return 2;
    return -1;
}

int IndexedTriangle::edgeSlot(int a, int b) const
{
    const std::uint32_t ua = static_cast<std::uint32_t>(a);
    const std::uint32_t ub = static_cast<std::uint32_t>(b);
    if (samePair(i0, i1, ua, ub))
        return 0;
    // Tested before slot 1, which matters for a repeated corner: with corners 5, 5, 7 the edge {5,
    // 7} gives 2.
    if (samePair(i0, i2, ua, ub))
        return 2;
    if (samePair(i1, i2, ua, ub))
        return 1;
    return -1;
}
