#pragma once
// A hull separation (HullSeparation.h) that a pair test measured, handed to
// the contacts of the same pair. Detection asks for a pair's contacts right
// after its test finds that the pair meets, and the contacts of two hulls
// that the test let through as touching often need the very separation the
// test measured: hullSeparation(meshA, meshB, kTolerance) of the same
// meshes at the same placement, which is the same value.
//
// Each thread keeps one note. It holds a copy of what the separation was
// worked out from that may change with a placement (both meshes' world
// vertices, world face normals and world centres, with the arrays and
// counts they came in), and is taken only while all of it is as copied,
// bit for bit. Meshes of more than kHandedVertices vertices or
// kHandedFaces faces are not noted.

#include <cstdint>

class BVmesh;
class ContactPair;

inline constexpr uint32_t kHandedVertices = 16;
inline constexpr uint32_t kHandedFaces = 16;

// Whether pair tests note their separations at all. Always on but for tests
// that compare runs with and without the notes (which must be the same bit
// for bit).
inline thread_local bool separationNotesEnabled = true;

// Notes `separation` as measured for the pair's meshes a and b at their
// present placement, in place of the thread's last note (which is dropped
// when the meshes are too large to note).
void handOverSeparation(const ContactPair* pair, const BVmesh* a, const BVmesh* b, double separation);

// Drops the thread's note.
void dropHandedSeparation();

// True, with the noted separation, when the thread's note is of this pair
// and these meshes and their placement is still the noted one.
bool handedSeparation(const ContactPair* pair, const BVmesh* a, const BVmesh* b, double& separation);

// Notes the calling thread has handed over so far (each a separation not
// worked out again).
int64_t separationsHandedOver();
