/*
 * Implements plugs as a node record plus a key made of an attribute and array indices; values,
 * connections and locks are reached through the scene's dependency graph. Navigation such as
 * child() or array() returns a new plug with an adjusted key. Reads pass from the as... methods
 * through getValue() to read(), which has the graph evaluate the plug, and writes pass from
 * setValue() to write(). Helpers in between convert time values to and from the UI unit. Indices
 * are kept from the outer array to the inner one, and naming, element access and ancestor
 * selection depend on that order.
 */
#include "host/MPlug.h"

#include "host/MPlugArray.h"
#include "host/core/HostScene.h"

#include <cmath>
#include <cstdio>

using zykhost::AttributeDef;
using zykhost::AttrKind;
using zykhost::HostScene;
using zykhost::NodeRecord;
using zykhost::PlugKey;
using zykhost::Value;

namespace {
zykhost::DependencyGraph& graph()
{
    return HostScene::instance().graph();
}
const MStatus kNullPlug(MS::kInvalidParameter, "null plug");
}  // namespace

MPlug::MPlug(const MObject& node, const MObject& attribute)
{
    auto rec = node.as<NodeRecord>();
    auto attr = attribute.as<AttributeDef>();
    // Anything but a live node that has this attribute leaves the plug null. No index is set here,
    // so an attribute with a single array level starts as its array plug.
    if (!rec || !attr || !rec->isAlive() || !rec->hasAttribute(attr.get()))
        return;
    m_node = rec;
    m_key.attr = attr.get();
}

// Takes the pair as it is; unlike the constructor above, it does not check that the node has the
// attribute.
MPlug::MPlug(std::shared_ptr<NodeRecord> node, PlugKey key) : m_node(std::move(node)), m_key(std::move(key)) {}

// A plug becomes null when its node is destroyed, even though it still holds the record, so
// methods test this before using the node or the attribute.
bool MPlug::isNull() const
{
    return !m_node || !m_key.attr || !m_node->isAlive();
}

MObject MPlug::node(MStatus* status) const
{
    if (isNull()) {
        setStatus(status, kNullPlug);
        return MObject();
    }
    setStatus(status, MS::kSuccess);
    return m_node->handle();
}

MObject MPlug::attribute(MStatus* status) const
{
    if (isNull()) {
        setStatus(status, kNullPlug);
        return MObject();
    }
    setStatus(status, MS::kSuccess);
    return m_key.attr->handle();
}

MString MPlug::partialName(bool includeNodeName, bool useLongNames) const
{
    if (isNull())
        return MString();
    const AttributeDef* a = m_key.attr;
    auto nameOf = [&](const AttributeDef* x) { return useLongNames ? x->longName : x->shortName; };
    MString out = includeNodeName ? m_node->name + "." : MString();
    // Shared by both calls of withIndex, so the parent's array takes the first index and the
    // plug's own array the next. Indices {3} on a child c of an array p give "p[3].c"; an array
    // without a chosen index is written without brackets.
    size_t used = 0;
    auto withIndex = [&](const AttributeDef* x) {
        MString s = nameOf(x);
        if (x->array && used < m_key.indices.size())
            s += "[" + MString(std::to_string(m_key.indices[used++])) + "]";
        return s;
    };
    if (a->parent)
        out += withIndex(a->parent) + ".";
    out += withIndex(a);
    return out;
}

MString MPlug::name(MStatus* status) const
{
    setStatus(status, isNull() ? kNullPlug : MStatus());
    return partialName(true, true);
}

// True when only the index of the plug's own array is open. At an array depth of 2, one index
// makes an array plug and two make an element; with none, the plug is neither until the outer
// index is chosen.
bool MPlug::isArray() const
{
    return !isNull() && m_key.attr->array && static_cast<int>(m_key.indices.size()) == m_key.attr->arrayDepth() - 1;
}

bool MPlug::isElement() const
{
    return !isNull() && m_key.attr->array && static_cast<int>(m_key.indices.size()) == m_key.attr->arrayDepth();
}

bool MPlug::isCompound() const
{
    return !isNull() && !m_key.attr->children.empty();
}
bool MPlug::isChild() const
{
    return !isNull() && m_key.attr->parent != nullptr;
}
unsigned int MPlug::numChildren() const
{
    return isNull() ? 0 : static_cast<unsigned int>(m_key.attr->children.size());
}

MPlug MPlug::child(unsigned int index, MStatus* status) const
{
    // An array plug is refused because its children belong to single elements, so an index has to
    // be chosen first.
    if (isNull() || index >= m_key.attr->children.size() || isArray()) {
        setStatus(status, MStatus(MS::kInvalidParameter, "no such child plug"));
        return MPlug();
    }
    setStatus(status, MS::kSuccess);
    // The child lies below the same array elements, so it takes over the indices unchanged.
    return MPlug(m_node, PlugKey{m_key.attr->children[index].get(), m_key.indices});
}

MPlug MPlug::child(const MObject& attribute, MStatus* status) const
{
    auto a = attribute.as<AttributeDef>();
    // Only a direct child of this plug's attribute matches; the index overload then makes the
    // remaining checks.
    if (!isNull() && a && a->parent == m_key.attr)
        return child(static_cast<unsigned int>(a->childIndex), status);
    setStatus(status, MStatus(MS::kInvalidParameter, "no such child plug"));
    return MPlug();
}

MPlug MPlug::parent(MStatus* status) const
{
    if (!isChild()) {
        setStatus(status, MStatus(MS::kInvalidParameter, "plug has no parent"));
        return MPlug();
    }
    setStatus(status, MS::kSuccess);
    return MPlug(m_node, PlugKey{m_key.attr->parent, m_key.indices});
}

unsigned int MPlug::numElements(MStatus* status) const
{
    if (!isArray()) {
        setStatus(status, MStatus(MS::kInvalidParameter, "not an array plug"));
        return 0;
    }
    setStatus(status, MS::kSuccess);
    return static_cast<unsigned int>(graph().elementIndices(*m_node, m_key).size());
}

MPlug MPlug::elementByPhysicalIndex(unsigned int index, MStatus* status) const
{
    if (!isArray()) {
        setStatus(status, MStatus(MS::kInvalidParameter, "not an array plug"));
        return MPlug();
    }
    const auto indices = graph().elementIndices(*m_node, m_key);
    if (index >= indices.size()) {
        setStatus(status, MStatus(MS::kInvalidParameter, "physical index out of range"));
        return MPlug();
    }
    // Turns a position among the existing elements into a logical index: with elements 2, 5 and 9,
    // physical index 1 gives the element [5].
    return elementByLogicalIndex(indices[index], status);
}

MPlug MPlug::elementByLogicalIndex(unsigned int index, MStatus* status) const
{
    if (!isArray()) {
        setStatus(status, MStatus(MS::kInvalidParameter, "not an array plug"));
        return MPlug();
    }
    setStatus(status, MS::kSuccess);
    // Only the key is extended. Nothing is looked up in the graph, so an index with no existing
    // element succeeds as well.
    PlugKey k = m_key;
    k.indices.push_back(index);
    return MPlug(m_node, k);
}

unsigned int MPlug::logicalIndex(MStatus* status) const
{
    if (!isElement()) {
        setStatus(status, MStatus(MS::kInvalidParameter, "not an element plug"));
        return 0;
    }
    setStatus(status, MS::kSuccess);
    // The plug's own index is the last one, after that of an array parent.
    return m_key.indices.back();
}

MPlug MPlug::array(MStatus* status) const
{
    if (!isElement()) {
        setStatus(status, MStatus(MS::kInvalidParameter, "not an element plug"));
        return MPlug();
    }
    setStatus(status, MS::kSuccess);
    PlugKey k = m_key;
    k.indices.pop_back();
    return MPlug(m_node, k);
}

// Changes this plug's own key in place, unlike child() or array(), which return a new plug.
MStatus MPlug::selectAncestorLogicalIndex(unsigned int index, const MObject& attribute)
{
    if (isNull())
        return kNullPlug;
    const AttributeDef* target = attribute.isNull() ? nullptr : attribute.as<AttributeDef>().get();
    const AttributeDef* a = m_key.attr;
    // The arrays from the top down: the parent's, then this one's.
    std::vector<const AttributeDef*> arrays;
    if (a->parent && a->parent->array)
        arrays.push_back(a->parent);
    if (a->array)
        arrays.push_back(a);
    for (size_t level = 0; level < arrays.size(); ++level) {
        // Without a target, the parent's array is chosen if both levels are arrays; if there is
        // just one array, that one is chosen, even when it is the plug's own.
        const bool chosen = target ? arrays[level] == target : (arrays[level] != a || arrays.size() == 1);
        if (!chosen)
            continue;
        // Replaces an index already set, or appends one when all outer indices are present. With
        // two arrays and no index yet, choosing the inner one fails, since its index would land in
        // the outer array's place.
        if (m_key.indices.size() > level)
            m_key.indices[level] = index;
        else if (m_key.indices.size() == level)
            m_key.indices.push_back(index);
        else
            return MStatus(MS::kInvalidParameter, "an outer array index is missing");
        return MS::kSuccess;
    }
    return MStatus(MS::kInvalidParameter, "no such array above the plug");
}

bool MPlug::isConnected(MStatus* status) const
{
    if (isNull()) {
        setStatus(status, kNullPlug);
        return false;
    }
    setStatus(status, MS::kSuccess);
    // The two flags ask for connections in which this plug is the destination and those in which
    // it is the source; the next two methods set just one of them.
    return !graph().connectionsOf(*m_node, m_key, true, true).empty();
}

bool MPlug::isDestination(MStatus* status) const
{
    if (isNull()) {
        setStatus(status, kNullPlug);
        return false;
    }
    setStatus(status, MS::kSuccess);
    return !graph().connectionsOf(*m_node, m_key, true, false).empty();
}

bool MPlug::isSource(MStatus* status) const
{
    if (isNull()) {
        setStatus(status, kNullPlug);
        return false;
    }
    setStatus(status, MS::kSuccess);
    return !graph().connectionsOf(*m_node, m_key, false, true).empty();
}

bool MPlug::connectedTo(MPlugArray& out, bool asDst, bool asSrc, MStatus* status) const
{
    // Cleared before the null test, so a failed call leaves no plugs from earlier use.
    out.clear();
    if (isNull()) {
        setStatus(status, kNullPlug);
        return false;
    }
    setStatus(status, MS::kSuccess);
    for (const zykhost::Connection* c : graph().connectionsOf(*m_node, m_key, asDst, asSrc)) {
        // Picks the far end. If this plug is on the destination side, that is the source;
        // otherwise it is the destination. Overlap is tested instead of equal keys because an
        // array plug also reports its elements' connections.
        if (asDst && c->dst == m_node && zykhost::plugsOverlap(c->dstKey, m_key))
            out.append(MPlug(c->src, c->srcKey));
        else
            out.append(MPlug(c->dst, c->dstKey));
    }
    return out.length() > 0;
}

bool MPlug::isLocked(MStatus* status) const
{
    if (isNull()) {
        setStatus(status, kNullPlug);
        return false;
    }
    setStatus(status, MS::kSuccess);
    return graph().isPlugLocked(*m_node, m_key);
}

MStatus MPlug::setLocked(bool locked)
{
    if (isNull())
        return kNullPlug;
    graph().setPlugLocked(*m_node, m_key, locked);
    return MS::kSuccess;
}

bool MPlug::isKeyable(MStatus* status) const
{
    setStatus(status, isNull() ? kNullPlug : MStatus());
    return !isNull() && m_key.attr->keyable;
}

MStatus MPlug::read(Value& out, const MDGContext& ctx) const
{
    if (isNull())
        return kNullPlug;
    // Stricter than isNull(): a node can still exist without being in the scene, and such a node
    // is not evaluated.
    if (!m_node->isLive())
        return MStatus(MS::kInvalidParameter, "the node is not in the scene");
    if (ctx.isNormal()) {
        out = graph().evaluate(*m_node, m_key, nullptr);
    } else {
        // A context with its own time is handed to the graph; the null pointer above stands for
        // normal evaluation.
        zykhost::EvalContext ec;
        ec.time = ctx.getTime();
        out = graph().evaluate(*m_node, m_key, &ec);
    }
    return MS::kSuccess;
}

// Passes on the graph's status, so a value the graph refuses is reported to the caller. Unlike
// read(), it does not ask whether the node is in the scene.
MStatus MPlug::write(const Value& v)
{
    if (isNull())
        return kNullPlug;
    return graph().setPlugValue(*m_node, m_key, v);
}

namespace {

// A time attribute's value in the UI unit; other numbers as stored.
double numberOf(const AttributeDef* a, const Value& v)
{
    // For a time, num[0] is the amount and num[1] its unit. One second stored in seconds reads as
    // 24 when the UI unit is 24 frames per second.
    if (a->isTime())
        return MTime(v.num[0], static_cast<MTime::Unit>(static_cast<int>(v.num[1]))).as(MTime::uiUnit());
    return v.num[0];
}

Value numberValue(const AttributeDef* a, double x)
{
    Value v;
    v.num[0] = x;
    // Stores the unit along with the number, so the value keeps its meaning if the UI unit changes
    // later.
    if (a->isTime())
        v.num[1] = MTime::uiUnit();
    return v;
}

MString textOf(const AttributeDef* a, const Value& v)
{
    if (a->kind == AttrKind::Typed)
        return v.text;
    // Printed as whole numbers, without the decimal point or exponent that the format below could
    // produce.
    if (a->isInteger() || a->kind == AttrKind::Message)
        return MString(std::to_string(static_cast<long long>(v.num[0])));
    char buffer[64];
    // 17 significant digits are enough to get the same double back when the text is parsed; the
    // price is that 0.1 is written as 0.10000000000000001.
    std::snprintf(buffer, sizeof buffer, "%.17g", numberOf(a, v));
    return MString(buffer);
}

}  // namespace

MStatus MPlug::getValue(bool& value, const MDGContext& ctx) const
{
    Value v;
    const MStatus st = read(v, ctx);
    // Needs no unit conversion, as zero is zero in any time unit. On failure the caller's variable
    // is left alone, as in the other overloads.
    if (st)
        value = v.num[0] != 0.0;
    return st;
}

MStatus MPlug::getValue(int& value, const MDGContext& ctx) const
{
    Value v;
    const MStatus st = read(v, ctx);
    // Converted to the UI unit before it is made whole; the other order would round in the stored
    // unit.
    if (st)
        value = zykhost::wholeNumber<int>(numberOf(m_key.attr, v));
    return st;
}

MStatus MPlug::getValue(short& value, const MDGContext& ctx) const
{
    Value v;
    const MStatus st = read(v, ctx);
    if (st)
        value = zykhost::wholeNumber<short>(numberOf(m_key.attr, v));
    return st;
}

MStatus MPlug::getValue(double& value, const MDGContext& ctx) const
{
    Value v;
    const MStatus st = read(v, ctx);
    if (st)
        value = numberOf(m_key.attr, v);
    return st;
}

MStatus MPlug::getValue(float& value, const MDGContext& ctx) const
{
    Value v;
    const MStatus st = read(v, ctx);
    if (st)
        value = static_cast<float>(numberOf(m_key.attr, v));
    return st;
}

MStatus MPlug::getValue(MString& value, const MDGContext& ctx) const
{
    Value v;
    const MStatus st = read(v, ctx);
    if (st)
        value = textOf(m_key.attr, v);
    return st;
}

MStatus MPlug::getValue(MObject& value, const MDGContext& ctx) const
{
    Value v;
    const MStatus st = read(v, ctx);
    if (st)
        value = v.data;
    return st;
}

MStatus MPlug::getValue(MTime& value, const MDGContext& ctx) const
{
    Value v;
    const MStatus st = read(v, ctx);
    if (!st)
        return st;
    // A time attribute gives back its stored amount and unit. A number from another attribute is
    // taken as UI units, so a plain 10 becomes 10 of them.
    if (m_key.attr->isTime())
        value = MTime(v.num[0], static_cast<MTime::Unit>(static_cast<int>(v.num[1])));
    else
        value = MTime(v.num[0], MTime::uiUnit());
    return st;
}

bool MPlug::asBool(const MDGContext& ctx, MStatus* status) const
{
    // This start value is what the caller gets on failure, because getValue() then leaves it
    // untouched; only the status tells it from a real false. The methods below work the same way.
    bool v = false;
    setStatus(status, getValue(v, ctx));
    return v;
}
int MPlug::asInt(const MDGContext& ctx, MStatus* status) const
{
    int v = 0;
    setStatus(status, getValue(v, ctx));
    return v;
}
short MPlug::asShort(const MDGContext& ctx, MStatus* status) const
{
    short v = 0;
    setStatus(status, getValue(v, ctx));
    return v;
}
double MPlug::asDouble(const MDGContext& ctx, MStatus* status) const
{
    double v = 0;
    setStatus(status, getValue(v, ctx));
    return v;
}
float MPlug::asFloat(const MDGContext& ctx, MStatus* status) const
{
    float v = 0;
    setStatus(status, getValue(v, ctx));
    return v;
}
MString MPlug::asString(const MDGContext& ctx, MStatus* status) const
{
    MString v;
    setStatus(status, getValue(v, ctx));
    return v;
}
MObject MPlug::asMObject(const MDGContext& ctx, MStatus* status) const
{
    MObject v;
    setStatus(status, getValue(v, ctx));
    return v;
}
MTime MPlug::asMTime(const MDGContext& ctx, MStatus* status) const
{
    MTime v;
    setStatus(status, getValue(v, ctx));
    return v;
}

MStatus MPlug::setValue(bool value)
{
    // The null test has to come before numberValue(), which reads the attribute; the one inside
    // write() would be too late.
    return isNull() ? kNullPlug : write(numberValue(m_key.attr, value ? 1.0 : 0.0));
}
MStatus MPlug::setValue(int value)
{
    return isNull() ? kNullPlug : write(numberValue(m_key.attr, value));
}
MStatus MPlug::setValue(short value)
{
    return isNull() ? kNullPlug : write(numberValue(m_key.attr, value));
}
MStatus MPlug::setValue(double value)
{
    return isNull() ? kNullPlug : write(numberValue(m_key.attr, value));
}
MStatus MPlug::setValue(float value)
{
    return isNull() ? kNullPlug : write(numberValue(m_key.attr, value));
}

MStatus MPlug::setValue(const MString& value)
{
    if (isNull())
        return kNullPlug;
    // Text for a numeric attribute must parse as a number: "2.5" stores 2.5, while "abc" fails and
    // writes nothing. For a time attribute the number counts in UI units.
    if (m_key.attr->kind != AttrKind::Typed) {
        if (!value.isDouble())
            return MStatus(MS::kInvalidParameter, "not a number: " + value);
        return write(numberValue(m_key.attr, value.asDouble()));
    }
    Value v;
    v.text = value;
    return write(v);
}

MStatus MPlug::setValue(const MObject& value)
{
    if (isNull())
        return kNullPlug;
    // Numeric attributes are read from num, which an object would not fill, so they are refused
    // here.
    if (m_key.attr->kind != AttrKind::Typed)
        return MStatus(MS::kInvalidParameter, "not a typed attribute");
    Value v;
    v.data = value;
    return write(v);
}

MStatus MPlug::setValue(const MTime& value)
{
    if (isNull())
        return kNullPlug;
    Value v;
    // A time attribute keeps the caller's unit. Others hold a bare number, so the time is
    // converted first: one second becomes 24 when the UI unit is 24 frames per second.
    if (m_key.attr->isTime()) {
        v.num[0] = value.value();
        v.num[1] = value.unit();
    } else {
        v.num[0] = value.as(MTime::uiUnit());
    }
    return write(v);
}

bool MPlug::operator==(const MPlug& other) const
{
    return m_node == other.m_node && m_key == other.m_key;
}

bool MPlug::operator==(const MObject& attribute) const
{
    // Compares object identity. The null test keeps a default-constructed plug, whose attribute
    // pointer is null, from matching the null object.
    return !isNull() && attribute.impl().get() == static_cast<const zykhost::HostObject*>(m_key.attr);
}
