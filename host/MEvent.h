#pragma once

#include "host/MStatus.h"

// A mouse event in the viewport: screen position and modifier keys. The
// stand-in's events are made by tests and the host program.
class MEvent {
public:
    enum ModifierType { shiftKey = 1, controlKey = 4 };
    enum MouseButtonType { kLeftMouse = 1, kMiddleMouse = 2 };

    MEvent() = default;
    MEvent(short x, short y, int modifiers = 0) : m_x(x), m_y(y), m_modifiers(modifiers) {}

    MStatus getPosition(short& x, short& y) const
    {
        x = m_x;
        y = m_y;
        return MS::kSuccess;
    }
    MStatus setPosition(short x, short y)
    {
        m_x = x;
        m_y = y;
        return MS::kSuccess;
    }
    bool isModifierShift() const { return (m_modifiers & shiftKey) != 0; }
    bool isModifierControl() const { return (m_modifiers & controlKey) != 0; }
    bool isModifierNone() const { return m_modifiers == 0; }
    MStatus setModifiers(int modifiers)
    {
        m_modifiers = modifiers;
        return MS::kSuccess;
    }
    MouseButtonType mouseButton() const { return kLeftMouse; }

private:
    short m_x = 0, m_y = 0;
    int m_modifiers = 0;
};
