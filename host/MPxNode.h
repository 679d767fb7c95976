#pragma once

#include "host/MObject.h"
#include "host/MStatus.h"
#include "host/MString.h"
#include "host/MTypeId.h"

#include <memory>

class MPlug;
class MPlugArray;
class MDataBlock;
class MDataHandle;
class MDGContext;

namespace zykhost {
class NodeRecord;
class DependencyGraph;
}  // namespace zykhost

// Base class of the plug-in's nodes. The host makes a node with the type's
// creator, attaches it to its scene record (so thisMObject() works from
// postConstructor on), names it, calls postConstructor and announces it.
//
// compute(plug, block) is called when a dirty computed plug is read: a plug
// whose attribute is the output of an attributeAffects relation. Returning
// kUnknownParameter tells the host that the node does not handle the plug;
// the host then answers the value held in the node's store.
class MPxNode {
public:
    enum Type {
        kDependNode = 0,
        kLocatorNode = 1,
        kDeformerNode = 2,
        kManipContainer = 3,
        kSurfaceShape = 4,
        kFieldNode = 5,
        kEmitterNode = 6,
        kTransformNode = 11,
        kLast = 22,
    };

    MPxNode();
    virtual ~MPxNode();
    MPxNode(const MPxNode&) = delete;
    MPxNode& operator=(const MPxNode&) = delete;

    virtual void postConstructor();
    virtual MStatus compute(const MPlug& plug, MDataBlock& block);
    // Called for each plug of this node being dirtied; plugs appended to
    // `affected` are dirtied as well.
    virtual MStatus setDependentsDirty(const MPlug& plugBeingDirtied, MPlugArray& affected);
    virtual bool setInternalValueInContext(const MPlug& plug, const MDataHandle& handle, MDGContext& ctx);
    virtual bool getInternalValueInContext(const MPlug& plug, MDataHandle& handle, MDGContext& ctx);
    virtual Type type() const;

    MObject thisMObject() const;
    MTypeId typeId() const;
    MString typeName() const;
    MString name() const;

    // Whether the node may stay in the scene with no outgoing connections.
    // Kept for the API: this host never removes nodes by itself.
    MStatus setExistWithoutOutConnections(bool flag);
    bool existWithoutOutConnections() const { return m_existWithoutOut; }
    MStatus setExistWithoutInConnections(bool flag);
    bool existWithoutInConnections() const { return m_existWithoutIn; }

    // Inside a type's initializer: adds an attribute to the type, and
    // declares that `whenChanges` affects `isAffected`.
    static MStatus addAttribute(const MObject& attr);
    static MStatus attributeAffects(const MObject& whenChanges, const MObject& isAffected);

private:
    friend class zykhost::DependencyGraph;
    std::weak_ptr<zykhost::NodeRecord> m_record;
    bool m_existWithoutOut = true;
    bool m_existWithoutIn = true;
};
