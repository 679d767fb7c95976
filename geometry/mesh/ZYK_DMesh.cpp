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
    : center(0.0, 0.0, 0.0), worldCenter(0.0, 0.0, 0.0), radius(0.0), worldRadius(0.0),
      rotation(),  // all zeros, not identity
      translation(0.0, 0.0, 0.0), scale(0.0, 0.0, 0.0), numPieces(0), numUVSets(0), shardId(0), flags(0)
{}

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

// Member-wise copies: every list copies its values (the face list its
// pointers, never the records).
ZYK_DMesh::ZYK_DMesh(const ZYK_DMesh&) = default;
ZYK_DMesh& ZYK_DMesh::operator=(const ZYK_DMesh&) = default;

void destroyDMeshFaces(ZYK_DMesh& mesh)
{
    for (auto* node = mesh.faces.sentinel->next; node != nullptr; node = node->next) {
        delete node->value;
        node->value = nullptr;
    }
    mesh.faces.clear();
}
