/*
 * Keeps one oriented box as a centre, three axes in matrix columns and a half extent along each,
 * and fits, places and tests it. Placement and fitting both end by overwriting a whole record,
 * which is created on demand. Where that record is borrowed, the lender sees the change. The
 * accessors, transforms and overlap tests need a record to be present already.
 */
#include "geometry/bounds/BVbox.h"

#include "geometry/bounds/BCapsule.h"
#include "geometry/convex/Pk_jump.h"

#include <new>

#include "geometry/mesh/ShapeRecords.h"
#include "geometry/queries/Containment.h"
#include "geometry/queries/Overlap.h"

BVbox::BVbox() : ownsBox(-1), box(nullptr) {}

BVbox::BVbox(ZYKbox* borrowed) : ownsBox(0), box(borrowed) {}

// Delegating first completes construction, so the destructor runs on initialised fields if the
// allocation in copyFrom throws.
BVbox::BVbox(const BVbox& other) : BVbox()
{
    copyFrom(other);
}

BVbox& BVbox::operator=(const BVbox& other)
{
    if (this != &other) {
        if (ownsBox == 1)
            delete box;
        // Emptied before copyFrom, so a throwing allocation cannot leave a pointer to the deleted
        // record.
        box = nullptr;
        ownsBox = -1;
        copyFrom(other);
    }
    return *this;
}

BVbox::~BVbox()
{
    if (ownsBox == 1)
        delete box;
    box = nullptr;
}

void BVbox::copyFrom(const BVbox& other)
{
    if (other.ownsBox == 1 && other.box != nullptr) {
        box = new ZYKbox(*other.box);
        ownsBox = 1;
    } else {
        box = other.box;
        ownsBox = other.ownsBox;
    }
}

void BVbox::init(ZYKbox record)
{
    if (box == nullptr && !createBox())
        return;
    *box = record;
}

Mgc::MgcVector3 BVbox::getCenter() const
{
    return box->center;
}
void BVbox::setCenter(const Mgc::MgcVector3& c)
{
    box->center = c;
}
void BVbox::translate(const Mgc::MgcVector3& d)
{
    box->center += d;
}

double BVbox::getRadio() const
{
    // The distance from centre to corner, whatever the axes' directions, provided they are
    // orthonormal: half extents 1, 2, 2 give 3.
    return Mgc::MgcVector3(box->extents[0], box->extents[1], box->extents[2]).Length();
}

Mgc::MgcVector3 BVbox::getAxis(int i) const
{
    return box->axes.GetColumn(i);
}

double BVbox::getVolumen() const
{
    return 8.0 * box->extents[0] * box->extents[1] * box->extents[2];
}

int BVbox::computeVertexes(Mgc::MgcVector3* out) const
{
    const Mgc::MgcVector3 c = box->center;
    const Mgc::MgcVector3 a0 = box->axes.GetColumn(0) * box->extents[0];
    const Mgc::MgcVector3 a1 = box->axes.GetColumn(1) * box->extents[1];
    const Mgc::MgcVector3 a2 = box->axes.GetColumn(2) * box->extents[2];
    // The first four corners go round the face on the positive side of axis 0, the last four round
    // the opposite one. The caller's array must hold 8 entries.
    out[0] = c + a0 + a1 + a2;
    out[1] = c + a0 + a1 - a2;
    out[2] = c + a0 - a1 - a2;
    out[3] = c + a0 - a1 + a2;
    out[4] = c - a0 - a1 - a2;
    out[5] = c - a0 + a1 - a2;
    out[6] = c - a0 + a1 + a2;
    out[7] = c - a0 - a1 + a2;
    return 8;
}

void BVbox::deleteBox()
{
    delete box;
    box = nullptr;
}

bool BVbox::createBox()
{
    ZYKbox* created = new (std::nothrow) ZYKbox();
    if (created == nullptr)
        return false;
    if (ownsBox == 1)
        delete box;
    box = created;
    ownsBox = 1;
    return true;
}

void BVbox::placed(const ZYKbox& source, const Mgc::MgcVector3& centre, const Mgc::MgcMatrix3& rotation,
                   const Mgc::MgcVector3& scale, BVbox& out) const
{
    // Starting from a copy carries over whatever the record holds besides the fields set below,
    // and lets out be this same wrapper.
    ZYKbox result = source;
    result.center = centre;
    result.axes = rotation * source.axes;
    // Each scale component acts along the box's own axis, not a world axis: scale.x stretches
    // extents[0] even when axis 0 points along world y.
    result.extents[0] = source.extents[0] * scale.x;
    result.extents[1] = source.extents[1] * scale.y;
    result.extents[2] = source.extents[2] * scale.z;
    out.init(result);
}

void BVbox::transformSRT(const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation,
                         const Mgc::MgcVector3& scale, BVbox& out) const
{
    const Mgc::MgcVector3& c = box->center;
    const Mgc::MgcVector3 centre =
        rotation * Mgc::MgcVector3(scale.x * c.x, scale.y * c.y, scale.z * c.z) + translation;
    placed(*box, centre, rotation, scale, out);
}

void BVbox::transformTRS(const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation,
                         const Mgc::MgcVector3& scale, BVbox& out) const
{
    const Mgc::MgcVector3 r = rotation * (box->center + translation);
    const Mgc::MgcVector3 centre(scale.x * r.x, scale.y * r.y, scale.z * r.z);
    placed(*box, centre, rotation, scale, out);
}

bool BVbox::fitPoints(const Mgc::MgcVector3* points, unsigned n)
{
    // False comes only from a failed allocation; an existing record is overwritten in place.
    if (box == nullptr && !createBox())
        return false;
    *box = containOrientedBox(n, points);
    return true;
}

bool BVbox::fitTriangles(const Mgc::MgcVector3* vertices, const unsigned* indices, unsigned n)
{
    if (box == nullptr && !createBox())
        return false;
    *box = containOrientedBox(n, indices, vertices);
    return true;
}

bool BVbox::intersect(const BVbox& other) const
{
    return testBoxBox(*box, *other.box);
}

bool BVbox::intersectCapsule(const BCapsule& capsule) const
{
    if (pkJumpInstance == nullptr)
        return true;
    // A fresh local record, so nothing found by this query is carried into the next one.
    SupportRecord record{};
    return pkJumpInstance->intersectBoxCapsule(this, capsule.getCap(), record);
}
