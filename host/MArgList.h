/*
 * Keeps a command's arguments as strings, so numbers and flags become text when added and are
 * parsed again by the typed getters.
 */
#pragma once

#include "host/MStatus.h"
#include "host/MString.h"

#include <vector>

// The arguments of a command invocation, as words.
class MArgList {
public:
    MArgList() = default;

    unsigned int length() const { return static_cast<unsigned int>(m_args.size()); }
    MString asString(unsigned int index, MStatus* status = nullptr) const;
    int asInt(unsigned int index, MStatus* status = nullptr) const;
    double asDouble(unsigned int index, MStatus* status = nullptr) const;
    // "true"/"on"/"yes"/non-zero number are true; "false"/"off"/"no"/0 false.
    bool asBool(unsigned int index, MStatus* status = nullptr) const;

    MStatus addArg(const MString& arg)
    {
        m_args.push_back(arg);
        return MS::kSuccess;
    }
    MStatus addArg(int arg);
    MStatus addArg(double arg);
    // The MString must be spelled out: a bare literal would convert to bool before MString and
    // call this overload again without end.
    MStatus addArg(bool arg) { return addArg(MString(arg ? "true" : "false")); }

private:
    std::vector<MString> m_args;
};
