#pragma once
// Bounding-volume wrapper of an oriented box record (ZYKbox).

#include <cstdint>

#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"

struct ZYKbox;
class BCapsule;

class BVbox {
public:
    // -1 no record yet, 0 borrowed record, 1 record created (and deleted) here.
    int32_t ownsBox;
    ZYKbox* box;

    BVbox();
    explicit BVbox(ZYKbox* borrowed);
    // A copy of a wrapper that owns its record gets a record of its own;
    // a borrowed record stays shared and borrowed.
    BVbox(const BVbox& other);
    BVbox& operator=(const BVbox& other);
    virtual ~BVbox();

    // Copies the whole record, creating it first when none is held.
    void init(ZYKbox record);

    Mgc::MgcVector3 getCenter() const;
    void setCenter(const Mgc::MgcVector3& c);
    void translate(const Mgc::MgcVector3& d);
    // Length of the half-extent vector.
    double getRadio() const;
    // Column i of the axes (i is 0, 1 or 2).
    Mgc::MgcVector3 getAxis(int i) const;
    // 8 e0 e1 e2.
    double getVolumen() const;
    // The 8 corners, centre ± A0 ± A1 ± A2 in the fixed corner order
    // (A_i = axis i × half extent i); returns 8.
    int computeVertexes(Mgc::MgcVector3* out) const;

    ZYKbox* getBox() const { return box; }
    void deleteBox();
    bool createBox();

    // Placement into `out` (whose record is created when it has none):
    // centre' = R(S∘c) + T (SRT) or S∘(R(c + T)) (TRS); axes' = R·A;
    // half extents scaled per axis.
    void transformSRT(const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation, const Mgc::MgcVector3& scale,
                      BVbox& out) const;
    void transformTRS(const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation, const Mgc::MgcVector3& scale,
                      BVbox& out) const;

    // Record := the oriented box of the points (or of the indexed points).
    bool fitPoints(const Mgc::MgcVector3* points, unsigned n);
    bool fitTriangles(const Mgc::MgcVector3* vertices, const unsigned* indices, unsigned n);
    // Separating-axis box-box test.
    bool intersect(const BVbox& other) const;
    // Box-capsule overlap through the convex query object, started with a
    // zero direction; true (overlap) while no query object exists.
    bool intersectCapsule(const BCapsule& capsule) const;

private:
    void copyFrom(const BVbox& other);
    void placed(const ZYKbox& source, const Mgc::MgcVector3& centre, const Mgc::MgcMatrix3& rotation,
                const Mgc::MgcVector3& scale, BVbox& out) const;
};
