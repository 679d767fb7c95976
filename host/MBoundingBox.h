#pragma once

#include "host/MPoint.h"

class MMatrix;

// Axis-aligned box given by two corners. A default box is empty: expanding
// it by a point makes a box of that one point.
class MBoundingBox {
public:
    MBoundingBox() = default;
    // The box spanned by two corners (their order does not matter).
    MBoundingBox(const MPoint& corner1, const MPoint& corner2);

    bool isEmpty() const { return m_empty; }
    void clear()
    {
        m_empty = true;
        m_min = m_max = MPoint();
    }
    void expand(const MPoint& p);
    void expand(const MBoundingBox& box);
    bool contains(const MPoint& p) const;
    bool intersects(const MBoundingBox& box, double tolerance = 0.0) const;
    // Replaces the box with the box of its eight transformed corners.
    MBoundingBox& transformUsing(const MMatrix& m);

    MPoint min() const { return m_min; }
    MPoint max() const { return m_max; }
    MPoint center() const;
    double width() const { return m_empty ? 0.0 : m_max.x - m_min.x; }
    double height() const { return m_empty ? 0.0 : m_max.y - m_min.y; }
    double depth() const { return m_empty ? 0.0 : m_max.z - m_min.z; }

private:
    MPoint m_min, m_max;
    bool m_empty = true;
};
