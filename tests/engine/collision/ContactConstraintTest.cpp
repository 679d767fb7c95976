#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/collision/ContactConstraint.h"
#include "engine/collision/ContactPair.h"
#include "engine/solver/DenseMatrix.h"
#include "engine/solver/DenseVector.h"
#include "support/WorldTestBody.h"

namespace {

using Mgc::MgcVector3;

// A record of `n` contacts of `body` on `support`, contact i at x = i, with
// the given normal (pointing from the body towards the support).
void fill(ContactConstraint& record, WorldTestBody& body, WorldTestBody& support, uint32_t n,
          const MgcVector3& normal = MgcVector3(0.0, -1.0, 0.0))
{
    ContactPair pair;
    pair.bodyA = &body;
    pair.bodyB = &support;
    pair.count = n;
    for (uint32_t i = 0; i < n; ++i) {
        pair.localPointA[i] = MgcVector3(double(i), 0.0, 0.0);
        pair.localPointB[i] = MgcVector3(double(i), 0.0, 0.0);
        pair.normal[i] = -normal;  // from the support towards the body
    }
    ASSERT_TRUE(record.initFromPair(&pair, &body));
}

TEST(ContactConstraint, InitTakesTheBodysSideOfThePair)
{
    WorldTestBody body, support;
    support.setPosition(MgcVector3(0.0, -1.0, 0.0));
    support.setVelocity(MgcVector3(2.0, 0.0, 0.0));
    ContactPair pair;
    pair.bodyA = &support;
    pair.bodyB = &body;
    pair.count = 1;
    pair.localPointA[0] = MgcVector3(0.5, 1.0, 0.0);
    pair.localPointB[0] = MgcVector3(0.5, 0.0, 0.0);
    pair.normal[0] = MgcVector3(0.0, -1.0, 0.0);  // from body (B) towards support (A)
    ContactConstraint record;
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

struct HalveCase {
    uint32_t count;
    std::vector<double> kept;  // x of the kept contacts
};

TEST(ContactConstraint, HalveTable)
{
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
    EXPECT_FALSE(full.append(two));
    fill(record, body, support, 23);
    EXPECT_TRUE(record.append(two));
    EXPECT_EQ(record.count, 13u);
    EXPECT_EQ(record.keptCount, 13u);
    EXPECT_EQ(record.flags & ContactConstraint::Built, 0u);
    EXPECT_EQ(two.count, 2u);
    fill(foreign, other, support, 1);
    EXPECT_FALSE(record.append(foreign));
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
    a.keepAlong(MgcVector3(0.0, -1.0, 0.0));
    ASSERT_EQ(a.count, 3u);
    EXPECT_EQ(a.supports[0], &floor);
    EXPECT_EQ(a.supports[1], &floor);
    EXPECT_EQ(a.supports[2], &ceiling);
}

TEST(ContactConstraint, SqueezedBodyKeepsTheFasterSupportSide)
{
    for (double ceilingSpeed : {0.0, 3.0}) {
        WorldTestBody body, floor, ceiling;
        floor.setVelocity(MgcVector3(1.0, 0.0, 0.0));
        ceiling.setVelocity(MgcVector3(ceilingSpeed, 0.0, 0.0));
        ContactConstraint a, b;
        fill(a, body, floor, 2, MgcVector3(0.0, -1.0, 0.0));
        fill(b, body, ceiling, 2, MgcVector3(0.0, 1.0, 0.0));
        ASSERT_TRUE(a.append(b));
        ASSERT_TRUE(a.refresh());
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
        EXPECT_GE(q, -1e-12);
    }
}

TEST(ContactConstraint, DroppedContactGetsNoImpulseAndIsSkippedInTheSolution)
{
    WorldTestBody body, support;
    ContactConstraint record;
    fill(record, body, support, 3, MgcVector3(0.0, -1.0, 0.0));
    const uint8_t mask[3] = {0, 1, 0};
    EXPECT_EQ(record.applyMask(mask), 2u);
    EXPECT_EQ(record.applyMask(nullptr), 0u);
    DenseVector y(3);
    y[0] = 1.0;
    y[1] = 2.0;
    y[2] = 100.0;  // not used: two kept contacts
    record.placeContacts();
    record.applyImpulses(y, 0);
    // -y n with n pointing down pushes up by 1 + 2 (unit mass).
    EXPECT_NEAR(body.getDyn().velocity.y, 3.0, 1e-12);
    record.dropMarked();
    EXPECT_EQ(record.count, 2u);
    EXPECT_EQ(record.ownLocalPoints[1].x, 2.0);
}

TEST(ContactConstraint, StaticBodyTakesNoImpulse)
{
    WorldTestBody body, support;
    ContactConstraint record;
    fill(record, body, support, 1);
    body.enableStatic();
    DenseVector y(1);
    y[0] = 1.0;
    record.placeContacts();
    record.applyImpulses(y, 0);
    EXPECT_EQ(body.getDyn().velocity, MgcVector3(0.0, 0.0, 0.0));
}

}  // namespace
