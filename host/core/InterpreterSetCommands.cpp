// The interpreter's set, shader and texture-link commands.
#include "host/core/Interpreter.h"
#include "host/core/InterpreterHelpers.h"

#include "host/MGlobal.h"
#include "host/core/MeshComponents.h"
#include "host/core/MeshShapeNode.h"
#include "host/core/PlugPath.h"
#include "host/core/ShadingNodes.h"

#include <algorithm>

namespace zykhost {

namespace {

using Args = Interpreter::Args;

// --- sets ----------------------------------------------------------------------------------

MSyntax setsSyntax()
{
    MSyntax s;
    s.addFlag("-e", "-edit");
    s.addFlag("-q", "-query");
    s.addFlag("-fe", "-forceElement", MSyntax::kString);
    s.addFlag("-add", "-addElement", MSyntax::kString);
    s.addFlag("-r", "-renderable", MSyntax::kBoolean);
    s.addFlag("-nss", "-noSurfaceShader", MSyntax::kBoolean);
    s.addFlag("-em", "-empty");
    s.addFlag("-n", "-name", MSyntax::kString);
    // The minimum of zero lets -edit name a set without items, and lets a new set be made without
    // members.
    s.setObjectType(MSyntax::kStringObjects, 0);
    return s;
}

// Gives null for a null node, a node no longer live or a node of another type, so callers can pass
// the result of findNodeByPath straight in and test only what comes back.
ShadingSetNode* shadingSet(const std::shared_ptr<NodeRecord>& n)
{
    return n && n->isLive() ? dynamic_cast<ShadingSetNode*>(n->user) : nullptr;
}

// Makes the meshes or faces the words name members of the set; a face is
// in one shading set at a time, so it leaves its former set. Every word is
// checked before any membership changes.
MStatus addMembers(const std::shared_ptr<NodeRecord>& set, const MStringArray& words)
{
    std::vector<MeshWord> parsed;
    for (unsigned int i = 0; i < words.length(); ++i) {
        MeshWord w;
        MStatus st = parseMeshWord(words[i], w);
        if (!st)
            return st;
        // A word can parse without naming a mesh, so the shape is tested here, before the second
        // loop dereferences it.
        if (!w.shape)
            return MStatus(MS::kInvalidParameter, words[i] + " is not a mesh");
        if (w.kind == MeshWord::Kind::Vertex)
            return MStatus(MS::kInvalidParameter, words[i] + ": shading sets hold meshes and faces");
        parsed.push_back(w);
    }
    for (const MeshWord& w : parsed) {
        // The first failure ends the loop; the words handled before it keep their new membership.
        const MStatus st = ShadingSetNode::forceElement(set->handle(), w.shape->handle(), 0, w.indices);
        if (!st)
            return st;
    }
    return MS::kSuccess;
}

// sets -e -fe SET items... / -addElement: membership (meshes whole, or faces).
// sets -renderable true [-noSurfaceShader true] [-empty] -name N [items]: a
// new shading set (type "shadingEngine"); gives its name.
// sets -q SET: the members ("shape" or "shape.f[i]").
MStatus cmdSets(Interpreter& in, const Args& args, CommandResult& result)
{
    MArgDatabase db;
    MStatus st = in.parse("sets", args, db);
    if (!st)
        return st;
    MStringArray words;
    db.getObjects(words);
    HostScene& scene = HostScene::instance();
    // -query is tested before -edit, so a call with both flags only reads.
    if (db.isFlagSet("-q")) {
        if (words.length() != 1)
            return fail("sets", "query one set");
        auto node = findNodeByPath(words[0]);
        ShadingSetNode* set = shadingSet(node);
        if (!set)
            return fail("sets", words[0] + " is not a shading set");
        result.kind = CommandResult::Kind::StringArray;
        for (const auto& m : set->members()) {
            // The set holds its members weakly: a shape that is gone or no longer live is left out
            // of the answer, and its entry in the set is not touched.
            auto shape = m.shape.lock();
            if (!shape || !shape->isLive())
                continue;
            // A whole member gives the bare shape name, while faces give one string each: faces 2
            // and 5 of "body" give "body.f[2]" and "body.f[5]".
            if (m.whole)
                result.strings.push_back(shape->name);
            for (int f : m.faces)
                result.strings.push_back(shape->name + ".f[" + MString(std::to_string(f)) + "]");
        }
        return MS::kSuccess;
    }
    if (db.isFlagSet("-e")) {
        MString setName;
        // -addElement is read only when -forceElement gives no name. Both then take the same path
        // through addMembers, so -addElement also moves faces out of their former set.
        if (!db.getFlagArgument("-fe", 0, setName) && !db.getFlagArgument("-add", 0, setName))
            return fail("sets", "-edit needs -forceElement or -addElement with the set");
        auto set = findNodeByPath(setName);
        if (!shadingSet(set))
            return fail("sets", setName + " is not a shading set");
        // Naming no member changes nothing and succeeds.
        st = addMembers(set, words);
        if (!st)
            return fail("sets", st.description());
        return MS::kSuccess;
    }
    // Stays false when -renderable is not given, so a plain "sets" call ends in the
    // not-implemented status below instead of making a set.
    bool renderable = false;
    db.getFlagArgument("-r", 0, renderable);
    if (!renderable)
        return MStatus(MS::kNotImplemented, "sets: only renderable (shading) sets are supported by this host");
    MString name("set1");
    db.getFlagArgument("-n", 0, name);
    auto set = scene.graph().createNode(scene.types().find(MString("shadingEngine")), name, nullptr, &st);
    if (!set)
        return fail("sets", "the set was not made: " + st.description());
    // With no items named the set stays empty; the active selection is not used in their place,
    // unlike in commands that go through namedOrSelected.
    if (!db.isFlagSet("-em") && words.length() > 0) {
        st = addMembers(set, words);
        if (!st)
            return fail("sets", st.description());
    }
    return giveNodeName(set, result);
}

// --- shadingNode ---------------------------------------------------------------------------

MSyntax shadingNodeSyntax()
{
    MSyntax s;
    s.addFlag("-as", "-asShader");
    s.addFlag("-at", "-asTexture");
    s.addFlag("-au", "-asUtility");
    s.addFlag("-n", "-name", MSyntax::kString);
    // Exactly one object word, the node type, is required, which is what lets the command read
    // words[0] without checking the length.
    s.setObjectType(MSyntax::kStringObjects, 1, 1);
    return s;
}

// shadingNode -asShader TYPE [-n name]: makes the node, selects it and gives
// its name.
MStatus cmdShadingNode(Interpreter& in, const Args& args, CommandResult& result)
{
    MArgDatabase db;
    MStatus st = in.parse("shadingNode", args, db);
    if (!st)
        return st;
    // The three flags are only checked for presence: which one is given does not change the node,
    // whose type comes from the word alone.
    if (!db.isFlagSet("-as") && !db.isFlagSet("-at") && !db.isFlagSet("-au"))
        return fail("shadingNode", "say what the node is (-asShader, -asTexture or -asUtility)");
    MStringArray words;
    db.getObjects(words);
    HostScene& scene = HostScene::instance();
    auto type = scene.types().find(words[0]);
    if (!type)
        return fail("shadingNode", "Unknown object type: " + words[0]);
    MString name;
    db.getFlagArgument("-n", 0, name);
    auto node = scene.graph().createNode(type, name, nullptr, &st);
    if (!node)
        return fail("shadingNode", "the node was not made: " + st.description());
    return selectAndGiveName(node, result);
}

// --- uvLink -----------------------------------------------------------------------------------

MSyntax uvLinkSyntax()
{
    MSyntax s;
    s.addFlag("-uvs", "-uvSet", MSyntax::kString);
    s.addFlag("-t", "-texture", MSyntax::kString);
    s.addFlag("-q", "-query");
    s.addFlag("-b", "-break");
    s.addFlag("-m", "-make");
    return s;
}

// "<mesh>.uvSet[k].uvSetName" (or without ".uvSetName") to the key the
// links are kept under: the shape's name with the same suffix. The set must
// exist on the mesh.
MStatus uvSetKey(const MString& text, MString& key)
{
    const std::string& s = text.str();
    std::string head = s;
    const std::string tail = ".uvSetName";
    // The strict size test keeps a text that is nothing but the suffix from being cut down to an
    // empty head.
    if (head.size() > tail.size() && head.compare(head.size() - tail.size(), tail.size(), tail) == 0)
        head.resize(head.size() - tail.size());
    // The last ".uvSet[" is the one used, and a match at position 0 is refused because no mesh
    // name would precede it. When nothing matches, the test stops before head.back(), which must
    // not be called on an empty string.
    const size_t at = head.rfind(".uvSet[");
    if (at == std::string::npos || at == 0 || head.back() != ']')
        return MStatus(MS::kInvalidParameter, "not a UV set plug: " + text);
    // Skips the 7 characters of ".uvSet[" and drops the closing bracket. For "body.uvSet[12]", 14
    // characters with the match at 4, this takes 14 - 4 - 8 = 2 characters from position 11,
    // giving "12".
    const std::string digits = head.substr(at + 7, head.size() - at - 8);
    // At most nine digits means at most 999999999, which fits an unsigned long of 32 bits, so
    // std::stoul below cannot throw for range; the digit test rules out its other exception.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return MStatus(MS::kInvalidParameter, "bad UV set index in " + text);
    auto shape = meshShapeOf(findNodeByPath(MString(head.substr(0, at))));
    if (!shape)
        return MStatus(MS::kInvalidParameter, "No mesh matches name: " + MString(head.substr(0, at)));
    const size_t index = std::stoul(digits);
    auto g = meshGeometryOf(shape->handle());
    if (!g || index >= g->uvSets.size())
        return MStatus(MS::kInvalidParameter, "the mesh has no UV set " + MString(digits) + ": " + text);
    // Built from the shape's own name and not from the text typed, so a mesh named through its
    // transform or through its shape leads to the same key.
    key = shape->name + ".uvSet[" + MString(digits) + "].uvSetName";
    return MS::kSuccess;
}

// uvLink -uvSet SET -texture T links (or with -b unlinks) a texture node and
// a UV set; uvLink -q -uvSet SET gives the textures linked to the set;
// uvLink -q -texture T the sets linked to the texture.
MStatus cmdUvLink(Interpreter& in, const Args& args, CommandResult& result)
{
    MArgDatabase db;
    MStatus st = in.parse("uvLink", args, db);
    if (!st)
        return st;
    // A reference to the map the interpreter holds, so links made here are still there for later
    // uvLink calls on the same interpreter.
    auto& links = in.uvLinks();
    MString setText, texture, key;
    const bool hasSet = static_cast<bool>(db.getFlagArgument("-uvs", 0, setText));
    const bool hasTexture = static_cast<bool>(db.getFlagArgument("-t", 0, texture));
    // The key is resolved before the flags are acted on, so a set that does not exist fails a
    // query or a break as well as a link.
    if (hasSet && !(st = uvSetKey(setText, key)))
        return fail("uvLink", st.description());
    if (db.isFlagSet("-q")) {
        result.kind = CommandResult::Kind::StringArray;
        if (hasSet) {
            // find is used and not operator[], so that asking about a set with no links does not
            // add an entry for it. Linked textures that no longer resolve to a node are skipped in
            // the answer but stay in the list.
            const auto it = links.find(key);
            if (it != links.end())
                for (const MString& t : it->second)
                    if (findNodeByPath(t))
                        result.strings.push_back(t);
            return MS::kSuccess;
        }
        if (!hasTexture)
            return fail("uvLink", "query -uvSet or -texture");
        // The texture is compared as text, so it must be spelled as it was when linked. This scan
        // is reached only without -uvSet, which takes precedence when both are given.
        for (const auto& [set, textures] : links)
            if (std::find(textures.begin(), textures.end(), texture) != textures.end())
                result.strings.push_back(set);
        return MS::kSuccess;
    }
    if (!hasSet || !hasTexture)
        return fail("uvLink", "-uvSet and -texture are needed");
    // This check comes before the -break test, so unlinking also needs the texture node to exist.
    if (!findNodeByPath(texture))
        return fail("uvLink", "No object matches name: " + texture);
    // Creates an empty list on the first use of a key, even for a break; to both queries an empty
    // list looks the same as no entry.
    auto& textures = links[key];
    const auto at = std::find(textures.begin(), textures.end(), texture);
    if (db.isFlagSet("-b")) {
        if (at != textures.end())
            textures.erase(at);
    } else if (at == textures.end()) {
        // Reached only when the texture is not yet in the list, so linking the same pair twice
        // leaves one entry and one break removes it.
        textures.push_back(texture);
    }
    return MS::kSuccess;
}

}  // namespace

// The names registered here are the ones the handlers pass to in.parse, so a renamed command has
// to be changed in both places.
void addSetCommands(Interpreter& in)
{
    in.addBuiltin("sets", cmdSets, setsSyntax);
    in.addBuiltin("shadingNode", cmdShadingNode, shadingNodeSyntax, true);
    in.addBuiltin("uvLink", cmdUvLink, uvLinkSyntax);
}

}  // namespace zykhost
