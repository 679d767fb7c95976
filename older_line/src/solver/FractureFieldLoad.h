#pragma once
// Field forces on the parts of a fracture body, and joints broken by the
// load they put on it (older line only).
//
// The samples of a fracture body are in the order of FieldSampleOrder.h.

#include "host/MArrays.h"
#include "host/MObject.h"

class FractureBody;
class FractureBodyNode;

// Queries the field at every sample of the arrays (which may hold the
// samples of other fracture bodies too) and adds the forces at the fracture
// body's own samples, from `index` on, into `forces`; advances `index` past
// them. Each child fracture body queries the field again. Forces the field
// did not give, or entries past the end of `forces`, are skipped.
void sampleFieldVectors(const MObject& field, FractureBody& body, const MVectorArray& positions,
                        const MVectorArray& velocities, const MDoubleArray& masses, MVectorArray& forces,
                        unsigned& index, float dt);

// Breaks the joints of the node's fracture body that the field load exceeds:
// load = max(|external force|^2, |external torque|^2) x inverse mass x 1e-10;
// every active joint that breaks by force with a tolerance below the load is
// deactivated, then the body is split along them once and the world replaces
// the split bodies. Nothing happens while both squared lengths are below
// 1e-10.
void applyFieldSamples(FractureBodyNode& node);
