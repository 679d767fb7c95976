/*
 * Looks up attributes on one node and tracks which of its plugs need recomputing. Two sets work
 * together: `dirty` marks whole attributes, and `cleanElements` lists single plugs cleaned since
 * under such a mark. markDirty() and setClean() keep the two in step, and isDirty() reads both.
 */
#include "host/core/NodeRecord.h"

#include <algorithm>

namespace zykhost {

NodeRecord::~NodeRecord() = default;

const AttributeDef* NodeRecord::findAttribute(const MString& n) const
{
    if (type)
        if (const AttributeDef* a = type->findAttribute(n))
            return a;
    for (const auto& a : dynamicAttributes) {
        if (a->matchesName(n))
            return a.get();
        for (const auto& c : a->children)
            if (c->matchesName(n))
                return c.get();
    }
    return nullptr;
}

bool NodeRecord::hasAttribute(const AttributeDef* attr) const
{
    if (!attr)
        return false;
    if (type && type->owns(attr))
        return true;
    const AttributeDef* top = attr->storageOwner();
    return std::any_of(dynamicAttributes.begin(), dynamicAttributes.end(),
                       [&](const auto& a) { return a.get() == top; });
}

bool NodeRecord::isComputed(const AttributeDef* attr) const
{
    if (!type || !attr)
        return false;
    // A compound counts as computed through any child, and a child through its parent.
    return type->computed.count(attr) || (attr->parent && type->computed.count(attr->parent)) ||
           std::any_of(attr->children.begin(), attr->children.end(),
                       [&](const auto& c) { return type->computed.count(c.get()) > 0; });
}

bool NodeRecord::isDirty(const PlugKey& key) const
{
    // Exceptions win over marks: with an array marked dirty and element 2 cleaned, element 2 reads
    // clean and element 3 dirty.
    if (cleanElements.count(key))
        return false;
    if (dirty.count(key.attr))
        return true;
    if (key.attr->parent && dirty.count(key.attr->parent))
        return !cleanElements.count(PlugKey{key.attr->parent, key.indices});
    return false;
}

void NodeRecord::markDirty(const AttributeDef* attr)
{
    dirty.insert(attr);
    for (auto it = cleanElements.begin(); it != cleanElements.end();) {
        // Exceptions older than the new mark must go, the children's too, or those plugs would
        // still read clean.
        if (it->attr == attr || it->attr->parent == attr)
            it = cleanElements.erase(it);
        else
            ++it;
    }
}

void NodeRecord::setClean(const PlugKey& key)
{
    if (key.indices.empty() && dirty.count(key.attr)) {
        dirty.erase(key.attr);
        for (const auto& c : key.attr->children)
            dirty.erase(c.get());
        return;
    }
    // Without a mark to except from, an entry would only make the set grow.
    if (isDirty(key))
        cleanElements.insert(key);
}

}  // namespace zykhost
