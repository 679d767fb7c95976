/*
 * Turns status codes into text and joins that text with an optional detail for messages and
 * standard error.
 */
#include "host/MStatus.h"

#include <cstdio>

MString MStatus::codeText(MStatusCode code)
{
    switch (code) {
    case MS::kSuccess: return "success";
    case MS::kFailure: return "failure";
    case MS::kInsufficientMemory: return "insufficient memory";
    case MS::kInvalidParameter: return "invalid parameter";
    case MS::kLicenseFailure: return "license failure";
    case MS::kUnknownParameter: return "unknown parameter";
    case MS::kNotImplemented: return "not implemented";
    case MS::kNotFound: return "object not found";
    case MS::kEndOfFile: return "end of file";
    }
    // Reached only by a value outside the listed codes, as every case above returns.
    return "unknown status";
}

MString MStatus::errorString() const
{
    // kNotFound with the detail "pCube1" reads "object not found: pCube1".
    if (m_detail.length() > 0)
        return codeText(m_code) + ": " + m_detail;
    return codeText(m_code);
}

void MStatus::perror(const MString& text) const
{
    std::fprintf(stderr, "%s: %s\n", text.asChar(), errorString().asChar());
    std::fflush(stderr);
}
