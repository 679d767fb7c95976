// Pull evaluation, the value store and dirty propagation.
#include "host/core/DependencyGraph.h"

#include "host/MDataBlock.h"
#include "host/MPlug.h"
#include "host/MPlugArray.h"
#include "host/MPxNode.h"
#include "host/core/HostScene.h"
#include "host/core/UndoJournal.h"

#include <algorithm>
#include <deque>

namespace zykhost {

namespace {

// Reads plugs by pulling values from upstream and pushes dirtiness downstream when something
// changes. evaluate follows connections to the plug the value starts from, evaluateAt brings that
// plug up to date, through runCompute if needed, and the value is then stored in each destination
// on the way back. A child plug has no slot of its own: it is one component of its compound's
// stored value. With a null context, values and dirty flags are the node's own; with a context,
// values and clean marks go into the context. Setting a plug must store first, then call
// propagateDirty.
Value project(const AttributeDef* attr, const Value& ownerValue)
{
    if (!attr->parent)
        return ownerValue;
    Value v;
    v.num[0] = ownerValue.num[attr->childIndex];
    return v;
}

const Value& defaultOf(const AttributeDef* owner)
{
    return owner->defaultValue;
}

}  // namespace

// Looks in the context, then in the normal store, then takes the attribute's default, and creates
// no slot on the way. A plug not yet touched in a context thus reads its normal value there.
Value DependencyGraph::storedValue(const NodeRecord& node, const PlugKey& key, const EvalContext* ctx) const
{
    const PlugKey sk = key.storageKey();
    if (ctx) {
        const auto it = ctx->values.find({&node, sk});
        if (it != ctx->values.end())
            return project(key.attr, it->second);
    }
    const auto it = node.store.find(sk);
    return project(key.attr, it != node.store.end() ? it->second : defaultOf(sk.attr));
}

// Expects the key of the storage owner, not of a child, since the slot holds the whole compound.
Value* DependencyGraph::dataSlot(NodeRecord& node, const PlugKey& storageKey, EvalContext* ctx)
{
    if (ctx) {
        const auto it = ctx->values.find({&node, storageKey});
        if (it != ctx->values.end())
            return &it->second;
        const auto st = node.store.find(storageKey);
        // The context slot starts as a copy of the normal value, so writing one child keeps its
        // siblings. With 1, 2, 3 in the store, writing 9 to the child at index 1 leaves 1, 9, 3 in
        // the context and the store as it was.
        return &ctx->values
                    .emplace(std::make_pair(&node, storageKey),
                             st != node.store.end() ? st->second : defaultOf(storageKey.attr))
                    .first->second;
    }
    auto it = node.store.find(storageKey);
    if (it == node.store.end()) {
        it = node.store.emplace(storageKey, defaultOf(storageKey.attr)).first;
        // A new slot in the normal store makes its array element exist; slots made in a context do
        // not.
        registerElement(node, storageKey);
    }
    return &it->second;
}

void DependencyGraph::storeValue(NodeRecord& node, const PlugKey& key, const Value& value, EvalContext* ctx)
{
    Value* slot = dataSlot(node, key.storageKey(), ctx);
    // The reverse of project: a child's value travels in component 0 and belongs at childIndex of
    // the compound's slot.
    if (key.attr->parent) {
        slot->num[key.attr->childIndex] = value.num[0];
    } else {
        *slot = value;
    }
}

void DependencyGraph::setClean(NodeRecord& node, const PlugKey& key, EvalContext* ctx)
{
    if (ctx) {
        ctx->computed.insert({&node, key});
        return;
    }
    node.setClean(key);
}

void DependencyGraph::runCompute(NodeRecord& node, const PlugKey& key, EvalContext* ctx)
{
    if (!node.user)
        return;
    // The context is part of the guard, so a plug being computed in the normal context can still
    // be computed for another time.
    const auto guard =
        std::make_tuple(static_cast<const NodeRecord*>(&node), key, static_cast<const EvalContext*>(ctx));
    // A plug read again while its own compute runs answers what is stored.
    if (m_computing.count(guard))
        return;
    m_computing.insert(guard);
    // compute runs node code that may get this node removed. The shared pointer keeps the record
    // alive until the end of this method, and the busy count tells when the last nested compute
    // has returned.
    auto keepAlive = node.shared_from_this();
    ++node.busy;
    MDataBlock block(keepAlive, ctx);
    MStatus status = node.user->compute(MPlug(keepAlive, key), block);
    // A node may handle only the compound, so a child it does not know is asked for again as its
    // parent. user is tested again because the first call may have cleared it.
    if (status == MS::kUnknownParameter && key.attr->parent && node.user)
        status = node.user->compute(MPlug(keepAlive, PlugKey{key.attr->parent, key.indices}), block);
    --node.busy;
    m_computing.erase(guard);
    // Marked whatever status compute returned, so a failing plug is not computed again in this
    // context. In the normal context this method leaves the dirty flag alone.
    if (ctx)
        ctx->computed.insert({&node, key});
    // Only the outermost compute deletes a user object whose destruction was put off. The pointer
    // is cleared first so that code run by the destructor does not find it in the record.
    if (node.busy == 0 && node.destroyPending) {
        node.destroyPending = false;
        MPxNode* user = node.user;
        node.user = nullptr;
        delete user;
    }
}

Value DependencyGraph::evaluate(NodeRecord& node, const PlugKey& key, EvalContext* ctx)
{
    const AttributeDef* a = key.attr;
    if (!a)
        return Value();
    // A whole array plug, or a plug below an array whose index is not chosen:
    // no single value to read.
    if (static_cast<int>(key.indices.size()) < a->arrayDepth())
        return project(a, defaultOf(a->storageOwner()));

    // Up the chain of connections to the plug the value comes from, without
    // recursion. Each link keeps where the value is stored on the way back
    // and, when the value came through the link's compound parent, the
    // child to read from it.
    struct Link {
        // Holds the node while upstream computes run, since one of them may remove it from the
        // scene.
        std::shared_ptr<NodeRecord> node;
        PlugKey storeKey;
        const AttributeDef* child = nullptr;
    };
    std::vector<Link> chain;
    // Cycles are found without remembering every plug met (Brent): a plug
    // kept as a mark is compared with each next one; the mark moves on after
    // 1, 2, 4, ... steps, so a walk that comes round again meets it.
    const NodeRecord* mark = &node;
    PlugKey markKey = key;
    size_t power = 1, steps = 0;
    std::shared_ptr<NodeRecord> at = node.shared_from_this();
    PlugKey atKey = key;
    for (;;) {
        Connection* c = incomingAt(*at, atKey);
        Link link{at, atKey};
        // A child without its own connection may be driven through its compound. The walk then
        // continues with the compound's source, and the child is noted so that its component can
        // be picked out on the way back.
        if (!c && atKey.attr->parent) {
            PlugKey parentKey{atKey.attr->parent, atKey.indices};
            c = incomingAt(*at, parentKey);
            link = Link{at, parentKey, atKey.attr};
        }
        if (!c)
            break;
        // The walk may also run into a cycle that does not contain the starting plug; that too
        // ends here. Nothing has been stored along the chain at this point.
        if (c->src.get() == mark && c->srcKey == markKey) {
            HostScene::instance().logWarning("Cycle on '" + node.name + "." + a->longName +
                                             "': its connections lead back to it; its stored value is used");
            return storedValue(node, key, ctx);
        }
        chain.push_back(std::move(link));
        at = c->src;
        atKey = c->srcKey;
        // The mark moves after steps 1, 3, 7 and so on. In a cycle of three plugs starting at the
        // first, the mark goes to the second after step 1 and back to the first after step 3, and
        // step 6 meets it.
        if (++steps == power) {
            mark = at.get();
            markKey = atKey;
            power *= 2;
            steps = 0;
        }
    }

    Value v = evaluateAt(*at, atKey, ctx);
    // Goes from the link nearest the source back to the plug asked for. A link driven through its
    // compound stores the whole value and passes on one component: 1, 2, 3 is stored, and the
    // child at index 1 hands on 2.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // A compute upstream may have removed this node; the value still passes through to the
        // plugs after it.
        if (it->node->isLive())
            storeValue(*it->node, it->storeKey, v, ctx);
        if (it->child)
            v = project(it->child, v);
    }
    return v;
}

Value DependencyGraph::evaluateAt(NodeRecord& node, const PlugKey& key, EvalContext* ctx)
{
    const AttributeDef* a = key.attr;
    // A compound whose children are destinations: each child reads its source.
    for (const auto& child : a->children) {
        const PlugKey ck{child.get(), key.indices};
        // The result is not used here because evaluate stores it into this compound's slot, which
        // the last line reads. Children without a connection keep their component.
        if (incomingAt(node, ck))
            evaluate(node, ck, ctx);
    }

    // A dirty computed plug: ask the node.
    if (node.isComputed(a)) {
        // In a context, a child also counts as done when its compound was computed, because both
        // share one slot.
        const bool needed = ctx ? !ctx->computed.count({&node, key}) &&
                                      !(a->parent && ctx->computed.count({&node, PlugKey{a->parent, key.indices}}))
                                : node.isDirty(key);
        if (needed)
            runCompute(node, key, ctx);
    }
    // compute hands its result over through the store. If it wrote nothing, the earlier value or
    // the default is the answer.
    return storedValue(node, key, ctx);
}

MStatus DependencyGraph::setPlugValue(NodeRecord& node, const PlugKey& key, const Value& value)
{
    if (!node.isLive())
        return MStatus(MS::kInvalidParameter, "the node is not in the scene");
    if (!key.attr || static_cast<int>(key.indices.size()) != key.attr->arrayDepth())
        return MStatus(MS::kInvalidParameter, "a value is set on an element of an array plug");
    if (isPlugLocked(node, key))
        return MStatus(MS::kFailure, node.name + "." + key.attr->longName + " is locked");
    const PlugKey sk = key.storageKey();
    const auto before = node.store.find(sk);
    UndoJournal::Step step{UndoJournal::Step::Kind::ValueSet, node.shared_from_this()};
    // The step keeps the whole storage slot, even when only a child is set. The old value has to
    // be copied before storeValue, which overwrites the slot or creates it.
    if (m_journal) {
        step.key = sk;
        step.hadBefore = before != node.store.end();
        if (step.hadBefore)
            step.before = before->second;
    }
    storeValue(node, key, key.attr->normalised(value, true), nullptr);
    if (m_journal) {
        step.after = node.store[sk];
        m_journal->add(std::move(step));
    }
    // Has to run before the setClean calls below, because dirtiness that finds its way back to
    // this plug would otherwise cancel them.
    propagateDirty(node, key);
    // A value set on a computed plug stands until one of its inputs changes:
    // the next read gives it back instead of computing over it. A compound
    // whose every child was set this way stands as a whole.
    if (node.isComputed(key.attr)) {
        node.setClean(key);
        if (const AttributeDef* parent = key.attr->parent) {
            const bool childrenSet = std::none_of(parent->children.begin(), parent->children.end(), [&](const auto& c) {
                return node.isDirty(PlugKey{c.get(), key.indices});
            });
            if (childrenSet)
                node.setClean(PlugKey{parent, key.indices});
        }
    }
    return MS::kSuccess;
}

// Writes the slot as given, with no lock test, clamping or journal step. Erasing it when it was
// not there before makes reads fall back to the default again.
void DependencyGraph::restoreStored(NodeRecord& node, const PlugKey& storageKey, bool present, const Value& value)
{
    if (present)
        node.store[storageKey] = value;
    else
        node.store.erase(storageKey);
    propagateDirty(node, storageKey);
}

// Leaves out the node itself and walks its descendants with an explicit stack, so deep hierarchies
// cost no recursion. The seen set keeps a node reached through several parents from being handled
// twice.
void DependencyGraph::dirtyWorldDependentsBelow(NodeRecord& node,
                                                std::deque<std::pair<std::shared_ptr<NodeRecord>, PlugKey>>& work)
{
    std::vector<std::shared_ptr<NodeRecord>> pending;
    for (const auto& weak : node.dagChildren)
        if (auto c = weak.lock())
            pending.push_back(c);
    std::set<const NodeRecord*> seen;
    while (!pending.empty()) {
        auto d = pending.back();
        pending.pop_back();
        if (!d->isLive() || !seen.insert(d.get()).second)
            continue;
        if (d->type)
            for (const AttributeDef* a : d->type->worldDependents) {
                d->markDirty(a);
                work.emplace_back(d, PlugKey{a, {}});
            }
        for (const auto& weak : d->dagChildren)
            if (auto c = weak.lock())
                pending.push_back(c);
    }
}

// Works breadth first from a queue. The starting plug is not marked dirty itself, only what
// depends on it, unless the propagation comes back to it.
void DependencyGraph::propagateDirty(NodeRecord& start, const PlugKey& startKey)
{
    std::deque<std::pair<std::shared_ptr<NodeRecord>, PlugKey>> work;
    std::set<std::pair<const NodeRecord*, PlugKey>> seen;
    work.emplace_back(start.shared_from_this(), startKey);
    while (!work.empty()) {
        auto [node, key] = work.front();
        work.pop_front();
        // Each pair of node and plug is handled once, which is what ends the loop when connections
        // or affects relations form a cycle.
        if (!node->isLive() || !seen.insert({node.get(), key}).second)
            continue;

        auto dirtyAndQueue = [&](const AttributeDef* b) {
            node->markDirty(b);
            // Queued without indices, because an affects relation names attributes and not
            // elements; connections from every element of an array output are then followed.
            work.emplace_back(node, PlugKey{b, {}});
        };
        if (node->type) {
            const auto& affects = node->type->affects;
            auto follow = [&](const AttributeDef* a) {
                const auto it = affects.find(a);
                if (it != affects.end())
                    for (const AttributeDef* b : it->second)
                        dirtyAndQueue(b);
            };
            follow(key.attr);
            // Affects relations may be declared on either level of a compound, so a changed child
            // also triggers those of its parent, and a changed compound those of its children.
            if (key.attr->parent)
                follow(key.attr->parent);
            for (const auto& c : key.attr->children)
                follow(c.get());
            const auto& movers = node->type->placementInputs;
            // Moving a node changes world values of everything below it in the DAG, and no
            // connection or affects relation links those nodes to this one.
            if (movers.count(key.attr) || (key.attr->parent && movers.count(key.attr->parent)))
                dirtyWorldDependentsBelow(*node, work);
        }
        if (node->user) {
            MPlugArray extra;
            node->user->setDependentsDirty(MPlug(node, key), extra);
            for (unsigned int i = 0; i < extra.length(); ++i) {
                const MPlug& p = extra[i];
                // A node may add only plugs of its own here; others are ignored. The queued key
                // keeps its index, so only connections overlapping that element are followed.
                if (p.record() == node && p.key().attr) {
                    node->markDirty(p.key().attr);
                    work.emplace_back(node, p.key());
                }
            }
        }
        // Destinations are queued but not marked dirty: evaluate follows their connection whatever
        // their flag says.
        for (const Connection* c : node->outgoing)
            if (plugsOverlap(c->srcKey, key))
                work.emplace_back(c->dst, c->dstKey);
    }
}

}  // namespace zykhost
