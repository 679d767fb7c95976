// The parts of a fracture body's start state that its lists carry: the
// order of the active joints, of the fragments and of each fragment's
// joints, and the mass-ratio table. storeInitialState (StoreAll) records
// them; applyInitialState puts them back after re-attaching the fragments,
// so that a rewound body is walked in the same order as at the start and a
// replay is bit-identical to the first run.

#include "engine/fracture/FractureBody.h"

#include "engine/bodies/PrivateHardBody.h"
#include "engine/fracture/DynamicStress.h"

#include <algorithm>
#include <vector>

namespace {

// Rebuilds `list` with the elements of `order` that it holds first, in that
// order, then its other elements in their present order. Elements are
// distinct pointers; `order` may name elements the list no longer holds.
template <class T>
void reorder(NodeList<T*>& list, const T* const* order, std::size_t orderCount)
{
    std::vector<T*> present;
    present.reserve(static_cast<std::size_t>(list.count));
    for (auto* node = list.sentinel->next; node; node = node->next) {
        present.push_back(node->value);
    }
    std::vector<T*> sorted;
    sorted.reserve(present.size());
    std::vector<bool> taken(present.size(), false);
    for (std::size_t k = 0; k < orderCount; ++k) {
        const auto at = std::find(present.begin(), present.end(), order[k]);
        if (at == present.end()) {
            continue;
        }
        const std::size_t i = static_cast<std::size_t>(at - present.begin());
        if (!taken[i]) {
            taken[i] = true;
            sorted.push_back(present[i]);
        }
    }
    for (std::size_t i = 0; i < present.size(); ++i) {
        if (!taken[i]) {
            sorted.push_back(present[i]);
        }
    }
    // push puts an element in front: the last one goes in first. The list
    // reuses its own nodes, so this cannot fail.
    list.clear();
    for (std::size_t k = sorted.size(); k-- > 0;) {
        list.push(sorted[k]);
    }
}

}  // namespace

void FractureBody::storeInitialOrder()
{
    initialJointOrder.clear();
    for (auto* node = activeJoints.sentinel->next; node; node = node->next) {
        initialJointOrder.push_back(node->value);
    }
    initialBodyOrder.clear();
    initialFragmentJoints.clear();
    initialFragmentJointCounts.clear();
    for (auto* node = jointBodies.sentinel->next; node; node = node->next) {
        initialBodyOrder.push_back(node->value);
        uint32_t count = 0;
        if (const PrivateHardBody* fragment = asFragment(node->value)) {
            for (auto* j = fragment->joints.sentinel->next; j; j = j->next) {
                initialFragmentJoints.push_back(j->value);
                ++count;
            }
        }
        initialFragmentJointCounts.push_back(count);
    }
    initialMassRatios.assign(massRatios, massRatios + (massRatios ? massRatioCount : 0));
    initialMassRatioBodies.assign(massRatioBodies, massRatioBodies + (massRatioBodies ? massRatioCount : 0));
}

void FractureBody::restoreInitialJointOrder()
{
    if (!initialJointOrder.empty()) {
        reorder(activeJoints, initialJointOrder.data(), initialJointOrder.size());
    }
}

void FractureBody::restoreInitialBodyOrder()
{
    if (initialBodyOrder.empty()) {
        return;
    }
    reorder(jointBodies, initialBodyOrder.data(), initialBodyOrder.size());
    std::size_t first = 0;
    for (std::size_t k = 0; k < initialBodyOrder.size(); ++k) {
        const std::size_t count = initialFragmentJointCounts[k];
        // A body the fracture body no longer holds may have been freed
        // since the start state was stored (a detached fragment deleted by
        // the host): only a held body is looked at.
        if (hasJointBody(initialBodyOrder[k])) {
            if (PrivateHardBody* fragment = asFragment(initialBodyOrder[k])) {
                reorder(fragment->joints, initialFragmentJoints.data() + first, count);
            }
        }
        first += count;
    }

    if (!initialMassRatios.empty() && initialMassRatios.size() == initialMassRatioBodies.size()) {
        const int32_t n = static_cast<int32_t>(initialMassRatios.size());
        if (!massRatios || !massRatioBodies || massRatioCount != n) {
            double* ratios = new double[static_cast<std::size_t>(n)];
            const HardBody** bodies = new const HardBody*[static_cast<std::size_t>(n)];
            freeMassRatios();
            massRatios = ratios;
            massRatioBodies = bodies;
            massRatioCount = n;
        }
        std::copy(initialMassRatios.begin(), initialMassRatios.end(), massRatios);
        std::copy(initialMassRatioBodies.begin(), initialMassRatioBodies.end(), massRatioBodies);
    }
}
