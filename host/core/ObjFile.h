#pragma once

#include "host/MStatus.h"
#include "host/MString.h"
#include "host/core/HostScene.h"
#include "host/core/MeshGeometry.h"

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace zykhost {

// Wavefront OBJ meshes, as far as polygon geometry goes.
//
// Reading: "v x y z [w]", "vt u v [w]", "vn x y z", "f" with corners "v",
// "v/vt", "v//vn" or "v/vt/vn" (1-based; negative indices count back from
// the last element read so far), "o name" and "g name" (each starts a new
// object; faces before any of them go to one object named "objMesh").
// Normals are read and checked but not kept. Other statements ("s", "usemtl",
// "mtllib", "l", "p", comments) are skipped. A face needs three corners;
// every index must name an element read before it; numbers must be finite.
// An error names the line and nothing is returned.
//
// Writing: each object as "o name", its points ("v", 17 significant
// digits), the UVs of its current UV set when every face has them ("vt"),
// and its faces ("f v" or "f v/vt", indices counting across the file).
// Faces with holes are written as their triangles.
class ObjFile {
public:
    struct Object {
        std::string name;
        std::shared_ptr<MeshGeometry> mesh;
    };

    static MStatus read(std::istream& in, std::vector<Object>& objects);
    static MStatus write(std::ostream& out, const std::vector<Object>& objects);

    // The `file -import` handler: every object becomes a transform with a
    // mesh shape (named after the object, the characters a node name cannot
    // hold made '_'); the result lists the transforms.
    static MStatus importFile(const MString& path, CommandResult& result);
    // The `file -export` handler: every mesh shape in the scene that is not an
    // intermediate object, in world space, named after its transform.
    static MStatus exportFile(const MString& path, CommandResult& result);
};

// Installs the handlers of `file -import` / `file -export`.
void installObjFileHandlers();

}  // namespace zykhost
