#include "geometry/queries/PolygonClipping.h"

#include <utility>
#include <vector>

#include "geometry/math/Constants.h"
#include "geometry/math/VectorRoom.h"
#include "geometry/queries/ClearlyNotDegenerate.h"
#include "geometry/queries/Overlap.h"

using Mgc::MgcVector3;

namespace {

// Polygons are held in fixed slots, matching the 32-corner faces of the
// engine meshes; a clip result can double that.
constexpr unsigned MAX_POLYGON = 32;
constexpr int MAX_CLIPPED = 2 * MAX_POLYGON;

// The planar frame of a reference polygon (see the header).
struct PlanarFrame {
    MgcVector3 origin;
    MgcVector3 e;
    MgcVector3 f;

    PlanarFrame(const MgcVector3* polygon, const MgcVector3& normal) : origin(polygon[0])
    {
        e = polygon[1] - polygon[0];
        e.Unitize(MgcVector3::UNITIZE_TOLERANCE);
        f = e.Cross(normal);
    }
    MgcVector3 to2D(const MgcVector3& X) const
    {
        MgcVector3 d = X - origin;
        return MgcVector3(d.Dot(e), d.Dot(f), 0.0);
    }
    MgcVector3 to3D(const MgcVector3& p) const { return origin + e * p.x + f * p.y; }
};

// A point of a planar image without its third coordinate. The images of
// clipPolygonByPolygon have z = +0 throughout: to2D writes it, and a
// crossing keeps it (0 + (0 - 0) * s is +0 for the finite s of a clip, |s|
// at most 1; s is NaN only where x and y are NaN too). So every dot product
// n.X with n.z = +0 is (n.x X.x + n.y X.y) + 0, a squared length is
// x^2 + y^2 (+0 added to a sum of squares changes nothing), and a cross
// product's squared length is the square of its z, the other two being
// signed zeros.
struct PlanePoint {
    double x;
    double y;

    PlanePoint operator+(const PlanePoint& v) const { return {x + v.x, y + v.y}; }
    PlanePoint operator-(const PlanePoint& v) const { return {x - v.x, y - v.y}; }
    PlanePoint operator*(double s) const { return {s * x, s * y}; }
    double squaredLength() const { return x * x + y * y; }
    MgcVector3 inSpace() const { return MgcVector3(x, y, 0.0); }
};

[[gnu::always_inline]] inline PlanePoint toPlane(const PlanarFrame& frame, const MgcVector3& X)
{
    MgcVector3 d = X - frame.origin;
    return {d.Dot(frame.e), d.Dot(frame.f)};
}

[[gnu::always_inline]] inline MgcVector3 fromPlane(const PlanarFrame& frame, const PlanePoint& p)
{
    return frame.origin + frame.e * p.x + frame.f * p.y;
}

// The 2D image of a polygon, counter-clockwise in the frame: a polygon that
// is not clearly clockwise about N (the first corner's turn below 1e-5 of its
// edges' lengths) is stored reversed, vertex 0 staying in slot 0.
bool imageReversed(const MgcVector3* polygon, const MgcVector3& normal)
{
    MgcVector3 a = polygon[1] - polygon[0];
    MgcVector3 b = polygon[2] - polygon[1];
    double turn = b.Cross(a).Dot(normal);
    return turn <= zyk::kTolerance * a.Length() * b.Length() * normal.Length();
}

void planarImage(const PlanarFrame& frame, const MgcVector3* polygon, unsigned n, const MgcVector3& normal,
                 MgcVector3* image)
{
    bool reverse = imageReversed(polygon, normal);
    image[0] = frame.to2D(polygon[0]);
    for (unsigned i = 1; i < n; ++i)
        image[reverse ? n - i : i] = frame.to2D(polygon[i]);
}

void planarImage(const PlanarFrame& frame, const MgcVector3* polygon, unsigned n, const MgcVector3& normal,
                 PlanePoint* image)
{
    image[0] = toPlane(frame, polygon[0]);
    if (imageReversed(polygon, normal)) {
        for (unsigned i = 1; i < n; ++i)
            image[n - i] = toPlane(frame, polygon[i]);
    } else {
        for (unsigned i = 1; i < n; ++i)
            image[i] = toPlane(frame, polygon[i]);
    }
}

bool insideImage(const MgcVector3& p, const MgcVector3* image, unsigned n)
{
    static const MgcVector3 UP(0.0, 0.0, 1.0);
    int failedEdge;
    return pointInPolygonPrism(p, image, n, UP, failedEdge);
}

// clipPolygonByPlane's work from `from` (count > 0 vertices) into `to`
// (room for count + 1), with `test` room for count values: the kept
// count, 0 when nothing is kept, or -1, with nothing written, when every
// vertex is kept.
// `side` gives n.X - c for a point X.
template <class Point, class Side>
[[gnu::always_inline]] inline int clipInto(const Side& side, int count, const Point* from, double* test, Point* to)
{
    // k: the first vertex on the kept side, -1 while there is none.
    int k = -1;
    bool anyOutside = false;
    for (int i = 0; i < count; ++i) {
        const double t = side(from[i]);
        test[i] = t;
        if (t > 0.0)
            k = k < 0 ? i : k;
        else
            anyOutside = anyOutside || t < 0.0;
    }
    if (k < 0)
        return 0;
    if (!anyOutside)
        return -1;

    // Crossing on the edge from vertex cur to vertex prv.
    auto crossing = [&](int cur, int prv) {
        double s = test[cur] / (test[cur] - test[prv]);
        return from[cur] + (from[prv] - from[cur]) * s;
    };

    int m = 0;
    int cur;
    if (k > 0) {
        to[m++] = crossing(k, k - 1);
        for (cur = k; cur < count && test[cur] > 0.0; ++cur)
            to[m++] = from[cur];
        to[m++] = (cur < count) ? crossing(cur, cur - 1) : crossing(0, count - 1);
    } else {
        for (cur = 0; cur < count && test[cur] > 0.0; ++cur)
            to[m++] = from[cur];
        to[m++] = crossing(cur, cur - 1);
        while (cur < count && test[cur] <= 0.0)
            ++cur;
        if (cur < count) {
            to[m++] = crossing(cur, cur - 1);
            for (; cur < count && test[cur] > 0.0; ++cur)
                to[m++] = from[cur];
        } else {
            to[m++] = crossing(0, count - 1);
        }
    }
    return m;
}

int clipIntoByPlane(const MgcVector3& n, double c, int count, const MgcVector3* from, double* test, MgcVector3* to)
{
    return clipInto(
        [&](const MgcVector3& X) { return n.Dot(X) - c; }, count, from, test, to);
}

// Whether a, b, c of a planar image make a real corner, that is
// isDegenerateTriangle(a, b, c, true, kTolerance) is false; most corners of
// a clip are plainly wide. Told from the sides along = b - a and
// onwards = c - b and their squared lengths, which a walk over successive
// corners shares between neighbours.
[[gnu::always_inline]] inline bool realPlaneCorner(const PlanePoint& a, const PlanePoint& b, const PlanePoint& c,
                                                   const PlanePoint& along, double alongSq, const PlanePoint& onwards,
                                                   double onwardsSq)
{
    const double turn = along.x * onwards.y - along.y * onwards.x;
    return clearlyNotDegenerateSides((a - c).squaredLength(), alongSq, onwardsSq, turn * turn) ||
           !isDegenerateTriangle(a.inSpace(), b.inSpace(), c.inSpace(), true, zyk::kTolerance);
}

// Q's image (in `working`, r > 0 points) clipped by the left half-plane of
// every directed edge of P's counter-clockwise image, then nearly collinear
// points dropped and the rest mapped back to 3D. Each clip writes the other
// of the two working polygons, `working` and `spare`, each with room for
// MAX_CLIPPED + 1 points, one extra vertex per edge (at most 32 + 32).
int clipImageByImage(const PlanarFrame& frame, const PlanePoint* image, unsigned n, PlanePoint* working,
                     PlanePoint* spare, int r, MgcVector3* out)
{
    double test[MAX_CLIPPED];
    for (unsigned k = 0; k < n; ++k) {
        const PlanePoint& q = image[k == 0 ? n - 1 : k - 1];
        const PlanePoint& p = image[k];
        const PlanePoint m{q.y - p.y, p.x - q.x};
        const double c = (m.x * q.x + m.y * q.y) + 0.0;
        const int kept = clipInto(
            [&](const PlanePoint& X) { return ((m.x * X.x + m.y * X.y) + 0.0) - c; }, r, working, test, spare);
        if (kept == 0)
            return 0;
        if (kept > 0) {
            std::swap(working, spare);
            r = kept;
        }
    }
    const PlanePoint* R = working;

    // A middle point survives when it makes a real corner with its unreduced
    // neighbours. Of the last two points the one farther from R[0] stands
    // when the closing corner is flat; a point already written is not
    // written twice.
    int written = 0;
    out[written++] = fromPlane(frame, R[0]);
    bool keptBeforeLast = (r - 2 == 0);
    if (r < 2)
        return written;
    PlanePoint along = R[1] - R[0];
    double alongSq = along.squaredLength();
    for (int k = 1; k <= r - 2; ++k) {
        const PlanePoint onwards = R[k + 1] - R[k];
        const double onwardsSq = onwards.squaredLength();
        bool kept = realPlaneCorner(R[k - 1], R[k], R[k + 1], along, alongSq, onwards, onwardsSq);
        if (kept)
            out[written++] = fromPlane(frame, R[k]);
        if (k == r - 2)
            keptBeforeLast = kept;
        along = onwards;
        alongSq = onwardsSq;
    }
    const PlanePoint& p = R[r - 2];
    const PlanePoint& q = R[r - 1];
    const PlanePoint closing = R[0] - q;
    if (realPlaneCorner(p, q, R[0], along, alongSq, closing, closing.squaredLength()))
        out[written++] = fromPlane(frame, q);
    else if ((q - R[0]).squaredLength() > (p - R[0]).squaredLength())
        out[written++] = fromPlane(frame, q);
    else if (!keptBeforeLast)
        out[written++] = fromPlane(frame, p);
    return written;
}

}  // namespace

void clipPolygonByPlane(const MgcVector3& n, double c, int& count, MgcVector3* vertices)
{
    if (count <= 0) {
        count = 0;
        return;
    }
    double testSlots[MAX_CLIPPED];
    VectorRoom<MAX_CLIPPED + 1> resultSlots;
    std::vector<double> testHeap;
    std::vector<MgcVector3> resultHeap;
    double* test = testSlots;
    MgcVector3* result = resultSlots;
    if (count > MAX_CLIPPED) {
        testHeap.resize(count);
        resultHeap.resize(static_cast<size_t>(count) + 1);
        test = testHeap.data();
        result = resultHeap.data();
    }
    const int m = clipIntoByPlane(n, c, count, vertices, test, result);
    if (m < 0)
        return;
    for (int i = 0; i < m; ++i)
        vertices[i] = result[i];
    count = m;
}

bool intersectLines2D(const MgcVector3& P0, const MgcVector3& D0, const MgcVector3& P1, const MgcVector3& D1,
                      MgcVector3& diff, double& L0, int& quantity, double& t0, double& t1)
{
    diff = MgcVector3(P1.x - P0.x, P1.y - P0.y, 0.0);
    L0 = D0.x * D0.x + D0.y * D0.y;
    double L1 = D1.x * D1.x + D1.y * D1.y;
    double k = D1.x * D0.y - D0.x * D1.y;
    if (k * k > L1 * L0 * zyk::kTolerance) {
        quantity = 1;
        t0 = (D1.x * diff.y - D1.y * diff.x) / k;
        t1 = (D0.x * diff.y - diff.x * D0.y) / k;
    } else {
        double g = diff.y * D0.x - diff.x * D0.y;
        double diffSq = diff.x * diff.x + diff.y * diff.y;
        quantity = (g * g > diffSq * L0 * zyk::kTolerance) ? 0 : 2;
    }
    return quantity != 0;
}

bool intersectSegments2D(const MgcVector3& A0, const MgcVector3& A1, const MgcVector3& B0, const MgcVector3& B1,
                         int& quantity, double& t0, double& t1)
{
    MgcVector3 D0(A1.x - A0.x, A1.y - A0.y, 0.0);
    MgcVector3 D1(B1.x - B0.x, B1.y - B0.y, 0.0);
    MgcVector3 diff;
    double L0;
    intersectLines2D(A0, D0, B0, D1, diff, L0, quantity, t0, t1);

    if (quantity == 1) {
        if (t0 < 0.0 || t0 > 1.0 || t1 < 0.0 || t1 > 1.0)
            quantity = 0;
        return quantity != 0;
    }
    if (quantity != 2)
        return false;

    if (L0 == 0.0) {
        // A is a single point: common only when it lies on B.
        double L1 = D1.Dot(D1);
        double along = -diff.Dot(D1);
        double across = diff.x * D1.y - diff.y * D1.x;
        bool onB = (L1 == 0.0)
                       ? (diff.x == 0.0 && diff.y == 0.0)
                       : (across * across <= diff.Dot(diff) * L1 * zyk::kTolerance && along >= 0.0 && along <= L1);
        quantity = onB ? 1 : 0;
        t0 = 0.0;
        return onB;
    }

    double p = D0.Dot(D1);
    double s0, s1;
    if (p > 0.0) {
        s0 = diff.Dot(D0);
        s1 = s0 + p;
    } else {
        s1 = diff.Dot(D0);
        s0 = s1 + p;
    }

    if (s1 < 0.0 || s0 > L0) {
        quantity = 0;
    } else if (s1 > 0.0 && s0 < L0) {
        quantity = 2;
        t0 = (s0 < 0.0) ? 0.0 : s0 / L0;
        t1 = (s1 > L0) ? 1.0 : s1 / L0;
    } else if (s1 > 0.0 && s0 == L0) {
        quantity = 1;
        t0 = 1.0;
    } else if (s1 == 0.0) {
        quantity = 1;
        t0 = 0.0;
    } else {
        quantity = 0;
    }
    return quantity != 0;
}

bool intersectPolygonSegment2D(const MgcVector3* polygon, int count, const MgcVector3 segment[2], int& outCount,
                               MgcVector3 out[3])
{
    outCount = 0;
    // A crossing at a vertex is met by both edges at that vertex, the
    // closing edge included; it is kept once.
    auto add = [&](const MgcVector3& point) {
        for (int i = 0; i < outCount; ++i)
            if ((point - out[i]).SquaredLength() < zyk::kTolerance)
                return true;
        if (outCount == 3)
            return false;
        out[outCount++] = point;
        return true;
    };

    int quantity;
    double t0, t1;
    for (int e = 0; e + 1 < count; ++e) {
        const MgcVector3& a = polygon[e];
        const MgcVector3& b = polygon[e + 1];
        if (intersectSegments2D(a, b, segment[0], segment[1], quantity, t0, t1))
            if (!add(a + (b - a) * t0))
                break;
    }
    if (count >= 2 && outCount < 3) {
        const MgcVector3& a = polygon[count - 1];
        const MgcVector3& b = polygon[0];
        if (intersectSegments2D(a, b, segment[0], segment[1], quantity, t0, t1))
            add(a + (b - a) * t0);
    }
    return outCount > 0;
}

int intersectCoplanarTriangles(const MgcVector3& A, const MgcVector3& B, const MgcVector3* polygon,
                               const unsigned* count, const MgcVector3& N, MgcVector3 out[2])
{
    unsigned n = (*count < MAX_POLYGON) ? *count : MAX_POLYGON;
    if (n < 3)
        return 0;

    PlanarFrame frame(polygon, N);
    VectorRoom<MAX_POLYGON> image;
    planarImage(frame, polygon, n, N, image);
    MgcVector3 segment[2] = {frame.to2D(A), frame.to2D(B)};

    MgcVector3 crossings[3];
    int found = 0;
    intersectPolygonSegment2D(image, static_cast<int>(n), segment, found, crossings);

    // Each output is kept as its parameter on A-B: crossings by their place
    // along the segment's image, inner end points as 0 or 1. Mapping back by
    // parameter puts the points on the segment itself, right over the
    // polygon, also when the segment is tilted against the polygon's plane.
    MgcVector3 image2D = segment[1] - segment[0];
    double imageLengthSq = image2D.SquaredLength();
    auto along = [&](const MgcVector3& X) {
        if (imageLengthSq == 0.0)
            return 0.0;
        double l = (X - segment[0]).Dot(image2D) / imageLengthSq;
        return l < 0.0 ? 0.0 : (l > 1.0 ? 1.0 : l);
    };

    double picked[2];
    int m = 0;
    if (found > 0) {
        picked[m++] = along(crossings[0]);
        if (found >= 2)
            picked[m++] = along(crossings[1]);
        else if (insideImage(segment[0], image, n))
            picked[m++] = 0.0;
        else if (insideImage(segment[1], image, n))
            picked[m++] = 1.0;
    } else if (insideImage(segment[0], image, n)) {
        picked[m++] = 0.0;
        if (insideImage(segment[1], image, n))
            picked[m++] = 1.0;
    }

    for (int i = 0; i < m; ++i)
        out[i] = A + (B - A) * picked[i];
    return m;
}

int clipPolygonByPolygon(const MgcVector3* P, const unsigned* countP, const MgcVector3& N, const MgcVector3* Q,
                         const unsigned* countQ, MgcVector3* out)
{
    unsigned n = (*countP < MAX_POLYGON) ? *countP : MAX_POLYGON;
    unsigned nq = (*countQ < MAX_POLYGON) ? *countQ : MAX_POLYGON;
    if (n < 3 || nq < 3)
        return 0;

    PlanarFrame frame(P, N);
    PlanePoint image[MAX_POLYGON];
    planarImage(frame, P, n, N, image);

    PlanePoint R[MAX_CLIPPED + 1];
    PlanePoint spare[MAX_CLIPPED + 1];
    for (unsigned i = 0; i < nq; ++i)
        R[i] = toPlane(frame, Q[i]);
    return clipImageByImage(frame, image, n, R, spare, static_cast<int>(nq), out);
}

int findTriTriContacts(const MgcVector3 T0[3], const MgcVector3& N0, const MgcVector3 T1[3], MgcVector3 out[6])
{
    const unsigned three = 3;
    return clipPolygonByPolygon(T0, &three, N0, T1, &three, out);
}

bool clipPolygonByConvexPolygon(const MgcVector3* clip, int clipCount, const MgcVector3* polygon, int count,
                                int& outCount, MgcVector3* out)
{
    for (int i = 0; i < count; ++i)
        out[i] = polygon[i];
    outCount = count;
    for (int i = 0; i < clipCount; ++i) {
        const MgcVector3& P = clip[(i + clipCount - 1) % clipCount];
        const MgcVector3& Q = clip[i];
        MgcVector3 n(P.y - Q.y, Q.x - P.x, 0.0);
        clipPolygonByPlane(n, n.Dot(P), outCount, out);
        if (outCount == 0)
            return false;
    }
    return true;
}
