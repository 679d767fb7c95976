/*
 * Turns the parts of a fracture body into samples for a field query and hands the returned forces
 * back to them. Both walks use the same traversal, so the n-th force belongs to the n-th sample as
 * long as no part is added, removed or switched between the two calls.
 */
#include "src/solver/FieldSamples.h"

#include "engine/bodies/HardBody.h"
#include "src/solver/FieldSampleOrder.h"
#include "src/solver/zykSolverNode.h"

void appendFieldSample(const HardBody& body, MVectorArray& positions, MVectorArray& velocities, MDoubleArray& masses)
{
    const Mgc::MgcVector3& p = body.getDyn().position;
    const Mgc::MgcVector3& v = body.getDyn().velocity;
    positions.append(MVector(p.x, p.y, p.z));
    velocities.append(MVector(v.x, v.y, v.z));
    masses.append(1.0 / body.getInvMass());
}

void applyFieldForce(HardBody& body, const MVectorArray& forces, unsigned index)
{
    if (index >= forces.length())
        return;
    const MVector& f = forces[index];
    body.applyExternalForce(Mgc::MgcVector3(f.x, f.y, f.z));
}

void zykSolverNode::gatherFieldSamples(FractureBody& body, MVectorArray& positions, MVectorArray& velocities,
                                       MDoubleArray& masses)
{
    forEachFieldSamplePart(body, [&](HardBody& part) { appendFieldSample(part, positions, velocities, masses); });
}

void zykSolverNode::applyFieldForcesToParts(FractureBody& body, const MVectorArray& forces, unsigned& index)
{
    // The index moves on for each part, even one that gets no force, so on return it stands at the
    // first sample of the next body.
    forEachFieldSamplePart(body, [&](HardBody& part) { applyFieldForce(part, forces, index++); });
}
