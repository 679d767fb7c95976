#pragma once
// Copy and release helpers shared by the mesh records (ZYKmesh, ZYK_DFmesh,
// ZYK_DMesh and the code that rebuilds them). The records own their arrays as
// raw pointers made with new[] and released with delete[]; these helpers keep
// to that rule.

#include <algorithm>
#include <cstddef>
#include <memory>

namespace mesh_record {

// A heap copy of count entries of source, or null when source is null. A
// throwing element copy (face records) leaves nothing allocated.
template <class T>
T* duplicateArray(const T* source, std::size_t count)
{
    if (source == nullptr) {
        return nullptr;
    }
    std::unique_ptr<T[]> copy(new T[count]);
    std::copy(source, source + count, copy.get());
    return copy.release();
}

// Releases the array (if any) and nulls the pointer.
template <class T>
void releaseArray(T*& array)
{
    if (array != nullptr) {
        delete[] array;
        array = nullptr;
    }
}

// Releases the array and takes `fresh` (made with new[]) in its place.
template <class T>
void replaceArray(T*& array, T* fresh)
{
    delete[] array;
    array = fresh;
}

// Placement (rotation, translation, scale) and bounds (local and world
// centre and radius) of a mesh record; plain copies of the values.
template <class Mesh>
void copyPlacementAndBounds(const Mesh& from, Mesh& to)
{
    to.center = from.center;
    to.worldCenter = from.worldCenter;
    to.radius = from.radius;
    to.worldRadius = from.worldRadius;
    to.rotation = from.rotation;
    to.translation = from.translation;
    to.scale = from.scale;
}

}  // namespace mesh_record
