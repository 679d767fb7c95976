/*
 * Wraps a capsule record that is either borrowed or owned, and keeps beside it two directions
 * across the axis. ownsCap decides whether the destructor and assignment delete the record. init
 * and the point fits write the record and rebuild u and v, and the transforms place a scaled copy
 * and store it through init of the output wrapper. Code that reads the record uses cap unchecked,
 * so one must be held first; changes to a borrowed record reach its lender.
 */
#include "geometry/bounds/BCapsule.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "geometry/math/Constants.h"
#include "geometry/mesh/ShapeRecords.h"
#include "geometry/queries/Containment.h"
#include "geometry/queries/Overlap.h"

BCapsule::BCapsule() : ownsCap(-1), cap(nullptr), u(), v() {}

BCapsule::BCapsule(ZYKcapsule* borrowed) : ownsCap(0), cap(borrowed), u(), v()
{
    if (cap != nullptr)
        updateBasis();
}

// Starts from the empty state because copyFrom overwrites cap without deleting anything.
BCapsule::BCapsule(const BCapsule& other) : BCapsule()
{
    copyFrom(other);
}

BCapsule& BCapsule::operator=(const BCapsule& other)
{
    // Without this test a self-assignment would delete the record it is about to copy.
    if (this != &other) {
        if (ownsCap == 1)
            delete cap;
        // Emptied before copying, so that if the allocation in copyFrom throws, the destructor
        // does not delete the old record twice.
        cap = nullptr;
        ownsCap = -1;
        copyFrom(other);
    }
    return *this;
}

BCapsule::~BCapsule()
{
    if (ownsCap == 1)
        delete cap;
    cap = nullptr;
}

void BCapsule::copyFrom(const BCapsule& other)
{
    if (other.ownsCap == 1 && other.cap != nullptr) {
        cap = new ZYKcapsule(*other.cap);
        ownsCap = 1;
    } else {
        cap = other.cap;
        ownsCap = other.ownsCap;
    }
    u = other.u;
    v = other.v;
}

void BCapsule::updateBasis()
{
    // The tolerance is compared with the squared length, so axes up to about 0.003 long count as
    // degenerate. The zero axis of a new record falls here.
    if (cap->axis.SquaredLength() <= zyk::kTolerance) {
        u = cap->axis;
        v = cap->axis;
        return;
    }
    generateOrthonormalBasis(cap->axis, u, v);
}

void BCapsule::init(const ZYKcapsule& record)
{
    // When no record can be allocated the call returns silently and cap stays null.
    if (cap == nullptr && !createCap())
        return;
    cap->center = record.center;
    cap->axis = record.axis;
    cap->length = record.length;
    cap->radius = record.radius;
    updateBasis();
}

Mgc::MgcVector3 BCapsule::getCenter() const
{
    return cap->center;
}
void BCapsule::setCenter(const Mgc::MgcVector3& c)
{
    cap->center = c;
}
void BCapsule::translate(const Mgc::MgcVector3& d)
{
    cap->center += d;
}
double BCapsule::getRadio() const
{
    // With length 2 and radius 0.5 this gives 1 + 0.5 = 1.5, the distance from the centre to
    // either tip.
    return cap->length / 2.0 + cap->radius;
}
double BCapsule::getSize() const
{
    return cap->length;
}

Mgc::MgcVector3 BCapsule::getAxis(int i) const
{
    if (i == 0)
        return u;
    if (i == 1)
        return v;
    // Any index other than 0 and 1 ends here, not just 2.
    return cap->axis;
}

double BCapsule::getVolumen() const
{
    return 4.0 * cap->radius * cap->length * cap->radius;
}

int BCapsule::computeVertexes(Mgc::MgcVector3* out) const
{
    // The first two points are the tips, rounded ends included; the other two lie on one side
    // only. The caller's array needs room for four.
    const double reach = cap->length / 2.0 + cap->radius;
    out[0] = cap->center - cap->axis * reach;
    out[1] = cap->center + cap->axis * reach;
    out[2] = cap->center + u * cap->radius;
    out[3] = cap->center + v * cap->radius;
    return 4;
}

void BCapsule::deleteCap()
{
    delete cap;
    cap = nullptr;
}

bool BCapsule::createCap()
{
    // The new record is allocated before the old one is deleted, so a failure leaves the wrapper
    // as it was.
    ZYKcapsule* created = new (std::nothrow) ZYKcapsule();
    if (created == nullptr)
        return false;
    created->center = Mgc::MgcVector3();
    created->axis = Mgc::MgcVector3();
    created->length = 0.0;
    created->radius = 0.0;
    if (ownsCap == 1)
        delete cap;
    cap = created;
    ownsCap = 1;
    return true;
}

void BCapsule::placed(const Mgc::MgcVector3& centre, const Mgc::MgcMatrix3& rotation, const Mgc::MgcVector3& scale,
                      BCapsule& out) const
{
    // One factor for length and radius keeps the result a capsule: scale (1, 2, 3) multiplies both
    // by 3.
    const double s = std::max(std::max(scale.x, scale.y), scale.z);
    // Working on a local copy lets out be this same wrapper.
    ZYKcapsule result = *cap;
    result.center = centre;
    result.axis = rotation * cap->axis;
    result.length = s * cap->length;
    result.radius = s * cap->radius;
    out.init(result);
}

void BCapsule::transformSRT(const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation,
                            const Mgc::MgcVector3& scale, BCapsule& out) const
{
    const Mgc::MgcVector3& c = cap->center;
    // Scales, rotates, then translates. A centre at the origin, no rotation, scale 2 and
    // translation (1, 0, 0) end at x = 1; transformTRS gives x = 2, because there the translation
    // is scaled too.
    placed(rotation * Mgc::MgcVector3(scale.x * c.x, scale.y * c.y, scale.z * c.z) + translation, rotation, scale, out);
}

void BCapsule::transformTRS(const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation,
                            const Mgc::MgcVector3& scale, BCapsule& out) const
{
    const Mgc::MgcVector3 r = rotation * (cap->center + translation);
    placed(Mgc::MgcVector3(scale.x * r.x, scale.y * r.y, scale.z * r.z), rotation, scale, out);
}

void BCapsule::fromEnds(const Mgc::MgcVector3& p0, const Mgc::MgcVector3& p1, double radius)
{
    cap->center = (p0 + p1) / 2.0;
    const Mgc::MgcVector3 d = p1 - p0;
    // Nearly equal ends make a sphere of length 0. The x axis is an arbitrary unit choice that
    // avoids dividing by a length near zero.
    if (d.SquaredLength() < zyk::kTolerance) {
        cap->axis = Mgc::MgcVector3(1.0, 0.0, 0.0);
        cap->length = 0.0;
    } else {
        cap->length = d.Length();
        cap->axis = d / cap->length;
    }
    cap->radius = radius;
    // The axis has unit length in both branches, so the degenerate case of updateBasis cannot
    // occur.
    generateOrthonormalBasis(cap->axis, u, v);
}

bool BCapsule::fitPoints(const Mgc::MgcVector3* points, unsigned n)
{
    if (cap == nullptr && !createCap())
        return false;
    Mgc::MgcVector3 p0, p1;
    double radius = 0.0;
    containCapsule(n, points, p0, p1, radius);
    // The fit yields end points and a radius, which fromEnds turns into centre, axis and length.
    fromEnds(p0, p1, radius);
    return true;
}

bool BCapsule::fitPoints(const Mgc::MgcVector3* points, const unsigned* indices, unsigned n)
{
    if (cap == nullptr && !createCap())
        return false;
    Mgc::MgcVector3 p0, p1;
    double radius = 0.0;
    // Only the points named by the n indices take part in the fit.
    containCapsule(n, indices, points, p0, p1, radius);
    fromEnds(p0, p1, radius);
    return true;
}

bool BCapsule::intersect(const BCapsule& other) const
{
    return testCapsuleCapsule(*cap, *other.cap);
}

bool BCapsule::intersectTriangle(const Mgc::MgcVector3 vertices[3], const Mgc::MgcVector3& normal) const
{
    return testCapsuleTriangle(*cap, vertices, normal);
}
