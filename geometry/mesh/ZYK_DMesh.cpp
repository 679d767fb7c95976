#include "geometry/mesh/ZYK_DMesh.h"

namespace {

// Fills `list` with count values in index order (push inserts at the front,
// so the values are pushed from the last to the first).
template <class T>
void pushInOrder(NodeList<T>& list, const T* values, std::uint32_t count)
{
    if (values == nullptr) {
        return;
    }
    for (std::uint32_t i = count; i > 0; --i) {
        list.push(values[i - 1]);
    }
}

}  // namespace

ZYK_DMesh::ZYK_DMesh()
    : center(0.0, 0.0, 0.0),
      worldCenter(0.0, 0.0, 0.0),
      radius(0.0),
      worldRadius(0.0),
      rotation(),  // all zeros, not identity
      translation(0.0, 0.0, 0.0),
      scale(0.0, 0.0, 0.0),
      numPieces(0),
      numUVSets(0),
      shardId(0),
      flags(0)
{
}

ZYK_DMesh::ZYK_DMesh(const ZYK_DFmesh* mesh) : ZYK_DMesh()
{
    if (mesh == nullptr) {
        return;
    }
    if (mesh->faces != nullptr) {
        for (std::uint32_t f = mesh->numFaces; f > 0; --f) {
            faces.push(&mesh->faces[f - 1]);
        }
    }
    pushInOrder(vertices, mesh->vertices, mesh->numVertices);
    pushInOrder(worldVertices, mesh->worldVertices, mesh->numVertices);
    pushInOrder(uvs, mesh->uvs, mesh->numUVs);
    numUVSets = mesh->numUVSets;
    for (std::uint32_t k = 1; k < numUVSets && k <= kExtraUVSlots; ++k) {
        pushInOrder(extraUVs[k - 1], mesh->extraUVs[k - 1], mesh->numUVs);
    }
    pushInOrder(faceNormals, mesh->faceNormals, mesh->numFaces);
    pushInOrder(worldFaceNormals, mesh->worldFaceNormals, mesh->numFaces);
    numPieces = mesh->numPieces;
    shardId = mesh->shardId;
    flags = mesh->flags;
}

ZYK_DMesh::ZYK_DMesh(const ZYK_DMesh& other)
    : faces(other.faces),
      vertices(other.vertices),
      worldVertices(other.worldVertices),
      uvs(other.uvs),
      faceNormals(other.faceNormals),
      worldFaceNormals(other.worldFaceNormals),
      center(other.center),
      worldCenter(other.worldCenter),
      radius(other.radius),
      worldRadius(other.worldRadius),
      rotation(other.rotation),
      translation(other.translation),
      scale(other.scale),
      numPieces(other.numPieces),
      numUVSets(other.numUVSets),
      shardId(other.shardId),
      flags(other.flags)
{
    for (unsigned k = 0; k < kExtraUVSlots; ++k) {
        extraUVs[k] = other.extraUVs[k];
    }
}

ZYK_DMesh& ZYK_DMesh::operator=(const ZYK_DMesh& other)
{
    // NodeList assignment leaves a list unchanged when assigned to itself.
    faces = other.faces;
    vertices = other.vertices;
    worldVertices = other.worldVertices;
    uvs = other.uvs;
    for (unsigned k = 0; k < kExtraUVSlots; ++k) {
        extraUVs[k] = other.extraUVs[k];
    }
    faceNormals = other.faceNormals;
    worldFaceNormals = other.worldFaceNormals;
    center = other.center;
    worldCenter = other.worldCenter;
    radius = other.radius;
    worldRadius = other.worldRadius;
    rotation = other.rotation;
    translation = other.translation;
    scale = other.scale;
    numPieces = other.numPieces;
    numUVSets = other.numUVSets;
    shardId = other.shardId;
    flags = other.flags;
    return *this;
}

void destroyDMeshFaces(ZYK_DMesh& mesh)
{
    for (auto* node = mesh.faces.sentinel->next; node != nullptr; node = node->next) {
        delete node->value;
        node->value = nullptr;
    }
    mesh.faces.clear();
}
