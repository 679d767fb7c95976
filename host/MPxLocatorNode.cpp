/*
 * The default locator draws nothing; override draw to show something.
 */
#include "host/MPxLocatorNode.h"

void MPxLocatorNode::draw(M3dView&, const MDagPath&, M3dView::DisplayStyle, M3dView::DisplayStatus) {}
