/*
 * Numbers the value kinds with explicit constants that leave gaps (3, 8 and 14 have no
 * enumerator), so they do not form a dense index.
 */
#pragma once

// Data types of typed attributes.
class MFnData {
public:
    enum Type {
        kInvalid = 0,
        kNumeric = 1,
        kPlugin = 2,
        kString = 4,
        kMatrix = 5,
        kStringArray = 6,
        kDoubleArray = 7,
        kIntArray = 9,
        kPointArray = 10,
        kVectorArray = 11,
        kComponentList = 12,
        kMesh = 13,
        kNurbsCurve = 15,
        kNurbsSurface = 16,
        kLast = 25,
    };
};
