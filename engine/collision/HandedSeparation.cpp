/*
 * Keeps the last separation computed for a pair and hands it back only while the inputs it was
 * computed from are unchanged. Handing over snapshots both meshes' placements and edge records.
 * Asking compares them with the present state and returns the number only if everything matches.
 * Each thread has one note and its own counter, so a result must be asked for on the thread that
 * stored it, before another replaces it.
 */
#include "engine/collision/HandedSeparation.h"

#include <cstring>

#include "geometry/bounds/BVmesh.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/ZYKmesh.h"

using Mgc::MgcVector3;

namespace {

// One mesh's placement as a hull separation reads it.
struct PlacementCopy {
    const ZYKmesh* mesh = nullptr;
    const MgcVector3* vertexArray = nullptr;
    const MgcVector3* normalArray = nullptr;
    const MeshFace* faceArray = nullptr;
    uint32_t vertices = 0;
    uint32_t faces = 0;
    MgcVector3 centre;
    MgcVector3 points[kHandedVertices];
    MgcVector3 normals[kHandedFaces];

    static bool fits(const ZYKmesh* m)
    {
        // The copies have fixed room, so a mesh above either limit is refused here; take() itself
        // checks nothing.
        return m && m->worldVertices && m->worldFaceNormals && m->numVertices <= kHandedVertices &&
               m->numFaces <= kHandedFaces;
    }

    void take(const ZYKmesh* m)
    {
        mesh = m;
        vertexArray = m->worldVertices;
        normalArray = m->worldFaceNormals;
        faceArray = m->faces;
        vertices = m->numVertices;
        faces = m->numFaces;
        centre = m->worldCenter;
        std::memcpy(static_cast<void*>(points), m->worldVertices, sizeof(MgcVector3) * vertices);
        std::memcpy(static_cast<void*>(normals), m->worldFaceNormals, sizeof(MgcVector3) * faces);
    }

    bool holds(const ZYKmesh* m) const
    {
        // The order matters: a null mesh fails the first test before it is dereferenced, and the
        // counts are matched before they size the comparisons. Comparing bytes is stricter than
        // comparing numbers: 0.0 against -0.0 counts as a change.
        return mesh == m && vertexArray == m->worldVertices && normalArray == m->worldFaceNormals &&
               faceArray == m->faces && vertices == m->numVertices && faces == m->numFaces &&
               std::memcmp(&centre, &m->worldCenter, sizeof(MgcVector3)) == 0 &&
               std::memcmp(points, m->worldVertices, sizeof(MgcVector3) * vertices) == 0 &&
               std::memcmp(normals, m->worldFaceNormals, sizeof(MgcVector3) * faces) == 0;
    }
};

// A mesh wrapper's edge records as the separation read them.
struct EdgeRecords {
    const BVmesh* wrapper = nullptr;
    const connect_edge* edges = nullptr;
    uint32_t count = 0;

    void take(const BVmesh* w)
    {
        wrapper = w;
        edges = w->edges;
        count = w->numEdges;
    }

    // Compares the array's address and length, not the edges' contents, so edges rewritten in
    // place go unnoticed.
    bool holds(const BVmesh* w) const { return wrapper == w && edges == w->edges && count == w->numEdges; }
};

struct Note {
    const ContactPair* pair = nullptr;
    double separation = 0.0;
    EdgeRecords edgesA;
    EdgeRecords edgesB;
    PlacementCopy a;
    PlacementCopy b;
};

thread_local Note note;
thread_local int64_t handedOver = 0;

}  // namespace

void handOverSeparation(const ContactPair* pair, const BVmesh* a, const BVmesh* b, double separation)
{
    if (!separationNotesEnabled || !pair || !a || !b || !PlacementCopy::fits(a->mesh) ||
        !PlacementCopy::fits(b->mesh)) {
        // Clearing the pair alone voids the note, so an older result cannot outlive a refused one.
        note.pair = nullptr;
        return;
    }
    note.pair = pair;
    note.separation = separation;
    note.edgesA.take(a);
    note.edgesB.take(b);
    note.a.take(a->mesh);
    note.b.take(b->mesh);
}

void dropHandedSeparation()
{
    note.pair = nullptr;
}

bool handedSeparation(const ContactPair* pair, const BVmesh* a, const BVmesh* b, double& separation)
{
    // A matching non-null pair means both snapshots were taken. Swapping a and b fails the match
    // unless they are the same wrapper, and on failure `separation` is left untouched. A hit does
    // not use up the note, so it can be asked for again.
    if (!pair || note.pair != pair || !note.edgesA.holds(a) || !note.edgesB.holds(b) || !note.a.holds(a->mesh) ||
        !note.b.holds(b->mesh))
        return false;
    separation = note.separation;
    ++handedOver;
    return true;
}

int64_t separationsHandedOver()
{
    return handedOver;
}
