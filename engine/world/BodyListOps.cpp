#include "engine/world/BodyListOps.h"

#include <algorithm>
#include <functional>
#include <new>

#include "engine/bodies/HardBody.h"

namespace BodyListOps {

uint32_t indexOf(const HardBody* body)
{
    return body->info.index;
}

Node* find(const BodyList& list, const HardBody* body)
{
    for (Node* node = list.sentinel->next; node; node = node->next) {
        if (node->value == body)
            return node;
    }
    return nullptr;
}

bool contains(const BodyList& list, const HardBody* body)
{
    return find(list, body) != nullptr;
}

Node* detach(BodyList& list, Node* node)
{
    Node* before = node->prev;
    before->next = node->next;
    if (node->next)
        node->next->prev = before;
    if (list.sentinel->prev == node)
        list.sentinel->prev = before;
    node->next = nullptr;
    node->prev = nullptr;
    --list.count;
    return node;
}

void release(BodyList& list, Node* node)
{
    detach(list, node);
    node->next = list.freeList;
    node->prev = nullptr;
    if (list.freeList)
        list.freeList->prev = node;
    list.freeList = node;
}

bool remove(BodyList& list, const HardBody* body)
{
    Node* node = find(list, body);
    if (!node)
        return false;
    release(list, node);
    return true;
}

void removeEach(BodyList& list, RemovalBatch& batch)
{
    const std::vector<HardBody*>& bodies = batch.bodies;
    const size_t n = bodies.size();
    if (n < 2) {
        for (const HardBody* body : bodies)
            remove(list, body);
        return;
    }
    try {
        batch.byBody.resize(n);
        batch.nodes.assign(n, nullptr);
    } catch (const std::bad_alloc&) {
        for (const HardBody* body : bodies)
            remove(list, body);
        return;
    }
    // The batch's positions sorted by body, equal bodies in batch order.
    for (size_t i = 0; i < n; ++i)
        batch.byBody[i] = uint32_t(i);
    const std::less<const HardBody*> before;
    std::sort(batch.byBody.begin(), batch.byBody.end(), [&](uint32_t a, uint32_t b) {
        return before(bodies[a], bodies[b]) || (bodies[a] == bodies[b] && a < b);
    });
    for (Node* node = list.sentinel->next; node; node = node->next) {
        auto at = std::lower_bound(batch.byBody.begin(), batch.byBody.end(), node->value,
                                   [&](uint32_t i, const HardBody* body) { return before(bodies[i], body); });
        while (at != batch.byBody.end() && bodies[*at] == node->value && batch.nodes[*at])
            ++at;
        if (at != batch.byBody.end() && bodies[*at] == node->value)
            batch.nodes[*at] = node;
    }
    for (Node* node : batch.nodes) {
        if (node)
            release(list, node);
    }
}

static void linkAfter(BodyList& list, Node* position, Node* node)
{
    Node* after = position->next;
    node->prev = position;
    node->next = after;
    if (after)
        after->prev = node;
    else
        list.sentinel->prev = node;  // the new last element
    position->next = node;
    ++list.count;
}

void linkFront(BodyList& list, Node* node)
{
    linkAfter(list, list.sentinel, node);
}

void linkInIndexOrder(BodyList& list, Node* node)
{
    // The last such body is the first one met walking back from the end
    // (the sentinel's back link), so a body joining near the end of an
    // ascending list costs a short walk.
    const uint32_t index = indexOf(node->value);
    Node* position = list.sentinel->prev;
    while (position != list.sentinel && indexOf(position->value) > index)
        position = position->prev;
    linkAfter(list, position, node);
}

void linkEachInIndexOrder(BodyList& list, LinkBatch& batch)
{
    const std::vector<Node*>& nodes = batch.nodes;
    const size_t n = nodes.size();
    if (n < 2) {
        for (Node* node : nodes)
            linkInIndexOrder(list, node);
        return;
    }
    try {
        batch.joining.resize(n);
        batch.byIndex.resize(n);
        batch.gapEnds.reserve(n);
    } catch (const std::bad_alloc&) {
        for (Node* node : nodes)
            linkInIndexOrder(list, node);
        return;
    }
    // The batch's positions by descending index: walking back from the end
    // of the list, the node met first with an index not above a joining
    // node's is that node's stop, and the nodes that stop at one listed node
    // are the next ones in this order.
    for (size_t i = 0; i < n; ++i) {
        batch.joining[i] = {nodes[i], list.sentinel, 0};
        batch.byIndex[i] = uint32_t(i);
    }
    std::sort(batch.byIndex.begin(), batch.byIndex.end(), [&](uint32_t a, uint32_t b) {
        const uint32_t x = indexOf(nodes[a]->value);
        const uint32_t y = indexOf(nodes[b]->value);
        return x > y || (x == y && a < b);
    });
    size_t next = 0;
    for (Node* position = list.sentinel->prev; position != list.sentinel && next < n; position = position->prev) {
        const uint32_t index = indexOf(position->value);
        while (next < n && indexOf(nodes[batch.byIndex[next]]->value) >= index)
            batch.joining[batch.byIndex[next++]].after = position;
    }
    batch.gapEnds.clear();
    for (size_t k = 0; k < n; ++k) {
        LinkBatch::Joining& entry = batch.joining[batch.byIndex[k]];
        if (k == 0 || entry.after != batch.joining[batch.byIndex[k - 1]].after)
            batch.gapEnds.push_back(entry.after);
        entry.gap = uint32_t(batch.gapEnds.size() - 1);
    }
    // In order of arrival, each node walks back from the end of its gap over
    // the nodes linked there before it.
    for (const LinkBatch::Joining& entry : batch.joining) {
        const uint32_t index = indexOf(entry.node->value);
        Node*& end = batch.gapEnds[entry.gap];
        Node* position = end;
        while (position != entry.after && indexOf(position->value) > index)
            position = position->prev;
        linkAfter(list, position, entry.node);
        if (position == end)
            end = entry.node;
    }
}

void moveToFront(BodyList& from, Node* node, BodyList& to)
{
    linkFront(to, detach(from, node));
}

void moveInIndexOrder(BodyList& from, Node* node, BodyList& to)
{
    linkInIndexOrder(to, detach(from, node));
}

// A node from the list's pool or the heap; null when the heap refuses.
//
// An empty pool is refilled with kNodeBatch - 1 nodes allocated one right
// after the other along with the one taken: the nodes of bodies added one
// after another then lie side by side, and a walk of a list of thousands of
// bodies follows its links through a few pages instead of one page per
// body (nodes allocated one per add land between the meshes and other
// records the add makes). The refill is best effort: whatever of it the
// heap refuses is simply not pooled.
static Node* takeNode(BodyList& list, HardBody* body)
{
    if (Node* node = list.freeList) {
        list.freeList = node->next;
        if (list.freeList)
            list.freeList->prev = nullptr;
        node->value = body;
        node->next = nullptr;
        node->prev = nullptr;
        return node;
    }
    Node* taken = new (std::nothrow) Node{body, nullptr, nullptr};
    if (!taken)
        return nullptr;
    for (int k = 1; k < kNodeBatch; ++k) {
        Node* pooled = new (std::nothrow) Node{nullptr, list.freeList, nullptr};
        if (!pooled)
            break;
        if (list.freeList)
            list.freeList->prev = pooled;
        list.freeList = pooled;
    }
    return taken;
}

bool pushFront(BodyList& list, HardBody* body)
{
    Node* node = takeNode(list, body);
    if (!node)
        return false;
    linkFront(list, node);
    return true;
}

bool insertInIndexOrder(BodyList& list, HardBody* body)
{
    Node* node = takeNode(list, body);
    if (!node)
        return false;
    linkInIndexOrder(list, node);
    return true;
}

void sortByIndex(BodyList& list)
{
    Node* chain = list.sentinel->next;
    list.sentinel->next = nullptr;
    list.sentinel->prev = list.sentinel;
    list.count = 0;
    while (chain) {
        Node* node = chain;
        chain = chain->next;
        node->next = nullptr;
        node->prev = nullptr;
        linkInIndexOrder(list, node);
    }
}

bool isInIndexOrder(const BodyList& list)
{
    const Node* node = list.sentinel->next;
    if (!node)
        return true;
    for (const Node* next = node->next; next; node = next, next = next->next) {
        if (indexOf(next->value) < indexOf(node->value))
            return false;
    }
    return true;
}

}  // namespace BodyListOps
