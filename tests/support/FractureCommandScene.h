#pragma once
// Fracture bodies made the way the artist makes them: unit-cube bodies from
// "new_ZYKBody" in a solver's scene, then "zykFractureBody" over them; and
// the scene queries the fracture command tests share.

#include "support/CommandScene.h"
#include "support/FractureBodyScene.h"

#include "host/MItDependencyNodes.h"
#include "host/MPlugArray.h"

#include <string>
#include <vector>

namespace plugintest {

// Unit cube bodies made by command at the centres (x, y), in order.
inline std::vector<rigidBodyNode*> makeCubesByCommand(const std::vector<MVector>& centres)
{
    std::vector<rigidBodyNode*> out;
    for (const MVector& c : centres)
        out.push_back(makeCubeByCommand(c.y, c.x));
    return out;
}

// The names of the body nodes joined by blanks, for a command line.
inline MString namesOf(const std::vector<rigidBodyNode*>& bodies)
{
    MString out;
    for (const rigidBodyNode* body : bodies)
        out += " " + nameOf(*body);
    return out;
}

// Runs the command line; its string result (empty on failure).
inline MString stringResult(const MString& command, bool* succeeded = nullptr)
{
    MString out;
    const bool ok = static_cast<bool>(MGlobal::executeCommand(command, out));
    if (succeeded)
        *succeeded = ok;
    return out;
}

// Runs the command line; its string array result.
inline std::vector<std::string> arrayResult(const MString& command, bool* succeeded = nullptr)
{
    MStringArray out;
    const bool ok = static_cast<bool>(MGlobal::executeCommand(command, out));
    if (succeeded)
        *succeeded = ok;
    std::vector<std::string> names;
    for (unsigned i = 0; i < out.length(); ++i)
        names.push_back(out[i].str());
    return names;
}

inline size_t pluginNodesOfType(const MTypeId& id)
{
    size_t n = 0;
    for (MItDependencyNodes it(MFn::kPluginDependNode); !it.isDone(); it.next())
        if (MFnDependencyNode(it.item()).typeId() == id)
            ++n;
    return n;
}

// How many times the command waits on the idle queue.
inline size_t idleQueued(const char* command)
{
    size_t n = 0;
    for (const MString& c : scene().idleQueue())
        if (c == command)
            ++n;
    return n;
}

inline bool isLockedNode(const rigidBodyNode& body)
{
    return MFnDependencyNode(body.thisMObject()).isLocked();
}

inline bool paramsLocked(const rigidBodyNode& body)
{
    return MPlug(body.thisMObject(), rigidBodyNode::mass).isLocked();
}

// The fracture-body node named so.
inline FractureBodyNode* fractureNodeNamed(const MString& name)
{
    return userNodeOf<FractureBodyNode>(nodeNamed(name.asChar()));
}

}  // namespace plugintest
