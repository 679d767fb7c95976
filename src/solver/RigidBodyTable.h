#pragma once
// The solver's record of the rigid-body nodes it wrote back in the last
// simulated frame, by the index of their connection to the solver. It starts
// with 1000 slots and grows to fit a larger connection index, so a scene of
// any size is recorded without writing past the table.

#include <cstddef>
#include <vector>

class rigidBodyNode;

class RigidBodyTable {
public:
    static constexpr std::size_t kInitialSlots = 1000;

    RigidBodyTable() : m_slots(kInitialSlots, nullptr) {}

    void record(std::size_t connectionIndex, rigidBodyNode* node)
    {
        if (connectionIndex >= m_slots.size())
            m_slots.resize(connectionIndex + 1, nullptr);
        m_slots[connectionIndex] = node;
    }
    // Null for an index never recorded.
    rigidBodyNode* at(std::size_t connectionIndex) const
    {
        return connectionIndex < m_slots.size() ? m_slots[connectionIndex] : nullptr;
    }
    std::size_t size() const { return m_slots.size(); }

private:
    std::vector<rigidBodyNode*> m_slots;
};
