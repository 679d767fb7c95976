/*
 * Builds and caches the engine mesh for a collision shape from the host mesh wired into the node.
 * The work hangs on plug evaluation: reading the output first pulls two hidden triggers, one that
 * allocates the mesh anew and makes the connected body let go of its engine body, and one that
 * sets the option plugs to suit the shape type. With the animated option on, the same read then
 * refreshes the mesh from the input. The node frees its single cached mesh on request, on removal
 * from the scene and on destruction.
 */
#include "src/bodies/collisionShapeNode.h"

#include "geometry/mesh/ZYKmesh.h"
#include "host/MDataBlock.h"
#include "host/MFnEnumAttribute.h"
#include "host/MFnNumericAttribute.h"
#include "host/MFnTypedAttribute.h"
#include "host/MPlug.h"
#include "src/bodies/BodyLineTraits.h"
#include "src/bodies/BodyNodeLinks.h"
#include "src/bodies/CollisionMeshBuilder.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/plugin/NodeAttributes.h"
#include "src/plugin/UserNode.h"

#include <cstdio>

// Saved scenes find the node's class by this id, so a changed value would leave them without the
// node.
const MTypeId collisionShapeNode::id(0x113A50);

MObject collisionShapeNode::type, collisionShapeNode::outCollisionShape, collisionShapeNode::inShape,
    collisionShapeNode::animatedMesh, collisionShapeNode::flipCollisionSide, collisionShapeNode::ca_collisionShape,
    collisionShapeNode::collisionShapeParam;

namespace {

bool plugBool(const MObject& node, const MObject& attribute)
{
    bool value = false;
    MPlug(node, attribute).getValue(value);
    return value;
}

}  // namespace

void* collisionShapeNode::creator()
{
    return new collisionShapeNode;
}

collisionShapeNode::~collisionShapeNode()
{
    destroyMesh(&mesh);
}

MStatus collisionShapeNode::initialize()
{
    MStatus st;
    MFnEnumAttribute e;
    MFnTypedAttribute t;
    MFnNumericAttribute n;

    type = e.create("type", "tp", kConvexHull, &st);
    for (const bodyline::ShapeTypeField& field : bodyline::kShapeTypeFields)
        if (st)
            st = e.addField(field.name, field.value);
    if (!(st = addNodeAttribute(e, type, st, kAttrNotKeyable, "creating type attribute", "adding type attribute")))
        return st;
    outCollisionShape = t.create("outCollisionShape", "oucs", MFnData::kMesh, MObject::kNullObj, &st);
    if (!(st = addNodeAttribute(t, outCollisionShape, st, kAttrNotStorable | kAttrShown,
                                "creating outCollisionShape attribute", "adding outCollisionShape attribute")))
        return st;
    inShape = t.create("inShape", "insh", MFnData::kMesh, MObject::kNullObj, &st);
    if (!(st = addNodeAttribute(t, inShape, st, kAttrNotStorable | kAttrShown, "creating inShape attribute",
                                "adding inShape attribute")))
        return st;
    animatedMesh = n.create("animated(Mesh)", "ac", MFnNumericData::kBoolean, 0.0, &st);
    if (!(st = addNodeAttribute(n, animatedMesh, st, kAttrNotKeyable, "creating animatedMesh attribute",
                                "adding animatedMesh attribute")))
        return st;
    flipCollisionSide = n.create("flipCollisionSide(Mesh)", "fcs", MFnNumericData::kBoolean, 0.0, &st);
    if (!(st = addNodeAttribute(n, flipCollisionSide, st, kAttrNotKeyable, "creating flipCollisionSide attribute",
                                "adding flipCollisionSide attribute")))
        return st;
    ca_collisionShape = n.create("ca_collisionShape", "ccs", MFnNumericData::kBoolean, 0.0, &st);
    if (!(st = addNodeAttribute(n, ca_collisionShape, st, kAttrHidden | kAttrNotStorable | kAttrNotKeyable,
                                "creating ca_collisionShape attribute", "adding ca_collisionShape attribute")))
        return st;
    collisionShapeParam = n.create("collisionShapeParam", "cspm", MFnNumericData::kBoolean, 0.0, &st);
    if (!(st = addNodeAttribute(
              n, collisionShapeParam, st, kAttrNotConnectable | kAttrHidden | kAttrNotStorable | kAttrNotKeyable,
              "creating ca_collisionShapeParam attribute", "adding ca_collisionShapeParam attribute")))
        return st;

    const auto* step = bodyline::kShapeAffectsSteps;
    // The failure texts in `step` go by position, so rows and texts have to stay in the same
    // order. inShape is not a source of ca_collisionShape: a deforming input dirties the output
    // but forces neither a new mesh nor a release of the body.
    return declareAffects({
        {&inShape, &outCollisionShape, step[0]},
        {&type, &ca_collisionShape, step[1]},
        {&type, &outCollisionShape, step[2]},
        {&inShape, &collisionShapeParam, step[3]},
        {&type, &collisionShapeParam, step[4]},
        {&animatedMesh, &collisionShapeParam, step[5]},
        {&animatedMesh, &outCollisionShape, step[6]},
        {&flipCollisionSide, &collisionShapeParam, step[7]},
        {&flipCollisionSide, &outCollisionShape, step[8]},
        {&flipCollisionSide, &ca_collisionShape, step[9]},
    });
}

MStatus collisionShapeNode::compute(const MPlug& plug, MDataBlock& block)
{
    if (plug == outCollisionShape)
        computeOutShape(plug, block);
    else if (plug == ca_collisionShape)
        computeCollisionShape(plug, block);
    else if (plug == collisionShapeParam)
        computeShapeParam(plug, block);
    else
        return MS::kUnknownParameter;
    return MS::kSuccess;
}

ZYKmesh* collisionShapeNode::getMesh()
{
    // Both reads are made for their side effects and their values are dropped. A dirty output runs
    // computeOutShape, which may replace the mesh, so the member is returned only after them.
    MObject value;
    MPlug(thisMObject(), outCollisionShape).getValue(value);
    bool evaluated = false;
    MPlug(thisMObject(), collisionShapeParam).getValue(evaluated);
    return mesh;
}

int collisionShapeNode::getShapeType() const
{
    int value = kConvexHull;
    MPlug(thisMObject(), type).getValue(value);
    return value;
}

// Takes its inputs from the data block because it runs inside compute; updateMeshPoints does the
// same build through plugs, having no block. True for `forceNew` asks for a new allocation, false
// lets the present mesh be rewritten.
void collisionShapeNode::buildMesh(const MPlug&, MDataBlock& block, bool forceNew)
{
    const bool flip = block.inputValue(flipCollisionSide).asBool();
    const MObject input = block.inputValue(inShape).asMesh();
    buildCollisionMesh(mesh, input, flip, forceNew);
}

void collisionShapeNode::updateMeshPoints()
{
    const MObject self = thisMObject();
    const bool flip = plugBool(self, flipCollisionSide);
    MObject input;
    MPlug(self, inShape).getValue(input);
    buildCollisionMesh(mesh, input, flip, false);
}

void collisionShapeNode::releaseMesh()
{
    destroyMesh(&mesh);
}

void collisionShapeNode::computeShapeParam(const MPlug& plug, MDataBlock& block)
{
    const MObject self = thisMObject();
    plugBool(self, flipCollisionSide);
    int shapeType = kConvexHull;
    MPlug(self, type).getValue(shapeType);
    MObject input;
    MPlug(self, inShape).getValue(input);

    block.outputValue(collisionShapeParam).set(true);
    const MObject* meshOnlyOptions[] = {&animatedMesh, &flipCollisionSide};
    for (const MObject* option : meshOnlyOptions) {
        MPlug optionPlug(self, *option);
        if (shapeType == kMesh) {
            // Unlocking does not bring back an earlier value: an option that was switched off
            // stays off until it is set again.
            optionPlug.setLocked(false);
        } else if (block.inputValue(*option).asBool()) {
            // The value is cleared before the lock is set, since a locked plug would refuse the
            // write. With type kCapsule (1) and animated(Mesh) on, the option ends up off and
            // locked.
            block.outputValue(*option).set(false);
            optionPlug.setValue(false);
            optionPlug.setLocked(true);
        }
    }
    block.setClean(plug);
}

void collisionShapeNode::computeOutShape(const MPlug& plug, MDataBlock& block)
{
    const MObject self = thisMObject();
    // The triggers are pulled before the rewrite below, so that it works on a mesh built for the
    // current type and flip setting. With both triggers clean and the animated option off, nothing
    // is rebuilt.
    plugBool(self, ca_collisionShape);
    plugBool(self, collisionShapeParam);
    if (block.inputValue(animatedMesh).asBool())
        buildMesh(plug, block, false);
    block.setClean(plug);
}

void collisionShapeNode::computeCollisionShape(const MPlug& plug, MDataBlock& block)
{
    // The new mesh is in place before the body lets go, so the body can be made again from it.
    buildMesh(plug, block, true);
    releaseConnectedBody();
    block.outputValue(ca_collisionShape).set(true);
    block.setClean(plug);
}

void collisionShapeNode::releaseConnectedBody()
{
    const MObject node = firstConnectedNode(MPlug(thisMObject(), outCollisionShape));
    if (node.isNull())
        return;
    // Released through the body member only: evaluating a plug of the body
    // node here would clean the trigger that makes the body anew.
    if (rigidBodyNode* body = userNodeOf<rigidBodyNode>(node)) {
        body->releaseHardBody();
    } else if (!releaseOtherBody(node)) {
        std::printf("%s\n", kNotABodyNodeText);
        std::fflush(stdout);
    }
}

void collisionShapeRemovedCallback(MObject& node, void*)
{
    // A removed node can live on in the host's undo queue with its destructor still to come, so
    // the mesh is freed here already. The destructor later makes the same call on the same member.
    if (collisionShapeNode* shape = userNodeOf<collisionShapeNode>(node))
        destroyMesh(&shape->mesh);
}
