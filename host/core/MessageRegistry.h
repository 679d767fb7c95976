#pragma once

#include "host/MObject.h"
#include "host/MStatus.h"
#include "host/MString.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

using MCallbackId = std::uint64_t;

namespace zykhost {

// Callback registries of the host's messages: node added and removed (by
// node type name, "dependNode" for every node), named events, scene messages
// by number, and condition states. Callbacks fire in installation order; a
// callback removed while a message is being delivered is not called after
// its removal, and one installed meanwhile waits for the next message.
class MessageRegistry {
public:
    using NodeFunction = void (*)(MObject& node, void* clientData);
    using BasicFunction = void (*)(void* clientData);

    enum class Kind { NodeAdded, NodeRemoved, Event, Scene };
    struct Entry {
        MCallbackId id = 0;
        Kind kind = Kind::Event;
        MString filter;   // node type name or event name
        int message = 0;  // scene message number
        NodeFunction nodeFn = nullptr;
        BasicFunction basicFn = nullptr;
        void* clientData = nullptr;
    };

    MessageRegistry();

    MCallbackId addNodeCallback(Kind kind, const MString& typeName, NodeFunction fn, void* clientData, MStatus* status);
    MCallbackId addEventCallback(const MString& event, BasicFunction fn, void* clientData, MStatus* status);
    MCallbackId addSceneCallback(int message, BasicFunction fn, void* clientData, MStatus* status);
    MStatus remove(MCallbackId id);
    bool has(MCallbackId id) const;
    const std::vector<Entry>& entries() const { return m_entries; }
    size_t count() const { return m_entries.size(); }
    // Removes every callback whose function lies in [begin, end) (a library
    // being unloaded); returns how many.
    size_t removeInRange(const void* begin, const void* end);
    void clear() { m_entries.clear(); }

    void fireNodeAdded(MObject& node);
    void fireNodeRemoved(MObject& node);
    void fireEvent(const MString& event);
    void fireSceneMessage(int message);

    // Events that can be listened to; the host parts that send new events declare them.
    void declareEvent(const MString& event) { m_events.insert(event); }
    bool isEvent(const MString& event) const { return m_events.count(event) > 0; }

    // Condition states ("playingBack", "busy", ...). Unknown names read false.
    bool conditionState(const MString& name, MStatus* status) const;
    void setConditionState(const MString& name, bool on) { m_conditions[name] = on; }
    void resetConditions();

private:
    MCallbackId add(Entry e, MStatus* status);
    void fireNode(Kind kind, MObject& node);

    std::vector<Entry> m_entries;
    MCallbackId m_nextId = 1;
    std::set<MString> m_events;
    std::map<MString, bool> m_conditions;
};

}  // namespace zykhost
