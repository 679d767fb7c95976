#pragma once
// The state of a split fracture chain as text (see FractureChain.h).

#include "support/FractureChain.h"
#include "support/HeapCounter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace support {

// Everything a split reads or writes, written out with bodies and joints by
// their numbers in the chain and numbers in hexadecimal (bit for bit), so
// that two chains built alike compare equal exactly when they are in the
// same state.
class FractureSplitState {
public:
    explicit FractureSplitState(FractureChain& chain) : chain(chain)
    {
        FractureBody& b = chain.body;
        text += "body " + hex(b.flags) + " pending " + hex(b.pendingBreakCount) + " broken " +
                std::to_string(b.brokenJointCount) + " splits " + std::to_string(b.splitCount) + "\n";
        addBody(b);
        addMotion(b);
        for (auto* node = b.childFBodies.sentinel->next; node; node = node->next) {
            FractureBody* c = node->value;
            text += std::string("child ") + c->info.name + " " + hex(c->flags) + "\n";
            addBody(*c);
            addMotion(*c);
        }
        for (size_t i = 0; i < chain.boxes.size(); ++i) {
            const BoxTestBody& box = *chain.boxes[i];
            text += "box " + std::to_string(i) + " parent " + parentName(box) + " flags " + hex(box.flags) +
                    ZYK_NEWER_ONLY(" sleep " + std::to_string(box.sleepCount) +) " joints " +
                    std::to_string(box.jointCount) + joints(box.joints) + "\n";
            addMotion(box);
            text += matrix(box.matrixPivotCm) + vector(box.transPivotCm) + "\n";
        }
        for (const DynamicStress* j : chain.joints)
            text += "joint " + std::to_string(j->getIndex()) + " " + hex(j->getFlags()) + "\n";
    }
    std::string text;

private:
    FractureChain& chain;

    static std::string hex(uint32_t v) { return std::to_string(v); }
    static std::string number(double v)
    {
        char out[40];
        std::snprintf(out, sizeof(out), " %a", v);
        return out;
    }
    static std::string vector(const MgcVector3& v) { return number(v.x) + number(v.y) + number(v.z); }
    static std::string matrix(const Mgc::MgcMatrix3& m)
    {
        std::string out;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out += number(m[r][c]);
        return out;
    }
    std::string parentName(const HardBody& box) const
    {
        return box.parent ? std::string(box.parent->info.name) : std::string("none");
    }
    std::string boxName(const HardBody* b) const
    {
        for (size_t i = 0; i < chain.boxes.size(); ++i)
            if (chain.boxes[i].get() == b)
                return " " + std::to_string(i);
        return " ?";
    }
    static std::string joints(const FractureBody::JointList& list)
    {
        std::string out = " [";
        for (auto* node = list.sentinel->next; node; node = node->next)
            out += " " + std::to_string(node->value->getIndex());
        return out + " ]";
    }
    std::string bodies(const FractureBody::BodyList& list) const
    {
        std::string out = " [";
        for (auto* node = list.sentinel->next; node; node = node->next)
            out += boxName(node->value);
        return out + " ]";
    }
    void addBody(const FractureBody& b)
    {
        text += "fragments" + bodies(b.jointBodies) + " loose" + bodies(b.disconnectedBodies) + " active" +
                joints(b.activeJoints) + " deactivated" + joints(b.deactivatedJoints) + " released" +
                joints(b.releasedJoints) + " reported" + joints(b.brokenJoints) + "\n";
    }
    void addMotion(const HardBody& b)
    {
        text += vector(b.dyn.position) + vector(b.dyn.velocity) + vector(b.dyn.angularVelocity) +
                vector(b.dyn.angularMomentum) + "\n";
    }
};

// Fails every allocation of the split of a chain from `aboutToSplit` in
// turn, until the split needs fewer: each failed split must leave the chain
// exactly as it was and still ready, and the split tried again (and the
// split that never failed) must give `split`. Returns the first allocation
// number the split did not reach.
template <class MakeChain>
long expectSplitUndoneAtEveryAllocation(MakeChain aboutToSplit, const std::string& split)
{
    long k = 1;
    for (; k < 10000; ++k) {
        std::unique_ptr<FractureChain> chain = aboutToSplit();
        const std::string before = FractureSplitState(*chain).text;
        heapcounter::failAllocationNumber(k);
        const bool done = chain->body.splitConnectedGroups();
        const bool failed = heapcounter::stopFailing();
        if (!failed) {
            EXPECT_TRUE(done);
            EXPECT_EQ(FractureSplitState(*chain).text, split);
            break;
        }
        EXPECT_FALSE(done) << "allocation " << k;
        EXPECT_EQ(FractureSplitState(*chain).text, before) << "allocation " << k;
        EXPECT_TRUE(chain->body.isSplitReady()) << "allocation " << k;
        EXPECT_TRUE(chain->body.splitConnectedGroups()) << "allocation " << k;
        EXPECT_EQ(FractureSplitState(*chain).text, split) << "allocation " << k;
    }
    return k;
}

}  // namespace support
