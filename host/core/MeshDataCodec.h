#pragma once

#include "host/MStatus.h"
#include "host/core/MeshGeometry.h"

#include <memory>
#include <string>

namespace zykhost {

// Mesh data as one line of text, for scene files: points, polygons with
// holes, UV sets, colour sets, explicit normals, hard edges and blind data.
// Numbers are written so that they read back exactly; names are written with
// their length ("5:map 1"), so any character may appear in them.
namespace MeshDataCodec {
std::string encode(const MeshGeometry& mesh);
// Checks everything it reads (counts against what follows, vertex, UV and
// face indices against the mesh); damaged text fails with a message and
// gives null.
std::shared_ptr<MeshGeometry> decode(const std::string& text, MStatus* status);
}  // namespace MeshDataCodec

// Registers the scene-file codecs of the mesh part of the host: "mesh"
// (mesh data in plugs and a mesh shape's own geometry), "meshEdits" (the
// edits a mesh shape keeps over its history), "shadingMembers"
// (the members of shading sets) and "animCurveKeys" (the keys of
// animation curves).
void installMeshDataCodecs();

}  // namespace zykhost
