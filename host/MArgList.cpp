/*
 * Keeps command arguments as text and converts them when they are read. The numeric and boolean
 * getters fetch their word through asString, which does the range check; they test the index again
 * so that a conversion error doesn't replace its out-of-range message. Numbers passed to addArg
 * are turned into text first.
 */
#include "host/MArgList.h"

#include <string>

MString MArgList::asString(unsigned int index, MStatus* status) const
{
    if (index >= m_args.size()) {
        setStatus(status, MStatus(MS::kInvalidParameter, "argument index out of range"));
        return MString();
    }
    setStatus(status, MS::kSuccess);
    return m_args[index];
}

int MArgList::asInt(unsigned int index, MStatus* status) const
{
    const MString s = asString(index, status);
    if (index < m_args.size() && !s.isInt()) {
        setStatus(status, MStatus(MS::kInvalidParameter, "argument " + s + " is not an integer"));
        return 0;
    }
    return s.asInt();
}

double MArgList::asDouble(unsigned int index, MStatus* status) const
{
    const MString s = asString(index, status);
    if (index < m_args.size() && !s.isDouble()) {
        setStatus(status, MStatus(MS::kInvalidParameter, "argument " + s + " is not a number"));
        return 0.0;
    }
    return s.asDouble();
}

bool MArgList::asBool(unsigned int index, MStatus* status) const
{
    const MString s = asString(index, status).toLowerCase();
    if (index >= m_args.size())
        return false;
    if (s == "true" || s == "on" || s == "yes")
        return true;
    if (s == "false" || s == "off" || s == "no")
        return false;
    // Numbers are tried after the words, and any non-zero value is true: "0.5" gives true, "0"
    // false.
    if (s.isDouble())
        return s.asDouble() != 0.0;
    setStatus(status, MStatus(MS::kInvalidParameter, "argument " + s + " is not a boolean"));
    return false;
}

MStatus MArgList::addArg(int arg)
{
    return addArg(MString(std::to_string(arg)));
}

MStatus MArgList::addArg(double arg)
{
    MString s;
    // The text comes from MString's own number formatting, which sets the precision asDouble can
    // read back.
    s += arg;
    return addArg(s);
}
