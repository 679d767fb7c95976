/*
 * Exercises ContactWorkspace, which hands out square linear systems, solves them for contact
 * impulses, and drops unknowns or whole contacts that pull, solving again until a pass drops
 * nothing. The tests follow one order of calls: a prepare call sets the matrix, right-hand side
 * and solution pointers, the test fills them, a solve or compaction call changes them in place,
 * and the checks read them back. Small systems with known answers cover growth, dropping and
 * compaction. Larger random ones are compared bit for bit with a recorded hash, with a second
 * workspace, or with a plain reference solver that runs each pass over the whole system. Fixed
 * generator seeds keep those systems the same from run to run.
 */
#include "engine/solver/ContactWorkspace.h"

#include <gtest/gtest.h>

#include "support/Comparisons.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Writes the entries through at() and leaves the matrix's size alone, so the system must already
// have been prepared at least as large as the rows given. Entries for which no value is given keep
// what they held.
void setMatrix(DenseMatrix* A, const std::vector<std::vector<double>>& rows)
{
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = 0; j < rows[i].size(); ++j)
            A->at(int32_t(i), int32_t(j)) = rows[i][j];
}

void setVector(DenseVector* v, const std::vector<double>& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        (*v)[int32_t(i)] = values[i];
}

}  // namespace

TEST(ContactWorkspaceTest, StartsWithRoomForNinetySixUnknowns)
{
    ContactWorkspace ws;
    EXPECT_EQ(ws.getCapacity(), 96);
}

TEST(ContactWorkspaceTest, EmptyRequestsFailAndChangeNothing)
{
    ContactWorkspace ws;
    // The pointers start null so that a write by a refused request would show: the matrix and mask
    // pointers must still be null after the three calls, and the capacity must not have moved.
    DenseMatrix* A = nullptr;
    DenseVector* b = nullptr;
    DenseVector* x = nullptr;
    uint8_t* mask = nullptr;
    EXPECT_FALSE(ws.prepareNormal(0, A, b, x, mask));
    EXPECT_FALSE(ws.prepareFull(0, 0, A, b, x));
    EXPECT_FALSE(ws.prepareNormal(-4, A, b, x, mask));
    EXPECT_EQ(A, nullptr);
    EXPECT_EQ(mask, nullptr);
    EXPECT_EQ(ws.getCapacity(), 96);
}

// The capacity is kept strictly above the number of unknowns: a request of n unknowns fits while n
// is below it, otherwise the capacity becomes n + 1. Thus 95 fits into 96, 96 grows it to 97, and
// 33 contacts, which need 99 unknowns, grow 97 to 100.
TEST(ContactWorkspaceTest, GrowsToTheRequestPlusOneWhenTheRequestReachesCapacity)
{
    // reallocated: the normal system's storage differs from the last normal request's.
    struct Step {
        // Selects the request: a full one counts contacts, each worth three unknowns, a normal one
        // counts unknowns directly. The field reallocated is compared for normal steps only.
        bool full;
        int32_t request;
        int32_t capacityAfter;
        bool reallocated;
    };
    const Step steps[] = {
        {false, 95, 96, false}, {true, 24, 96, false},  // 72 unknowns: the largest pair fits
        {false, 96, 97, true},                          // reaches capacity
        {false, 96, 97, false},                         // same size again
        {true, 32, 97, false},                          // 96 unknowns
        {true, 33, 100, true},                          // 99 unknowns
        {false, 50, 100, true},                         // the full request's growth replaced both sets
    };
    ContactWorkspace ws;
    DenseMatrix* A = nullptr;
    DenseVector* b = nullptr;
    DenseVector* x = nullptr;
    uint8_t* mask = nullptr;
    // A small first request supplies the storage address that the first normal step of the table
    // is compared with.
    ASSERT_TRUE(ws.prepareNormal(1, A, b, x, mask));
    double* lastStorage = A->data;
    for (const Step& s : steps) {
        bool ok = s.full ? ws.prepareFull(s.request, 0, A, b, x) : ws.prepareNormal(s.request, A, b, x, mask);
        ASSERT_TRUE(ok);
        EXPECT_EQ(ws.getCapacity(), s.capacityAfter) << s.request;
        const int32_t n = s.full ? 3 * s.request : s.request;
        EXPECT_EQ(A->rows, n);
        EXPECT_EQ(A->cols, n);
        EXPECT_EQ(b->size, n);
        EXPECT_EQ(x->size, n);
        EXPECT_EQ(A->rowCapacity, ws.getCapacity());
        // Full steps do not touch lastStorage. The final normal step, 50 unknowns, is therefore
        // compared with the address from before the request for 33 contacts, and so sees that
        // growing for a full system replaced the normal system's storage as well.
        if (!s.full) {
            EXPECT_EQ(A->data != lastStorage, s.reallocated) << s.request;
            lastStorage = A->data;
        }
    }
}

// Two contacts give 3 * 2 = 6 unknowns and the second argument adds 3 single ones, hence 9 rows.
TEST(ContactWorkspaceTest, FullRequestCountsExtraUnknowns)
{
    ContactWorkspace ws;
    DenseMatrix* A = nullptr;
    DenseVector* b = nullptr;
    DenseVector* x = nullptr;
    ASSERT_TRUE(ws.prepareFull(2, 3, A, b, x));
    EXPECT_EQ(A->rows, 9);
    EXPECT_EQ(ws.getCapacity(), 96);
}

TEST(ContactWorkspaceTest, NormalSystemWithoutPullingImpulsesIsSolvedOnce)
{
    ContactWorkspace ws;
    DenseMatrix* A = nullptr;
    DenseVector* b = nullptr;
    DenseVector* x = nullptr;
    uint8_t* mask = nullptr;
    ASSERT_TRUE(ws.prepareNormal(3, A, b, x, mask));
    setMatrix(A, {{2, 1, 0}, {1, 3, 1}, {0, 1, 2}});
    setVector(b, {3, 5, 3});  // solution (1, 1, 1)
    for (int i = 0; i < 3; ++i)
        (*x)[i] = 42.0;  // solve starts from zero anyway
    // The three unknowns are split into a group of two and a group of one. The second group's
    // marks go right behind the first's, at mask + 2, so the one mask array covers the whole
    // system in order.
    const double residual = ws.solveNormal(2, 1, A, b, x, mask, mask + 2);
    EXPECT_EQ(ws.getLastSolveCount(), 1);
    EXPECT_EQ(x->size, 3);
    EXPECT_EQ(A->rows, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mask[i], 0);
        EXPECT_NEAR((*x)[i], 1.0, 1e-12);
    }
    // Compared exactly, not with a tolerance: the value must be the very one that was stored
    // before the solve, not one recomputed from the solution.
    EXPECT_EQ((*b)[1], 5.0);  // right-hand side restored
    EXPECT_LT(residual, 1e-12);
}

TEST(ContactWorkspaceTest, PullingNormalImpulseIsDroppedAndTheRestResolved)
{
    // x = (-0.5, -0.2) first; without unknown 0 the second becomes 0.05.
    ContactWorkspace ws;
    DenseMatrix* A = nullptr;
    DenseVector* b = nullptr;
    DenseVector* x = nullptr;
    uint8_t* mask = nullptr;
    ASSERT_TRUE(ws.prepareNormal(2, A, b, x, mask));
    // The first pass solves 2x - y = -0.8 and -x + 2y = 0.1, giving x = -0.5 and y = -0.2. Both
    // are negative, but a group loses one unknown per pass, the first that pulls. What is left is
    // 2y = 0.1, so y = 0.05 is kept although it was negative at first.
    setMatrix(A, {{2, -1}, {-1, 2}});
    setVector(b, {-0.8, 0.1});
    // The second group is empty, so a null pointer is passed for its marks.
    ws.solveNormal(2, 0, A, b, x, mask, nullptr);
    EXPECT_EQ(ws.getLastSolveCount(), 2);
    EXPECT_EQ(mask[0], 1);
    EXPECT_EQ(mask[1], 0);
    // The solution has shrunk to one entry, so the survivor, once unknown 1, is now read at index
    // 0. This is an ASSERT because the reads below need that entry to exist.
    ASSERT_EQ(x->size, 1);
    EXPECT_EQ(A->rows, 1);
    EXPECT_EQ(b->size, 1);
    EXPECT_NEAR((*x)[0], 0.05, 1e-14);
    EXPECT_EQ((*b)[0], 0.1);
    EXPECT_EQ(A->at(0, 0), 2.0);
}

TEST(ContactWorkspaceTest, SecondImpulseIsDroppedOnlyIfItStillPulls)
{
    // x = (-0.5, -0.2) first; without unknown 0 the second is -0.45: dropped too.
    ContactWorkspace ws;
    DenseMatrix* A = nullptr;
    DenseVector* b = nullptr;
    DenseVector* x = nullptr;
    uint8_t* mask = nullptr;
    ASSERT_TRUE(ws.prepareNormal(2, A, b, x, mask));
    // With a positive coupling the first pass again gives (-0.5, -0.2), but dropping unknown 0
    // leaves 2y = -0.9 and y = -0.45, which still pulls. Two passes drop one unknown each and a
    // third finds nothing more to drop, so the count is 3 and the system ends with size 0.
    setMatrix(A, {{2, 1}, {1, 2}});
    setVector(b, {-1.2, -0.9});
    ws.solveNormal(2, 0, A, b, x, mask, nullptr);
    EXPECT_EQ(ws.getLastSolveCount(), 3);
    EXPECT_EQ(mask[0], 1);
    EXPECT_EQ(mask[1], 1);
    EXPECT_EQ(x->size, 0);
    EXPECT_EQ(A->rows, 0);
}

TEST(ContactWorkspaceTest, EachGroupDropsAtMostOneUnknownPerPass)
{
    ContactWorkspace ws;
    DenseMatrix* A = nullptr;
    DenseVector* b = nullptr;
    DenseVector* x = nullptr;
    uint8_t* mask = nullptr;
    ASSERT_TRUE(ws.prepareNormal(5, A, b, x, mask));
    // With an identity matrix each impulse equals its right-hand side and no drop changes another
    // unknown, so the order of drops can be read from the signs alone. The groups are (-1, -1,
    // 0.5) and (-1, 2).
    A->setIdentity(1.0);
    setVector(b, {-1, -1, 0.5, -1, 2});
    // The marks start at 9, a value that is neither kept nor dropped, so the checks for 1 and 0
    // below show that the solve writes both entries itself.
    uint8_t groupTwo[2] = {9, 9};
    ws.solveNormal(3, 2, A, b, x, mask, groupTwo);
    // Pass 1 drops 0 and 3, pass 2 drops 1, pass 3 drops nothing.
    EXPECT_EQ(ws.getLastSolveCount(), 3);
    EXPECT_EQ(mask[0], 1);
    EXPECT_EQ(mask[1], 1);
    EXPECT_EQ(mask[2], 0);
    EXPECT_EQ(groupTwo[0], 1);
    EXPECT_EQ(groupTwo[1], 0);
    // The survivors are unknown 2 of the first group and unknown 4 of the whole system. They close
    // up across the group boundary, to indices 0 and 1.
    ASSERT_EQ(x->size, 2);
    EXPECT_NEAR((*x)[0], 0.5, 1e-14);
    EXPECT_NEAR((*x)[1], 2.0, 1e-14);
    EXPECT_EQ((*b)[0], 0.5);
    EXPECT_EQ((*b)[1], 2.0);
}

// The drop threshold lies below zero, so an impulse that is only slightly negative does not count
// as pulling. Here -0.5e-5 stays and one pass is enough; comparing with zero would drop it and
// solve a second time.
TEST(ContactWorkspaceTest, SmallNegativeImpulseStaysInTheSystem)
{
    ContactWorkspace ws;
    DenseMatrix* A = nullptr;
    DenseVector* b = nullptr;
    DenseVector* x = nullptr;
    uint8_t* mask = nullptr;
    ASSERT_TRUE(ws.prepareNormal(2, A, b, x, mask));
    A->setIdentity(1.0);
    setVector(b, {-0.5e-5, 1.0});
    ws.solveNormal(2, 0, A, b, x, mask, nullptr);
    EXPECT_EQ(ws.getLastSolveCount(), 1);
    EXPECT_EQ(x->size, 2);
}

TEST(ContactWorkspaceTest, ContactPullingAgainstItsNormalIsDroppedAndCompacted)
{
    ContactWorkspace ws;
    DenseMatrix* A = nullptr;
    DenseVector* b = nullptr;
    DenseVector* x = nullptr;
    ASSERT_TRUE(ws.prepareFull(3, 0, A, b, x));
    // Block matrix: diagonal blocks 4 I, coupling blocks (c, d) with value
    // 0.1 * (c + 1) + 0.01 * (d + 1) on their diagonals, so each block is
    // recognisable after compaction.
    for (int c = 0; c < 3; ++c)
        for (int d = 0; d < 3; ++d)
            for (int r = 0; r < 3; ++r)
                A->at(3 * c + r, 3 * d + r) = c == d ? 4.0 : 0.1 * (c + 1) + 0.01 * (d + 1);
    // The third normal points along x while the others point along y, so the pull has to be
    // measured along each contact's own normal. The strong diagonal keeps impulses near b / 4:
    // about +1 for contacts 0 and 2 and -1 for contact 1, which alone is dropped.
    const Mgc::MgcVector3 normals[3] = {{0, 1, 0}, {0, 1, 0}, {1, 0, 0}};
    setVector(b, {0, 4, 0, 0, -4, 0.5, 4, 0, 0});
    uint8_t mask[3] = {7, 7, 7};
    ws.solveFull(3, A, b, x, normals, mask);
    EXPECT_EQ(ws.getLastSolveCount(), 2);
    EXPECT_EQ(mask[0], 0);
    EXPECT_EQ(mask[1], 1);
    EXPECT_EQ(mask[2], 0);
    ASSERT_EQ(x->size, 6);
    EXPECT_EQ(b->size, 6);
    EXPECT_EQ(A->rows, 6);
    EXPECT_EQ(A->cols, 6);
    // Surviving contacts 0 and 2 in order.
    EXPECT_EQ((*b)[1], 4.0);
    EXPECT_EQ((*b)[3], 4.0);
    EXPECT_EQ(A->at(0, 0), 4.0);
    EXPECT_EQ(A->at(3, 3), 4.0);
    // Compaction moves entries and does not recompute them, so exact equality with the same
    // expression holds. Old block (0, 2) now starts at column 3 because contact 2 became the
    // second contact; its value 0.13 differs from the 0.31 of block (2, 0), so swapped rows and
    // columns would be noticed.
    EXPECT_EQ(A->at(0, 3), 0.1 * 1 + 0.01 * 3);  // block (0, 2)
    EXPECT_EQ(A->at(3, 0), 0.1 * 3 + 0.01 * 1);  // block (2, 0)
    // The compacted system is solved by the compacted solution.
    for (int i = 0; i < 6; ++i) {
        // Multiplies the compacted matrix by the compacted solution. This ties the three results
        // together: if matrix, right-hand side and solution had been moved by different rules, the
        // product would miss the right-hand side.
        double s = 0.0;
        for (int j = 0; j < 6; ++j)
            s += A->at(i, j) * (*x)[j];
        EXPECT_NEAR(s, (*b)[i], 1e-12) << i;
    }
    EXPECT_GT((*x)[1], 0.0);
    EXPECT_GT((*x)[3], 0.0);
}

// Asked to, the full solve keeps the system as it stood before its first
// drop, every entry bit for bit, while its own system is zeroed and
// compacted; it keeps nothing when nothing is dropped or when not asked,
// and a later solve that does not ask gives up what an earlier one kept.
TEST(ContactWorkspaceTest, SystemBeforeTheFirstDropIsKeptAsideWhenAsked)
{
    struct Case {
        bool keep;
        bool pulling;
        bool kept;
    };
    // All four combinations of asking and dropping are run; a system is expected to be kept only
    // where both are true.
    const Case cases[] = {{true, true, true}, {false, true, false}, {true, false, false}, {false, false, false}};
    for (const Case& c : cases) {
        ContactWorkspace ws;
        DenseMatrix* A = nullptr;
        DenseVector* b = nullptr;
        DenseVector* x = nullptr;
        ASSERT_TRUE(ws.prepareFull(3, 0, A, b, x));
        // A copy of the 9 by 9 system, row by row, so entry (i, j) is at 9 * i + j. It is needed
        // because the solve overwrites the matrix it is given. The couplings are not symmetric,
        // 0.004 at (0, 1) against 0.017 at (1, 0), so a transposed copy would fail as well.
        std::vector<double> before(81);
        for (int i = 0; i < 9; ++i)
            for (int j = 0; j < 9; ++j)
                A->at(i, j) = before[size_t(9 * i + j)] = i == j ? 4.0 : 0.01 * (i + 1) - 0.003 * (j + 1);
        const Mgc::MgcVector3 normals[3] = {{0, 1, 0}, {0, 1, 0}, {1, 0, 0}};
        // Only the sign of contact 1's entry along its normal changes between the cases; -4 makes
        // that contact pull, 4 leaves every contact in the system.
        setVector(b, {0, 4, 0, 0, c.pulling ? -4.0 : 4.0, 0.5, 4, 0, 0});
        uint8_t mask[3] = {};
        ws.solveFull(3, A, b, x, normals, mask, c.keep);
        EXPECT_EQ(mask[1], c.pulling ? 1 : 0);
        DenseMatrix* kept = ws.systemBeforeDrops();
        ASSERT_EQ(kept != nullptr, c.kept) << c.keep << " " << c.pulling;
        if (!kept)
            continue;
        // The kept system has to be a matrix of its own, still 9 by 9, since the one handed out
        // has been shrunk by compaction.
        EXPECT_NE(kept, A);
        EXPECT_EQ(kept->rows, 9);
        EXPECT_EQ(kept->cols, 9);
        for (int i = 0; i < 9; ++i)
            for (int j = 0; j < 9; ++j)
                EXPECT_TRUE(support::sameBitsOrBothNaN(kept->at(i, j), before[size_t(9 * i + j)])) << i << ", " << j;
        // Solves again in the same workspace with a contact that pulls but without asking for a
        // copy. As a drop does happen, the null pointer afterwards must come from not asking, and
        // shows that the earlier copy is no longer handed out.
        ASSERT_TRUE(ws.prepareFull(3, 0, A, b, x));
        setVector(b, {0, 4, 0, 0, -4, 0.5, 4, 0, 0});
        ws.solveFull(3, A, b, x, normals, mask);
        EXPECT_EQ(ws.systemBeforeDrops(), nullptr);
    }
}

TEST(ContactWorkspaceTest, FullSystemWithoutPullingContactsKeepsEveryContact)
{
    ContactWorkspace ws;
    DenseMatrix* A = nullptr;
    DenseVector* b = nullptr;
    DenseVector* x = nullptr;
    ASSERT_TRUE(ws.prepareFull(2, 0, A, b, x));
    A->setIdentity(2.0);
    const Mgc::MgcVector3 normals[2] = {{0, 0, 1}, {0, 0, 1}};
    setVector(b, {1, 0, 2, 0, 1, 4});
    uint8_t mask[2];
    const double residual = ws.solveFull(2, A, b, x, normals, mask);
    EXPECT_EQ(ws.getLastSolveCount(), 1);
    EXPECT_EQ(x->size, 6);
    EXPECT_NEAR((*x)[5], 2.0, 1e-14);
    EXPECT_LT(residual, 1e-12);
}

// After destroy() a prepare call answers false, as it does for an empty request. It does not
// allocate afresh, although 3 unknowns or 1 contact would fit a new workspace.
TEST(ContactWorkspaceTest, DestroyedWorkspaceRefusesRequests)
{
    ContactWorkspace ws;
    ws.destroy();
    DenseMatrix* A = nullptr;
    DenseVector* b = nullptr;
    DenseVector* x = nullptr;
    uint8_t* mask = nullptr;
    EXPECT_FALSE(ws.prepareNormal(3, A, b, x, mask));
    EXPECT_FALSE(ws.prepareFull(1, 0, A, b, x));
}

TEST(ContactWorkspaceTest, UnmeetableRequestRaisesOutOfMemoryAndKeepsTheWorkspace)
{
    ContactWorkspace ws;
    DenseMatrix* A = nullptr;
    DenseVector* b = nullptr;
    DenseVector* x = nullptr;
    uint8_t* mask = nullptr;
    // Both requests leave the range of int32_t once the sizes are worked out: huge + 1 for the
    // normal system, and 3 * 1073741823 = 3221225469 for the full one. They must end in bad_alloc,
    // not in a wrapped size that looks small, and the old capacity and storage must remain usable
    // afterwards.
    const int32_t huge = std::numeric_limits<int32_t>::max();
    EXPECT_THROW(ws.prepareNormal(huge, A, b, x, mask), std::bad_alloc);
    EXPECT_THROW(ws.prepareFull(huge / 2, 0, A, b, x), std::bad_alloc);
    EXPECT_EQ(ws.getCapacity(), 96);
    EXPECT_TRUE(ws.prepareNormal(4, A, b, x, mask));
    EXPECT_EQ(A->rows, 4);
}

namespace {

// FNV-1a over the bit patterns of the values.
struct BitHash {
    uint64_t value = 0xcbf29ce484222325ull;
    void add(const void* bytes, size_t count)
    {
        const auto* p = static_cast<const unsigned char*>(bytes);
        for (size_t i = 0; i < count; ++i) {
            // The xor comes before the multiplication, which is what makes this the 1a variant.
            // The product wraps modulo 2^64, as unsigned arithmetic defines, and the hash relies
            // on that.
            value ^= p[i];
            value *= 0x100000001b3ull;
        }
    }
    void add(double v) { add(&v, sizeof v); }
    void add(int32_t v) { add(&v, sizeof v); }
};

}  // namespace

// The solves of the contact impulses decide every later pose, so their
// results are pinned bit for bit: systems of 1 to 24 contacts (3 to 72
// unknowns, odd and even widths) with coupling entries of mixed magnitude
// and some contacts pulling against their normals (dropped and solved
// again), all folded into one hash of every impulse, residual and count.
TEST(ContactWorkspaceTest, FullSolvesArePinnedBitForBit)
{
    ContactWorkspace ws;
    // One generator feeds all the systems in turn. Adding, removing or reordering a size, a pull
    // setting or a draw changes every system after it, and so changes the pinned hash even when
    // the solver is untouched.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-12, 2);
    BitHash hash;
    for (int32_t contacts : {1, 2, 3, 4, 5, 7, 8, 11, 16, 24}) {
        for (int32_t pullEvery : {0, 2, 5}) {
            DenseMatrix* A = nullptr;
            DenseVector* b = nullptr;
            DenseVector* x = nullptr;
            ASSERT_TRUE(ws.prepareFull(contacts, 0, A, b, x));
            const int32_t n = 3 * contacts;
            for (int32_t i = 0; i < n; ++i) {
                for (int32_t j = 0; j <= i; ++j) {
                    // Diagonal entries lie between 0.5 and 1.5. The others are a draw from -1 to 1
                    // scaled by a power of two from 2^-12 to 2^2, so couplings range from tiny to
                    // larger than the diagonal. Each value is written on both sides to keep the
                    // matrix symmetric.
                    const double v = i == j ? 1.0 + unit(rng) * 0.5 : std::ldexp(unit(rng), exponent(rng));
                    A->at(i, j) = v;
                    A->at(j, i) = v;
                }
            }
            std::vector<Mgc::MgcVector3> normals(static_cast<size_t>(contacts));
            std::vector<uint8_t> mask(static_cast<size_t>(contacts));
            for (int32_t c = 0; c < contacts; ++c) {
                // The y part of 2 outweighs the x and z parts, each at most 1 in size, so the
                // normal points mostly along y. This is why the pull is put into the y entry, 3 *
                // c + 1, of the right-hand side.
                normals[size_t(c)] = Mgc::Unitized(Mgc::MgcVector3(unit(rng), 2.0, unit(rng)));
                // The zero test comes first because it also guards the remainder against division
                // by zero. With pullEvery 2, contacts 0, 2, 4 and so on get an entry between -1.5
                // and -0.5; the rest get one between 0.5 and 1.5.
                const bool pulls = pullEvery > 0 && c % pullEvery == 0;
                (*b)[3 * c] = unit(rng);
                (*b)[3 * c + 1] = pulls ? -1.0 - unit(rng) * 0.5 : 1.0 + unit(rng) * 0.5;
                (*b)[3 * c + 2] = unit(rng);
            }
            const double residual = ws.solveFull(contacts, A, b, x, normals.data(), mask.data());
            hash.add(residual);
            hash.add(ws.getLastSolveCount());
            // The size goes in ahead of the impulses, so results of different lengths cannot run
            // into each other in the hash.
            hash.add(x->size);
            for (int32_t i = 0; i < x->size; ++i)
                hash.add((*x)[i]);
            for (uint8_t m : mask)
                hash.add(int32_t(m));
        }
    }
    EXPECT_EQ(hash.value, 0x8aefe7d654daca46ull);
}

// The solve without compaction drops the same contacts and leaves each
// surviving impulse, bit for bit the one solveFull moves to the front, at its
// contact's own place, with the same residual and solve count; a workspace
// that solved in place then solves the next system as a fresh one does.
TEST(ContactWorkspaceTest, InPlaceFullSolveLeavesTheSameImpulsesAtTheirContacts)
{
    // Holds a system outside any workspace, with the matrix row by row. Solving overwrites what a
    // workspace holds, so the same system has to be loaded from here once for each of the two
    // solves being compared.
    struct System {
        std::vector<double> A;
        std::vector<double> b;
        std::vector<Mgc::MgcVector3> normals;
    };
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-12, 2);
    auto make = [&](int32_t contacts, int32_t pullEvery) {
        const int32_t n = 3 * contacts;
        System s{std::vector<double>(size_t(n * n)), std::vector<double>(size_t(n)),
                 std::vector<Mgc::MgcVector3>(size_t(contacts))};
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t j = 0; j <= i; ++j) {
                const double v = i == j ? 1.0 + unit(rng) * 0.5 : std::ldexp(unit(rng), exponent(rng));
                s.A[size_t(i * n + j)] = s.A[size_t(j * n + i)] = v;
            }
        }
        for (int32_t c = 0; c < contacts; ++c) {
            s.normals[size_t(c)] = Mgc::Unitized(Mgc::MgcVector3(unit(rng), 2.0, unit(rng)));
            // Besides every pullEvery-th contact the last one pulls too. For 5 contacts and
            // pullEvery 3 these are contacts 0, 3 and 4, so drops fall at the front, side by side
            // and at the very end; pullEvery 1 makes all of them pull.
            const bool pulls = pullEvery > 0 && (c % pullEvery == 0 || c == contacts - 1);
            s.b[size_t(3 * c)] = unit(rng);
            s.b[size_t(3 * c + 1)] = pulls ? -1.0 - unit(rng) * 0.5 : 1.0 + unit(rng) * 0.5;
            s.b[size_t(3 * c + 2)] = unit(rng);
        }
        return s;
    };
    // Prepares the workspace and copies the system in. The matrix and solution pointers come back
    // through the reference parameters and the right-hand side as the return value; all three
    // point into that workspace, so each load replaces the pointers of the previous one.
    auto load = [](ContactWorkspace& ws, const System& s, DenseMatrix*& A, DenseVector*& x) {
        const int32_t contacts = int32_t(s.normals.size());
        const int32_t n = 3 * contacts;
        DenseVector* b = nullptr;
        EXPECT_TRUE(ws.prepareFull(contacts, 0, A, b, x));
        for (int32_t i = 0; i < n; ++i) {
            (*b)[i] = s.b[size_t(i)];
            for (int32_t j = 0; j < n; ++j)
                A->at(i, j) = s.A[size_t(i * n + j)];
        }
        return b;
    };
    ContactWorkspace inPlace;
    ContactWorkspace compacting;
    for (int32_t contacts : {1, 2, 3, 5, 8, 11, 24}) {
        for (int32_t pullEvery : {0, 1, 2, 3}) {
            const System first = make(contacts, pullEvery);
            // The follow-up system is of the opposite kind: it has pulling contacts if the first
            // had none and none if the first had some. Marks or sizes left over from the first
            // solve would therefore show in the second.
            const System next = make(contacts, pullEvery == 0 ? 2 : 0);
            const std::string where = std::to_string(contacts) + " contacts, pulling every " + std::to_string(pullEvery);
            DenseMatrix* A = nullptr;
            DenseVector* x = nullptr;
            std::vector<uint8_t> maskInPlace(static_cast<size_t>(contacts));
            std::vector<uint8_t> maskCompacted(static_cast<size_t>(contacts));

            DenseVector* b = load(inPlace, first, A, x);
            const double residualInPlace = inPlace.solveFullInPlace(contacts, A, b, x, first.normals.data(),
                                                                    maskInPlace.data());
            const int32_t solvesInPlace = inPlace.getLastSolveCount();
            // Copied out now because x is pointed at the other workspace by the next load. All 3 *
            // contacts values are taken, as this solve does not close the gaps of dropped
            // contacts.
            std::vector<double> impulsesInPlace(x->data, x->data + 3 * contacts);

            b = load(compacting, first, A, x);
            const double residualCompacted = compacting.solveFull(contacts, A, b, x, first.normals.data(),
                                                                  maskCompacted.data());
            EXPECT_TRUE(support::sameBitsOrBothNaN(residualInPlace, residualCompacted)) << where;
            EXPECT_EQ(solvesInPlace, compacting.getLastSolveCount()) << where;
            EXPECT_EQ(maskInPlace, maskCompacted) << where;
            // Counts the contacts kept so far, which is the place of the current one in the
            // compacted solution. With marks 0, 1, 0, contact 2 has its impulse at 6 to 8 in place
            // and at 3 to 5 after compaction. Dropped contacts are skipped and not compared.
            int32_t survivor = 0;
            for (int32_t c = 0; c < contacts; ++c) {
                if (maskInPlace[size_t(c)])
                    continue;
                for (int32_t r = 0; r < 3; ++r)
                    EXPECT_TRUE(support::sameBitsOrBothNaN(impulsesInPlace[size_t(3 * c + r)], (*x)[3 * survivor + r]))
                        << where << ", contact " << c;
                ++survivor;
            }
            EXPECT_EQ(3 * survivor, x->size) << where;

            // The next solve, compacting, in both workspaces.
            b = load(inPlace, next, A, x);
            const double nextInPlace = inPlace.solveFull(contacts, A, b, x, next.normals.data(), maskInPlace.data());
            std::vector<double> afterInPlace(x->data, x->data + x->size);
            b = load(compacting, next, A, x);
            const double nextCompacted = compacting.solveFull(contacts, A, b, x, next.normals.data(),
                                                              maskCompacted.data());
            EXPECT_TRUE(support::sameBitsOrBothNaN(nextInPlace, nextCompacted)) << where;
            EXPECT_EQ(maskInPlace, maskCompacted) << where;
            // The sizes must agree before the loop below, which indexes both solutions up to the
            // size of the second.
            ASSERT_EQ(afterInPlace.size(), size_t(x->size)) << where;
            for (int32_t i = 0; i < x->size; ++i)
                EXPECT_TRUE(support::sameBitsOrBothNaN(afterInPlace[size_t(i)], (*x)[i])) << where << ", " << i;
        }
    }
}

// Compaction moves the survivors' unknowns, right-hand sides and blocks to
// the front in their order and sizes the system to them, whichever contacts
// are marked (every pattern of up to seven contacts, none and all included).
TEST(ContactWorkspaceTest, CompactionKeepsTheSurvivorsInOrderForEveryMarkPattern)
{
    ContactWorkspace ws;
    for (int32_t k = 1; k <= 7; ++k) {
        // Each bit of the pattern marks one contact as dropped, bit c for contact c. For k = 3,
        // pattern 2 drops contact 1 only and leaves contacts 0 and 2.
        for (uint32_t pattern = 0; pattern < (1u << k); ++pattern) {
            DenseMatrix* A = nullptr;
            DenseVector* b = nullptr;
            DenseVector* x = nullptr;
            // Asks for one extra unknown beyond the contacts and prepares anew for each pattern,
            // since compaction changes both size and contents. The sizes expected below, 3 * kept,
            // count the surviving contacts' unknowns alone, even when no contact is marked.
            ASSERT_TRUE(ws.prepareFull(k, 1, A, b, x));
            const int32_t n = 3 * k;
            // Encodes row and column in the value: entry (4, 7) is 4007.5. Columns stay below 21,
            // so no two entries are equal and each one found after compaction tells where it came
            // from. The values are exact in double and can be compared with ==.
            auto entry = [](int32_t i, int32_t j) { return 1000.0 * i + j + 0.5; };
            for (int32_t i = 0; i < n; ++i) {
                for (int32_t j = 0; j < n; ++j)
                    A->at(i, j) = entry(i, j);
                (*b)[i] = -1.0 - i;
                (*x)[i] = 1.0 + i;
            }
            std::vector<uint8_t> mask(static_cast<size_t>(k));
            std::vector<int32_t> survivors;
            for (int32_t c = 0; c < k; ++c) {
                mask[size_t(c)] = (pattern >> c) & 1u;
                if (!mask[size_t(c)])
                    survivors.push_back(c);
            }
            ws.compactSolution(k, A, b, x, mask.data());
            const int32_t kept = int32_t(survivors.size());
            ASSERT_EQ(x->size, 3 * kept);
            ASSERT_EQ(b->size, 3 * kept);
            ASSERT_EQ(A->rows, 3 * kept);
            ASSERT_EQ(A->cols, 3 * kept);
            for (int32_t i = 0; i < 3 * kept; ++i) {
                // Maps a compacted index back to its old one: i / 3 picks the survivor and i % 3
                // the component within it. With survivors 0 and 2, index 4 is component 1 of
                // contact 2, old index 3 * 2 + 1 = 7.
                const int32_t from = 3 * survivors[size_t(i / 3)] + i % 3;
                EXPECT_EQ((*x)[i], 1.0 + from) << k << ", " << pattern;
                EXPECT_EQ((*b)[i], -1.0 - from) << k << ", " << pattern;
                for (int32_t j = 0; j < 3 * kept; ++j)
                    EXPECT_EQ(A->at(i, j), entry(from, 3 * survivors[size_t(j / 3)] + j % 3))
                        << k << ", " << pattern << ": " << i << ", " << j;
            }
        }
    }
}

// The same for the unknowns of a normal system in two groups: every pattern
// of marks over groups of up to four and three unknowns.
TEST(ContactWorkspaceTest, NormalCompactionKeepsTheSurvivorsInOrderForEveryMarkPattern)
{
    ContactWorkspace ws;
    for (int32_t p = 0; p <= 4; ++p) {
        for (int32_t q = 0; q <= 3; ++q) {
            const int32_t total = p + q;
            if (total == 0)
                continue;
            for (uint32_t pattern = 0; pattern < (1u << total); ++pattern) {
                DenseMatrix* A = nullptr;
                DenseVector* b = nullptr;
                DenseVector* x = nullptr;
                uint8_t* unused = nullptr;
                ASSERT_TRUE(ws.prepareNormal(total, A, b, x, unused));
                auto entry = [](int32_t i, int32_t j) { return 100.0 * i + j + 0.25; };
                for (int32_t i = 0; i < total; ++i) {
                    for (int32_t j = 0; j < total; ++j)
                        A->at(i, j) = entry(i, j);
                    (*b)[i] = -1.0 - i;
                    (*x)[i] = 1.0 + i;
                }
                // Sized for the largest groups, so both arrays have storage even when p or q is 0.
                // The mask offered by prepareNormal is left aside, which also shows that the two
                // groups' marks need not lie next to each other.
                std::vector<uint8_t> mask1(4), mask2(3);
                std::vector<int32_t> survivors;
                for (int32_t u = 0; u < total; ++u) {
                    // Bits are numbered over the whole system: the first p belong to group one and
                    // the rest, shifted down by p, to group two. For p = 2 and q = 1, pattern 4
                    // marks entry 0 of the second group.
                    const uint8_t marked = (pattern >> u) & 1u;
                    (u < p ? mask1[size_t(u)] : mask2[size_t(u - p)]) = marked;
                    if (!marked)
                        survivors.push_back(u);
                }
                ws.compactNormal(p, q, A, b, x, mask1.data(), mask2.data());
                const int32_t kept = int32_t(survivors.size());
                ASSERT_EQ(x->size, kept);
                ASSERT_EQ(A->rows, kept);
                ASSERT_EQ(A->cols, kept);
                for (int32_t i = 0; i < kept; ++i) {
                    EXPECT_EQ((*x)[i], 1.0 + survivors[size_t(i)]);
                    EXPECT_EQ((*b)[i], -1.0 - survivors[size_t(i)]);
                    for (int32_t j = 0; j < kept; ++j)
                        EXPECT_EQ(A->at(i, j), entry(survivors[size_t(i)], survivors[size_t(j)]))
                            << p << ", " << q << ", " << pattern << ": " << i << ", " << j;
                }
            }
        }
    }
}

namespace {

// What a solve leaves: the residual, the passes, the marks and the
// compacted system.
struct SolveResult {
    double residual = 0.0;
    int32_t passes = 0;
    std::vector<uint8_t> marks;
    std::vector<double> x, b, A;
};

// Copies everything out, because the arguments refer to storage that the next prepare or solve
// reuses. The size of the solution governs all three copies, so it must be called after
// compaction, when matrix and right-hand side have that same size.
SolveResult resultOf(double residual, int32_t passes, const uint8_t* marks, int32_t markCount, const DenseMatrix& A,
                     const DenseVector& b, const DenseVector& x)
{
    SolveResult r;
    r.residual = residual;
    r.passes = passes;
    r.marks.assign(marks, marks + markCount);
    for (int32_t i = 0; i < x.size; ++i) {
        r.x.push_back(x[i]);
        r.b.push_back(b[i]);
        for (int32_t j = 0; j < x.size; ++j)
            r.A.push_back(A.at(i, j));
    }
    return r;
}

void expectSameResult(const SolveResult& got, const SolveResult& expected, const std::string& where)
{
    EXPECT_TRUE(support::sameBitsOrBothNaN(got.residual, expected.residual)) << where;
    EXPECT_EQ(got.passes, expected.passes) << where;
    EXPECT_EQ(got.marks, expected.marks) << where;
    // Stops this helper before the loops if the sizes differ. One check is enough: resultOf gives
    // b as many entries as x and A the square of that number.
    ASSERT_EQ(got.x.size(), expected.x.size()) << where;
    for (size_t i = 0; i < got.x.size(); ++i) {
        EXPECT_TRUE(support::sameBitsOrBothNaN(got.x[i], expected.x[i])) << where << ", x " << i;
        EXPECT_TRUE(support::sameBitsOrBothNaN(got.b[i], expected.b[i])) << where << ", b " << i;
    }
    for (size_t i = 0; i < got.A.size(); ++i)
        EXPECT_TRUE(support::sameBitsOrBothNaN(got.A[i], expected.A[i])) << where << ", A " << i;
}

// The active sets of solveFull and solveNormal with every pass solved over
// the whole system, the dropped unknowns' rows, columns, right-hand sides
// and start values set to zero: the results the workspace must give.
class WholeSystemActiveSet {
public:
    // Room for 96 unknowns, more than the 72 of the largest system tested. The storage is never
    // grown here, so larger test systems need a larger allocation first.
    WholeSystemActiveSet() { set.allocate(96, 96); }

    DenseMatrix& A() { return *set.fnc->A; }
    DenseVector& b() { return *set.in->b; }

    // Expects the caller to have set the matrix size and filled A() and b() already. Each pass
    // solves the whole system, then drops the first unmarked contact whose impulse along its
    // normal is below the threshold; the loop ends with the first pass that drops nothing.
    // Solution entries of the remaining contacts are not reset between passes.
    SolveResult solveFull(int32_t k, const Mgc::MgcVector3* normals)
    {
        const int32_t n = 3 * k;
        start(n);
        std::vector<uint8_t> marks(static_cast<size_t>(k), 0);
        int32_t passes = 0;
        for (bool dropped = true; dropped;) {
            set.solve();
            ++passes;
            dropped = false;
            for (int32_t c = 0; c < k && !dropped; ++c) {
                const DenseVector& x = *set.in->x;
                const Mgc::MgcVector3 impulse(x[3 * c], x[3 * c + 1], x[3 * c + 2]);
                // A NaN impulse compares false here, so its contact stays in the system. That
                // matters for the tests that put an infinity or a NaN into the system, where both
                // solvers must choose the same contacts.
                if (!marks[size_t(c)] && impulse.Dot(normals[c]) < ContactWorkspace::kDropThreshold) {
                    for (int32_t r = 0; r < 3; ++r)
                        drop(3 * c + r);
                    marks[size_t(c)] = 1;
                    dropped = true;
                }
            }
            // Runs after each pass, the last included: the next solve needs the right-hand side
            // whole again, and compaction must move the original values, not what the solve left
            // there. Dropped unknowns get the zero that drop() stored.
            restoreRhs();
        }
        compactor.compactSolution(k, &A(), &b(), set.in->x, marks.data());
        return resultOf(set.out->normR, passes, marks.data(), k, A(), b(), *set.in->x);
    }

    SolveResult solveNormal(int32_t p, int32_t q)
    {
        start(p + q);
        std::vector<uint8_t> marks(static_cast<size_t>(p + q), 0);
        int32_t passes = 0;
        for (bool dropped = true; dropped;) {
            set.solve();
            ++passes;
            dropped = false;
            // The break leaves only the loop over one group, so a pass may drop one unknown from
            // each. An empty group, p or q being 0, gives an empty range and drops nothing.
            for (auto [from, to] : {std::pair{0, p}, std::pair{p, p + q}}) {
                for (int32_t i = from; i < to; ++i) {
                    if (!marks[size_t(i)] && (*set.in->x)[i] < ContactWorkspace::kDropThreshold) {
                        drop(i);
                        marks[size_t(i)] = 1;
                        dropped = true;
                        break;
                    }
                }
            }
            restoreRhs();
        }
        compactor.compactNormal(p, q, &A(), &b(), set.in->x, marks.data(), marks.data() + p);
        return resultOf(set.out->normR, passes, marks.data(), p + q, A(), b(), *set.in->x);
    }

private:
    void start(int32_t n)
    {
        // Runs after the caller has filled the system and relies on prepareSquare leaving those
        // entries as they are; the right-hand side saved two steps later is the caller's.
        set.prepareSquare(n);
        set.in->standardErrors = false;
        saved.assign(b().data, b().data + n);
        for (int32_t i = 0; i < n; ++i)
            (*set.in->x)[i] = 0.0;
    }
    // Takes an unknown out without changing the system's size: its row, column, right-hand side
    // and solution entry become zero, so it no longer acts on the others. The zero goes into
    // saved, not b(), because restoreRhs copies saved over b() at the end of the pass.
    void drop(int32_t i)
    {
        A().zeroRows(i, i);
        A().zeroColumns(i, i);
        saved[size_t(i)] = 0.0;
        (*set.in->x)[i] = 0.0;
    }
    void restoreRhs()
    {
        for (size_t i = 0; i < saved.size(); ++i)
            b()[int32_t(i)] = saved[i];
    }

    LsqrProblemSet set;
    ContactWorkspace compactor;  // for its compaction only
    // The right-hand side to be put back after each pass, with zeros for unknowns dropped so far.
    // Its length is the size of the current system, which bounds the loop in restoreRhs.
    std::vector<double> saved;
};

// A symmetric system with a strong diagonal and couplings of mixed
// magnitude, in both matrices; with `unusual`, an infinity or a NaN in one
// coupling or right-hand side.
template <class Rng>
void fillSystem(int32_t n, DenseMatrix& A, DenseVector& b, DenseMatrix& copyA, DenseVector& copyB, Rng& rng,
                bool unusual, const std::vector<bool>& pulls, int32_t width)
{
    // Both matrices and both right-hand sides must already have size n, as only entries are
    // written here. Each drawn value goes to both systems in one assignment, so the two solvers
    // start from identical bits.
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-12, 1);
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j <= i; ++j) {
            const double v = i == j ? 1.0 + unit(rng) * 0.5 : std::ldexp(unit(rng), exponent(rng));
            A.at(i, j) = A.at(j, i) = copyA.at(i, j) = copyA.at(j, i) = v;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        // width is the number of unknowns that share one flag: 3 for a contact, 1 for a normal
        // system. For contacts only the middle component, i % 3 == 1, carries the push or pull,
        // matching normals that point mostly along y; for width 1 every entry does.
        const bool pulling = pulls[size_t(i / width)];
        const bool along = width == 1 || i % width == 1;
        b[i] = copyB[i] = along ? (pulling ? -1.0 : 1.0) + unit(rng) * 0.5 : unit(rng);
    }
    if (unusual) {
        std::uniform_int_distribution<int32_t> at(0, n - 1);
        const double odd =
            unit(rng) < 0.0 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
        // Both indices are drawn even if only i is used for the right-hand side. In the matrix
        // only entry (i, j) is replaced and not its mirror image, so off the diagonal the system
        // is no longer symmetric.
        const int32_t i = at(rng), j = at(rng);
        if (unit(rng) < 0.0)
            A.at(i, j) = copyA.at(i, j) = odd;
        else
            b[i] = copyB[i] = odd;
    }
}

}  // namespace

// The passes after drops run over the kept unknowns only (most of the
// dropped ones left out), and every result is the whole system's bit for
// bit: residual, passes, marks, the compacted solution, right-hand side and
// matrix. Full systems of 1 to 24 contacts and normal systems of up to 30
// unknowns in two groups, with few to most contacts pulling (so that
// dropped contacts lie side by side), and with an infinity or a NaN in the
// system, whose solves fall back to the whole system where they must.
TEST(ContactWorkspaceTest, SolvesAfterDropsGiveTheWholeSystemsResultsBitForBit)
{
    // One workspace and one reference solver serve all the systems, so anything left behind by an
    // earlier solve, such as an infinity or a NaN, would show up as a difference in a later one.
    ContactWorkspace ws;
    WholeSystemActiveSet whole;
    std::mt19937 rng(31337);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Adds up the passes that ran over the kept unknowns only. Equal results alone would also come
    // from a workspace that never leaves anything out, so the total is checked at the end.
    int32_t keptSolves = 0;
    for (int32_t contacts = 1; contacts <= 24; ++contacts) {
        for (double pullShare : {0.2, 0.5, 0.8}) {
            for (bool unusual : {false, true}) {
                const std::string where = std::to_string(contacts) + " contacts, share " + std::to_string(pullShare) +
                                          (unusual ? ", unusual" : "");
                std::vector<bool> pulls(static_cast<size_t>(contacts));
                std::vector<Mgc::MgcVector3> normals(static_cast<size_t>(contacts));
                for (int32_t c = 0; c < contacts; ++c) {
                    pulls[size_t(c)] = unit(rng) < pullShare;
                    normals[size_t(c)] = Mgc::Unitized(Mgc::MgcVector3(unit(rng) - 0.5, 2.0, unit(rng) - 0.5));
                }
                DenseMatrix* A = nullptr;
                DenseVector* b = nullptr;
                DenseVector* x = nullptr;
                ASSERT_TRUE(ws.prepareFull(contacts, 0, A, b, x));
                const int32_t n = 3 * contacts;
                // The reference solver has no prepare step of its own for the caller, so its
                // matrix is given its size by hand before it is filled.
                whole.A().rows = whole.A().cols = n;
                fillSystem(n, *A, *b, whole.A(), whole.b(), rng, unusual, pulls, 3);
                std::vector<uint8_t> mask(static_cast<size_t>(contacts));
                const double residual = ws.solveFull(contacts, A, b, x, normals.data(), mask.data());
                keptSolves += ws.getLastKeptSolveCount();
                // The first pass has no dropped unknowns to leave out, so at least one pass is
                // always over the whole system.
                EXPECT_LE(ws.getLastKeptSolveCount(), ws.getLastSolveCount() - 1) << where;
                expectSameResult(resultOf(residual, ws.getLastSolveCount(), mask.data(), contacts, *A, *b, *x),
                                 whole.solveFull(contacts, normals.data()), where);
            }
        }
    }
    for (int32_t p = 0; p <= 18; ++p) {
        // These sizes include an empty second group, a single unknown and, with p = 0 above, an
        // empty first group. The largest system is 18 + 12 = 30 unknowns.
        for (int32_t q : {0, 1, 5, 12}) {
            if (p + q == 0)
                continue;
            for (double pullShare : {0.3, 0.7}) {
                for (bool unusual : {false, true}) {
                    const std::string where = std::to_string(p) + " + " + std::to_string(q) + " unknowns, share " +
                                              std::to_string(pullShare) + (unusual ? ", unusual" : "");
                    std::vector<bool> pulls(static_cast<size_t>(p + q));
                    for (int32_t i = 0; i < p + q; ++i)
                        pulls[size_t(i)] = unit(rng) < pullShare;
                    DenseMatrix* A = nullptr;
                    DenseVector* b = nullptr;
                    DenseVector* x = nullptr;
                    uint8_t* mask = nullptr;
                    ASSERT_TRUE(ws.prepareNormal(p + q, A, b, x, mask));
                    whole.A().rows = whole.A().cols = p + q;
                    fillSystem(p + q, *A, *b, whole.A(), whole.b(), rng, unusual, pulls, 1);
                    const double residual = ws.solveNormal(p, q, A, b, x, mask, mask + p);
                    keptSolves += ws.getLastKeptSolveCount();
                    expectSameResult(resultOf(residual, ws.getLastSolveCount(), mask, p + q, *A, *b, *x),
                                     whole.solveNormal(p, q), where);
                }
            }
        }
    }
    // Many passes ran over the kept unknowns only.
    EXPECT_GT(keptSolves, 100);
}

// A pass whose solve over the kept unknowns would overflow is solved over
// the whole system, and the results stay the whole system's bit for bit:
// two nearly dependent unknowns with right-hand sides of 1e143 solve to
// about 1e155 of opposite signs. Unknowns 0 and 1 are dropped first (no
// unknown can be left out yet), then the pulling one of the pair, the last
// unknown, which is left out of the fourth pass; without it the other's
// residual is too large for its square, so that pass runs over the whole
// system.
TEST(ContactWorkspaceTest, PassWhoseKeptSolveOverflowsIsSolvedOverTheWholeSystem)
{
    ContactWorkspace ws;
    WholeSystemActiveSet whole;
    DenseMatrix* A = nullptr;
    DenseVector* b = nullptr;
    DenseVector* x = nullptr;
    uint8_t* mask = nullptr;
    ASSERT_TRUE(ws.prepareNormal(5, A, b, x, mask));
    whole.A().rows = whole.A().cols = 5;
    A->setIdentity(1.0);
    whole.A().setIdentity(1.0);
    // The coupling misses 1 by 2^-40, so the pair solves to about 1e143 * 2^40 = 1.1e155 with
    // opposite signs. Once unknown 4 is gone, an impulse of that size left in unknown 3 gives a
    // residual of about 1.1e155, whose square, 1.2e310, is beyond the largest double, about
    // 1.8e308.
    const double coupling = 1.0 - std::ldexp(1.0, -40);
    A->at(3, 4) = A->at(4, 3) = whole.A().at(3, 4) = whole.A().at(4, 3) = coupling;
    const std::vector<double> rhs = {1.0, 1.0, 1.0, 1e143, -1e143};
    setVector(b, rhs);
    for (int32_t i = 0; i < 5; ++i)
        whole.b()[i] = rhs[size_t(i)];
    const double residual = ws.solveNormal(5, 0, A, b, x, mask, nullptr);
    // All five unknowns form one group, so the three drops take a pass each and a fourth confirms
    // the rest. None of the four counts as a kept solve.
    EXPECT_EQ(ws.getLastSolveCount(), 4);
    EXPECT_EQ(ws.getLastKeptSolveCount(), 0);
    EXPECT_EQ(mask[4], 1);
    expectSameResult(resultOf(residual, ws.getLastSolveCount(), mask, 5, *A, *b, *x), whole.solveNormal(5, 0),
                     "overflowing kept solve");
}
