/*
 * Implements the MString operations that need more than a direct call: number formatting,
 * inclusive substrings, searching, splitting, case change and number parsing. They work byte by
 * byte on the single std::string the object holds. The binary + operators build a new string from
 * the left operand and append the right one through the matching +=, so both give the same text.
 */
#include "host/MString.h"

#include "host/MArrays.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>

MString& MString::set(double value, int precision)
{
    char buffer[64];
    // precision counts decimals: 1.5 with the default 6 becomes "1.500000".
    std::snprintf(buffer, sizeof buffer, "%.*f", precision, value);
    m_text = buffer;
    return *this;
}

MString& MString::operator+=(double value)
{
    char buffer[64];
    // %g keeps six significant digits and drops trailing zeros, so 1.5 appends "1.5" and 1234567.0
    // appends "1.23457e+06".
    std::snprintf(buffer, sizeof buffer, "%g", value);
    m_text += buffer;
    return *this;
}

MString MString::substring(int start, int end) const
{
    const int n = static_cast<int>(m_text.size());
    if (start < 0)
        start = 0;
    // "abc" with (1, 9) has end cut to 2 and gives "bc". For an empty text end becomes -1, which
    // the next test turns into an empty result.
    if (end >= n)
        end = n - 1;
    if (start > end)
        return MString();
    return MString(m_text.substr(start, end - start + 1));
}

int MString::index(char c) const
{
    const auto at = m_text.find(c);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int MString::rindex(char c) const
{
    const auto at = m_text.rfind(c);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

bool MString::split(char separator, MStringArray& out) const
{
    out.clear();
    std::string piece;
    for (char c : m_text) {
        if (c == separator) {
            // ",a,,b" split at commas gives "a" and "b".
            if (!piece.empty())
                out.append(MString(piece));
            piece.clear();
        } else {
            piece += c;
        }
    }
    // The last piece has no separator after it, so it is added here.
    if (!piece.empty())
        out.append(MString(piece));
    return true;
}

MString MString::toLowerCase() const
{
    std::string t = m_text;
    // The cast is needed because tolower is undefined for negative char values, which bytes above
    // 127 can be.
    for (char& c : t)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return MString(t);
}

MString MString::toUpperCase() const
{
    std::string t = m_text;
    for (char& c : t)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return MString(t);
}

bool MString::isInt() const
{
    if (m_text.empty())
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but never resets it, so an old ERANGE would reject a good
    // number. The INT_MIN and INT_MAX tests matter where long is wider than int.
    errno = 0;
    const long v = std::strtol(m_text.c_str(), &end, 10);
    return end && *end == '\0' && errno != ERANGE && v >= INT_MIN && v <= INT_MAX;
}

bool MString::isDouble() const
{
    // Only finite numbers: "nan", "inf" and overflowing texts are not.
    if (m_text.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(m_text.c_str(), &end);
    return end && *end == '\0' && std::isfinite(v);
}

int MString::asInt() const
{
    // Reads a leading number and ignores what follows: "12a" gives 12, and a text without a number
    // gives 0.
    return static_cast<int>(std::strtol(m_text.c_str(), nullptr, 10));
}
double MString::asDouble() const
{
    return std::strtod(m_text.c_str(), nullptr);
}

MString operator+(const MString& a, const MString& b)
{
    MString r = a;
    r += b;
    return r;
}
MString operator+(const MString& a, const char* b)
{
    MString r = a;
    r += b;
    return r;
}
MString operator+(const char* a, const MString& b)
{
    MString r(a);
    r += b;
    return r;
}
MString operator+(const MString& a, int b)
{
    MString r = a;
    r += b;
    return r;
}
MString operator+(const MString& a, unsigned int b)
{
    MString r = a;
    r += b;
    return r;
}
MString operator+(const MString& a, long b)
{
    MString r = a;
    r += b;
    return r;
}
MString operator+(const MString& a, unsigned long b)
{
    MString r = a;
    r += b;
    return r;
}
MString operator+(const MString& a, double b)
{
    MString r = a;
    r += b;
    return r;
}
std::ostream& operator<<(std::ostream& os, const MString& s)
{
    return os << s.str();
}
