#pragma once
// A solid of a polygon soup (the organic example meshes), for the test
// mesh makers.

#include <cstdint>
#include <vector>

#include "examples/zyksim/OrganicMesh.h"
#include "support/TestMeshes.h"

namespace support {

inline Solid solidOf(const organic::PolygonSoup& soup)
{
    Solid solid;
    for (const auto& p : soup.points)
        solid.points.push_back(Mgc::MgcVector3(p[0], p[1], p[2]));
    for (const auto& f : soup.faces)
        solid.faces.push_back(std::vector<std::uint32_t>(f.begin(), f.end()));
    return solid;
}

}  // namespace support
