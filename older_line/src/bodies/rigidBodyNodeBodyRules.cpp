// The rules of the rigid body's making, reshaping and re-centring as the
// older line has them: the rest pose is taken at the host's current time, the
// engine gets the mass computed from the volume at full double precision,
// and `massCenter` is a point of three floats, read and written as floats.

#include "src/bodies/rigidBodyNode.h"

#include "engine/bodies/HardBody.h"
#include "host/MAnimControl.h"
#include "host/MDataBlock.h"
#include "host/MPlug.h"

MTime rigidBodyNode::restPoseTime()
{
    return MAnimControl::currentTime();
}

void rigidBodyNode::setBodyMass(double value)
{
    body->setMass(value);
}

void rigidBodyNode::massCenterValue(MDataBlock& block, double (&centre)[3]) const
{
    const float3& value = block.inputValue(massCenter).asFloat3();
    for (unsigned k = 0; k < 3; ++k)
        centre[k] = value[k];
}

void rigidBodyNode::storeMassCenter(MDataBlock& block, const Mgc::MgcVector3& centre)
{
    block.outputValue(massCenter)
        .set(static_cast<float>(centre.x), static_cast<float>(centre.y), static_cast<float>(centre.z));
}

void rigidBodyNode::setMassCenterPlug(const Mgc::MgcVector3& centre)
{
    const MPlug plug(thisMObject(), massCenter);
    plug.child(0).setValue(static_cast<float>(centre.x));
    plug.child(1).setValue(static_cast<float>(centre.y));
    plug.child(2).setValue(static_cast<float>(centre.z));
}
