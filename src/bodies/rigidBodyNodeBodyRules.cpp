// The rules of the rigid body's making, reshaping and re-centring that each
// plug-in line has its own way: the time whose pose becomes the rest pose
// (the start of the playback range), the precision of the mass handed to the
// engine (single) and `massCenter` as three doubles.

#include "src/bodies/rigidBodyNode.h"

#include "engine/bodies/HardBody.h"
#include "host/MAnimControl.h"
#include "host/MDataBlock.h"
#include "host/MPlug.h"

MTime rigidBodyNode::restPoseTime()
{
    return MAnimControl::minTime();
}

void rigidBodyNode::setBodyMass(double value)
{
    body->setMass(static_cast<float>(value));
}

void rigidBodyNode::massCenterValue(MDataBlock& block, double (&centre)[3]) const
{
    const double3& value = block.inputValue(massCenter).asDouble3();
    for (unsigned k = 0; k < 3; ++k)
        centre[k] = value[k];
}

void rigidBodyNode::storeMassCenter(MDataBlock& block, const Mgc::MgcVector3& centre)
{
    block.outputValue(massCenter).set(centre.x, centre.y, centre.z);
}

void rigidBodyNode::setMassCenterPlug(const Mgc::MgcVector3& centre)
{
    const MPlug plug(thisMObject(), massCenter);
    plug.child(0).setValue(centre.x);
    plug.child(1).setValue(centre.y);
    plug.child(2).setValue(centre.z);
}
