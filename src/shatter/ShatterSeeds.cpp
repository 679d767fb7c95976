/*
 * Turns scene geometry into seed points for the shatter generators. A path curve is sampled evenly
 * in its parameter and handed to the request. For centres, each vertex is scored by how far its
 * face normals diverge, the 16 best are kept in a sorted list, and a random run of those below the
 * mean is written out. Uniform points fill what the corners leave open, and a separate step
 * overwrites the tail of the same array.
 */
#include "src/shatter/ShatterSeeds.h"

#include <vector>

#include "geometry/math/MgcMath.h"
#include "geometry/shatter/SeedPointGenerators.h"
#include "host/MArrays.h"
#include "host/MFnDependencyNode.h"
#include "host/MFnMesh.h"
#include "host/MFnNurbsCurve.h"
#include "host/MItMeshEdge.h"
#include "src/shatter/ShatterSceneQueries.h"
#include "src/solver/SceneHelpers.h"

namespace {

constexpr double kShortestCurveDomain = 1e-5;
// Samples of a seed path per control vertex of its curve.
constexpr int kPathSamplesPerCV = 4;
constexpr int kSharpCandidates = 16;
// Scores start at the largest float, so that any vertex enters the list.
constexpr double kUnscored = static_cast<double>(3.4028234663852886e38f);
constexpr double kSharpScoreSlack = 1e-5;

// Sharpness of a vertex: the mean dot product of its first face normal with
// each other face normal (lower is sharper); false with fewer than two faces.
bool sharpnessOf(const MFnMesh& mesh, const MIntArray& faces, double& score)
{
    if (faces.length() < 2)
        return false;
    MVector first;
    mesh.getPolygonNormal(faces[0], first, MSpace::kWorld);
    double sum = 0.0;
    for (unsigned int i = 1; i < faces.length(); ++i) {
        MVector n;
        mesh.getPolygonNormal(faces[i], n, MSpace::kWorld);
        sum += first * n;
    }
    // Three mutually perpendicular faces give (0 + 0) / 2 = 0, a flat neighbourhood gives 1, and a
    // spike goes below 0.
    score = sum / static_cast<double>(faces.length() - 1);
    return true;
}

// The 16 lowest scores in ascending order with their points. A new score
// goes right after the last entry scoring below it (before equal ones).
struct SharpList {
    Mgc::MgcVector3 points[kSharpCandidates];
    double scores[kSharpCandidates];
    int filled = 0;

    SharpList()
    {
        for (double& s : scores)
            s = kUnscored;
    }

    void offer(const Mgc::MgcVector3& p, double score)
    {
        // A tie with the last entry still enters, so among equal scores later vertices push out
        // earlier ones.
        if (score > scores[kSharpCandidates - 1])
            return;
        // Stays 0 when no entry scores lower: the newcomer then leads the list.
        int at = 0;
        for (int i = kSharpCandidates - 2; i >= 0; --i) {
            if (scores[i] < score) {
                at = i + 1;
                break;
            }
        }
        for (int i = kSharpCandidates - 1; i > at; --i) {
            scores[i] = scores[i - 1];
            points[i] = points[i - 1];
        }
        scores[at] = score;
        points[at] = p;
        if (filled < kSharpCandidates)
            ++filled;
    }
};

}  // namespace

bool sampleCurvePoints(const MFnNurbsCurve& curve, Mgc::MgcVector3* points, unsigned int count)
{
    double start = 0.0, end = 0.0;
    if (points == nullptr || !curve.getKnotDomain(start, end) || end - start < kShortestCurveDomain)
        return false;
    for (unsigned int i = 0; i < count; ++i) {
        MPoint p;
        // With a domain of [0, 1] and 16 samples the step is 1/16 and the last parameter 15/16.
        curve.getPointAtParam(start + i * (end - start) / count, p, MSpace::kWorld);
        points[i] = Mgc::MgcVector3(p.x, p.y, p.z);
    }
    return true;
}

void sampleSeedPath(const MFnNurbsCurve& curve, std::vector<Mgc::MgcVector3>& path, zyk_shatter_params& request)
{
    const int cvs = curve.numCVs();
    if (cvs <= 0)
        return;
    path.assign(static_cast<std::size_t>(cvs) * kPathSamplesPerCV, Mgc::MgcVector3(0.0, 0.0, 0.0));
    if (!sampleCurvePoints(curve, path.data(), static_cast<unsigned int>(path.size())))
        return;
    // The request only borrows the vector's storage, so the caller must keep `path` alive and
    // unresized while the request is in use.
    request.pathPoints = path.data();
    request.numPathPoints = static_cast<std::uint32_t>(path.size());
}

void findSharpVertices(const MDagPath& meshPath, Mgc::MgcVector3* points, int& count, unsigned int seed)
{
    const int wanted = count;
    // Cleared before the first exit, so that every early return reports no points.
    count = 0;
    if (points == nullptr || wanted <= 0)
        return;
    const MDagPath path = hasPolyHistory(meshPath.node()) ? findUpstreamMesh(meshPath) : meshPath;
    SharpList list;
    if (seed != 0)
        Mgc::Math::UnitRandom(static_cast<double>(seed));
    // The normals and the iterator must use the same path, because the face numbers from one index
    // the other.
    MFnMesh mesh(path);
    for (MItMeshVertex it(path); !it.isDone(); it.next()) {
        MIntArray faces;
        it.getConnectedFaces(faces);
        double score = 0.0;
        if (!sharpnessOf(mesh, faces, score))
            continue;
        const MPoint p = it.position(MSpace::kWorld);
        list.offer(Mgc::MgcVector3(p.x, p.y, p.z), score);
    }
    if (list.filled == 0)
        return;
    // Only filled entries count: the unused slots hold the largest float and would swamp the mean.
    double mean = 0.0;
    for (int i = 0; i < list.filled; ++i)
        mean += list.scores[i];
    mean /= list.filled;
    int remaining = list.filled;
    // Scores 0, 0 and 0.9 have the mean 0.3, so the first two stay. The slack keeps a list of
    // equal scores whole when the mean rounds slightly below them.
    while (remaining > 0 && list.scores[remaining - 1] > mean + kSharpScoreSlack)
        --remaining;
    if (remaining == 0)
        return;
    // The modulo keeps the index in range even if the draw comes out as 1.
    const int start = static_cast<int>(remaining * Mgc::Math::UnitRandom(0.0)) % remaining;
    // With 8 corners, start 6 and 4 wanted, this takes entries 6, 7, 0 and 1, with no corner
    // repeated.
    for (int k = 0; k < remaining && count < wanted; ++k)
        points[count++] = list.points[(start + k) % remaining];
}

void placeCentresAtCorners(int count, Mgc::MgcVector3* centres, unsigned int seed, const MDagPath& meshPath,
                           ZYK_DFmesh* mesh)
{
    if (count <= 0 || centres == nullptr)
        return;
    int found = count;
    // `found` goes in as the room available and comes back as the number written, which is where
    // the uniform points begin.
    findSharpVertices(meshPath, centres, found, seed);
    if (found < count)
        generateUniformPoints(mesh, centres + found, static_cast<unsigned int>(count - found), true, seed);
}

bool placeInteriorCentres(int count, Mgc::MgcVector3* centres, unsigned int seed, ZYK_DFmesh* mesh)
{
    if (count <= 0 || centres == nullptr)
        return false;
    // Rounds up, so a single centre is an interior point.
    const int interior = (count + 1) / 2;
    return generateUniformPoints(mesh, centres + (count - interior), static_cast<unsigned int>(interior), true, seed);
}
