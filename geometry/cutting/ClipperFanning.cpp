// Crossing faces whose corners stray from one plane, cut as the fan
// triangles they stand for (Clipper::fanStrayCrossingFaces).
//
// The re-forming of a crossing face keeps its corners above the plane and
// joins the two split points with one straight chord, which is the cut of
// the face only when the face is planar. A quad folded along its diagonal is
// read by every volume, mass and fan-normal computation as its triangles
// (corner 0, k, k + 1); cut as one polygon, its kept part is a polygon whose
// own fan no longer follows that fold, and the chord does not follow the
// bend of the section, so the shards of such a face add up to another
// solid. Cut triangle by triangle, every part is planar and the shards add
// up to the solid the face stands for.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "geometry/cutting/Clipper.h"
#include "geometry/mesh/ZYKmesh.h"

namespace {

// A face strays from its plane when a corner lies farther from the plane
// through its first corner (normal: its Newell vector) than this share of
// the face's reach from that corner. The merged faces of a convex hull
// stray by up to about 1e-6 of their size and stay whole; an artist's
// twisted quad strays by a percent or more.
constexpr double kStrayShare = 1e-4;

bool straysFromPlane(const DFmeshFace& face, const Mgc::MgcVector3* positions)
{
    const std::uint32_t n = face.numVertices;
    // A cap face is made in a cutting plane.
    if (n < 4 || face.vertexIndices == nullptr || (face.flags & kFaceFlagCap) != 0) {
        return false;
    }
    const std::uint32_t* corners = face.vertexIndices;
    const Mgc::MgcVector3& first = positions[corners[0]];
    Mgc::MgcVector3 newell;
    for (std::uint32_t k = 1; k + 1 < n; ++k) {
        newell += (positions[corners[k]] - first).Cross(positions[corners[k + 1]] - first);
    }
    double reach = 0.0;
    for (std::uint32_t k = 1; k < n; ++k) {
        reach = std::max(reach, (positions[corners[k]] - first).SquaredLength());
    }
    const double newellSquared = newell.SquaredLength();
    // A face without area has no plane to stray from: it is left as it is.
    if (!(newellSquared > 0.0) || !(reach > 0.0)) {
        return false;
    }
    // |unit newell . d| > share * sqrt(reach), squared and without the
    // division.
    const double limit = (kStrayShare * kStrayShare) * newellSquared * reach;
    for (std::uint32_t k = 1; k < n; ++k) {
        const double height = newell.Dot(positions[corners[k]] - first);
        if (height * height > limit) {
            return true;
        }
    }
    return false;
}

}  // namespace

void Clipper::fanStrayCrossingFaces()
{
    fannedFaces_ = false;
    std::uint32_t extra = 0;
    for (const std::uint32_t f : crossingFaces_) {
        if (straysFromPlane(faces[f], vertices.data())) {
            extra += faces[f].numVertices - 3;
        }
    }
    if (extra == 0) {
        return;
    }
    fannedFaces_ = true;
    ensureFaceCapacity(numFaces + extra);
    faceOnOneSide_.resize(numFaces + extra, 0);
    const std::vector<std::uint32_t> listed = crossingFaces_;
    crossingFaces_.clear();
    crossingCorners_ = 0;
    std::vector<std::uint32_t> newCrossing;

    // Each triangle's normal is its own (the fan normal the write-back
    // compares with it), the face's where the triangle has no area.
    const auto triangleNormal = [this](const DFmeshFace& t, const Mgc::MgcVector3& fallback) {
        const Mgc::MgcVector3& p0 = vertices[t.vertexIndices[0]];
        const Mgc::MgcVector3& p1 = vertices[t.vertexIndices[1]];
        const Mgc::MgcVector3& p2 = vertices[t.vertexIndices[2]];
        const Mgc::MgcVector3 z = (p1 - p0).Cross(p2 - p1);
        const double length = z.Length();
        return length > 0.0 ? z / length : fallback;
    };
    // A triangle settled as the edge table's build settles any face.
    const auto settle = [this](std::uint32_t t, std::vector<std::uint32_t>& crossing) {
        const bool oneSide = liesOnOneSide(faces[t]);
        faceOnOneSide_[t] = oneSide ? 1 : 0;
        if (oneSide) {
            settleOneSided(t);
        } else {
            crossing.push_back(t);
        }
    };

    for (const std::uint32_t f : listed) {
        if (!straysFromPlane(faces[f], vertices.data())) {
            crossingFaces_.push_back(f);
            continue;
        }
        const std::uint32_t n = faces[f].numVertices;
        const unsigned extraSets =
            (faces[f].flags & kFaceFlagMultiUV) != 0 && faces[f].numUVSets > 1 ? faces[f].numUVSets - 1u : 0u;
        // Triangles (0, k, k + 1) for k >= 2 go to new faces; the face keeps
        // its first three corners, the triangle (0, 1, 2).
        for (std::uint32_t k = 2; k + 1 < n; ++k) {
            const std::uint32_t slot = numFaces++;
            const DFmeshFace& face = faces[f];
            DFmeshFace& t = faces[slot];
            t.clear();
            face.copyTo(t, n + 2);
            const std::uint32_t from[3] = {0, k, k + 1};
            for (unsigned c = 0; c < 3; ++c) {
                t.vertexIndices[c] = face.vertexIndices[from[c]];
                if (t.uvIndices != nullptr && face.uvIndices != nullptr) {
                    t.uvIndices[c] = face.uvIndices[from[c]];
                }
                for (unsigned s = 0; s < extraSets; ++s) {
                    if (t.extraUVIndices[s] != nullptr && face.extraUVIndices[s] != nullptr) {
                        t.extraUVIndices[s][c] = face.extraUVIndices[s][from[c]];
                    }
                }
            }
            t.numVertices = 3;
            t.numEdges = 0;
            t.alive = face.alive;
            t.normal = triangleNormal(t, face.normal);
            settle(slot, newCrossing);
        }
        DFmeshFace& face = faces[f];
        face.numVertices = 3;
        face.numEdges = 0;
        face.normal = triangleNormal(face, face.normal);
        settle(f, crossingFaces_);
    }
    crossingFaces_.insert(crossingFaces_.end(), newCrossing.begin(), newCrossing.end());
    for (const std::uint32_t f : crossingFaces_) {
        crossingCorners_ += faces[f].numVertices;
    }
}
