#pragma once
// The command "zykShatterPreview": computes the seed points a shatter of one
// mesh would use and puts them into the preview locator ("ShatterLocator")
// under the mesh's transform, with the style settings and the seeds of the
// mesh's previous shatter. For the centres style (and the radial and
// single-position styles) it prepares the locator's movable centres
// ("shatter_pos", "numLoc") so that the manipulator shows one handle per
// centre; centres the artist moved are read back instead of picked again.
// Without "-drawPoints" it computes nothing. It creates no node and is not
// undoable.

#include <memory>

#include "host/MArgDatabase.h"
#include "host/MPxCommand.h"
#include "host/MSyntax.h"

class shatterLocatorCmd : public MPxCommand {
public:
    shatterLocatorCmd();
    ~shatterLocatorCmd() override;

    static void* creator();
    static MSyntax newSyntax();

    MStatus doIt(const MArgList& args) override;
    bool isUndoable() const override { return false; }
    bool hasSyntax() const override { return true; }

    static const char* const commandName;  // "zykShatterPreview"
    // "-numShards" above this is lowered to it.
    static constexpr unsigned int kMostPreviewPoints = 128;

private:
    std::unique_ptr<MArgDatabase> m_database;
};
