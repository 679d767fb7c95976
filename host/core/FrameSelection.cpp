/*
 * Turns a text such as "1,10,20-40/5" into ranges, tests played frames against them, and builds
 * file names from frame numbers. A single frame is stored as a range whose ends are equal, so
 * contains() needs only one rule. Frames are played as doubles, so both contains() and
 * frameFileName() round first and accept a difference of up to 1e-6 as whole.
 */
#include "host/core/FrameSelection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zykhost {

namespace {

// A whole number at `at` (an optional '-', then digits); advances past it.
bool readWhole(const std::string& text, size_t& at, long& value)
{
    const size_t start = at;
    if (at < text.size() && text[at] == '-')
        ++at;
    const size_t digits = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        ++at;
    // At least one digit is required. The limit of nine keeps a value, and the difference of two,
    // within 32 bits: 999999999 - -999999999 = 1999999998.
    if (at == digits || at - digits > 9)
        return false;
    value = std::strtol(text.substr(start, at - start).c_str(), nullptr, 10);
    return true;
}

// Frames further apart than this are not frames of one run.
constexpr long kMaxFrameSpan = 100000000;

}  // namespace

MStatus FrameSelection::parse(const std::string& text, FrameSelection& out)
{
    // Clears what an earlier parse left; after a failure `out` may hold the ranges read before the
    // bad one.
    out = FrameSelection();
    const MStatus bad(MS::kInvalidParameter,
                      MString(("the frames \"" + text + "\" are not \"all\" or a list such as 1,10,20-40/5").c_str()));
    if (text == "all") {
        out.m_all = true;
        return MS::kSuccess;
    }
    size_t at = 0;
    while (true) {
        Range r{0, 0, 1};
        if (!readWhole(text, at, r.first))
            return bad;
        r.last = r.first;
        // A '-' here is the separator, since readWhole has already taken any sign: "-10--2" reads
        // -10, the separator, then -2.
        if (at < text.size() && text[at] == '-') {
            ++at;
            if (!readWhole(text, at, r.last) || r.last < r.first || r.last - r.first > kMaxFrameSpan)
                return bad;
            if (at < text.size() && text[at] == '/') {
                ++at;
                if (!readWhole(text, at, r.step) || r.step < 1)
                    return bad;
            }
        }
        out.m_ranges.push_back(r);
        if (at == text.size())
            return MS::kSuccess;
        if (text[at] != ',')
            return bad;
        // Another range must follow, so "1," fails in readWhole, as does an empty text on the
        // first round.
        ++at;
    }
}

bool FrameSelection::contains(double frame) const
{
    if (m_all)
        return true;
    const double whole = std::round(frame);
    // Written as a negated comparison so that NaN is refused too.
    if (!(std::fabs(frame - whole) <= 1e-6) || std::fabs(whole) > 1e15)
        return false;
    const long f = static_cast<long>(whole);
    for (const Range& r : m_ranges)
        if (f >= r.first && f <= r.last && (f - r.first) % r.step == 0)
            return true;
    return false;
}

std::string frameFileName(const std::string& pattern, double frame)
{
    const double whole = std::round(frame);
    const bool isWhole = std::fabs(frame - whole) <= 1e-6 && std::fabs(whole) < 1e15;
    std::string out;
    for (size_t i = 0; i < pattern.size();) {
        if (pattern[i] != '#') {
            out += pattern[i++];
            continue;
        }
        size_t run = 0;
        while (i < pattern.size() && pattern[i] == '#') {
            ++run;
            ++i;
        }
        char number[64];
        // The run is a minimum width, so longer numbers are not cut, and a sign counts towards it:
        // "####" turns -5 into "-005". The cap of 20 keeps the padding within the buffer.
        if (isWhole)
            std::snprintf(number, sizeof number, "%0*lld", static_cast<int>(std::min<size_t>(run, 20)),
                          static_cast<long long>(whole));
        else
            std::snprintf(number, sizeof number, "%g", frame);
        out += number;
    }
    return out;
}

}  // namespace zykhost
