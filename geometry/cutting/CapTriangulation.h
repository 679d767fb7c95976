#pragma once
// Polygon routines of the cap code: the point-to-segment distance that finds
// a cap loop's deepest corner, and the fan split that cuts a polygon into
// faces below a corner limit.

#include <cstdint>

#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"

// Squared distance from P to the segment A-B; t receives the parameter of
// the closest point (0 at A, 1 at B). A segment with |B - A|^2 < 1e-5 counts
// as the point A (t = 0).
double distanceSq_point2seg(const Mgc::MgcVector3& P, const Mgc::MgcVector3& A, const Mgc::MgcVector3& B, double& t);

// distanceSq_point2seg for many points and one segment: the segment's terms
// are made once, every distance by the same arithmetic.
class SegmentDistanceSq {
public:
    SegmentDistanceSq(const Mgc::MgcVector3& A, const Mgc::MgcVector3& B)
        : A_(A), B_(B), d_(B - A), lengthSq_(d_.Dot(d_))
    {}

    double operator()(const Mgc::MgcVector3& P, double& t) const
    {
        if (lengthSq_ < kShortSegmentSq) {
            t = 0.0;
            return (P - A_).SquaredLength();
        }
        t = (P - A_).Dot(d_) / lengthSq_;
        Mgc::MgcVector3 closest;
        if (t < 0.0) {
            t = 0.0;
            closest = A_;
        } else if (t > 1.0) {
            t = 1.0;
            closest = B_;
        } else {
            closest = A_ + t * d_;
        }
        return (P - closest).SquaredLength();
    }

private:
    static constexpr double kShortSegmentSq = 1e-5;

    Mgc::MgcVector3 A_;
    Mgc::MgcVector3 B_;
    Mgc::MgcVector3 d_;
    double lengthSq_;
};

// Fan split of the polygon (apex, corners[0 .. n-1]). While the polygon has
// more than limit - 1 corners it is halved: corners[0 .. n/2-1] with the apex
// are split on their own, and the rest goes on from corners[n/2-1] (the two
// halves share that corner); below the first level the limit is 32, so every
// face has at most 31 corners. Faces are written at faces[faceCount] on,
// each with alive 1 and an empty edge list; faceCount grows by the number
// written. A polygon of fewer than three corners writes nothing. The caller
// provides room for splitLargeFaceCount(n, limit) faces.
//
// DFmeshFace, corners only: one UV set, flag bit 1 (cap face) set.
void splitLargeFace(std::uint32_t apex, const std::uint32_t* corners, std::uint32_t n, DFmeshFace* faces,
                    std::uint32_t& faceCount, std::uint32_t limit);
// DFmeshFace with a parallel UV list (apex UV, then the corners' UVs).
void splitLargeFace(std::uint32_t apex, std::uint32_t apexUV, const std::uint32_t* corners,
                    const std::uint32_t* cornerUVs, std::uint32_t n, DFmeshFace* faces, std::uint32_t& faceCount,
                    std::uint32_t limit);
// MeshFace, corners only: flags := 1. The limit is capped at 33 so that a
// face never exceeds the record's 32 corners.
void splitLargeFace(std::uint32_t apex, const std::uint32_t* corners, std::uint32_t n, MeshFace* faces,
                    std::uint32_t& faceCount, std::uint32_t limit);
// MeshFace with UVs; flags are not written.
void splitLargeFace(std::uint32_t apex, std::uint32_t apexUV, const std::uint32_t* corners,
                    const std::uint32_t* cornerUVs, std::uint32_t n, MeshFace* faces, std::uint32_t& faceCount,
                    std::uint32_t limit);
// Number of faces splitLargeFace writes for n rim corners and the limit.
std::uint32_t splitLargeFaceCount(std::uint32_t n, std::uint32_t limit);
