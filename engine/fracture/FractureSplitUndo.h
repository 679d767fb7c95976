#pragma once

#include "engine/bodies/RBDynamics.h"
#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class DynamicStress;
class FractureBody;
class HardBody;

// What a split of a fracture body changes, taken before the split so that a
// split that cannot finish (a node or a child body could not be allocated)
// puts the body back as it was: its lists and counters, and every fragment's
// motion, flags, parent, pivot and joint list. Child bodies the split made
// are deleted (their joints stay with the body, which owns them).
//
// Putting back allocates nothing: a node list never frees a node before it
// is destroyed, so a list refilled with elements it once held takes only
// nodes from its own pool.
class FractureSplitUndo {
public:
    // Records the body's state. Throws std::bad_alloc when the record cannot
    // be made (nothing has changed then).
    void record(const FractureBody& body);
    // Puts the recorded state back; cannot fail.
    void restore(FractureBody& body) const;

private:
    struct Fragment {
        HardBody* body = nullptr;
        FractureBody* parent = nullptr;
        uint32_t flags = 0;
#if !ZYK_OLDER_LINE
        int32_t sleepCount = 0;
#endif
        RBDynamics dyn;
        Mgc::MgcMatrix3 matrixPivotCm;
        Mgc::MgcVector3 transPivotCm;
        bool isFragment = false;  // a kind with a joint list
        int32_t jointCount = 0;
        std::size_t firstJoint = 0;  // into fragmentJoints
        std::size_t jointsListed = 0;
    };

    std::vector<HardBody*> jointBodies;
    std::vector<HardBody*> disconnectedBodies;
    std::vector<DynamicStress*> activeJoints;
    std::vector<DynamicStress*> deactivatedJoints;
    std::vector<DynamicStress*> releasedJoints;
    std::vector<DynamicStress*> brokenJoints;
    std::vector<FractureBody*> children;
    std::vector<uint32_t> jointFlags;  // of activeJoints then deactivatedJoints
    std::vector<Fragment> fragments;
    std::vector<DynamicStress*> fragmentJoints;
    uint32_t flags = 0;
    uint32_t pendingBreakCount = 0;
    int32_t brokenJointCount = 0;
    int32_t splitCount = 0;

    void recordFragment(HardBody* b);
};
