#pragma once
// One field of the collision shape's "type" enumeration: its name and value.
// Each plug-in line lists its fields in BodyLineTraits.h.

namespace bodyline {

struct ShapeTypeField {
    const char* name;
    short value;
};

}  // namespace bodyline
