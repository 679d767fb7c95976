#include "src/solver/ForceFields.h"

#include "engine/bodies/HardBody.h"
#include "engine/fracture/FractureBody.h"
#include "host/MDagPath.h"
#include "host/MFnDagNode.h"
#include "host/MFnDependencyNode.h"
#include "host/MFnField.h"
#include "host/MFnMessageAttribute.h"
#include "host/MGlobal.h"
#include "host/MItDag.h"
#include "host/MPlugArray.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/plugin/UserNode.h"
#include "src/solver/SceneHelpers.h"
#include "src/solver/zykSolverNode.h"

#include <cstdio>
#include <vector>

namespace {

constexpr MFn::Type kFieldTypes[] = {
    MFn::kField,       MFn::kAirField,        MFn::kDragField,    MFn::kGravityField, MFn::kNewtonField,
    MFn::kRadialField, MFn::kTurbulenceField, MFn::kUniformField, MFn::kVortexField,  MFn::kVolumeAxisField,
};

void printError(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
}

// Gives a new field node its "zykfield" marker: the source end of every
// field-to-body connection. False when the attribute cannot be made.
bool addFieldMarker(MFnDependencyNode& field)
{
    MStatus st;
    MFnMessageAttribute marker;
    const MObject attribute = marker.create("zykfield", "zykf", &st);
    if (!st) {
        printError("Error creating new attribute");
        return false;
    }
    st = field.addAttribute(attribute, MFnDependencyNode::kLocalDynamicAttr);
    marker.setConnectable(true);
    marker.setKeyable(false);
    if (!st)
        printError("Error adding dynamic attribute");
    return true;
}

MString fullPathOf(const MObject& node)
{
    MDagPath path;
    if (node.hasFn(MFn::kDagNode) && MFnDagNode(node).getPath(path))
        return path.fullPathName();
    return MFnDependencyNode(node).name();
}

// The fields of the scene, in depth-first DAG order.
std::vector<MDagPath> sceneFields()
{
    std::vector<MDagPath> fields;
    for (MItDag it(MItDag::kDepthFirst, MFn::kField); !it.isDone(); it.next()) {
        MDagPath path;
        if (it.getPath(path))
            fields.push_back(path);
    }
    return fields;
}

void appendSample(const HardBody& body, MVectorArray& positions, MVectorArray& velocities, MDoubleArray& masses)
{
    const Mgc::MgcVector3& p = body.getDyn().position;
    const Mgc::MgcVector3& v = body.getDyn().velocity;
    positions.append(MVector(p.x, p.y, p.z));
    velocities.append(MVector(v.x, v.y, v.z));
    masses.append(1.0 / body.getInvMass());
}

// The force of entry `index` through the body's centre of mass, when the
// field gave that many.
void applyForceAt(HardBody& body, const MVectorArray& forces, unsigned index)
{
    if (index >= forces.length())
        return;
    const MVector& f = forces[index];
    body.applyExternalForce(Mgc::MgcVector3(f.x, f.y, f.z));
}

// The bodies of a fracture body that take a field sample, in sampling order.
template <class Visit>
void forEachSampledPart(FractureBody& body, Visit&& visit)
{
    if (body.isActive() && !body.isStatic())
        visit(static_cast<HardBody&>(body));
    for (HardBody* loose = body.getFirstDisconectBody(); loose; loose = body.getNextDisconectBody())
        visit(*loose);
    for (HardBody* child = body.getFirstFBody(); child; child = body.getNextFBody())
        forEachSampledPart(static_cast<FractureBody&>(*child), visit);
}

// Each field's forces at the samples, handed to `apply` one field at a time.
template <class Apply>
void sampleFields(const std::vector<MDagPath>& fields, const MVectorArray& positions, const MVectorArray& velocities,
                  const MDoubleArray& masses, double dt, MVectorArray& forces, Apply&& apply)
{
    for (const MDagPath& path : fields) {
        forces.clear();
        MFnField(path).getForceAtPoint(positions, velocities, masses, forces, dt);
        apply(forces);
    }
}

}  // namespace

bool isFieldNode(const MObject& node)
{
    if (node.isNull())
        return false;
    const MFn::Type type = node.apiType();
    for (MFn::Type field : kFieldTypes)
        if (type == field)
            return true;
    return false;
}

void nodeAddedCallback(MObject& node, void*)
{
    MStatus st;
    MFnDependencyNode fn(node, &st);
    if (!st) {
        printError("Error creating MFnDependencyNode");
        return;
    }
    const MString typeName = fn.typeName();
    if (isFieldNode(node)) {
        if (!addFieldMarker(fn))
            return;
        MGlobal::executeCommand("zykConnectForceFields -connectAll " + commandStringWord(fullPathOf(node)), false,
                                false);
        return;
    }
    if (typeName != "rigidBody")
        return;
    MDagPath path;
    if (!MFnDagNode(node).getPath(path))
        return;
    MDagPath parent = path;
    parent.pop();
    MObject zykBody;
    if (!parent.isValid() || !findZykRigidBodyChild(parent.node(), zykBody))
        return;
    MGlobal::executeCommandOnIdle("delete " + commandStringWord(path.fullPathName()));
    MGlobal::executeCommandOnIdle("error \"cannot add a Maya rigid body to a Zyk object\"");
}

void zykSolverNode::gatherFieldSamples(FractureBody& body, MVectorArray& positions, MVectorArray& velocities,
                                       MDoubleArray& masses)
{
    forEachSampledPart(body, [&](HardBody& part) { appendSample(part, positions, velocities, masses); });
}

void zykSolverNode::applyFieldForcesToParts(FractureBody& body, const MVectorArray& forces, unsigned& index)
{
    forEachSampledPart(body, [&](HardBody& part) { applyForceAt(part, forces, index++); });
}

void zykSolverNode::applyForceFields(const MPlugArray& rb, const MPlugArray& fb, float dt)
{
    const double step = static_cast<double>(dt);
    const std::vector<MDagPath> fields = sceneFields();
    MVectorArray positions, velocities, forces;
    MDoubleArray masses;

    // Free rigid bodies, sampled together.
    std::vector<HardBody*> bodies;
    for (unsigned i = 0; i < rb.length(); ++i) {
        rigidBodyNode* node = userNodeOf<rigidBodyNode>(rb[i], true);
        if (!node || node->fractureNode)
            continue;
        HardBody* body = node->hardBody();
        if (body && node->affectsForceFields && !body->isStatic())
            bodies.push_back(body);
    }
    for (HardBody* body : bodies) {
        body->clearExternalForces();
        appendSample(*body, positions, velocities, masses);
    }
    if (!bodies.empty())
        sampleFields(fields, positions, velocities, masses, step, forces, [&](const MVectorArray& f) {
            for (unsigned i = 0; i < bodies.size(); ++i)
                applyForceAt(*bodies[i], f, i);
        });

    // Fracture bodies, each with its parts in one sample set.
    std::vector<FractureBodyNode*> fractures;
    for (unsigned i = 0; i < fb.length(); ++i)
        if (FractureBodyNode* fracture = userNodeOf<FractureBodyNode>(fb[i]))
            // The node's copy of `affectForceFields`: on from construction
            // until its own trigger is first evaluated.
            if (fracture->affectForceFieldsOn)
                fractures.push_back(fracture);
    for (FractureBodyNode* fracture : fractures) {
        FractureBody* body = fracture->fractureBody;
        if (!body)
            continue;
        body->clearExternalForces();
        positions.clear();
        velocities.clear();
        masses.clear();
        forces.clear();
        gatherFieldSamples(*body, positions, velocities, masses);
        sampleFields(fields, positions, velocities, masses, step, forces, [&](const MVectorArray& f) {
            unsigned index = 0;
            applyFieldForcesToParts(*body, f, index);
        });
    }
}
