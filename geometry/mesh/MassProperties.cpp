/*
 * Sums surface integrals over the faces of a mesh and turns them into volume, centroid and
 * inertia. The public functions work through integrate, which fetches corners with the faceCorners
 * overload for the mesh type, fans the faces into triangles and lets addTriangle add to one
 * Integrals record. The sums stay raw, so the callers apply the constant divisors.
 * ComputeMassProperties and computeInertiaTensor also test their results and fall back to a box
 * centre or a point-mass model.
 */
#include "geometry/mesh/MassProperties.h"

#include <cstdint>

#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/queries/PointSetFitting.h"

namespace {

// Plausibility limits of a computed centroid and of the volume integrals.
constexpr double kMinimumVolume = 1e-5;
constexpr double kMinimumEigenvalue = -1e-5;

// Raw polyhedral integrals of one mesh (before the 1/6, 1/24, 1/60, 1/120
// factors): volume, first moments, second moments and products.
struct Integrals {
    double i0 = 0.0;
    double ix = 0.0, iy = 0.0, iz = 0.0;
    double ixx = 0.0, iyy = 0.0, izz = 0.0;
    double ixy = 0.0, iyz = 0.0, izx = 0.0;
};

// Per-axis sub-expressions of one triangle: f1, f2, f3 and g0, g1, g2.
struct AxisTerms {
    double f1, f2, f3, g0, g1, g2;

    // Builds the terms by nesting instead of separate powers: f1, f2 and f3 are the sums of all
    // products of degree 1, 2 and 3 in the three coordinates. For 1, 2, 3 this gives f1 = 6, t =
    // 7, f2 = 25, f3 = 1 + 14 + 75 = 90, then g0 = 32, g1 = 41, g2 = 52. f2 must come before f3
    // and the g terms, which use it.
    AxisTerms(double w0, double w1, double w2)
    {
        f1 = w0 + w1 + w2;
        const double t = w0 * w0 + w1 * (w0 + w1);
        f2 = t + w2 * f1;
        f3 = w0 * w0 * w0 + w1 * t + w2 * f2;
        g0 = f2 + w0 * (f1 + w0);
        g1 = f2 + w1 * (f1 + w1);
        g2 = f2 + w2 * (f1 + w2);
    }
};

// Which sums a caller needs; the volume sum is always formed.
enum IntegralSet : unsigned { kVolumeOnly = 0, kFirstMoments = 1, kSecondMoments = 2 };

void addTriangle(const Mgc::MgcVector3& p0, const Mgc::MgcVector3& p1, const Mgc::MgcVector3& p2, unsigned wanted,
                 Integrals& s)
{
    // The length of d is twice the triangle's area and its direction carries the winding. For (1,
    // 0, 0), (0, 1, 0), (0, 0, 1) d is (1, 1, 1) and x.f1 is 1, so i0 grows by 1; the other faces
    // of that unit tetrahedron add 0, which makes its volume 1/6.
    const Mgc::MgcVector3 d = (p1 - p0).Cross(p2 - p0);
    const AxisTerms x(p0.x, p1.x, p2.x);
    s.i0 += d.x * x.f1;
    // kVolumeOnly is 0 and so cannot be tested as a bit. The volume needs the x terms alone.
    if (wanted == kVolumeOnly)
        return;
    const AxisTerms y(p0.y, p1.y, p2.y);
    const AxisTerms z(p0.z, p1.z, p2.z);
    if (wanted & kFirstMoments) {
        s.ix += d.x * x.f2;
        s.iy += d.y * y.f2;
        s.iz += d.z * z.f2;
    }
    if (wanted & kSecondMoments) {
        s.ixx += d.x * x.f3;
        s.iyy += d.y * y.f3;
        s.izz += d.z * z.f3;
        s.ixy += d.x * (p0.y * x.g0 + p1.y * x.g1 + p2.y * x.g2);
        s.iyz += d.y * (p0.z * y.g0 + p1.z * y.g1 + p2.z * y.g2);
        s.izx += d.z * (p0.x * z.g0 + p1.x * z.g1 + p2.x * z.g2);
    }
}

// Corner lists of the two mesh records. A face that cannot be read safely
// (more corners than its storage, an index past the vertex array) yields no
// corners.
const std::uint32_t* faceCorners(const ZYKmesh& mesh, unsigned f, unsigned& count)
{
    const MeshFace& face = mesh.faces[f];
    // A count of 0 makes integrate skip the face before it reads through the returned pointer.
    count = face.numVertices <= kMeshFaceMaxVertices ? face.numVertices : 0;
    return face.vertexIndices;
}

const std::uint32_t* faceCorners(const ZYK_DFmesh& mesh, unsigned f, unsigned& count)
{
    const DFmeshFace& face = mesh.faces[f];
    count = (face.vertexIndices != nullptr && face.numVertices <= face.indexCapacity) ? face.numVertices : 0;
    return face.vertexIndices;
}

template <class Mesh>
bool hasVertices(const Mesh& mesh)
{
    return mesh.numVertices > 0 && mesh.vertices != nullptr;
}

// Fan triangulation of every face from its first corner, vertices optionally
// scaled per axis first.
template <class Mesh>
Integrals integrate(const Mesh& mesh, unsigned wanted, const Mgc::MgcVector3* scale = nullptr)
{
    Integrals s;
    if (mesh.faces == nullptr || !hasVertices(mesh))
        return s;
    auto vertex = [&](std::uint32_t i) {
        const Mgc::MgcVector3& v = mesh.vertices[i];
        if (!scale)
            return v;
        return Mgc::MgcVector3(v.x * scale->x, v.y * scale->y, v.z * scale->z);
    };
    for (unsigned f = 0; f < mesh.numFaces; ++f) {
        unsigned n = 0;
        const std::uint32_t* corners = faceCorners(mesh, f, n);
        if (n < 3)
            continue;
        // All corners are checked before any triangle is added, so a face with one bad index is
        // dropped whole instead of adding part of its fan.
        bool inRange = true;
        for (unsigned k = 0; k < n; ++k)
            inRange = inRange && corners[k] < mesh.numVertices;
        if (!inRange)
            continue;
        const Mgc::MgcVector3 p0 = vertex(corners[0]);
        // A four-corner face gives the triangles (0, 1, 2) and (0, 2, 3), both wound like the
        // face.
        for (unsigned k = 1; k + 1 < n; ++k)
            addTriangle(p0, vertex(corners[k]), vertex(corners[k + 1]), wanted, s);
    }
    return s;
}

// Inertia tensor about the coordinate origin, per unit density.
Mgc::MgcMatrix3 originInertia(const Integrals& s)
{
    // The off-diagonal entries of an inertia tensor are the negated products.
    const double xy = -s.ixy / 120.0;
    const double xz = -s.izx / 120.0;
    const double yz = -s.iyz / 120.0;
    return Mgc::MgcMatrix3((s.iyy + s.izz) / 60.0, xy, xz, xy, (s.ixx + s.izz) / 60.0, yz, xz, yz,
                           (s.ixx + s.iyy) / 60.0);
}

// True when the symmetric matrix has no eigenvalue below the plausibility
// limit (positive semi-definite up to rounding).
bool hasPlausibleEigenvalues(Mgc::MgcMatrix3 m)
{
    double eigenvalues[3] = {0.0, 0.0, 0.0};
    eigenDecompose3(m, eigenvalues);
    return eigenvalues[0] >= kMinimumEigenvalue && eigenvalues[1] >= kMinimumEigenvalue &&
           eigenvalues[2] >= kMinimumEigenvalue;
}

template <class Mesh>
double massProperties(const Mesh* mesh, Mgc::MgcVector3& centre)
{
    if (mesh == nullptr || !hasVertices(*mesh))
        return 0.0;
    const Integrals s = integrate(*mesh, kFirstMoments | kSecondMoments);
    const double volume = s.i0 / 6.0;
    // The volume is not tested yet; a zero one gives infinite or NaN coordinates, which cannot
    // pass the checks below.
    const Mgc::MgcVector3 centroid(s.ix / 24.0 / volume, s.iy / 24.0 / volume, s.iz / 24.0 / volume);

    const bool inertiaPlausible = hasPlausibleEigenvalues(originInertia(s));

    // The box covers all vertices, including those that no face uses.
    Mgc::MgcVector3 lo = mesh->vertices[0];
    Mgc::MgcVector3 hi = mesh->vertices[0];
    for (unsigned i = 1; i < mesh->numVertices; ++i) {
        const Mgc::MgcVector3& v = mesh->vertices[i];
        for (int k = 0; k < 3; ++k) {
            if (v[k] < lo[k])
                lo[k] = v[k];
            if (v[k] > hi[k])
                hi[k] = v[k];
        }
    }

    // A NaN centroid fails the strict inside test.
    bool plausible = volume >= kMinimumVolume && inertiaPlausible;
    // Strict on both sides, so a mesh that is flat along one axis (lo equals hi) gets the box
    // centre.
    for (int k = 0; k < 3; ++k)
        plausible = plausible && lo[k] < centroid[k] && centroid[k] < hi[k];

    centre = plausible ? centroid : (lo + hi) / 2.0;
    return volume;
}

}  // namespace

double computeMeshVolume(const ZYKmesh& mesh)
{
    return integrate(mesh, kVolumeOnly).i0 / 6.0;
}

double computeMeshVolume(const ZYK_DFmesh& mesh)
{
    return integrate(mesh, kVolumeOnly).i0 / 6.0;
}

double ComputeMassProperties(const ZYKmesh* mesh, Mgc::MgcVector3& centre)
{
    return massProperties(mesh, centre);
}

double ComputeMassProperties(const ZYK_DFmesh* mesh, Mgc::MgcVector3& centre)
{
    return massProperties(mesh, centre);
}

double computeVolumeAndCentroid(const ZYKmesh& mesh, Mgc::MgcVector3& centroid)
{
    const Integrals s = integrate(mesh, kFirstMoments);
    const double volume = s.i0 / 6.0;
    centroid = Mgc::MgcVector3(s.ix / 24.0 / volume, s.iy / 24.0 / volume, s.iz / 24.0 / volume);
    return volume;
}

Mgc::MgcMatrix3& computeInertiaTensor(Mgc::MgcMatrix3& out, const ZYKmesh& mesh, const double& mass,
                                      Mgc::MgcVector3 centre, Mgc::MgcVector3 scale)
{
    if (!hasVertices(mesh)) {
        out = Mgc::MgcMatrix3(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
        return out;
    }
    // The scale is applied before integration, so volume and tensor belong to the scaled shape,
    // and centre has to be given in scaled coordinates too.
    const Integrals s = integrate(mesh, kSecondMoments, &scale);
    const double volume = s.i0 / 6.0;
    Mgc::MgcMatrix3 tensor = originInertia(s);

    double divisor = volume;
    // The volume is signed, so an inside-out mesh, or an outward-wound one under a scale with one
    // negative factor, also takes this branch.
    if (volume < kMinimumVolume || !hasPlausibleEigenvalues(tensor)) {
        // Point-mass model: equal masses at the (scaled) vertices.
        double d0 = 0.0, d1 = 0.0, d2 = 0.0, xy = 0.0, xz = 0.0, yz = 0.0;
        for (unsigned i = 0; i < mesh.numVertices; ++i) {
            const Mgc::MgcVector3& v = mesh.vertices[i];
            const double x = v.x * scale.x, y = v.y * scale.y, z = v.z * scale.z;
            d0 += y * y + z * z;
            d1 += x * x + z * z;
            d2 += x * x + y * y;
            xy += x * y;
            xz += x * z;
            yz += y * z;
        }
        tensor = Mgc::MgcMatrix3(d0, -xy, -xz, -xy, d1, -yz, -xz, -yz, d2);
        divisor = static_cast<double>(mesh.numVertices);
    }
    // mass / volume is the density; in the point-mass model mass / numVertices is the share of one
    // vertex, for example 10 / 8 = 1.25.
    tensor = tensor * (mass / divisor);

    // Parallel-axis transfer from the origin to the centre.
    const double m = mass;
    const Mgc::MgcVector3& c = centre;
    // The products are added because the off-diagonal entries are stored negated. With mass 2 and
    // centre (3, 0, 0) the second and third diagonal entries drop by 2 * 9 = 18 and the first
    // stays.
    tensor(0, 0) -= m * (c.y * c.y + c.z * c.z);
    tensor(1, 1) -= m * (c.x * c.x + c.z * c.z);
    tensor(2, 2) -= m * (c.x * c.x + c.y * c.y);
    tensor(0, 1) += m * c.x * c.y;
    tensor(1, 0) += m * c.x * c.y;
    tensor(0, 2) += m * c.x * c.z;
    tensor(2, 0) += m * c.x * c.z;
    tensor(1, 2) += m * c.y * c.z;
    tensor(2, 1) += m * c.y * c.z;
    out = tensor;
    return out;
}
