#pragma once
// The path and Gaussian generators of the older line for either mesh record
// (ZYK_DFmesh and ZYKmesh; instantiated for both where they are defined).

class zyk_shatter_params;

template <class Mesh>
bool olderGaussianPoints(const Mesh* mesh, zyk_shatter_params* params);

template <class Mesh>
bool olderPathPoints(const Mesh* mesh, zyk_shatter_params* params, bool filterSegments);
