#pragma once

#include <cstdint>

#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/math/NodeList.h"
#include "geometry/mesh/ZYK_DFmesh.h"

// Growable list form of a ZYK_DFmesh: every array becomes a NodeList, so
// vertices, UVs, normals and faces are added one at a time. The record owns
// its lists; it never owns the faces its face list points to (they live in
// the ZYK_DFmesh it was built from, or wherever their maker keeps them, and
// are released by that maker after the last list mesh pointing to them).
class ZYK_DMesh {
public:
    ZYK_DMesh();
    // The list form of `mesh` (null gives an empty record). The face list
    // points into mesh's face array, so mesh must outlive this record.
    explicit ZYK_DMesh(const ZYK_DFmesh* mesh);
    ZYK_DMesh(const ZYK_DMesh& other);
    ZYK_DMesh& operator=(const ZYK_DMesh& other);
    ~ZYK_DMesh() = default;

    NodeList<DFmeshFace*> faces;
    NodeList<Mgc::MgcVector3> vertices;
    NodeList<Mgc::MgcVector3> worldVertices;
    NodeList<Mgc::MgcVector3> uvs;                      // (u, v, 0) of UV set 0
    NodeList<Mgc::MgcVector3> extraUVs[kExtraUVSlots];  // set k in extraUVs[k-1]
    NodeList<Mgc::MgcVector3> faceNormals;
    NodeList<Mgc::MgcVector3> worldFaceNormals;
    Mgc::MgcVector3 center;
    Mgc::MgcVector3 worldCenter;
    double radius;
    double worldRadius;
    Mgc::MgcMatrix3 rotation;
    Mgc::MgcVector3 translation;
    Mgc::MgcVector3 scale;
    std::int32_t numPieces;
    std::uint32_t numUVSets;
    std::uint16_t shardId;
    std::uint16_t flags;  // kFaceFlagMultiUV: more than one UV set
};

// Deletes every face record the face list points to and empties the list.
// Only for list meshes whose faces were made one by one with `new`, such as
// the results of face subdivision.
void destroyDMeshFaces(ZYK_DMesh& mesh);
