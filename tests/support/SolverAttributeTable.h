#pragma once
// The solver node's attribute table as each plug-in line creates it: one
// row per attribute in creation order, checked against a node made by the
// host (names, short names, type, flags, defaults of the inputs, order).

#include "support/PluginTestHost.h"

#include "host/MFnAttribute.h"
#include "host/MFnNumericAttribute.h"

#include <set>
#include <string>
#include <vector>

namespace plugintest {

struct SolverAttributeRow {
    enum Type { Time, Int, Bool, Message, Point };
    const char* longName;
    const char* shortName;
    Type type;
    double value;  // default (not read for triggers, "cacheSize" and points)
    bool hidden, keyable, connectable, storable;
};

// The table in creation order; the newer line has "crackers" after
// "fractureBodies", the older line has no such row. Flags the table does not
// set keep the host's defaults (shown, not keyable, connectable, storable).
inline std::vector<SolverAttributeRow> solverAttributeRows(bool withCrackers)
{
    using Row = SolverAttributeRow;
    const auto Time = Row::Time, Int = Row::Int, Bool = Row::Bool, Message = Row::Message, Point = Row::Point;
    std::vector<SolverAttributeRow> rows = {
        {"inTime", "it", Time, 0.0, true, false, true, true},
        {"startTime", "stm", Time, 1.0, true, false, true, true},
        {"startFrame", "stf", Int, 1.0, false, false, true, true},
        {"rigidBodies", "rbds", Message, 0.0, true, false, true, true},
        {"fractureBodies", "fbds", Message, 0.0, true, false, true, true},
        {"gravity", "grvt", Point, 0.0, false, false, true, true},
        {"substeps", "sbs", Int, 5.0, false, true, true, true},
        {"fitUnitsToMayaScale", "umu", Bool, 0.0, true, false, true, true},
        {"gravityEnabled", "genbl", Bool, 1.0, false, false, true, true},
        {"useGroundGrid", "ugrid", Bool, 0.0, false, false, true, true},
        {"ca_solverParams", "cgr", Bool, 0.0, true, false, false, false},
        {"numThreads", "nth", Int, 1.0, false, false, false, true},
        {"ca_numThreads", "cnth", Bool, 0.0, true, false, false, false},
        {"ca_indexFbodies", "caif", Int, 0.0, true, false, false, true},
        {"displaySelected", "dis", Bool, 0.0, false, false, true, true},
        {"ca_displaySelected", "cadi", Bool, 0.0, true, false, false, false},
        {"cacheSize", "chs", Int, 0.0, false, false, false, true},
        {"ca_cacheSize", "cchs", Bool, 0.0, true, false, false, false},
        {"cachedMode", "cm", Bool, 0.0, true, false, false, false},
        {"cacheActive", "cha", Bool, 1.0, false, false, false, true},
    };
    if (withCrackers)
        rows.insert(rows.begin() + 5, Row{"crackers", "crks", Message, 0.0, true, false, true, true});
    return rows;
}

inline void checkSolverAttributeTable(const MObject& node, const std::vector<SolverAttributeRow>& rows)
{
    using Row = SolverAttributeRow;
    const MFnDependencyNode fn(node);
    std::set<std::string> listed;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.longName);
        listed.insert(r.longName);
        const MObject attribute = fn.attribute(r.longName);
        ASSERT_FALSE(attribute.isNull());
        EXPECT_EQ(fn.attribute(r.shortName), attribute);
        const MFnAttribute a(attribute);
        EXPECT_EQ(a.isHidden(), r.hidden);
        EXPECT_EQ(a.isKeyable(), r.keyable);
        EXPECT_EQ(a.isConnectable(), r.connectable);
        EXPECT_EQ(a.isStorable(), r.storable);
        const MPlug plug = fn.findPlug(r.longName);
        switch (r.type) {
        case Row::Time: EXPECT_TRUE(attribute.hasFn(MFn::kUnitAttribute)); break;
        case Row::Message: EXPECT_TRUE(attribute.hasFn(MFn::kMessageAttribute)); break;
        case Row::Int:
        case Row::Bool:
            EXPECT_EQ(MFnNumericAttribute(attribute).unitType(),
                      r.type == Row::Int ? MFnNumericData::kInt : MFnNumericData::kBoolean);
            break;
        case Row::Point: EXPECT_EQ(plug.numChildren(), 3u); break;
        }
        // Defaults of the inputs (reading a trigger would compute it).
        const std::string longName = r.longName;
        if (r.type == Row::Time) {
            EXPECT_EQ(plug.asMTime().value(), r.value);
        } else if ((r.type == Row::Int || r.type == Row::Bool) && longName.rfind("ca_", 0) != 0 &&
                   longName != "cacheSize") {
            EXPECT_EQ(plug.asDouble(), r.value);
        }
    }
    // The gravity default and the range length of the cache (1 .. 120 when
    // the type was registered).
    const MPlug gravity = fn.findPlug("gravity");
    EXPECT_EQ(gravity.child(0).asFloat(), 0.0f);
    EXPECT_EQ(gravity.child(1).asFloat(), -9.81f);
    EXPECT_EQ(gravity.child(2).asFloat(), 0.0f);
    EXPECT_EQ(fn.findPlug("cacheSize").asInt(), 119);

    // Creation order.
    std::vector<std::string> order, expected;
    for (unsigned i = 0; i < fn.attributeCount(); ++i) {
        const std::string name = MFnAttribute(fn.attribute(i)).name().asChar();
        if (listed.count(name))
            order.push_back(name);
    }
    for (const Row& r : rows)
        expected.push_back(r.longName);
    EXPECT_EQ(order, expected);
}

}  // namespace plugintest
