// The record a fracture body's split takes of the body before it changes
// anything, and the way back when the split cannot finish.

#include "engine/fracture/FractureSplitUndo.h"

#include "engine/bodies/PrivateHardBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"

#include <algorithm>

namespace {

// Copies the pointers in list order, so that refill can rebuild the same order. The elements
// themselves are not copied.
template <class T>
void copyValues(const NodeList<T*>& list, std::vector<T*>& out)
{
    out.clear();
    out.reserve(static_cast<std::size_t>(list.count));
    for (auto* node = list.sentinel->next; node; node = node->next) {
        out.push_back(node->value);
    }
}

// The list holds `values` in their order again. The list held them all
// before, so every node comes from its pool.
template <class T>
void refill(NodeList<T*>& list, T* const* values, std::size_t count)
{
    list.clear();
    // A push goes to the front, so the values are pushed from last to first: a, b, c go in as c,
    // b, a and read a, b, c again. A count of zero leaves the list empty.
    for (std::size_t k = count; k-- > 0;) {
        list.push(values[k]);
    }
}

template <class T>
void refill(NodeList<T*>& list, const std::vector<T*>& values)
{
    refill(list, values.data(), values.size());
}

}  // namespace

// Must run before the split touches the body. The vectors are cleared first, so a record can be
// reused.
void FractureSplitUndo::record(const FractureBody& body)
{
    copyValues(body.jointBodies, jointBodies);
    copyValues(body.disconnectedBodies, disconnectedBodies);
    copyValues(body.activeJoints, activeJoints);
    copyValues(body.deactivatedJoints, deactivatedJoints);
    copyValues(body.releasedJoints, releasedJoints);
    copyValues(body.brokenJoints, brokenJoints);
    copyValues(body.childFBodies, children);
    jointFlags.clear();
    // The flags of both lists lie in one row, and restore walks the lists in this same order. With
    // 3 active and 2 deactivated joints, jointFlags[3] belongs to the first deactivated one.
    for (const std::vector<DynamicStress*>* joints : {&activeJoints, &deactivatedJoints}) {
        for (const DynamicStress* j : *joints) {
            jointFlags.push_back(j->getFlags());
        }
    }
    fragments.clear();
    fragmentJoints.clear();
    fragments.reserve(jointBodies.size() + disconnectedBodies.size());
    for (HardBody* b : jointBodies) {
        recordFragment(b);
    }
    for (HardBody* b : disconnectedBodies) {
        recordFragment(b);
    }
    flags = body.flags;
    pendingBreakCount = body.pendingBreakCount;
    brokenJointCount = body.brokenJointCount;
    splitCount = body.splitCount;
}

// The joints of all fragments share one vector, and a fragment keeps an index into it rather than
// a pointer, because the vector may move as it grows. If the first fragment lists 3 joints and the
// second 2, they start at 0 and 3.
void FractureSplitUndo::recordFragment(HardBody* b)
{
    Fragment f;
    f.body = b;
    f.parent = b->parent;
    f.flags = b->flags;
#if !ZYK_OLDER_LINE
    f.sleepCount = b->sleepCount;
#endif
    f.dyn = b->dyn;
    f.matrixPivotCm = b->matrixPivotCm;
    f.transPivotCm = b->transPivotCm;
    if (const PrivateHardBody* fragment = asFragment(b)) {
        f.isFragment = true;
        f.jointCount = fragment->jointCount;
        f.firstJoint = fragmentJoints.size();
        for (auto* node = fragment->joints.sentinel->next; node; node = node->next) {
            fragmentJoints.push_back(node->value);
        }
        // The number of nodes walked is kept apart from the fragment's own jointCount, so the
        // refill does not depend on the two being equal.
        f.jointsListed = fragmentJoints.size() - f.firstJoint;
    }
    fragments.push_back(f);
}

// Works from the outside in: new children, the body's lists, joint flags, fragments, then the
// body's own flags and counters.
void FractureSplitUndo::restore(FractureBody& body) const
{
    // Children made by the split go first: deleting one unhooks the
    // fragments it held, which get their own parents back below.
    for (auto* node = body.childFBodies.sentinel->next; node; node = node->next) {
        // A child found in the record existed before the split and must survive.
        if (std::find(children.begin(), children.end(), node->value) == children.end()) {
            delete node->value;
        }
    }
    // Until this refill the list still holds pointers to the children just deleted, so nothing may
    // read their values in between.
    refill(body.childFBodies, children);
    refill(body.jointBodies, jointBodies);
    refill(body.disconnectedBodies, disconnectedBodies);
    refill(body.activeJoints, activeJoints);
    refill(body.deactivatedJoints, deactivatedJoints);
    refill(body.releasedJoints, releasedJoints);
    refill(body.brokenJoints, brokenJoints);
    std::size_t k = 0;
    for (const std::vector<DynamicStress*>* joints : {&activeJoints, &deactivatedJoints}) {
        for (DynamicStress* j : *joints) {
            j->flags = jointFlags[k++];
        }
    }
    for (const Fragment& f : fragments) {
        HardBody* b = f.body;
        // This has to come after the deletions above, which would otherwise undo the parent just
        // put back.
        b->parent = f.parent;
        b->flags = f.flags;
#if !ZYK_OLDER_LINE
        b->sleepCount = f.sleepCount;
#endif
        b->dyn = f.dyn;
        b->matrixPivotCm = f.matrixPivotCm;
        b->transPivotCm = f.transPivotCm;
        if (PrivateHardBody* fragment = f.isFragment ? asFragment(b) : nullptr) {
            refill(fragment->joints, fragmentJoints.data() + f.firstJoint, f.jointsListed);
            fragment->jointCount = f.jointCount;
            // Refilling reuses the list's nodes, so a cursor left from an earlier walk could point
            // at the wrong one. The walk is reset instead of restored.
            fragment->jointCursor = nullptr;
            fragment->jointIterating = 0;
        }
    }
    // The body's flags come back last, which also takes back a deActivate made during the split.
    body.flags = flags;
    body.pendingBreakCount = pendingBreakCount;
    body.brokenJointCount = brokenJointCount;
    body.splitCount = splitCount;
}
