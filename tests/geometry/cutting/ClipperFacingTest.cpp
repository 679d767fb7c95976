#include "geometry/cutting/ClipperFacing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <vector>

#include "geometry/cutting/CapSection.h"

using Mgc::MgcVector3;

namespace {

DFmeshFace faceOf(const std::vector<std::uint32_t>& corners)
{
    DFmeshFace face;
    face.resize(static_cast<unsigned>(corners.size()), 1);
    for (std::size_t k = 0; k < corners.size(); ++k)
        face.vertexIndices[k] = corners[k];
    face.numVertices = static_cast<std::uint32_t>(corners.size());
    face.alive = 1;
    return face;
}

}  // namespace

TEST(ClipperFacing, KeepsFacesWithThreeDistinctKeptCornersAndWindsThemByTheirAreaVector)
{
    // Vertices 0-5 are source vertices (4 dropped), 6 to 9 split points;
    // 10 and up do not exist. Vertex 5 lies nearly in the plane of 0, 1, 2,
    // so that the reference below meets some area vectors almost square on.
    // The triangle 0, 8, 9 has an area vector whose rounded sums depend on
    // the corner the sum starts from and on the order of its edges.
    const std::vector<MgcVector3> positions = {{0, 0, 0},    {1, 0, 0},         {0, 1, 0},   {1, 1, 1e-9},
                                               {5, 5, 5},    {0.3, 0.7, 1e-12}, {2, 0.5, 0}, {0.5, 2, -1e-3},
                                               {0, 1, 1e-9}, {1, 2, 1e-9}};
    const std::vector<std::uint8_t> kept = {1, 1, 1, 1, 0, 1};
    const clipper_facing::KeptCorners in{positions.data(), kept.data(), 10, 6};
    struct Case {
        std::vector<std::uint32_t> corners;
        bool kept;
    };
    const Case cases[] = {
        {{0, 1, 2}, true},       {{2, 1, 0}, true},    {{0, 1, 3}, true},     {{1, 3, 5}, true},
        {{6, 7, 0}, true},       {{5, 6, 7}, true},    {{0, 4, 2}, false},    {{0, 1, 10}, false},
        {{11, 1, 2}, false},     {{0, 0, 2}, false},   {{0, 2, 2}, false},    {{1, 2, 1}, false},
        {{0, 1, 2, 3}, true},    {{0, 0, 1, 2}, true}, {{0, 1, 4, 2}, false}, {{0, 1, 0, 1}, false},
        {{3, 5, 1, 6, 7}, true}, {{0, 1}, false},      {{0, 8, 9}, true},     {{8, 9, 0}, true},
        {{9, 0, 8}, true},       {{9, 8, 0}, true},
    };
    const MgcVector3 fixedReferences[] = {{0, 0, 1}, {0, 0, -1}, {1e-6, -1e-6, 1e-15}, {0.3, -0.2, 0.0}};
    for (const Case& c : cases) {
        const DFmeshFace face = faceOf(c.corners);
        // Besides the fixed references, six square to the face's own area
        // vector A: their dot with A is exactly zero, so the face must come
        // out unreversed; a sum that differs from A in any bit gives a
        // negative dot with at least one of them.
        const MgcVector3 A = face.numVertices >= 3 && c.kept
                                 ? polygonAreaVector(face.vertexIndices, face.numVertices, positions.data())
                                 : MgcVector3();
        std::vector<MgcVector3> references(std::begin(fixedReferences), std::end(fixedReferences));
        const MgcVector3 square[] = {{A.y, -A.x, 0}, {-A.y, A.x, 0}, {0, A.z, -A.y},
                                     {0, -A.z, A.y}, {A.z, 0, -A.x}, {-A.z, 0, A.x}};
        if (c.kept)
            references.insert(references.end(), std::begin(square), std::end(square));
        for (std::size_t r = 0; r < references.size(); ++r) {
            const MgcVector3& reference = references[r];
            bool reversed = false;
            const bool keptFace = clipper_facing::keptFacing<true>(face, reference, in, reversed);
            ASSERT_EQ(keptFace, c.kept) << c.corners.size() << " corners, first " << c.corners[0];
            if (!keptFace)
                continue;
            // The winding is that of the face's area vector, bit for bit.
            const MgcVector3 area = polygonAreaVector(face.vertexIndices, face.numVertices, positions.data());
            EXPECT_EQ(reversed, area.Dot(reference) < 0.0) << c.corners.size() << " corners, first " << c.corners[0];
            if (r >= std::size(fixedReferences)) {
                EXPECT_FALSE(reversed) << "square reference " << r << ", " << c.corners.size() << " corners, first "
                                       << c.corners[0];
            }
            // A face known to keep its corners gets the same answer unchecked.
            bool unchecked = !reversed;
            EXPECT_TRUE(clipper_facing::keptFacing<false>(face, reference, in, unchecked));
            EXPECT_EQ(unchecked, reversed);
        }
    }
}
