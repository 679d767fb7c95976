#pragma once

#include "host/MBoundingBox.h"
#include "host/MPxNode.h"

// Base class of locator nodes (drawn helpers in the viewport). Their scene
// type is a plug-in locator, which is also a plug-in dependency node.
// (Drawing through M3dView is added with the viewport stand-in.)
class MPxLocatorNode : public MPxNode {
public:
    MPxLocatorNode() = default;
    ~MPxLocatorNode() override = default;

    Type type() const override { return kLocatorNode; }
    virtual bool isBounded() const { return false; }
    virtual MBoundingBox boundingBox() const { return MBoundingBox(); }
    virtual bool excludeAsLocator() const { return false; }
    virtual bool isTransparent() const { return false; }
};
