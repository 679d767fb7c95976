#pragma once
// Pose bookkeeping shared by the body nodes (rigid bodies and crackers),
// which tie their parent transform's world matrix W to their engine body's
// matrix B by an offset matrix O = W * inverse(B) (row vectors): the node's
// DAG path, the collision mesh at a time, the body's reference point moved
// to a new centre, and the parent transform's rest position.

#include "geometry/math/MgcVector3.h"
#include "host/MDagPath.h"
#include "host/MMatrix.h"
#include "host/MObject.h"
#include "host/MPlug.h"
#include "host/MTime.h"

class HardBody;
class ZYKmesh;

// The body node's DAG path; false after printing "maya error: <status>
// while: retrieven dagPath of rigid node" on standard output.
bool bodyNodeDagPath(const MObject& node, MDagPath& path);

// The collision mesh of the collision-shape node at the far end of a body
// node's collision input, the input evaluated at `time` and the mesh's
// points refreshed from the shape's input mesh; null when the input is not
// connected, or after printing `wrongNodeText` when another node type is.
ZYKmesh* refreshedCollisionMeshAt(const MPlug& collisionInput, const MTime& time, const char* wrongNodeText);

struct MovedCentre {
    Mgc::MgcVector3 centre;  // the new centre, in single precision
    MMatrix bodyInverse;     // inverse of the body's matrix with the centre as its translation
};
// Moves the body's reference point to `centre` (world, each component
// rounded to single precision; the geometry stays in place). The body's
// matrix is inverse(offsetMatrix) * W with its translation replaced by the
// centre; the caller makes its offset from the inverse returned.
MovedCentre moveBodyCentre(HardBody& body, const MMatrix& offsetMatrix, const MMatrix& W, const double (&centre)[3]);

// The body node's parent transform takes its current transformation as its
// rest position / goes back to its rest position. Nothing (after the
// failure line) without a DAG path.
void storeParentRestPosition(const MObject& bodyNode);
void resetParentToRestPosition(const MObject& bodyNode);
