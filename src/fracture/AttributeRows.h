#pragma once
// Attribute tables of the fracture nodes: one row per attribute, created and
// added in table order, each step reported in the plug-in's failure form
// ("maya error: <status> while: <step>") when it fails.

#include "host/MObject.h"
#include "host/MStatus.h"
#include "src/plugin/NodeAttributes.h"

#include <initializer_list>

enum class AttributeKind {
    Bool,
    Short,
    Int,
    Double,
    Point,  // three floats, default (0, 0, 0)
    Angle,  // radians
    Message,
    MessageArray,  // a message attribute that is an array
    Enum,          // a short with named fields
    String,
};

// One named value of an enumerated attribute.
struct EnumField {
    const char* name;
    short value;
};

struct AttributeSpec {
    MObject* attribute;  // null: the row is not part of this line's table
    const char* longName;
    const char* shortName;
    AttributeKind kind;
    double defaultValue;
    unsigned settings;       // AttributeSetting bits (src/plugin/NodeAttributes.h)
    const char* createStep;  // reported when creating fails
    const char* addStep;     // reported when adding fails
    bool ranged = false;     // numbers limited to minimum .. maximum
    double minimum = 0.0;
    double maximum = 0.0;
    const EnumField* fields = nullptr;  // Enum: its fields
    unsigned fieldCount = 0;
};

// Creates and adds the attributes in order (rows without an attribute left
// out); stops at the first failing step
// (reported) and returns its status, the attributes before it staying added.
MStatus addAttributeSpecs(std::initializer_list<AttributeSpec> rows);

// Declares the dependencies in order like declareAffects, leaving out the
// rows whose input is null (an attribute this line does not have).
MStatus declarePresentAffects(std::initializer_list<AffectsRow> rows);
