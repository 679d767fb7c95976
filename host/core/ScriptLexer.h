#pragma once

#include "host/MStatus.h"

#include <string>
#include <vector>

namespace zykhost {

// One word of a command: its text (escapes resolved for quoted strings) and
// whether it was quoted. A quoted word is never a flag. A word written
// between back quotes (`ls -sl`) is a command whose result stands in its place
// when the statement runs; its text is the command.
struct ScriptWord {
    std::string text;
    bool quoted = false;
    bool command = false;
};

// One command of a script: the command name and its arguments, with the line
// it starts on (1-based). A procedure definition also carries its body: the
// text between its braces and the line the body starts on.
struct ScriptStatement {
    std::vector<ScriptWord> words;
    int line = 0;
    bool hasBody = false;
    std::string body;
    int bodyLine = 0;
};

// Splits host-language text into commands.
//
// Commands end at ';' and at line ends; blanks separate words; "//" starts a
// comment. Double-quoted strings take the escapes \n \t \r \\ \" and stay one
// word. A call written `name()` or `name("a", "b")` gives the name and the
// parenthesised values as words; a command between back quotes is one word;
// a '+' between strings is kept as a word of
// its own for the command to join. Braces are taken only as the body of a
// procedure definition ("proc ..." or "global proc ..."), which runs to the
// matching closing brace; any other block is refused.
class ScriptLexer {
public:
    // Fails on an unterminated string, parenthesis or procedure body, or on
    // a block; `errorLine` (when given) gets the line of the fault, which the
    // failure's text does not repeat.
    MStatus split(const std::string& text, std::vector<ScriptStatement>& out, int* errorLine = nullptr) const;
};

}  // namespace zykhost
