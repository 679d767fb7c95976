/*
 * Supplies the do-nothing defaults of a viewport tool and the rubber band it can use. The band
 * runs from beginMarquee through any number of dragMarquee calls to releaseMarquee, with m_marquee
 * marking that one is open. The default doRelease does not close it, so a tool's own handler calls
 * releaseMarquee to get the rectangle.
 */
#include "host/MPxContext.h"

#include <algorithm>

const MCursor MCursor::defaultCursor("default");
const MCursor MCursor::crossHairCursor("crossHair");
const MCursor MCursor::doubleCrossHairCursor("doubleCrossHair");

void MPxContext::toolOnSetup(MEvent&) {}
void MPxContext::toolOffCleanup() {}
MStatus MPxContext::doPress(MEvent&)
{
    return MS::kSuccess;
}
MStatus MPxContext::doHold(MEvent&)
{
    return MS::kSuccess;
}
MStatus MPxContext::doDrag(MEvent&)
{
    return MS::kSuccess;
}
MStatus MPxContext::doRelease(MEvent&)
{
    return MS::kSuccess;
}

MStatus MPxContext::setImage(const MString& image, ImageIndex index)
{
    // The slots are a plain array of three, and a cast integer could lie outside it.
    if (index < kImage1 || index > kImage3)
        return MStatus(MS::kInvalidParameter, "no such image slot");
    m_images[index] = image;
    return MS::kSuccess;
}

MStatus MPxContext::beginMarquee(MEvent& event)
{
    event.getPosition(m_startX, m_startY);
    // The band starts with no size, its moving corner on the press position.
    m_lastX = m_startX;
    m_lastY = m_startY;
    m_marquee = true;
    return MS::kSuccess;
}

MStatus MPxContext::dragMarquee(MEvent& event)
{
    if (!m_marquee)
        return MStatus(MS::kFailure, "no rubber band to drag");
    event.getPosition(m_lastX, m_lastY);
    return MS::kSuccess;
}

MStatus MPxContext::releaseMarquee(MEvent& event, short& top, short& left, short& bottom, short& right)
{
    // On this failure the four output arguments are left untouched.
    if (!m_marquee)
        return MStatus(MS::kFailure, "no rubber band to release");
    event.getPosition(m_lastX, m_lastY);
    m_marquee = false;
    // The drag may go in any direction, so the corners are sorted: a press at (10, 40) and a
    // release at (30, 5) give left 10, right 30, bottom 5, top 40.
    left = std::min(m_startX, m_lastX);
    right = std::max(m_startX, m_lastX);
    bottom = std::min(m_startY, m_lastY);
    top = std::max(m_startY, m_lastY);
    return MS::kSuccess;
}
