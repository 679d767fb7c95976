// The ZYKmesh forms of the older path and Gaussian generators. Nothing calls
// them; they do what the ZYK_DFmesh forms do. (The ZYKmesh ring form is in
// SeedPointOlderRings.cpp.)
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/shatter/SeedPointGenerators.h"
#include "geometry/shatter/SeedPointMeshForms.h"

bool generatePathPoints(const ZYKmesh* mesh, zyk_shatter_params* params, bool filterSegments)
{
    return olderPathPoints(mesh, params, filterSegments);
}

bool generateGaussianPoints(const ZYKmesh* mesh, zyk_shatter_params* params)
{
    return olderGaussianPoints(mesh, params);
}
