#pragma once
// Whether a body locator counts as selected in the viewport: the colour and
// the "selected only" display of the rigid-body and cracker locators go by it.

#include "host/MPxNode.h"
#include "host/MTypeId.h"

// True when the active selection holds the locator itself, found among the
// selected plug-in locators of node type `type`; when no plug-in locator at
// all is selected, true when one of the selected transforms has the locator
// as a child. A selection holding any plug-in locator is never searched for
// transforms.
bool isLocatorSelected(const MPxNode* locator, const MTypeId& type);
