#pragma once

#include <cstdint>

#include "geometry/math/MgcVector3.h"
#include "geometry/math/NodeList.h"

class HardBody;
class ContactConstraint;
struct BVTreeNode;

// Mesh features that produced one contact: a face (or vertex) id on each
// body, -1 where the shape has no faces (a capsule). The spare vector is
// zeroed and copied with the ids; nothing reads it.
struct ContactFeature {
    int32_t featureA = 0;
    int32_t featureB = 0;
    Mgc::MgcVector3 spare;
};

// One candidate or actual contact between two bodies, recycled through the
// collision manager's pools. Contacts belong to bodyA: points lie on it,
// every normal points from bodyB towards bodyA and a negative depth means
// interpenetration. The record has fixed room for its contacts so that no
// contact data is allocated per pair.
class ContactPair {
public:
    static constexpr uint32_t MaxContacts = 24;

    ContactPair();
    ContactPair(const ContactPair&) = delete;
    ContactPair& operator=(const ContactPair&) = delete;

    // Zeroes every per-contact vector array.
    void initContacts();
    // Drops the body and node references and every node of `constraints`
    // (before the record is deleted).
    void release();
    // The copy kept for the reports: bodies, node caches, energy, state,
    // keptCount, count and each contact's two points, normal and depth. The
    // copy's own constraint list is emptied; nothing else changes.
    void copyFrom(const ContactPair& source);

    int32_t state = 0;  // 0 nothing to resolve, 1 prepared or impact, 2 resting
    HardBody* bodyA = nullptr;
    HardBody* bodyB = nullptr;
    int32_t cachedVertexA = 0;  // support vertices of the last convex query
    int32_t cachedVertexB = 0;
    Mgc::MgcVector3 cachedDirection;    // last search direction; zero when none
    BVTreeNode* cachedNodeA = nullptr;  // leaf of the last box-tree hit, tree of bodyA
    BVTreeNode* cachedNodeB = nullptr;
    int32_t stamp = 0;
    double restitution = 0.0;
    double friction = 0.0;
    double linearWeightA = 0.0;
    double angularWeightA = 0.0;
    double linearWeightB = 0.0;
    double angularWeightB = 0.0;
    double energy = 0.0;                       // ordering key of crack propagation (twice kinetic energy)
    uint32_t count = 0;                        // contacts in use
    Mgc::MgcVector3 localPointA[MaxContacts];  // world when generated, bodyA's frame once prepared
    Mgc::MgcVector3 normal[MaxContacts];
    Mgc::MgcVector3 staticVelocity[MaxContacts];
    Mgc::MgcVector3 relativeVelocity[MaxContacts];  // velocity of A minus velocity of B
    ContactFeature feature[MaxContacts];
    double depth[MaxContacts] = {};
    int32_t constraintContacts = 0;
    uint32_t keptCount = 0;
    Mgc::MgcVector3 localPointB[MaxContacts];  // point moved by its depth against the normal, bodyB's frame
    Mgc::MgcVector3 frictionDir[MaxContacts];
    Mgc::MgcVector3 leverA[MaxContacts];  // world point minus the position of A
    Mgc::MgcVector3 leverB[MaxContacts];
    uint8_t dropped[MaxContacts] = {};
    uint8_t impulseFlag = 0;
    // The body the current resolution holds still (it takes no impulse):
    // 0 none, 1 bodyA, 2 bodyB. Set by every resolution of the pair.
    uint8_t heldBody = 0;
    // Impulse at each contact, meaningful only while a resolution of the
    // pair runs: a pair not resolved in this collision management keeps
    // whatever its record held before (in threaded runs, from whichever
    // pool the record came), and nothing reads it afterwards.
    Mgc::MgcVector3 impulses[MaxContacts];
    NodeList<ContactConstraint*> constraints;
    int32_t constraintCount = 0;
    // True while the record sits in a pair pool; guards against giving one
    // record back twice.
    bool pooled = false;
    // True while the record sits in a pair pool exactly as a pair test's
    // reset leaves it, apart from its two bodies; taking it from the pool
    // clears this.
    bool blank = false;
};
