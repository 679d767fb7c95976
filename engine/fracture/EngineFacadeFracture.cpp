// The engine facade's constructors and release of fracture bodies and stress
// joints (declared with the rest of the facade in engine/world/EngineFacade.h).

#include "engine/world/EngineFacade.h"

#include "engine/collision/BoxTree.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "engine/world/PublicWorld.h"

#include <climits>
#include <cstdint>
#include <new>

void releaseFractureBody(FractureBody** body)
{
    if (!body) {
        return;
    }
    if (activeWorld && *body) {
        activeWorld->removeBody(*body, nullptr);
    }
    if (*body) {
        // The body owns its joints and child bodies; the fragments belong to
        // the host.
        (*body)->clearLists();
        delete *body;
    }
    *body = nullptr;
}

FractureBody* createFractureBody()
{
    return new (std::nothrow) FractureBody();
}

DynamicStress* createDynamicStress()
{
    return new (std::nothrow) DynamicStress();
}

namespace {

// Left-to-right walk that stops at `level`: a node of that level, or a leaf
// above it, takes the next slot.
void collectBoxesAtLevel(BVTreeNode* node, int level, BVbox** slots, uint32_t capacity, uint32_t& n)
{
    if (!node) {
        return;
    }
    const bool leaf = node->left == nullptr && node->right == nullptr;
    if (leaf || node->level == level) {
        if (n < capacity) {
            slots[n] = &node->worldBox;
        }
        ++n;
        return;
    }
    collectBoxesAtLevel(node->left, level, slots, capacity, n);
    collectBoxesAtLevel(node->right, level, slots, capacity, n);
}

}  // namespace

int getTreeLeaves(FractureBody* body, BVbox*** boxes, int level)
{
    if (!body || body->getType() != eHBodyType::FractureBody || !body->treeMesh) {
        return 0;
    }
    Binary_Tree<BVbox>* tree = body->treeMesh;
    // Nodes of one level and the leaves above it are disjoint subtrees, so
    // there are never more of them than leaves: the slot array always has room.
    const uint32_t capacity = tree->leafSlots ? tree->leafCount : 0;
    if (level < 0) {
        if (!tree->leafSlots) {
            // No slot array (an empty tree, or one whose array could not be
            // had): nothing to point at.
            if (boxes) {
                *boxes = nullptr;
            }
            return 0;
        }
        uint32_t n = 0;
        collectBoxesAtLevel(tree->root, INT_MAX, tree->leafSlots, capacity, n);
        if (boxes) {
            *boxes = tree->leafSlots;
        }
        return int(tree->leafCount);
    }
    if (!tree->root) {
        if (boxes) {
            *boxes = nullptr;
        }
        return 0;
    }
    uint32_t n = 0;
    collectBoxesAtLevel(tree->root, level, tree->leafSlots, capacity, n);
    if (boxes) {
        *boxes = tree->leafSlots;
    }
    return int(n < capacity ? n : capacity);
}
