#pragma once

#include <string>

// A viewport cursor; the host's predefined cursors are named objects.
class MCursor {
public:
    explicit MCursor(const char* name = "default") : m_name(name) {}
    const std::string& name() const { return m_name; }
    bool operator==(const MCursor& o) const { return m_name == o.m_name; }

    static const MCursor defaultCursor;
    static const MCursor crossHairCursor;
    static const MCursor doubleCrossHairCursor;

private:
    std::string m_name;
};
