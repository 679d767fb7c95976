#pragma once

#include "host/MStatus.h"

#include <vector>

namespace zykhost {

// The host API's array types share this behaviour: an ordered, growable
// list with length(), append(), setLength() and friends. An index out of
// range throws std::out_of_range instead of touching memory it does not own.
template <class T>
class HostArray {
public:
    HostArray() = default;
    explicit HostArray(unsigned int length, const T& initial = T()) : m_items(length, initial) {}
    HostArray(const T* src, unsigned int count) : m_items(src, src + count) {}

    unsigned int length() const { return static_cast<unsigned int>(m_items.size()); }
    const T& operator[](unsigned int i) const { return m_items.at(i); }
    T& operator[](unsigned int i) { return m_items.at(i); }

    MStatus append(const T& item)
    {
        m_items.push_back(item);
        return MS::kSuccess;
    }
    MStatus setLength(unsigned int length)
    {
        m_items.resize(length);
        return MS::kSuccess;
    }
    MStatus clear()
    {
        m_items.clear();
        return MS::kSuccess;
    }
    MStatus set(const T& item, unsigned int i)
    {
        if (i >= m_items.size())
            return MS::kInvalidParameter;
        m_items[i] = item;
        return MS::kSuccess;
    }
    MStatus remove(unsigned int i)
    {
        if (i >= m_items.size())
            return MS::kInvalidParameter;
        m_items.erase(m_items.begin() + i);
        return MS::kSuccess;
    }
    MStatus insert(const T& item, unsigned int i)
    {
        if (i > m_items.size())
            return MS::kInvalidParameter;
        m_items.insert(m_items.begin() + i, item);
        return MS::kSuccess;
    }
    MStatus copy(const HostArray& other)
    {
        m_items = other.m_items;
        return MS::kSuccess;
    }
    MStatus get(T out[]) const
    {
        for (size_t i = 0; i < m_items.size(); ++i)
            out[i] = m_items[i];
        return MS::kSuccess;
    }
    // Growth hint of the host API; storage grows on demand here.
    void setSizeIncrement(unsigned int increment) { m_sizeIncrement = increment; }
    unsigned int sizeIncrement() const { return m_sizeIncrement; }

    const std::vector<T>& items() const { return m_items; }
    std::vector<T>& items() { return m_items; }
    bool operator==(const HostArray& o) const { return m_items == o.m_items; }
    bool operator!=(const HostArray& o) const { return m_items != o.m_items; }

private:
    std::vector<T> m_items;
    unsigned int m_sizeIncrement = 1;
};

}  // namespace zykhost
