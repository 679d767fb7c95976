#pragma once

#include "engine/bodies/HardBody.h"

#include "geometry/math/NodeList.h"

#include <cstdint>
#include <vector>

class PrivateHardBody;
class DynamicStress;
template <class Volume>
class Binary_Tree;
class BVbox;

// Body kind 5: a compound of fragment bodies held together by breakable
// stress joints. While the joints hold it moves as one rigid body: its own
// `dyn` is the compound's state (position at the fragments' centre of mass)
// and every fragment is re-posed from it through its pose relative to the
// compound,
//   R_b = R P_b^T,  x_b = x - R P_b^T t_b,
// with P_b = `matrixPivotCm` = R_b^T R and t_b = `transPivotCm` = R_b^T (x - x_b)
// written when the compound is initialised or reset. Fragments get the
// compound's velocity field v + w x (x_b - x) and spin w.
//
// Ownership: the body owns every joint in its active, deactivated and
// released lists and its child fracture bodies (clearLists frees them; the
// destructor does not). The fragments belong to the host. Split, crack and
// builder members live in FractureBodySplit.cpp and its neighbours.
class FractureBody : public HardBody {
public:
    using JointList = NodeList<DynamicStress*>;
    using BodyList = NodeList<HardBody*>;
    using FBodyList = NodeList<FractureBody*>;

    enum PropagationType : int32_t {
        PROP_CONTINUOUS = 0,
        PROP_LOCAL = 1,
    };

    static constexpr int32_t kDefaultMaxCracks = 8;
    // Smallest mass setMass accepts: 1e-5 in the precision the line takes
    // masses in.
    static constexpr MassValue kMinMass = ZYK_LINE_PICK(1e-5, 1e-5f);
    // How far the mass shares of the moving fragments may sum from 1 before
    // setMass takes them anew (a table filled at once is off by rounding
    // only, some 1e-16 per fragment).
    static constexpr double kMassShareTolerance = 1e-9;
    // Determinant tolerance of the inertia inverse (1e-14 as a single-precision value).
    static constexpr double kInertiaInverseTolerance = static_cast<double>(1e-14f);

    FractureBody();
    // The copy refers to the same joints, fragments and children. It gets its
    // own mass-ratio table and no box tree (both are owned and freed by the
    // destructor, so they are never shared).
    FractureBody(const FractureBody& other);
    FractureBody& operator=(const FractureBody& other);
    ~FractureBody() override;

    // ---- virtual operations (FractureBody.cpp, FractureBodyMotion.cpp) -------
    void setRestitutionCoeff(double c) override;
    void setFrictionCoeff(double c) override;
    void setAirDampingCoeff(double c) override;
    void setAirDampingCoeff2(double c) override;
    void init(const Mgc::MgcVector3& position, const Mgc::MgcMatrix3& rotation, const Mgc::MgcVector3& scale) override;
    void activate() override;
    // Also deactivates every fragment. (In the older line deActivate is
    // HardBody's ordinary member: the fragments stay active.)
    ZYK_NEWER_ONLY(void deActivate() override;)
    bool isFirstHit(bool askParent) const override;
    void resetProcessed() override;
    void computeInertia() override;
    void setMassCenter(const Mgc::MgcVector3& p) override;
    void modify(ZYKmesh* m) override;
    void updateCollisionData() override;
    double computeEnergy() override;
    bool hasMoved() override;
    void ApplyBreakEnergy(DynamicStress* joint) override;
    void setScale(const Mgc::MgcVector3& s) override;
    void setMass(MassValue m) override;
    void updateWorldInertia() override;
    void setAngularVelocity(const Mgc::MgcVector3& w) override;
    void setOrientation(const Mgc::Quaternion& q) override;
    void setOrientation(const Mgc::MgcMatrix3& m) override;
    void setPosition(const Mgc::MgcVector3& p) override;
    void setVelocity(const Mgc::MgcVector3& v) override;
    const ZYKbox& computeBbox() override;
    const ZYKcapsule& getCapsule(bool world) override;
    ZYKmesh* getWorldMesh() override;
    void storeInitialState(unsigned mask) override;
    void applyInitialState() override;
    void saveDynamics() override;
    void integrateVelocities(double dt, bool damping) override;
    void integratePositions(double dt) override;
    void restoreDynamics() override;
    void clearExternalForces() override;
    void applyExternalForce(Mgc::MgcVector3 force, Mgc::MgcVector3 point) override;
    void applyExternalForce(Mgc::MgcVector3 force) override;
    void applyExternalTorque(Mgc::MgcVector3 torque) override;
    void applyExtraction(const Mgc::MgcVector3& displacement, const Mgc::MgcVector3& rotation) override;
    void translate(const Mgc::MgcVector3& d) override;
    void rotate(const Mgc::MgcVector3& r) override;

    // ---- exported members ----------------------------------------------------
    int32_t getCrackCount() const { return crackCount; }
    void resetCrackCount() { crackCount = 0; }
    int32_t getMaxCracks() const { return maxCracks; }
    void setMaxCracks(int n) { maxCracks = n; }
    int32_t getPropagationType() const { return propagationType; }
    const Binary_Tree<BVbox>* getTreeMesh() const { return treeMesh; }
    void setGlobalStressThreshold(double t) { globalStressThreshold = t; }
    double getGlobalStressThreshold() const { return globalStressThreshold; }
    void setRandomThreshold(int t) { randomThreshold = t; }
    void setBreakable() { flags &= ~uint32_t(Unbreakable); }
    void setUnBreakable() { flags |= Unbreakable; }
    bool isBreakable() const { return (flags & Unbreakable) == 0; }
    void enableSecImpacts() { flags |= SecondaryImpacts; }
    void disableSecImpacts() { flags &= ~uint32_t(SecondaryImpacts); }
    bool isSecImpacts() const { return (flags & SecondaryImpacts) != 0; }
    void setSecImpactsParams(int count, double mass)
    {
        secImpactsCount = count;
        secImpactsMass = mass;
    }
    bool checkSecImpactsCond() const;
    unsigned getNActiveJoints() const { return unsigned(activeJoints.count); }
    unsigned getNJointBodies() const { return unsigned(jointBodies.count); }
    unsigned getNDisconectBodies() const { return unsigned(disconnectedBodies.count); }

    DynamicStress* getFirstActiveJoint();
    DynamicStress* getNextActiveJoint();
    DynamicStress* getFirstOffJoint();
    DynamicStress* getNextOffJoint();
    HardBody* getFirstBody();
    HardBody* getNextBody();
    HardBody* getFirstDisconectBody();
    HardBody* getNextDisconectBody();
    HardBody* getFirstFBody();
    HardBody* getNextFBody();

    bool isSplitReady() const { return pendingBreakCount > 0 || deactivatedJoints.count > 0; }
    bool isSplitted() const { return disconnectedBodies.count > 0 || childFBodies.count > 0; }
    // True when a split left parts that the world holds in this body's place:
    // child bodies, or loose bodies cut off by a broken joint. Bodies added
    // and not yet joined are not parts. A reset takes the parts back.
    bool holdsSplitParts() const;
    void setUpActiveJoints() { collectJointBodies(activeJoints); }
    bool activateJoint(DynamicStress* j);
    bool deActivateJoint(DynamicStress* j);
    void removeDeactivatedJointsFromActiveList();
    void splitByExternalBrokenJoints();
    void removeDisconectBodies() { disconnectedBodies.clear(); }
    bool validateDisconnectBodiesGroups() const;
    void gatherBrokenJoints();
    void ClearBrokenJointsList();
    void disableStaticParts();
    void adquireVelocity(HardBody* b);

    // ---- engine-internal members ----------------------------------------------
    // Lists b as a body waiting to be joined, unless it is listed already or
    // is a fragment of this body or of one of its parts.
    void addJointBody(HardBody* b);
    // True when `part` is a child of this body, or a child of a child.
    bool holdsPart(const FractureBody* part) const;
    bool hasJointBody(const HardBody* b) const;
    // False when a list node could not be allocated (the joint may then be
    // listed in part: a split that adds joints undoes itself on false). A
    // joint that removeJoint took out may be added again. A body that holds
    // split parts keeps the joint with its released joints until the reset.
    bool addJoint(DynamicStress* j);
    void collectJointBodies(const JointList& joints);
    DynamicStress* getFirstBodyJoint(HardBody* b);
    DynamicStress* getNextBodyJoint(HardBody* b);
    unsigned getTreeDepth() const;
    void clearLists();
    DynamicStress* findBodyJoint(HardBody* b, HardBody* other) const;
    DynamicStress* findJointInList(const JointList& list, const HardBody* b) const;
    DynamicStress* findJoint(const HardBody* b) const;
    void updateStaticFlag();

    void computeCenterOfMass(Mgc::MgcVector3& c);
    // The kinematic pose step of a keyed body (FractureBodyKinematic.cpp;
    // the older line does not carry static children along).
    void integrateKinematic(double dt);
    // The pose step of integrateKinematic for this body alone.
    void advanceKinematicPose(double dt);
    void poseStaticChildren();
    void recenterFromFragments(bool recurse);
    void reorientFromFragments(bool recurse);
    void recomputeMomentumFromFragments(bool recurse);

    // ---- initialisation and splitting (FractureBodySplit.cpp) -----------------
    bool initFromJointBodies();
    bool rebuild();
    bool buildTreeMesh();
    void assignTreeGroups(unsigned* level);
    // False when nothing was split: no broken joint, or memory ran out and
    // the body was put back as it was. Every fragment ends in exactly one
    // place: this body's fragments, one child, or the loose bodies. Joints
    // of activeJoints whose active bit is clear (broken by crack
    // propagation) count as deactivated ones.
    bool splitConnectedGroups();
    // New break tolerances of the active joints by tree half
    // (FractureBodySecondaryCracks.cpp); the newer form returns the last
    // tolerance cap, the older one nothing.
    ZYK_LINE_PICK(void, double) applySecondaryCracks();
    // Builds the box tree and labels the fragments with the group of their
    // first-level subtree; false (nothing labelled) without a tree of depth 1
    // or more.
    bool labelTreeGroups();
    // Each active joint with an end: tolerance 0 with a static end, else
    // cap := the global threshold, times acrossShare when the ends carry
    // different labels, and the tolerance := cap, or min(own, cap) with
    // keepLower. Returns the last cap (0 when none was computed).
    double setSecondaryTolerances(double acrossShare, bool keepLower);
    // Joins each loose body to the fragments of its group (connectBody with
    // no distance limit) until a pass joins nothing.
    void reconnectDisconnectedBodies();
    // Deactivates the force-breakable joints whose squared external force
    // exceeds their tolerance, here and in every child, then splits. (The
    // older line's joints carry no external force.)
    ZYK_NEWER_ONLY(void breakOverloadedJoints();)

    // ---- crack propagation (FractureBodyCracks.cpp) ---------------------------
    void setPropagationType(int t);
    void clearProcessed();
    void clearMarksOfThread(int i);
    void testJointBreak(PrivateHardBody* body, DynamicStress* joint, double x);
    void testJointBreakThread(PrivateHardBody* body, DynamicStress* joint, int i, double x);
    void propagateCrack(PrivateHardBody* body, double x);
    void propagateCracksOfThread(PrivateHardBody* body, int i, double x);
    void breakJoint(DynamicStress* joint);
    // Takes the joint out of this body's lists, out of the part that holds it
    // after a split, and out of both ends' own joint lists; ends left without
    // joints leave the body. The joint is not freed: the body keeps it in
    // removedJoints until clearLists.
    void removeJoint(DynamicStress* joint);
    // True when the joint is in the active, deactivated or released joints
    // of this body or of one of its parts.
    bool holdsJoint(const DynamicStress* joint) const;
    // Also drops the released joints that end at the body (the reset would
    // take them back and re-attach it).
    void removeJointBody(HardBody* body);
    // The released joints ending at the body go to the removed joints.
    void dropReleasedJointsOf(HardBody* body);
    // Joints a child body (or one of its children) took out stay out: they
    // leave this body's released joints for its removed ones, so that a reset
    // does not take them back and they are still freed once.
    void reclaimJointsRemovedBelow();
    void deActivateBodyJoints(HardBody* body);
    // Tolerance tools over a fragment's open joints (active and not yet
    // processed), for tuning a body by hand; the simulation calls none of them.
    // Mean break tolerance of the open joints; 0 when there is none.
    double meanOpenJointTolerance(const PrivateHardBody* body) const;
    // Sets the break tolerance of every open joint, marking each processed
    // when asked.
    void setOpenJointTolerances(PrivateHardBody* body, double tolerance, bool markProcessed);
    // Gives every open joint the mean tolerance of them all and marks them
    // and the fragment processed.
    void equaliseOpenJointTolerances(PrivateHardBody* body);
    // Marks the fragment and its open joints processed and breaks the last
    // of them (active bit cleared, counted as pending), then goes on through
    // those joints to the moving fragments not yet processed.
    void breakLastOpenJoints(PrivateHardBody* body);

    // ---- joints between fragments (FractureBodyJointBuilder.cpp) ---------------
    // Contact build (every touching pair of fragments with meshes) or, in
    // tree mode, buildJointsTree. x grows boxes as a length and bounds squared
    // mesh distances. Both builds start by freeing every joint and child
    // body, so a body that holds split parts is refused (false, nothing
    // changed).
    bool buildJoints(double x, bool treeMode, bool allowStaticPairs);
    // Nearest-neighbour spanning tree by centre distance, then contact joints;
    // false when no pair of fragments qualifies or the body holds split parts.
    bool buildJointsTree(double x);
    // Joints from b to every fragment within x; true when one was made.
    bool connectBody(HardBody* b, double x);
    // Joins b to the one fragment of jointBodies with the smallest gap when
    // that gap (squared) is below x, or whatever the gap when forced. The
    // joint is named as connectBody names it and takes the active-joint count
    // as index. Null when nothing was joined (no fragment with a mesh, or
    // none close enough).
    DynamicStress* connectToNearestBody(HardBody* b, double x, bool force);
    // Joins a and b at the midpoint of their closest points with an unnamed
    // joint of tolerance 0; null when they are already joined or either has
    // no collision mesh.
    DynamicStress* joinFragments(HardBody* a, HardBody* b);

    // Mass share of fragment b in the ratio table, looked up by body; false
    // when b has no entry.
    bool getMassRatio(const HardBody* b, double& ratio) const;
    // Rebuilds the ratio table from the fragments' current masses.
    void fillMassRatios();
    // The steps of setMass after the clamp to kMinMass: each fragment that
    // is not static takes mass x its ratio (handed over as the line's
    // MassValue; the table refilled first when it misses a fragment), then
    // inverse mass, inertia and the spin for the current angular velocity.
    // A mass that is not finite (NaN, or a value beyond the line's float
    // range) changes nothing.
    void applyCompoundMass(double mass);

    // ---- fields, in their fixed order ------------------------------------------
    JointList releasedJoints;
    BodyList disconnectedBodies;
    BodyList jointBodies;
    uint32_t pendingBreakCount = 0;
    JointList deactivatedJoints;
    JointList activeJoints;
    int32_t brokenJointCount = 0;
    JointList brokenJoints;
    int32_t splitCount = 0;
    FBodyList childFBodies;
    JointList::Node* jointIter = nullptr;
    BodyList::Node* bodyIter = nullptr;
    FBodyList::Node* fBodyIter = nullptr;
    uint8_t iterating[4] = {};
    int32_t crackCount = 0;
    int32_t maxCracks = kDefaultMaxCracks;
    Binary_Tree<BVbox>* treeMesh = nullptr;
    int32_t propagationType = PROP_CONTINUOUS;
    Mgc::MgcVector3 initialLocalCentre;
    Mgc::MgcVector3 initialExtents;
    Mgc::MgcMatrix3 initialLocalFrame;
    // One entry per fragment, with the fragment it belongs to in
    // massRatioBodies: ratios are looked up by body, so a reordered or grown
    // fragment list never reads a wrong or missing entry.
    double* massRatios = nullptr;
    double globalStressThreshold = 0.0;
    int32_t randomThreshold = 0;
    int32_t secImpactsCount = 0;
    double secImpactsMass = 0.0;
    const HardBody** massRatioBodies = nullptr;
    int32_t massRatioCount = 0;
    // Joints taken out by removeJoint: in no list that anything walks, still
    // owned (clearLists frees them with the others).
    JointList removedJoints;

private:
    // The start state beyond what every body stores for a rewind, written by
    // storeInitialState with StoreAll: the order of the active joints, of
    // the fragments and of every fragment's own joints, and the mass-ratio
    // table. The lists' orders steer every walk over the body (contacts,
    // crack propagation, splitting), so a reset that only put the joints
    // back by index would not replay the run it rewinds.
    std::vector<DynamicStress*> initialJointOrder;
    std::vector<HardBody*> initialBodyOrder;
    std::vector<DynamicStress*> initialFragmentJoints;  // fragment by fragment, in initialBodyOrder
    std::vector<uint32_t> initialFragmentJointCounts;
    std::vector<double> initialMassRatios;
    std::vector<const HardBody*> initialMassRatioBodies;
    void storeInitialOrder();
    // Puts the re-attached joints, fragments and fragment joint lists back in
    // their stored order (anything added since keeps its place after them)
    // and the stored mass-ratio table back; nothing when none was stored.
    void restoreInitialJointOrder();
    void restoreInitialBodyOrder();

    void copyFieldsFrom(const FractureBody& other);
    void freeMassRatios();
    // Inserts j into activeJoints after the last joint of index <= j's.
    bool insertByIndex(DynamicStress* j);
    // The split proper (FractureBodySplitGroups.cpp, with the older line's
    // own order); throws std::bad_alloc half-way when memory runs out.
    void splitIntoGroups();
    // Steps of the split both lines take (FractureBodySplit.cpp). Each throws
    // std::bad_alloc when a list node cannot be had.
    //
    // The deactivated joints with break energy above 1e-5, in their order.
    void collectPushingJoints(JointList& pushing) const;
    // A loose body that is not static takes the compound's velocity field
    // v + w x (p_b - p), its spin w and the push of every pushing joint that
    // ends at it.
    void giveReleaseMotion(HardBody* b, const JointList& pushing);
    // Moves b from the fragments to the loose bodies with the release motion.
    void releaseToLoose(HardBody* b, const JointList& pushing);
    // Moves the first active joint and, pass after pass, every active joint
    // sharing an end with a joint already moved, into `group`.
    void collectConnectedGroup(JointList& group);
    // Makes a child fracture body of the group's joints (the group ends
    // empty): an end still held by this body leaves the fragments with an
    // empty joint list, each joint goes to the child and to this body's
    // released joints; the child is named, initialised from its fragments,
    // takes the compound's motion at its position, the thresholds,
    // propagation type and secondary-impact settings, and the push of every
    // pushing joint with exactly one end among its fragments.
    FractureBody* splitOffChild(JointList& group, const JointList& pushing);
    // The deactivated joints go to the released and broken joints (counted);
    // the count of joints deactivated since the last split becomes 0.
    void retireDeactivatedJoints();
    // Deletes the child fracture bodies and, first, their own children.
    void deleteChildBodies();
    // Every fragment of this body and of its children, theirs too, loses its
    // joints, its joined flag and its parent.
    void detachFragments();
    // Places fragment b from the compound pose (orientation, then position).
    void reposeFragment(HardBody* b);
    Mgc::MgcVector3 fragmentVelocity(const HardBody* b) const;
    void spreadVelocityField();
};

// The fragment behind a body pointer of a fracture body's lists, or null
// for a body that is not a fragment kind (a fracture body).
PrivateHardBody* asFragment(HardBody* b);
