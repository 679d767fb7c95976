/*
 * Checks node names and turns outside text into legal ones in a single pass over the characters.
 * Both scans carry a flag telling whether the next character opens a part, because a digit is
 * legal everywhere but there. No state is kept between calls.
 */
#include "host/core/NodeNames.h"

namespace zykhost {

namespace {

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

bool isValidNodeName(const std::string& name)
{
    if (name.empty())
        return false;
    bool partStart = true;
    for (char c : name) {
        if (c == ':') {
            if (partStart)
                return false;  // an empty part
            partStart = true;
            continue;
        }
        if (partStart ? !isLetter(c) : !(isLetter(c) || isDigit(c)))
            return false;
        partStart = false;
    }
    // After a trailing ':' the flag is still set, so "a:" is refused.
    return !partStart;
}

MStatus checkNodeName(const MString& name)
{
    if (isValidNodeName(name.str()))
        return MS::kSuccess;
    if (name.isEmpty())
        return MStatus(MS::kInvalidParameter, "a node name cannot be empty");
    return MStatus(MS::kInvalidParameter, "'" + name +
                                              "' is not a valid node name: a name starts with a letter or '_' "
                                              "and holds only letters, digits and '_' (':' separates namespaces)");
}

std::string legalNodeName(const std::string& text, const std::string& fallback)
{
    std::string out;
    bool partStart = true;
    for (char c : text) {
        // A ':' that would leave an empty part falls through and becomes '_': "a::b" gives "a:_b".
        if (c == ':' && !partStart) {
            out += c;
            partStart = true;
            continue;
        }
        const char k = isLetter(c) || isDigit(c) ? c : '_';
        // "3d" gives "_3d", while "Cube.001" gives "Cube_001".
        if (partStart && isDigit(k))
            out += '_';
        out += k;
        partStart = false;
    }
    // At most one ':' can end the text here, as a second one in a row has become '_'.
    if (!out.empty() && out.back() == ':')
        out.pop_back();
    return out.empty() ? fallback : out;
}

}  // namespace zykhost
