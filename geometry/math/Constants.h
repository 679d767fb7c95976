#pragma once
// Tolerances and limits shared by the geometry and the engine. A constant
// that one class owns is declared beside that class; the ones here are used
// across many files. Values held in single precision are written as float
// literals widened to double: results depend on their exact value.

namespace zyk {

// The common absolute tolerance of the geometric tests, the convex queries
// and the contact and collision rules: lengths and depths (m), dot products
// of unit vectors, squared lengths and energies are compared against it
// alike. Absolute by design: meshes are cut at a working scale that brings
// them to a standard size (see Clipper.h), and bodies are metre-sized.
inline constexpr double kTolerance = 1e-5;

// The largest finite single-precision value, widened to double: the
// "unbounded" value of energies and thresholds and the "nothing found yet"
// start of minimum searches.
inline constexpr double kFloatMax = static_cast<double>(3.40282347e+38f);

// Two unit directions count as parallel when their dot product exceeds
// this (about 0.26 degrees apart).
inline constexpr double kParallelCosine = 0.99999;

// Pi and pi / 2 in double precision.
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kHalfPi = 1.5707963267948966;

}  // namespace zyk
