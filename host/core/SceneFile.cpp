/*
 * Turns the scene into line-based text and rebuilds a scene from such text. Reading runs in
 * stages: parse fills a ParsedScene from the lines, check tests it against the node types and the
 * registered codecs, and only then does open clear the scene and build it up pass by pass. A file
 * that parse or check refuses therefore leaves the current scene alone. The codec list is shared
 * by writing, checking and rebuilding, and its order matters to both directions. The helpers come
 * in pairs that must change together: quote with splitLine, plugText with parsePlugText, writeSpec
 * with readSpec.
 */
#include "host/core/SceneFile.h"

#include "host/MFnDependencyNode.h"
#include "host/core/HostScene.h"
#include "host/core/NodeNames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace zykhost {

namespace {

// Both the first line written and the exact text parse demands of the first line; changing it
// makes files saved earlier unreadable.
constexpr const char* kHeader = "zykscene 1";

// The list is built on first use, so codecs can be registered from static initialisers of other
// source files whatever their order.
std::vector<SceneFile::DataCodec>& codecs()
{
    static std::vector<SceneFile::DataCodec> list;
    return list;
}

// Line breaks are escaped because parse reads a record per line; a raw one inside a name or
// payload would cut the record in two. For example, a"b becomes "a\"b". Other characters pass
// through unchanged, and splitLine undoes the escapes.
std::string quote(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out + "\"";
}

// Seventeen significant digits bring a double back exactly when it is read again. The longest
// result is 24 characters, well within the buffer.
std::string number(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Reads the words of one line: quoted strings (escapes resolved) and bare words.
bool splitLine(const std::string& line, std::vector<std::string>& out)
{
    // The vector is reused from line to line by parse, so the words of the previous line must go
    // first.
    out.clear();
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::string w;
        // A quoted word may be empty: "" still gives one word, which keeps the word counts that
        // parse tests correct for empty texts.
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // A backslash takes the next character with it, so an escaped quote does not close
                // the string. Only n and r have a special meaning; any other character stands for
                // itself. A backslash at the very end of the line is kept, but the string is then
                // unclosed and refused.
                if (c == '\\' && i < line.size()) {
                    const char e = line[i++];
                    c = e == 'n' ? '\n' : e == 'r' ? '\r' : e;
                }
                w += c;
            }
            if (!closed)
                return false;
        } else {
            // A bare word runs to the next space; a quote inside it is an ordinary character.
            while (i < line.size() && line[i] != ' ')
                w += line[i++];
        }
        out.push_back(w);
    }
    return true;
}

// A finite number; NaN, infinities and numbers too large for a double are
// refused.
bool toDouble(const std::string& s, double& v)
{
    // strtod consumes nothing of an empty string and leaves end on the terminator, which would
    // pass the test below as the number 0.
    if (s.empty())
        return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    // The whole word must be consumed, so "12x" fails. A number such as 1e999 comes back from
    // strtod as infinity and fails the finiteness test.
    return end && *end == '\0' && std::isfinite(v);
}

// A whole number that an int holds.
bool toInt(const std::string& s, int& v)
{
    double d = 0.0;
    // The range is tested before the cast below, since casting a double outside the range of int
    // is undefined. "7" and "7.0" both give 7; "7.5" and "2147483648" are refused.
    if (!toDouble(s, d) || d < -2147483648.0 || d > 2147483647.0 || d != std::trunc(d))
        return false;
    v = static_cast<int>(d);
    return true;
}

// "parent[2].child" for a storage key: the attribute chain from the top,
// with the key's indices given to the array attributes in order.
std::string plugText(const PlugKey& key)
{
    // The key holds only the innermost attribute, so the chain is gathered by climbing the parents
    // and putting each one in front.
    std::vector<const AttributeDef*> chain;
    for (const AttributeDef* a = key.attr; a; a = a->parent)
        chain.insert(chain.begin(), a);
    std::string out;
    size_t next = 0;
    for (const AttributeDef* a : chain) {
        if (!out.empty())
            out += '.';
        out += a->longName.str();
        // Indices are used up by the array attributes from the top down. With the indices {2} and
        // an array parent this gives "parent[2].child"; an array for which no index is left is
        // written without brackets and stands for the array as a whole.
        if (a->array && next < key.indices.size())
            out += "[" + std::to_string(key.indices[next++]) + "]";
    }
    return out;
}

// Parses "parent[2].child" with `top` finding the first attribute by name.
template <class FindTop>
bool parsePlugText(const FindTop& top, const std::string& text, PlugKey& key)
{
    // Emptied first, so nothing of an earlier use of the key survives. On failure it may still
    // hold the segments read so far, and callers must not use it then.
    key = PlugKey();
    const AttributeDef* previous = nullptr;
    std::istringstream in(text);
    for (std::string seg; std::getline(in, seg, '.');) {
        std::string name = seg;
        // -1 means that the segment has no brackets, since a written index is 0 or more.
        int index = -1;
        const size_t open = seg.find('[');
        if (open != std::string::npos) {
            // For "parent[2]" the bracket is at 6 and the length 9, so one character from position
            // 7 is read: "2". Empty brackets give an empty string, which toInt refuses.
            if (seg.back() != ']' || !toInt(seg.substr(open + 1, seg.size() - open - 2), index) || index < 0)
                return false;
            name = seg.substr(0, open);
        }
        const AttributeDef* attr = nullptr;
        // Only the first segment goes through top; each later one is looked up by long name among
        // the children of the attribute before it, matching what plugText writes.
        if (previous) {
            for (const auto& c : previous->children)
                if (c->longName == MString(name))
                    attr = c.get();
        } else {
            attr = top(name);
        }
        // An index on an attribute that is no array is refused. An array without an index is
        // accepted, as plugText writes one for a whole array.
        if (!attr || (index >= 0 && !attr->array))
            return false;
        if (index >= 0)
            key.indices.push_back(static_cast<unsigned int>(index));
        key.attr = attr;
        previous = attr;
    }
    // An empty text yields no segment at all and ends here with no attribute.
    return key.attr != nullptr;
}

// Resolves against a live node, so the key points at the attribute definitions that node really
// uses. parseEntryPlug does the same for a node that is still only described by the file.
bool parsePlugText(const NodeRecord& node, const std::string& text, PlugKey& key)
{
    return parsePlugText([&](const std::string& name) { return node.findAttribute(MString(name)); }, text, key);
}

// Attribute descriptions of dynamic attributes: the fields that define it,
// children in brackets.
void writeSpec(std::ostream& out, const AttributeDef& a)
{
    // The order of these fields is the format: readSpec takes them back by position, with no names
    // to go by. The flags are streamed as 0 or 1.
    out << quote(a.longName.str()) << ' ' << quote(a.shortName.str()) << ' ' << static_cast<int>(a.kind) << ' '
        << a.numericType << ' ' << a.unitType << ' ' << a.dataType << ' ' << a.components << ' ' << a.keyable << ' '
        << a.hidden << ' ' << a.storable << ' ' << a.connectable << ' ' << a.array << ' ' << a.hasMin << ' '
        << a.hasMax;
    // Minimum, maximum and default are interleaved per component, and all three components are
    // written even when the attribute has fewer.
    for (int i = 0; i < 3; ++i)
        out << ' ' << number(a.minValue[i]) << ' ' << number(a.maxValue[i]) << ' ' << number(a.defaultValue.num[i]);
    out << ' ' << quote(a.defaultValue.text.str()) << ' ' << a.enumFields.size();
    for (const auto& f : a.enumFields)
        out << ' ' << quote(f.first.str()) << ' ' << f.second;
    // The count written ahead of the children tells readSpec where the list ends; each child is a
    // full description in turn, nested to any depth.
    out << ' ' << a.children.size();
    for (const auto& c : a.children) {
        out << ' ';
        writeSpec(out, *c);
    }
}

// True when the node already has a dynamic attribute of the same names, kind
// and types as the saved description.
bool hasSameDynamicAttribute(const NodeRecord& node, const AttributeDef& saved)
{
    // The first attribute with the long name decides. If its other fields differ the answer is
    // false, and open goes on to add the saved one, reporting the failure if that is refused.
    for (const auto& a : node.dynamicAttributes)
        if (a->longName == saved.longName)
            return a->shortName == saved.shortName && a->kind == saved.kind && a->numericType == saved.numericType &&
                   a->dataType == saved.dataType && a->array == saved.array &&
                   a->children.size() == saved.children.size();
    return false;
}

// Reads one description starting at word i and leaves i just past it. The recursion for children
// shares the same cursor, so the caller can compare i with the word count to find surplus words.
// out is set only on success.
bool readSpec(const std::vector<std::string>& w, size_t& i, std::shared_ptr<AttributeDef>& out)
{
    auto a = std::make_shared<AttributeDef>();
    // Every read goes through this bounds test, so a line that stops short fails instead of
    // running past the words.
    auto next = [&](std::string& s) {
        if (i >= w.size())
            return false;
        s = w[i++];
        return true;
    };
    auto nextInt = [&](int& v) {
        std::string s;
        return next(s) && toInt(s, v);
    };
    auto nextDouble = [&](double& v) {
        std::string s;
        return next(s) && toDouble(s, v);
    };
    std::string ln, sn, text;
    int kind = 0, flags[7] = {};
    // The kind is limited to 0 to 4 before it is cast to AttrKind below, so no value outside that
    // range gets into the enumeration.
    if (!next(ln) || !next(sn) || !nextInt(kind) || kind < 0 || kind > 4 || !nextInt(a->numericType) ||
        !nextInt(a->unitType) || !nextInt(a->dataType) || !nextInt(a->components))
        return false;
    // Same order as in writeSpec: keyable, hidden, storable, connectable, array, hasMin, hasMax.
    // Any non-zero number counts as set.
    for (int& f : flags)
        if (!nextInt(f))
            return false;
    for (int k = 0; k < 3; ++k)
        if (!nextDouble(a->minValue[k]) || !nextDouble(a->maxValue[k]) || !nextDouble(a->defaultValue.num[k]))
            return false;
    int fields = 0;
    // A negative count is refused; one larger than the line can supply fails at the first missing
    // word.
    if (!next(text) || !nextInt(fields) || fields < 0)
        return false;
    for (int f = 0; f < fields; ++f) {
        std::string name;
        int value = 0;
        if (!next(name) || !nextInt(value))
            return false;
        a->enumFields.emplace_back(MString(name), static_cast<short>(value));
    }
    a->longName = MString(ln);
    a->shortName = MString(sn);
    a->kind = static_cast<AttrKind>(kind);
    a->keyable = flags[0];
    a->hidden = flags[1];
    a->storable = flags[2];
    a->connectable = flags[3];
    a->array = flags[4];
    a->hasMin = flags[5];
    a->hasMax = flags[6];
    a->defaultValue.text = MString(text);
    int children = 0;
    if (!nextInt(children) || children < 0 || children > 16)
        return false;
    for (int c = 0; c < children; ++c) {
        std::shared_ptr<AttributeDef> child;
        if (!readSpec(w, i, child))
            return false;
        // A plain pointer back to the parent, which plugText climbs. It stays valid while the
        // parent lives, and the parent owns the child through its children list.
        child->parent = a.get();
        child->childIndex = c;
        a->children.push_back(child);
    }
    out = a;
    return true;
}

// One node line and the lines that follow it up to the next node. Everything is still text or
// detached data here, tied to no scene node; the line numbers are kept for the messages of check.
struct NodeEntry {
    std::string type, name;
    bool locked = false;
    std::vector<std::string> parents;
    std::vector<std::pair<std::string, int>> lockedPlugs;  // plug text, line
    std::vector<std::shared_ptr<AttributeDef>> dynamics;
    // A stored plug value. codec and payload stay empty when the line has no data part, and an
    // empty codec is what later code tests for.
    struct ValueEntry {
        std::string plug;
        Value value;
        std::string codec, payload;
        int line = 0;
    };
    std::vector<ValueEntry> values;
    // Extra state of a whole node. check fills decoded, and open applies that same object without
    // decoding the payload again.
    struct StateEntry {
        std::string codec, payload;
        MObject decoded;
        int line = 0;
    };
    std::vector<StateEntry> states;
    int line = 0;
};

// Both ends as the texts of the file; nodes are found by name and plugs parsed only once all lines
// have been read, so connections may name nodes that come later.
struct ConnectionEntry {
    std::string srcNode, srcPlug, dstNode, dstPlug;
    int line = 0;
};

// The result of parse, and the only thing passed on to check and open. The three times are
// current, start and end of playback, all in the one unit; the defaults apply when the file has no
// time line.
struct ParsedScene {
    double time[3] = {1.0, 1.0, 120.0};
    int unit = MTime::kFilm;
    std::vector<NodeEntry> nodes;
    std::vector<ConnectionEntry> connections;
};

MStatus bad(int line, const std::string& what)
{
    return MStatus(MS::kFailure, MString(("scene file line " + std::to_string(line) + ": " + what).c_str()));
}

MStatus parse(std::istream& in, ParsedScene& scene)
{
    std::string line;
    int n = 0;
    // The comparison is exact, so a trailing space or carriage return is enough to have the file
    // refused.
    if (!std::getline(in, line) || line != kHeader)
        return bad(1, "not a scene file of this host");
    ++n;
    bool ended = false;
    std::vector<std::string> w;
    while (std::getline(in, line)) {
        ++n;
        if (line.empty())
            continue;
        // Empty lines are skipped before this test, so they may follow the end line while anything
        // else may not.
        if (ended)
            return bad(n, "text after the end of the scene");
        if (!splitLine(line, w) || w.empty())
            return bad(n, "unterminated string");
        const std::string& tag = w[0];
        if (tag == "end" && w.size() == 1) {
            ended = true;
        } else if (tag == "time" && w.size() == 5) {
            for (int k = 0; k < 3; ++k)
                if (!toDouble(w[k + 1], scene.time[k]))
                    return bad(n, "bad time \"" + w[k + 1] + "\"");
            // kInvalid and kLast are the exclusive bounds, so the cast to MTime::Unit in open gets
            // a value between them.
            if (!toInt(w[4], scene.unit) || scene.unit <= MTime::kInvalid || scene.unit >= MTime::kLast)
                return bad(n, "bad time unit \"" + w[4] + "\"");
            if (scene.time[2] < scene.time[1])
                return bad(n, "the playback range ends before it starts");
        } else if (tag == "node" && w.size() == 4) {
            NodeEntry e;
            e.type = w[1];
            e.name = w[2];
            // The lock is compared as text, so only the exact words 0 and 1 pass, not "1.0" or
            // "01".
            if (w[3] != "0" && w[3] != "1")
                return bad(n, "bad lock \"" + w[3] + "\"");
            e.locked = w[3] == "1";
            e.line = n;
            if (e.name.empty())
                return bad(n, "a node without a name");
            if (!isValidNodeName(e.name))
                return bad(n, checkNodeName(MString(e.name)).description().str());
            // From here on, parent, dynamic, value, state and lock lines belong to this node until
            // the next node line; they all go to nodes.back().
            scene.nodes.push_back(std::move(e));
        } else if (scene.nodes.empty() &&
                   (tag == "parent" || tag == "dynamic" || tag == "value" || tag == "state" || tag == "lock")) {
            // Has to stand ahead of the branches below, which call back() on the node list and
            // need it not to be empty.
            return bad(n, tag + " before any node");
        } else if (tag == "parent" && w.size() == 2) {
            scene.nodes.back().parents.push_back(w[1]);
        } else if (tag == "dynamic") {
            size_t i = 1;
            std::shared_ptr<AttributeDef> attrSpec;
            // i starts at 1 to skip the tag. Words left over after a complete description are
            // refused as well.
            if (!readSpec(w, i, attrSpec) || i != w.size())
                return bad(n, "bad attribute description");
            // The word counts are the tag, plug, three numbers and text (6), and then the word
            // data, codec name and payload (9).
            scene.nodes.back().dynamics.push_back(attrSpec);
        } else if (tag == "value" && (w.size() == 6 || w.size() == 9)) {
            NodeEntry::ValueEntry v;
            v.plug = w[1];
            v.line = n;
            for (int k = 0; k < 3; ++k)
                if (!toDouble(w[k + 2], v.value.num[k]))
                    return bad(n, "bad number \"" + w[k + 2] + "\" (numbers are finite)");
            v.value.text = MString(w[5]);
            if (w.size() == 9) {
                if (w[6] != "data")
                    return bad(n, "bad value");
                v.codec = w[7];
                v.payload = w[8];
            }
            scene.nodes.back().values.push_back(std::move(v));
        } else if (tag == "lock" && w.size() == 2) {
            scene.nodes.back().lockedPlugs.emplace_back(w[1], n);
        } else if (tag == "state" && w.size() == 3) {
            // decoded stays null until check reads the payload.
            scene.nodes.back().states.push_back({w[1], w[2], MObject(), n});
        } else if (tag == "connect" && w.size() == 5) {
            scene.connections.push_back({w[1], w[2], w[3], w[4], n});
        } else {
            return bad(n, "unknown or incomplete line \"" + tag + "\"");
        }
    }
    // write puts the end line last, so a file cut off on the way lacks it and is refused here.
    if (!ended)
        return bad(n, "the file ends early (no end line)");
    return MS::kSuccess;
}

// A top-level attribute of a node of the file by name: its type's, then its
// dynamic attributes'.
const AttributeDef* findEntryAttribute(const NodeType& type, const NodeEntry& e, const std::string& name)
{
    // The type's own attributes win over a dynamic one of the same name.
    if (const AttributeDef* a = type.findAttribute(MString(name)))
        return a;
    for (const auto& d : e.dynamics)
        if (d->matchesName(MString(name)))
            return d.get();
    return nullptr;
}

// The plug a text names on a node of the file, by the node's type and its
// dynamic attributes.
bool parseEntryPlug(const NodeEntry& e, const std::string& text, PlugKey& key)
{
    // The type is looked up again by name. check has already refused unknown types when this is
    // called for connections, so a false then points at the plug text.
    auto type = HostScene::instance().types().find(MString(e.type));
    if (!type)
        return false;
    auto findTop = [&](const std::string& name) { return findEntryAttribute(*type, e, name); };
    return parsePlugText(findTop, text, key);
}

// Checks what can be checked before the scene is touched: node types,
// unique names, parents, value plugs against type and dynamic attributes,
// data codecs (node states are read here), connection ends.
MStatus check(ParsedScene& scene)
{
    HostScene& host = HostScene::instance();
    // Points into scene.nodes, so no node may be added to the scene description while check runs.
    std::unordered_map<std::string, const NodeEntry*> byName;
    for (const NodeEntry& e : scene.nodes) {
        auto type = host.types().find(MString(e.type));
        if (!type)
            return bad(e.line, "unknown node type \"" + e.type + "\"");
        if (!byName.emplace(e.name, &e).second)
            return bad(e.line, "two nodes named \"" + e.name + "\"");
        // Plug texts are checked whole: attribute names, children, indices.
        auto findTop = [&](const std::string& name) { return findEntryAttribute(*type, e, name); };
        auto checkPlug = [&](const std::string& plug, int line, PlugKey& key) {
            if (parsePlugText(findTop, plug, key))
                return MStatus(MS::kSuccess);
            return bad(line, "node \"" + e.name + "\" has no plug \"" + plug + "\"");
        };
        for (const auto& [plug, line] : e.lockedPlugs) {
            PlugKey key;
            if (const MStatus st = checkPlug(plug, line, key); !st)
                return st;
        }
        for (const auto& v : e.values) {
            PlugKey key;
            if (const MStatus st = checkPlug(v.plug, v.line, key); !st)
                return st;
            // A number a float attribute cannot hold would be stored as an
            // infinity, and the scene could not be saved again.
            if (key.attr && key.attr->isSinglePrecision())
                for (double x : v.value.num)
                    if (std::fabs(x) > std::numeric_limits<float>::max())
                        return bad(v.line,
                                   "number " + number(x) + " is too large for the float plug \"" + v.plug + "\"");
            if (v.codec.empty())
                continue;
            // The pointer goes into the shared codec list and must not be kept past a
            // registration, which can move the entries. A codec without decode can write but is no
            // reader.
            const SceneFile::DataCodec* codec = nullptr;
            for (const auto& c : codecs())
                if (c.name == v.codec && c.decode)
                    codec = &c;
            if (!codec)
                return bad(v.line, "no reader for data of kind \"" + v.codec + "\"");
            // Damaged data is found before the scene is touched.
            MStatus ds;
            // The decoded object is dropped and only the status used; open decodes the payload a
            // second time when it stores the value.
            codec->decode(v.payload, &ds);
            if (!ds)
                return bad(v.line, "damaged " + v.codec + " data: " + ds.description().str());
        }
    }
    // A pass of its own, because checkNode may ask through lookup for the state of any node of the
    // file, and all of them must be decoded by then.
    for (NodeEntry& e : scene.nodes)
        for (auto& s : e.states) {
            const SceneFile::DataCodec* codec = nullptr;
            // A reader of node states needs both functions: decode to read the payload here and
            // applyNode to put the result on the node in open.
            for (const auto& c : codecs())
                if (c.name == s.codec && c.decode && c.applyNode)
                    codec = &c;
            if (!codec)
                return bad(s.line, "no reader for node state of kind \"" + s.codec + "\"");
            MStatus ds;
            s.decoded = codec->decode(s.payload, &ds);
            // A null object is refused even with a good status, as applyNode would have nothing to
            // restore.
            if (!ds || s.decoded.isNull())
                return bad(s.line,
                           "damaged " + s.codec + " data: " + (ds ? std::string("empty") : ds.description().str()));
        }
    // States that must agree with other nodes of the file.
    SceneFile::FileLookup lookup;
    // Gives the decoded state of a node by node name and codec name, or a null object when the
    // file has no such node or state. It holds references to locals of check, so codecs may use it
    // during checkNode but must not keep it.
    lookup.state = [&](const std::string& node, const std::string& codec) {
        const auto it = byName.find(node);
        if (it != byName.end())
            for (const auto& s : it->second->states)
                if (s.codec == codec)
                    return s.decoded;
        return MObject();
    };
    std::unordered_set<std::string> destinations;
    // Filled for all connections before the first checkNode call, so that fed answers for the
    // whole file. Plugs are compared as text, spelled as in the file.
    for (const ConnectionEntry& c : scene.connections)
        destinations.insert(c.dstNode + "." + c.dstPlug);
    lookup.fed = [&](const std::string& node, const std::string& plug) {
        return destinations.count(node + "." + plug) > 0;
    };
    for (const NodeEntry& e : scene.nodes)
        for (const auto& s : e.states)
            for (const auto& c : codecs())
                if (c.name == s.codec && c.checkNode)
                    if (const MStatus st = c.checkNode(s.decoded, lookup); !st)
                        return bad(s.line, s.codec + " data of \"" + e.name + "\": " + st.description().str());
    for (const NodeEntry& e : scene.nodes)
        for (const std::string& p : e.parents)
            if (!byName.count(p))
                return bad(e.line, "parent \"" + p + "\" is not in the file");
    // Connections the graph would refuse are found here too: plugs that do
    // not exist or cannot be joined, and a destination fed twice.
    std::unordered_map<const NodeEntry*, std::vector<PlugKey>> fed;
    // Destinations accepted so far are kept per node in fed, so each new connection is compared
    // only with those into the same node.
    for (const ConnectionEntry& c : scene.connections) {
        const auto src = byName.find(c.srcNode);
        const auto dst = byName.find(c.dstNode);
        if (src == byName.end() || dst == byName.end())
            return bad(c.line, "connection of an unknown node");
        PlugKey sk, dk;
        if (!parseEntryPlug(*src->second, c.srcPlug, sk))
            return bad(c.line, "node \"" + c.srcNode + "\" has no plug \"" + c.srcPlug + "\"");
        if (!parseEntryPlug(*dst->second, c.dstPlug, dk))
            return bad(c.line, "node \"" + c.dstNode + "\" has no plug \"" + c.dstPlug + "\"");
        const std::string what = "connection " + c.srcNode + "." + c.srcPlug + " -> " + c.dstNode + "." + c.dstPlug;
        // Tested first and only for two ends on the same node; overlapping plugs on different
        // nodes are no conflict.
        if (src->second == dst->second && plugsOverlap(sk, dk))
            return bad(c.line, what + ": a plug cannot be connected to itself");
        if (const MStatus st = DependencyGraph::checkConnectionPlugs(sk, dk); !st)
            return bad(c.line, what + ": " + st.description().str());
        std::vector<PlugKey>& into = fed[dst->second];
        // Overlap counts and not just equality, so a second connection is also refused when its
        // plug merely overlaps one already fed.
        for (const PlugKey& key : into)
            if (plugsOverlap(key, dk))
                return bad(c.line, what + ": " + c.dstNode + "." + c.dstPlug + " already has an incoming connection");
        // Recorded only after every test has passed, so the list holds accepted destinations
        // alone.
        into.push_back(dk);
    }
    return MS::kSuccess;
}

// A node's stored values in a fixed order: static attributes in the order
// the type added them, then dynamic ones in the order they were added,
// elements by index. The store itself is ordered by attribute address,
// which differs between runs and between a scene and the same scene opened
// again.
std::vector<std::pair<PlugKey, Value>> storeInWriteOrder(const NodeRecord& node)
{
    // Gives each attribute its place in a walk that numbers a parent before its children. A type
    // with t (children tx, ty) and then v gets t 0, tx 1, ty 2, v 3, and dynamic attributes carry
    // on from 4.
    std::map<const AttributeDef*, size_t> rank;
    size_t next = 0;
    // A lambda cannot name itself, so it is passed to itself as the second argument in order to
    // recurse.
    auto add = [&](const AttributeDef* a, auto& self) -> void {
        rank[a] = next++;
        for (const auto& c : a->children)
            self(c.get(), self);
    };
    if (node.type)
        for (const auto& a : node.type->attributes)
            add(a.get(), add);
    for (const auto& a : node.dynamicAttributes)
        add(a.get(), add);
    const auto rankOf = [&](const AttributeDef* a) {
        const auto it = rank.find(a);
        // An attribute found in neither list gets the final count, one more than the highest rank,
        // and so sorts behind all the known ones.
        return it == rank.end() ? next : it->second;
    };
    std::vector<std::pair<PlugKey, Value>> out(node.store.begin(), node.store.end());
    std::stable_sort(out.begin(), out.end(), [&](const auto& x, const auto& y) {
        const size_t rx = rankOf(x.first.attr), ry = rankOf(y.first.attr);
        // Equal ranks are ordered by index, compared as numbers, so element 2 comes before element
        // 10.
        return rx != ry ? rx < ry : x.first.indices < y.first.indices;
    });
    return out;
}

}  // namespace

void SceneFile::addDataCodec(const DataCodec& codec)
{
    // A codec of a known name is replaced in place and keeps its position. The position counts:
    // write takes the first codec that accepts a value's data, and open restores node states in
    // list order.
    for (auto& c : codecs())
        if (c.name == codec.name) {
            c = codec;
            return;
        }
    codecs().push_back(codec);
}

// Returns the whole file as text and touches no disk. With notFinite given, the first number that
// is NaN or infinite is reported there as "node.plug"; the text is produced all the same, and it
// is for the caller to discard it.
std::string SceneFile::write(std::string* notFinite)
{
    HostScene& host = HostScene::instance();
    std::ostringstream out;
    auto check = [&](double v, const NodeRecord& node, const std::string& what) {
        // Only the first find is kept, since the string is no longer empty after it. The caller
        // must therefore pass an empty string.
        if (notFinite && notFinite->empty() && !std::isfinite(v))
            *notFinite = node.name.str() + "." + what;
    };
    out << kHeader << '\n';
    // The playback range is converted to the unit of the current time, because the line has room
    // for one unit only.
    out << "time " << number(host.currentTime().value()) << ' ' << number(host.minTime().as(host.currentTime().unit()))
        << ' ' << number(host.maxTime().as(host.currentTime().unit())) << ' '
        << static_cast<int>(host.currentTime().unit()) << '\n';
    for (const auto& node : host.graph().nodes()) {
        out << "node " << quote(node->type ? node->type->name.str() : "") << ' ' << quote(node->name.str()) << ' '
            << (node->locked ? 1 : 0) << '\n';
        // Written in the order of dagParents. open creates the node under the first of them when
        // that one already exists, and links the rest afterwards.
        for (const auto& p : node->dagParents)
            if (auto parent = p.lock())
                out << "parent " << quote(parent->name.str()) << '\n';
        for (const auto& d : node->dynamicAttributes) {
            out << "dynamic ";
            writeSpec(out, *d);
            out << '\n';
            for (int k = 0; k < 3; ++k) {
                check(d->minValue[k], *node, d->longName.str() + " (its minimum)");
                check(d->maxValue[k], *node, d->longName.str() + " (its maximum)");
                check(d->defaultValue.num[k], *node, d->longName.str() + " (its default)");
            }
        }
        for (const auto& [key, value] : storeInWriteOrder(*node)) {
            // Message attributes and those not marked storable are left out.
            if (!key.attr || !key.attr->storable || key.attr->kind == AttrKind::Message)
                continue;
            // A computed output of the host's own types is computed again
            // after opening; plug-in nodes keep every storable attribute, as
            // some of their inputs are also outputs of their own computes.
            if (node->isComputed(key.attr) && !(node->type && node->type->owner))
                continue;
            out << "value " << quote(plugText(key));
            for (double v : value.num) {
                check(v, *node, plugText(key));
                out << ' ' << number(v);
            }
            out << ' ' << quote(value.text.str());
            if (!value.data.isNull()) {
                for (const auto& c : codecs()) {
                    // A fresh string for each codec, so one that declines cannot leave part of its
                    // output to the next.
                    std::string payload;
                    if (c.encode && c.encode(value.data, payload)) {
                        out << " data " << quote(c.name) << ' ' << quote(payload);
                        // At most one data part per value: the line format has room for a single
                        // codec name and payload.
                        break;
                    }
                }
            }
            out << '\n';
        }
        // Unlike value data, every codec gets its say here, so a node may have several state
        // lines, one per codec.
        for (const auto& c : codecs()) {
            std::string payload;
            if (c.encodeNode && c.encodeNode(*node, payload))
                out << "state " << quote(c.name) << ' ' << quote(payload) << '\n';
        }
        std::vector<std::string> locked;
        for (const PlugKey& key : node->lockedPlugs)
            locked.push_back(plugText(key));
        // Sorted by text, so the lines come out the same whatever order the node keeps its locked
        // plugs in.
        std::sort(locked.begin(), locked.end());
        for (const std::string& plug : locked)
            out << "lock " << quote(plug) << '\n';
    }
    for (const auto& [serial, conn] : host.graph().connections()) {
        const Connection* c = &conn;
        out << "connect " << quote(c->src->name.str()) << ' ' << quote(plugText(c->srcKey)) << ' '
            << quote(c->dst->name.str()) << ' ' << quote(plugText(c->dstKey)) << '\n';
    }
    out << "end\n";
    return out.str();
}

// The text is built completely before the file is opened, because opening with trunc already
// empties it. The after-save message goes out only once the text has been flushed without an
// error.
MStatus SceneFile::save(const MString& path)
{
    HostScene& host = HostScene::instance();
    // Sent before the text is made, so what listeners change in the scene in response is part of
    // what is saved.
    host.messages().fireSceneMessage(SceneFileMessages::kBeforeSave);
    std::string notFinite;
    const std::string text = write(&notFinite);
    // Such a file could not be opened again: the file stays as it was.
    if (!notFinite.empty())
        return MStatus(MS::kFailure,
                       "cannot save " + path + ": " + MString(notFinite) + " holds a number that is not finite");
    std::ofstream out(path.asChar(), std::ios::binary | std::ios::trunc);
    if (!out)
        return MStatus(MS::kFailure, "cannot write the scene file " + path);
    out << text;
    out.flush();
    if (!out)
        return MStatus(MS::kFailure, "writing the scene file " + path + " failed");
    host.messages().fireSceneMessage(SceneFileMessages::kAfterSave);
    return MS::kSuccess;
}

MStatus SceneFile::newScene()
{
    HostScene& host = HostScene::instance();
    host.messages().fireSceneMessage(SceneFileMessages::kBeforeNew);
    host.clearScene();
    host.messages().fireSceneMessage(SceneFileMessages::kAfterNew);
    return MS::kSuccess;
}

// Returns early, with the scene untouched and no message sent, when the file cannot be read,
// parsed or checked. Past the clear there is no way back: a step that fails is logged and skipped,
// the rest is still restored, and the first failure is returned at the end.
MStatus SceneFile::open(const MString& path)
{
    std::ifstream in(path.asChar(), std::ios::binary);
    if (!in)
        return MStatus(MS::kNotFound, "cannot read the scene file " + path);
    ParsedScene parsed;
    MStatus st = parse(in, parsed);
    if (st)
        st = check(parsed);
    if (!st)
        return MStatus(st.statusCode(), path + ": " + st.description());

    HostScene& host = HostScene::instance();
    host.messages().fireSceneMessage(SceneFileMessages::kBeforeOpen);
    host.clearScene();
    MStatus first = MS::kSuccess;
    // Logs every failure but keeps only the first for the return value: first counts as true while
    // it still holds success.
    auto note = [&](const MStatus& s, const std::string& what) {
        if (s)
            return;
        host.logError(MString(what.c_str()) + ": " + s.description());
        if (first)
            first = MStatus(s.statusCode(), MString(what.c_str()) + ": " + s.description());
    };
    // Keyed by the name in the file, which is what the later passes look up. A node that could not
    // be made is absent, and each pass then skips whatever refers to it.
    std::unordered_map<std::string, std::shared_ptr<NodeRecord>> made;
    for (const NodeEntry& e : parsed.nodes) {
        // The nodes every scene starts with (made by the clear) are reused.
        if (auto existing = host.graph().findNode(MString(e.name))) {
            if (existing->type && existing->type->name == MString(e.type)) {
                made[e.name] = existing;
                continue;
            }
        }
        // Stays null when the first parent comes later in the file; the next pass makes that link.
        std::shared_ptr<NodeRecord> parent;
        if (!e.parents.empty()) {
            const auto it = made.find(e.parents.front());
            if (it != made.end())
                parent = it->second;
        }
        MStatus cs;
        auto node = host.graph().createNode(host.types().find(MString(e.type)), MString(e.name), parent, &cs);
        if (!node || !cs) {
            // note ignores a success status, so a missing node with a good status is turned into a
            // plain failure to have it reported.
            note(cs ? MStatus(MS::kFailure) : cs, "creating node " + e.name);
            continue;
        }
        made[e.name] = node;
    }
    // Parents made after their children, and further (instance) parents.
    for (const NodeEntry& e : parsed.nodes) {
        const auto self = made.find(e.name);
        if (self == made.end())
            continue;
        // Starts at the first parent, since it may not have existed when the node was created.
        // Links already there are skipped: with parents A and B, and A used at creation, only B is
        // added.
        for (size_t k = 0; k < e.parents.size(); ++k) {
            const auto p = made.find(e.parents[k]);
            if (p == made.end())
                continue;
            bool linked = false;
            for (const auto& q : self->second->dagParents)
                linked = linked || q.lock() == p->second;
            if (!linked)
                note(host.graph().addChild(p->second, self->second), "parenting " + e.name);
        }
    }
    for (const NodeEntry& e : parsed.nodes) {
        const auto self = made.find(e.name);
        if (self == made.end())
            continue;
        NodeRecord& node = *self->second;
        // Dynamic attributes go on before the node's values, because value lines may name plugs of
        // these attributes.
        for (const auto& d : e.dynamics) {
            // A node-added callback may already have given the node this
            // attribute while the file was being read: the same attribute is
            // restored, a different one under the same name is an error.
            if (hasSameDynamicAttribute(node, *d))
                continue;
            MFnDependencyNode fn(node.handle());
            note(fn.addAttribute(d->handle(), MFnDependencyNode::kLocalDynamicAttr), "adding attribute to " + e.name);
        }
        for (const auto& v : e.values) {
            PlugKey key;
            // Parsed again on the live node: the keys made in check pointed at the file's
            // descriptions, whereas the node may hold an equal attribute added by a callback.
            if (!parsePlugText(node, v.plug, key)) {
                note(MStatus(MS::kInvalidParameter), "no plug " + v.plug + " on " + e.name);
                continue;
            }
            // Held within the attribute's limits, as setting the plug would.
            Value value = key.attr->normalised(v.value, true);
            // Normalising is for the numbers; the text is taken over from the file as it stands.
            value.text = v.value.text;
            if (!v.codec.empty())
                for (const auto& c : codecs())
                    if (c.name == v.codec && c.decode) {
                        MStatus ds;
                        value.data = c.decode(v.payload, &ds);
                        note(ds, "reading data of " + e.name + "." + v.plug);
                    }
            host.graph().storeValue(node, key, value, nullptr);
            // Marks what depends on the plug as out of date, so nothing computed before this value
            // was stored is taken as current.
            host.graph().propagateDirty(node, key);
        }
    }
    // Runs after the loop over all nodes, since either end may be a dynamic attribute of any node
    // in the file.
    for (const ConnectionEntry& c : parsed.connections) {
        const auto src = made.find(c.srcNode);
        const auto dst = made.find(c.dstNode);
        if (src == made.end() || dst == made.end())
            continue;
        PlugKey sk, dk;
        if (!parsePlugText(*src->second, c.srcPlug, sk) || !parsePlugText(*dst->second, c.dstPlug, dk)) {
            note(MStatus(MS::kInvalidParameter),
                 "connection " + c.srcNode + "." + c.srcPlug + " -> " + c.dstNode + "." + c.dstPlug);
            continue;
        }
        // Default nodes of the new scene are reused and may already carry
        // this very connection (the default shader into its shading group).
        bool present = false;
        for (const Connection* existing : dst->second->incoming)
            present = present || (existing->src == src->second && existing->srcKey == sk && existing->dstKey == dk);
        if (!present)
            note(host.graph().connect(src->second, sk, dst->second, dk), "connecting " + c.srcNode + "." + c.srcPlug);
    }
    // Node states come after the connections: a mesh's history is in place.
    // Kind by kind, in the order the codecs were registered (meshes before
    // the sets that hold their faces).
    for (const auto& c : codecs()) {
        if (!c.applyNode)
            continue;
        for (const NodeEntry& e : parsed.nodes) {
            const auto self = made.find(e.name);
            if (self == made.end())
                continue;
            for (const auto& s : e.states)
                if (s.codec == c.name)
                    note(c.applyNode(*self->second, s.decoded), "restoring " + e.name);
        }
    }
    // Locks last: a locked plug would refuse its value and connection.
    for (const NodeEntry& e : parsed.nodes) {
        const auto self = made.find(e.name);
        if (self == made.end())
            continue;
        NodeRecord& node = *self->second;
        for (const auto& [plug, line] : e.lockedPlugs) {
            PlugKey key;
            if (!parsePlugText(node, plug, key)) {
                note(MStatus(MS::kInvalidParameter), "no plug " + plug + " on " + e.name + " to lock");
                continue;
            }
            // Entered straight into the node's set, with the key resolved on the live node like
            // those of the values.
            node.lockedPlugs.insert(key);
        }
        // Assigned either way, so a reused node that the file has as unlocked is unlocked too.
        node.locked = e.locked;
    }
    // The time comes back without "playbackRangeChanged" or "timeChanged":
    // listeners would pull a scene the after-open message has not yet
    // completed. After-open is the last thing sent.
    const auto unit = static_cast<MTime::Unit>(parsed.unit);
    host.restoreTime(MTime(parsed.time[0], unit), MTime(parsed.time[1], unit), MTime(parsed.time[2], unit));
    host.messages().fireSceneMessage(SceneFileMessages::kAfterOpen);
    // The after-open message has been sent even if this is a failure, and the scene then holds
    // everything that could be restored.
    return first;
}

}  // namespace zykhost
