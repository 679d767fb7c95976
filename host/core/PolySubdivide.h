#pragma once

#include "host/MPxNode.h"
#include "host/MStatus.h"
#include "host/core/MeshGeometry.h"

#include <string>
#include <vector>

namespace zykhost {

// Faces made from each face that was subdivided: `faces[i]` came from the
// i-th listed face; the first entry is the listed face's own index.
struct SubdivisionResult {
    std::vector<std::vector<int>> faces;
};

// Subdivides the listed faces `divisions` times. One division splits a face
// of n corners into n quads around its centroid: corner i, the midpoint of
// the side after it, the centroid, the midpoint of the side before it (the
// winding is kept). A neighbouring face that shares a split side gets the
// midpoint inserted into its loop, so the surface stays closed.
//
// Face order: a split face keeps its index for its first quad; the other
// quads are appended. Per-face blind data is copied to the new faces; UVs of
// new corners are the means of the UVs they lie between (none when one is
// missing); colours of new vertices likewise; a hard side gives hard halves.
// Refuses (mesh unchanged) faces out of range, holed faces, divisions
// outside 0..kMaxDivisions, and a result of more than kMaxSubdividedFaces
// faces.
MStatus subdivideFaces(MeshGeometry& mesh, const std::vector<int>& faces, int divisions,
                       SubdivisionResult* result = nullptr);
constexpr int kMaxDivisions = 4;
constexpr long kMaxSubdividedFaces = 1000000;

// Face indices as the "faceList" text of the history node ("0 3 5").
std::string subdivideFaceListText(const std::vector<int>& faces);

// The history node that polySubdivideFacet leaves before a mesh (host type
// number 423, type name "polySubdFace"): "inputPolymesh" in, "output" out,
// with the storable "divisions" and "faceList" (face indices as text,
// "0 3 5") it applies.
class SubdivideFacetNode : public MPxNode {
public:
    static MObject inputPolymesh, output, divisions, faceList;
    static void* creator();
    static MStatus initialize();
    MStatus compute(const MPlug& plug, MDataBlock& block) override;
};

constexpr unsigned int kSubdivideFacetTypeId = 0x480040;
// Registers the node type (once per process; the type has no owner).
void registerSubdivideFacetType();

}  // namespace zykhost
