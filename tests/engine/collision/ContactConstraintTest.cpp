/*
 * Checks the contact record of one body on small scenes with results that can be worked out by
 * hand, and its matrix writers against a plain scalar formula. Most tests build a synthetic pair,
 * turn it into a record with initFromPair(), let one operation shorten, merge or refresh it, then
 * read back the count and the parallel arrays. Tests that reach the solver call placeContacts()
 * after the build and before any block is written or impulse applied. The writer tests also depend
 * on a global switch between two forms of the code, which their fixture sets and puts back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/collision/ContactConstraint.h"
#include "engine/solver/ImpulseMatrix.h"
#include "engine/collision/ContactPair.h"
#include "engine/solver/DenseMatrix.h"
#include "engine/solver/DenseVector.h"
#include "support/Comparisons.h"
#include "support/WorldTestBody.h"

namespace {

using Mgc::MgcVector3;

// A record of `n` contacts of `body` on `support`, contact i at x = i, with
// the given normal (pointing from the body towards the support).
void fill(ContactConstraint& record, WorldTestBody& body, WorldTestBody& support, uint32_t n,
          const MgcVector3& normal = MgcVector3(0.0, -1.0, 0.0))
{
    // Pair normals run from bodyB towards bodyA, while a record's normals run from its own body
    // towards the support. With the body as A, the build therefore flips the sign, and the record
    // ends up holding `normal` itself.
    ContactPair pair;
    pair.bodyA = &body;
    pair.bodyB = &support;
    pair.count = n;
    for (uint32_t i = 0; i < n; ++i) {
        pair.localPointA[i] = MgcVector3(double(i), 0.0, 0.0);
        pair.localPointB[i] = MgcVector3(double(i), 0.0, 0.0);
        pair.normal[i] = -normal;  // from the support towards the body
    }
    // ASSERT macros need a function that returns void, so the record comes back by reference. A
    // failure here leaves this helper, not the test that called it.
    ASSERT_TRUE(record.initFromPair(&pair, &body));
}

TEST(ContactConstraint, InitTakesTheBodysSideOfThePair)
{
    WorldTestBody body, support;
    support.setPosition(MgcVector3(0.0, -1.0, 0.0));
    support.setVelocity(MgcVector3(2.0, 0.0, 0.0));
    ContactPair pair;
    // The body is side B here, the opposite of fill(), so its normal must arrive unflipped and the
    // support must be found on side A.
    pair.bodyA = &support;
    pair.bodyB = &body;
    pair.count = 1;
    // The support sits at y = -1, so its point lands at (0.5, 1 - 1, 0) = (0.5, 0, 0), the same
    // place as the body's own point.
    pair.localPointA[0] = MgcVector3(0.5, 1.0, 0.0);
    pair.localPointB[0] = MgcVector3(0.5, 0.0, 0.0);
    pair.normal[0] = MgcVector3(0.0, -1.0, 0.0);  // from body (B) towards support (A)
    ContactConstraint record;
    // Both refusals, for no pair and for a body that is on neither side, come before the good
    // build on the same record, which shows that a refused build does not spoil it for later use.
    EXPECT_FALSE(record.initFromPair(nullptr, &body));
    WorldTestBody stranger;
    EXPECT_FALSE(record.initFromPair(&pair, &stranger));
    ASSERT_TRUE(record.initFromPair(&pair, &body));
    EXPECT_EQ(record.count, 1u);
    EXPECT_EQ(record.supports[0], &support);
    EXPECT_EQ(record.normals[0], MgcVector3(0.0, -1.0, 0.0));
    EXPECT_EQ(record.worldPoints[0], MgcVector3(0.5, 0.0, 0.0));
    EXPECT_EQ(record.supportVelocities[0], MgcVector3(2.0, 0.0, 0.0));
    EXPECT_EQ(record.flags & ContactConstraint::Built, ContactConstraint::Built);
}

// fill() puts contact i at x = i, so the x values left after halving name the original indices
// that were kept.
struct HalveCase {
    uint32_t count;
    std::vector<double> kept;  // x of the kept contacts
};

TEST(ContactConstraint, HalveTable)
{
    // Eleven contacts stay whole; from twelve on, every second one is kept, starting with the
    // first. The new count is count / 2 rounded down: 17 gives 8, so index 16 goes although it is
    // even.
    const HalveCase cases[] = {
        {11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {12, {0, 2, 4, 6, 8, 10}},
        {17, {0, 2, 4, 6, 8, 10, 12, 14}},
        {24, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22}},
    };
    for (const HalveCase& c : cases) {
        WorldTestBody body, support;
        ContactConstraint record;
        fill(record, body, support, c.count);
        record.halve();
        ASSERT_EQ(record.count, c.kept.size()) << c.count;
        EXPECT_EQ(record.keptCount, record.count);
        for (uint32_t i = 0; i < record.count; ++i)
            EXPECT_EQ(record.ownLocalPoints[i].x, c.kept[i]) << c.count;
    }
}

TEST(ContactConstraint, AppendHalvesWhenFullAndRefusesAFullRecord)
{
    WorldTestBody body, support, other;
    ContactConstraint full, record, two, foreign;
    fill(full, body, support, 24);
    fill(two, body, support, 2);
    // A record already at 24 refuses outright: append does not halve it to make room, even for two
    // contacts.
    EXPECT_FALSE(full.append(two));
    fill(record, body, support, 23);
    // 23 + 2 would pass 24, so the record is first halved to 11 and then takes the two: 13. The
    // source record keeps its own two contacts.
    EXPECT_TRUE(record.append(two));
    EXPECT_EQ(record.count, 13u);
    EXPECT_EQ(record.keptCount, 13u);
    // The merged record no longer counts as Built, so code that tests this flag must not expect it
    // to survive such an append.
    EXPECT_EQ(record.flags & ContactConstraint::Built, 0u);
    EXPECT_EQ(two.count, 2u);
    // One more contact would fit after 13, so the refusal comes from the different body, not from
    // lack of room.
    fill(foreign, other, support, 1);
    EXPECT_FALSE(record.append(foreign));
    // A record that was never built has no body to match, so it cannot be the target of an append.
    ContactConstraint empty;
    EXPECT_FALSE(empty.append(two));
}

TEST(ContactConstraint, KeepAlongGravityDropsWallContacts)
{
    WorldTestBody body, floor, wall, ceiling;
    ContactConstraint a, b, c;
    fill(a, body, floor, 2, MgcVector3(0.0, -1.0, 0.0));
    fill(b, body, wall, 2, MgcVector3(1.0, 0.0, 0.0));
    fill(c, body, ceiling, 1, MgcVector3(0.0, 1.0, 0.0));
    ASSERT_TRUE(a.append(b));
    ASSERT_TRUE(a.append(c));
    // Along the given direction the normals measure 1 for the floor, 0 for the wall and -1 for the
    // ceiling. The sign does not matter: floor and ceiling stay, in their old order, and the two
    // wall contacts go.
    a.keepAlong(MgcVector3(0.0, -1.0, 0.0));
    ASSERT_EQ(a.count, 3u);
    EXPECT_EQ(a.supports[0], &floor);
    EXPECT_EQ(a.supports[1], &floor);
    EXPECT_EQ(a.supports[2], &ceiling);
}

TEST(ContactConstraint, SqueezedBodyKeepsTheFasterSupportSide)
{
    // The floor moves at 1, so a ceiling at 0 loses to it and a ceiling at 3 wins. Running both
    // cases shows that speed decides, not the order in which the sides were appended.
    for (double ceilingSpeed : {0.0, 3.0}) {
        WorldTestBody body, floor, ceiling;
        floor.setVelocity(MgcVector3(1.0, 0.0, 0.0));
        ceiling.setVelocity(MgcVector3(ceilingSpeed, 0.0, 0.0));
        ContactConstraint a, b;
        fill(a, body, floor, 2, MgcVector3(0.0, -1.0, 0.0));
        fill(b, body, ceiling, 2, MgcVector3(0.0, 1.0, 0.0));
        ASSERT_TRUE(a.append(b));
        ASSERT_TRUE(a.refresh());
        // Two contacts push each way; one whole side is removed, which leaves two contacts on a
        // single support.
        a.resolveOpposingNormals();
        ASSERT_EQ(a.count, 2u);
        EXPECT_EQ(a.supports[0], ceilingSpeed > 1.0 ? &ceiling : &floor);
    }
}

TEST(ContactConstraint, RefreshNeedsARecordBuiltFromAPair)
{
    ContactConstraint record;
    EXPECT_FALSE(record.refresh());
}

// A record has its point arrays from its making, yet only one a build or a
// copy has filled is refreshed, from its supports' present poses.
TEST(ContactConstraint, RefreshTakesOnlyRecordsABuildOrCopyFilled)
{
    enum class Making { Fresh, NullPair, Built, Copied };
    struct Case {
        const char* name;
        Making making;
        bool refreshed;
    };
    const Case cases[] = {{"fresh", Making::Fresh, false},
                          {"a build without a pair", Making::NullPair, false},
                          {"built from a pair", Making::Built, true},
                          {"copied from a built record", Making::Copied, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldTestBody body, support;
        ContactConstraint built;
        fill(built, body, support, 3);
        ContactConstraint record;
        // Fresh has no branch: its record goes to refresh() exactly as constructed.
        if (c.making == Making::NullPair) {
            EXPECT_FALSE(record.initFromPair(nullptr, &body));
        } else if (c.making == Making::Built) {
            fill(record, body, support, 3);
        } else if (c.making == Making::Copied) {
            ASSERT_TRUE(record.copyFrom(built));
        }
        // Moved after the record was filled, so stale points would show. The support's local point
        // (i, 0, 0) becomes (i, 2, 0) in the world, while the body stays put: world points follow
        // the support's side.
        support.setPosition(MgcVector3(0.0, 2.0, 0.0));
        EXPECT_EQ(record.refresh(), c.refreshed);
        if (!c.refreshed)
            continue;
        ASSERT_EQ(record.count, 3u);
        for (uint32_t i = 0; i < record.count; ++i)
            EXPECT_EQ(record.worldPoints[i], MgcVector3(double(i), 2.0, 0.0)) << i;
    }
}

TEST(ContactConstraint, OwnBlockIsSymmetricPositiveSemidefinite)
{
    WorldTestBody body, support;
    body.setAngularVelocity(MgcVector3(0.0, 0.0, 0.0));
    ContactConstraint record;
    ContactPair pair;
    pair.bodyA = &body;
    pair.bodyB = &support;
    pair.count = 4;
    const MgcVector3 points[] = {MgcVector3(1, -1, 1), MgcVector3(-1, -1, 1), MgcVector3(-1, -1, -1),
                                 MgcVector3(1, -1, -0.5)};
    // Each normal has unit length (0.36 + 0.64 = 1), and two are tilted so that the contacts
    // couple through rotation as well as through the shared mass.
    const MgcVector3 normals[] = {MgcVector3(0, 1, 0), MgcVector3(0.6, 0.8, 0), MgcVector3(0, 0.8, 0.6),
                                  MgcVector3(0, 1, 0)};
    for (int i = 0; i < 4; ++i) {
        pair.localPointA[i] = points[i];
        pair.localPointB[i] = points[i];
        pair.normal[i] = normals[i];
    }
    ASSERT_TRUE(record.initFromPair(&pair, &body));
    DenseMatrix M(4, 4);
    record.placeContacts();
    record.writeOwnBlock(M, 0, 0.5);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(M.at(i, k), M.at(k, i), 1e-12);
    // x^T M x >= 0 for a spread of vectors.
    for (int t = 0; t < 50; ++t) {
        double x[4];
        for (int i = 0; i < 4; ++i)
            x[i] = std::sin(1.7 * t + 2.3 * i);
        double q = 0.0;
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 4; ++k)
                q += x[i] * M.at(i, k) * x[k];
        // The exact value cannot be negative, but rounding can bring a form near zero slightly
        // below it, hence the small allowance.
        EXPECT_GE(q, -1e-12);
    }
}

// n_r . W(a, b_c) n_c with the products and sums of the row formula in
// their order: (m^-1 n_c - a x (I^-1 (b_c x n_c))) h, dotted with n_r.
double couplingEntry(const RBDynamics& d, const MgcVector3& a, const MgcVector3& nr, const MgcVector3& b,
                     const MgcVector3& nc, double h)
{
    // This is the velocity change at lever a, measured along nr, from an impulse along nc at lever
    // b; the minus sign comes from w x a = -(a x w). With both levers zero and equal unit normals
    // it reduces to invMass * h. Keep the order of operations: scaling by h after the dot product
    // could change the last bits and fail the exact comparison.
    const MgcVector3 linear = nc * d.invMass;
    const MgcVector3 angular = d.invWorldInertia * b.Cross(nc);
    return nr.Dot((linear - a.Cross(angular)) * h);
}

// The block writers give, bit for bit, every entry of the row formula,
// whatever the count of contacts (one to 24: whole groups of four and
// tails), and leave every other entry of the matrix as it was: a record's
// own block, its coupling to a pair's contacts (the body as either side of
// the pair) and to another record of the same body, on a body with a
// general inverse inertia.
// Runs over both forms of the writers: four entries at a time (where the
// processor has AVX) and the portable one.
class ContactConstraintWriters : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { vectorImpulseMatrixEnabled = GetParam(); }
    // The switch is global, so it is set back to true whatever the parameter was; otherwise the
    // portable form would leak into later tests of the same process.
    void TearDown() override { vectorImpulseMatrixEnabled = true; }
};

TEST_P(ContactConstraintWriters, BlockWritersGiveTheRowFormulaBitForBit)
{
    // A fixed seed gives both forms of the writers the same scenes.
    std::mt19937 random(77);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    auto vector = [&] { return MgcVector3(unit(random), unit(random), unit(random)); };
    auto unitVector = [&] {
        MgcVector3 v = vector();
        v.Unitize(1e-9);
        return v;
    };
    const double h = 1.0 / 300.0;
    // Marks entries that no writer may touch. Real entries are scaled by h = 1/300 and stay far
    // smaller than this, so a stray write cannot pass for it.
    const double kUntouched = -7.25;
    // 1 to 3 exercise a tail alone, 4, 8 and 24 whole groups of four, and 5, 7 and 13 groups
    // followed by a tail.
    for (uint32_t count : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 13u, 24u}) {
        for (uint32_t pairCount : {1u, 4u, 6u}) {
            for (bool bodyIsA : {true, false}) {
                WorldTestBody body, support, other;
                body.setPosition(vector());
                support.setPosition(vector());
                RBDynamics& d = body.dyn;
                d.invMass = 0.37;
                // The off-diagonal terms make each axis feed the others, so a writer that used the
                // diagonal alone would fail.
                d.invWorldInertia = Mgc::MgcMatrix3(1.3, 0.2, -0.1, 0.2, 0.9, 0.05, -0.1, 0.05, 1.7);
                auto record = [&](ContactConstraint& r, uint32_t n) {
                    ContactPair pair;
                    pair.bodyA = &body;
                    pair.bodyB = &support;
                    pair.count = n;
                    for (uint32_t i = 0; i < n; ++i) {
                        // The two sides are drawn independently and need not meet in the world.
                        // The expected levers below are therefore read from the record's
                        // worldPoints and not from these.
                        pair.localPointA[i] = vector();
                        pair.localPointB[i] = vector();
                        pair.normal[i] = unitVector();
                    }
                    ASSERT_TRUE(r.initFromPair(&pair, &body));
                    r.placeContacts();
                };
                ContactConstraint own, second;
                record(own, count);
                record(second, 3 + count % 5);
                ContactPair pair;
                pair.bodyA = bodyIsA ? &body : &other;
                pair.bodyB = bodyIsA ? &other : &body;
                pair.count = pairCount;
                for (uint32_t i = 0; i < pairCount; ++i) {
                    pair.normal[i] = unitVector();
                    // The levers of the two sides differ, so reading the wrong side's array
                    // changes the result.
                    pair.leverA[i] = vector();
                    pair.leverB[i] = vector();
                }
                // The two extra rows and columns form a border before and after the blocks. With 4
                // pair contacts, 5 own and 3 in the second record, the size is 14: the pair starts
                // at 1, own at 5, second at 10, and index 13 stays untouched.
                const int32_t size = int32_t(pairCount + count + second.count) + 2;
                DenseMatrix M(size, size);
                for (int32_t i = 0; i < size; ++i)
                    for (int32_t j = 0; j < size; ++j)
                        M.at(i, j) = kUntouched;
                const int32_t p0 = 1;
                const int32_t s = p0 + int32_t(pairCount);
                const int32_t t = s + int32_t(count);
                own.writeOwnBlock(M, s, h);
                own.writePairCoupling(M, pair, p0, s, h);
                own.writeRecordCoupling(second, M, s, t, h);
                std::vector<std::vector<double>> expected(size_t(size), std::vector<double>(size_t(size), kUntouched));
                const double e = bodyIsA ? 1.0 : -1.0;
                const MgcVector3* pairLevers = bodyIsA ? pair.leverA : pair.leverB;
                auto lever = [&](const ContactConstraint& r, uint32_t k) { return r.worldPoints[k] - d.position; };
                for (uint32_t i = 0; i < count; ++i)
                    for (uint32_t k = 0; k < count; ++k)
                        expected[size_t(s) + i][size_t(s) + k] =
                            couplingEntry(d, lever(own, i), own.normals[i], lever(own, k), own.normals[k], h);
                for (uint32_t i = 0; i < pairCount; ++i) {
                    // The factor e turns the pair normal so that it points towards the body on
                    // either side. Record normals point away from the body, which is why the
                    // coupling entries below carry a minus sign.
                    const MgcVector3 N = pair.normal[i] * e;
                    for (uint32_t j = 0; j < count; ++j) {
                        expected[size_t(p0) + i][size_t(s) + j] =
                            -couplingEntry(d, pairLevers[i], N, lever(own, j), own.normals[j], h);
                        // The mirrored entry is computed with its arguments swapped instead of
                        // being copied: the two agree in exact arithmetic, but may round
                        // differently in the last bits.
                        expected[size_t(s) + j][size_t(p0) + i] =
                            -couplingEntry(d, lever(own, j), own.normals[j], pairLevers[i], N, h);
                    }
                }
                for (uint32_t i = 0; i < count; ++i) {
                    for (uint32_t j = 0; j < second.count; ++j) {
                        // Both records measure their normals away from the same body, so no sign
                        // change is needed here.
                        expected[size_t(s) + i][size_t(t) + j] =
                            couplingEntry(d, lever(own, i), own.normals[i], lever(second, j), second.normals[j], h);
                        expected[size_t(t) + j][size_t(s) + i] =
                            couplingEntry(d, lever(second, j), second.normals[j], lever(own, i), own.normals[i], h);
                    }
                }
                for (int32_t i = 0; i < size; ++i)
                    for (int32_t j = 0; j < size; ++j)
                        EXPECT_TRUE(support::sameBitsOrBothNaN(M.at(i, j), expected[size_t(i)][size_t(j)]))
                            << count << ", " << pairCount << ", " << bodyIsA << ": " << i << ", " << j;

                // The own block and the pair coupling written together are
                // the two writers' entries, bit for bit; against a pair of
                // two other bodies only the own block is written.
                ContactPair foreign;
                // Same normals and levers as `pair`, so only the bodies differ. The support of the
                // record's contacts is one of them, yet the coupling depends on the record's own
                // body, which is absent.
                foreign.bodyA = &other;
                foreign.bodyB = &support;
                foreign.count = pairCount;
                for (uint32_t i = 0; i < pairCount; ++i) {
                    foreign.normal[i] = pair.normal[i];
                    foreign.leverA[i] = pair.leverA[i];
                    foreign.leverB[i] = pair.leverB[i];
                }
                for (const ContactPair* coupled : {&pair, &foreign}) {
                    // Both matrices start from the marker value, so an entry that just one of the
                    // two routes writes shows up as a difference.
                    DenseMatrix apart(size, size);
                    DenseMatrix together(size, size);
                    for (int32_t i = 0; i < size; ++i)
                        for (int32_t j = 0; j < size; ++j)
                            apart.at(i, j) = together.at(i, j) = kUntouched;
                    own.writeOwnBlock(apart, s, h);
                    own.writePairCoupling(apart, *coupled, p0, s, h);
                    own.writeOwnBlockAndPairCoupling(together, *coupled, p0, s, h);
                    for (int32_t i = 0; i < size; ++i)
                        for (int32_t j = 0; j < size; ++j)
                            EXPECT_TRUE(support::sameBitsOrBothNaN(together.at(i, j), apart.at(i, j)))
                                << count << ", " << pairCount << ", " << bodyIsA << ": " << i << ", " << j;
                }
            }
        }
    }
}

// Bool() supplies false, the portable form, and true, the one that works four entries at a time.
INSTANTIATE_TEST_SUITE_P(BothForms, ContactConstraintWriters, ::testing::Bool());

TEST(ContactConstraint, DroppedContactGetsNoImpulseAndIsSkippedInTheSolution)
{
    WorldTestBody body, support;
    ContactConstraint record;
    fill(record, body, support, 3, MgcVector3(0.0, -1.0, 0.0));
    // A nonzero entry marks its contact as dropped; the call returns how many remain, here
    // contacts 0 and 2.
    const uint8_t mask[3] = {0, 1, 0};
    EXPECT_EQ(record.applyMask(mask), 2u);
    // A null mask returns 0 and leaves the earlier marks standing: had it cleared them, the
    // velocity below would be 1 + 2 + 100 = 103.
    EXPECT_EQ(record.applyMask(nullptr), 0u);
    DenseVector y(3);
    // The solution is packed by kept contacts, so contact 0 takes y[0] and contact 2 takes y[1];
    // indexing by contact number would give 101.
    y[0] = 1.0;
    y[1] = 2.0;
    y[2] = 100.0;  // not used: two kept contacts
    record.placeContacts();
    record.applyImpulses(y, 0);
    // -y n with n pointing down pushes up by 1 + 2 (unit mass).
    EXPECT_NEAR(body.getDyn().velocity.y, 3.0, 1e-12);
    // Until this call the marked contact still occupies its slot; removing it closes the gap, so
    // the contact from x = 2 moves to index 1.
    record.dropMarked();
    EXPECT_EQ(record.count, 2u);
    EXPECT_EQ(record.ownLocalPoints[1].x, 2.0);
}

TEST(ContactConstraint, StaticBodyTakesNoImpulse)
{
    WorldTestBody body, support;
    ContactConstraint record;
    fill(record, body, support, 1);
    // Made static after the build, so a record filled while the body could still move must also
    // leave it at rest. The nonzero y[0] would otherwise push it upwards.
    body.enableStatic();
    DenseVector y(1);
    y[0] = 1.0;
    record.placeContacts();
    record.applyImpulses(y, 0);
    EXPECT_EQ(body.getDyn().velocity, MgcVector3(0.0, 0.0, 0.0));
}

}  // namespace
