#pragma once
// The rubber-band selection tool of the user-interface script's windows. Each
// mouse release selects what lies in the rectangle from the screen, replacing
// the selection, in object mode, and hands over to the script procedure
// "zykSelectPath()". Switching the tool on saves the host's selection mode and
// masks; switching it off puts them back.

#include "host/MEvent.h"
#include "host/MGlobal.h"
#include "host/MPxContext.h"
#include "host/MSelectionMask.h"
#include "host/MStatus.h"
#include "host/MString.h"

class SelectZykContext : public MPxSelectionContext {
public:
    SelectZykContext();

    void toolOnSetup(MEvent& event) override;
    void toolOffCleanup() override;
    MStatus doPress(MEvent& event) override;
    MStatus doRelease(MEvent& event) override;
    MStatus doHold(MEvent& event) override;

    // Thin wrappers around the host's rubber band.
    virtual MStatus beginMarquee(MEvent& event);
    virtual MStatus dragMarquee(MEvent& event);
    virtual MStatus releaseMarquee(MEvent& event, short& top, short& left, short& bottom, short& right);

    // The list adjustment the modifier keys of the latest press ask for: none
    // kReplaceList, shift kXORWithList, shift with control kRemoveFromList,
    // control kAddToList. A release replaces the selection whatever it is.
    MGlobal::ListAdjustment listAdjustment() const { return m_listAdjustment; }

    static const MString title;
    static const MString toolImage;
    static const MString helpText;
    // Script procedure run after every screen selection.
    static const MString selectPathCommand;

private:
    int m_savedMode = MGlobal::kSelectObjectMode;
    MSelectionMask m_savedComponentMask;
    MSelectionMask m_savedObjectMask;
    MGlobal::ListAdjustment m_listAdjustment = MGlobal::kReplaceList;
};
