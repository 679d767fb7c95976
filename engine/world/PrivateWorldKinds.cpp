// What the world needs of particular body kinds: the parts, joints and
// fragments of fracture bodies, and the mesh records of hull and
// triangle-mesh bodies.
//
// The fracture body and the mesh body kinds are separate classes that build
// on the world. Until they are part of the engine no body of those kinds can
// exist, and every member here answers as it does for a body of any other
// kind: no parts, no fragments beyond the body itself, no joints, no mesh
// distance. Each member states what it does for its kind.

#include "engine/bodies/HardBody.h"
#include "engine/world/PrivateWorld.h"
#include "geometry/math/TraceMessage.h"

namespace
{
const double NoDistance = 3.4028234663852886e38;
}

// A fracture body whose disconnected-body or child list is not empty: it has
// been split and is replaced by its parts.
bool PrivateWorld::isSplitFractureBody(HardBody* /*body*/)
{
    return false;
}

// Fracture body entering the world: its fragments (joint bodies) leave the
// world, its disconnected bodies are added one by one, and its disconnected
// list is emptied.
void PrivateWorld::addFractureParts(HardBody* /*body*/) {}

// Fracture body leaving the world: its child fracture bodies are removed
// (recursively), then its joint bodies are added back as single bodies.
void PrivateWorld::removeFractureParts(HardBody* /*body*/) {}

// Split fracture body: enableBody for each disconnected body, activateBody
// for each child fracture body.
void PrivateWorld::activateFractureParts(HardBody* /*body*/) {}

// A fracture body counts as its fragments: joint bodies minus one.
int PrivateWorld::extraFragmentCount(HardBody* /*body*/)
{
    return 0;
}

// Joints of a fragment that turned static lose their break-by-force flag when
// both their ends are static; those of a fragment that turned dynamic get it
// back.
void PrivateWorld::updateJointBreakability(HardBody* /*body*/, bool /*makeStatic*/) {}

// The owner recomputes centre of mass, mass, box and inertia from its joint bodies.
void PrivateWorld::reinitialiseOwner(FractureBody* /*owner*/) {}

// The joint joins the owner's joints (in index order).
bool PrivateWorld::addJointToOwner(DynamicStress* /*joint*/, FractureBody* /*owner*/)
{
    return true;
}

// The joint leaves the owner; each end body no longer among the owner's joint
// bodies is added to the world.
void PrivateWorld::removeJointFromOwner(DynamicStress* /*joint*/, FractureBody* /*owner*/) {}

void PrivateWorld::traceFractureBody(HardBody* body, bool /*withJoints*/)
{
    traceMessage(this, " fracture body %s [%u]\n", body->info.name, body->info.index);
}

// Hull and triangle-mesh bodies: the smallest gap between opposite-facing
// features of their mesh records, with the feature ids and closest points.
double PrivateWorld::meshDistance(HardBody* /*a*/, HardBody* /*b*/, unsigned* /*faceA*/,
                                  unsigned* /*faceB*/, unsigned* /*featureA*/, unsigned* /*featureB*/,
                                  Mgc::MgcVector3* /*pointA*/, Mgc::MgcVector3* /*pointB*/)
{
    return NoDistance;
}
