#pragma once

#include "host/MStatus.h"
#include "host/MString.h"

#include <vector>

// Description of a command's flags and objects. (Kept as data here; parsing
// against it is MArgDatabase's business.)
class MSyntax {
public:
    enum MArgType {
        kInvalidArgType = 0,
        kNoArg = 1,
        kBoolean = 2,
        kLong = 3,
        kUnsigned = 4,
        kDouble = 5,
        kString = 6,
        kUnsignedInt = kUnsigned,
        kSelectionItem = 10,
        kTime = 11,
    };
    enum MObjectFormat { kNone = 0, kStringObjects = 1, kSelectionList = 2 };

    struct Flag {
        MString shortName;
        MString longName;
        std::vector<MArgType> args;
    };

    MSyntax() = default;

    // Up to six argument types; kNoArg (or none) for a flag without argument.
    // A short or long name already in use fails.
    MStatus addFlag(const char* shortName, const char* longName, MArgType a1 = kNoArg, MArgType a2 = kNoArg,
                    MArgType a3 = kNoArg, MArgType a4 = kNoArg, MArgType a5 = kNoArg, MArgType a6 = kNoArg);
    MStatus setObjectType(MObjectFormat format, unsigned int minimum = 0);
    MStatus setObjectType(MObjectFormat format, unsigned int minimum, unsigned int maximum);
    void useSelectionAsDefault(bool on) { m_useSelectionAsDefault = on; }
    void enableQuery(bool on = true) { m_query = on; }
    void enableEdit(bool on = true) { m_edit = on; }

    const std::vector<Flag>& flags() const { return m_flags; }
    const Flag* findFlag(const MString& name) const;
    MObjectFormat objectFormat() const { return m_objectFormat; }
    unsigned int minObjects() const { return m_minObjects; }
    // Largest object count; UINT_MAX when unlimited.
    unsigned int maxObjects() const { return m_maxObjects; }
    bool usesSelectionAsDefault() const { return m_useSelectionAsDefault; }
    bool queryEnabled() const { return m_query; }
    bool editEnabled() const { return m_edit; }

private:
    std::vector<Flag> m_flags;
    MObjectFormat m_objectFormat = kNone;
    unsigned int m_minObjects = 0;
    unsigned int m_maxObjects = ~0u;
    bool m_useSelectionAsDefault = false;
    bool m_query = false;
    bool m_edit = false;
};
