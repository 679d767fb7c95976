/*
 * Sorts the world normals around one vertex into cut and other normals, merges near-duplicates,
 * and derives a direction or a zero vector from what remains. The sign is fixed by the dominant
 * component, so opposite normals give the same direction. The flags are complete even where the
 * result is zero.
 */
#include "src/shatter/JaggyDirection.h"

#include <cmath>
#include <vector>

#include "host/MFnMesh.h"
#include "src/shatter/CutFaceData.h"

namespace {

// Appends the normal unless one already in the list points the same way.
void addDistinctNormal(std::vector<MVector>& normals, const MVector& n)
{
    // Compares with the kept normals alone, so the first of a close group in face order represents
    // it.
    for (const MVector& kept : normals)
        if (!(n * kept < kJaggySameNormalDot))
            return;
    normals.push_back(n);
}

}  // namespace

MVector orientDominantPositive(const MVector& v)
{
    const double ax = std::abs(v.x), ay = std::abs(v.y), az = std::abs(v.z);
    // The strict comparisons settle ties: for (1, -2, 2) neither x nor y beats z, so z = 2 decides
    // and v keeps its sign.
    double dominant = v.z;
    if (ax > ay) {
        if (ax > az)
            dominant = v.x;
    } else if (ay > az) {
        dominant = v.y;
    }
    return dominant < 0.0 ? -v : v;
}

MVector jaggyDirection(const MIntArray& faces, const MFnMesh& mesh, unsigned int& flags)
{
    flags = 0;
    std::vector<MVector> cut, other;
    for (unsigned int k = 0; k < faces.length(); ++k) {
        MVector n;
        mesh.getPolygonNormal(faces[k], n, MSpace::kWorld);
        if (cutFaceValue(mesh, faces[k]) == kCutFaceNew) {
            flags |= kJaggyTouchesCutFace;
            addDistinctNormal(cut, n);
        } else {
            flags |= kJaggyTouchesOtherFace;
            addDistinctNormal(other, n);
        }
    }
    if ((flags & kJaggyTouchesCutFace) == 0)
        return MVector();

    if ((flags & kJaggyTouchesOtherFace) == 0) {
        if (cut.size() >= 3)
            return MVector();
        // Of two cut normals the one with the smaller |z| wins, and the first on a tie.
        const MVector& chosen = cut.size() == 2 && std::abs(cut[1].z) < std::abs(cut[0].z) ? cut[1] : cut[0];
        return orientDominantPositive(chosen);
    }

    // On the border of a cut region: slide within the outer surface.
    if (cut.size() > 1)
        flags |= kJaggyBendsAtBorder;
    if (other.size() > 1)
        return MVector();
    MVector d = orientDominantPositive(cut[0]);
    // Cut normal (0, 0.6, 0.8) against outer normal (0, 0, 1): along is about 0.8, which leaves
    // (0, 0.6, 0), scaled to (0, 1, 0).
    const double along = static_cast<double>(static_cast<float>(d * other[0]));
    d -= other[0] * along;
    const double length = d.length();
    if (length < kJaggyShortestDirection)
        return MVector();
    return d / length;
}
