#include "src/context/SelectZykContextCmd.h"

#include "host/MPxContext.h"

const MString SelectZykContextCmd::helpText("select zyk entities interactively when a zyk window is open");

void* SelectZykContextCmd::creator() { return new SelectZykContextCmd; }

MPxContext* SelectZykContextCmd::makeObj() { return new MPxSelectionContext; }
