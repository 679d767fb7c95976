#pragma once
// Conflict lists of the hull builder's point choice (see
// ConvexHull3DPendingPoints.cpp): for each live face, the pending points
// that may lie in front of it, so that the points in front of a new face
// are found among those of the faces it was made from instead of through the
// pending-point tree.
//
// Each face f keeps a list level L_f, at most its front level: every pending
// point q whose projection q·n_f (rounded as the point tests round it) is
// above L_f is on its list. A new face F on the side of a visible face V,
// with N the face across that side, takes its points from the lists of V
// and N when it can show that no other point lies above its own list level.
// Its normal is split as n_F = a n_V + b n_N + r with a, b >= 0 (outside-set
// hand-over after Barber, Dobkin and Huhdanpaa 1996, made exact): for every
// q on neither list, q·n_V <= L_V and q·n_N <= L_N (each up to the rounding
// of a projection, e), so
//   q·n_F <= a L_V + b L_N + (a + b + 1) e + |q| |r|,
// which bounds the list level F needs. The bound holds for any a, b >= 0;
// the split only decides how often it is low enough: below F's front level.
// When it is not, F's points are found through the tree.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/ConvexHull3DSearch.h"

namespace convex_hull {

// The lists, each a run of one array: a face's list is written once, when
// the face is made, and only shrinks after; the runs of faces gone are
// reclaimed once they fill most of the array.
class ConflictLists {
public:
    // Room for the lists of faces stamped below `faces`.
    void grow(size_t faces)
    {
        if (begin_.size() < faces) {
            begin_.resize(faces, 0);
            end_.resize(faces, 0);
        }
    }
    // Room for `most` points at the returned place, where the lists of
    // new faces are written: place(s, offset, count) makes a run of them
    // the list of face s (which has none), and commit(used) keeps the first
    // `used`, in which every run placed lies.
    uint32_t* open(size_t most)
    {
        if (used_ + most > points_.size())
            points_.resize(std::max(2 * points_.size(), used_ + most));
        return points_.data() + used_;
    }
    void place(uint32_t s, size_t offset, size_t count)
    {
        begin_[s] = static_cast<uint32_t>(used_ + offset);
        end_[s] = static_cast<uint32_t>(used_ + offset + count);
    }
    void commit(size_t used)
    {
        used_ += used;
        kept_ += used;
    }
    // Calls visit(point) for the points of face s's list for which
    // keep(point) holds, and drops the others.
    template <class Keep, class Visit>
    [[gnu::always_inline]] void keepIf(uint32_t s, Keep&& keep, Visit&& visit)
    {
        uint32_t* at = points_.data();
        uint32_t out = begin_[s];
        const uint32_t end = end_[s];
        for (uint32_t i = begin_[s]; i < end; ++i) {
            const uint32_t point = at[i];
            at[out] = point;
            const bool kept = keep(point);
            out += kept ? 1 : 0;
            if (kept)
                visit(point);
        }
        kept_ -= end - out;
        end_[s] = out;
    }
    // Forgets face s's list.
    void release(uint32_t s)
    {
        kept_ -= end_[s] - begin_[s];
        end_[s] = begin_[s];
    }
    // Moves the runs of the lists kept together once those of faces gone
    // fill three quarters of the array; `kept(s)` tells whether face s
    // still has its list. The runs lie in the order of their faces.
    template <class Kept>
    void reclaim(size_t faces, Kept&& kept)
    {
        if (used_ < kLeastReclaimed || used_ < 4 * kept_)
            return;
        uint32_t out = 0;
        for (size_t s = 0; s < faces; ++s) {
            if (!kept(s))
                continue;
            const uint32_t from = begin_[s], count = end_[s] - from;
            std::copy(points_.begin() + from, points_.begin() + from + count, points_.begin() + out);
            begin_[s] = out;
            out += count;
            end_[s] = out;
        }
        used_ = out;
    }

private:
    static constexpr size_t kLeastReclaimed = 1 << 14;
    std::vector<uint32_t> points_;       // the runs, in the first used_ entries
    size_t used_ = 0;
    std::vector<uint32_t> begin_, end_;  // by face stamp: the run of its list
    size_t kept_ = 0;                    // points in the runs of the lists kept
};

// The new faces' planes side by side, padded with planes in front of
// nothing to a multiple of four entries: normals, front levels and list
// levels.
struct LevelColumns {
    const double* nx;
    const double* ny;
    const double* nz;
    const double* front;
    const double* listed;
};
constexpr size_t kLevelColumnPadding = 4;

// For each of the `count` points, the planes among `planes` (not empty) it
// lies in front of (projection above the front level) and those whose list
// it belongs on (above the list level): the projections are summed as
// HullBuilder::inFront sums them, without fused products. Planes from the
// first in `planes` to the last are tested, the others masked off after.
void levelsOfLeaf(const Mgc::MgcVector3* points, const uint32_t* indices, uint32_t count, uint64_t planes,
                  const LevelColumns& c, uint64_t* fronts, uint64_t* listed);

// The sources a new face takes its list from, and the least list level it
// may keep: `across` is kNoFace when only `visible` serves. `level` is NaN
// when no split gives a bound at or below the face's front level.
struct ListSources {
    uint32_t visible;
    uint32_t across;
    double level;
};

// The list level a face of plane `face` may keep when it takes its points
// from the lists of `visible` (plane v, list level levelV) and `across`
// (plane n, list level levelN; kNoFace when there is no such face), for
// pending points no longer than `reach`.
ListSources listLevelFrom(const FacePlane& face, uint32_t visible, const FacePlane& v, double levelV,
                          uint32_t across, const FacePlane* n, double levelN, double reach);

}  // namespace convex_hull
