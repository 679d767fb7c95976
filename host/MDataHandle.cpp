/*
 * Converts between a value slot and the types a compute asks for. Numbers pass through component()
 * and setNumber(), which deal with null handles and with child attributes, whose number is one
 * entry of a shared slot. Time attributes hold their value in num[0] and their unit in num[1], so
 * asTime() and the double and MTime setters treat them apart. Text and data objects have their own
 * members in the slot.
 */
#include "host/MDataHandle.h"

#include "host/core/HostScene.h"

using zykhost::AttributeDef;
using zykhost::HostScene;

MDataHandle::MDataHandle(std::shared_ptr<zykhost::NodeRecord> node, zykhost::PlugKey key, zykhost::EvalContext* ctx,
                         zykhost::Value* slot)
    : m_node(std::move(node)), m_key(std::move(key)), m_ctx(ctx), m_slot(slot)
{}

double MDataHandle::component(int i) const
{
    if (!m_slot)
        return 0.0;
    // A child has just one component. With childIndex 2, component(0) reads num[2] and
    // component(1) gives 0.
    if (m_key.attr->parent)
        return i == 0 ? m_slot->num[m_key.attr->childIndex] : 0.0;
    return m_slot->num[i];
}

void MDataHandle::setNumber(int i, double x)
{
    if (!m_slot)
        return;
    const AttributeDef* a = m_key.attr;
    if (a->parent) {
        if (i != 0)
            return;
        // The child's definition normalises a single number, so the value goes in at index 0 and
        // the result is stored at the child's place in the slot.
        zykhost::Value w;
        w.num[0] = x;
        m_slot->num[a->childIndex] = a->normalised(w, false).num[0];
        return;
    }
    // Normalising works on a copy that holds the other components too, and only entry i is written
    // back.
    zykhost::Value w = *m_slot;
    w.num[i] = x;
    m_slot->num[i] = a->normalised(w, false).num[i];
}

bool MDataHandle::asBool() const
{
    return component(0) != 0.0;
}
short MDataHandle::asShort() const
{
    return zykhost::wholeNumber<short>(component(0));
}
int MDataHandle::asInt() const
{
    return zykhost::wholeNumber<int>(component(0));
}
float MDataHandle::asFloat() const
{
    return static_cast<float>(component(0));
}
double MDataHandle::asDouble() const
{
    return component(0);
}

namespace {
// What a null handle or a child handle answers where a reference is due.
zykhost::Value& scratchValue()
{
    // There is one scratch value per thread, so a later fallback on the same thread overwrites
    // what an earlier reference shows.
    static thread_local zykhost::Value scratch;
    return scratch;
}
}  // namespace

float3& MDataHandle::asFloat3()
{
    zykhost::Value& target = m_slot && !m_key.attr->parent ? *m_slot : scratchValue();
    // The floats are refilled from the stored numbers on each call, which overwrites changes made
    // through an earlier reference.
    for (int i = 0; i < 3; ++i)
        target.floats[i] = static_cast<float>(component(i));
    return target.floats;
}

double3& MDataHandle::asDouble3()
{
    if (!m_slot || m_key.attr->parent) {
        zykhost::Value& scratch = scratchValue();
        // Resetting first keeps entries of an earlier call from showing up beside the child's
        // number.
        scratch = zykhost::Value();
        scratch.num[0] = component(0);
        return scratch.num;
    }
    return m_slot->num;
}

MFloatVector MDataHandle::asFloatVector() const
{
    return {static_cast<float>(component(0)), static_cast<float>(component(1)), static_cast<float>(component(2))};
}

MVector MDataHandle::asVector() const
{
    return {component(0), component(1), component(2)};
}

MTime MDataHandle::asTime() const
{
    if (!m_slot)
        return MTime();
    if (m_key.attr->isTime())
        return MTime(m_slot->num[0], static_cast<MTime::Unit>(static_cast<int>(m_slot->num[1])));
    // A plain number carries no unit and is read in the UI unit, matching what set(const MTime&)
    // stores for such attributes.
    return MTime(component(0), MTime::uiUnit());
}

MString& MDataHandle::asString()
{
    if (!m_slot) {
        scratchValue() = zykhost::Value();
        return scratchValue().text;
    }
    return m_slot->text;
}

MObject MDataHandle::data() const
{
    return m_slot ? m_slot->data : MObject();
}

void MDataHandle::set(bool value)
{
    setNumber(0, value ? 1.0 : 0.0);
}
void MDataHandle::set(short value)
{
    setNumber(0, value);
}
void MDataHandle::set(int value)
{
    setNumber(0, value);
}
void MDataHandle::set(float value)
{
    setNumber(0, value);
}

void MDataHandle::set(double value)
{
    // The number is taken in the current UI unit, and that unit replaces the stored one so that
    // asTime() reads the pair correctly.
    if (m_slot && m_key.attr->isTime()) {
        m_slot->num[0] = value;
        m_slot->num[1] = MTime::uiUnit();
        return;
    }
    setNumber(0, value);
}

void MDataHandle::set(double x, double y, double z)
{
    // On a child handle only x is stored; setNumber() drops indices 1 and 2.
    setNumber(0, x);
    setNumber(1, y);
    setNumber(2, z);
}

void MDataHandle::set(float x, float y, float z)
{
    set(double(x), double(y), double(z));
}

void MDataHandle::set(const MTime& t)
{
    if (!m_slot)
        return;
    if (m_key.attr->isTime()) {
        m_slot->num[0] = t.value();
        m_slot->num[1] = t.unit();
    } else {
        setNumber(0, t.as(MTime::uiUnit()));
    }
}

void MDataHandle::set(const MString& text)
{
    if (m_slot)
        m_slot->text = text;
}

void MDataHandle::setMObject(const MObject& data)
{
    if (m_slot)
        m_slot->data = data;
}

void MDataHandle::setClean()
{
    if (m_node && m_key.attr)
        HostScene::instance().graph().setClean(*m_node, m_key, m_ctx);
}
