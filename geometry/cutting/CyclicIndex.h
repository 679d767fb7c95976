#pragma once
// Stepping round the corners of a polygon or a ring by index.

// The corner after corner k of n (0 after n - 1), without a division.
template <class Index>
constexpr Index nextCorner(Index k, Index n)
{
    return k + 1 == n ? Index(0) : k + 1;
}
