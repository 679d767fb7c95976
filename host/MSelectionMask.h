#pragma once

// A set of selection types the host may pick, built from one type number.
class MSelectionMask {
public:
    enum SelectionType { kSelectHandles = 0, kSelectObjectsMask = 29, kSelectComponentsMask = 31 };

    MSelectionMask() = default;
    explicit MSelectionMask(SelectionType type) : m_type(type) {}
    explicit MSelectionMask(int type) : m_type(type) {}

    int type() const { return m_type; }
    bool operator==(const MSelectionMask& o) const { return m_type == o.m_type; }
    bool operator!=(const MSelectionMask& o) const { return m_type != o.m_type; }

private:
    int m_type = kSelectObjectsMask;
};
