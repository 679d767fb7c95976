#pragma once

#include "host/MArrays.h"
#include "host/MFnDagNode.h"
#include "host/MSpace.h"

// Function set over a curve shape. The host's curves are of degree 1: the
// knot domain is [0, numCVs - 1] and the point at parameter u lies on the
// span between CVs floor(u) and floor(u) + 1.
class MFnNurbsCurve : public MFnDagNode {
public:
    MFnNurbsCurve() = default;
    explicit MFnNurbsCurve(const MObject& node, MStatus* status = nullptr);
    explicit MFnNurbsCurve(const MDagPath& path, MStatus* status = nullptr);
    MStatus setObject(const MObject& node);
    MStatus setObject(const MDagPath& path);

    // A polyline through the points (at least two), below `parent` or a new
    // transform (returned).
    MObject createWithEditPoints(const MPointArray& points, const MObject& parent = MObject::kNullObj,
                                 MStatus* status = nullptr);

    int numCVs(MStatus* status = nullptr) const;
    int degree(MStatus* status = nullptr) const;
    MStatus getKnotDomain(double& start, double& end) const;
    MStatus getCVs(MPointArray& points, MSpace::Space space = MSpace::kObject) const;
    // Fails for a parameter outside the knot domain.
    MStatus getPointAtParam(double param, MPoint& point, MSpace::Space space = MSpace::kObject) const;
};
