#pragma once
// How the older seed generators keep their points apart: each candidate is
// compared with every point accepted so far in the same call and thrown away
// when it lies closer than sqrt(0.001) (squared distance below 0.001,
// strictly); a run of thrown-away candidates longer than the generator's
// limit ends the request. Used only by the older generators.

#include "geometry/math/MgcVector3.h"
#include "geometry/shatter/SeedPointFrame.h"

// Consecutive rejections after which a request ends: the uniform style's
// own limit, the around-positions style's, and the same for the path and
// Gaussian styles, which would otherwise draw for ever in a crowded mesh.
inline constexpr unsigned kUniformRejectionLimit = 8;
inline constexpr unsigned kAroundRejectionLimit = 100;
inline constexpr unsigned kPathRejectionLimit = 100;
inline constexpr unsigned kGaussianRejectionLimit = 100;

class SpacedSeedPoints {
public:
    // Accepted points go to out[0], out[1], ...
    SpacedSeedPoints(Mgc::MgcVector3* out, unsigned rejectionLimit) : m_out(out), m_limit(rejectionLimit) {}

    // True when no accepted point lies too close to p.
    bool keepsApart(const Mgc::MgcVector3& p) const
    {
        for (unsigned i = 0; i < m_count; ++i)
            if ((p - m_out[i]).SquaredLength() < kSeedSeparation)
                return false;
        return true;
    }
    void accept(const Mgc::MgcVector3& p)
    {
        m_out[m_count++] = p;
        m_rejected = 0;
    }
    // Counts a thrown-away candidate; false once more than the limit were
    // thrown away in a row (the request then ends).
    bool reject() { return ++m_rejected <= m_limit; }
    // Accepts p when it keeps apart, else throws it away; false when the
    // request must end.
    bool offer(const Mgc::MgcVector3& p)
    {
        if (!keepsApart(p))
            return reject();
        accept(p);
        return true;
    }
    unsigned count() const { return m_count; }

private:
    Mgc::MgcVector3* m_out;
    unsigned m_limit;
    unsigned m_count = 0;
    unsigned m_rejected = 0;
};
