#pragma once

#include "host/MStatus.h"
#include "host/core/MeshGeometry.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zykhost {

// Edits made through MFnMesh (and the mesh iterators) on a mesh shape whose
// geometry comes from its history ("inMesh" connected). Every evaluation of
// the history replaces the shape's geometry, so the shape keeps its edits
// here and lays them again over each new result, after the vertex tweaks
// "pnts" (which carry the point edits and are not kept here).
//
// Component edits (blind data values, explicit vertex normals, edge
// smoothing) are kept per component index and apply where the index exists
// in the new result. Set edits (UV and colour sets) keep the whole set as
// last edited, by name: a set deleted is deleted again, a set written
// replaces the input's set of that name (or is added), fitted to the new
// topology; the current set names are set again when those sets exist.
class MeshEdits {
public:
    bool empty() const;
    void clear();

    void setBlind(int compType, int blindDataId, int component, const std::string& name, const BlindValue& value);
    void setNormal(int vertex, const MVector& normal);
    void setHardEdge(int v0, int v1, bool hard);
    void keepUVSet(const UVSet& set);
    void dropUVSet(const MString& name);
    void setCurrentUVSet(const MString& name);
    void keepColorSet(const ColorSet& set);
    void dropColorSet(const MString& name);
    void setCurrentColorSet(const MString& name);

    void applyTo(MeshGeometry& g) const;

    // One line of text for scene files; decode checks everything it reads
    // and fails with a message on damaged text.
    std::string encode() const;
    static std::shared_ptr<MeshEdits> decode(const std::string& text, MStatus* status);

    // (component type, id) -> component -> value name -> value.
    std::map<std::pair<int, int>, std::map<int, std::map<std::string, BlindValue>>> blindData;
    std::map<int, MVector> normals;
    std::map<std::pair<int, int>, bool> hardEdges;
    std::vector<UVSet> uvSets;
    std::vector<MString> droppedUVSets;
    bool hasCurrentUVSet = false;
    MString currentUVSet;
    std::vector<ColorSet> colorSets;
    std::vector<MString> droppedColorSets;
    bool hasCurrentColorSet = false;
    MString currentColorSet;
};

}  // namespace zykhost
