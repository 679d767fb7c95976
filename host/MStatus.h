#pragma once

#include "host/MString.h"

// Status codes of the host API. kFailure (1) and kUnknownParameter (5) are
// relied on by value; the others are this host's own numbering.
namespace MS {
enum MStatusCode {
    kSuccess = 0,
    kFailure = 1,
    kInsufficientMemory = 2,
    kInvalidParameter = 3,
    kLicenseFailure = 4,
    kUnknownParameter = 5,
    kNotImplemented = 6,
    kNotFound = 7,
    kEndOfFile = 8,
};
}

// Result of a host call: a code and, optionally, a text saying what failed.
// errorString() gives that text, or the code's standard text when none was set.
class MStatus {
public:
    using MStatusCode = MS::MStatusCode;
    static constexpr MStatusCode kSuccess = MS::kSuccess;
    static constexpr MStatusCode kFailure = MS::kFailure;
    static constexpr MStatusCode kInsufficientMemory = MS::kInsufficientMemory;
    static constexpr MStatusCode kInvalidParameter = MS::kInvalidParameter;
    static constexpr MStatusCode kLicenseFailure = MS::kLicenseFailure;
    static constexpr MStatusCode kUnknownParameter = MS::kUnknownParameter;
    static constexpr MStatusCode kNotImplemented = MS::kNotImplemented;
    static constexpr MStatusCode kNotFound = MS::kNotFound;
    static constexpr MStatusCode kEndOfFile = MS::kEndOfFile;

    MStatus() = default;
    MStatus(MStatusCode code) : m_code(code) {}
    MStatus(MStatusCode code, const MString& detail) : m_code(code), m_detail(detail) {}

    MStatusCode statusCode() const { return m_code; }
    bool error() const { return m_code != MS::kSuccess; }
    void clear()
    {
        m_code = MS::kSuccess;
        m_detail = MString();
    }

    // Text of the failure: the code's text, then the detail given at
    // construction when there is one.
    MString errorString() const;
    // The detail alone, else the code's text (for messages that wrap a
    // failure in their own words).
    MString description() const { return m_detail.length() > 0 ? m_detail : codeText(m_code); }
    // Writes "<text>: <errorString()>" and a line end to standard error.
    void perror(const MString& text) const;

    explicit operator bool() const { return m_code == MS::kSuccess; }
    bool operator==(const MStatus& other) const { return m_code == other.m_code; }
    bool operator!=(const MStatus& other) const { return m_code != other.m_code; }
    bool operator==(MStatusCode code) const { return m_code == code; }
    bool operator!=(MStatusCode code) const { return m_code != code; }

    static MString codeText(MStatusCode code);

private:
    MStatusCode m_code = MS::kSuccess;
    MString m_detail;
};

// Writes the status into *out when out is not null; returns status.
inline MStatus setStatus(MStatus* out, const MStatus& status)
{
    if (out)
        *out = status;
    return status;
}
