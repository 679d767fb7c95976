#pragma once

#include "host/MArrays.h"
#include "host/MDagPath.h"
#include "host/MFnDagNode.h"

// Function set over a dynamics field. Forces per sample point, with m the
// field's "magnitude", d its "direction" (normalised), c its world position,
// p, v and w the sample's position, velocity and mass:
//
// | field                         | force                                   |
// |-------------------------------|-----------------------------------------|
// | uniform, air, turbulence,     | m * d                                   |
// | vortex, volume axis           |                                         |
// | gravity                       | m * d * w                               |
// | drag                          | -m * v                                  |
// | radial                        | m * unit(p - c)  (zero at c)            |
// | newton                        | m * w * unit(c - p) / max(|c - p|^2, 1) |
//
// "attenuation" is kept for the scene but does not weaken these forces.
class MFnField : public MFnDagNode {
public:
    MFnField() = default;
    explicit MFnField(const MObject& node, MStatus* status = nullptr);
    explicit MFnField(const MDagPath& path, MStatus* status = nullptr);
    MStatus setObject(const MObject& node);
    MStatus setObject(const MDagPath& path);

    double magnitude(MStatus* status = nullptr) const;
    MStatus setMagnitude(double m);
    MVector direction(MStatus* status = nullptr) const;
    MStatus setDirection(const MVector& d);
    double attenuation(MStatus* status = nullptr) const;
    MStatus setAttenuation(double a);

    // One force per position. Velocities and masses may be shorter than the
    // positions: missing velocities count as zero and missing masses as 1,
    // and the status then says kInvalidParameter (the forces are still
    // filled, one per position).
    MStatus getForceAtPoint(const MVectorArray& positions, const MVectorArray& velocities, const MDoubleArray& masses,
                            MVectorArray& forces, double deltaTime = 1.0 / 24.0) const;
};
