/*
 * Keeps the books of a body built from fragments and the joints between them: its lists, walk
 * cursors, mass shares and state flags. Fragments move from the disconnected list to the joint
 * list elsewhere; most methods here walk those lists from the sentinel's next node. Both joint
 * walks share one cursor, and both fragment walks share another, so walks of the same kind cannot
 * be nested. Parts that split off are held as child fracture bodies and reached by recursion. The
 * box tree and mass table are owned, which shapes copying and destruction.
 */
#include "engine/fracture/FractureBody.h"

#include <cmath>

#include "engine/bodies/PrivateHardBody.h"
#include "engine/collision/BoxTree.h"
#include "engine/fracture/DynamicStress.h"
#include "geometry/math/Constants.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

// Gives null when b is null or is another kind of HardBody, so callers must test the result.
PrivateHardBody* asFragment(HardBody* b)
{
    return dynamic_cast<PrivateHardBody*>(b);
}

FractureBody::FractureBody()
{
    initialLocalFrame = RBDynamics::identity();
    type = eHBodyType::FractureBody;
}

FractureBody::FractureBody(const FractureBody& other) : HardBody(other)
{
    // copyFieldsFrom looks at the old treeMesh and frees the old ratio table, so in a new object
    // those pointers have to start out null.
    copyFieldsFrom(other);
}

FractureBody& FractureBody::operator=(const FractureBody& other)
{
    // Copying onto itself would drop the tree pointer and free the ratio table before its entries
    // could be read.
    if (&other != this) {
        HardBody::operator=(other);
        copyFieldsFrom(other);
    }
    return *this;
}

void FractureBody::copyFieldsFrom(const FractureBody& other)
{
    releasedJoints = other.releasedJoints;
    disconnectedBodies = other.disconnectedBodies;
    jointBodies = other.jointBodies;
    pendingBreakCount = other.pendingBreakCount;
    deactivatedJoints = other.deactivatedJoints;
    activeJoints = other.activeJoints;
    brokenJointCount = other.brokenJointCount;
    brokenJoints = other.brokenJoints;
    splitCount = other.splitCount;
    childFBodies = other.childFBodies;
    removedJoints = other.removedJoints;
    // The source's cursors point at nodes of the source's walk, so the copy starts with no walk in
    // progress.
    jointIter = nullptr;
    bodyIter = nullptr;
    fBodyIter = nullptr;
    for (int k = 0; k < 4; ++k) {
        iterating[k] = 0;
    }
    crackCount = other.crackCount;
    maxCracks = other.maxCracks;
    propagationType = other.propagationType;
    initialLocalCentre = other.initialLocalCentre;
    initialExtents = other.initialExtents;
    initialLocalFrame = other.initialLocalFrame;
    initialJointOrder = other.initialJointOrder;
    initialBodyOrder = other.initialBodyOrder;
    initialFragmentJoints = other.initialFragmentJoints;
    initialFragmentJointCounts = other.initialFragmentJointCounts;
    initialMassRatios = other.initialMassRatios;
    initialMassRatioBodies = other.initialMassRatioBodies;
    globalStressThreshold = other.globalStressThreshold;
    randomThreshold = other.randomThreshold;
    secImpactsCount = other.secImpactsCount;
    secImpactsMass = other.secImpactsMass;

    // The tree and the ratio table are owned: a shared pointer would be
    // freed twice. The copy keeps no tree and its own ratio table.
    if (treeMesh != other.treeMesh) {
        if (treeMesh) {
            treeMesh->release();
            delete treeMesh;
        }
    }
    // Also reached when both bodies pointed at the same tree; it is then not deleted, and other
    // keeps it.
    treeMesh = nullptr;
    freeMassRatios();
    if (other.massRatios && other.massRatioCount > 0) {
        // The arrays are new, but the body pointers in them still name the source's fragments.
        // freeMassRatios has set the count to zero, and it is raised only once both arrays are
        // filled.
        massRatios = new double[other.massRatioCount];
        massRatioBodies = new const HardBody*[other.massRatioCount];
        for (int32_t i = 0; i < other.massRatioCount; ++i) {
            massRatios[i] = other.massRatios[i];
            massRatioBodies[i] = other.massRatioBodies[i];
        }
        massRatioCount = other.massRatioCount;
    }
}

FractureBody::~FractureBody()
{
    // Fragments can outlive this body, so their back pointers are cleared while the list still
    // exists. A fragment whose parent is by now another fracture body keeps that parent.
    for (auto* node = jointBodies.sentinel->next; node; node = node->next) {
        if (node->value && node->value->parent == this) {
            node->value->parent = nullptr;
        }
    }
    releasedJoints.clear();
    disconnectedBodies.clear();
    jointBodies.clear();
    deactivatedJoints.clear();
    activeJoints.clear();
    brokenJoints.clear();
    childFBodies.clear();
    pendingBreakCount = 0;
    brokenJointCount = 0;
    splitCount = 0;
    crackCount = 0;
    if (treeMesh) {
        treeMesh->release();
        delete treeMesh;
        treeMesh = nullptr;
    }
    freeMassRatios();
}

// Resets pointers and count as well, so it can be called repeatedly and getMassRatio then finds
// nothing.
void FractureBody::freeMassRatios()
{
    delete[] massRatios;
    delete[] massRatioBodies;
    massRatios = nullptr;
    massRatioBodies = nullptr;
    massRatioCount = 0;
}

// Records each fragment's share of the body's mass: a fragment with invMass 0.5 in a body with
// invMass 0.1 gets 2 / 10 = 0.2. The table is a snapshot and does not follow later changes of the
// list or the masses. Inverse masses must be nonzero for a finite share.
void FractureBody::fillMassRatios()
{
    freeMassRatios();
    const int32_t n = jointBodies.count;
    if (n <= 0) {
        return;
    }
    massRatios = new double[n];
    massRatioBodies = new const HardBody*[n];
    massRatioCount = n;
    // The total is the body's own mass, not a sum over the fragments, so dyn.invMass must be up to
    // date before the call.
    const double M = 1.0 / dyn.invMass;
    int32_t i = 0;
    for (auto* node = jointBodies.sentinel->next; node && i < n; node = node->next, ++i) {
        massRatioBodies[i] = node->value;
        massRatios[i] = (1.0 / node->value->dyn.invMass) / M;
    }
}

// Compares addresses without dereferencing b. When b is not in the table, ratio is left as the
// caller set it.
bool FractureBody::getMassRatio(const HardBody* b, double& ratio) const
{
    for (int32_t i = 0; i < massRatioCount; ++i) {
        if (massRatioBodies[i] == b) {
            ratio = massRatios[i];
            return true;
        }
    }
    return false;
}

void FractureBody::init(const MgcVector3& position, const MgcMatrix3& rotation, const MgcVector3& scale)
{
    info.localCentre = position;
    info.setRotation(rotation);
    info.scale = scale;
    activate();
}

void FractureBody::activate()
{
    computeBbox();
    for (auto* node = jointBodies.sentinel->next; node; node = node->next) {
        node->value->activate();
    }
    flags |= Active | WorldUpdate;
#if !ZYK_OLDER_LINE
    sleepCount = 0;
#endif
}

#if !ZYK_OLDER_LINE
void FractureBody::deActivate()
{
    for (auto* node = jointBodies.sentinel->next; node; node = node->next) {
        node->value->deActivate();
    }
    // Only Active is cleared; the WorldUpdate bit that activate set along with it stays.
    flags &= ~uint32_t(Active);
}
#endif

bool FractureBody::isFirstHit(bool /*askParent*/) const
{
    return (flags & FirstHit) != 0;
}

// Treats the squared break energy as an impulse along the joint direction: with e = 3 and invMass
// = 0.5 the velocity changes by 9 * 0.5 = 4.5. A joint without a pNode has direction zero, so it
// adds no velocity but still wakes the body.
void FractureBody::ApplyBreakEnergy(DynamicStress* j)
{
    if (!j) {
        return;
    }
    const double e = j->getBreakEnergy();
    // Written as a negation so that NaN is rejected too, along with zero and negative energies.
    // Squaring would otherwise turn a negative one into a push.
    if (!(e > zyk::kTolerance)) {
        return;
    }
    MgcVector3 d = j->getDirection() * (e * e);
    // The direction runs from cNode to pNode. If this body holds cNode it is flipped, so the push
    // leads away from the other end; otherwise this body is taken to be on pNode's side.
    if (hasJointBody(j->getCNode())) {
        d = -d;
    }
    dyn.velocity += d * dyn.invMass;
    if (!isActive()) {
        activate();
    }
}

bool FractureBody::checkSecImpactsCond() const
{
    if (treeMesh) {
        return false;
    }
    // A body of mass 2 against a reference mass of 3 has a share of 66.67, cut to 66: it meets a
    // secImpactsCount of 66 but not 67.
    const double m = 1.0 / dyn.invMass;
    // The percentage truncated toward zero, compared without converting to
    // int: a zero reference mass gives an infinite share (true) instead of an
    // undefined conversion, and NaN gives false.
    return std::trunc(100.0 * m / secImpactsMass) >= double(secImpactsCount);
}

// ---- iterators -------------------------------------------------------------

DynamicStress* FractureBody::getFirstActiveJoint()
{
    // On an empty list the cursor and the iterating mark keep their old values, so only the
    // returned null tells the caller to stop.
    if (!activeJoints.sentinel->next) {
        return nullptr;
    }
    jointIter = activeJoints.sentinel->next;
    iterating[1] = 1;
    return jointIter->value;
}

DynamicStress* FractureBody::getNextActiveJoint()
{
    if (jointIter) {
        // Steps from the node returned last, so that node must still exist at this point. Once the
        // end is reached the cursor is null, and further calls keep returning null.
        jointIter = jointIter->next;
    }
    if (!jointIter) {
        iterating[1] = 0;
        return nullptr;
    }
    return jointIter->value;
}

DynamicStress* FractureBody::getFirstOffJoint()
{
    if (!brokenJoints.sentinel->next) {
        return nullptr;
    }
    // This is the cursor of the active-joint walk as well; starting here abandons that walk,
    // though iterating[1] stays set.
    jointIter = brokenJoints.sentinel->next;
    iterating[0] = 1;
    return jointIter->value;
}

DynamicStress* FractureBody::getNextOffJoint()
{
    if (jointIter) {
        jointIter = jointIter->next;
    }
    if (!jointIter) {
        iterating[0] = 0;
        return nullptr;
    }
    return jointIter->value;
}

HardBody* FractureBody::getFirstBody()
{
    if (!jointBodies.sentinel->next) {
        return nullptr;
    }
    bodyIter = jointBodies.sentinel->next;
    iterating[2] = 1;
    return bodyIter->value;
}

HardBody* FractureBody::getNextBody()
{
    if (bodyIter) {
        bodyIter = bodyIter->next;
    }
    if (!bodyIter) {
        iterating[2] = 0;
        return nullptr;
    }
    return bodyIter->value;
}

HardBody* FractureBody::getFirstDisconectBody()
{
    if (!disconnectedBodies.sentinel->next) {
        return nullptr;
    }
    // Uses the cursor and mark of getFirstBody, which is why getNextDisconectBody can simply
    // forward: the next step follows whichever list was started last.
    bodyIter = disconnectedBodies.sentinel->next;
    iterating[2] = 1;
    return bodyIter->value;
}

HardBody* FractureBody::getNextDisconectBody()
{
    return getNextBody();
}

HardBody* FractureBody::getFirstFBody()
{
    if (!childFBodies.sentinel->next) {
        return nullptr;
    }
    fBodyIter = childFBodies.sentinel->next;
    iterating[3] = 1;
    return fBodyIter->value;
}

HardBody* FractureBody::getNextFBody()
{
    if (fBodyIter) {
        fBodyIter = fBodyIter->next;
    }
    if (!fBodyIter) {
        iterating[3] = 0;
        return nullptr;
    }
    return fBodyIter->value;
}

// ---- simple queries -------------------------------------------------------------

bool FractureBody::validateDisconnectBodiesGroups() const
{
    // One pair with equal groupID is enough. If either list is empty the answer is false.
    for (auto* d = disconnectedBodies.sentinel->next; d; d = d->next) {
        for (auto* j = jointBodies.sentinel->next; j; j = j->next) {
            if (d->value->groupID == j->value->groupID) {
                return true;
            }
        }
    }
    return false;
}

void FractureBody::disableStaticParts()
{
    disableStatic();
    // Uses the member cursor, so a getFirstFBody walk in progress on this body is lost and the
    // cursor ends up null.
    for (fBodyIter = childFBodies.sentinel->next; fBodyIter; fBodyIter = fBodyIter->next) {
        // Each child walks its own cursor, so the recursion does not disturb ours.
        fBodyIter->value->disableStaticParts();
    }
}

void FractureBody::adquireVelocity(HardBody* b)
{
    if (!b) {
        return;
    }
    setVelocity(b->dyn.velocity);
    setAngularVelocity(b->dyn.angularVelocity);
}

// Searches depth first through all levels of parts. A body listed as its own child is skipped;
// longer loops must not occur, as nothing else stops the recursion.
bool FractureBody::holdsPart(const FractureBody* part) const
{
    for (auto* node = childFBodies.sentinel->next; node; node = node->next) {
        const FractureBody* child = node->value;
        if (child && child != this && (child == part || child->holdsPart(part))) {
            return true;
        }
    }
    return false;
}

void FractureBody::addJointBody(HardBody* b)
{
    // A fragment of this body, or of a part it split into, is no body waiting
    // to be joined: listed loose too, the world would take it as a body of
    // its own as well. (A fragment of another fracture body is taken: the
    // host moves fragments over that way and detaches them from the other.)
    if (!b || hasJointBody(b) || (b->parent && holdsPart(b->parent))) {
        return;
    }
    // Scanned before the push so that adding a waiting body twice leaves a single entry.
    for (auto* node = disconnectedBodies.sentinel->next; node; node = node->next) {
        if (node->value == b) {
            return;
        }
    }
    disconnectedBodies.push(b);
}

bool FractureBody::hasJointBody(const HardBody* b) const
{
    for (auto* node = jointBodies.sentinel->next; node; node = node->next) {
        if (node->value == b) {
            return true;
        }
    }
    return false;
}

unsigned FractureBody::getTreeDepth() const
{
    return treeMesh ? treeMesh->depth : 0u;
}

// FirstHit on this body or one static fragment makes the whole body static, and the walk stops at
// the first one found. With neither, including an empty list, the static state is removed.
void FractureBody::updateStaticFlag()
{
    bool isStaticNow = isFirstHit(false);
    for (auto* node = jointBodies.sentinel->next; node && !isStaticNow; node = node->next) {
        isStaticNow = node->value->isStatic();
    }
    if (isStaticNow) {
        enableStatic();
    } else {
        disableStatic();
    }
}
