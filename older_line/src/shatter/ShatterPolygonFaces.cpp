// In the older line every host polygon, holed or not, becomes one engine
// face with all its vertices in polygon order.
#include "src/shatter/ShatterPolygonFaces.h"

std::uint32_t engineFaceCount(MItMeshPolygon&)
{
    return 1;
}

std::vector<std::vector<int>> engineFaceCorners(MItMeshPolygon&, const MIntArray& vertexIds)
{
    std::vector<int> corners(vertexIds.length());
    for (unsigned int c = 0; c < vertexIds.length(); ++c)
        corners[c] = static_cast<int>(c);
    return {corners};
}
