#pragma once
// The builder behind convexHull3D and its cuttable-record form (the
// internal state of one hull build; see ConvexHull3D.cpp for the rules it
// keeps). Not part of the interface of the geometry library.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "geometry/math/Constants.h"
#include "geometry/math/LargeArray.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/ConvexHull3DPairIndex.h"
#include "geometry/mesh/ConvexHull3DSearch.h"
#include "geometry/mesh/ZYKmesh.h"

namespace convex_hull {

constexpr double kPlanarMergeTolerance = 1e-6;

using Mgc::MgcVector3;

// v over its length. The library's unitizing leaves vectors of length 1e-6
// or less as they are, which for a set a few millimetres wide is every
// cross product of two edges: its face normals then had lengths of 1e-8 and
// its tests compared nothing. Longer vectors come out exactly as there.
inline MgcVector3 unitDirection(MgcVector3 v)
{
    v.Unitize(0.0);
    return v;
}

// A face normal: v over its length, that length measured in full
// precision also when its square falls among the subnormal numbers or to
// zero (every coordinate of v below 1.5e-154), as the cross products of a
// set some 1e-80 across do: v is then scaled up by 2^600 first, exactly.
// Unitized as it was, such a normal kept a length of 1e-160 or came out
// off unit length, every point then lay behind its face and the hull lost
// most of its corners. Likewise when the square overflows (v about 1.3e154
// long or longer, as the cross products of a set some 1e77 across are):
// v is first scaled down by the power of two that brings its largest
// coordinate to [1, 2), exactly but for coordinates below 2^-1022 of that
// one, whose share of the unit vector is lost to the subnormal numbers
// either way. Unitized as it was, such a normal came out as the zero
// vector, and no point lay in front of any face. Other vectors come out
// exactly as unitDirection's.
inline MgcVector3 unitNormal(MgcVector3 v)
{
    // Unitize(0.0), with its squared length summed once.
    double squared = v.SquaredLength();
    if (squared < std::numeric_limits<double>::min()) {
        v = v * 0x1p600;
        squared = v.SquaredLength();
    } else if (!(squared <= std::numeric_limits<double>::max()) && std::isfinite(v.x) && std::isfinite(v.y) &&
               std::isfinite(v.z)) {
        const double largest = std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
        const int exponent = std::ilogb(largest);
        v = MgcVector3(std::ldexp(v.x, -exponent), std::ldexp(v.y, -exponent), std::ldexp(v.z, -exponent));
        squared = v.SquaredLength();
    }
    const double length = std::sqrt(squared);
    if (length > 0.0) {
        const double inv = 1.0 / length;
        v.x *= inv;
        v.y *= inv;
        v.z *= inv;
    }
    return v;
}

inline uint64_t pairKey(uint32_t a, uint32_t b)
{
    return a < b ? (static_cast<uint64_t>(a) << 32) | b : (static_cast<uint64_t>(b) << 32) | a;
}

// The corner indices of a working face: a triangle's three in place (no
// allocation per face), a merged polygon's in an array of their own.
class FaceCorners {
public:
    FaceCorners() = default;
    FaceCorners(std::initializer_list<uint32_t> corners) { assign(corners.begin(), corners.size()); }
    FaceCorners(const FaceCorners& other) { assign(other.begin(), other.size()); }
    FaceCorners(FaceCorners&& other) noexcept = default;
    FaceCorners& operator=(const FaceCorners& other)
    {
        if (this != &other)
            assign(other.begin(), other.size());
        return *this;
    }
    FaceCorners& operator=(FaceCorners&& other) noexcept = default;
    FaceCorners& operator=(const std::vector<uint32_t>& corners)
    {
        assign(corners.data(), corners.size());
        return *this;
    }

    // Makes these the corners of a triangle.
    void setTriangle(uint32_t a, uint32_t b, uint32_t c)
    {
        more_.reset();
        count_ = 3;
        inPlace_[0] = a;
        inPlace_[1] = b;
        inPlace_[2] = c;
    }

    size_t size() const { return count_; }
    uint32_t& operator[](size_t i) { return data()[i]; }
    uint32_t operator[](size_t i) const { return data()[i]; }
    uint32_t* begin() { return data(); }
    uint32_t* end() { return data() + count_; }
    const uint32_t* begin() const { return data(); }
    const uint32_t* end() const { return data() + count_; }

private:
    static constexpr size_t kInPlace = 3;
    uint32_t* data() { return count_ <= kInPlace ? inPlace_ : more_.get(); }
    const uint32_t* data() const { return count_ <= kInPlace ? inPlace_ : more_.get(); }
    void assign(const uint32_t* corners, size_t count)
    {
        std::unique_ptr<uint32_t[]> more;
        if (count > kInPlace)
            more.reset(new uint32_t[count]);
        more_ = std::move(more);
        count_ = static_cast<uint32_t>(count);
        std::copy(corners, corners + count, data());
    }

    uint32_t inPlace_[kInPlace] = {0, 0, 0};
    uint32_t count_ = 0;
    std::unique_ptr<uint32_t[]> more_;
};

// The key of side j of a face: its corners j and j + 1 (the last side runs
// back to corner 0).
inline uint64_t sideKey(const FaceCorners& q, size_t j)
{
    return pairKey(q[j], q[j + 1 == q.size() ? 0 : j + 1]);
}

// A working face: its corners. Its plane, front level and whether it is
// alive are kept once, in the FacePlane of the same stamp.
struct HullFace {
    FaceCorners idx;
};

// How the next pending point is chosen (see ConvexHull3DPendingPoints.cpp).
enum class ChoiceRule {
    HighestScore,  // over all pending points, the largest projection on the normal of its first face
    PerFace,       // the first face with a point in front, then its largest projection
};

struct HullEdge {
    uint32_t vertex0, vertex1;
    bool alive;
};

// The faces across a triangle's three sides: side i runs from its corner i
// to corner i + 1 (mod 3).
using FaceSides = std::array<uint32_t, 3>;
constexpr uint32_t kNoFace = 0xffffffffu;

// Where a triangle's side meets the surface beyond: the face across it and
// which of that face's sides it is, as (face << 2) | side (kNoFace: not
// known). Stamps stay below 2^30 while the surface is linked.
inline uint32_t sideLink(uint32_t face, uint32_t side) { return (face << 2) | side; }
inline uint32_t linkedFace(uint32_t link) { return link >> 2; }
inline uint32_t linkedSide(uint32_t link) { return link & 3; }
constexpr uint32_t kMostLinkedFaces = uint32_t{1} << 30;

// Whether a point's visible faces may be found by walking from a face it is
// known to lie in front of (with the full search as the fall-back). Always
// on but for tests that compare the two ways.
inline thread_local bool visibleWalkEnabled = true;

// A build's records by face or edge stamp: for a large input, hundreds of
// thousands of them in fresh memory, whose pages huge pages fault in 2 MB at
// a time (see LargeArray.h).
template <class T>
using RecordArray = std::vector<T, LargeArrayAllocator<T>>;

// The buffers of one hull build. Each thread keeps one between builds, so
// that a build of a few hundred points reuses the memory of the last one
// instead of allocating (and faulting in) its own.
struct HullWorkspace {
    RecordArray<HullFace> faces;
    RecordArray<FacePlane> planes;
    RecordArray<char> alive;  // by stamp: a byte per face, for the scattered look-ups
    RecordArray<uint32_t> liveFaces;
    RecordArray<HullEdge> edges;
    RecordArray<FaceSides> sideEdges;  // by face stamp: the edge record of each side of a triangle
    PairIndex visibleSides;
    std::vector<uint32_t> killed;
    std::unique_ptr<FaceNormalGrid> grid;
    // Scratch of one point's addition.
    std::vector<uint32_t> visible;
    std::vector<uint64_t> removedEdges;
    std::vector<std::pair<uint32_t, uint32_t>> newEdges;
    std::vector<char> reached;
    std::vector<uint32_t> stack;
    // The walk over the surface: each triangle's neighbours (by stamp, as
    // side links), the pass marks of the walk (by stamp), the faces the
    // point being added lies in front of, and a slot per vertex for joining
    // up new faces.
    RecordArray<FaceSides> neighbours;
    std::vector<uint32_t> walkMarks;
    std::vector<uint32_t> fronts;
    std::vector<uint32_t> vertexFaces;
    std::vector<uint32_t> vertexMarks;
    std::vector<uint32_t> vertexEdges;  // by vertex: its place among the new edges of an addition
    uint32_t walkPass = 0;    // the last walk's marks
    uint32_t vertexPass = 0;  // the last addition's vertex marks
    bool inUse = false;
};

// The rules a build runs by. The standard rules are those every hull is
// first built by. The strict rules serve the second build of a hull whose
// first came out unsound (see ConvexHull3DMending.h): a face is seen only
// from a point more than a hundredth of the tolerance in front of its plane,
// new faces are turned outwards by the plain sign of the interior point's
// height, pending points in front of no face stay pending, and a point within
// the tolerance of a vertex already added is passed over.
enum class HullRules {
    Standard,
    Strict,
};

class HullBuilder {
public:
    // `scale`: the input's size as far as the distance tolerances go (see
    // hullToleranceScale).
    HullBuilder(const MgcVector3* points, uint32_t count, MgcVector3* vertices, double scale,
                HullRules rules = HullRules::Standard)
        : ws_(acquireWorkspace()), points_(points), count_(count), V_(vertices), tol_(zyk::kTolerance * scale),
          tolSquared_(zyk::kTolerance * scale * scale), planarTol_(kPlanarMergeTolerance * scale),
          strict_(rules == HullRules::Strict),
          seenFrom_(strict_ ? std::nextafter(kStrictSeenShare * tol_, std::numeric_limits<double>::infinity()) : 0.0)
    {}
    ~HullBuilder() { releaseWorkspace(ws_); }
    HullBuilder(const HullBuilder&) = delete;
    HullBuilder& operator=(const HullBuilder&) = delete;

    // Starting triangle and tetrahedron; false when no starting shape exists.
    bool build(int32_t simplex[4]);
    // Adds one point (appended as a hull vertex even when it sees no face).
    bool addPoint(const MgcVector3& p, const MgcVector3& interior);
    // The point choice of convexHull3D (ConvexHull3DPointChoice.cpp, one
    // form per line): adds pending points until none lies in front of a face.
    void insertPending(const int32_t simplex[4], const MgcVector3& interior);
    // The point choice of the cuttable-record form: for each face in list
    // order, the pending point with the largest projection on its normal is
    // added when it lies in front of the face; after an addition the scan
    // starts again at the first face. Pending points are never dropped.
    // When that choice breaks the surface up (see insertPendingBy), the
    // build starts again with the choice of convexHull3D.
    void insertPendingPerFace(const int32_t simplex[4], const MgcVector3& interior);
    // The bookkeeping both choices run on. False when the per-face choice
    // gave up: the surface had grown more than twice the faces a closed
    // hull surface over its vertices has (2V - 4). Nearly flat point sets
    // fold it over itself so, each step then seeing and making more faces
    // than the last.
    bool insertPendingBy(const int32_t simplex[4], const MgcVector3& interior, ChoiceRule rule);
    void mergeFaces();
    void compactVertices();
    ZYKmesh* emit(ZYKmesh* mesh);
    // Number of output faces (a face of more than 32 corners counts as its
    // fan of triangles).
    uint32_t outputFaceCount() const;
    // Calls write(corners, count, normal) for every output face in list
    // order, its corners counter-clockwise about its outward normal; a face
    // of more than 32 corners is written as the triangles of its fan.
    template <class Write>
    void forEachOutputFace(Write write) const;
    // The longest turn (P3 - P2) x (P2 - P1) of three consecutive corners of
    // face f, first of equals, unscaled; compared scaled up by 2^600 when
    // every turn is too short for its length to be told from zero, and
    // scaled down by 2^600 when one is too long for its squared length.
    MgcVector3 longestTurn(const HullFace& f) const;
    // Whether unitNormal(m)·normal < -1e-5 (normal a unit vector or zero).
    // The clear cases are told from m·normal without the square root: for
    // m of a length whose square lies well within the normal numbers, a
    // product of no less than 0 puts the cosine above -1e-15, and one whose
    // square exceeds 4e-10 |m|^2 (|normal|^2 + 1) puts it below -2e-5, each
    // by far more than the rounding of either form.
    static bool turnsAgainst(const MgcVector3& m, const MgcVector3& normal)
    {
        const double squared = m.SquaredLength();
        if (squared >= kLeastClearTurn && squared <= kMostClearTurn) {
            const double along = m.Dot(normal);
            if (along >= 0.0)
                return false;
            if (along * along > 4e-10 * squared * (normal.SquaredLength() + 1.0))
                return true;
        }
        return unitNormal(m).Dot(normal) < -zyk::kTolerance;
    }
    static constexpr double kLeastClearTurn = 1e-200;
    static constexpr double kMostClearTurn = 1e200;
    uint32_t numVertices() const { return numVertices_; }
    const MgcVector3& faceNormal(uint32_t s) const { return planes_[s].normal; }
    // Whether the build met a case its standard rules decide within a
    // margin that thin point sets fall into: a face turned outwards by an
    // interior point (or, on the starting tetrahedron, by its fourth corner)
    // within the margin of its plane, or a face coned to a
    // point lying behind it that left a neighbouring corner more than the
    // tolerance in front of a new face (or the surface unlinked). The
    // results of builds that met none are taken as they are.
    bool metCloseCall() const { return closeCall_; }

private:
    // Room for the records a build of count_ points makes, so that they
    // grow without moving.
    void reserveRecords();
    // A new live triangle (a, b, c) with its plane; `sides`: the edge record
    // of each of its sides (kNoFace: none yet).
    uint32_t pushFace(uint32_t a, uint32_t b, uint32_t c, const MgcVector3& normal,
                      const FaceSides& sides = {kNoFace, kNoFace, kNoFace});
    void killFace(uint32_t s);
    void fileFace(uint32_t s)
    {
        const FacePlane& f = planes_[s];
        grid_->insert(s, f);
    }
    uint32_t pushEdge(uint32_t a, uint32_t b);
    // Gives each side of the starting triangles its edge record.
    void recordStartSides();
    bool inFront(const MgcVector3& p, uint32_t s) const { return p.Dot(planes_[s].normal) > planes_[s].frontLevel; }
    bool live(uint32_t s) const { return alive_[s] != 0; }
    bool seesFace(const MgcVector3& p, uint32_t s) { return seesPlane(p, planes_[s]); }
    // How far p lies in front of face s: (p - its first corner)·normal. The
    // walk's proof compares heights with those keepConnected chooses its
    // seed by, so both take them from here, rounded alike.
    double heightAbove(const MgcVector3& p, uint32_t s) const { return (p - planes_[s].corner).Dot(planes_[s].normal); }
    // Visibility of a face from the point being added: unit(p - V0)·n >
    // -1e-5, an angle test that also takes faces whose plane passes within
    // the tolerance. Clear cases are decided here without the square root;
    // the margins keep the decision identical to the full formula, which
    // the close ones go to (out of line: the scans stay small).
    // Under the strict rules a face is seen only from more than
    // kStrictSeenShare of the tolerance in front of it (seenFrom_ is the
    // least such height). `height` is given p's height above the plane
    // (rounded as heightAbove rounds it).
    bool seesPlaneAt(const MgcVector3& p, const FacePlane& f, double& height)
    {
        const MgcVector3 v = p - f.corner;
        const double dn = v.Dot(f.normal);
        height = dn;
        if (dn >= 0.0)
            return !strict_ || dn >= seenFrom_;
        const double len2 = v.SquaredLength();
        if (len2 > 4.0 * Mgc::MgcVector3::UNITIZE_TOLERANCE * Mgc::MgcVector3::UNITIZE_TOLERANCE &&
            dn * dn > 4e-10 * len2 * (f.normal.SquaredLength() + 1.0))
            return false;
        if (strict_)
            return false;
        // Here p lies behind the plane: seen, it may be a close call (see
        // addPoint).
        const bool seen = seesPlaneClosely(v, f.normal);
        seenFromBehind_ = seenFromBehind_ || seen;
        return seen;
    }
    bool seesPlane(const MgcVector3& p, const FacePlane& f)
    {
        double height;
        return seesPlaneAt(p, f, height);
    }
    // The full test on v = p - V0.
    [[gnu::noinline]] static bool seesPlaneClosely(const MgcVector3& v, const MgcVector3& normal);
    // Keeps the faces of the visible set that are joined through shared
    // edges to the one p lies farthest in front of (in their order). The
    // angle test of seesFace also takes faces whose plane p grazes, which
    // can lie apart from the region p sees; coning the hole to p around
    // them as well left edges with one face or with four, and points
    // outside the hull, on dense point sets (a sphere of 20,000 points).
    void keepConnected(const MgcVector3& p, std::vector<uint32_t>& visible);
    // The visible set keepConnected would keep, found by walking across
    // neighbours from the face walkSeed_ (which p lies in front of) over
    // the faces p sees; false (and `visible` to be found in full) when the
    // walk cannot show that the farthest face seen lies on its region.
    bool walkVisible(const MgcVector3& p, std::vector<uint32_t>& visible);
    // The next pass of a walk over marks: two fresh mark values, the one
    // returned and the one after it, that no mark of an earlier pass holds.
    static uint32_t nextPass(uint32_t& pass, std::vector<uint32_t>& marks);
    // Makes marks hold at least `used` entries (the new ones zero).
    static void growMarks(std::vector<uint32_t>& marks, size_t used);
    // Sets the neighbours of the four starting triangles; the surface is
    // left unlinked when they do not close up.
    void linkStart();
    // Every face p sees, through the face grid (or over all faces when
    // there is none), in ascending stamp order, then kept by keepConnected;
    // empty when p sees none.
    void findVisible(const MgcVector3& p, std::vector<uint32_t>& visible);
    // Links the new face `made` on side j of the visible face `gone` to the
    // face across that side. New faces are linked to each other as they are
    // made, or (where the horizon was found by side keys) by linkNewFaces
    // (those stamped from `firstNew` on). Either unlinks the
    // surface for the rest of the build when the faces do not close up
    // (the walk is then not used).
    void linkAcross(uint32_t made, uint32_t gone, uint32_t j);
    void linkNewFaces(uint32_t firstNew);
    // Keeps the faces marked reached (`count` of them), in their order.
    static void keepReached(std::vector<uint32_t>& visible, const std::vector<char>& reached, size_t count);
    // The point farthest from the line through points a and b (the first of
    // equal distances), or -1 when none lies farther than the tolerance.
    int32_t farthestFromLine(int32_t a, int32_t b) const;
    void compactLiveFaces();

    // The thread's workspace, or a builder's own one while the thread's is
    // taken.
    static HullWorkspace* acquireWorkspace();
    static void releaseWorkspace(HullWorkspace* ws);

    HullWorkspace* ws_;
    const MgcVector3* points_;
    uint32_t count_;
    MgcVector3* V_;
    uint32_t numVertices_ = 0;
    // Distance tolerances: 1e-5 (front of a face, height of the apex), 1e-5
    // as a squared distance (third start point) and 1e-6 (flat merge), each
    // times the input's scale.
    double tol_;
    double tolSquared_;
    double planarTol_;
    // The share of the tolerance a point lies in front of a face by, at
    // least, to see it under the strict rules.
    static constexpr double kStrictSeenShare = 0.01;
    bool strict_;
    double seenFrom_;
    bool closeCall_ = false;
    // Whether a face was taken as seen from behind its plane since the last
    // addition (some lie apart from the region a point sees and are left
    // out of its visible set).
    bool seenFromBehind_ = false;
    // Under the strict rules: whether p lies within the tolerance of a
    // vertex already added.
    bool nearVertex(const MgcVector3& p) const;
    // Whether the faces made from stamp firstNew on keep the surface convex
    // where they meet their neighbours: no corner of a neighbour lies more
    // than the tolerance in front of one. False when the surface is not
    // linked.
    bool newFacesKeepConvex(uint32_t firstNew) const;

    RecordArray<HullFace>& faces_ = ws_->faces;          // indexed by stamp
    RecordArray<FacePlane>& planes_ = ws_->planes;       // indexed by stamp: each face's plane and state
    RecordArray<char>& alive_ = ws_->alive;              // indexed by stamp: whether the face is alive
    RecordArray<uint32_t>& liveFaces_ = ws_->liveFaces;  // stamps, ascending; may hold dead ones
    uint32_t numLiveFaces_ = 0;

    RecordArray<HullEdge>& edges_ = ws_->edges;  // indexed by stamp
    // By face stamp, while points are added: side j of a triangle (its
    // corners j and j + 1) is edge record sideEdges_[face][j]. Every edge
    // made holds the vertex added with it (or is one of the six of the
    // starting tetrahedron), so no two records ever share an end pair: a
    // side's record is the one record of its pair.
    RecordArray<FaceSides>& sideEdges_ = ws_->sideEdges;
    PairIndex& visibleSides_ = ws_->visibleSides;  // scratch of keepConnected and addPoint: visible faces by side

    std::vector<uint32_t>& killed_ = ws_->killed;  // faces killed by the last addPoint (while logKills_)
    bool logKills_ = false;
    // By stamp, while linked_: the side link (see sideLink) across each
    // side. Links are mutual: when side j of face s links to side i of face
    // x, side i of x links to side j of s, and the two sides have the same
    // end pair, which no other live face has as a side.
    RecordArray<FaceSides>& neighbours_ = ws_->neighbours;
    bool linked_ = false;  // every live triangle knows its three neighbours
    // The mark (in ws_->walkMarks) of the faces the point being added sees,
    // once they are known and the surface is linked.
    uint32_t visibleMark_ = 0;
    // Set by the point choice for the point it adds: the face it was first
    // found in front of (-1: none known), every live face it lies in front
    // of (ws_->fronts), and the largest length of any input point.
    int64_t walkSeed_ = -1;
    double pointNormBound_ = 0.0;
    // Live faces by normal direction while points are being added (a
    // coarser grid for small inputs); the workspace's. It holds the faces
    // (gridActive_) from the first full visibility search on.
    FaceNormalGrid* grid_ = nullptr;
    bool gridActive_ = false;

    // The merge step (ConvexHull3DMerge.cpp).
    // Where the pair (a, b) lies among the first three corners of `f`, or -1.
    static int pairPosition(const HullFace& f, uint32_t a, uint32_t b);
};

// The widest extent up to which the distance tolerances stay as they are
// for a set of unit size; a wider set scales them up with it.
constexpr double kWidestFixedToleranceExtent = 100.0;

// The input's size for the distance tolerances: its largest extent E along
// the axes, capped at 1, or E / 100 when that is larger. The tolerances
// (1e-5 and its kin) are meant for a point set of unit size, where they are
// kept exactly; a smaller set scales them down with it, or a set a few
// millimetres wide would have its points merged and its faces tilted by
// them. A set up to 100 wide keeps them. A wider one scales them up, so that
// it is built nearly as the same set shrunk to 100 wide would be (a few
// margins keep an absolute part). A fixed 1e-5
// there was out of step with the visibility test, an angle of 1e-5 (so a
// reach of 1e-5 times the distance to the face): in a set some hundreds
// wide or more, points 1e-5 in front of faces were added while faces they
// lay far behind were taken as seen, and coning those folded the surface
// in. Clusters of points jittered by 1e-7 of the set's size came out with
// edges of one, three or more faces and hundreds of times the faces a
// closed hull of their vertices has; and at 1e20 and beyond 1e-5 falls
// below the rounding of the coordinates. Scaled (1e-7 of the extent), it
// stays far above the rounding of a thin face's plane (about 2e-9 of the
// extent where an edge is as short as the tolerance). -1 when the input has
// no hull:
// no points or fewer than three, a coordinate that is not finite (refused
// before any search compares distances with it), four or more points that
// all coincide or whose extent is below kLeastHullExtent, or points whose
// extent is not below kMostHullExtent (three such points made a triangle
// whose normal was not a number).
double hullToleranceScale(const MgcVector3* points, uint32_t count);

// The least extent of a set of four or more points with a hull. Face
// normals are products of two point differences, and below about 1e-150
// those products fall among the subnormal numbers, where they keep too few
// digits to give a face its plane: such a set came out with most of its
// points outside, after many times the time a unit set takes. Sets below
// 9e-82 never had a hull (their starting normal was too short to unitize,
// so every point lay within the tolerance of the base plane).
constexpr double kLeastHullExtent = 1e-140;

// The extent of a set of four or more points with a hull lies below this
// one (2^511, about 6.7e153): the squared distances between its points are
// then finite (below 3 * 2^1022), and so are the products of two point
// differences the face normals are made of (below 2^1023), whose squared
// lengths unitNormal scales when they overflow. A wider set lost its start
// (the farthest point from the first one was the first at an infinite
// distance) and its face normals, and came out with no hull or with one
// missing most of its points.
constexpr double kMostHullExtent = 0x1p511;

// The axis box [lo, hi] of `count` (at least one) points; false, with lo and
// hi left unset, when a coordinate is not finite.
bool hullPointBox(const MgcVector3* points, uint32_t count, MgcVector3& lo, MgcVector3& hi);

template <class Write>
void HullBuilder::forEachOutputFace(Write write) const
{
    std::vector<uint32_t> corners;
    for (size_t i = liveFaces_.size(); i-- > 0;) {
        const uint32_t s = liveFaces_[i];
        if (!live(s))
            continue;
        const HullFace& f = faces_[s];
        const MgcVector3& normal = planes_[s].normal;
        const uint32_t n = static_cast<uint32_t>(f.idx.size());
        // Reference normal from the longest turn of three consecutive
        // corners. A triangle has one turn: when its squared length is
        // positive and finite, so is its length, and the turn is the one
        // longestTurn would take (found here without the square root).
        MgcVector3 m(0.0, 0.0, 0.0);
        bool taken = false;
        if (n == 3) {
            const MgcVector3& P1 = V_[f.idx[0]];
            const MgcVector3& P2 = V_[f.idx[1]];
            const MgcVector3& P3 = V_[f.idx[2]];
            const MgcVector3 turn = (P3 - P2).Cross(P2 - P1);
            const double squared = turn.SquaredLength();
            if (squared > 0.0 && squared <= std::numeric_limits<double>::max()) {
                m = turn;
                taken = true;
            }
        }
        if (!taken)
            m = longestTurn(f);
        // (P3 - P2) x (P2 - P1) points against the outward normal exactly
        // when the corners run counter-clockwise about it.
        const bool forward = turnsAgainst(m, normal);
        if (n <= kMeshFaceMaxVertices) {
            corners.resize(n);
            for (uint32_t t = 0; t < n; ++t)
                corners[t] = forward ? f.idx[t] : f.idx[n - 1 - t];
            write(corners.data(), n, normal);
        } else {
            corners.resize(3);
            for (uint32_t t = 0; t + 2 < n; ++t) {
                corners[0] = f.idx[0];
                corners[1] = forward ? f.idx[t + 1] : f.idx[t + 2];
                corners[2] = forward ? f.idx[t + 2] : f.idx[t + 1];
                write(corners.data(), 3u, normal);
            }
        }
    }
}

}  // namespace convex_hull
