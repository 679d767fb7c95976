#pragma once
// "zykConnectForceFields": connects dynamics fields (their "zykfield"
// marker) to the `fieldList` of rigid bodies and fracture bodies.
//
// - "-connect" with "-fbodyName" (a fracture-body node; wins over the
//   others) or "-bodyName" (a rigid-body node): every earlier field
//   connection of that body goes, then the fields among the objects are
//   connected to its `fieldList` elements 0, 1, ... in object order
//   (objects that are not fields take no element). A name that names no
//   such node changes nothing.
// - "-connectAll <field>": connects the field to the next free element of
//   every body wired to the solver whose `affectForceFields` is on; earlier
//   connections stay.
// Names are node names or DAG paths; where short names repeat, a DAG path
// picks one field or body (the plug-in passes full paths itself). The first
// node met that the name names is taken.
//
// Undo gives the objects back as the selection and takes back every
// connection and disconnection the call made.

#include "host/MPlug.h"
#include "host/MSyntax.h"
#include "src/plugin/UndoableCommand.h"

class connectForceFieldsCmd : public UndoableCommand {
public:
    connectForceFieldsCmd() : UndoableCommand(SelectionOnUndo::Restore) {}
    static void* creator();
    static MSyntax newSyntax();

    MStatus redoIt() override;

    // Removes every connection of a body's `fieldList` plug.
    void disconnectField(const MPlug& plug);

private:
    // The fields among the objects to elements 0, 1, ... of `fieldList`.
    void connectObjectFields(const MPlug& fieldList);
    // "-connectAll": the field to every body of the solver that takes
    // field forces.
    MStatus connectToEveryBody(const MString& fieldName);
    // Connects `source` to `destination` through the modifier and runs it;
    // false (nothing queued) when the host would refuse the connection.
    bool connectNow(const MPlug& source, const MPlug& destination);
};
