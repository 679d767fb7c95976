// Building the joints between a fracture body's fragments: by contact, as a
// nearest-neighbour tree, or from one fragment to its close neighbours.
// Only fragments with a collision mesh (hull and triangle-mesh kinds) are
// joined. Every joint is named "str_" + first name + "_" + second name, is
// bound at its joint point with the first fragment as pNode, and holds with
// tolerance 1.

#include "engine/fracture/FractureBody.h"

#include "engine/bodies/HullBody.h"
#include "engine/bodies/TriMeshBody.h"
#include "engine/fracture/DynamicStress.h"
#include "geometry/bounds/BVmesh.h"
#include "geometry/math/Constants.h"
#include "geometry/mesh/MeshTouch.h"
#include "geometry/mesh/MeshWrapperQueries.h"
#include "geometry/queries/Distance.h"
#include "geometry/queries/Overlap.h"

#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

using Mgc::MgcVector3;

namespace {

constexpr double kJointTolerance = 1.0;

// Process-wide joint numbering of each builder; never reset.
unsigned contactJointCounter = 0;
unsigned treeJointCounter = 0;
unsigned connectJointCounter = 0;
bool connectCounterStarted = false;

// The collision mesh record of a fragment, placed where the fragment is;
// null for kinds without one.
BVmesh* fragmentMeshRecord(HardBody* b)
{
    BVmesh* bv = nullptr;
    if (b->type == eHBodyType::HullBody) {
        if (auto* h = dynamic_cast<HullBody*>(b)) {
            bv = h->bvMesh;
        }
    } else if (b->type == eHBodyType::TriMeshBody) {
        if (auto* t = dynamic_cast<TriMeshBody*>(b)) {
            bv = t->bvMesh;
        }
    }
    if (!bv || !bv->mesh) {
        return nullptr;
    }
    b->getWorldMesh();  // places the world vertices when the pose changed
    return bv;
}

// The placed collision mesh of a fragment, or null for kinds without one.
const ZYKmesh* fragmentMesh(HardBody* b)
{
    BVmesh* bv = fragmentMeshRecord(b);
    return bv ? bv->mesh : nullptr;
}

ZYKbox grownBox(HardBody* b, double x)
{
    ZYKbox box = b->computeBbox();
    for (double& e : box.extents) {
        e += x;
    }
    return box;
}

DynamicStress* makeJoint(HardBody* first, HardBody* second, const MgcVector3& point, unsigned& counter)
{
    auto* p = asFragment(first);
    auto* c = asFragment(second);
    if (!p || !c) {
        return nullptr;
    }
    auto* j = new (std::nothrow) DynamicStress();
    if (!j) {
        return nullptr;
    }
    const std::string name = std::string("str_") + first->info.name + "_" + second->info.name;
    j->setName(name.c_str());  // cut to 255 characters
    j->setIndex(counter++);
    j->attach(point, 1, p, c);
    j->set_break_tolerance(kJointTolerance);
    return j;
}

bool bothStatic(const HardBody* a, const HardBody* b)
{
    return a->isStatic() && b->isStatic();
}

std::vector<HardBody*> toVector(const FractureBody::BodyList& list)
{
    std::vector<HardBody*> out;
    for (auto* node = list.sentinel->next; node; node = node->next) {
        out.push_back(node->value);
    }
    return out;
}

// Moves the fragments, in their order, to the front of the loose bodies
// (each once): the builders join them anew.
void relistFragmentsAsLoose(FractureBody& body)
{
    for (HardBody* b : toVector(body.jointBodies)) {
        if (!body.disconnectedBodies.contains(b)) {
            body.disconnectedBodies.push(b);
        }
    }
    body.jointBodies.clear();
}

bool joined(HardBody* a, HardBody* b)
{
    PrivateHardBody* f = asFragment(a);
    if (!f) {
        return false;
    }
    for (auto* node = f->joints.sentinel->next; node; node = node->next) {
        if (node->value->getCNode() == b || node->value->getPNode() == b) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool FractureBody::holdsSplitParts() const
{
    if (childFBodies.count > 0) {
        return true;
    }
    for (auto* node = disconnectedBodies.sentinel->next; node; node = node->next) {
        if (findJointInList(releasedJoints, node->value)) {
            return true;
        }
    }
    return false;
}

bool FractureBody::buildJoints(double x, bool treeMode, bool allowStaticPairs)
{
    // The world holds the parts of a split body in its place; building anew
    // would free the children and joints it holds and leave the children's
    // fragments in no list of this body.
    if (holdsSplitParts()) {
        return false;
    }
    if (treeMode) {
        return buildJointsTree(x);
    }
    clearLists();
    // Former fragments are candidates again (they would otherwise be in
    // neither body list once jointBodies is refilled).
    relistFragmentsAsLoose(*this);

    const std::vector<HardBody*> bodies = toVector(disconnectedBodies);
    for (size_t i = 0; i < bodies.size(); ++i) {
        for (size_t k = i + 1; k < bodies.size(); ++k) {
            HardBody* q = bodies[i];
            HardBody* s = bodies[k];
            if (bothStatic(q, s) && !allowStaticPairs) {
                continue;
            }
            const ZYKmesh* mq = fragmentMesh(q);
            const ZYKmesh* ms = fragmentMesh(s);
            if (!mq || !ms) {
                continue;
            }
            if (!testBoxBox(grownBox(q, x), grownBox(s, x))) {
                continue;
            }
            const MgcVector3 cq = q->computeWCenter();
            const MgcVector3 cs = s->computeWCenter();
            bool touch = false;
            if (q->hasJagginess() || s->hasJagginess()) {
                MgcVector3 d = cs - cq;
                d.Unitize(MgcVector3::UNITIZE_TOLERANCE);
                touch = meshesTouchByVertices(mq, ms, d, x);
            } else {
                touch = meshesTouch(mq, ms, x);
            }
            if (touch) {
                if (DynamicStress* j = makeJoint(q, s, (cq + cs) / 2.0, contactJointCounter)) {
                    activeJoints.push(j);
                }
            }
        }
    }
    collectJointBodies(activeJoints);
    return true;
}

bool FractureBody::buildJointsTree(double x)
{
    if (holdsSplitParts()) {
        return false;
    }
    clearLists();
    relistFragmentsAsLoose(*this);

    auto qualifies = [](HardBody* a, HardBody* b) { return !bothStatic(a, b) && fragmentMesh(a) && fragmentMesh(b); };
    auto joinAtClosestPoints = [this](HardBody* a, HardBody* b) {
        int fa = -1;
        int fb = -1;
        MgcVector3 pa;
        MgcVector3 pb;
        distanceSq_mesh2mesh(*fragmentMesh(a), *fragmentMesh(b), fa, fb, pa, pb);
        DynamicStress* j = makeJoint(a, b, (pa + pb) / 2.0, treeJointCounter);
        if (j) {
            JointList one;
            one.push(j);
            collectJointBodies(one);
            activeJoints.push(j);
        }
        return j != nullptr;
    };

    // First pair: the closest centres among the loose fragments.
    {
        const std::vector<HardBody*> bodies = toVector(disconnectedBodies);
        HardBody* bestA = nullptr;
        HardBody* bestB = nullptr;
        double best = kHardBodyMaxEnergy;
        for (size_t i = 0; i < bodies.size(); ++i) {
            for (size_t k = i + 1; k < bodies.size(); ++k) {
                if (!qualifies(bodies[i], bodies[k])) {
                    continue;
                }
                const double d2 = (bodies[i]->computeWCenter() - bodies[k]->computeWCenter()).SquaredLength();
                if (!bestA || d2 < best) {
                    best = d2;
                    bestA = bodies[i];
                    bestB = bodies[k];
                }
            }
        }
        if (!bestA || !joinAtClosestPoints(bestA, bestB)) {
            return false;
        }
    }

    // Growth: the closest loose fragment joins its closest fragment.
    while (disconnectedBodies.count > 0) {
        HardBody* bestQ = nullptr;
        HardBody* bestJ = nullptr;
        double best = kHardBodyMaxEnergy;
        for (HardBody* q : toVector(disconnectedBodies)) {
            for (HardBody* j : toVector(jointBodies)) {
                if (!qualifies(q, j)) {
                    continue;
                }
                const double d2 = (q->computeWCenter() - j->computeWCenter()).SquaredLength();
                if (!bestQ || d2 < best) {
                    best = d2;
                    bestQ = q;
                    bestJ = j;
                }
            }
        }
        if (!bestQ || !joinAtClosestPoints(bestQ, bestJ)) {
            break;
        }
    }

    // Contact joints where fragments nearly touch.
    JointList extra;
    const std::vector<HardBody*> fragments = toVector(jointBodies);
    for (size_t i = 0; i < fragments.size(); ++i) {
        for (size_t k = i + 1; k < fragments.size(); ++k) {
            HardBody* a = fragments[i];
            HardBody* b = fragments[k];
            if (!qualifies(a, b) || !testBoxBox(grownBox(a, x), grownBox(b, x)) || joined(a, b)) {
                continue;
            }
            int fa = -1;
            int fb = -1;
            MgcVector3 pa;
            MgcVector3 pb;
            const double d2 = distanceSq_mesh2mesh(*fragmentMesh(a), *fragmentMesh(b), fa, fb, pa, pb);
            if (d2 < x) {
                if (DynamicStress* j = makeJoint(a, b, (pa + pb) / 2.0, treeJointCounter)) {
                    extra.push(j);
                }
            }
        }
    }
    collectJointBodies(extra);
    for (auto* node = extra.sentinel->next; node; node = node->next) {
        activeJoints.push(node->value);
    }
    return true;
}

bool FractureBody::connectBody(HardBody* b, double x)
{
    if (!b) {
        return false;
    }
    if (!connectCounterStarted) {
        connectJointCounter = unsigned(activeJoints.count);
        connectCounterStarted = true;
    }
    BVmesh* mb = fragmentMeshRecord(b);
    if (!mb) {
        return false;
    }
    JointList made;
    const MgcVector3 cb = b->computeWCenter();
    for (HardBody* r : toVector(jointBodies)) {
        if (r == b) {
            continue;
        }
        BVmesh* mr = fragmentMeshRecord(r);
        if (!mr) {
            continue;
        }
        const MgcVector3 cr = r->computeWCenter();
        const double reach = (b->info.radius + x) + (r->info.radius + x);
        if (!((cr - cb).SquaredLength() - reach * reach < zyk::kTolerance)) {
            continue;
        }
        // The gap between opposite-facing features; the largest single value
        // when no such pair exists, which no x joins.
        MgcVector3 pa;
        MgcVector3 pb;
        const double d2 = distanceSq_bvmesh2bvmesh(mb, mr, nullptr, nullptr, nullptr, nullptr, &pa, &pb);
        if (x > d2) {
            if (DynamicStress* j = makeJoint(b, r, (pa + pb) / 2.0, connectJointCounter)) {
                made.push(j);
            }
        }
    }
    if (made.count == 0) {
        return false;
    }
    collectJointBodies(made);
    for (auto* node = made.sentinel->next; node; node = node->next) {
        activeJoints.push(node->value);
    }
    return true;
}

namespace {

// Closest points of two fragments' meshes through opposite-facing features;
// without such a pair, the two world centres. Returns the squared gap (the
// largest single value when no facing pair exists).
double closestPoints(HardBody* a, BVmesh* ma, HardBody* b, BVmesh* mb, MgcVector3& pa, MgcVector3& pb)
{
    const double d2 = distanceSq_bvmesh2bvmesh(ma, mb, nullptr, nullptr, nullptr, nullptr, &pa, &pb);
    if (!(d2 < kHardBodyMaxEnergy)) {
        pa = a->computeWCenter();
        pb = b->computeWCenter();
    }
    return d2;
}

}  // namespace

DynamicStress* FractureBody::connectToNearestBody(HardBody* b, double x, bool force)
{
    BVmesh* mb = b ? fragmentMeshRecord(b) : nullptr;
    if (!mb) {
        return nullptr;
    }
    HardBody* nearest = nullptr;
    double best = 0.0;
    MgcVector3 bestA;
    MgcVector3 bestB;
    for (HardBody* r : toVector(jointBodies)) {
        BVmesh* mr = r != b ? fragmentMeshRecord(r) : nullptr;
        if (!mr) {
            continue;
        }
        MgcVector3 pa;
        MgcVector3 pb;
        const double d2 = closestPoints(b, mb, r, mr, pa, pb);
        if (!nearest || d2 < best) {
            nearest = r;
            best = d2;
            bestA = pa;
            bestB = pb;
        }
    }
    if (!nearest || !(force || x > best)) {
        return nullptr;
    }
    unsigned index = unsigned(activeJoints.count);
    DynamicStress* j = makeJoint(b, nearest, (bestA + bestB) / 2.0, index);
    if (!j) {
        return nullptr;
    }
    JointList one;
    one.push(j);
    collectJointBodies(one);
    activeJoints.push(j);
    return j;
}

DynamicStress* FractureBody::joinFragments(HardBody* a, HardBody* b)
{
    if (!a || !b || a == b || joined(a, b)) {
        return nullptr;
    }
    BVmesh* ma = fragmentMeshRecord(a);
    BVmesh* mb = fragmentMeshRecord(b);
    PrivateHardBody* p = asFragment(a);
    PrivateHardBody* c = asFragment(b);
    if (!ma || !mb || !p || !c) {
        return nullptr;
    }
    MgcVector3 pa;
    MgcVector3 pb;
    closestPoints(a, ma, b, mb, pa, pb);
    auto* j = new (std::nothrow) DynamicStress();
    if (!j) {
        return nullptr;
    }
    j->attach((pa + pb) / 2.0, 1, p, c);
    j->set_break_tolerance(0.0);
    JointList one;
    one.push(j);
    collectJointBodies(one);
    activeJoints.push(j);
    return j;
}
