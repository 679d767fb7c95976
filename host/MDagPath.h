#pragma once

#include "host/HostArray.h"
#include "host/MDGContext.h"
#include "host/MFn.h"
#include "host/MMatrix.h"
#include "host/MObject.h"
#include "host/MStatus.h"
#include "host/MString.h"

#include <memory>
#include <vector>

namespace zykhost {
class NodeRecord;
}
class MDagPathArray;

// A path from the world down through the DAG to one node. An instanced node
// (one with several parents, or below such a node) has one path per
// instance; instanceNumber() tells which.
//
// The world itself is the path of length 0: it is valid, its node has the
// type MFn::kWorld. Popping past the world leaves an invalid path.
//
// Matrices are in row-vector form: inclusiveMatrix() is the product of the
// local matrices from the path's end up to the world (end first), so a
// point p of the end node's space lands at p * inclusiveMatrix() in the
// world; exclusiveMatrix() leaves the end node's own matrix out (for a shape:
// its transform's world matrix).
class MDagPath {
public:
    MDagPath() = default;

    static MStatus getAPathTo(const MObject& node, MDagPath& path);
    static MStatus getAllPathsTo(const MObject& node, MDagPathArray& paths);

    bool isValid(MStatus* status = nullptr) const;
    MObject node(MStatus* status = nullptr) const;
    // The last transform of the path (the node itself when it is one).
    MObject transform(MStatus* status = nullptr) const;
    MFn::Type apiType(MStatus* status = nullptr) const;
    bool hasFn(MFn::Type type, MStatus* status = nullptr) const;
    // Number of nodes below the world.
    unsigned int length(MStatus* status = nullptr) const;

    MStatus pop(unsigned int count = 1);
    // Appends a child of the path's end.
    MStatus push(const MObject& child);
    // A transform path goes down to its shape when it has exactly one shape
    // child that is not an intermediate object. A shape path stays.
    MStatus extendToShape();
    unsigned int childCount(MStatus* status = nullptr) const;
    MObject child(unsigned int index, MStatus* status = nullptr) const;

    MMatrix inclusiveMatrix(MStatus* status = nullptr) const;
    MMatrix exclusiveMatrix(MStatus* status = nullptr) const;
    MMatrix inclusiveMatrixInverse(MStatus* status = nullptr) const { return inclusiveMatrix(status).inverse(); }
    MMatrix exclusiveMatrixInverse(MStatus* status = nullptr) const { return exclusiveMatrix(status).inverse(); }
    // The same at another time.
    MMatrix inclusiveMatrix(const MDGContext& ctx) const;
    MMatrix exclusiveMatrix(const MDGContext& ctx) const;

    // Index of this path among all paths to its node (0 when not instanced).
    unsigned int instanceNumber(MStatus* status = nullptr) const;
    bool isInstanced(MStatus* status = nullptr) const;
    // "|group1|pCube1|pCubeShape1"; "" for the world.
    MString fullPathName(MStatus* status = nullptr) const;
    // The shortest unique tail of the full name; here the node's name.
    MString partialPathName(MStatus* status = nullptr) const;

    bool operator==(const MDagPath& other) const;
    bool operator!=(const MDagPath& other) const { return !(*this == other); }

    // Host side: the nodes from the top down (the world not included).
    const std::vector<std::shared_ptr<zykhost::NodeRecord>>& nodes() const { return m_nodes; }
    static MDagPath fromNodes(std::vector<std::shared_ptr<zykhost::NodeRecord>> nodes);
    // The object standing for the world.
    static MObject worldObject();

private:
    std::vector<std::shared_ptr<zykhost::NodeRecord>> m_nodes;
    bool m_valid = false;
};

class MDagPathArray : public zykhost::HostArray<MDagPath> {
public:
    using HostArray::HostArray;
};
