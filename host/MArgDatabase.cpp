/*
 * Parses a command's words against an MSyntax once, in the constructor, and lets the getters read
 * the result. Words are taken left to right: flags and their arguments go to m_uses, other words
 * to m_objects; the objects are then resolved and counted as the syntax asks. The first error is
 * kept in m_status and skips the remaining phases. The flag getters don't consult m_status, so
 * callers should check it first: after a failed parse they still answer from the flags stored
 * before the error.
 */
#include "host/MArgDatabase.h"

#include "host/core/HostScene.h"

#include <cctype>

namespace {

bool looksLikeFlag(const MString& word)
{
    // A letter must follow the dash, so "-5", "-.5" and a lone "-" are not flags. The cast is
    // needed because isalpha is undefined for negative char values.
    const std::string& s = word.str();
    return s.size() >= 2 && s[0] == '-' && std::isalpha(static_cast<unsigned char>(s[1]));
}

MString withDash(const char* flag)
{
    if (!flag)
        return MString();
    // Lets callers name a flag either way: "r" and "-r" both become "-r", the form compared with
    // the syntax's names.
    return flag[0] == '-' ? MString(flag) : "-" + MString(flag);
}

// Ignores case, and leaves out unchanged when the word is not one of the listed spellings.
bool parseBool(const MString& word, bool& out)
{
    const MString s = word.toLowerCase();
    if (s == "true" || s == "on" || s == "yes" || s == "1") {
        out = true;
        return true;
    }
    if (s == "false" || s == "off" || s == "no" || s == "0") {
        out = false;
        return true;
    }
    return false;
}

const char* typeName(MSyntax::MArgType t)
{
    switch (t) {
    case MSyntax::kBoolean: return "a boolean";
    case MSyntax::kLong: return "an integer";
    case MSyntax::kUnsigned: return "an unsigned integer";
    case MSyntax::kDouble: return "a number";
    case MSyntax::kTime: return "a time";
    case MSyntax::kSelectionItem: return "an object name";
    default: return "a string";
    }
}

// Checks that a word can be read as the declared type, before it is stored. A time is checked as a
// plain number because its unit is only applied when it is read.
bool wordFits(MSyntax::MArgType t, const MString& word)
{
    bool b = false;
    switch (t) {
    case MSyntax::kBoolean: return parseBool(word, b);
    case MSyntax::kLong: return word.isInt();
    case MSyntax::kUnsigned: return word.isInt() && word.asInt() >= 0;
    case MSyntax::kDouble:
    case MSyntax::kTime: return word.isDouble();
    case MSyntax::kSelectionItem: {
        // Adding to a throwaway list tests the name, so the object must already exist when the
        // command is parsed.
        MSelectionList probe;
        return static_cast<bool>(probe.add(word));
    }
    default: return true;
    }
}

}  // namespace

MStatus MArgDatabase::fail(const MString& message)
{
    // Setting m_status also ends the constructor's word loop, whose condition tests it.
    m_status = MStatus(MS::kInvalidParameter, message);
    return m_status;
}

MArgDatabase::MArgDatabase(const MSyntax& syntax, const MArgList& args, MStatus* status) : m_syntax(syntax)
{
    m_status = MS::kSuccess;
    const unsigned int n = args.length();
    for (unsigned int i = 0; i < n && m_status; ++i) {
        const MString word = args.asString(i);
        if (!looksLikeFlag(word)) {
            m_objects.push_back(word);
            continue;
        }
        // Tested before the syntax lookup, so while query or edit is enabled these spellings take
        // precedence over a declared flag of the same name. When disabled, they are looked up like
        // any other flag.
        if (m_syntax.queryEnabled() && (word == "-q" || word == "-query")) {
            m_query = true;
            continue;
        }
        if (m_syntax.editEnabled() && (word == "-e" || word == "-edit")) {
            m_edit = true;
            continue;
        }
        // Flags below were filled in by pointer into our own copy of the syntax.
        const MSyntax::Flag* flag = m_syntax.findFlag(word);
        if (!flag) {
            fail("Invalid flag '" + word + "'");
            break;
        }
        Use use{flag, {}};
        // Consumes one word per declared argument, even if it looks like a flag. If "-t" takes one
        // number, "-t -5 ball" stores "-5" with the flag, and the outer loop resumes at "ball",
        // which becomes an object.
        for (MSyntax::MArgType t : flag->args) {
            if (i + 1 >= n) {
                fail("Flag '" + word + "' must be passed " + MString(typeName(t)) + " argument");
                break;
            }
            const MString arg = args.asString(++i);
            if (!wordFits(t, arg)) {
                fail("Flag '" + word + "' must be passed " + MString(typeName(t)) + " argument, not '" + arg + "'");
                break;
            }
            use.words.push_back(arg);
        }
        // A use is stored only when all its arguments passed, so each stored use has exactly as
        // many words as its flag declares.
        if (m_status)
            m_uses.push_back(std::move(use));
    }
    // Objects wait until all words are read, since they may stand before, between or after the
    // flags.
    if (m_status) {
        switch (m_syntax.objectFormat()) {
        case MSyntax::kNone:
            if (!m_objects.empty())
                fail("Unexpected argument '" + m_objects.front() + "'");
            break;
        case MSyntax::kSelectionList:
            for (const MString& name : m_objects) {
                const MStatus st = m_objectList.add(name);
                if (!st) {
                    fail(st.description());
                    break;
                }
            }
            // The current selection stands in only when no object was named. It goes to
            // m_objectList, so the count limits below apply to it too.
            if (m_status && m_objects.empty() && m_syntax.usesSelectionAsDefault())
                m_objectList.setItems(zykhost::HostScene::instance().selection().liveActive());
            break;
        case MSyntax::kStringObjects: break;
        }
    }
    if (m_status && m_syntax.objectFormat() != MSyntax::kNone) {
        // Selection lists are counted by resolved entries, string objects by words. With a minimum
        // of 1, no names and an empty default selection, the parse fails with "0 given, at least 1
        // needed".
        const size_t count =
            m_syntax.objectFormat() == MSyntax::kSelectionList ? m_objectList.length() : m_objects.size();
        if (count < m_syntax.minObjects())
            fail("Too few objects: " + MString(std::to_string(count)) + " given, at least " +
                 MString(std::to_string(m_syntax.minObjects())) + " needed");
        else if (count > m_syntax.maxObjects())
            fail("Too many objects: " + MString(std::to_string(count)) + " given, at most " +
                 MString(std::to_string(m_syntax.maxObjects())) + " allowed");
    }
    setStatus(status, m_status);
}

bool MArgDatabase::isFlagSet(const char* flag, MStatus* status) const
{
    // Asking about a flag the syntax doesn't know is no error; it simply reads as not set.
    setStatus(status, MS::kSuccess);
    return numberOfFlagUses(flag) > 0;
}

unsigned int MArgDatabase::numberOfFlagUses(const char* flag) const
{
    const MString name = withDash(flag);
    unsigned int count = 0;
    // Either name matches, whichever one the user typed, because the use points to the flag's
    // declaration and doesn't keep the typed word.
    for (const Use& u : m_uses)
        if (u.flag->shortName == name || u.flag->longName == name)
            ++count;
    return count;
}

// Finds the first use of a flag and checks that it has an argument at index, so getters can index
// words directly when the result is not null. The index counts arguments within that use, not
// repeated uses. On failure st says whether the flag or the argument was absent.
const MArgDatabase::Use* MArgDatabase::firstUse(const char* flag, unsigned int index, MStatus& st) const
{
    const MString name = withDash(flag);
    for (const Use& u : m_uses) {
        if (u.flag->shortName != name && u.flag->longName != name)
            continue;
        if (index >= u.words.size()) {
            st = MStatus(MS::kInvalidParameter, "flag " + name + " has no argument " + MString(std::to_string(index)));
            return nullptr;
        }
        st = MS::kSuccess;
        return &u;
    }
    st = MStatus(MS::kInvalidParameter, "flag " + name + " is not set");
    return nullptr;
}

MStatus MArgDatabase::getFlagArgument(const char* flag, unsigned int index, bool& value) const
{
    MStatus st;
    if (const Use* u = firstUse(flag, index, st))
        parseBool(u->words[index], value);
    return st;
}

MStatus MArgDatabase::getFlagArgument(const char* flag, unsigned int index, int& value) const
{
    MStatus st;
    if (const Use* u = firstUse(flag, index, st)) {
        const MString& w = u->words[index];
        if (!w.isDouble())
            return MStatus(MS::kInvalidParameter, "argument '" + w + "' is not a number");
        const double d = w.asDouble();
        // Must come before the cast, because converting a double outside the int range is
        // undefined. The bounds let "2147483647.5" through, which truncates to 2147483647, and
        // refuse "2147483648.0".
        if (!w.isInt() && (d < -2147483648.0 || d >= 2147483648.0))
            return MStatus(MS::kInvalidParameter, "argument '" + w + "' is out of the integer range");
        // Words that aren't integers lose their fraction towards zero: "3.7" gives 3 and "-3.7"
        // gives -3.
        value = w.isInt() ? w.asInt() : static_cast<int>(d);
    }
    return st;
}

MStatus MArgDatabase::getFlagArgument(const char* flag, unsigned int index, unsigned int& value) const
{
    int v = 0;
    // Shares the int getter's checks and truncation; value is untouched on failure.
    const MStatus st = getFlagArgument(flag, index, v);
    if (st)
        value = static_cast<unsigned int>(v);
    return st;
}

MStatus MArgDatabase::getFlagArgument(const char* flag, unsigned int index, double& value) const
{
    MStatus st;
    if (const Use* u = firstUse(flag, index, st)) {
        const MString& w = u->words[index];
        if (!w.isDouble())
            return MStatus(MS::kInvalidParameter, "argument '" + w + "' is not a number");
        value = w.asDouble();
    }
    return st;
}

MStatus MArgDatabase::getFlagArgument(const char* flag, unsigned int index, MString& value) const
{
    MStatus st;
    if (const Use* u = firstUse(flag, index, st))
        value = u->words[index];
    return st;
}

MStatus MArgDatabase::getFlagArgument(const char* flag, unsigned int index, MTime& value) const
{
    double v = 0.0;
    const MStatus st = getFlagArgument(flag, index, v);
    // The number is taken in the UI unit in force at this call, not at parse time.
    if (st)
        value = MTime(v, MTime::uiUnit());
    return st;
}

MStatus MArgDatabase::getFlagArgument(const char* flag, unsigned int index, MSelectionList& value) const
{
    MStatus st;
    if (const Use* u = firstUse(flag, index, st))
        return value.add(u->words[index]);
    return st;
}

MStatus MArgDatabase::getFlagArgumentList(const char* flag, unsigned int use, MStringArray& words) const
{
    words.clear();
    const MString name = withDash(flag);
    unsigned int seen = 0;
    for (const Use& u : m_uses) {
        if (u.flag->shortName != name && u.flag->longName != name)
            continue;
        // Counts only uses of this flag: for "-r 1 -s 5 -r 2", use 1 of "r" gives "2". The output
        // was cleared above, so it stays empty when there is no such use.
        if (seen++ != use)
            continue;
        for (const MString& w : u.words)
            words.append(w);
        return MS::kSuccess;
    }
    return MStatus(MS::kInvalidParameter, "flag " + name + " is not used that often");
}

MStatus MArgDatabase::getObjects(MSelectionList& list) const
{
    if (!m_status)
        return m_status;
    // These objects were resolved during parsing and may be the default selection. In the other
    // formats the names are looked up now, and a failing name leaves the earlier ones in the list.
    if (m_syntax.objectFormat() == MSyntax::kSelectionList) {
        list = m_objectList;
        return MS::kSuccess;
    }
    list.clear();
    for (const MString& name : m_objects) {
        const MStatus st = list.add(name);
        if (!st)
            return st;
    }
    return MS::kSuccess;
}

MStatus MArgDatabase::getObjects(MStringArray& names) const
{
    // Gives the words as typed, so a default selection doesn't appear here. The names are filled
    // in even when the returned status reports a failed parse.
    names.clear();
    for (const MString& name : m_objects)
        names.append(name);
    return m_status;
}
