#pragma once

#include "host/MObject.h"
#include "host/MStatus.h"
#include "host/MString.h"

#include <memory>

namespace zykhost {
class AttributeDef;
}

// Function set over an attribute: its names and flags. The typed creators
// (MFnNumericAttribute::create and friends) attach the set to the attribute
// they make, so that flag setters apply to the attribute created last.
//
// Defaults: readable, writable, storable and connectable; not keyable, not
// hidden, not an array.
class MFnAttribute {
public:
    MFnAttribute() = default;
    explicit MFnAttribute(const MObject& attribute, MStatus* status = nullptr);
    virtual ~MFnAttribute() = default;

    MStatus setObject(const MObject& attribute);
    MObject object() const { return m_object; }

    MString name() const;
    MString shortName() const;

    MStatus setKeyable(bool on);
    MStatus setHidden(bool on);
    MStatus setStorable(bool on);
    MStatus setConnectable(bool on);
    MStatus setArray(bool on);
    MStatus setReadable(bool on);
    MStatus setWritable(bool on);
    bool isKeyable() const;
    bool isHidden() const;
    bool isStorable() const;
    bool isConnectable() const;
    bool isArray() const;
    bool isReadable() const;
    bool isWritable() const;

protected:
    zykhost::AttributeDef* attrSpec() const;
    // Makes a new attribute, attaches this set to it and returns its handle.
    MObject makeAttribute(const MString& longName, const MString& shortName, MStatus* status,
                          std::shared_ptr<zykhost::AttributeDef>& out);

    MObject m_object;
};
