/*
 * Turns script text into statements in one pass from left to right. The splitter keeps a position,
 * a line count and a parenthesis depth, and lends the first two to the helpers for quoted strings
 * and procedure bodies, which leave the position just after what they read. Words gather in one
 * pending statement, which is stored when it ends and then reset. The first fault stops the pass;
 * statements stored before it stay in the output.
 */
#include "host/core/ScriptLexer.h"

namespace zykhost {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}
// Each character listed here needs its own branch in split ahead of the plain-word loop: that loop
// consumes nothing on such a character, so without a branch the pass would never advance.
bool endsWord(char c)
{
    return isBlank(c) || c == '\n' || c == ';' || c == '"' || c == '(' || c == ')' || c == ',' || c == '{' ||
           c == '}' || c == '`';
}

// Reads a quoted string starting at text[i] == '"'; i ends after the closing quote.
bool readQuoted(const std::string& text, size_t& i, int& line, std::string& out)
{
    ++i;
    while (i < text.size()) {
        const char c = text[i++];
        if (c == '"')
            return true;
        if (c == '\n')
            ++line;
        // Ordinary characters are copied. So is a backslash that ends the text, as it has nothing
        // to escape; the loop then stops and the string counts as unterminated.
        if (c != '\\' || i >= text.size()) {
            out += c;
            continue;
        }
        const char e = text[i++];
        switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        default: out += e; break;  // \\ \" and anything else stand for themselves
        }
    }
    return false;
}

// Reads a block starting at text[i] == '{' up to its matching '}' (strings
// and comments skipped); `body` is the text between the braces, i ends after
// the closing brace.
bool readBlock(const std::string& text, size_t& i, int& line, std::string& body)
{
    const size_t start = ++i;
    int depth = 1;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n')
            ++line;
        // A brace inside a string must not change the depth, so the string is read only to get
        // past it. The body keeps the raw text, escapes included.
        if (c == '"') {
            std::string ignored;
            if (!readQuoted(text, i, line, ignored))
                return false;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n')
                ++i;
            continue;
        }
        ++i;
        if (c == '{')
            ++depth;
        if (c == '}' && --depth == 0) {
            // i is already past the closing brace, hence the extra 1: for {ab} at the start of the
            // text, start is 1 and i is 4, which gives length 2.
            body = text.substr(start, i - 1 - start);
            return true;
        }
    }
    return false;
}

// Tells split whether the pending statement may take a '{' and may go on past a line end. "global"
// alone does not count until "proc" follows it.
bool definesProcedure(const ScriptStatement& s)
{
    const auto& w = s.words;
    if (w.empty() || w[0].quoted)
        return false;
    return w[0].text == "proc" || (w[0].text == "global" && w.size() > 1 && !w[1].quoted && w[1].text == "proc");
}

}  // namespace

MStatus ScriptLexer::split(const std::string& text, std::vector<ScriptStatement>& out, int* errorLine) const
{
    out.clear();
    ScriptStatement current;
    int line = 1;
    int depth = 0;  // open parentheses
    auto finish = [&]() {
        if (!current.words.empty())
            out.push_back(current);
        current = ScriptStatement();
    };
    auto fail = [&](int at, const char* what) {
        if (errorLine)
            *errorLine = at;
        return MStatus(MS::kFailure, what);
    };
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (isBlank(c)) {
            ++i;
            continue;
        }
        if (c == '\n') {
            ++line;
            ++i;
            // Inside parentheses a call may run over several lines, and a procedure header may
            // have its '{' on a later line; otherwise the line end closes the statement.
            if (depth == 0 && !definesProcedure(current))
                finish();
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n')
                ++i;
            continue;
        }
        if (c == ';') {
            if (depth > 0)
                return fail(line, "';' inside parentheses");
            if (definesProcedure(current))
                return fail(current.line, "a procedure definition without a body");
            finish();
            ++i;
            continue;
        }
        if (c == '{') {
            if (depth > 0 || !definesProcedure(current))
                return fail(line, "blocks are not supported by this host");
            // Saved because readBlock moves the line count on, and the report should name the line
            // of the opening brace.
            const int startLine = line;
            current.hasBody = true;
            current.bodyLine = line;
            if (!readBlock(text, i, line, current.body))
                return fail(startLine, "unterminated procedure body");
            finish();
            continue;
        }
        if (c == '}')
            return fail(line, "unmatched '}'");
        // Updated until the first word is stored, so leading blank lines do not count towards the
        // statement's line.
        if (current.words.empty())
            current.line = line;
        if (c == '(') {
            ++depth;
            ++i;
            continue;
        }
        if (c == ')') {
            if (depth == 0)
                return fail(line, "unmatched ')'");
            --depth;
            ++i;
            continue;
        }
        if (c == ',') {
            if (depth == 0)
                return fail(line, "',' outside a call");
            ++i;
            continue;
        }
        if (c == '"') {
            const int startLine = line;
            ScriptWord w;
            w.quoted = true;
            if (!readQuoted(text, i, line, w.text))
                return fail(startLine, "unterminated string");
            current.words.push_back(std::move(w));
            continue;
        }
        if (c == '`') {
            // The closing back quote must be on the same line. For `ls -sl` at i = 0 it is found
            // at 7, so the command text has 6 characters.
            const size_t close = text.find('`', i + 1);
            const size_t lineEnd = text.find('\n', i + 1);
            if (close == std::string::npos || (lineEnd != std::string::npos && lineEnd < close))
                return fail(line, "unterminated '`'");
            ScriptWord w;
            w.command = true;
            w.text = text.substr(i + 1, close - i - 1);
            current.words.push_back(std::move(w));
            i = close + 1;
            continue;
        }
        // '+' and '/' do not end a word: "a"+"b" gives three words, while a//b stays one, since a
        // comment is looked for only where a word could start.
        ScriptWord w;
        const size_t start = i;
        while (i < text.size() && !endsWord(text[i]))
            ++i;
        w.text = text.substr(start, i - start);
        current.words.push_back(std::move(w));
    }
    if (depth > 0)
        return fail(line, "unterminated '('");
    if (definesProcedure(current))
        return fail(current.line, "a procedure definition without a body");
    finish();
    return MS::kSuccess;
}

}  // namespace zykhost
