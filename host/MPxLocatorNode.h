#pragma once

#include "host/M3dView.h"
#include "host/MBoundingBox.h"
#include "host/MPxNode.h"

// Base class of locator nodes (drawn helpers in the viewport). Their scene
// type is a plug-in locator, which is also a plug-in dependency node.
class MPxLocatorNode : public MPxNode {
public:
    MPxLocatorNode() = default;
    ~MPxLocatorNode() override = default;

    Type type() const override { return kLocatorNode; }
    // Draws the locator; the host's draw pass calls it with the view, the
    // locator's DAG path and the display style (GL calls are recorded).
    virtual void draw(M3dView& view, const MDagPath& path, M3dView::DisplayStyle style, M3dView::DisplayStatus status);
    virtual bool isBounded() const { return false; }
    virtual MBoundingBox boundingBox() const { return MBoundingBox(); }
    virtual bool excludeAsLocator() const { return false; }
    virtual bool isTransparent() const { return false; }
};
