#include "geometry/cutting/CapTriangulation.h"

#include <algorithm>

namespace {

// Below the first level every half is split with this limit.
constexpr std::uint32_t kFanLimit = 32;
// A MeshFace holds 32 corners: a fan face of limit - 1 corners must fit.
constexpr std::uint32_t kMeshFaceLimit = kMeshFaceMaxVertices + 1;

// Walks the fan: emit(apex-relative offset of the first rim corner, count)
// for every face, in the order the faces are written.
template <class Emit>
void walkFan(std::uint32_t offset, std::uint32_t n, std::uint32_t limit, Emit& emit)
{
    while (n > 1) {
        // n rim corners plus the apex fit when n + 1 <= limit - 1.
        if (static_cast<std::uint64_t>(n) + 2 <= limit) {
            emit(offset, n);
            return;
        }
        const std::uint32_t half = n / 2;
        walkFan(offset, half, kFanLimit, emit);
        offset += half - 1;
        n = n - half + 1;
        limit = kFanLimit;
    }
}

// One fan face into a face record with room for count + 1 corners: the
// apex, then the rim corners (UV 0 where no UV indices are given); live, no
// edges.
template <class Face>
void writeFanFace(Face& face, std::uint32_t apex, std::uint32_t apexUV, const std::uint32_t* corners,
                  const std::uint32_t* uvs, std::uint32_t count)
{
    face.vertexIndices[0] = apex;
    face.uvIndices[0] = apexUV;
    for (std::uint32_t k = 0; k < count; ++k) {
        face.vertexIndices[k + 1] = corners[k];
        face.uvIndices[k + 1] = uvs != nullptr ? uvs[k] : 0;
    }
    face.numVertices = count + 1;
    face.numEdges = 0;
    face.alive = 1;
}

void writeDF(DFmeshFace& face, std::uint32_t apex, std::uint32_t apexUV, const std::uint32_t* corners,
             const std::uint32_t* uvs, std::uint32_t count)
{
    face.release();
    face.init(static_cast<int>(count + 1), 1);
    writeFanFace(face, apex, apexUV, corners, uvs, count);
}

}  // namespace

double distanceSq_point2seg(const Mgc::MgcVector3& P, const Mgc::MgcVector3& A, const Mgc::MgcVector3& B, double& t)
{
    return SegmentDistanceSq(A, B)(P, t);
}

std::uint32_t splitLargeFaceCount(std::uint32_t n, std::uint32_t limit)
{
    std::uint32_t count = 0;
    auto emit = [&count](std::uint32_t, std::uint32_t) { ++count; };
    walkFan(0, n, limit, emit);
    return count;
}

void splitLargeFace(std::uint32_t apex, const std::uint32_t* corners, std::uint32_t n, DFmeshFace* faces,
                    std::uint32_t& faceCount, std::uint32_t limit)
{
    auto emit = [&](std::uint32_t offset, std::uint32_t count) {
        DFmeshFace& face = faces[faceCount++];
        writeDF(face, apex, 0, corners + offset, nullptr, count);
        face.flags = static_cast<std::uint16_t>(face.flags | kFaceFlagCap);
    };
    walkFan(0, n, limit, emit);
}

void splitLargeFace(std::uint32_t apex, std::uint32_t apexUV, const std::uint32_t* corners,
                    const std::uint32_t* cornerUVs, std::uint32_t n, DFmeshFace* faces, std::uint32_t& faceCount,
                    std::uint32_t limit)
{
    auto emit = [&](std::uint32_t offset, std::uint32_t count) {
        writeDF(faces[faceCount++], apex, apexUV, corners + offset, cornerUVs != nullptr ? cornerUVs + offset : nullptr,
                count);
    };
    walkFan(0, n, limit, emit);
}

void splitLargeFace(std::uint32_t apex, const std::uint32_t* corners, std::uint32_t n, MeshFace* faces,
                    std::uint32_t& faceCount, std::uint32_t limit)
{
    auto emit = [&](std::uint32_t offset, std::uint32_t count) {
        MeshFace& face = faces[faceCount++];
        writeFanFace(face, apex, 0, corners + offset, nullptr, count);
        face.flags = kFaceFlagCap;
    };
    walkFan(0, n, std::min(limit, kMeshFaceLimit), emit);
}

void splitLargeFace(std::uint32_t apex, std::uint32_t apexUV, const std::uint32_t* corners,
                    const std::uint32_t* cornerUVs, std::uint32_t n, MeshFace* faces, std::uint32_t& faceCount,
                    std::uint32_t limit)
{
    auto emit = [&](std::uint32_t offset, std::uint32_t count) {
        writeFanFace(faces[faceCount++], apex, apexUV, corners + offset,
                     cornerUVs != nullptr ? cornerUVs + offset : nullptr, count);
    };
    walkFan(0, n, std::min(limit, kMeshFaceLimit), emit);
}
