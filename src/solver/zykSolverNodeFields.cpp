// The host's dynamics fields acting on the simulated bodies, once per
// substep: every dynamics field of the scene is sampled at every body that
// takes field forces, and the forces are added, as they are, to the bodies'
// external forces. The `fieldList` connections are bookkeeping for the
// artist: every field acts on every such body.
//
// A free rigid body takes field forces when its node's copy of
// `affectForceFields` is on and its body is not static; a fragment of a
// fracture body takes them only through its fracture body, whose active,
// dynamic compound, loose bodies and split-off fracture bodies are sampled.

#include "src/solver/zykSolverNode.h"

#include "engine/bodies/HardBody.h"
#include "engine/fracture/FractureBody.h"
#include "host/MDagPath.h"
#include "host/MFnField.h"
#include "host/MItDag.h"
#include "host/MPlugArray.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/plugin/UserNode.h"
#include "src/solver/FieldSamples.h"

#include <vector>

namespace {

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
        appendFieldSample(*body, positions, velocities, masses);
    }
    if (!bodies.empty())
        sampleFields(fields, positions, velocities, masses, step, forces, [&](const MVectorArray& f) {
            for (unsigned i = 0; i < bodies.size(); ++i)
                applyFieldForce(*bodies[i], f, i);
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
