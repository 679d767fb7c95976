/*
 * Pins how IndexedTriangle maps vertex numbers to corner slots and vertex pairs to edge slots.
 */
#include "geometry/mesh/IndexedTriangle.h"

#include <gtest/gtest.h>

TEST(IndexedTriangle, FindsCornerAndEdgeSlots)
{
    IndexedTriangle t;
    t.i0 = 7;
    t.i1 = 3;
    t.i2 = 9;
    EXPECT_EQ(t.vertexSlot(7), 0);
    EXPECT_EQ(t.vertexSlot(3), 1);
    EXPECT_EQ(t.vertexSlot(9), 2);
    EXPECT_EQ(t.vertexSlot(4), -1);

    struct Case {
        int a, b, slot;
    };
    // Edge k joins corners k and k + 1, wrapping round, in either order: 9 and 7 give 2. A
    // repeated vertex gives -1.
    const Case cases[] = {{7, 3, 0}, {3, 7, 0}, {3, 9, 1}, {9, 3, 1}, {9, 7, 2}, {7, 9, 2}, {7, 7, -1}, {1, 2, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(t.edgeSlot(c.a, c.b), c.slot) << c.a << "," << c.b;
}
