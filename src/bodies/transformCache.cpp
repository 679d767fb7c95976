/*
 * Stores poses as two parallel arrays, positions and orientations, filled in append order and read
 * back by index. Allocating discards earlier frames and sets the frame limit; appends then enlarge
 * the arrays on demand up to that limit. Until an allocation succeeds, appends and lookups return
 * false and a resize does nothing.
 */
#include "src/bodies/transformCache.h"

#include <algorithm>
#include <new>

namespace {

constexpr uint32_t kQuaternionDoubles = 4;

}  // namespace

transformCache::~transformCache()
{
    release();
}

void transformCache::release()
{
    delete[] positions;
    delete[] orientations;
    positions = nullptr;
    orientations = nullptr;
    count = 0;
    capacity = 0;
    reserved = 0;
}

// Needs n to be at least count, since that many entries are copied. The old arrays are freed only
// once both new ones exist, so a failure keeps the stored frames.
bool transformCache::reallocateArrays(uint32_t n)
{
    Mgc::MgcVector3* newPositions = new (std::nothrow) Mgc::MgcVector3[n];
    double* newOrientations = newPositions ? new (std::nothrow) double[std::size_t(n) * kQuaternionDoubles]() : nullptr;
    if (!newOrientations) {
        delete[] newPositions;
        return false;
    }
    if (positions && orientations) {
        std::copy(positions, positions + count, newPositions);
        std::copy(orientations, orientations + std::size_t(count) * kQuaternionDoubles, newOrientations);
    }
    delete[] positions;
    delete[] orientations;
    positions = newPositions;
    orientations = newOrientations;
    reserved = n;
    return true;
}

void transformCache::allocate(int n)
{
    if (n <= 0)
        return;
    release();
    // Set after release(), which zeroes it.
    capacity = static_cast<uint32_t>(n);
    reallocateArrays(std::min(capacity, kEntriesAtSizing));
}

void transformCache::resize(int n)
{
    if (!positions || !orientations || n <= 0)
        return;
    // The arrays already hold every stored frame; they grow with the
    // appends up to the new capacity.
    capacity = static_cast<uint32_t>(n);
    // Shrinking drops the latest frames but frees no memory, so reserved may exceed capacity.
    count = std::min(count, capacity);
}

bool transformCache::append(const Mgc::MgcVector3& position, const Mgc::Quaternion& orientation)
{
    if (count >= capacity || !positions || !orientations)
        return false;
    if (count >= reserved) {
        // With 4 reserved and a capacity of 6, doubling gives 8 and the limit cuts it to 6. The
        // 64-bit product cannot wrap.
        const uint64_t doubled = std::max<uint64_t>(2 * uint64_t(reserved), 1);
        if (!reallocateArrays(static_cast<uint32_t>(std::min<uint64_t>(doubled, capacity))))
            return false;
    }
    positions[count] = position;
    double* q = orientations + std::size_t(count) * kQuaternionDoubles;
    q[0] = orientation.w;
    q[1] = orientation.x;
    q[2] = orientation.y;
    q[3] = orientation.z;
    ++count;
    return true;
}

bool transformCache::entry(int i, Mgc::MgcVector3& position, Mgc::Quaternion& orientation) const
{
    // Compared unsigned, so that negative indices fall out too.
    if (static_cast<uint32_t>(i) >= count)
        return false;
    position = positions[i];
    const double* q = orientations + std::size_t(i) * kQuaternionDoubles;
    orientation = Mgc::Quaternion(q[0], q[1], q[2], q[3]);
    return true;
}
