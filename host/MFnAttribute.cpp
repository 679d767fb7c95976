#include "host/MFnAttribute.h"

#include "host/core/AttributeSpec.h"

using zykhost::AttributeSpec;

MFnAttribute::MFnAttribute(const MObject& attribute, MStatus* status) { setStatus(status, setObject(attribute)); }

MStatus MFnAttribute::setObject(const MObject& attribute)
{
    if (!attribute.as<AttributeSpec>()) {
        m_object = MObject();
        return MStatus(MS::kInvalidParameter, "object is not an attribute");
    }
    m_object = attribute;
    return MS::kSuccess;
}

AttributeSpec* MFnAttribute::attrSpec() const { return m_object.as<AttributeSpec>().get(); }

MObject MFnAttribute::makeAttribute(const MString& longName, const MString& shortName, MStatus* status,
                                    std::shared_ptr<AttributeSpec>& out)
{
    if (longName.isEmpty()) {
        setStatus(status, MStatus(MS::kInvalidParameter, "an attribute needs a long name"));
        out.reset();
        m_object = MObject();
        return MObject();
    }
    out = std::make_shared<AttributeSpec>();
    out->longName = longName;
    out->shortName = shortName.isEmpty() ? longName : shortName;
    m_object = MObject(out);
    setStatus(status, MS::kSuccess);
    return m_object;
}

MString MFnAttribute::name() const { return attrSpec() ? attrSpec()->longName : MString(); }
MString MFnAttribute::shortName() const { return attrSpec() ? attrSpec()->shortName : MString(); }

namespace {
MStatus setFlag(AttributeSpec* a, bool AttributeSpec::*flag, bool on)
{
    if (!a) return MStatus(MS::kInvalidParameter, "no attribute");
    a->*flag = on;
    return MS::kSuccess;
}
bool getFlag(const AttributeSpec* a, bool AttributeSpec::*flag) { return a && a->*flag; }
} // namespace

MStatus MFnAttribute::setKeyable(bool on) { return setFlag(attrSpec(), &AttributeSpec::keyable, on); }
MStatus MFnAttribute::setHidden(bool on) { return setFlag(attrSpec(), &AttributeSpec::hidden, on); }
MStatus MFnAttribute::setStorable(bool on) { return setFlag(attrSpec(), &AttributeSpec::storable, on); }
MStatus MFnAttribute::setConnectable(bool on) { return setFlag(attrSpec(), &AttributeSpec::connectable, on); }
MStatus MFnAttribute::setArray(bool on) { return setFlag(attrSpec(), &AttributeSpec::array, on); }
MStatus MFnAttribute::setReadable(bool on) { return setFlag(attrSpec(), &AttributeSpec::readable, on); }
MStatus MFnAttribute::setWritable(bool on) { return setFlag(attrSpec(), &AttributeSpec::writable, on); }
bool MFnAttribute::isKeyable() const { return getFlag(attrSpec(), &AttributeSpec::keyable); }
bool MFnAttribute::isHidden() const { return getFlag(attrSpec(), &AttributeSpec::hidden); }
bool MFnAttribute::isStorable() const { return getFlag(attrSpec(), &AttributeSpec::storable); }
bool MFnAttribute::isConnectable() const { return getFlag(attrSpec(), &AttributeSpec::connectable); }
bool MFnAttribute::isArray() const { return getFlag(attrSpec(), &AttributeSpec::array); }
bool MFnAttribute::isReadable() const { return getFlag(attrSpec(), &AttributeSpec::readable); }
bool MFnAttribute::isWritable() const { return getFlag(attrSpec(), &AttributeSpec::writable); }
