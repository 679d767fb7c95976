#pragma once

#include "host/MCursor.h"
#include "host/MEvent.h"
#include "host/MStatus.h"
#include "host/MString.h"

// Base class of interactive viewport tools. The host calls toolOnSetup when
// the tool becomes active, the press/hold/drag/release handlers for mouse
// events, and toolOffCleanup when another tool replaces it.
//
// The rubber band: beginMarquee takes the press position, dragMarquee the
// current one, releaseMarquee the release position and gives the rectangle
// (top/bottom are the larger/smaller y, left/right the smaller/larger x).
class MPxContext {
public:
    enum ImageIndex { kImage1 = 0, kImage2 = 1, kImage3 = 2 };

    MPxContext() = default;
    virtual ~MPxContext() = default;
    MPxContext(const MPxContext&) = delete;
    MPxContext& operator=(const MPxContext&) = delete;

    virtual void toolOnSetup(MEvent& event);
    virtual void toolOffCleanup();
    virtual MStatus doPress(MEvent& event);
    virtual MStatus doHold(MEvent& event);
    virtual MStatus doDrag(MEvent& event);
    virtual MStatus doRelease(MEvent& event);

    MStatus setTitleString(const MString& title)
    {
        m_title = title;
        return MS::kSuccess;
    }
    MStatus setImage(const MString& image, ImageIndex index);
    MStatus setHelpString(const MString& help)
    {
        m_help = help;
        return MS::kSuccess;
    }
    MStatus setCursor(const MCursor& cursor)
    {
        m_cursor = cursor;
        return MS::kSuccess;
    }

    MStatus beginMarquee(MEvent& event);
    MStatus dragMarquee(MEvent& event);
    MStatus releaseMarquee(MEvent& event, short& top, short& left, short& bottom, short& right);

    // Host side.
    const MString& titleString() const { return m_title; }
    const MString& helpString() const { return m_help; }
    const MString& image(ImageIndex index) const { return m_images[index]; }
    const MCursor& cursor() const { return m_cursor; }
    bool marqueeActive() const { return m_marquee; }

private:
    MString m_title, m_help;
    MString m_images[3];
    MCursor m_cursor;
    bool m_marquee = false;
    short m_startX = 0, m_startY = 0, m_lastX = 0, m_lastY = 0;
};

// A tool that selects; the host's default handlers do the rubber band.
class MPxSelectionContext : public MPxContext {
public:
    MPxSelectionContext() = default;
    MStatus doPress(MEvent& event) override { return beginMarquee(event); }
    MStatus doDrag(MEvent& event) override { return dragMarquee(event); }
    MStatus doHold(MEvent& event) override { return dragMarquee(event); }
};
