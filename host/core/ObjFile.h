#pragma once

#include "host/MColor.h"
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
// Faces with holes are written as their triangles. With materials, the file
// names its material library ("mtllib") and each object's faces, in their
// own order, are grouped by "usemtl name" lines: one before the object's
// first face and one wherever the material changes.
class ObjFile {
public:
    struct Object {
        std::string name;
        std::shared_ptr<MeshGeometry> mesh;
        // Per face, an index into the materials given to write(); empty:
        // the object's faces name no material.
        std::vector<int> faceMaterials;
    };
    struct Material {
        std::string name;
        MColor colour;
    };

    static MStatus read(std::istream& in, std::vector<Object>& objects);
    // `materialLibrary` (the .mtl file's name as the OBJ file refers to it)
    // is written when not empty. A face material index outside `materials`
    // fails the write.
    static MStatus write(std::ostream& out, const std::vector<Object>& objects,
                         const std::vector<Material>& materials = {}, const std::string& materialLibrary = {});
    // A Wavefront material library: per material "newmtl name", its colour
    // as the diffuse colour "Kd r g b", no ambient or specular part, and
    // "illum 1" (diffuse only).
    static MStatus writeMaterials(std::ostream& out, const std::vector<Material>& materials);
    // The material library written beside an OBJ file: its ".obj"
    // extension (any letter case) becomes ".mtl", else ".mtl" is added.
    static std::string materialLibraryPath(const std::string& objPath);

    // The `file -import` handler: every object becomes a transform with a
    // mesh shape (named after the object, the characters a node name cannot
    // hold made '_'); the result lists the transforms.
    static MStatus importFile(const MString& path, CommandResult& result);
    // The `file -export` handler: every mesh shape in the scene that is not an
    // intermediate object, in world space, named after its transform, with
    // its faces grouped by shading set (the material of a set is named
    // after it; faces in no set use the material "(none)"), and the
    // material library with the sets' colours beside it.
    static MStatus exportFile(const MString& path, CommandResult& result);
};

// Installs the handlers of `file -import` / `file -export`.
void installObjFileHandlers();

}  // namespace zykhost
