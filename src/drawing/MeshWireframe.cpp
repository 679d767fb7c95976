/*
 * Takes each face's corners into the locator's space, narrows them to floats in one reused buffer
 * and hands them to the primitive matching the corner count; a mesh without faces or vertices
 * draws nothing.
 */
#include "src/drawing/MeshWireframe.h"

#include "host/MVector.h"
#include "src/drawing/GlDrawing.h"

#include <algorithm>

void drawMeshWireframe(const ZYKmesh& mesh, const MMatrix& bodyToLocator)
{
    if (!mesh.faces || !mesh.vertices)
        return;
    const MVector t(bodyToLocator(3, 0), bodyToLocator(3, 1), bodyToLocator(3, 2));
    float polygon[kMeshFaceMaxVertices][3];
    for (std::uint32_t f = 0; f < mesh.numFaces; ++f) {
        const MeshFace& face = mesh.faces[f];
        // The clamp keeps the writes below inside polygon: a count of 40 fills 32 rows.
        const std::uint32_t n = std::min(face.numVertices, kMeshFaceMaxVertices);
        for (std::uint32_t k = 0; k < n; ++k) {
            const Mgc::MgcVector3& v = mesh.vertices[face.vertexIndices[k]];
            // Multiplying an MVector by the matrix applies no translation, so t is added
            // separately.
            const MVector p = MVector(v.x, v.y, v.z) * bodyToLocator + t;
            polygon[k][0] = static_cast<float>(p.x);
            polygon[k][1] = static_cast<float>(p.y);
            polygon[k][2] = static_cast<float>(p.z);
        }
        if (n == 3)
            drawTriangle(polygon[0], polygon[1], polygon[2]);
        else if (n == 4)
            drawQuad(polygon[0], polygon[1], polygon[2], polygon[3]);
        else
            drawPolygon(polygon, static_cast<int>(n));
    }
}
