/*
 * Keeps registered commands in one flat list searched from the front, where name and context flag
 * together form the key. add refuses a key that find already knows, so remove can stop at its
 * first match.
 */
#include "host/core/CommandRegistry.h"

#include <algorithm>

namespace zykhost {

MStatus CommandRegistry::add(const Entry& entry)
{
    if (entry.name.isEmpty())
        return MStatus(MS::kInvalidParameter, "a command needs a name");
    if (!entry.creator)
        return MStatus(MS::kInvalidParameter, "command " + entry.name + " has no creator");
    if (find(entry.name, entry.context))
        return MStatus(MS::kFailure,
                       (entry.context ? "context command " : "command ") + entry.name + " is already registered");
    m_entries.push_back(entry);
    return MS::kSuccess;
}

MStatus CommandRegistry::remove(const MString& name, bool context)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const Entry& e) { return e.name == name && e.context == context; });
    if (it == m_entries.end())
        return MStatus(MS::kFailure, (context ? "context command " : "command ") + name + " is not registered");
    m_entries.erase(it);
    return MS::kSuccess;
}

// The pointer leads into m_entries, so a later add, remove, removeOwnedBy or clear can leave it
// dangling.
const CommandRegistry::Entry* CommandRegistry::find(const MString& name, bool context) const
{
    for (const Entry& e : m_entries)
        if (e.name == name && e.context == context)
            return &e;
    return nullptr;
}

// Takes out commands and context commands alike and returns their names in registration order.
// erase hands back the next valid iterator, so the loop steps forward itself only when it keeps an
// entry.
std::vector<MString> CommandRegistry::removeOwnedBy(const void* owner)
{
    std::vector<MString> names;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->owner == owner) {
            names.push_back(it->name);
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    return names;
}

}  // namespace zykhost
