#pragma once
// "queryZykBody": questions about the rigid bodies given as objects, asked of
// the solver named "zykSolverNode1" (without one: "zyk solver not found").
// The first of these flags that is set answers:
// - "-collisionList": the names of the bodies touching each selected body,
//   all in one string array, in selection order;
// - "-collisionPoints": the contact points of the first two objects, x, y, z
//   of each point in turn;
// - "-isTransition": false;
// - "-isMassNegative": whether a selected body encloses no volume.
// Bodies without an engine body are skipped. Not undoable.

#include <memory>

#include "host/MArgDatabase.h"
#include "host/MPxCommand.h"
#include "host/MSelectionList.h"
#include "host/MSyntax.h"

class zykSolverNode;

class queryZykBodyCmd : public MPxCommand {
public:
    static void* creator();
    static MSyntax newSyntax();

    MStatus doIt(const MArgList& args) override;

private:
    MStatus answerCollisionList(zykSolverNode& solver);
    MStatus answerCollisionPoints(zykSolverNode& solver);
    void answerIsMassNegative();

    std::unique_ptr<MArgDatabase> m_arguments;
    MSelectionList m_list;
};
