/*
 * Holds the registered node types and lets each one declare its attributes while it is being
 * registered. add() points m_initializing at the new type and runs its initializer, whose calls to
 * addAttribute() and attributeAffects() write into that type; outside an initializer both fail. A
 * type joins the list only once its initializer has succeeded, so find() does not return a
 * half-declared type. Types are shared pointers, so one taken off the list lives on while a node
 * record still holds it.
 */
#include "host/core/NodeType.h"

#include <algorithm>
#include <cstdio>

namespace zykhost {

namespace {
MString hexId(const MTypeId& id)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%X", id.id());
    return MString(buffer);
}
}  // namespace

const AttributeDef* NodeType::findAttribute(const MString& name) const
{
    for (const auto& a : attributes) {
        if (a->matchesName(name))
            return a.get();
        for (const auto& c : a->children)
            if (c->matchesName(name))
                return c.get();
    }
    return nullptr;
}

bool NodeType::owns(const AttributeDef* attr) const
{
    if (!attr)
        return false;
    // The comparison is by address, so an attribute of the same name made for another type is not
    // owned. The list holds only top-level attributes, hence the step through storageOwner().
    const AttributeDef* top = attr->storageOwner();
    return std::any_of(attributes.begin(), attributes.end(), [&](const auto& a) { return a.get() == top; });
}

MStatus NodeTypeRegistry::add(const std::shared_ptr<NodeType>& type)
{
    if (!type || type->name.isEmpty())
        return MStatus(MS::kInvalidParameter, "a node type needs a name");
    if (!type->creator)
        return MStatus(MS::kInvalidParameter, "node type " + type->name + " has no creator");
    // Both name and id are checked before the initializer runs, so a duplicate is refused without
    // any of its side effects.
    if (find(type->name))
        return MStatus(MS::kFailure, "node type name " + type->name + " is already registered");
    if (find(type->id))
        return MStatus(MS::kFailure, "node type id " + hexId(type->id) + " is already registered");
    // There is one slot for the type being initialized. A nested add() would take it over and then
    // clear it, and the outer initializer's later attributes would have no target.
    if (m_initializing)
        return MStatus(MS::kFailure, "a node type is registered from inside an initializer");
    if (type->initialize) {
        m_initializing = type.get();
        const MStatus status = type->initialize();
        // Cleared before the status is examined, so a failed initializer does not block later
        // registrations.
        m_initializing = nullptr;
        if (!status)
            return status;
    }
    m_types.push_back(type);
    return MS::kSuccess;
}

MStatus NodeTypeRegistry::remove(const MTypeId& id)
{
    const auto it = std::find_if(m_types.begin(), m_types.end(), [&](const auto& t) { return t->id == id; });
    if (it == m_types.end())
        return MStatus(MS::kFailure, "node type id " + hexId(id) + " is not registered");
    m_types.erase(it);
    return MS::kSuccess;
}

std::shared_ptr<NodeType> NodeTypeRegistry::find(const MTypeId& id) const
{
    for (const auto& t : m_types)
        if (t->id == id)
            return t;
    return nullptr;
}

std::shared_ptr<NodeType> NodeTypeRegistry::find(const MString& name) const
{
    for (const auto& t : m_types)
        if (t->name == name)
            return t;
    return nullptr;
}

std::vector<MString> NodeTypeRegistry::removeOwnedBy(const void* owner)
{
    std::vector<MString> names;
    for (auto it = m_types.begin(); it != m_types.end();) {
        if ((*it)->owner == owner) {
            // The name is copied out first, since erasing may release the last reference to the
            // type.
            names.push_back((*it)->name);
            it = m_types.erase(it);
        } else {
            ++it;
        }
    }
    return names;
}

void NodeTypeRegistry::removePluginTypes()
{
    // A null owner marks the host's own types, which stay.
    m_types.erase(std::remove_if(m_types.begin(), m_types.end(), [](const auto& t) { return t->owner != nullptr; }),
                  m_types.end());
}

MStatus NodeTypeRegistry::addAttribute(const MObject& attr)
{
    NodeType* type = m_initializing;
    if (!type)
        return MStatus(MS::kFailure, "attributes are added inside a node type's initializer");
    auto attrSpec = attr.as<AttributeDef>();
    if (!attrSpec)
        return MStatus(MS::kInvalidParameter, "object is not an attribute");
    // findAttribute() reaches children through their parent, so listing a child at the top as well
    // would give it two places.
    if (attrSpec->parent)
        return MStatus(MS::kInvalidParameter, "a child attribute is added with its parent");
    if (type->owns(attrSpec.get()))
        return MStatus(MS::kFailure, "attribute " + attrSpec->longName + " is already added");
    // Long and short names share one space: a new long name "tx" clashes with an existing short
    // name "tx".
    auto clash = [&](const AttributeDef& a) {
        return type->findAttribute(a.longName) || type->findAttribute(a.shortName);
    };
    if (clash(*attrSpec))
        return MStatus(MS::kFailure, "attribute name " + attrSpec->longName + " is already in use");
    for (const auto& c : attrSpec->children)
        if (clash(*c))
            return MStatus(MS::kFailure, "attribute name " + c->longName + " is already in use");
    // Reached after all checks, so a refused attribute leaves the type unchanged.
    type->attributes.push_back(attrSpec);
    return MS::kSuccess;
}

MStatus NodeTypeRegistry::attributeAffects(const MObject& in, const MObject& out)
{
    NodeType* type = m_initializing;
    if (!type)
        return MStatus(MS::kFailure, "attributeAffects is declared inside a node type's initializer");
    auto a = in.as<AttributeDef>();
    auto b = out.as<AttributeDef>();
    if (!a || !b)
        return MStatus(MS::kInvalidParameter, "object is not an attribute");
    // An initializer must therefore add both attributes before it relates them.
    if (!type->owns(a.get()) || !type->owns(b.get()))
        return MStatus(MS::kInvalidParameter, "attributeAffects names an attribute not added to the type");
    auto& outs = type->affects[a.get()];
    // A repeated pair is kept once. The linear search preserves declaration order, which a set of
    // pointers would lose.
    if (std::find(outs.begin(), outs.end(), b.get()) == outs.end())
        outs.push_back(b.get());
    type->computed.insert(b.get());
    return MS::kSuccess;
}

}  // namespace zykhost
