#pragma once

#include "host/MObject.h"
#include "host/MStatus.h"
#include "host/MString.h"

#include <functional>
#include <string>

namespace zykhost {

class NodeRecord;

// Scene message numbers around scene files.
namespace SceneFileMessages {
constexpr int kBeforeNew = 1;
constexpr int kAfterNew = 2;
constexpr int kBeforeImport = 3;
constexpr int kAfterImport = 4;
constexpr int kBeforeOpen = 5;
constexpr int kAfterOpen = 6;
constexpr int kBeforeExport = 9;
constexpr int kAfterExport = 10;
constexpr int kBeforeSave = 11;
constexpr int kAfterSave = 12;
constexpr int kBeforeSoftwareRender = 23;
constexpr int kAfterSoftwareRender = 24;
}  // namespace SceneFileMessages

// The host's scene files: a line-based text format of our own.
//
//   zykscene 1
//   time <current> <min> <max> <unit>
//   node "<type>" "<name>" <locked 0|1>
//   parent "<name>"                        (DAG parents, first one first)
//   dynamic <attribute description>        (dynamic attributes of the node)
//   value "<plug>" <n0> <n1> <n2> "<text>" [data "<codec>" "<payload>"]
//   state "<codec>" "<payload>"            (state a node keeps outside plugs)
//   lock "<plug>"                          (locked plugs of the node)
//   connect "<node>" "<plug>" "<node>" "<plug>"   (in connection order)
//   end
//
// Strings are quoted with \" \\ \n escapes; numbers are written with 17
// significant digits so they read back exactly; every number is finite (a
// file with NaN or an infinity, a number beyond what its float plug holds,
// or an integer field out of range, is refused, naming the line). Values
// of storable attributes held in a node's store are written (array
// elements with their logical indices); computed outputs are computed
// again after opening. Node names follow the naming rules
// (core/NodeNames.h).
class SceneFile {
public:
    // Data objects (meshes, ...) held in plugs are written through codecs
    // that the host parts register: `encode` gives a payload for a data
    // object it knows (false otherwise), `decode` makes the object back.
    //
    // A codec may also carry state a node keeps outside its plugs (a mesh
    // shape's own geometry, a shading set's members, a curve's keys):
    // `encodeNode` gives a payload for a node it knows, `decode` checks and
    // reads it before the scene is touched, and `applyNode` gives it to the
    // node once the nodes and connections of the file are made.
    // `checkNode`, when given, checks a decoded state against the rest of
    // the file before the scene is touched (a shading set's faces against
    // its meshes' own geometry).
    struct FileLookup {
        // The decoded state of that codec on the named node, or null.
        std::function<MObject(const std::string& node, const std::string& codec)> state;
        // Whether the file connects something into the named node's plug.
        std::function<bool(const std::string& node, const std::string& plug)> fed;
    };
    struct DataCodec {
        std::string name;
        bool (*encode)(const MObject& data, std::string& payload) = nullptr;
        MObject (*decode)(const std::string& payload, MStatus* status) = nullptr;
        bool (*encodeNode)(const NodeRecord& node, std::string& payload) = nullptr;
        MStatus (*applyNode)(NodeRecord& node, const MObject& decoded) = nullptr;
        MStatus (*checkNode)(const MObject& decoded, const FileLookup& file) = nullptr;
    };
    static void addDataCodec(const DataCodec& codec);

    // Sends the before-save message, writes the scene, then sends the
    // after-save message. A plug holding a number that is not finite fails
    // the save (naming the plug) and leaves the file as it was.
    static MStatus save(const MString& path);
    // Empties the scene between the before-new and after-new messages (the
    // host's default nodes are made again).
    static MStatus newScene();
    // Reads and checks the whole file first: a file that cannot be read, is
    // damaged or truncated, or holds a connection the graph would refuse,
    // fails with a message naming the line, and the current scene stays as
    // it was. Then: before-open message, scene
    // cleared, nodes made through their types' creators (node-added sent
    // for each; a default node of the new scene with the same name and type
    // is reused), DAG parents, dynamic attributes, values (held within their
    // attributes' limits, as setting the plugs holds them), connections, node
    // states, plug and node locks, then the time and playback range (set
    // without their "timeChanged" and "playbackRangeChanged" events); the
    // after-open message comes last.
    static MStatus open(const MString& path);

    // The text of the scene (what save writes). `notFinite`, when given,
    // gets the first plug whose number is not finite ("" when none).
    static std::string write(std::string* notFinite = nullptr);
};

}  // namespace zykhost
