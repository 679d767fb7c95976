// Procedures and variables of the interpreter's language subset.
#include "host/core/Interpreter.h"

#include <cctype>

namespace zykhost {

namespace {

using Args = Interpreter::Args;

// One trailing "[]" is dropped before the comparison, so "string[]" passes just as "string" does.
// A bare "[]" is too short to be cut and matches no type.
bool isTypeWord(const std::string& w)
{
    std::string base = w;
    if (base.size() > 2 && base.compare(base.size() - 2, 2, "[]") == 0)
        base.resize(base.size() - 2);
    return base == "string" || base == "int" || base == "float" || base == "vector" || base == "matrix";
}

// "$name" or "$name[]" (an array declaration): the variable's name.
bool variableName(const ScriptWord& w, std::string& name)
{
    // A quoted word is plain text even when it starts with '$', so "$x" in quotes is never looked
    // up.
    if (w.quoted || w.text.size() < 2 || w.text[0] != '$')
        return false;
    name = w.text;
    // The length test leaves at least one character after '$': "$a[]" becomes "$a", while "$[]"
    // stays whole and fails on its brackets below. That also keeps name[1] valid in the final
    // digit test. The '$' stays part of the name.
    if (name.size() > 3 && name.compare(name.size() - 2, 2, "[]") == 0)
        name.resize(name.size() - 2);
    for (size_t i = 1; i < name.size(); ++i) {
        const char c = name[i];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    }
    return !std::isdigit(static_cast<unsigned char>(name[1]));
}

MStatus bad(const MString& what)
{
    return MStatus(MS::kInvalidParameter, what);
}

}  // namespace

// Only the innermost frame is searched before the globals, so a procedure never sees its caller's
// locals, and a local hides a global of the same name. The pointer refers into the table itself
// and is null for an undeclared name.
const Interpreter::Value* Interpreter::findVariable(const std::string& name) const
{
    if (!m_frames.empty()) {
        const auto& locals = m_frames.back().locals;
        const auto it = locals.find(name);
        if (it != locals.end())
            return &it->second;
    }
    const auto it = m_globals.find(name);
    return it == m_globals.end() ? nullptr : &it->second;
}

// Array items are joined with single spaces. An unknown name gives the same empty string as a
// variable holding an empty one, so the caller can't tell them apart here.
MString Interpreter::globalVariable(const MString& name) const
{
    const auto it = m_globals.find(name.str());
    if (it == m_globals.end())
        return MString();
    std::string text;
    for (const std::string& item : it->second.items)
        text += (text.empty() ? "" : " ") + item;
    return MString(text);
}

// Turns a statement's words into final arguments. One word may become none, one or several: a
// command or an array of three items gives three words. The output is cleared before the input is
// read, so the two must be different objects.
MStatus Interpreter::substitute(const Args& in, Args& out)
{
    out.clear();
    out.reserve(in.size());
    for (const ScriptWord& w : in) {
        if (w.command) {
            // The command's result words; like values, never flags.
            CommandResult result;
            // The nested text is run by the same interpreter, so the current line is saved and put
            // back, on failure too.
            const int line = m_line;
            const MStatus st = runText(w.text, std::string(), m_line, result);
            m_line = line;
            if (!st)
                return st;
            for (const std::string& item : resultItems(result))
                out.push_back({item, true});
            continue;
        }
        std::string name;
        if (!variableName(w, name)) {
            out.push_back(w);
            continue;
        }
        const Value* value = findVariable(name);
        if (!value)
            return bad("\"" + MString(name) + "\" is an undeclared variable");
        // A value is never a flag and never read again as command text.
        for (const std::string& item : value->items)
            out.push_back({item, true});
        // A single variable without items still counts as one empty word, whereas an empty array
        // adds no word at all.
        if (value->items.empty() && !value->array)
            out.push_back({std::string(), true});
    }
    return MS::kSuccess;
}

// [global] proc [type] name [type $param ...] { body }
MStatus Interpreter::defineProcedure(const ScriptStatement& s, const std::string& origin, int firstLine)
{
    const auto& w = s.words;
    size_t i = w[0].text == "global" ? 2 : 1;
    // A type word counts as the return type only if another possible name follows. In "proc string
    // foo" the name is foo, but in "proc string" it is string. The return type is skipped and not
    // stored.
    if (i + 1 < w.size() && isTypeWord(w[i].text) && !w[i + 1].quoted && w[i + 1].text[0] != '$')
        ++i;
    if (i >= w.size() || w[i].quoted || !std::isalpha(static_cast<unsigned char>(w[i].text[0])))
        return bad("proc: a procedure needs a name");
    const MString name(w[i].text);
    Procedure p;
    for (++i; i < w.size(); i += 2) {
        std::string param;
        if (!isTypeWord(w[i].text) || i + 1 >= w.size() || !variableName(w[i + 1], param))
            return bad("proc " + name + ": parameters are written as a type and a $name");
        p.params.push_back(param);
    }
    p.body = s.body;
    p.origin = origin;
    p.bodyLine = firstLine + s.bodyLine - 1;
    // Defining a name again replaces the earlier procedure.
    m_procedures[name] = std::move(p);
    return MS::kSuccess;
}

// [global] type $name[[]] [= value]
MStatus Interpreter::declareVariable(const Args& words)
{
    size_t i = 0;
    bool global = false;
    if (words[i].text == "global") {
        global = true;
        ++i;
    }
    if (i >= words.size() || words[i].quoted || !isTypeWord(words[i].text))
        return bad("\"" + MString(words[0].text) + "\": a declaration is [global] type $name [= value]");
    std::string name;
    if (++i >= words.size() || !variableName(words[i], name))
        return bad("a declaration needs a $name");
    Value value;
    // variableName has already cut the brackets from name, so the array mark is read from the
    // original word.
    value.array = words[i].text.size() > 2 && words[i].text.compare(words[i].text.size() - 2, 2, "[]") == 0;
    if (!value.array)
        value.items.emplace_back();
    if (++i < words.size()) {
        // For "int $x = 5", i is 2 here and there are four words, so i + 2 matches exactly; any
        // further word is refused.
        if (words[i].quoted || words[i].text != "=" || i + 2 != words.size())
            return bad("declaration of " + MString(name) + ": one value after '=' expected");
        const MStatus st = assignValue(name, words[i + 1], value);
        if (!st)
            return st;
    }
    // The table is chosen only after the value's command has run, because that command may call
    // procedures that push and pop frames. Outside a procedure, a plain declaration is global as
    // well.
    auto& table = global || m_frames.empty() ? m_globals : m_frames.back().locals;
    // A global declared again keeps its value unless a new one is given.
    if (i < words.size() || !table.count(name))
        table[name] = value;
    return MS::kSuccess;
}

// $name = value
MStatus Interpreter::assignVariable(const Args& words)
{
    std::string name;
    if (!variableName(words[0], name) || words.size() != 3 || words[1].quoted || words[1].text != "=")
        return bad("\"" + MString(words[0].text) + "\": an assignment is $name = value");
    Value* target = nullptr;
    if (!m_frames.empty() && m_frames.back().locals.count(name))
        target = &m_frames.back().locals[name];
    else if (m_globals.count(name))
        target = &m_globals[name];
    else
        return bad("\"" + MString(name) + "\" is an undeclared variable");
    Value value;
    // The variable keeps the kind it was declared with, which decides how many words assignValue
    // accepts.
    value.array = target->array;
    const MStatus st = assignValue(name, words[2], value);
    if (!st)
        return st;
    // The target is looked up again: the value's command may have declared variables.
    if (!m_frames.empty() && m_frames.back().locals.count(name))
        m_frames.back().locals[name] = std::move(value);
    else
        m_globals[name] = std::move(value);
    return MS::kSuccess;
}

// The value of one word for a variable: an array takes every word the value
// gives (an array variable's elements, a command's result words); any other
// variable takes one word.
MStatus Interpreter::assignValue(const std::string& name, const ScriptWord& word, Value& value)
{
    Args given;
    const MStatus st = substitute(Args{word}, given);
    if (!st)
        return st;
    value.items.clear();
    if (value.array) {
        for (const ScriptWord& w : given)
            value.items.push_back(w.text);
        return MS::kSuccess;
    }
    // A command giving three words fails here for a single variable; one giving none stores an
    // empty string.
    if (given.size() > 1)
        return bad("\"" + MString(name) + "\" holds one value; " + MString(std::to_string(given.size())) + " given");
    value.items.push_back(given.empty() ? std::string() : given[0].text);
    return MS::kSuccess;
}

MStatus Interpreter::doReturn(const Args& words)
{
    if (m_frames.empty())
        return bad("return: outside a procedure");
    Args value;
    const MStatus st = substitute(words, value);
    if (!st)
        return st;
    if (value.size() > 1)
        return bad("return: one value expected");
    Frame& f = m_frames.back();
    // Returning only marks the frame and leaves the value there; callProcedure collects it once
    // the body's run has ended.
    f.returning = true;
    f.returned.clear();
    if (!value.empty()) {
        f.returned.kind = CommandResult::Kind::String;
        f.returned.strings = {MString(value[0].text)};
    }
    return MS::kSuccess;
}

MStatus Interpreter::callProcedure(const MString& name, const Procedure& proc, const Args& args, CommandResult& result)
{
    std::vector<MString> values = wordTexts(args);
    MString text = name;
    for (const MString& v : values)
        text += " " + v;
    // The call is recorded before the argument count is checked, so a call that then fails is
    // recorded too.
    recordUiCall(name, values, text);
    if (proc.anyArguments)
        return MS::kSuccess;
    if (args.size() != proc.params.size())
        return bad("Wrong number of arguments on call to " + name + ": " + MString(std::to_string(proc.params.size())) +
                   " expected, " + MString(std::to_string(args.size())) + " given");
    Frame frame;
    for (size_t k = 0; k < args.size(); ++k)
        frame.locals[proc.params[k]] = Value{{args[k].text}, false};
    // The frame is pushed only once its parameters are filled in. Nothing returns between here and
    // the pop, so a failing body also leaves the stack as it was.
    m_frames.push_back(std::move(frame));
    const int line = m_line;
    CommandResult last;
    const MStatus st = runText(proc.body, proc.origin, proc.bodyLine, last);
    m_line = line;
    // Only an explicit return gives a result; that of the body's last statement is dropped. It
    // must be copied before the pop destroys the frame.
    result = m_frames.back().returning ? m_frames.back().returned : CommandResult();
    m_frames.pop_back();
    return st;
}

}  // namespace zykhost
