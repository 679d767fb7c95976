#pragma once
// Steps shared by the part operations of both mesh records (the pieces of a
// ZYK_DFmesh in MeshConnectedParts.cpp, the face groups of a ZYKmesh in
// MeshConnectedPartsGroups.cpp): renumbering the indices a part uses,
// shifting indices past an earlier mesh, appending arrays, building the
// list of parts and merging nested parts.

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/PointInMesh.h"

namespace mesh_parts {

// Slot value of an index no face of the current part uses.
inline constexpr std::uint32_t kUnused = 0xFFFFFFFFu;

// One renumbering of an index space (vertices, or the UVs of one set) for a
// part: the indices its faces use, in increasing order, each given its new
// position. `slot` is shared by all parts (every entry kUnused between
// parts) and reset after each.
struct Renumbering {
    std::vector<std::uint32_t> used;

    void collect(std::uint32_t index, std::uint32_t limit, std::vector<std::uint32_t>& slot)
    {
        if (index < limit && slot[index] == kUnused) {
            slot[index] = 0;
            used.push_back(index);
        }
    }
    void number(std::vector<std::uint32_t>& slot)
    {
        std::sort(used.begin(), used.end());
        for (std::uint32_t k = 0; k < used.size(); ++k)
            slot[used[k]] = k;
    }
    void reset(std::vector<std::uint32_t>& slot)
    {
        for (std::uint32_t i : used)
            slot[i] = kUnused;
        used.clear();
    }
};

// New index of an old one; indices outside the source become 0.
inline std::uint32_t remap(std::uint32_t index, std::uint32_t limit, const std::vector<std::uint32_t>& slot)
{
    return index < limit ? slot[index] : 0;
}

// index + base, or 0 when that is not below limit.
inline std::uint32_t shifted(std::uint32_t index, std::uint32_t base, std::uint32_t limit)
{
    const std::uint64_t raised = static_cast<std::uint64_t>(index) + base;
    return raised < limit ? static_cast<std::uint32_t>(raised) : 0;
}

// Writes a's nA entries and then b's nB entries into `to`; a missing array
// reads as zeros.
inline void appendArrays(Mgc::MgcVector3* to, const Mgc::MgcVector3* a, std::uint32_t nA, const Mgc::MgcVector3* b,
                         std::uint32_t nB)
{
    for (std::uint32_t k = 0; k < nA; ++k)
        to[k] = a != nullptr ? a[k] : Mgc::MgcVector3();
    for (std::uint32_t k = 0; k < nB; ++k)
        to[nA + k] = b != nullptr ? b[k] : Mgc::MgcVector3();
}

// The faces of each label 1 .. numLabels, in face order (entry p holds label
// p + 1); faces without a valid label are left out.
template <class Mesh, class LabelOf>
std::vector<std::vector<std::uint32_t>> facesByLabel(const Mesh& source, std::uint32_t numLabels, LabelOf labelOf)
{
    std::vector<std::vector<std::uint32_t>> facesOf(numLabels);
    for (std::uint32_t f = 0; f < source.numFaces; ++f) {
        const std::uint32_t label = labelOf(source.faces[f]);
        if (label >= 1 && label <= numLabels)
            facesOf[label - 1].push_back(f);
    }
    return facesOf;
}

// A new array of `count` parts, part p made by build(p). When any part
// cannot be made (null or out of memory) the parts made so far are
// destroyed and the result is null.
template <class Mesh, class Build, class Destroy>
Mesh** buildPartList(std::uint32_t count, Build build, Destroy destroy)
{
    Mesh** list = nullptr;
    std::uint32_t made = 0;
    try {
        list = new Mesh*[count]();
        for (; made < count; ++made) {
            list[made] = build(made);
            if (list[made] == nullptr)
                throw std::bad_alloc();
        }
    } catch (const std::bad_alloc&) {
        if (list != nullptr) {
            for (std::uint32_t i = 0; i < made; ++i)
                destroy(&list[i]);
            delete[] list;
        }
        return nullptr;
    }
    return list;
}

// True when every world vertex of one mesh lies inside the other (taken as
// convex).
template <class Mesh>
bool nested(const Mesh* a, const Mesh* b)
{
    return pointsInsideConvexMesh(b, a->worldVertices, a->numVertices) ||
           pointsInsideConvexMesh(a, b->worldVertices, b->numVertices);
}

// Replaces list[i] and list[j] (i < j) by merge(list[i], list[j]) at i; the
// entries after j move down, the last becomes null and *count drops by one;
// the merged inputs are destroyed. False, leaving the list as it is, when
// the merge gives null (out of memory).
template <class Mesh, class Merge, class Destroy>
bool mergePartPair(Mesh** list, std::uint32_t* count, std::uint32_t i, std::uint32_t j, Merge merge, Destroy destroy)
{
    Mesh* merged = merge(list[i], list[j]);
    if (merged == nullptr)
        return false;
    destroy(&list[i]);
    destroy(&list[j]);
    list[i] = merged;
    for (std::uint32_t m = j + 1; m < *count; ++m)
        list[m - 1] = list[m];
    list[*count - 1] = nullptr;
    *count -= 1;
    return true;
}

// While two meshes of the list are nested, the pair (first pair in index
// order) is merged (mergePartPair). A merge that gives null (out of memory)
// stops the merging with the list as it is.
template <class Mesh, class Merge, class Destroy>
void mergeNestedParts(Mesh** list, std::uint32_t* count, Merge merge, Destroy destroy)
{
    if (list == nullptr || count == nullptr)
        return;
    bool again = true;
    while (again) {
        again = false;
        for (std::uint32_t i = 0; i < *count && !again; ++i) {
            for (std::uint32_t j = i + 1; j < *count && !again; ++j) {
                if (list[i] == nullptr || list[j] == nullptr || !nested(list[i], list[j]))
                    continue;
                if (!mergePartPair(list, count, i, j, merge, destroy))
                    return;
                again = true;
            }
        }
    }
}

}  // namespace mesh_parts
