#include "host/core/ScriptLexer.h"

namespace zykhost {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool endsWord(char c) { return isBlank(c) || c == '\n' || c == ';' || c == '"' || c == '(' || c == ')' || c == ','; }

MStatus errorAt(int line, const std::string& what)
{
    return MStatus(MS::kFailure, MString(("line " + std::to_string(line) + ": " + what).c_str()));
}

// Reads a quoted string starting at text[i] == '"'; i ends after the closing quote.
bool readQuoted(const std::string& text, size_t& i, int& line, std::string& out)
{
    ++i;
    while (i < text.size()) {
        const char c = text[i++];
        if (c == '"') return true;
        if (c == '\n') ++line;
        if (c != '\\' || i >= text.size()) {
            out += c;
            continue;
        }
        const char e = text[i++];
        switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        default: out += e; break; // \\ \" and anything else stand for themselves
        }
    }
    return false;
}

} // namespace

MStatus ScriptLexer::split(const std::string& text, std::vector<ScriptStatement>& out) const
{
    out.clear();
    ScriptStatement current;
    int line = 1;
    int depth = 0; // open parentheses
    auto finish = [&]() {
        if (!current.words.empty()) out.push_back(current);
        current = ScriptStatement();
    };
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (isBlank(c)) { ++i; continue; }
        if (c == '\n') {
            ++line;
            ++i;
            if (depth == 0) finish();
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        if (c == ';') {
            if (depth > 0) return errorAt(line, "';' inside parentheses");
            finish();
            ++i;
            continue;
        }
        if (c == '{' || c == '}') return errorAt(line, "blocks are not supported by this host");
        if (current.words.empty()) current.line = line;
        if (c == '(') { ++depth; ++i; continue; }
        if (c == ')') {
            if (depth == 0) return errorAt(line, "unmatched ')'");
            --depth;
            ++i;
            continue;
        }
        if (c == ',') {
            if (depth == 0) return errorAt(line, "',' outside a call");
            ++i;
            continue;
        }
        if (c == '"') {
            const int startLine = line;
            ScriptWord w;
            w.quoted = true;
            if (!readQuoted(text, i, line, w.text)) return errorAt(startLine, "unterminated string");
            current.words.push_back(std::move(w));
            continue;
        }
        // An unquoted word; a scene name starting here is taken whole.
        ScriptWord w;
        size_t start = i;
        if (m_longestName) {
            const size_t n = m_longestName(text, i);
            if (n > 0) i += n;
        }
        while (i < text.size() && !endsWord(text[i])) ++i;
        w.text = text.substr(start, i - start);
        current.words.push_back(std::move(w));
    }
    if (depth > 0) return errorAt(line, "unterminated '('");
    finish();
    return MS::kSuccess;
}

} // namespace zykhost
