#pragma once

// Identifier of a node type: one unsigned number, unique among the
// registered types.
class MTypeId {
public:
    MTypeId() = default;
    MTypeId(unsigned int id) : m_id(id) {}
    unsigned int id() const { return m_id; }
    bool operator==(const MTypeId& other) const { return m_id == other.m_id; }
    bool operator!=(const MTypeId& other) const { return m_id != other.m_id; }

private:
    unsigned int m_id = 0;
};
