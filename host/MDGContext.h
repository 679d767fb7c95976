#pragma once

#include "host/MTime.h"

// Evaluation context: the normal one (the scene's current time, the normal
// value store) or a given time, whose reads compute into a store of their
// own and leave the normal one untouched.
class MDGContext {
public:
    MDGContext() = default;
    explicit MDGContext(const MTime& time) : m_normal(false), m_time(time) {}

    bool isNormal() const { return m_normal; }
    // The context's time; for the normal context the scene's current time.
    MTime getTime() const;

    static const MDGContext fsNormal;

private:
    bool m_normal = true;
    MTime m_time;
};
