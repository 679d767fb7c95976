/*
 * Keeps callbacks for node, event and scene messages in one list and calls the matching ones when
 * a message is fired. An entry's kind decides which function pointer it holds and whether its
 * filter or its message number is compared. Callbacks run in the order they were added. Firing
 * works on a copy of the list and checks each id again, so a callback may add or remove entries,
 * itself included. Named conditions are kept apart from the list and are only looked up.
 */
#include "host/core/MessageRegistry.h"

#include "host/core/NodeRecord.h"

#include <algorithm>
#include <functional>

namespace zykhost {

MessageRegistry::MessageRegistry()
{
    for (const char* e : {"timeChanged", "playbackRangeChanged", "playbackRangeSliderChanged", "SelectionChanged"})
        m_events.insert(e);
    resetConditions();
}

// Replaces the whole map, so any other condition is dropped as well as these being set to false.
void MessageRegistry::resetConditions()
{
    m_conditions = {{"playingBack", false}, {"busy", false}};
}

// Ids come from a counter that removal doesn't wind back, so an old id won't come to mean a newer
// callback.
MCallbackId MessageRegistry::add(Entry e, MStatus* status)
{
    e.id = m_nextId++;
    m_entries.push_back(e);
    setStatus(status, MS::kSuccess);
    return e.id;
}

// An empty type name becomes "dependNode", which fireNode matches with every node. The name isn't
// checked, so a misspelt type registers but doesn't fire. Failure returns 0.
MCallbackId MessageRegistry::addNodeCallback(Kind kind, const MString& typeName, NodeFunction fn, void* clientData,
                                             MStatus* status)
{
    if (!fn) {
        setStatus(status, MStatus(MS::kInvalidParameter, "no callback function"));
        return 0;
    }
    Entry e;
    e.kind = kind;
    e.filter = typeName.isEmpty() ? MString("dependNode") : typeName;
    e.nodeFn = fn;
    e.clientData = clientData;
    return add(e, status);
}

MCallbackId MessageRegistry::addEventCallback(const MString& event, BasicFunction fn, void* clientData, MStatus* status)
{
    if (!fn || !isEvent(event)) {
        setStatus(status, MStatus(MS::kInvalidParameter, "unknown event " + event));
        return 0;
    }
    Entry e;
    e.kind = Kind::Event;
    e.filter = event;
    e.basicFn = fn;
    e.clientData = clientData;
    return add(e, status);
}

// Any number from 0 up is accepted; it only has to equal the one later fired.
MCallbackId MessageRegistry::addSceneCallback(int message, BasicFunction fn, void* clientData, MStatus* status)
{
    if (!fn || message < 0) {
        setStatus(status, MStatus(MS::kInvalidParameter, "bad scene message callback"));
        return 0;
    }
    Entry e;
    e.kind = Kind::Scene;
    e.message = message;
    e.basicFn = fn;
    e.clientData = clientData;
    return add(e, status);
}

MStatus MessageRegistry::remove(MCallbackId id)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.id == id; });
    if (it == m_entries.end())
        return MStatus(MS::kNotFound, "no callback with this id");
    m_entries.erase(it);
    return MS::kSuccess;
}

bool MessageRegistry::has(MCallbackId id) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.id == id; });
}

// Selects by the address of the callback function, not by its client data. The range is half open:
// with 0x1000 to 0x2000 a function at 0x1000 is removed and one at 0x2000 stays.
size_t MessageRegistry::removeInRange(const void* begin, const void* end)
{
    auto inside = [&](const Entry& e) {
        const void* f = e.nodeFn ? reinterpret_cast<const void*>(e.nodeFn) : reinterpret_cast<const void*>(e.basicFn);
        // The std function objects give a total order even for unrelated pointers, which the
        // built-in operators don't promise.
        return std::less_equal<const void*>()(begin, f) && std::less<const void*>()(f, end);
    };
    const size_t before = m_entries.size();
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), inside), m_entries.end());
    return before - m_entries.size();
}

void MessageRegistry::fireNode(Kind kind, MObject& node)
{
    auto rec = node.as<NodeRecord>();
    if (!rec)
        return;
    const MString typeName = rec->type ? rec->type->name : MString();
    const bool dag = node.isHostKind(MFn::kDagNode);
    // A callback may change m_entries and so invalidate iterators into it. With the copy, entries
    // added meanwhile wait for the next message, and has() skips those removed meanwhile.
    std::vector<Entry> snapshot = m_entries;
    for (const Entry& e : snapshot) {
        if (e.kind != kind || !has(e.id))
            continue;
        // Beyond the exact type name only "dependNode" and "dagNode" act as groups; a filter
        // naming another base type doesn't catch the types derived from it.
        if (e.filter == "dependNode" || e.filter == typeName || (dag && e.filter == "dagNode"))
            e.nodeFn(node, e.clientData);
    }
}

void MessageRegistry::fireNodeAdded(MObject& node)
{
    fireNode(Kind::NodeAdded, node);
}
void MessageRegistry::fireNodeRemoved(MObject& node)
{
    fireNode(Kind::NodeRemoved, node);
}

void MessageRegistry::fireEvent(const MString& event)
{
    std::vector<Entry> snapshot = m_entries;
    for (const Entry& e : snapshot)
        if (e.kind == Kind::Event && e.filter == event && has(e.id))
            e.basicFn(e.clientData);
}

void MessageRegistry::fireSceneMessage(int message)
{
    std::vector<Entry> snapshot = m_entries;
    for (const Entry& e : snapshot)
        if (e.kind == Kind::Scene && e.message == message && has(e.id))
            e.basicFn(e.clientData);
}

// An unknown name also returns false, so only the status tells it from a condition that is off.
bool MessageRegistry::conditionState(const MString& name, MStatus* status) const
{
    const auto it = m_conditions.find(name);
    if (it == m_conditions.end()) {
        setStatus(status, MStatus(MS::kInvalidParameter, "unknown condition " + name));
        return false;
    }
    setStatus(status, MS::kSuccess);
    return it->second;
}

}  // namespace zykhost
