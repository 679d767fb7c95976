/*
 * Keeps one axis-aligned box as two corners and derives centre, half size, radius, volume and
 * vertices from them on demand, so no second copy can go stale. The ownsBox flag decides whether
 * assignment and destruction delete the record. The geometric methods read box without a null
 * test, so a constructor argument, init or createBox must supply a record first.
 */
#include "geometry/bounds/BVAAbox.h"

#include <new>

#include "geometry/mesh/ShapeRecords.h"

BVAAbox::BVAAbox() : ownsBox(-1), box(nullptr) {}

BVAAbox::BVAAbox(ZYKAAbox* borrowed) : ownsBox(0), box(borrowed) {}

BVAAbox::BVAAbox(const BVAAbox& other) : BVAAbox()
{
    copyFrom(other);
}

BVAAbox& BVAAbox::operator=(const BVAAbox& other)
{
    if (this != &other) {
        if (ownsBox == 1)
            delete box;
        box = nullptr;
        ownsBox = -1;
        copyFrom(other);
    }
    return *this;
}

BVAAbox::~BVAAbox()
{
    if (ownsBox == 1)
        delete box;
    box = nullptr;
}

void BVAAbox::copyFrom(const BVAAbox& other)
{
    if (other.ownsBox == 1 && other.box != nullptr) {
        box = new ZYKAAbox(*other.box);
        ownsBox = 1;
    } else {
        box = other.box;
        ownsBox = other.ownsBox;
    }
}

// With a borrowed record the corners are written into the lender's own box.
void BVAAbox::init(ZYKAAbox record)
{
    if (box == nullptr && !createBox())
        return;
    box->minimum = record.minimum;
    box->maximum = record.maximum;
}

Mgc::MgcVector3 BVAAbox::halfSize() const
{
    return (box->maximum - box->minimum) / 2.0;
}

Mgc::MgcVector3 BVAAbox::getCenter() const
{
    return (box->minimum + box->maximum) / 2.0;
}

void BVAAbox::setCenter(const Mgc::MgcVector3& c)
{
    // Taken before either corner changes, since halfSize reads both: x from 0 to 2 moved to centre
    // 5 has h.x = 1 and becomes 4 to 6.
    const Mgc::MgcVector3 h = halfSize();
    box->minimum = c - h;
    box->maximum = c + h;
}

void BVAAbox::translate(const Mgc::MgcVector3& d)
{
    setCenter(getCenter() + d);
}

double BVAAbox::getRadio() const
{
    return halfSize().Length();
}

Mgc::MgcVector3 BVAAbox::getAxis(int i) const
{
    switch (i) {
    case 0: return Mgc::MgcVector3(1.0, 0.0, 0.0);
    case 1: return Mgc::MgcVector3(0.0, 1.0, 0.0);
    case 2: return Mgc::MgcVector3(0.0, 0.0, 1.0);
    default: return Mgc::MgcVector3(0.0, 0.0, 0.0);
    }
}

double BVAAbox::getVolumen() const
{
    const Mgc::MgcVector3 h = halfSize();
    // Each full side is twice its half size, hence the 8: half sizes 1, 2, 3 give 48, the same as
    // 2 * 4 * 6.
    return 8.0 * h.x * h.y * h.z;
}

int BVAAbox::computeVertexes(Mgc::MgcVector3* out) const
{
    const Mgc::MgcVector3 c = getCenter();
    const Mgc::MgcVector3 h = halfSize();
    const Mgc::MgcVector3 a0(h.x, 0.0, 0.0), a1(0.0, h.y, 0.0), a2(0.0, 0.0, h.z);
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

void BVAAbox::deleteBox()
{
    delete box;
    box = nullptr;
}

bool BVAAbox::createBox()
{
    // Allocated before the old record is deleted, so a failure leaves the wrapper as it was.
    ZYKAAbox* created = new (std::nothrow) ZYKAAbox();
    if (created == nullptr)
        return false;
    created->minimum = Mgc::MgcVector3();
    created->maximum = Mgc::MgcVector3();
    if (ownsBox == 1)
        delete box;
    box = created;
    ownsBox = 1;
    return true;
}

void BVAAbox::transformSRT(const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation,
                           const Mgc::MgcVector3& scale, BVAAbox& out) const
{
    const Mgc::MgcVector3 c = getCenter();
    // Scale, then rotate, then translate: centre x 1, scale 2, translation 5 and no rotation give
    // 7. The corners are gathered in r, so out may be this same wrapper.
    const Mgc::MgcVector3 cp = rotation * Mgc::MgcVector3(scale.x * c.x, scale.y * c.y, scale.z * c.z) + translation;
    const Mgc::MgcVector3 h0 = halfSize();
    const Mgc::MgcVector3 h(scale.x * h0.x, scale.y * h0.y, scale.z * h0.z);
    ZYKAAbox r{};
    r.minimum = cp - h;
    r.maximum = cp + h;
    out.init(r);
}

void BVAAbox::transformTRS(const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation,
                           const Mgc::MgcVector3& scale, BVAAbox& out) const
{
    // Here the translation comes first and is scaled too: the same numbers give 2 * (1 + 5) = 12.
    const Mgc::MgcVector3 rc = rotation * (getCenter() + translation);
    const Mgc::MgcVector3 cp(scale.x * rc.x, scale.y * rc.y, scale.z * rc.z);
    const Mgc::MgcVector3 h0 = halfSize();
    const Mgc::MgcVector3 h(scale.x * h0.x, scale.y * h0.y, scale.z * h0.z);
    ZYKAAbox r{};
    r.minimum = cp - h;
    r.maximum = cp + h;
    out.init(r);
}
