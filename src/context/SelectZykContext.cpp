/*
 * Runs a rubber-band selection as a host tool: the press starts the band, the hold stretches it,
 * and the release turns its rectangle into a screen selection followed by a script call. Switching
 * the tool on must come before the first release, because a release overwrites the selection mode
 * and the component mask, and switching off restores them from the values saved then. The band
 * itself is reached through three virtual wrappers, so a subclass can replace it without touching
 * the event handlers.
 */
#include "src/context/SelectZykContext.h"

#include "host/MCursor.h"

const MString SelectZykContext::title(" Zyk interactive selection");
const MString SelectZykContext::toolImage("zykToolIcon.xpm");
const MString SelectZykContext::helpText("select zyk entities interactively when a zyk window is open");
const MString SelectZykContext::selectPathCommand("zykSelectPath()");

namespace {

MGlobal::ListAdjustment listAdjustmentOf(const MEvent& event)
{
    const bool shift = event.isModifierShift();
    const bool control = event.isModifierControl();
    // The pair is tested first, since either single test would also match it: shift with control
    // gives kRemoveFromList, not kXORWithList.
    if (shift && control)
        return MGlobal::kRemoveFromList;
    if (shift)
        return MGlobal::kXORWithList;
    if (control)
        return MGlobal::kAddToList;
    return MGlobal::kReplaceList;
}

}  // namespace

SelectZykContext::SelectZykContext()
{
    setTitleString(title);
    setImage(toolImage, MPxContext::kImage1);
}

void SelectZykContext::toolOnSetup(MEvent&)
{
    setHelpString(helpText);
    setCursor(MCursor::doubleCrossHairCursor);
    m_savedMode = MGlobal::selectionMode();
    // Both masks are kept, whichever mode is in force: a release changes the
    // component mask also when the tool was switched on in object mode.
    m_savedComponentMask = MGlobal::componentSelectionMask();
    m_savedObjectMask = MGlobal::objectSelectionMask();
}

void SelectZykContext::toolOffCleanup()
{
    MGlobal::setSelectionMode(static_cast<MGlobal::MSelectionMode>(m_savedMode));
    MGlobal::setComponentSelectionMask(m_savedComponentMask);
    MGlobal::setObjectSelectionMask(m_savedObjectMask);
}

MStatus SelectZykContext::doPress(MEvent& event)
{
    m_listAdjustment = listAdjustmentOf(event);
    return beginMarquee(event);
}

MStatus SelectZykContext::doHold(MEvent& event)
{
    return dragMarquee(event);
}

MStatus SelectZykContext::doRelease(MEvent& event)
{
    short top = 0, left = 0, bottom = 0, right = 0;
    const MStatus status = releaseMarquee(event, top, left, bottom, right);
    // Without a rubber band (a release with no press) there is no rectangle.
    if (!status)
        return status;

    // The mode and mask are set before the pick because the screen selection obeys those in force;
    // they stay set until toolOffCleanup.
    MGlobal::setSelectionMode(MGlobal::kSelectObjectMode);
    MGlobal::setComponentSelectionMask(MSelectionMask(MSelectionMask::kSelectObjectsMask));
    // The band reports top before left, while the pick takes x before y, so the corners go in as
    // left, top, right, bottom.
    MGlobal::selectFromScreen(left, top, right, bottom, MGlobal::kReplaceList, MGlobal::kSurfaceSelectMethod);
    (void)MGlobal::executeCommand(selectPathCommand, false, false);
    return status;
}

MStatus SelectZykContext::beginMarquee(MEvent& event)
{
    return MPxContext::beginMarquee(event);
}

MStatus SelectZykContext::dragMarquee(MEvent& event)
{
    return MPxContext::dragMarquee(event);
}

MStatus SelectZykContext::releaseMarquee(MEvent& event, short& top, short& left, short& bottom, short& right)
{
    return MPxContext::releaseMarquee(event, top, left, bottom, right);
}
