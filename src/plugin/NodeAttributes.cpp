/*
 * Node initializers create an attribute through a function set and hand its creation status here;
 * the first failing status comes back already reported. Attributes have to be added before a
 * dependency between them is declared.
 */
#include "src/plugin/NodeAttributes.h"

#include "host/MPxNode.h"
#include "src/plugin/FailureReport.h"

MStatus addNodeAttribute(MFnAttribute& fn, const MObject& attribute, const MStatus& created, unsigned settings,
                         const char* createStep, const char* addStep)
{
    if (!created)
        return reportFailure(created, createStep);
    // Settings are applied in this order, so when both flags of a pair are given the later one
    // wins: kAttrHidden with kAttrShown leaves the attribute shown.
    if (settings & kAttrHidden)
        fn.setHidden(true);
    if (settings & kAttrShown)
        fn.setHidden(false);
    if (settings & kAttrKeyable)
        fn.setKeyable(true);
    if (settings & kAttrNotKeyable)
        fn.setKeyable(false);
    if (settings & kAttrStorable)
        fn.setStorable(true);
    if (settings & kAttrNotStorable)
        fn.setStorable(false);
    if (settings & kAttrNotConnectable)
        fn.setConnectable(false);
    if (settings & kAttrArray)
        fn.setArray(true);
    const MStatus added = MPxNode::addAttribute(attribute);
    if (!added)
        return reportFailure(added, addStep);
    return MS::kSuccess;
}

MStatus declareAffects(const MObject& input, const MObject& output, const char* step)
{
    const MStatus st = MPxNode::attributeAffects(input, output);
    if (!st)
        return reportFailure(st, step);
    return MS::kSuccess;
}

MStatus declareAffects(std::initializer_list<AffectsRow> rows)
{
    // Rows before a failing one stay declared; an empty table gives success.
    for (const AffectsRow& row : rows) {
        const MStatus st = declareAffects(*row.input, *row.output, row.step);
        if (!st)
            return st;
    }
    return MS::kSuccess;
}
