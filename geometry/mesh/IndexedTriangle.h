#pragma once

#include <cstdint>

// A triangle by vertex indices, with a leading word that its operations do
// not read.
struct IndexedTriangle {
    std::uint32_t tag = 0;
    std::uint32_t i0 = 0;
    std::uint32_t i1 = 0;
    std::uint32_t i2 = 0;

    // Corner slot (0, 1, 2) holding `vertex`, or -1.
    int vertexSlot(int vertex) const;

    // Edge slot of the edge {a, b} in either direction: 0 for (i0, i1), 1 for
    // (i1, i2), 2 for (i2, i0); -1 when the triangle has no such edge.
    int edgeSlot(int a, int b) const;
};
