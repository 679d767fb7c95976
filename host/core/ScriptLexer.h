#pragma once

#include "host/MStatus.h"

#include <functional>
#include <string>
#include <vector>

namespace zykhost {

// One word of a command: its text (escapes resolved for quoted strings) and
// whether it was quoted. A quoted word is never a flag.
struct ScriptWord {
    std::string text;
    bool quoted = false;
};

// One command of a script: the command name and its arguments, with the line
// it starts on (1-based).
struct ScriptStatement {
    std::vector<ScriptWord> words;
    int line = 0;
};

// Splits host-language text into commands.
//
// Commands end at ';' and at line ends; blanks separate words; "//" starts a
// comment. Double-quoted strings take the escapes \n \t \r \\ \" and stay one
// word. A call written `name()` or `name("a", "b")` gives the name and the
// parenthesised values as words; a '+' between strings is kept as a word of
// its own for the command to join.
//
// Names are never split: the caller supplies `longestName`, which, for a
// position in the text, gives the length of the longest name of the scene
// that starts there and ends where a word may end. An unquoted word that
// starts with such a name takes it whole, blanks and semicolons included,
// so "delete a;delete -all" on a node named "a;delete -all" is one command.
class ScriptLexer {
public:
    using NameMatcher = std::function<size_t(const std::string& text, size_t pos)>;

    explicit ScriptLexer(NameMatcher longestName = {}) : m_longestName(std::move(longestName)) {}

    // Fails (with the line) on an unterminated string or parenthesis, or on
    // a block ('{'), which this host's language subset does not take.
    MStatus split(const std::string& text, std::vector<ScriptStatement>& out) const;

private:
    NameMatcher m_longestName;
};

} // namespace zykhost
