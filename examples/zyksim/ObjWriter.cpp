/*
 * Turns posed bodies into Wavefront OBJ text. Local vertices are scaled, rotated and moved to
 * world space as they are printed, and faces then refer to them by running number. writeObjFile
 * opens the path, passes the stream to writeObj and judges success by the stream's state after
 * closing.
 */
#include "examples/zyksim/ObjWriter.h"

#include "engine/bodies/HardBody.h"
#include "geometry/mesh/ZYKmesh.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

using Mgc::MgcVector3;

namespace {

// Body coordinates to world: R (S o v) + x, with x the centre-of-mass
// position the local vertices are measured from.
MgcVector3 toWorld(const HardBody& body, const MgcVector3& v)
{
    const MgcVector3& s = body.getInfo().scale;
    const RBDynamics& d = body.getDyn();
    return d.rotation * MgcVector3(s.x * v.x, s.y * v.y, s.z * v.z) + d.position;
}

}  // namespace

int writeObj(std::ostream& out, const std::vector<HardBody*>& bodies)
{
    out << "# zyksim final frame: " << bodies.size() << " bodies\n";
    int objects = 0;
    unsigned base = 1;
    char line[128];
    for (const HardBody* body : bodies) {
        const ZYKmesh* mesh = body ? body->getMesh() : nullptr;
        if (!mesh || mesh->numVertices == 0 || !mesh->vertices)
            continue;
        out << "o " << body->getInfo().getName() << '\n';
        for (unsigned i = 0; i < mesh->numVertices; ++i) {
            const MgcVector3 p = toWorld(*body, mesh->vertices[i]);
            // Nine significant digits make a number at most 16 characters long, so three of them
            // fit the 128-byte buffer.
            std::snprintf(line, sizeof line, "v %.9g %.9g %.9g\n", p.x, p.y, p.z);
            out << line;
        }
        for (unsigned f = 0; f < mesh->numFaces; ++f) {
            const MeshFace& face = mesh->faces[f];
            if (face.numVertices < 3)
                continue;
            out << 'f';
            for (unsigned k = 0; k < face.numVertices; ++k)
                out << ' ' << base + face.vertexIndices[k];
            out << '\n';
        }
        // After an 8-vertex box base goes from 1 to 9, so the next mesh's index 0 prints as 9; a
        // skipped body leaves it alone.
        base += mesh->numVertices;
        ++objects;
    }
    return objects;
}

bool writeObjFile(const std::string& path, const std::vector<HardBody*>& bodies, std::string& error)
{
    std::ofstream out(path);
    if (!out) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    writeObj(out, bodies);
    // Closing flushes buffered text, so a full disk may show up only here; the stream is tested
    // afterwards for that reason.
    out.close();
    if (!out) {
        error = "writing " + path + " failed";
        return false;
    }
    return true;
}
