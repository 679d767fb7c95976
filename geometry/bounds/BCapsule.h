#pragma once
// Bounding-volume wrapper of a capsule record (ZYKcapsule), with two
// directions completing the capsule axis to an orthonormal basis.

#include <cstdint>

#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"

struct ZYKcapsule;

class BCapsule {
public:
    // -1 no record yet, 0 borrowed record, 1 record created (and deleted) here.
    int32_t ownsCap;
    ZYKcapsule* cap;
    // u ⟂ axis and v = axis × u; both equal the axis when its squared length
    // is 1e-5 or less.
    Mgc::MgcVector3 u;
    Mgc::MgcVector3 v;

    BCapsule();
    explicit BCapsule(ZYKcapsule* borrowed);
    // A copy of a wrapper that owns its record gets a record of its own;
    // a borrowed record stays shared and borrowed.
    BCapsule(const BCapsule& other);
    BCapsule& operator=(const BCapsule& other);
    virtual ~BCapsule();

    // Copies centre, axis, length and radius (creating the record when none
    // is held) and rebuilds u, v.
    void init(const ZYKcapsule& record);

    Mgc::MgcVector3 getCenter() const;
    void setCenter(const Mgc::MgcVector3& c);
    void translate(const Mgc::MgcVector3& d);
    // Bounding-sphere radius length/2 + radius.
    double getRadio() const;
    double getSize() const;
    // 0: u, 1: v, 2: the capsule axis.
    Mgc::MgcVector3 getAxis(int i) const;
    // The collision layer's volume figure 4 r L r (not the geometric volume).
    double getVolumen() const;
    // c - a(L/2 + r), c + a(L/2 + r), c + u r, c + v r; returns 4.
    int computeVertexes(Mgc::MgcVector3* out) const;

    ZYKcapsule* getCap() const { return cap; }
    void deleteCap();
    bool createCap();

    // Placement into `out`: centre' = R(S∘c) + T (SRT) or S∘(R(c + T)) (TRS);
    // axis' = R·axis; length and radius times the largest scale component.
    void transformSRT(const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation, const Mgc::MgcVector3& scale,
                      BCapsule& out) const;
    void transformTRS(const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation, const Mgc::MgcVector3& scale,
                      BCapsule& out) const;

    // Record := the capsule fitted to the points (or the indexed points).
    bool fitPoints(const Mgc::MgcVector3* points, unsigned n);
    bool fitPoints(const Mgc::MgcVector3* points, const unsigned* indices, unsigned n);
    bool intersect(const BCapsule& other) const;
    bool intersectTriangle(const Mgc::MgcVector3 vertices[3], const Mgc::MgcVector3& normal) const;

private:
    void copyFrom(const BCapsule& other);
    void updateBasis();
    void fromEnds(const Mgc::MgcVector3& p0, const Mgc::MgcVector3& p1, double radius);
    void placed(const Mgc::MgcVector3& centre, const Mgc::MgcMatrix3& rotation, const Mgc::MgcVector3& scale,
                BCapsule& out) const;
};
