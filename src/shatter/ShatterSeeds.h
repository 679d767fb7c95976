#pragma once
// Seed helpers of the shatter that its preview shares: points along a path
// curve and centres at sharp corners of a mesh (both lines; each line picks
// its centres with computeSeedCentres, ShatterSeedCentres.h).

#include <vector>

#include "geometry/math/MgcVector3.h"
#include "geometry/shatter/ShatterParams.h"
#include "host/MDagPath.h"

class MFnNurbsCurve;
class ZYK_DFmesh;

// N world-space points along the curve at the parameters s + i (e - s) / N of
// its knot domain [s, e] (the end is not sampled); false, writing nothing,
// when the domain is shorter than 1e-5 or cannot be read.
bool sampleCurvePoints(const MFnNurbsCurve& curve, Mgc::MgcVector3* points, unsigned int count);

// The path of the path style: samples of the curve, 4 per control vertex
// (sampleCurvePoints), into `path`, which becomes the request's path; the
// request keeps no path when the curve gives none.
void sampleSeedPath(const MFnNurbsCurve& curve, std::vector<Mgc::MgcVector3>& path, zyk_shatter_params& request);

// Writes the world positions of the mesh's sharpest vertices (the lowest
// mean dot product of their first face normal with their other face normals,
// among the 16 sharpest, those within the mean score + 1e-5), starting at a
// random one of them and wrapping; `count` in: the most wanted, out: the
// number written. A mesh with the history hasPolyHistory looks for is read
// from the mesh upstream of it. A non-zero seed reseeds the shared random
// sequence first.
void findSharpVertices(const MDagPath& meshPath, Mgc::MgcVector3* points, int& count, unsigned int seed);

// Centres at the mesh's sharp corners (findSharpVertices) into
// centres[0 .. count-1], uniform interior points (snap on, the same seed)
// where too few corners are found.
void placeCentresAtCorners(int count, Mgc::MgcVector3* centres, unsigned int seed, const MDagPath& meshPath,
                           ZYK_DFmesh* mesh);

// Uniform interior points (snap on, the seed) over the last (count + 1) / 2
// entries; the result of the generation.
bool placeInteriorCentres(int count, Mgc::MgcVector3* centres, unsigned int seed, ZYK_DFmesh* mesh);
