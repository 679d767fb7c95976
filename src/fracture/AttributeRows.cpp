/*
 * Turns tables of rows into node attributes and dependencies, strictly in row order. Each
 * attribute row goes through the host function set for its kind, and the new object is written
 * through the row's pointer before it is added to the node. Attributes have to exist before the
 * dependencies that name them are declared, and both loops stop at the first failure, leaving the
 * earlier rows in place.
 */
#include "src/fracture/AttributeRows.h"

#include "host/MFnEnumAttribute.h"
#include "host/MFnMessageAttribute.h"
#include "host/MFnNumericAttribute.h"
#include "host/MFnTypedAttribute.h"
#include "host/MFnUnitAttribute.h"
#include "src/plugin/NodeAttributes.h"

namespace {

MFnNumericData::Type numericTypeOf(AttributeKind kind)
{
    switch (kind) {
    case AttributeKind::Bool: return MFnNumericData::kBoolean;
    case AttributeKind::Short: return MFnNumericData::kShort;
    case AttributeKind::Int: return MFnNumericData::kInt;
    default: return MFnNumericData::kDouble;
    }
}

MStatus addAttributeSpec(const AttributeSpec& row)
{
    MStatus st;
    MFnNumericAttribute numeric;
    MFnTypedAttribute typed;
    MFnMessageAttribute message;
    MFnUnitAttribute unit;
    MFnEnumAttribute enumeration;
    // fn has to follow the function set that creates the attribute, as it is what addNodeAttribute
    // receives; the numeric kinds and Point keep this initial value.
    MFnAttribute* fn = &numeric;
    MObject& attribute = *row.attribute;
    unsigned settings = row.settings;
    switch (row.kind) {
    case AttributeKind::Bool:
    case AttributeKind::Short:
    case AttributeKind::Int:
    case AttributeKind::Double:
        attribute = numeric.create(row.longName, row.shortName, numericTypeOf(row.kind), row.defaultValue, &st);
        break;
    case AttributeKind::Point: attribute = numeric.createPoint(row.longName, row.shortName, &st); break;
    case AttributeKind::Angle:
        attribute = unit.create(row.longName, row.shortName, MFnUnitAttribute::kAngle, row.defaultValue, &st);
        fn = &unit;
        break;
    // The array bit goes into the local copy of the settings, then creation is shared with
    // Message.
    case AttributeKind::MessageArray: settings |= kAttrArray; [[fallthrough]];
    case AttributeKind::Message:
        attribute = message.create(row.longName, row.shortName, &st);
        fn = &message;
        break;
    case AttributeKind::Enum:
        attribute = enumeration.create(row.longName, row.shortName, static_cast<short>(row.defaultValue), &st);
        if (st)
            for (unsigned i = 0; i < row.fieldCount; ++i)
                enumeration.addField(row.fields[i].name, row.fields[i].value);
        fn = &enumeration;
        break;
    case AttributeKind::String:
        attribute = typed.create(row.longName, row.shortName, MFnData::kString, MObject::kNullObj, &st);
        fn = &typed;
        break;
    }
    // The limits go through numeric, so ranged belongs only on rows that numeric creates, not on
    // Angle or Enum ones.
    if (st && row.ranged) {
        numeric.setMin(row.minimum);
        numeric.setMax(row.maximum);
    }
    // Reached after a failed creation as well: st carries that failure along with createStep.
    return addNodeAttribute(*fn, attribute, st, settings, row.createStep, row.addStep);
}

}  // namespace

MStatus addAttributeSpecs(std::initializer_list<AttributeSpec> rows)
{
    for (const AttributeSpec& row : rows) {
        if (!row.attribute)
            continue;
        const MStatus st = addAttributeSpec(row);
        if (!st)
            return st;
    }
    return MS::kSuccess;
}

MStatus declarePresentAffects(std::initializer_list<AffectsRow> rows)
{
    for (const AffectsRow& row : rows) {
        if (!row.input)
            continue;
        // A row that has an input must have an output too, since both are dereferenced here.
        const MStatus st = declareAffects(*row.input, *row.output, row.step);
        if (!st)
            return st;
    }
    return MS::kSuccess;
}
