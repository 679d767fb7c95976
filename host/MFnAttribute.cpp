/*
 * Reads and changes the definition of the attribute that m_object refers to. An attribute is
 * attached by setObject() or created by makeAttribute(), and the accessors then reach its
 * definition through attrSpec(). Changes go straight into that definition rather than into a copy
 * held here. With nothing attached, setters return an error, names are empty and flags read as
 * false.
 */
#include "host/MFnAttribute.h"

#include "host/core/AttributeDef.h"

using zykhost::AttributeDef;

MFnAttribute::MFnAttribute(const MObject& attribute, MStatus* status)
{
    setStatus(status, setObject(attribute));
}

MStatus MFnAttribute::setObject(const MObject& attribute)
{
    if (!attribute.as<AttributeDef>()) {
        // A failed call also drops the attribute attached before, so later setters fail instead of
        // changing the earlier one.
        m_object = MObject();
        return MStatus(MS::kInvalidParameter, "object is not an attribute");
    }
    m_object = attribute;
    return MS::kSuccess;
}

// Null when nothing is attached. The pointer carries no ownership, so callers use it at once and
// do not keep it.
AttributeDef* MFnAttribute::attrSpec() const
{
    return m_object.as<AttributeDef>().get();
}

// On success, out and m_object refer to the same new definition, so what the caller sets through
// out shows here too. On failure both are cleared.
MObject MFnAttribute::makeAttribute(const MString& longName, const MString& shortName, MStatus* status,
                                    std::shared_ptr<AttributeDef>& out)
{
    if (longName.isEmpty()) {
        setStatus(status, MStatus(MS::kInvalidParameter, "an attribute needs a long name"));
        out.reset();
        m_object = MObject();
        return MObject();
    }
    out = std::make_shared<AttributeDef>();
    out->longName = longName;
    // An empty short name falls back to the long one: "width" with "" gets "width" for both.
    out->shortName = shortName.isEmpty() ? longName : shortName;
    m_object = MObject(out);
    setStatus(status, MS::kSuccess);
    return m_object;
}

MString MFnAttribute::name() const
{
    return attrSpec() ? attrSpec()->longName : MString();
}
MString MFnAttribute::shortName() const
{
    return attrSpec() ? attrSpec()->shortName : MString();
}

namespace {
// The pointer to member picks the flag, so the null check and the error are written once for all
// the setters below.
MStatus setFlag(AttributeDef* a, bool AttributeDef::*flag, bool on)
{
    if (!a)
        return MStatus(MS::kInvalidParameter, "no attribute");
    a->*flag = on;
    return MS::kSuccess;
}
// False can mean either that the flag is off or that no attribute is attached.
bool getFlag(const AttributeDef* a, bool AttributeDef::*flag)
{
    return a && a->*flag;
}
}  // namespace

MStatus MFnAttribute::setKeyable(bool on)
{
    return setFlag(attrSpec(), &AttributeDef::keyable, on);
}
MStatus MFnAttribute::setHidden(bool on)
{
    return setFlag(attrSpec(), &AttributeDef::hidden, on);
}
MStatus MFnAttribute::setStorable(bool on)
{
    return setFlag(attrSpec(), &AttributeDef::storable, on);
}
MStatus MFnAttribute::setConnectable(bool on)
{
    return setFlag(attrSpec(), &AttributeDef::connectable, on);
}
MStatus MFnAttribute::setArray(bool on)
{
    return setFlag(attrSpec(), &AttributeDef::array, on);
}
MStatus MFnAttribute::setReadable(bool on)
{
    return setFlag(attrSpec(), &AttributeDef::readable, on);
}
MStatus MFnAttribute::setWritable(bool on)
{
    return setFlag(attrSpec(), &AttributeDef::writable, on);
}
bool MFnAttribute::isKeyable() const
{
    return getFlag(attrSpec(), &AttributeDef::keyable);
}
bool MFnAttribute::isHidden() const
{
    return getFlag(attrSpec(), &AttributeDef::hidden);
}
bool MFnAttribute::isStorable() const
{
    return getFlag(attrSpec(), &AttributeDef::storable);
}
bool MFnAttribute::isConnectable() const
{
    return getFlag(attrSpec(), &AttributeDef::connectable);
}
bool MFnAttribute::isArray() const
{
    return getFlag(attrSpec(), &AttributeDef::array);
}
bool MFnAttribute::isReadable() const
{
    return getFlag(attrSpec(), &AttributeDef::readable);
}
bool MFnAttribute::isWritable() const
{
    return getFlag(attrSpec(), &AttributeDef::writable);
}
