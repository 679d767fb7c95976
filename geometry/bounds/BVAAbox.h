#pragma once
// Bounding-volume wrapper of an axis-aligned box record (ZYKAAbox).

#include <cstdint>

#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"

struct ZYKAAbox;

class BVAAbox {
public:
    // -1 no record yet, 0 borrowed record, 1 record created (and deleted) here.
    int32_t ownsBox;
    ZYKAAbox* box;

    BVAAbox();
    explicit BVAAbox(ZYKAAbox* borrowed);
    // A copy of a wrapper that owns its record gets a record of its own;
    // a borrowed record stays shared and borrowed.
    BVAAbox(const BVAAbox& other);
    BVAAbox& operator=(const BVAAbox& other);
    virtual ~BVAAbox();

    // Copies both corners, creating the record when none is held.
    void init(ZYKAAbox record);

    // (min + max) / 2.
    Mgc::MgcVector3 getCenter() const;
    // Moves the box, keeping its half size.
    void setCenter(const Mgc::MgcVector3& c);
    void translate(const Mgc::MgcVector3& d);
    // Length of the half-size vector (max - min) / 2.
    double getRadio() const;
    // Unit axis i for i = 0, 1, 2; any other value gives (0, 0, 0).
    Mgc::MgcVector3 getAxis(int i) const;
    double getVolumen() const;
    // The 8 corners in the fixed box corner order; returns 8.
    int computeVertexes(Mgc::MgcVector3* out) const;

    ZYKAAbox* getBox() const { return box; }
    void deleteBox();
    bool createBox();

    // Placement into `out`: only the centre is rotated; the half size is
    // scaled per axis and stays axis-aligned.
    void transformSRT(const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation, const Mgc::MgcVector3& scale,
                      BVAAbox& out) const;
    void transformTRS(const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation, const Mgc::MgcVector3& scale,
                      BVAAbox& out) const;

private:
    void copyFrom(const BVAAbox& other);
    Mgc::MgcVector3 halfSize() const;
};
