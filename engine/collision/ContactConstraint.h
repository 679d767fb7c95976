#pragma once

#include <cstdint>

#include "geometry/math/MgcVector3.h"

class HardBody;
class ContactPair;
class DenseMatrix;
class DenseVector;

// The resting contacts (at most 24) of one body on the bodies that carry it.
// In the impact pass its contacts join the normal-impulse system of every pair
// the body takes part in, so that a body struck from above is not driven into
// its supports: the impulses at the supports are solved together with those
// of the collision.
//
// Normals point from `body` towards the support. The carrier of a record is
// the body's fracture body when the body is a fragment of one, otherwise the
// body itself: its mass, inertia and velocities enter the rows, and it takes
// the record's impulses.
//
// The solver rows use W(a, b) = h (m^-1 I - [a]x I^-1 [b]x), the velocity
// change at lever a for a unit impulse at lever b, scaled by h.
class ContactConstraint {
public:
    static constexpr uint32_t MaxContacts = 24;
    // flags bits
    static constexpr uint32_t Built = 1;
    static constexpr uint32_t Bit8 = 8;

    ContactConstraint();
    ~ContactConstraint();
    ContactConstraint(const ContactConstraint&) = delete;
    ContactConstraint& operator=(const ContactConstraint&) = delete;

    // Takes the pair's contacts for `body` (one of the pair's bodies); false
    // for a missing pair or body, a body not in the pair, or a failed
    // allocation of the local-point arrays.
    bool initFromPair(const ContactPair* pair, HardBody* body);
    // Merges the other record's contacts (halving when full); false when this
    // record is full, has no body or belongs to another body.
    bool append(ContactConstraint& other);
    // Keeps contacts 0, 2, 4, ... down to min(12, count / 2); nothing below 12.
    void halve();
    // Recomputes world points and support velocities from the supports'
    // present poses; false for a record never built from a pair.
    bool refresh();
    // Of supports on opposite sides keeps the side whose supports move faster.
    void resolveOpposingNormals();
    // Keeps the contacts with |g . n| > 0.98 (g a unit direction).
    void keepAlong(const Mgc::MgcVector3& g);
    // Midpoints of where the support and the body now place each contact.
    void computeWorldPoints(Mgc::MgcVector3* out);

    // Places the contacts at the midpoints computeWorldPoints gives, into
    // worldPoints, for the writers below.
    void placeContacts();

    // Solver rows s .. s + count - 1 of the normal-impulse system, at the
    // world points of the last placeContacts() (of both records for a
    // record coupling): one placing serves every writer while the bodies
    // stay where they are.
    void writeRhs(DenseVector& c, int32_t s, double h);
    void writeOwnBlock(DenseMatrix& M, int32_t s, double h);
    void writePairCoupling(DenseMatrix& M, const ContactPair& pair, int32_t p0, int32_t s, double h);
    // writeOwnBlock and writePairCoupling together (the same entries), the
    // record's columns made once for both.
    void writeOwnBlockAndPairCoupling(DenseMatrix& M, const ContactPair& pair, int32_t p0, int32_t s, double h);
    void writeRecordCoupling(ContactConstraint& other, DenseMatrix& M, int32_t s, int32_t t, double h);
    // Marks the contacts the solve dropped (mask[i] = 1); returns the kept
    // count, 0 and no change for a null mask.
    uint32_t applyMask(const uint8_t* mask);
    // Applies -y[s + k] n_i at the k-th unmarked contact to the carrier, at
    // the world points of the last placeContacts().
    void applyImpulses(const DenseVector& y, int32_t s);
    // Keeps the unmarked contacts in order and clears the marks.
    void dropMarked();

    // Members without caller in the engine.
    bool copyFrom(ContactConstraint& other);
    void dropChangedSupports();
    void dropAgainst(const Mgc::MgcVector3* directions, int32_t m);
    void dropOpposed(const ContactConstraint& other);
    void writeSeparations(DenseVector& c, int32_t s) const;
    void moveByImpulses(const DenseVector& y, int32_t s);
    void getSupportVelocities(Mgc::MgcVector3* out) const;
    void getNormals(Mgc::MgcVector3* out) const;
    void getSpareVectors(Mgc::MgcVector3* out) const;

    // The body whose mass and velocities the rows use: the fracture body of a
    // fragment, otherwise the body.
    static HardBody* carrierOf(HardBody* body);

    int16_t marks[MaxContacts] = {};
    uint32_t flags = 0;
    HardBody* body = nullptr;
    uint32_t count = 0;
    uint32_t keptCount = 0;
    Mgc::MgcVector3* supportLocalPoints = nullptr;  // 24 points, each in its support's frame
    Mgc::MgcVector3* ownLocalPoints = nullptr;      // 24 points in body's frame
    int32_t stamp = 0;
    HardBody* supports[MaxContacts] = {};
    Mgc::MgcVector3 worldPoints[MaxContacts];
    Mgc::MgcVector3 normals[MaxContacts];
    Mgc::MgcVector3 spareVectors[MaxContacts];
    Mgc::MgcVector3 supportVelocities[MaxContacts];

private:
    bool allocateLocalPoints();
    Mgc::MgcVector3 supportVelocity(HardBody* support, const Mgc::MgcVector3& p) const;
    // Moves contact `from` to slot `to` (every per-contact array but marks).
    void moveContact(uint32_t from, uint32_t to);
    // Keeps, in order, the contacts for which keep[i] is true.
    void keepWhere(const bool* keep);

    // Whether a build or copy has taken points into the arrays: the record
    // has them from its making, but only such a record can be refreshed.
    bool pointsTaken = false;
};
