#pragma once

#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcQuaternion.h"
#include "geometry/math/MgcVector3.h"

#include <cstdint>

// Descriptive record of a body: its world index and name, the box fitted to
// its shape in mesh-local coordinates, its scale and the host's body id.
struct HardBodyInfo {
    static constexpr uint32_t kNoIndex = 0xFFFFFFFFu;  // -1: not yet given by the world
    static constexpr int kNameCapacity = 256;          // 255 characters and the zero

    // The members are ordered by use rather than by kind: the bounding sphere
    // first (every candidate pair test reads it, and the body keeps its
    // record near the front of its own), then what fitting the world box
    // reads, and the name, read only by traces, last.
    double radius = 0.0;               // bounding-sphere radius
    Mgc::MgcVector3 worldCentre;       // last result of HardBody::computeWCenter
    double halfSize = 0.0;             // half the largest extent
    Mgc::MgcVector3 scale;
    Mgc::MgcVector3 localCentre;       // body centre in mesh-local coordinates
    Mgc::MgcVector3 extents;           // full edge lengths of the local box, unscaled
    Mgc::MgcMatrix3 localFrame;        // axes of the fitted box (columns)
    Mgc::Quaternion localOrientation;  // localFrame as a quaternion
    uint32_t index = kNoIndex;
    int32_t bodyId = 0;  // id given by the host layer
    char name[kNameCapacity] = {};

    HardBodyInfo();
    HardBodyInfo(const HardBodyInfo&) = default;
    HardBodyInfo& operator=(const HardBodyInfo&) = default;

    // Copies at most 255 characters of text (null means the empty name);
    // returns false when the name had to be cut.
    bool setName(const char* text);
    const char* getName() const { return name; }
    uint32_t getIndex() const { return index; }
    void setIndex(uint32_t value) { index = value; }

    // localFrame := axes and localOrientation := its quaternion.
    void setRotation(const Mgc::MgcMatrix3& axes);
};
