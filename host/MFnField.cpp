/*
 * Reads and writes a field's settings through its plugs, and computes from them the force at a
 * batch of sample points. Both setObject overloads test for the field kind before handing over to
 * MFnDagNode, and the constructors go through them. getForceAtPoint reads the settings once per
 * call, then applies the formula of the node's type to each sample.
 */
#include "host/MFnField.h"

#include "host/MPlug.h"
#include "host/core/FieldNode.h"
#include "host/core/NodeRecord.h"

#include <algorithm>

using zykhost::FieldNode;

MFnField::MFnField(const MObject& node, MStatus* status)
{
    setStatus(status, setObject(node));
}
MFnField::MFnField(const MDagPath& path, MStatus* status)
{
    setStatus(status, setObject(path));
}

MStatus MFnField::setObject(const MObject& node)
{
    // A refused object also drops the node held before, so later calls cannot go on editing the
    // former field by mistake.
    if (!node.isHostKind(MFn::kField)) {
        m_node.reset();
        return MStatus(MS::kInvalidParameter, "object is not a field");
    }
    return MFnDagNode::setObject(node);
}

MStatus MFnField::setObject(const MDagPath& path)
{
    if (!path.node().isHostKind(MFn::kField)) {
        m_node.reset();
        return MStatus(MS::kInvalidParameter, "path does not end at a field");
    }
    return MFnDagNode::setObject(path);
}

double MFnField::magnitude(MStatus* status) const
{
    return findPlug("magnitude", false, status).asDouble();
}
MStatus MFnField::setMagnitude(double m)
{
    return findPlug("magnitude").setValue(m);
}
double MFnField::attenuation(MStatus* status) const
{
    return findPlug("attenuation", false, status).asDouble();
}
MStatus MFnField::setAttenuation(double a)
{
    return findPlug("attenuation").setValue(a);
}

MVector MFnField::direction(MStatus* status) const
{
    MPlug p = findPlug("direction", false, status);
    // A null plug has no children to read, so this returns early; the status was already given to
    // findPlug.
    if (p.isNull())
        return MVector();
    return MVector(p.child(0).asDouble(), p.child(1).asDouble(), p.child(2).asDouble());
}

MStatus MFnField::setDirection(const MVector& d)
{
    MPlug p = findPlug("direction");
    if (p.isNull())
        return MStatus(MS::kInvalidParameter, "no field attached");
    // Components are written one by one and the first failure ends the loop. If y fails, x already
    // has its new value and z keeps its old one.
    for (unsigned int i = 0; i < 3; ++i) {
        const MStatus st = p.child(i).setValue(d[i]);
        if (!st)
            return st;
    }
    return MS::kSuccess;
}

MStatus MFnField::getForceAtPoint(const MVectorArray& positions, const MVectorArray& velocities,
                                  const MDoubleArray& masses, MVectorArray& forces, double) const
{
    MStatus st;
    auto rec = record(&st);
    forces.clear();
    if (!rec)
        return st;
    const MFn::Type type = rec->apiType();
    const double m = magnitude();
    // Normalising leaves the strength to the magnitude alone: a direction of (0, -2, 0) pulls no
    // harder than (0, -1, 0).
    const MVector d = direction().normal();
    const MMatrix world = dagPath().inclusiveMatrix();
    const MVector c(world(3, 0), world(3, 1), world(3, 2));
    const unsigned int n = positions.length();
    for (unsigned int i = 0; i < n; ++i) {
        const MVector p = positions[i];
        const MVector v = i < velocities.length() ? velocities[i] : MVector();
        const double w = i < masses.length() ? masses[i] : 1.0;
        MVector f;
        switch (type) {
        case MFn::kGravityField: f = d * (m * w); break;
        case MFn::kDragField: f = v * -m; break;
        case MFn::kRadialField: f = (p - c).normal() * m; break;
        case MFn::kNewtonField: {
            const MVector toward = c - p;
            // The vector times itself is the squared distance, and the floor of 1 keeps the force
            // bounded near the centre. With m 10 and w 2, distance 2 gives 20 / 4 = 5, while
            // distance 0.5 gives 20 / 1 = 20 instead of 80.
            f = toward.normal() * (m * w / std::max(toward * toward, 1.0));
            break;
        }
        default: f = d * m; break;
        }
        forces.append(f);
    }
    if (velocities.length() < n || masses.length() < n)
        return MStatus(MS::kInvalidParameter, "fewer velocities or masses than positions");
    return MS::kSuccess;
}
