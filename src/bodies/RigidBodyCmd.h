#pragma once
// "new_ZYKBody": turns the polygon meshes given as objects into rigid bodies.
// For each mesh it makes, through the command's modifier, a rigid-body
// locator ("zykRigidBody") below the mesh's transform and a collision-shape
// node fed by the mesh's world mesh, wires both to the scene's solver, and
// leaves the body made, in the world and with a frame cache as long as the
// solver's. A mesh whose transform already holds a rigid body has that
// body's settings updated instead, unless "-multiple" asks for another body.
//
// Flags: "-active" (the body's `passive` value, 0 dynamic), "-shapeType"
// (the collision shape's type, 0 None when absent), "-multiple".
//
// Names: the body is named after the mesh's transform with "ZykBody" put in
// front of its trailing digits (pCube1 -> pCubeZykBody1, wall ->
// wallZykBody), the shape after the body with "Shape" added; the host
// settles clashes.
//
// Undo takes out every node and connection the command made and gives back
// its objects as the selection; values written into existing nodes (an
// update, or the settings of new bodies written straight into plugs) stay.

#include "host/MDagPath.h"
#include "host/MSyntax.h"
#include "src/plugin/UndoableCommand.h"

class rigidBodyNode;

class RigidBodyCmd : public UndoableCommand {
public:
    RigidBodyCmd() : UndoableCommand(SelectionOnUndo::Restore) {}
    static void* creator();
    static MSyntax newSyntax();

    MStatus redoIt() override;

    // Whether element 0 of the mesh's world mesh feeds a world-mesh history
    // node (host API type 989; 988 in the older API's numbering).
    static bool worldMeshHasConsumer(const MObject& mesh);
    // The body name of a transform name: "ZykBody" before its trailing digits.
    static MString bodyNameFor(const MString& transformName);

private:
    // Settings of this call, read from the flags.
    struct Settings {
        int active = 0;
        int shapeType = 0;
        bool multiple = false;
    };

    Settings readSettings() const;
    // The steps after the solver is found and the time set: a body made or
    // updated for each polygon mesh among the objects; failure when there
    // was none.
    MStatus makeBodies(const MObject& solver, const Settings& settings);
    // Updates the rigid body already below the mesh's transform.
    void updateBody(const MObject& body, const Settings& settings);
    // Makes a body for the mesh `path` (its collision input `source`) below
    // `transform`; true when the new body's node is in place.
    bool createBody(const MDagPath& path, const MDagPath& source, const MDagPath& transform, const MObject& solver,
                    const Settings& settings);
};
