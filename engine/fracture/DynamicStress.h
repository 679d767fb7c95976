#pragma once

#include "engine/bodies/LineLayout.h"
#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"

#include <cstdint>

class PrivateHardBody;
class JointWorkspace;
struct DenseMatrix;
struct DenseVector;
struct RBDynamics;

// A breakable joint that holds two fragment bodies of a fracture body
// together, or one body to a fixed point in the world. A plain record with
// accessors; its mechanics (anchors, joint impulses) live in
// DynamicStressMechanics.cpp.
//
// Ends: `cNode` is always set on an attached joint; `pNode` is null when the
// joint holds `cNode` to the fixed world point `pAnchor`. The anchors are the
// joint point in each end's body frame. The ends are not owned.
//
// The older line's joint (ZYK_OLDER_LINE, see LineLayout.h) has no
// external-force vector (the anchors follow the break energy directly) and
// stores its whole state word as the saved one.
//
// A joint impulse is passed as an MgcMatrix3 used as nine numbers: row 0 the
// linear impulse J, row 1 the angular impulse T (zero without torsion), row 2
// zero.
class DynamicStress {
public:
    // Bits of `flags` (and `initialFlags`).
    enum Flag : uint32_t {
        Active = 0x01,
        BreakableByFrame = 0x02,
        BreakableByForce = 0x04,
        Processed = 0x08,
        Torsion = 0x10,
    };

    static constexpr int kNameCapacity = 256;  // 255 characters and the zero
    static constexpr int kThreadSlots = 32;    // index 0 = calling thread, 1..31 workers

    DynamicStress();
    DynamicStress(const DynamicStress& other) = default;
    DynamicStress& operator=(const DynamicStress& other) = default;

    // ---- record accessors ---------------------------------------------------
    const char* getName() const { return name; }
    // Copies at most 255 characters (null means the empty name); returns
    // false when the text was longer and had to be cut.
    bool setName(const char* text);
    unsigned getIndex() const { return index; }
    void setIndex(unsigned i) { index = i; }
    int getNPoints() const { return 1; }
    int getNDofs() const { return isTorsionEnabled() ? 6 : 3; }
    PrivateHardBody* getCNode() const { return cNode; }
    void setCNode(PrivateHardBody* b) { cNode = b; }
    PrivateHardBody* getPNode() const { return pNode; }
    void setPNode(PrivateHardBody* b) { pNode = b; }

    void enableProcessed() { flags |= Processed; }
    void disableProcessed() { flags &= ~uint32_t(Processed); }
    bool isProcessed() const { return (flags & Processed) != 0; }
    // Thread indices outside 0..31 are ignored (false for the query).
    void enableProcessedThread(int i);
    void disableProcessedThread(int i);
    bool isProcessedThread(int i) const;
    void activate() { flags |= Active; }
    void deActivate() { flags &= ~uint32_t(Active); }
    bool isActive() const { return (flags & Active) != 0; }
    void enableBreakableByForce() { flags |= BreakableByForce; }
    void disableBreakableByForce() { flags &= ~uint32_t(BreakableByForce); }
    bool isBreakableByForce() const { return (flags & BreakableByForce) != 0; }
    void enableBreakableByFrame() { flags |= BreakableByFrame; }
    void disableBreakableByFrame() { flags &= ~uint32_t(BreakableByFrame); }
    bool isBreakableByFrame() const { return (flags & BreakableByFrame) != 0; }
    void enableTorsion() { flags |= Torsion; }
    void disableTorsion() { flags &= ~uint32_t(Torsion); }
    bool isTorsionEnabled() const { return (flags & Torsion) != 0; }
    void set_break_tolerance(double t) { breakTolerance = t; }
    double get_break_tolerance() const { return breakTolerance; }
    void setBreakEnergy(double e) { breakEnergy = e; }
    double getBreakEnergy() const { return breakEnergy; }
    ZYK_NEWER_ONLY(void applyExternalForce(Mgc::MgcVector3 f) { externalForce += f; })
    ZYK_NEWER_ONLY(void clearExternalForces() { externalForce = Mgc::MgcVector3(0.0, 0.0, 0.0); })
    ZYK_NEWER_ONLY(Mgc::MgcVector3 getExternalForce() const { return externalForce; })
    uint32_t getFlags() const { return flags; }
    uint32_t getInitialFlags() const { return initialFlags; }
    Mgc::MgcVector3 getPAnchor() const { return pAnchor; }
    Mgc::MgcVector3 getCAnchor() const { return cAnchor; }

    // Copies the bits of mask from flags into initialFlags.
    void storeInitialState(unsigned mask);
    // initialFlags := flags, every bit.
    ZYK_OLDER_ONLY(void storeInitialState() { initialFlags = flags; })
    // flags := initialFlags.
    void applyInitialState() { flags = initialFlags; }

    // ---- mechanics (DynamicStressMechanics.cpp) -------------------------------
    // Binds the joint at world point p: with two bodies pNode := first and
    // cNode := second; with one, that one is cNode and pAnchor := p (a fixed
    // world point). Both ends get Joined; the joint becomes active. False
    // (joint unchanged) for two null bodies or a negative count.
    bool attach(const Mgc::MgcVector3& p, int count, PrivateHardBody* first, PrivateHardBody* second);
    // Re-anchors at world point p; false without a cNode.
    bool setAnchors(const Mgc::MgcVector3& p);
    // Midpoint of the two world anchors (live state).
    Mgc::MgcVector3 getWorldPosition() const;
    // Unit vector from cNode's position to pNode's position (live state);
    // zero when an end is missing or the two positions coincide.
    Mgc::MgcVector3 getDirection() const;
    // One-sided impulse for end o on the state copies of thread index i:
    // its negative, applied to o at the joint point, makes o's joint point
    // (and with torsion its angular velocity) move with the other end, which
    // is treated as immovable.
    Mgc::MgcMatrix3 computeForceThread(const PrivateHardBody* o, int i) const;
    // Two-sided impulse with the break energy, from the live state and state
    // copy 0: +J, +T on cNode and -J, -T on pNode change the relative velocity
    // of the joint points by the right-hand side it was solved for.
    Mgc::MgcMatrix3 computeForce() const;
    // cNode takes -k row0 (and -k row1), pNode +k row0 (+k row1), on the state
    // copies of index i.
    void applyImpulses(const Mgc::MgcMatrix3& imp, double k, int i) const;
    // o takes -k row0 and -k row1 on its state copy of index i.
    void applyImpulseToBody(const Mgc::MgcMatrix3& imp, PrivateHardBody* o, double k, int i) const;
    // Called when a fracture body's lists are cleared or rebuilt; nothing to do.
    void reset() {}

    // ---- mechanics for solvers that treat joints and contacts together ------
    // (DynamicStressCoupling.cpp). A joint's three rows measure the velocity
    // (or position) of the pNode side's joint point minus the cNode side's;
    // a joint impulse L acts as +L on pNode and -L on cNode.
    //
    // World anchor of the pNode side (the fixed point without a pNode) minus
    // that of the cNode side, into v[row], v[row + 1], v[row + 2]. False,
    // and nothing written, without a cNode or when the rows do not fit in v.
    bool getPositionError(DenseVector& v, int row) const;
    // +J on pNode and -J on cNode at the joint's world point, on the live
    // state (HardBody::applyImpulse); a static or missing end takes nothing.
    void applyLiveImpulses(const Mgc::MgcVector3& J) const;
    // Position correction by the positional impulse D = x[row..row + 2]:
    // pNode moves by D / m_P and turns by I_P^-1 (r_P x D), cNode by the
    // negatives (r the lever from the end's centre to the joint point; live
    // state); static or missing ends stay. False when the rows do not fit.
    bool correctPositions(const DenseVector& x, int row) const;
    // K_P(r_P) + K_C(r_C) on the state copies of thread index i: the change
    // of the joint's rows per unit joint impulse (unscaled; a static or
    // missing pNode adds nothing). Zero for an index outside 0..31.
    Mgc::MgcMatrix3 twoBodyBlock(int i) const;
    // Coupling between the joint's rows (from jointRow) and `count` contact
    // rows (from contactRow) on end `end`: contact k pushes `end` by a unit
    // impulse along normals[k] at world point points[k]. Writes
    // A(jointRow + a, contactRow + k) = s (K_end(r_J, r_k) normals[k])_a and
    // its transpose at (contactRow + k, jointRow + a), with s = +1 for pNode
    // and -1 for cNode, K_b(a, c) = m^-1 1 - [a]x I^-1 [c]x on the copies of
    // index i (zero blocks for a static end). False, nothing written, when
    // `end` is not an end of the joint or the rows do not fit in A.
    bool writeContactCoupling(DenseMatrix& A, int jointRow, int contactRow, const PrivateHardBody* end,
                              const Mgc::MgcVector3* points, const Mgc::MgcVector3* normals, int count, int i) const;
    // The two-sided impulse of computeForce with every state taken from the
    // copies of thread index i and no break-energy term.
    Mgc::MgcMatrix3 computeForcePair(int i) const;

    // The joint workspaces by thread index. Entry 0 is the collision
    // manager's; an entry that nobody registered is served by a workspace
    // owned by this module, made on first use.
    static void setJointWorkspace(int i, JointWorkspace* ws);
    static JointWorkspace* getJointWorkspace(int i);

    // ---- fields, in their fixed order ----------------------------------------
    char name[kNameCapacity] = {};
    int32_t nPoints = 1;
    uint32_t index = 0;
    uint32_t flags = 0;
    uint32_t initialFlags = 0;
    uint8_t processedThread[kThreadSlots] = {};
    PrivateHardBody* cNode = nullptr;
    PrivateHardBody* pNode = nullptr;
    double breakTolerance = 0.0;
    double breakEnergy = 0.0;
    ZYK_NEWER_ONLY(Mgc::MgcVector3 externalForce;)
    Mgc::MgcVector3 pAnchor;
    Mgc::MgcVector3 cAnchor;

private:
    // The two-sided solve on the copies of index i (levers, inertias and the
    // angular error), with the velocity error from pMotion and cMotion and
    // the separating velocity `energy` along the joint direction.
    Mgc::MgcMatrix3 solveTwoSided(int i, const RBDynamics& pMotion, const RBDynamics& cMotion, double energy) const;
};
