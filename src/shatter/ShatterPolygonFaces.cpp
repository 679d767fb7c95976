/*
 * Turns a host polygon into corner lists for engine faces. The mesh reader first sums
 * engineFaceCount to size its record and then fills it from engineFaceCorners, so both must agree
 * on the isHoled test and the triangle count.
 */
#include "src/shatter/ShatterPolygonFaces.h"

#include <algorithm>

namespace {

// The position of `vertex` in the polygon's vertex list, -1 when absent.
int polygonCornerOf(const MIntArray& vertexIds, int vertex)
{
    for (unsigned int c = 0; c < vertexIds.length(); ++c)
        if (vertexIds[c] == vertex)
            return static_cast<int>(c);
    return -1;
}

}  // namespace

std::uint32_t engineFaceCount(MItMeshPolygon& polygon)
{
    int triangles = 1;
    if (polygon.isHoled())
        polygon.numTriangles(triangles);
    return static_cast<std::uint32_t>(std::max(triangles, 0));
}

std::vector<std::vector<int>> engineFaceCorners(MItMeshPolygon& polygon, const MIntArray& vertexIds)
{
    std::vector<std::vector<int>> faces;
    if (!polygon.isHoled()) {
        std::vector<int> corners(vertexIds.length());
        // Corners are positions in the polygon, not mesh vertex numbers, so a quad gives 0, 1, 2,
        // 3.
        for (unsigned int c = 0; c < vertexIds.length(); ++c)
            corners[c] = static_cast<int>(c);
        faces.push_back(corners);
        return faces;
    }
    int triangles = 0;
    polygon.numTriangles(triangles);
    for (int t = 0; t < triangles; ++t) {
        MPointArray points;
        MIntArray triangle;
        // A triangle that cannot be read stays -1, -1, -1 and is still added, keeping the number
        // of faces equal to the count.
        std::vector<int> corners(3, -1);
        if (polygon.getTriangle(t, points, triangle))
            for (int k = 0; k < 3; ++k)
                corners[k] = polygonCornerOf(vertexIds, triangle[k]);
        faces.push_back(corners);
    }
    return faces;
}
