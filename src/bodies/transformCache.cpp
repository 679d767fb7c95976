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
}

bool transformCache::allocateArrays(uint32_t n)
{
    positions = new (std::nothrow) Mgc::MgcVector3[n];
    orientations = positions ? new (std::nothrow) double[std::size_t(n) * kQuaternionDoubles]() : nullptr;
    if (orientations)
        return true;
    delete[] positions;
    positions = nullptr;
    return false;
}

void transformCache::allocate(int n)
{
    if (n <= 0)
        return;
    release();
    capacity = static_cast<uint32_t>(n);
    allocateArrays(capacity);
}

void transformCache::resize(int n)
{
    if (!positions || !orientations || n <= 0)
        return;
    Mgc::MgcVector3* oldPositions = positions;
    double* oldOrientations = orientations;
    const uint32_t kept = std::min(count, static_cast<uint32_t>(n));
    positions = nullptr;
    orientations = nullptr;
    capacity = static_cast<uint32_t>(n);
    if (allocateArrays(capacity)) {
        std::copy(oldPositions, oldPositions + kept, positions);
        std::copy(oldOrientations, oldOrientations + std::size_t(kept) * kQuaternionDoubles, orientations);
        count = kept;
    } else {
        count = 0;
    }
    delete[] oldPositions;
    delete[] oldOrientations;
}

bool transformCache::append(const Mgc::MgcVector3& position, const Mgc::Quaternion& orientation)
{
    if (count >= capacity || !positions || !orientations)
        return false;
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
