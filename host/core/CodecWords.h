#pragma once

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace zykhost {

// Words of the one-line payloads that scene files carry for node state and
// data (meshes, mesh edits, set members, curve keys): blank-separated
// integers, reals written with 17 significant digits so they read back
// exactly, and texts written with their length ("5:map 1"), so any
// character may appear in them.

class CodecWriter {
public:
    void word(const std::string& w)
    {
        m_out << (m_first ? "" : " ") << w;
        m_first = false;
    }
    void integer(long long v) { word(std::to_string(v)); }
    void real(double v)
    {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", v);
        word(buf);
    }
    void text(const std::string& s) { word(std::to_string(s.size()) + ":" + s); }
    std::string str() const { return m_out.str(); }

private:
    std::ostringstream m_out;
    bool m_first = true;
};

// Reads the words CodecWriter wrote; every read checks what it gets, and the
// first failure sticks.
class CodecReader {
public:
    explicit CodecReader(const std::string& s) : m_s(s) {}
    bool ok() const { return m_ok; }
    bool atEnd()
    {
        skip();
        return m_pos >= m_s.size();
    }
    std::string word()
    {
        skip();
        const size_t start = m_pos;
        while (m_pos < m_s.size() && m_s[m_pos] != ' ')
            ++m_pos;
        if (start == m_pos)
            m_ok = false;
        return m_s.substr(start, m_pos - start);
    }
    long long integer(long long least, long long most)
    {
        const std::string w = word();
        char* end = nullptr;
        errno = 0;
        const long long v = std::strtoll(w.c_str(), &end, 10);
        if (!m_ok || w.empty() || *end != '\0' || errno == ERANGE || v < least || v > most) {
            m_ok = false;
            return least;
        }
        return v;
    }
    // A count of items that each take at least `wordsEach` more words.
    size_t count(size_t wordsEach)
    {
        return static_cast<size_t>(integer(0, static_cast<long long>(left() / wordsEach)));
    }
    double real()
    {
        const std::string w = word();
        char* end = nullptr;
        const double v = std::strtod(w.c_str(), &end);
        if (!m_ok || w.empty() || *end != '\0' || !std::isfinite(v))
            m_ok = false;
        return m_ok ? v : 0.0;
    }
    std::string text()
    {
        skip();
        const size_t colon = m_s.find(':', m_pos);
        if (colon == std::string::npos || colon == m_pos || colon - m_pos > 9) {
            m_ok = false;
            return {};
        }
        const std::string digits = m_s.substr(m_pos, colon - m_pos);
        if (digits.find_first_not_of("0123456789") != std::string::npos) {
            m_ok = false;
            return {};
        }
        const size_t length = std::stoul(digits);
        if (colon + 1 + length > m_s.size()) {
            m_ok = false;
            return {};
        }
        m_pos = colon + 1 + length;
        return m_s.substr(colon + 1, length);
    }
    void expect(const char* tag)
    {
        if (word() != tag)
            m_ok = false;
    }
    size_t left() const { return m_s.size() > m_pos ? (m_s.size() - m_pos + 1) / 2 : 0; }

private:
    void skip()
    {
        while (m_pos < m_s.size() && m_s[m_pos] == ' ')
            ++m_pos;
    }
    const std::string& m_s;
    size_t m_pos = 0;
    bool m_ok = true;
};

}  // namespace zykhost
