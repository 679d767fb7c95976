/*
 * Holds the host API's text in one std::string and gives it appending, comparison, searching and
 * number conversion. Members that take a char pointer treat null as empty text. Each += returns
 * the string itself, so appends can be chained, and the free + operators build on them. Lengths
 * and positions count bytes.
 */
#pragma once

#include <iosfwd>
#include <string>

// split only takes a reference to it, so a declaration is enough here.
class MStringArray;

// Text of the host API: an 8-bit string (UTF-8 or plain ASCII).
class MString {
public:
    MString() = default;
    // Null must be replaced, since building a std::string from it is undefined. The constructor is
    // not explicit, so a literal can be passed or returned where an MString is expected.
    MString(const char* text) : m_text(text ? text : "") {}
    // Copies length bytes without looking for a terminator, so text must hold at least that many.
    // A zero or negative length gives an empty string.
    MString(const char* text, int length) : m_text(text ? std::string(text, length > 0 ? length : 0) : "") {}
    explicit MString(const std::string& text) : m_text(text) {}

    // The pointer belongs to this string and holds only until the string is changed or destroyed.
    const char* asChar() const { return m_text.c_str(); }
    const char* asUTF8() const { return m_text.c_str(); }
    const std::string& str() const { return m_text; }
    unsigned int length() const { return static_cast<unsigned int>(m_text.size()); }
    // The same byte count as length(): a character that takes two bytes in UTF-8 counts as 2.
    unsigned int numChars() const { return length(); }
    bool isEmpty() const { return m_text.empty(); }
    void clear() { m_text.clear(); }

    MString& set(const char* text)
    {
        m_text = text ? text : "";
        return *this;
    }
    MString& set(double value, int precision = 6);

    MString& operator+=(const MString& other)
    {
        m_text += other.m_text;
        return *this;
    }
    MString& operator+=(const char* other)
    {
        m_text += other ? other : "";
        return *this;
    }
    // Without this overload a char would be promoted to int, and 'a' would be appended as "97".
    MString& operator+=(char c)
    {
        m_text += c;
        return *this;
    }
    // One overload for each integer type, because a missing one would make calls with that type
    // ambiguous.
    MString& operator+=(int value)
    {
        m_text += std::to_string(value);
        return *this;
    }
    MString& operator+=(unsigned int value)
    {
        m_text += std::to_string(value);
        return *this;
    }
    MString& operator+=(long value)
    {
        m_text += std::to_string(value);
        return *this;
    }
    MString& operator+=(unsigned long value)
    {
        m_text += std::to_string(value);
        return *this;
    }
    MString& operator+=(long long value)
    {
        m_text += std::to_string(value);
        return *this;
    }
    MString& operator+=(unsigned long long value)
    {
        m_text += std::to_string(value);
        return *this;
    }
    MString& operator+=(double value);

    // Characters [start, end] inclusive, as the host API counts them; an empty
    // string for a range outside the text.
    MString substring(int start, int end) const;
    // Position of the first match, or -1 when there is none; rindex gives the last match.
    int index(char c) const;
    int rindex(char c) const;
    // Splits on every occurrence of the separator; empty pieces are dropped.
    bool split(char separator, MStringArray& out) const;
    MString toLowerCase() const;
    MString toUpperCase() const;

    // A whole number an int holds.
    bool isInt() const;
    // A finite number ("nan", "inf" and numbers beyond a double are not).
    bool isDouble() const;
    // Reports no failure, so call isInt() first where 0 must be told apart from a text that is no
    // number.
    int asInt() const;
    double asDouble() const;

    bool operator==(const MString& other) const { return m_text == other.m_text; }
    bool operator!=(const MString& other) const { return m_text != other.m_text; }
    // A null pointer equals an empty string.
    bool operator==(const char* other) const { return m_text == (other ? other : ""); }
    bool operator!=(const char* other) const { return !(*this == other); }
    // Orders by byte value, so "Z" comes before "a".
    bool operator<(const MString& other) const { return m_text < other.m_text; }

private:
    std::string m_text;
};

MString operator+(const MString& a, const MString& b);
MString operator+(const MString& a, const char* b);
MString operator+(const char* a, const MString& b);
MString operator+(const MString& a, int b);
MString operator+(const MString& a, unsigned int b);
MString operator+(const MString& a, long b);
MString operator+(const MString& a, unsigned long b);
MString operator+(const MString& a, double b);
std::ostream& operator<<(std::ostream& os, const MString& s);
