#pragma once
// Room for up to N vectors on the stack whose entries are not set when the
// room is made. An array of MgcVector3 zeroes every entry first, which
// scratch arrays sized for the largest case (the planar kernels of contact
// generation, with room for the largest polygon but most often four or eight
// corners in use; the contact solve's directions and levers, with room for a
// pair's most contacts) paid on every call for entries they never read.
// Entries are written before they are read; an array of bytes holds vectors
// of a trivially copyable type once they are assigned.

#include <cstddef>
#include <new>
#include <type_traits>

#include "geometry/math/MgcVector3.h"

template <std::size_t N>
class VectorRoom {
    static_assert(std::is_trivially_copyable_v<Mgc::MgcVector3> && std::is_trivially_destructible_v<Mgc::MgcVector3>);

public:
    Mgc::MgcVector3* data() { return std::launder(reinterpret_cast<Mgc::MgcVector3*>(bytes_)); }
    const Mgc::MgcVector3* data() const { return std::launder(reinterpret_cast<const Mgc::MgcVector3*>(bytes_)); }
    operator Mgc::MgcVector3*() { return data(); }
    operator const Mgc::MgcVector3*() const { return data(); }
    static constexpr std::size_t size() { return N; }

private:
    alignas(Mgc::MgcVector3) unsigned char bytes_[N * sizeof(Mgc::MgcVector3)];
};
