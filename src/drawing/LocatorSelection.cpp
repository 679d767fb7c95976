/*
 * Decides from the active selection whether one locator is selected, looking first at plug-in
 * locators and at transforms only when there are none.
 */
#include "src/drawing/LocatorSelection.h"

#include "host/MFnDagNode.h"
#include "host/MGlobal.h"
#include "host/MItSelectionList.h"
#include "host/MSelectionList.h"

bool isLocatorSelected(const MPxNode* locator, const MTypeId& type)
{
    MSelectionList active;
    MGlobal::getActiveSelectionList(active);
    const auto isThisLocator = [locator, &type](const MObject& node) {
        MFnDependencyNode fn(node);
        // The type is compared first, then the user node's address, so another locator of the same
        // type does not match.
        return fn.typeId() == type && fn.userNode() == locator;
    };
    MItSelectionList locators(active, MFn::kPluginLocatorNode);
    if (!locators.isDone()) {
        for (; !locators.isDone(); locators.next()) {
            MObject node;
            locators.getDependNode(node);
            if (isThisLocator(node))
                return true;
        }
        // Selecting this locator's transform together with some other plug-in locator therefore
        // gives false.
        return false;
    }
    for (MItSelectionList transforms(active, MFn::kTransform); !transforms.isDone(); transforms.next()) {
        MObject node;
        transforms.getDependNode(node);
        const MFnDagNode transform(node);
        // Only direct children count, not deeper descendants.
        for (unsigned i = 0; i < transform.childCount(); ++i)
            if (isThisLocator(transform.child(i)))
                return true;
    }
    return false;
}
