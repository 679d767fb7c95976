/*
 * Grows, tests and transforms an axis-aligned box. The corners mean something only once m_empty is
 * false, so the tests and transformUsing check that flag first, and new points enter through
 * expand.
 */
#include "host/MBoundingBox.h"

#include "host/MMatrix.h"

#include <algorithm>

MBoundingBox::MBoundingBox(const MPoint& a, const MPoint& b)
{
    expand(a);
    expand(b);
}

void MBoundingBox::expand(const MPoint& p)
{
    if (m_empty) {
        m_min = m_max = MPoint(p.x, p.y, p.z);
        m_empty = false;
        return;
    }
    m_min = MPoint(std::min(m_min.x, p.x), std::min(m_min.y, p.y), std::min(m_min.z, p.z));
    m_max = MPoint(std::max(m_max.x, p.x), std::max(m_max.y, p.y), std::max(m_max.z, p.z));
}

void MBoundingBox::expand(const MBoundingBox& box)
{
    if (box.m_empty)
        return;
    expand(box.m_min);
    expand(box.m_max);
}

bool MBoundingBox::contains(const MPoint& p) const
{
    return !m_empty && p.x >= m_min.x && p.x <= m_max.x && p.y >= m_min.y && p.y <= m_max.y && p.z >= m_min.z &&
           p.z <= m_max.z;
}

bool MBoundingBox::intersects(const MBoundingBox& b, double tol) const
{
    if (m_empty || b.m_empty)
        return false;
    // Two boxes meet when their ranges overlap on every axis. In x, [0, 1] and [1.5, 2] meet with
    // tolerance 0.5, as 1.5 <= 1 + 0.5.
    return m_min.x <= b.m_max.x + tol && b.m_min.x <= m_max.x + tol && m_min.y <= b.m_max.y + tol &&
           b.m_min.y <= m_max.y + tol && m_min.z <= b.m_max.z + tol && b.m_min.z <= m_max.z + tol;
}

MBoundingBox& MBoundingBox::transformUsing(const MMatrix& m)
{
    if (m_empty)
        return *this;
    MBoundingBox out;
    // The bits of i pick the corner: i = 5 (binary 101) takes max x, min y, max z.
    for (int i = 0; i < 8; ++i) {
        const MPoint corner((i & 1) ? m_max.x : m_min.x, (i & 2) ? m_max.y : m_min.y, (i & 4) ? m_max.z : m_min.z);
        MPoint p = corner * m;
        out.expand(p.cartesianize());
    }
    return *this = out;
}

MPoint MBoundingBox::center() const
{
    return MPoint((m_min.x + m_max.x) * 0.5, (m_min.y + m_max.y) * 0.5, (m_min.z + m_max.z) * 0.5);
}
