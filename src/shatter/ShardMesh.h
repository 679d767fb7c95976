#pragma once
// One finished shard: a host mesh made from a cut part, named after its
// source mesh and shard id, put into its shading sets (cut faces into the cut
// material's set when one is used), linked to the source's textures per UV
// set, with hard edges along creases and its pivot centred.

#include "host/MArrays.h"
#include "host/MStatus.h"
#include "host/MString.h"

class ZYK_DFmesh;

// Texture lists, one per UV set: the textures linked to that set on the source.
inline constexpr unsigned int kShardTextureLists = 8;

// The shard mesh's name: the source mesh name, "_shard" and the shard id as
// an unsigned 16-bit number.
MString shardMeshName(const MString& sourceMeshName, unsigned int shardId);

// Makes the shard. On success its transform is appended to `created` and the
// mesh's name to `names`; a part buildMeshFromZykDFmesh refuses prints
// "Unable to create mesh" with the host's status and gives kFailure.
// `sets` are the source's shading sets; each face's shading index names its
// set in them. Edges whose two faces' world normals meet at a dot product
// below 0.86 (single precision) are made hard, the others soft.
MStatus createShardMesh(const ZYK_DFmesh* part, bool newCutMaterial, const MString& sourceMeshName,
                        const MString& cutShadingGroup, const MObjectArray& sets, const MStringArray& uvSetNames,
                        const MStringArray textures[kShardTextureLists], MObjectArray& created, MStringArray& names);
