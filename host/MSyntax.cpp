/*
 * Records a command's flags and its object limits, and finds a flag by its short or long name.
 */
#include "host/MSyntax.h"

MStatus MSyntax::addFlag(const char* shortName, const char* longName, MArgType a1, MArgType a2, MArgType a3,
                         MArgType a4, MArgType a5, MArgType a6)
{
    Flag f;
    f.shortName = shortName;
    f.longName = longName;
    if (f.shortName.isEmpty() && f.longName.isEmpty())
        return MStatus(MS::kInvalidParameter, "a flag needs a name");
    // Empty names are not looked up: two flags that both lack a short name would otherwise count
    // as duplicates.
    if ((!f.shortName.isEmpty() && findFlag(f.shortName)) || (!f.longName.isEmpty() && findFlag(f.longName)))
        return MStatus(MS::kFailure, "flag " + f.longName + " is already defined");
    // Unused slots are skipped, so args holds only real types and its size is the argument count.
    for (MArgType t : {a1, a2, a3, a4, a5, a6})
        if (t != kNoArg && t != kInvalidArgType)
            f.args.push_back(t);
    m_flags.push_back(f);
    return MS::kSuccess;
}

MStatus MSyntax::setObjectType(MObjectFormat format, unsigned int minimum)
{
    m_objectFormat = format;
    m_minObjects = minimum;
    m_maxObjects = ~0u;
    return MS::kSuccess;
}

MStatus MSyntax::setObjectType(MObjectFormat format, unsigned int minimum, unsigned int maximum)
{
    // Checked before any field is set, so a refused call leaves the earlier limits in place.
    if (maximum < minimum)
        return MStatus(MS::kInvalidParameter, "object maximum below minimum");
    m_objectFormat = format;
    m_minObjects = minimum;
    m_maxObjects = maximum;
    return MS::kSuccess;
}

const MSyntax::Flag* MSyntax::findFlag(const MString& name) const
{
    // The result points into m_flags, so a later successful addFlag may leave it dangling.
    for (const Flag& f : m_flags)
        if (f.shortName == name || f.longName == name)
            return &f;
    return nullptr;
}
