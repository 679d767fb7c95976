#pragma once

#include "host/MStatus.h"
#include "host/MString.h"
#include "host/core/NodeType.h"

#include <vector>

class MSyntax;
using MCreateSyntaxFunction = MSyntax (*)();

namespace zykhost {

// Registered commands and context commands, by name. Commands and context
// commands have separate name spaces.
class CommandRegistry {
public:
    struct Entry {
        MString name;
        MCreatorFunction creator = nullptr;
        MCreateSyntaxFunction syntax = nullptr;
        const void* owner = nullptr;  // the plug-in that registered it
        bool context = false;
    };

    // Fails with kFailure when the name is taken, kInvalidParameter for an
    // empty name or a missing creator.
    MStatus add(const Entry& entry);
    MStatus remove(const MString& name, bool context);
    const Entry* find(const MString& name, bool context) const;
    const std::vector<Entry>& all() const { return m_entries; }
    std::vector<MString> removeOwnedBy(const void* owner);
    void clear() { m_entries.clear(); }

private:
    std::vector<Entry> m_entries;
};

}  // namespace zykhost
