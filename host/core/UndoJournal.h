#pragma once

#include "host/MString.h"
#include "host/core/NodeRecord.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zykhost {

class DependencyGraph;

// What one undoable host command did to the scene's graph, step by step
// (DependencyGraph writes the steps while the journal is set), so that the
// command can be taken back and done again. Steps that no longer apply (a
// node destroyed meanwhile outside the undo queue) are passed over.
class UndoJournal {
public:
    struct Step {
        enum class Kind {
            Created,
            Removed,
            Renamed,
            Connected,
            Disconnected,
            ValueSet,
            Parented,
            Unparented,
            NodeLock,
            PlugLock
        };
        Step(Kind k, std::shared_ptr<NodeRecord> n, std::shared_ptr<NodeRecord> p = nullptr)
            : kind(k), node(std::move(n)), parent(std::move(p))
        {}
        Kind kind;
        std::shared_ptr<NodeRecord> node;    // the node edited (the child for DAG links)
        std::shared_ptr<NodeRecord> parent;  // DAG links
        size_t index = 0;                    // DAG links: place among the parent's children
        Connection connection;               // connections
        PlugKey key;                         // values (storage key) and plug locks
        bool hadBefore = false;              // values: whether the store held the plug
        Value before, after;
        MString oldName, newName;
        bool lockBefore = false, lockAfter = false;
    };

    UndoJournal() = default;
    UndoJournal(const UndoJournal&) = delete;
    UndoJournal& operator=(const UndoJournal&) = delete;
    // Nodes that only this journal keeps (removed by the command, or made by
    // it and taken out by its undo) are destroyed with it.
    ~UndoJournal();

    void add(Step step) { m_steps.push_back(std::move(step)); }
    bool empty() const { return m_steps.empty(); }
    size_t size() const { return m_steps.size(); }
    // Last step first; the graph must have no journal set.
    void undo(DependencyGraph& graph);
    // First step first.
    void redo(DependencyGraph& graph);

private:
    static void dropConnection(DependencyGraph& g, std::uint64_t serial);
    static void restoreConnection(DependencyGraph& g, const Connection& c);
    static void link(DependencyGraph& g, const Step& s);
    static void unlink(DependencyGraph& g, const Step& s);
    static void setPlugLock(const Step& s, bool locked);

    std::vector<Step> m_steps;
};

// Stops the graph's journal (when `pause`) for the life of this object: for
// the parts of an undoable command that cannot be taken back.
class JournalPause {
public:
    JournalPause(DependencyGraph& graph, bool pause);
    ~JournalPause();
    JournalPause(const JournalPause&) = delete;
    JournalPause& operator=(const JournalPause&) = delete;

private:
    DependencyGraph& m_graph;
    UndoJournal* m_journal;
};

}  // namespace zykhost
