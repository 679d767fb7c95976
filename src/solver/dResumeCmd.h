#pragma once
// "zykTrans": accepted and ignored. Its flags ("-node", "-fnode", "-frame",
// "-dynamics", "-animation") are parsed by the host and nothing is done.

#include "host/MPxCommand.h"
#include "host/MSyntax.h"

class dResumeCmd : public MPxCommand {
public:
    static void* creator();
    static MSyntax newSyntax();

    MStatus doIt(const MArgList&) override { return MS::kSuccess; }
};
