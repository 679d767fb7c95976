/*
 * Numbers the single, paired and triple value types. Real types lie strictly between kInvalid and
 * kLast.
 */
#pragma once

// Numeric value types of numeric attributes.
class MFnNumericData {
public:
    enum Type {
        kInvalid = 0,
        kBoolean = 1,
        kByte = 2,
        kChar = 3,
        kShort = 4,
        k2Short = 5,
        k3Short = 6,
        kInt = 7,
        // An alias equals its int form, so one switch cannot list both.
        kLong = kInt,
        k2Int = 8,
        k2Long = k2Int,
        k3Int = 9,
        k3Long = k3Int,
        kFloat = 10,
        k2Float = 11,
        k3Float = 12,
        kDouble = 13,
        k2Double = 14,
        k3Double = 15,
        kLast = 16,
    };
};
