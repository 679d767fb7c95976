#pragma once
// The direction in which the jagginess tools may move one vertex of a shard,
// from the faces around it: along the cut face's normal when the vertex lies
// inside one flat cut region, within the outer surface when it lies on the
// border between a cut region and the shard's outer surface, and not at all
// where the cut region bends (three or more distinct cut normals) or where
// the outer surface around the vertex bends (two or more outer normals).

#include "host/MArrays.h"
#include "host/MVector.h"

class MFnMesh;

// Flags jaggyDirection sets for a vertex.
enum JaggyDirectionFlag : unsigned int {
    kJaggyTouchesCutFace = 1,    // a face whose "zykCutFace" value is 1 touches it
    kJaggyTouchesOtherFace = 2,  // a face with another value (0, 2 or none) touches it
    kJaggyBendsAtBorder = 4,     // both kinds touch it and the cut faces show more than one normal
};

// Normals whose dot product reaches this (0.99 as a float) count as one.
inline constexpr double kJaggySameNormalDot = static_cast<double>(0.99f);
// A border direction shorter than this after its part along the outer
// normal is taken off (the cut normal parallel to the outer one) is zero.
inline constexpr double kJaggyShortestDirection = 1e-6;

// The world-space direction of the vertex touched by `faces` (indices of the
// mesh's polygons, in the order the mesh gives them); zero when it may not
// move. `flags` receives the JaggyDirectionFlag bits.
MVector jaggyDirection(const MIntArray& faces, const MFnMesh& mesh, unsigned int& flags);

// The vector or its negation, so that its component of largest magnitude is
// not negative (ties go to the later axis: y over x, z over both).
MVector orientDominantPositive(const MVector& v);
