/*
 * Gives the host's element types their own named array classes. Each derives from the HostArray
 * template for its element, takes over its constructors and adds no members, so a change in
 * HostArray's behaviour reaches the whole set.
 */
#pragma once

// The host API's array types (all but MPlugArray, which lives with MPlug).

#include "host/HostArray.h"
#include "host/MColor.h"
#include "host/MFloatPoint.h"
#include "host/MFloatVector.h"
#include "host/MObject.h"
#include "host/MPoint.h"
#include "host/MString.h"
#include "host/MTime.h"
#include "host/MVector.h"

// Constructors are not inherited by themselves, hence the using line here and in the classes
// below. Since these are real classes and not aliases, they can be forward-declared by name.
class MIntArray : public zykhost::HostArray<int> {
public:
    using HostArray::HostArray;
};
class MUintArray : public zykhost::HostArray<unsigned int> {
public:
    using HostArray::HostArray;
};
class MDoubleArray : public zykhost::HostArray<double> {
public:
    using HostArray::HostArray;
};
class MFloatArray : public zykhost::HostArray<float> {
public:
    using HostArray::HostArray;
};
class MStringArray : public zykhost::HostArray<MString> {
public:
    using HostArray::HostArray;
};
class MPointArray : public zykhost::HostArray<MPoint> {
public:
    using HostArray::HostArray;
};
class MFloatPointArray : public zykhost::HostArray<MFloatPoint> {
public:
    using HostArray::HostArray;
};
class MVectorArray : public zykhost::HostArray<MVector> {
public:
    using HostArray::HostArray;
};
class MFloatVectorArray : public zykhost::HostArray<MFloatVector> {
public:
    using HostArray::HostArray;
};
class MColorArray : public zykhost::HostArray<MColor> {
public:
    using HostArray::HostArray;
};
class MObjectArray : public zykhost::HostArray<MObject> {
public:
    using HostArray::HostArray;
};
class MTimeArray : public zykhost::HostArray<MTime> {
public:
    using HostArray::HostArray;
};
