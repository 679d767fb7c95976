#pragma once
// A fracture body of n unit boxes of masses 1, 2, ... in a row along x
// (box i at (i, 0.1 i^2, 0)), held by the joints asked for; the body owns
// the joints. Used by the split tests of both lines.

#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"

#include "support/BoxTestBody.h"
#include "support/TestMath.h"

#include <memory>
#include <utility>
#include <vector>

namespace support {

struct FractureChain {
    std::vector<std::unique_ptr<BoxTestBody>> boxes;
    std::vector<DynamicStress*> joints;
    FractureBody body;

    FractureChain(int n, const std::vector<std::pair<int, int>>& links, const char* name = "wall")
    {
        body.info.setName(name);
        for (int i = 0; i < n; ++i) {
            boxes.push_back(std::make_unique<BoxTestBody>(eHBodyType::HullBody, Mgc::MgcVector3(1, 1, 1), 1.0 + i));
            boxes.back()->init(Mgc::MgcVector3(double(i), 0.1 * i * i, 0), identity(), Mgc::MgcVector3(1, 1, 1));
            body.addJointBody(boxes.back().get());
        }
        unsigned index = 0;
        for (auto [a, b] : links) {
            auto* j = new DynamicStress();
            j->attach((boxes[a]->dyn.position + boxes[b]->dyn.position) / 2.0, 1, boxes[a].get(), boxes[b].get());
            j->setIndex(index++);
            joints.push_back(j);
            body.addJoint(j);
        }
    }
    ~FractureChain() { body.clearLists(); }

    FractureChain(const FractureChain&) = delete;
    FractureChain& operator=(const FractureChain&) = delete;

    // Stores the body's start state, deactivates joint k and splits the
    // body; whether it split.
    bool storeAndSplitAt(size_t k)
    {
        body.storeInitialState(HardBody::StoreAll);
        body.deActivateJoint(joints[k]);
        return body.splitConnectedGroups();
    }

    FractureBody* child(int k)
    {
        auto* node = body.childFBodies.sentinel->next;
        for (int i = 0; i < k && node; ++i) {
            node = node->next;
        }
        return node ? node->value : nullptr;
    }

    // Total linear momentum of every loose body and child.
    Mgc::MgcVector3 momentum()
    {
        Mgc::MgcVector3 p;
        for (auto* node = body.disconnectedBodies.sentinel->next; node; node = node->next) {
            p += node->value->dyn.velocity * node->value->getMass();
        }
        for (auto* node = body.childFBodies.sentinel->next; node; node = node->next) {
            p += node->value->dyn.velocity * node->value->getMass();
        }
        return p;
    }
};

// A moving chain of six boxes with the joints 0 and 3 deactivated, about to
// split into a loose box and two children, both joints pushing with their
// break energy.
inline std::unique_ptr<FractureChain> chainAboutToSplit()
{
    auto chain =
        std::make_unique<FractureChain>(6, std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}});
    chain->body.initFromJointBodies();
    chain->body.setVelocity(Mgc::MgcVector3(0.4, -1.0, 0.2));
    chain->body.setAngularVelocity(Mgc::MgcVector3(0.1, 0.3, -0.2));
    chain->joints[0]->setBreakEnergy(0.5);
    chain->joints[3]->setBreakEnergy(1.5);
    chain->body.deActivateJoint(chain->joints[0]);
    chain->body.deActivateJoint(chain->joints[3]);
    return chain;
}

}  // namespace support
