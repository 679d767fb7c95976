#pragma once
// Helpers of the node initializers: add an attribute with its settings, and
// declare a dependency, reporting a failed step in the plug-in's failure-report
// form ("maya error: ... while: <step>") and returning its status.

#include "host/MFnAttribute.h"
#include "host/MObject.h"
#include "host/MStatus.h"

#include <initializer_list>

// Settings applied to an attribute before it is added; anything not named
// keeps the host's default (readable, writable, storable, connectable, not
// keyable, not hidden).
enum AttributeSetting : unsigned {
    kAttrHidden = 1u << 0,
    kAttrShown = 1u << 1,
    kAttrKeyable = 1u << 2,
    kAttrNotKeyable = 1u << 3,
    kAttrStorable = 1u << 4,
    kAttrNotStorable = 1u << 5,
    kAttrNotConnectable = 1u << 6,
    kAttrArray = 1u << 7,
};

// `created` is the status of the attribute's creation through `fn`. On
// success applies the settings and adds the attribute to the type being
// initialised.
MStatus addNodeAttribute(MFnAttribute& fn, const MObject& attribute, const MStatus& created, unsigned settings,
                         const char* createStep, const char* addStep);

MStatus declareAffects(const MObject& input, const MObject& output, const char* step);

// One dependency of a node type's table: the input, the output it affects
// and the step text reported when the declaration fails.
struct AffectsRow {
    const MObject* input;
    const MObject* output;
    const char* step;
};

// Declares the dependencies in table order, stopping at the first failure
// (reported) and returning its status.
MStatus declareAffects(std::initializer_list<AffectsRow> rows);
