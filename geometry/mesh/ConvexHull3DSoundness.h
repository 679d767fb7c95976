#pragma once
// Whether a hull holds what a hull must: a closed surface around every
// input point. Checks the output of convexHull3D and of its cuttable form.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "geometry/math/MgcVector3.h"

namespace convex_hull {

// How far an input point may lie in front of a face plane of a sound hull,
// as a share of the widest extent of the input along the axes. Ten times
// the distance tolerance of a unit set: the visibility test is an angle,
// and a random cloud has corners up to about 9e-5 of its width in front of
// a face.
constexpr double kSoundHullReach = 1e-4;

// Every directed edge (from << 32 | to) of a surface, each once per face
// running it: true when each is run once and its reverse once too (every
// edge shared by exactly two faces in opposite directions). Sorts `edges`.
// False for no edges.
bool isClosedSurface(std::vector<uint64_t>& edges);

// A face plane: a point on it and its unit outward normal.
struct SoundnessPlane {
    Mgc::MgcVector3 corner;
    Mgc::MgcVector3 normal;
};

// Whether every one of `count` points lies no more than kSoundHullReach of
// their widest extent in front of every plane: (p - corner)·normal <= that
// reach. The points are sorted into a tree of boxes once, and a box lying
// clearly behind a plane is passed over whole; the points of the others are
// tested one by one. May throw std::bad_alloc.
bool pointsWithinPlanes(const Mgc::MgcVector3* points, uint32_t count, const std::vector<SoundnessPlane>& planes);

// A hull (a ZYKmesh or a ZYK_DFmesh) is sound when its surface is closed
// and no input point lies more than kSoundHullReach of the input's widest
// extent in front of any face plane (through the face's first corner, along
// its normal). May throw std::bad_alloc.
template <class Mesh>
bool isSoundHull(const Mesh& hull, const Mgc::MgcVector3* points, uint32_t count)
{
    if (hull.numFaces == 0 || count == 0)
        return false;
    std::vector<uint64_t> edges;
    std::vector<SoundnessPlane> planes;
    planes.reserve(hull.numFaces);
    for (uint32_t f = 0; f < hull.numFaces; ++f) {
        const auto& face = hull.faces[f];
        for (uint32_t k = 0; k < face.numVertices; ++k) {
            const uint32_t from = face.vertexIndices[k];
            const uint32_t to = face.vertexIndices[k + 1 == face.numVertices ? 0 : k + 1];
            if (from >= hull.numVertices || to >= hull.numVertices)
                return false;
            edges.push_back(static_cast<uint64_t>(from) << 32 | to);
        }
        planes.push_back({hull.vertices[face.vertexIndices[0]], hull.faceNormals[f]});
    }
    return isClosedSurface(edges) && pointsWithinPlanes(points, count, planes);
}

// How far behind face f's plane (through its first corner, along its
// normal) the hull reaches: the greatest depth of any corner.
template <class Mesh>
double depthBehindFace(const Mesh& hull, uint32_t f)
{
    const Mgc::MgcVector3& normal = hull.faceNormals[f];
    const Mgc::MgcVector3& corner = hull.vertices[hull.faces[f].vertexIndices[0]];
    double deepest = 0.0;
    for (uint32_t v = 0; v < hull.numVertices; ++v)
        deepest = std::max(deepest, -(hull.vertices[v] - corner).Dot(normal));
    return deepest;
}

// Whether a hull spans a volume: some corner lies more than `tolerance`
// behind some face plane. The side faces of a thin hull always have one, so
// this tells a hull from a flat polygon, not a thick set from a thin one.
template <class Mesh>
bool spansVolume(const Mesh& hull, double tolerance)
{
    for (uint32_t f = 0; f < hull.numFaces; ++f)
        if (depthBehindFace(hull, f) > tolerance)
            return true;
    return false;
}

// Whether a hull is thicker than `tolerance` across every face: for each
// face some corner lies more than `tolerance` behind its plane. A hull of
// points flat within the tolerance is not, whichever way it lies.
template <class Mesh>
bool thickAcrossEveryFace(const Mesh& hull, double tolerance)
{
    for (uint32_t f = 0; f < hull.numFaces; ++f)
        if (!(depthBehindFace(hull, f) > tolerance))
            return false;
    return hull.numFaces > 0;
}

}  // namespace convex_hull
