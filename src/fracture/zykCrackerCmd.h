#pragma once
// "zykCracker": turns the selected animated meshes into crackers. For each
// mesh shape it makes, through the command's modifier, a "zykCracker"
// locator below the mesh's transform (named "Zyk" + the transform's name),
// a collision-shape node of type Cracker (the locator's name + "Shape") fed
// by the mesh's world mesh, wires both to the last solver of the scene and
// builds the cracker's engine body at once. The result is the name of the
// last cracker made.
//
// Flags "-diameter" and "-new" are accepted and have no effect.
//
// Undo gives back the objects as the selection and removes every node and
// connection of the command (a cracker node takes its engine body with it);
// a redo makes new nodes and bodies. A selection from which no cracker
// could be made (no mesh, or only instanced meshes) is a failure.

#include "host/MSyntax.h"
#include "src/plugin/UndoableCommand.h"

class MDagPath;

class zykCrackerCmd : public UndoableCommand {
public:
    zykCrackerCmd() : UndoableCommand(SelectionOnUndo::Restore) {}
    static void* creator();
    static MSyntax newSyntax();

    MStatus redoIt() override;

private:
    // Makes the cracker of the mesh `path` wired to the solver's `crackers`
    // plug; its name.
    MString createCracker(const MDagPath& path, const MPlug& crackers);
};
