/*
 * Gives nodes their default behaviour and answers questions about their identity. The identity is
 * not kept in the node: each query locks m_record, a weak reference to the scene record, and falls
 * back to an empty value when there is none. The attribute calls are static and go to the host's
 * type registry.
 */
#include "host/MPxNode.h"

#include "host/MPlugArray.h"
#include "host/core/HostScene.h"

using zykhost::HostScene;

MPxNode::MPxNode() = default;
MPxNode::~MPxNode() = default;

void MPxNode::postConstructor() {}

MStatus MPxNode::compute(const MPlug&, MDataBlock&)
{
    // Leaves every plug unhandled, so an override can return this for plugs it does not know.
    return MS::kUnknownParameter;
}

MStatus MPxNode::setDependentsDirty(const MPlug&, MPlugArray&)
{
    return MS::kSuccess;
}

bool MPxNode::setInternalValueInContext(const MPlug&, const MDataHandle&, MDGContext&)
{
    return false;
}

bool MPxNode::getInternalValueInContext(const MPlug&, MDataHandle&, MDGContext&)
{
    return false;
}

MPxNode::Type MPxNode::type() const
{
    auto rec = m_record.lock();
    // Before the record is attached, as in a constructor, this gives kDependNode whatever type is
    // being made.
    return rec && rec->type ? static_cast<Type>(rec->type->kind) : kDependNode;
}

MObject MPxNode::thisMObject() const
{
    auto rec = m_record.lock();
    // Null until the record is attached, so work that needs the node's own object belongs in
    // postConstructor.
    return rec ? rec->handle() : MObject();
}

MTypeId MPxNode::typeId() const
{
    auto rec = m_record.lock();
    return rec && rec->type ? rec->type->id : MTypeId();
}

MString MPxNode::typeName() const
{
    auto rec = m_record.lock();
    return rec && rec->type ? rec->type->name : MString();
}

MString MPxNode::name() const
{
    auto rec = m_record.lock();
    // Read from the record at each call, so a changed record name shows at once.
    return rec ? rec->name : MString();
}

MStatus MPxNode::setExistWithoutOutConnections(bool flag)
{
    m_existWithoutOut = flag;
    return MS::kSuccess;
}

MStatus MPxNode::setExistWithoutInConnections(bool flag)
{
    m_existWithoutIn = flag;
    return MS::kSuccess;
}

MStatus MPxNode::addAttribute(const MObject& attr)
{
    // No node is involved: the attribute belongs to the type and is shared by its nodes.
    return HostScene::instance().types().addAttribute(attr);
}

MStatus MPxNode::attributeAffects(const MObject& whenChanges, const MObject& isAffected)
{
    return HostScene::instance().types().attributeAffects(whenChanges, isAffected);
}
