/*
 * Keeps the contacts of one body against its supports and turns them into blocks and entries of a
 * linear system for contact impulses. Contacts come from a ContactPair or another record and hold
 * their point in the local frames of both support and body, so world points can be made again
 * after either moves. Filters thin the parallel arrays in place, the writers read world points and
 * normals as they stand, and the solved impulses are then applied to the body. Contact i owns row
 * s + i when the system is written, so contacts must not be reordered before the result is read
 * back.
 */
#include "engine/collision/ContactConstraint.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/bodies/HardBody.h"
#include "engine/collision/ContactPair.h"
#include "engine/fracture/FractureBody.h"
#include "engine/solver/DenseMatrix.h"
#include "engine/solver/DenseVector.h"
#include "engine/solver/ImpulseMatrix.h"
#include "engine/solver/WideProducts.h"
#include "geometry/math/DoubleQuad.h"
#include "geometry/math/Constants.h"
#include "geometry/math/VectorRoom.h"
#include "geometry/mesh/ZYKmesh.h"

namespace {
using Mgc::MgcVector3;

// |g . n| above this keeps a contact along g (about 11.5 degrees).
const double AlongCosine = 0.98;

// The body pointer is used without a null test, so callers check a contact's support first.
MgcVector3 toWorld(const HardBody* b, const MgcVector3& local)
{
    const RBDynamics& d = b->getDyn();
    return d.rotation * local + d.position;
}

// The coupling W(a, b) n = h (m^-1 n - a x (I^-1 (b x n))) of body q:
// the velocity change along the body's motion at lever a for a unit impulse
// n at lever b, scaled by h. The terms that depend on b and n alone, m^-1 n
// and I^-1 (b x n), are made once per column of a block and kept here.
struct CouplingColumn {
    // The minus sign in W comes from the point velocity at lever a, v + omega x a, which equals v
    // - a x omega. With m^-1 = 0.5, I^-1 the identity, h = 1, n = (0,1,0) and a = b = (1,0,0),
    // linear is (0,0.5,0), angular is (0,0,1), a x angular is (0,-1,0), and n . W n comes to 0.5 +
    // 1 = 1.5.
    MgcVector3 linear;
    MgcVector3 angular;
};

CouplingColumn couplingColumn(const RBDynamics& d, const MgcVector3& b, const MgcVector3& n)
{
    return {n * d.invMass, d.invWorldInertia * b.Cross(n)};
}

// The columns of a block split by component, for the row writer below.
struct CouplingColumns {
    // One array per component puts the same component of neighbouring columns side by side, which
    // lets the quad writer load four columns at once. Entries from `count` on are not initialised
    // and must not be read.
    double linear[3][ContactConstraint::MaxContacts];
    double angular[3][ContactConstraint::MaxContacts];
    uint32_t count = 0;

    void set(uint32_t k, const CouplingColumn& column)
    {
        linear[0][k] = column.linear.x;
        linear[1][k] = column.linear.y;
        linear[2][k] = column.linear.z;
        angular[0][k] = column.angular.x;
        angular[1][k] = column.angular.y;
        angular[2][k] = column.angular.z;
    }
};

// The levers of `count` world points about the body's position, and the
// columns of their normals at those levers.
void couplingColumns(const RBDynamics& d, const MgcVector3* points, const MgcVector3* normals, uint32_t count,
                     MgcVector3* levers, CouplingColumns& columns)
{
    for (uint32_t k = 0; k < count; ++k) {
        // The lever is kept as well as the column because the same contacts serve as rows in their
        // own block, where the lever is the a of W(a, b).
        levers[k] = points[k] - d.position;
        columns.set(k, couplingColumn(d, levers[k], normals[k]));
    }
    columns.count = count;
}

// n . W(a, b) n_c = n . ((m^-1 n_c - a x I^-1 (b x n_c)) h) for column c,
// with the products and sums of the whole expression in its order.
[[gnu::always_inline]] inline double coupledEntry(const CouplingColumns& columns, uint32_t c, const MgcVector3& a,
                                                  const MgcVector3& n, double h)
{
    // The cross product a x angular is written out by component; it is the only part of the
    // bracket that changes with the row.
    const double cx = a.y * columns.angular[2][c] - a.z * columns.angular[1][c];
    const double cy = a.z * columns.angular[0][c] - a.x * columns.angular[2][c];
    const double cz = a.x * columns.angular[1][c] - a.y * columns.angular[0][c];
    const double wx = h * (columns.linear[0][c] - cx);
    const double wy = h * (columns.linear[1][c] - cy);
    const double wz = h * (columns.linear[2][c] - cz);
    return n.x * wx + n.y * wy + n.z * wz;
}

// Rows r < count of a block from `first` (rows `stride` apart): entry c of
// row r is n_r . W(a_r, b_c) n_c (negated with kNegate), row lever a_r =
// levers[r] and normal n_r = normals[r].
template <bool kNegate>
void writeCouplingBlockPortable(double* first, int64_t stride, const MgcVector3* levers, const MgcVector3* normals,
                                uint32_t count, const CouplingColumns& columns, double h)
{
    for (uint32_t r = 0; r < count; ++r) {
        // The row index is widened before the multiplication so that a large matrix cannot
        // overflow 32 bits in the offset.
        double* row = first + int64_t(r) * stride;
        for (uint32_t c = 0; c < columns.count; ++c) {
            const double e = coupledEntry(columns, c, levers[r], normals[r], h);
            row[c] = kNegate ? -e : e;
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The same rows, four columns at a time: each lane does the scalar entry's
// operations on its column in the same order (the rest one by one).
template <bool kNegate>
[[gnu::target("avx")]] void writeCouplingBlockQuads(double* first, int64_t stride, const MgcVector3* levers,
                                                    const MgcVector3* normals, uint32_t count,
                                                    const CouplingColumns& columns, double h)
{
    // Only this function is built for AVX, so it may run only after the processor check in
    // writeCouplingBlock; the rest of the program does not need those instructions.
    const DoubleQuad hs = splatQuad(h);
    for (uint32_t r = 0; r < count; ++r) {
        double* row = first + int64_t(r) * stride;
        const MgcVector3& a = levers[r];
        const MgcVector3& n = normals[r];
        const DoubleQuad ax = splatQuad(a.x), ay = splatQuad(a.y), az = splatQuad(a.z);
        const DoubleQuad nx = splatQuad(n.x), ny = splatQuad(n.y), nz = splatQuad(n.z);
        uint32_t c = 0;
        // With 10 columns, the quads cover c = 0 to 3 and 4 to 7, and the scalar loop below takes
        // 8 and 9. The test on c + 4 keeps loads and stores inside the columns that were set and
        // inside the row's own block.
        for (; c + 4 <= columns.count; c += 4) {
            const DoubleQuad angX = loadQuad(columns.angular[0] + c);
            const DoubleQuad angY = loadQuad(columns.angular[1] + c);
            const DoubleQuad angZ = loadQuad(columns.angular[2] + c);
            const DoubleQuad cx = ay * angZ - az * angY;
            const DoubleQuad cy = az * angX - ax * angZ;
            const DoubleQuad cz = ax * angY - ay * angX;
            const DoubleQuad wx = hs * (loadQuad(columns.linear[0] + c) - cx);
            const DoubleQuad wy = hs * (loadQuad(columns.linear[1] + c) - cy);
            const DoubleQuad wz = hs * (loadQuad(columns.linear[2] + c) - cz);
            const DoubleQuad e = nx * wx + ny * wy + nz * wz;
            storeQuad(row + c, kNegate ? -e : e);
        }
        for (; c < columns.count; ++c) {
            const double e = coupledEntry(columns, c, a, n, h);
            row[c] = kNegate ? -e : e;
        }
    }
}
#endif

// Picks the quad or the portable writer for a block whose top left entry is (row0, column0). The
// block is overwritten, not added to, so two writers must not share entries.
template <bool kNegate>
void writeCouplingBlock(DenseMatrix& M, int32_t row0, int32_t column0, const MgcVector3* levers,
                        const MgcVector3* normals, uint32_t count, const CouplingColumns& columns, double h)
{
    double* first = &M.at(row0, column0);
    const int64_t stride = M.stride;
#if defined(__x86_64__) || defined(__i386__)
    // The processor is asked once, on the first call, while the switch vectorImpulseMatrixEnabled
    // is read on every call and can be changed at run time.
    static const bool quads = wideProductsSupported();
    if (quads && vectorImpulseMatrixEnabled) {
        writeCouplingBlockQuads<kNegate>(first, stride, levers, normals, count, columns, h);
        return;
    }
#endif
    writeCouplingBlockPortable<kNegate>(first, stride, levers, normals, count, columns, h);
}

// The pair's rows against a record's contacts and the record's rows against
// the pair's contacts (both negated), for the carrier q (one of the pair's
// bodies) with the record's levers `own` and columns.
void writePairBlocks(DenseMatrix& M, const ContactPair& pair, int32_t p0, int32_t s, double h, const HardBody& q,
                     const MgcVector3* own, const MgcVector3* normals, uint32_t count, const CouplingColumns& columns)
{
    // The pair stores one normal for both bodies, so it is turned to the carrier's side: as it is
    // for bodyA, reversed for bodyB. initFromPair gives a record the opposite sign, -1 for bodyA
    // and 1 for bodyB, and the negated blocks account for these opposed conventions.
    const double e = &q == pair.bodyA ? 1.0 : -1.0;
    const MgcVector3* levers = &q == pair.bodyA ? pair.leverA : pair.leverB;
    const RBDynamics& d = q.getDyn();
    const uint32_t pairCount = std::min(pair.count, ContactPair::MaxContacts);
    VectorRoom<ContactPair::MaxContacts> pairNormals;
    // This has room for ContactConstraint::MaxContacts columns but is filled up to
    // ContactPair::MaxContacts, so the pair's limit must not be the larger of the two.
    CouplingColumns atPair;
    for (uint32_t i = 0; i < pairCount; ++i) {
        pairNormals[i] = pair.normal[i] * e;
        atPair.set(i, couplingColumn(d, levers[i], pairNormals[i]));
    }
    atPair.count = pairCount;
    // The first block has the pair's contacts as rows and the record's as columns, the second the
    // reverse. Each therefore takes its levers and normals from one side and its columns from the
    // other.
    writeCouplingBlock<true>(M, p0, s, levers, pairNormals.data(), pairCount, columns, h);
    writeCouplingBlock<true>(M, s, p0, own, normals, count, atPair, h);
}
}  // namespace

ContactConstraint::ContactConstraint()
{
    const MgcVector3 zero(0.0, 0.0, 0.0);
    for (uint32_t i = 0; i < MaxContacts; ++i) {
        worldPoints[i] = zero;
        normals[i] = zero;
        spareVectors[i] = zero;
        supportVelocities[i] = zero;
    }
    // The point arrays are had now rather than at the first build, which
    // may run beside other threads where an allocation would hold them up;
    // when they cannot be had here, the first build tries again.
    allocateLocalPoints();
}

ContactConstraint::~ContactConstraint()
{
    delete[] supportLocalPoints;
    delete[] ownLocalPoints;
    supportLocalPoints = nullptr;
    ownLocalPoints = nullptr;
}

HardBody* ContactConstraint::carrierOf(HardBody* b)
{
    // Only one step is taken up the hierarchy: the parent of a parent is not looked for. Null
    // gives null, which the writers test for.
    if (b && b->hasParent())
        return static_cast<HardBody*>(b->getParent());
    return b;
}

// Each array is made only if it is absent, so this can be called again at no cost, and after a
// failure the next call tries just for the missing one. An array that was obtained stays owned by
// the record and is freed by the destructor.
bool ContactConstraint::allocateLocalPoints()
{
    if (!supportLocalPoints)
        supportLocalPoints = new (std::nothrow) MgcVector3[MaxContacts];
    if (!ownLocalPoints)
        ownLocalPoints = new (std::nothrow) MgcVector3[MaxContacts];
    if (!supportLocalPoints || !ownLocalPoints)
        return false;
    return true;
}

// Without a support the body's own velocity is used too, so the contact shows no relative motion
// at the moment it is stored. With no body either, the result is zero.
MgcVector3 ContactConstraint::supportVelocity(HardBody* support, const MgcVector3& p) const
{
    // A keyed, deforming mesh moves with its vertex velocities, not as a rigid
    // body: the body's own point velocity stands in for it.
    ZYKmesh* mesh = support ? support->getWorldMesh() : nullptr;
    if ((mesh && mesh->hasVertexVelocities) || !support)
        return body ? body->getPointVelocity(p) : MgcVector3(0.0, 0.0, 0.0);
    return support->getPointVelocity(p);
}

// Copies one slot over another in the parallel arrays that describe a contact. A new array of
// per-contact data must be added here, or the filters would leave its entries with the wrong
// contact. The marks are not moved.
void ContactConstraint::moveContact(uint32_t from, uint32_t to)
{
    if (from == to)
        return;
    worldPoints[to] = worldPoints[from];
    supportVelocities[to] = supportVelocities[from];
    normals[to] = normals[from];
    supports[to] = supports[from];
    if (supportLocalPoints)
        supportLocalPoints[to] = supportLocalPoints[from];
    if (ownLocalPoints)
        ownLocalPoints[to] = ownLocalPoints[from];
}

void ContactConstraint::keepWhere(const bool* keep)
{
    uint32_t kept = 0;
    // Packing in rising order is what makes it work in place: the target slot is never past i, so
    // no contact is overwritten before it is read. With keep = {true, false, true}, contact 2
    // moves to slot 1 and count becomes 2.
    for (uint32_t i = 0; i < count; ++i)
        if (keep[i])
            moveContact(i, kept++);
    count = keptCount = kept;
}

bool ContactConstraint::initFromPair(const ContactPair* pair, HardBody* b)
{
    if (!pair || !b)
        return false;
    pointsTaken = true;
    if (!allocateLocalPoints())
        return false;
    HardBody* support = nullptr;
    double sign = 0.0;
    const MgcVector3* supportLocal = nullptr;
    const MgcVector3* ownLocal = nullptr;
    // applyImpulses pushes along minus the record's normal, so the sign here sends the two bodies
    // opposite ways. For a pair normal of (0,1,0) and y = 2, bodyA's record holds (0,-1,0) and
    // gets the impulse (0,2,0), while bodyB's holds (0,1,0) and gets (0,-2,0).
    if (b == pair->bodyA) {
        support = pair->bodyB;
        sign = -1.0;
        supportLocal = pair->localPointB;
        ownLocal = pair->localPointA;
    } else if (b == pair->bodyB) {
        support = pair->bodyA;
        sign = 1.0;
        supportLocal = pair->localPointA;
        ownLocal = pair->localPointB;
    } else
        return false;
    if (!support)
        return false;
    body = b;
    count = keptCount = std::min(pair->count, MaxContacts);
    std::fill(marks, marks + MaxContacts, int16_t(0));
    for (uint32_t i = 0; i < count; ++i) {
        // The world point starts on the support's side of the contact; placeContacts later moves
        // it midway between the two surfaces' points.
        worldPoints[i] = toWorld(support, supportLocal[i]);
        supportVelocities[i] = supportVelocity(support, worldPoints[i]);
        normals[i] = pair->normal[i] * sign;
        supports[i] = support;
        supportLocalPoints[i] = supportLocal[i];
        ownLocalPoints[i] = ownLocal[i];
    }
    flags = (flags & ~Bit8) | Built;
    return true;
}

// Adds the contacts of another record of the same body. It refuses when this record is already
// full on entry, but one that fills up on the way is thinned by halve and goes on taking contacts,
// so earlier ones may be lost even though it returns true.
bool ContactConstraint::append(ContactConstraint& other)
{
    if (count >= MaxContacts || !body || other.body != body)
        return false;
    if (!supportLocalPoints || !ownLocalPoints || !other.supportLocalPoints || !other.ownLocalPoints)
        return false;
    MgcVector3 points[MaxContacts];
    // The points go to a local array so that the other record's own world points stay as they
    // were.
    other.computeWorldPoints(points);
    const uint32_t n = std::min(other.count, MaxContacts);
    for (uint32_t i = 0; i < n; ++i) {
        if (count > MaxContacts - 1)
            halve();
        const uint32_t k = count;
        worldPoints[k] = points[i];
        supports[k] = other.supports[i];
        normals[k] = other.normals[i];
        supportVelocities[k] = supportVelocity(supports[k], worldPoints[k]);
        supportLocalPoints[k] = other.supportLocalPoints[i];
        ownLocalPoints[k] = other.ownLocalPoints[i];
        count = k + 1;
    }
    keptCount = count;
    // Built is cleared here, whereas initFromPair, refresh and copyFrom set it.
    flags &= ~Built;
    return true;
}

// Keeps every second contact, up to 12, so that those left still come from along the list. Twelve
// contacts become six: 0, 2, 4, 6, 8 and 10. From 24 on the target stays at 12, and contacts past
// the twelfth one kept are dropped. Fewer than 12 are left alone.
void ContactConstraint::halve()
{
    if (count < 12)
        return;
    const uint32_t target = std::min(12u, count / 2);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count && kept < target; i += 2)
        moveContact(i, kept++);
    count = keptCount = kept;
}

// Makes the world points and support velocities again from the stored local points after the
// supports have moved. Normals are not recomputed. Clearing the marks and resetting keptCount also
// cancels a mask set by applyMask.
bool ContactConstraint::refresh()
{
    if (!pointsTaken || (!supportLocalPoints && !ownLocalPoints))
        return false;
    keptCount = count;
    std::fill(marks, marks + MaxContacts, int16_t(0));
    if (supportLocalPoints) {
        for (uint32_t i = 0; i < count; ++i) {
            // A contact without a support has no frame to follow, so it keeps its last world point
            // and velocity.
            if (!supports[i])
                continue;
            worldPoints[i] = toWorld(supports[i], supportLocalPoints[i]);
            supportVelocities[i] = supportVelocity(supports[i], worldPoints[i]);
        }
    }
    flags = (flags & ~Bit8) | Built;
    return true;
}

// When two normals oppose each other, keeps only the contacts on one side, since pushes from both
// sides would work against each other. The side is chosen by comparing the summed velocities of
// the supports.
void ContactConstraint::resolveOpposingNormals()
{
    std::fill(marks, marks + MaxContacts, int16_t(0));
    double most = 0.0;
    MgcVector3 p, q;
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t j = i + 1; j < count; ++j) {
            const double d = normals[i].Dot(normals[j]);
            // Starting from zero means only normals more than 90 degrees apart count. The strict
            // test keeps the first pair found when several are equally opposed.
            if (d < most) {
                most = d;
                p = normals[i];
                q = normals[j];
            }
        }
    if (!(most < -zyk::kTolerance)) {
        count = keptCount;
        return;
    }
    MgcVector3 v(0.0, 0.0, 0.0), w(0.0, 0.0, 0.0);
    for (uint32_t k = 0; k < count; ++k) {
        if (p.Dot(normals[k]) > q.Dot(normals[k]))
            v += supportVelocities[k];
        else
            w += supportVelocities[k];
    }
    // The side whose supports move faster in sum wins, and a tie goes to p. Take a floor normal
    // (0,1,0) at rest, a ceiling normal (0,-1,0) whose support moves at (0,-2,0), and a wall
    // normal (1,0,0) at rest: the ceiling side wins, and the wall goes as well, because its dot
    // product with the kept normal is 0.
    const MgcVector3 kept = w.SquaredLength() > v.SquaredLength() ? q : p;
    bool keep[MaxContacts];
    for (uint32_t k = 0; k < count; ++k)
        keep[k] = normals[k].Dot(kept) > zyk::kTolerance;
    keepWhere(keep);
}

void ContactConstraint::keepAlong(const MgcVector3& g)
{
    bool keep[MaxContacts];
    // The absolute value keeps normals along g and against it alike. The bound is a cosine only if
    // g has unit length.
    for (uint32_t k = 0; k < count; ++k)
        keep[k] = std::abs(g.Dot(normals[k])) > AlongCosine;
    keepWhere(keep);
}

// Gives the midpoint between the support's point and the body's own point for each contact, so
// overlap or a gap is shared evenly. Without a support the body's point is used alone. `out` needs
// room for count vectors and is left untouched if the body or a local array is absent.
void ContactConstraint::computeWorldPoints(MgcVector3* out)
{
    if (!out || !body || !supportLocalPoints || !ownLocalPoints)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        const MgcVector3 own = toWorld(body, ownLocalPoints[i]);
        const MgcVector3 onSupport = supports[i] ? toWorld(supports[i], supportLocalPoints[i]) : own;
        out[i] = (onSupport + own) * 0.5;
    }
}

void ContactConstraint::placeContacts()
{
    computeWorldPoints(worldPoints);
}

// Entry s + i is h times the velocity of the carrier along normal i at the contact. Marks are not
// looked at, so marked contacts get their entry too.
void ContactConstraint::writeRhs(DenseVector& c, int32_t s, double h)
{
    HardBody* q = carrierOf(body);
    if (!q)
        return;
    for (uint32_t i = 0; i < count; ++i)
        c[s + int32_t(i)] = h * normals[i].Dot(q->getPointVelocity(worldPoints[i]));
}

void ContactConstraint::writeOwnBlock(DenseMatrix& M, int32_t s, double h)
{
    HardBody* q = carrierOf(body);
    if (!q)
        return;
    const RBDynamics& d = q->getDyn();
    VectorRoom<MaxContacts> levers;
    CouplingColumns columns;
    // Levers are taken from worldPoints as they stand, so any call that places or refreshes the
    // contacts has to come before the writers.
    couplingColumns(d, worldPoints, normals, count, levers.data(), columns);
    // Entry (i, k) is n_i . W(lever i, lever k) n_k, above the diagonal and
    // below it alike.
    writeCouplingBlock<false>(M, s, s, levers.data(), normals, count, columns, h);
}

void ContactConstraint::writePairCoupling(DenseMatrix& M, const ContactPair& pair, int32_t p0, int32_t s, double h)
{
    HardBody* q = carrierOf(body);
    // If the carrier is neither body of the pair, the two share no body here and the matrix is
    // left as it is; nothing is zeroed.
    if (!q || (q != pair.bodyA && q != pair.bodyB))
        return;
    VectorRoom<MaxContacts> own;
    CouplingColumns columns;
    couplingColumns(q->getDyn(), worldPoints, normals, count, own.data(), columns);
    writePairBlocks(M, pair, p0, s, h, *q, own.data(), normals, count, columns);
}

// Writes what writeOwnBlock and writePairCoupling write together, but makes the levers and columns
// only once. A carrier outside the pair still gets its own block.
void ContactConstraint::writeOwnBlockAndPairCoupling(DenseMatrix& M, const ContactPair& pair, int32_t p0, int32_t s,
                                                     double h)
{
    HardBody* q = carrierOf(body);
    if (!q)
        return;
    // The two writers' columns of this record's contacts are the same.
    VectorRoom<MaxContacts> own;
    CouplingColumns columns;
    couplingColumns(q->getDyn(), worldPoints, normals, count, own.data(), columns);
    writeCouplingBlock<false>(M, s, s, own.data(), normals, count, columns, h);
    if (q == pair.bodyA || q == pair.bodyB)
        writePairBlocks(M, pair, p0, s, h, *q, own.data(), normals, count, columns);
}

// Couples two records that act on the same body, in both directions: rows s against columns t, and
// rows t against columns s. Nothing is negated, because both records' normals follow the same sign
// convention.
void ContactConstraint::writeRecordCoupling(ContactConstraint& other, DenseMatrix& M, int32_t s, int32_t t, double h)
{
    if (other.body != body || !body)
        return;
    HardBody* q = carrierOf(body);
    const RBDynamics& d = q->getDyn();
    VectorRoom<MaxContacts> others;
    CouplingColumns columns;
    couplingColumns(d, other.worldPoints, other.normals, other.count, others.data(), columns);
    VectorRoom<MaxContacts> own;
    CouplingColumns atOwn;
    couplingColumns(d, worldPoints, normals, count, own.data(), atOwn);
    writeCouplingBlock<false>(M, s, t, own.data(), normals, count, columns, h);
    writeCouplingBlock<false>(M, t, s, others.data(), other.normals, other.count, atOwn, h);
}

// A zero byte keeps the contact. The arrays are not packed, so count stays the same until
// dropMarked runs; only keptCount tells how many remain.
uint32_t ContactConstraint::applyMask(const uint8_t* mask)
{
    if (!mask)
        return 0;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        marks[i] = mask[i];
        if (mask[i] == 0)
            ++kept;
    }
    keptCount = kept;
    return kept;
}

void ContactConstraint::applyImpulses(const DenseVector& y, int32_t s)
{
    if (!body || body->isStatic())
        return;
    HardBody* q = carrierOf(body);
    int32_t k = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (marks[i] == 1)
            continue;
        // y holds entries for the contacts still in play only, packed without gaps, so k moves on
        // only when one is used. With marks {0, 1, 0} and s = 4, contact 0 reads y[4] and contact
        // 2 reads y[5]. The minus sign turns the push against the stored normal.
        q->applyImpulse(normals[i] * -y[s + k], worldPoints[i]);
        ++k;
    }
}

void ContactConstraint::dropMarked()
{
    bool keep[MaxContacts];
    for (uint32_t i = 0; i < count; ++i)
        keep[i] = marks[i] == 0;
    keepWhere(keep);
    // Packing does not carry the marks along, so old ones would sit on the wrong contacts; after
    // this, the contacts left are all unmarked.
    std::fill(marks, marks + MaxContacts, int16_t(0));
}

// Replaces this record's contacts with the other's, placed at the midpoints. If the other has no
// local points the result is an empty record, and that still counts as success. Copying a record
// onto itself changes nothing.
bool ContactConstraint::copyFrom(ContactConstraint& other)
{
    if (&other == this)
        return true;
    pointsTaken = true;
    // Room is secured before the body or the contacts are changed, so a failed allocation leaves
    // the old contacts in place.
    if (!allocateLocalPoints())
        return false;
    body = other.body;
    count = keptCount = 0;
    std::fill(marks, marks + MaxContacts, int16_t(0));
    if (other.supportLocalPoints && other.ownLocalPoints) {
        MgcVector3 points[MaxContacts];
        other.computeWorldPoints(points);
        const uint32_t n = std::min(other.count, MaxContacts);
        for (uint32_t i = 0; i < n; ++i) {
            if (count > MaxContacts - 1)
                halve();
            const uint32_t k = count;
            worldPoints[k] = points[i];
            supports[k] = other.supports[i];
            normals[k] = other.normals[i];
            supportVelocities[k] = supportVelocity(supports[k], worldPoints[k]);
            supportLocalPoints[k] = other.supportLocalPoints[i];
            ownLocalPoints[k] = other.ownLocalPoints[i];
            count = k + 1;
        }
    }
    keptCount = count;
    flags = (flags & ~Bit8) | Built;
    return true;
}

// Drops contacts where the stored support velocity and the body's present velocity differ along
// the normal by more than the tolerance, whether they close or part. Sliding across the normal
// does not count. The support velocities are those last stored, so refresh them first if the
// supports have changed speed.
void ContactConstraint::dropChangedSupports()
{
    std::fill(marks, marks + MaxContacts, int16_t(0));
    if (!body)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        const MgcVector3 v = body->getPointVelocity(worldPoints[i]);
        if (std::abs(supportVelocities[i].Dot(normals[i]) - v.Dot(normals[i])) > zyk::kTolerance)
            marks[i] = 1;
    }
    dropMarked();
}

// Drops contacts whose normal points partly the same way as any of the m directions. One at a
// right angle gives 0 and stays. With no directions, all are kept.
void ContactConstraint::dropAgainst(const MgcVector3* directions, int32_t m)
{
    if (!directions || m <= 0)
        return;
    bool keep[MaxContacts];
    for (uint32_t i = 0; i < count; ++i) {
        keep[i] = true;
        for (int32_t j = 0; j < m && keep[i]; ++j)
            if (directions[j].Dot(normals[i]) > zyk::kTolerance)
                keep[i] = false;
    }
    keepWhere(keep);
}

// Drops this record's contacts that oppose at least one normal of the other record, which itself
// is not changed.
void ContactConstraint::dropOpposed(const ContactConstraint& other)
{
    bool keep[MaxContacts];
    for (uint32_t i = 0; i < count; ++i) {
        keep[i] = true;
        for (uint32_t j = 0; j < other.count && keep[i]; ++j)
            if (other.normals[j].Dot(normals[i]) < -zyk::kTolerance)
                keep[i] = false;
    }
    keepWhere(keep);
}

void ContactConstraint::writeSeparations(DenseVector& c, int32_t s) const
{
    if (!body || !supportLocalPoints || !ownLocalPoints)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        // Entries of contacts without a support keep what the vector already held, so the caller
        // has to set them beforehand.
        if (!supports[i])
            continue;
        // The gap is positive when the support's point lies further along the normal than the
        // body's. A support point at height 1.1, a body point at 1.0 and a normal of (0,1,0) give
        // 0.1.
        const MgcVector3 gap = toWorld(supports[i], supportLocalPoints[i]) - toWorld(body, ownLocalPoints[i]);
        c[s + int32_t(i)] = gap.Dot(normals[i]);
    }
}

void ContactConstraint::moveByImpulses(const DenseVector& y, int32_t s)
{
    // A body without mass (static) is never moved.
    if (!body || !(body->getDyn().invMass > 0.0))
        return;
    // The points are made again from the present poses, so the moments below match where the body
    // is now and not where it was when the record was built.
    computeWorldPoints(worldPoints);
    const MgcVector3 x = body->getDyn().position;
    MgcVector3 F(0.0, 0.0, 0.0), T(0.0, 0.0, 0.0);
    for (uint32_t i = 0; i < count; ++i) {
        const MgcVector3 J = normals[i] * y[s + int32_t(i)];
        F += J;
        // The moment is taken about the body's position as read before any movement. Contacts are
        // read at y[s + i] without regard to marks, unlike the packed reading in applyImpulses.
        T += (worldPoints[i] - x).Cross(J);
    }
    const double invMass = body->getDyn().invMass;
    body->translate(-F / invMass);
    body->rotate(-T / invMass);
}

void ContactConstraint::getSupportVelocities(MgcVector3* out) const
{
    // A null `out` is skipped; otherwise the caller provides room for count vectors, as for the
    // two getters below.
    for (uint32_t i = 0; out && i < count; ++i)
        out[i] = supportVelocities[i];
}

void ContactConstraint::getNormals(MgcVector3* out) const
{
    for (uint32_t i = 0; out && i < count; ++i)
        out[i] = normals[i];
}

void ContactConstraint::getSpareVectors(MgcVector3* out) const
{
    for (uint32_t i = 0; out && i < count; ++i)
        out[i] = spareVectors[i];
}
