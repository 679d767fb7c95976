/*
 * Checks how a fracture body behaves as one rigid compound: mass, inertia, momentum, motion,
 * damping and the return to a stored state. Two fixtures make fragments and join them with heap
 * joints that the fracture body then owns. A test calls initFromJointBodies to turn the joined
 * fragments into a compound, changes the compound's velocity, mass or pose, and reads the result
 * back from the fragments as well. Expected values come from formulas worked out in the tests or
 * from copies taken before the change. The fixtures' destructors call clearLists, which detaches
 * the fragments and frees the joints while the fragments still exist.
 */
#include "engine/fracture/FractureBody.h"

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/HullBody.h"
#include "engine/fracture/DynamicStress.h"
#include "geometry/mesh/ZYKmesh.h"

#include <gtest/gtest.h>

#include "support/BodyChecks.h"
#include "support/BoxTestBody.h"
#include "support/Comparisons.h"
#include "support/FractureChain.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;
using Mgc::Quaternion;

namespace {
using support::expectNear;
using support::rotationAbout;
using support::sameBits;

// Eight unit hull cubes of masses 1..8 filling a 2 x 2 x 2 block centred on
// `centre`, each slightly turned about its own centre, joined along the
// block's edges by twelve joints owned by the fracture body.
struct CubeBlock {
    // Declared before the body, so the cubes are destroyed after it and the body never outlives
    // the fragments it lists.
    std::vector<std::unique_ptr<HullBody>> cubes;
    FractureBody body;

    explicit CubeBlock(const MgcVector3& centre = MgcVector3(1.0, -2.0, 3.0))
    {
        for (int i = 0; i < 8; ++i) {
            // Bits 0, 1 and 2 of i choose the side along x, y and z: i = 5 (binary 101) gives the
            // offset (0.5, -0.5, 0.5). Two cubes whose numbers differ in one bit are therefore
            // neighbours along an edge.
            const MgcVector3 offset((i & 1) ? 0.5 : -0.5, (i & 2) ? 0.5 : -0.5, (i & 4) ? 0.5 : -0.5);
            // The factory fits the mesh where it lies; init puts the body frame there.
            std::unique_ptr<ZYKmesh> cube(support::makeCube(centre + offset));
            // The mesh is freed at the end of this iteration, while the body made from it lives on
            // in cubes.
            cubes.emplace_back(createHullBody(cube.get()));
            HullBody* b = cubes.back().get();
            // The masses are all different, adding up to 36, so the centre of mass lies off the
            // block's centre and a mix-up of fragments changes the sums.
            b->setMass(float(i + 1));
            b->init(centre + offset, rotationAbout(MgcVector3(1.0, 2.0, 3.0 + i), 0.01 * i), MgcVector3(1, 1, 1));
            b->storeInitialState(HardBody::StoreAll);
            body.addJointBody(b);
        }
        unsigned index = 0;
        for (int i = 0; i < 8; ++i) {
            for (int bit : {1, 2, 4}) {
                // Setting a bit that is already set gives k == i and is skipped, so each edge is
                // met once, from its lower-numbered cube. Cube 0 makes three joints (to 1, 2 and
                // 4), cube 3 makes one (to 7) and cube 7 none, which comes to twelve.
                const int k = i | bit;
                if (k == i) {
                    continue;
                }
                // Ownership passes to the fracture body with addJoint, which is why nothing here
                // deletes the joint.
                auto* j = new DynamicStress();
                j->attach((cubes[i]->dyn.position + cubes[k]->dyn.position) / 2.0, 1, cubes[i].get(), cubes[k].get());
                j->setIndex(index++);
                body.addJoint(j);
            }
        }
    }
    // The body's own destructor does not free joints, so they have to be released here. The cubes
    // are still alive at this point, as members are destroyed after the destructor's body has run.
    ~CubeBlock() { body.clearLists(); }
};

// One world step of length dt for a fracture body alone, as the world runs it.
void step(FractureBody& body, double dt)
{
    // The state is saved before anything changes it, and velocities are integrated before the
    // positions that depend on them. The false is the argument that the damping tests pass as
    // true.
    body.saveDynamics();
    body.integrateVelocities(dt, false);
    body.integratePositions(dt);
}

// Two fragments for the mass tests, optionally with a static one between.
struct MassRow {
    // Masses 1 and 3 give the moving fragments shares of 1/4 and 3/4. The static fragment's 5
    // would shift those shares visibly if it were counted.
    BoxTestBody a{eHBodyType::HullBody, MgcVector3(1, 1, 1), 1.0};
    BoxTestBody s{eHBodyType::HullBody, MgcVector3(1, 1, 1), 5.0};
    BoxTestBody b{eHBodyType::HullBody, MgcVector3(1, 1, 1), 3.0};
    // Comes last so that it is destroyed first, while the fragments it has to unhook still exist.
    FractureBody body;

    explicit MassRow(bool withStatic)
    {
        a.init(MgcVector3(0, 0, 0), support::identity(), MgcVector3(1, 1, 1));
        s.init(MgcVector3(1, 0, 0), support::identity(), MgcVector3(1, 1, 1));
        b.init(MgcVector3(2, 0, 0), support::identity(), MgcVector3(1, 1, 1));
        if (withStatic) {
            // Made static before it is joined and before the compound is initialised, so the first
            // mass sum already leaves it out. The row is then a-s-b, with no direct joint between
            // the moving ends.
            s.enableStatic();
            join(&a, &s, 0);
            join(&s, &b, 1);
        } else {
            join(&a, &b, 0);
        }
    }
    ~MassRow() { body.clearLists(); }

    // Places the joint midway between the two bodies. addJoint also lists both ends as fragments,
    // so they need no addJointBody call of their own.
    void join(PrivateHardBody* p, PrivateHardBody* c, unsigned index)
    {
        auto* j = new DynamicStress();
        j->attach((p->dyn.position + c->dyn.position) / 2.0, 1, p, c);
        j->setIndex(index);
        body.addJoint(j);
    }
};

}  // namespace

TEST(FractureBodyMotion, CompoundTakesSummedMassCentroidAndParallelAxisInertia)
{
    CubeBlock block;
    // Copies of the fragment states from before initialisation, used at the end to show that
    // forming the compound moves no fragment.
    std::vector<RBDynamics> before;
    for (auto& c : block.cubes) {
        before.push_back(c->dyn);
    }
    ASSERT_TRUE(block.body.initFromJointBodies());

    // The centre of mass is summed again here from each fragment's inverse mass, independently of
    // the compound's own result.
    double mass = 0.0;
    MgcVector3 weighted;
    for (auto& c : block.cubes) {
        mass += 1.0 / c->dyn.invMass;
        weighted += c->dyn.position * (1.0 / c->dyn.invMass);
    }
    EXPECT_NEAR(block.body.getMass(), 36.0, 1e-12);
    EXPECT_NEAR(mass, 36.0, 1e-12);
    const MgcVector3 centre = weighted / mass;
    expectNear(block.body.dyn.position, centre, 1e-12, "centre of mass");
    // The compound starts with its axes along the world axes, whatever the turns of its fragments.
    // Its local and world inertia must therefore agree, and both are compared with the same matrix
    // below.
    EXPECT_EQ(block.body.dyn.rotation, RBDynamics::identity());

    // Parallel-axis sum of the fragments' own inertias, in world axes.
    MgcMatrix3 expected;
    for (auto& c : block.cubes) {
        const double m = 1.0 / c->dyn.invMass;
        const MgcVector3 r = c->dyn.position - centre;
        // R * I * R^T turns the fragment's inertia from its own axes into world axes; without
        // this, tensors given in differently turned frames would be added.
        const MgcMatrix3 own = (c->dyn.rotation * c->localInertia) * c->dyn.rotation.Transpose();
        MgcMatrix3 outer;
        MgcMatrix3::TensorProduct(r, r, outer);
        // The parallel-axis term is m * (r^2 * E - r r^T), with r running from the common centre
        // to the fragment's centre.
        const double r2 = r.SquaredLength();
        expected = expected + own + (MgcMatrix3(r2, 0, 0, 0, r2, 0, 0, 0, r2) - outer) * m;
    }
    expectNear(block.body.localInertia, expected, 1e-12, "inertia");
    // The same from the cube formula: a unit cube of mass m has inertia m/6.
    MgcMatrix3 analytic;
    for (auto& c : block.cubes) {
        const double m = 1.0 / c->dyn.invMass;
        const MgcVector3 r = c->dyn.position - centre;
        MgcMatrix3 outer;
        MgcMatrix3::TensorProduct(r, r, outer);
        // A cube's inertia is a multiple of the identity, so the small turns of the cubes need no
        // rotation here. The diagonal takes m/6 + m * r^2, and the outer product is subtracted in
        // the next line.
        const double d = m / 6.0 + m * r.SquaredLength();
        analytic = analytic + MgcMatrix3(d, 0, 0, 0, d, 0, 0, 0, d) - outer * m;
    }
    expectNear(block.body.localInertia, analytic, 1e-9, "cube inertia");
    expectNear(block.body.dyn.worldInertia, expected, 1e-12, "world inertia");

    for (size_t i = 0; i < block.cubes.size(); ++i) {
        expectNear(block.cubes[i]->dyn.position, before[i].position, 1e-12, "fragment position");
        expectNear(block.cubes[i]->dyn.rotation, before[i].rotation, 1e-12, "fragment rotation");
        EXPECT_EQ(block.cubes[i]->getParent(), &block.body);
    }
    EXPECT_TRUE(block.body.isActive());
}

TEST(FractureBodyMotion, FragmentsStayRigidWhileTheCompoundMoves)
{
    CubeBlock block;
    ASSERT_TRUE(block.body.initFromJointBodies());
    block.body.setVelocity(MgcVector3(1.0, 2.0, -0.5));
    block.body.setAngularVelocity(MgcVector3(0.7, -1.3, 2.1));

    const size_t n = block.cubes.size();
    // Distances over the 28 pairs of cubes, in an order that stays the same between calls so that
    // the two lists can be compared entry by entry.
    auto distances = [&] {
        std::vector<double> d;
        for (size_t i = 0; i < n; ++i) {
            for (size_t k = i + 1; k < n; ++k) {
                d.push_back((block.cubes[i]->dyn.position - block.cubes[k]->dyn.position).Length());
            }
        }
        return d;
    };
    // Ri^T * Rk is the orientation of cube k seen from cube i. A common rotation Q cancels out,
    // since (Q Ri)^T (Q Rk) = Ri^T Rk, so the value must hold while the compound turns.
    auto relativeRotations = [&] {
        std::vector<MgcMatrix3> r;
        for (size_t i = 0; i < n; ++i) {
            for (size_t k = i + 1; k < n; ++k) {
                r.push_back(block.cubes[i]->dyn.rotation.TransposeTimes(block.cubes[k]->dyn.rotation));
            }
        }
        return r;
    };
    const std::vector<double> d0 = distances();
    const std::vector<MgcMatrix3> r0 = relativeRotations();
    const MgcVector3 start = block.body.dyn.position;

    const double dt = 1.0 / 300.0;
    // 600 steps of 1/300 add up to 2 units of time. At a speed of about 2.29 the compound travels
    // about 4.6, well past the 1.0 asked for below, so the rigidity checks cannot pass on a body
    // that stood still.
    for (int s = 0; s < 600; ++s) {
        step(block.body, dt);
    }
    EXPECT_GT((block.body.dyn.position - start).Length(), 1.0);
    const std::vector<double> d1 = distances();
    const std::vector<MgcMatrix3> r1 = relativeRotations();
    for (size_t i = 0; i < d0.size(); ++i) {
        EXPECT_NEAR(d1[i], d0[i], 1e-9);
        expectNear(r1[i], r0[i], 1e-9, "relative orientation");
    }
    // Each fragment sits where the compound's pose puts it.
    for (auto& c : block.cubes) {
        // With R the compound's rotation and P the fragment's pivot matrix, the fragment belongs
        // at X - R P^T t, where X is the compound's position and t the pivot offset.
        const MgcMatrix3 RPt = block.body.dyn.rotation.TimesTranspose(c->matrixPivotCm);
        expectNear(c->dyn.position, block.body.dyn.position - RPt * c->transPivotCm, 1e-12);
        expectNear(c->dyn.angularVelocity, block.body.dyn.angularVelocity, 1e-12);
    }
}

TEST(FractureBodyMotion, InitialisationCapturesLinearAndAngularMomentum)
{
    CubeBlock block;
    // The totals have to be taken before initFromJointBodies, because it replaces the fragments'
    // separate velocities with those of the compound.
    MgcVector3 P;
    double mass = 0.0;
    MgcVector3 weighted;
    for (size_t i = 0; i < block.cubes.size(); ++i) {
        HullBody* c = block.cubes[i].get();
        c->setVelocity(MgcVector3(0.1 * i, -0.3 + 0.2 * i, 1.0 - 0.05 * i * i));
        c->setAngularVelocity(MgcVector3(0.5 - 0.1 * i, 0.3 * i, -0.2));
        P += c->dyn.velocity * (1.0 / c->dyn.invMass);
        mass += 1.0 / c->dyn.invMass;
        weighted += c->dyn.position * (1.0 / c->dyn.invMass);
    }
    const MgcVector3 centre = weighted / mass;
    MgcVector3 L;
    // A second loop is needed because the common centre is known only after all fragments are
    // summed. Each fragment adds the moment of its linear momentum about that centre and its own
    // spin.
    for (auto& c : block.cubes) {
        L += (c->dyn.position - centre).Cross(c->dyn.velocity * (1.0 / c->dyn.invMass)) + c->dyn.angularMomentum;
    }
    ASSERT_TRUE(block.body.initFromJointBodies());
    expectNear(block.body.dyn.velocity * block.body.getMass(), P, 1e-12, "linear momentum");
    expectNear(block.body.dyn.angularMomentum, L, 1e-12, "angular momentum");
    // The fragments now carry the compound's velocity field.
    for (auto& c : block.cubes) {
        // The cubes began with different spins, so equality here shows that they were overwritten
        // with one common angular velocity.
        expectNear(c->dyn.angularVelocity, block.body.dyn.angularVelocity, 1e-15);
    }
}

TEST(FractureBodyMotion, SetMassSplitsByRatiosAndSkipsStaticFragments)
{
    {
        MassRow row(false);
        ASSERT_TRUE(row.body.initFromJointBodies());
        // The shares are 1/4 and 3/4, so a mass of 10 splits into 2.5 and 7.5.
        row.body.setMass(10.0f);
        EXPECT_DOUBLE_EQ(row.a.getMass(), 2.5);
        EXPECT_DOUBLE_EQ(row.b.getMass(), 7.5);
        EXPECT_DOUBLE_EQ(row.body.getMass(), 10.0);
    }
    {
        MassRow row(true);
        ASSERT_TRUE(row.body.initFromJointBodies());
        EXPECT_DOUBLE_EQ(row.body.getMass(), 4.0);  // static fragments do not count
        row.body.setMass(10.0f);
        EXPECT_DOUBLE_EQ(row.a.getMass(), 2.5);
        // The static fragment keeps its own 5, and the moving two still share the full 10 between
        // them.
        EXPECT_DOUBLE_EQ(row.s.getMass(), 5.0);
        EXPECT_DOUBLE_EQ(row.b.getMass(), 7.5);
    }
    {
        MassRow row(false);
        ASSERT_TRUE(row.body.initFromJointBodies());
        row.body.setMass(0.0f);
        // A mass of zero is raised to the float 1e-5f, not accepted as it is. The expected value
        // goes through the inverse and back, as a mass kept as its inverse does.
        EXPECT_DOUBLE_EQ(row.body.getMass(), 1.0 / (1.0 / double(1e-5f)));
    }
}

// A mass the line's float cannot hold (a host value beyond its range comes
// in as infinity) or NaN leaves the compound and its fragments as they were:
// the fragments refuse such a mass, and a compound that took it alone would
// integrate every pose to NaN.
TEST(FractureBodyMotion, SetMassThatIsNotFiniteChangesNothing)
{
    for (float m :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), static_cast<float>(1e39)}) {
        MassRow row(false);
        ASSERT_TRUE(row.body.initFromJointBodies());
        // The body is given velocity and spin so that the copies below hold more than a state at
        // rest, and a change to either would show.
        row.body.setVelocity(MgcVector3(0.5, -1.0, 0.25));
        row.body.setAngularVelocity(MgcVector3(0.1, 0.2, -0.3));
        const RBDynamics body = row.body.dyn;
        const RBDynamics a = row.a.dyn;
        const RBDynamics b = row.b.dyn;
        row.body.setMass(m);
        EXPECT_TRUE(sameBits(row.body.dyn, body)) << m;
        EXPECT_TRUE(sameBits(row.a.dyn, a)) << m;
        EXPECT_TRUE(sameBits(row.b.dyn, b)) << m;
        // The compound still weighs 1 + 3 = 4, in step with its fragments.
        EXPECT_DOUBLE_EQ(row.body.getMass(), row.a.getMass() + row.b.getMass()) << m;

        // A step under gravity keeps every pose finite.
        row.body.dyn.forces = MgcVector3(0.0, -9.81, 0.0) * row.body.getMass();
        row.body.integrateVelocities(1.0 / 300.0, false);
        row.body.integratePositions(1.0 / 300.0);
        for (const HardBody* f : {static_cast<const HardBody*>(&row.a), static_cast<const HardBody*>(&row.b)}) {
            const MgcVector3& p = f->dyn.position;
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << m;
        }
    }
}

TEST(FractureBodyMotion, SetMassFollowsFragmentsThatWereAddedOrReordered)
{
    MassRow row(false);
    ASSERT_TRUE(row.body.initFromJointBodies());
    // Reverse the fragment order: each fragment keeps its own share.
    std::vector<HardBody*> order;
    // The pointers are copied out first because clear empties the list being walked.
    for (auto* node = row.body.jointBodies.sentinel->next; node; node = node->next) {
        order.push_back(node->value);
    }
    row.body.jointBodies.clear();
    for (HardBody* b : order) {
        row.body.jointBodies.push(b);
    }
    row.body.setMass(10.0f);
    // A share belongs to the fragment and not to its place in the list; if it went by place, a
    // would now get 7.5.
    EXPECT_DOUBLE_EQ(row.a.getMass(), 2.5);
    EXPECT_DOUBLE_EQ(row.b.getMass(), 7.5);

    // A fragment added after initialisation: the table is refilled from the
    // current masses instead of being read past its end.
    BoxTestBody extra{eHBodyType::HullBody, MgcVector3(1, 1, 1), 10.0};
    extra.init(MgcVector3(3, 0, 0), support::identity(), MgcVector3(1, 1, 1));
    // Joining lists the new fragment in the body without another initFromJointBodies, so the
    // stored shares do not cover it.
    row.join(&row.b, &extra, 1);
    row.body.setMass(40.0f);
    // After the first setMass the masses are 2.5, 7.5 and 10, a sum of 20. The renewed shares are
    // 1/8, 3/8 and 1/2, which turn 40 into 5, 15 and 20.
    EXPECT_NEAR(row.a.getMass(), 5.0, 1e-12);
    EXPECT_NEAR(row.b.getMass(), 15.0, 1e-12);
    EXPECT_NEAR(extra.getMass(), 20.0, 1e-12);
    // clearLists detaches the bodies but leaves them listed, and the row's destructor calls it
    // again after extra is gone. Taking extra off the list keeps that second call from reaching a
    // destroyed body.
    row.body.clearLists();
    row.body.jointBodies.remove(&extra);  // `extra` goes before the row does
}

// The shares of the fragments' masses are taken when the body is
// initialised. A fragment taken out since, or one made static, leaves the
// shares of the moving fragments summing to less than 1: the compound's new
// mass is then shared out from the fragments' current masses, so that the
// moving fragments carry all of it.
TEST(FractureBodyMotion, SetMassRenewsSharesThatNoLongerSumToOne)
{
    enum class Change { RemoveLast, MakeLastStatic };
    for (Change change : {Change::RemoveLast, Change::MakeLastStatic}) {
        const char* what = change == Change::RemoveLast ? "removed" : "static";
        support::FractureChain chain(3, {{0, 1}, {1, 2}});  // masses 1, 2, 3
        ASSERT_TRUE(chain.body.initFromJointBodies()) << what;
        if (change == Change::RemoveLast) {
            chain.body.removeJointBody(chain.boxes[2].get());
        } else {
            chain.boxes[2]->enableStatic();
            ASSERT_TRUE(chain.body.initFromJointBodies()) << what;  // as the world does
        }
        // The shares taken with all three fragments are 1/6, 1/3 and 1/2. Used unchanged they
        // would hand out only 2 and 4 of the 12; renewed from masses 1 and 2 they give 4 and 8.
        chain.body.setMass(12.0f);
        EXPECT_DOUBLE_EQ(chain.body.getMass(), 12.0) << what;
        EXPECT_DOUBLE_EQ(chain.boxes[0]->getMass(), 4.0) << what;
        EXPECT_DOUBLE_EQ(chain.boxes[1]->getMass(), 8.0) << what;
        // Whether taken out or made static, the third fragment keeps its mass of 3.
        EXPECT_DOUBLE_EQ(chain.boxes[2]->getMass(), 3.0) << what;
    }
}

TEST(FractureBodyMotion, RestoringTheInitialStateIsBitIdentical)
{
    CubeBlock block;
    ASSERT_TRUE(block.body.initFromJointBodies());
    block.body.setVelocity(MgcVector3(0.5, 0.0, -1.0));
    block.body.setAngularVelocity(MgcVector3(0.0, 2.0, 0.3));
    // Stored after the velocities are set, so the state to return to is a moving one. The copies
    // below are taken from the same moment.
    block.body.storeInitialState(HardBody::StoreAll);
    const RBDynamics compound = block.body.dyn;
    std::vector<RBDynamics> fragments;
    std::vector<MgcMatrix3> pivots;
    for (auto& c : block.cubes) {
        fragments.push_back(c->dyn);
        pivots.push_back(c->matrixPivotCm);
    }
    for (int s = 0; s < 100; ++s) {
        step(block.body, 1.0 / 300.0);
    }
    // Besides the steps, the mass and one joint are changed too, so the restore has to bring back
    // the masses and the joint lists and not just the poses.
    block.body.setMass(50.0f);
    block.body.deActivateJoint(block.body.activeJoints.sentinel->next->value);

    block.body.applyInitialState();
    EXPECT_TRUE(sameBits(block.body.dyn, compound));
    // The previous state must go back as well, or the first step after a restore would start from
    // a pose of the abandoned run.
    EXPECT_TRUE(sameBits(block.body.lastDyn, compound));
    EXPECT_EQ(block.body.getNActiveJoints(), 12u);
    EXPECT_EQ(block.body.pendingBreakCount, 0u);
    for (size_t i = 0; i < block.cubes.size(); ++i) {
        EXPECT_TRUE(sameBits(block.cubes[i]->dyn, fragments[i])) << i;
        EXPECT_EQ(block.cubes[i]->matrixPivotCm, pivots[i]) << i;
        EXPECT_EQ(block.cubes[i]->getParent(), &block.body);
    }
    // Running again from the restored state repeats the first run exactly.
    for (int s = 0; s < 10; ++s) {
        step(block.body, 1.0 / 300.0);
    }
    const RBDynamics first = block.body.dyn;
    // The stored state has to survive being applied, since it is used here a second time.
    block.body.applyInitialState();
    for (int s = 0; s < 10; ++s) {
        step(block.body, 1.0 / 300.0);
    }
    EXPECT_TRUE(sameBits(block.body.dyn, first));
}

TEST(FractureBodyMotion, AngularDampingAppliesOncePerCall)
{
    MassRow row(false);
    ASSERT_TRUE(row.body.initFromJointBodies());
    row.body.airDampingCoeff = 0.5;
    row.body.airDampingCoeff2 = 0.5;
    row.body.setVelocity(MgcVector3(3, 0, 0));
    row.body.setAngularVelocity(MgcVector3(0, 0, 2));
    const MgcVector3 L = row.body.dyn.angularMomentum;
    row.body.integrateVelocities(1.0 / 300.0, true);
    // With a coefficient of 0.5, one call halves the angular momentum; a factor applied twice
    // would leave a quarter. The velocity is scaled by the cube root of 0.5 instead, from 3 to
    // about 2.381.
    expectNear(row.body.dyn.angularMomentum, L * 0.5, 1e-15);
    EXPECT_NEAR(row.body.dyn.velocity.x, 3.0 * std::pow(0.5, 1.0 / 3.0), 1e-14);
}

// Damping coefficients above 1 stop the compound, as they stop any body,
// instead of making its velocity NaN (a negative base to a fractional power)
// or turning its spin round and growing it (a factor below -1).
TEST(FractureBodyMotion, DampingAboveOneStopsTheCompoundAsItStopsAnyBody)
{
    // The factor 1 - c is 0, -0.5 and -2 for these values: the exact limit, a negative base, and a
    // spin that would reverse and double with each call.
    for (double c : {1.0, 1.5, 3.0}) {
        MassRow row(false);
        ASSERT_TRUE(row.body.initFromJointBodies());
        row.body.airDampingCoeff = c;
        row.body.airDampingCoeff2 = c;
        row.body.setVelocity(MgcVector3(3, 0, 0));
        row.body.setAngularVelocity(MgcVector3(0, 0, 2));
        BoxTestBody single(eHBodyType::HullBody, MgcVector3(1, 1, 1), 2.0);
        single.init(MgcVector3(5, 0, 0), support::identity(), MgcVector3(1, 1, 1));
        single.airDampingCoeff = c;
        single.airDampingCoeff2 = c;
        single.setVelocity(MgcVector3(3, 0, 0));
        single.setAngularVelocity(MgcVector3(0, 0, 2));
        // Repeated calls show that both bodies stay stopped and do not pick up motion again.
        for (int k = 0; k < 3; ++k) {
            row.body.integrateVelocities(1.0 / 300.0, true);
            single.integrateVelocities(1.0 / 300.0, true);
        }
        expectNear(single.dyn.velocity, MgcVector3(0, 0, 0), 0.0);
        expectNear(single.dyn.angularMomentum, MgcVector3(0, 0, 0), 0.0);
        expectNear(row.body.dyn.velocity, single.dyn.velocity, 0.0);
        expectNear(row.body.dyn.angularMomentum, single.dyn.angularMomentum, 0.0);
        expectNear(row.a.dyn.velocity, MgcVector3(0, 0, 0), 0.0);
    }
}

TEST(FractureBodyMotion, TranslateNeverLeavesTheStepsRegion)
{
    MassRow row(false);
    ASSERT_TRUE(row.body.initFromJointBodies());
    const MgcVector3 start = row.body.dyn.position;
    row.body.setPosition(start + MgcVector3(2, 0, 0));  // moved 2 units in this step
    // The step runs from start to start + 2, so its midpoint is start + 1. This move would end at
    // start + 4, and the position stays at start + 2.
    row.body.translate(MgcVector3(2, 0, 0));            // would be 3 from the midpoint
    expectNear(row.body.dyn.position, start + MgcVector3(2, 0, 0), 1e-12);
    // This one ends at start + 1.5, only 0.5 from the midpoint, and is taken in full.
    row.body.translate(MgcVector3(-0.5, 0, 0));
    expectNear(row.body.dyn.position, start + MgcVector3(1.5, 0, 0), 1e-12);
    // Fragments follow.
    expectNear(row.a.dyn.position, MgcVector3(1.5, 0, 0), 1e-12);
}

TEST(FractureBodyMotion, QuaternionOrientationLeavesTheCommittedOrientation)
{
    MassRow row(false);
    ASSERT_TRUE(row.body.initFromJointBodies());
    const Quaternion committed = row.body.dyn.committedOrientation;
    const Quaternion q(MgcVector3(0, 0, 1), 0.5);
    // The quaternion overload changes only the current orientation, while the matrix overload used
    // further down sets the committed one along with it.
    row.body.setOrientation(q);
    EXPECT_EQ(row.body.dyn.committedOrientation, committed);
    EXPECT_EQ(row.body.dyn.orientation, q);
    row.body.setOrientation(rotationAbout(MgcVector3(0, 0, 1), 0.5));
    EXPECT_EQ(row.body.dyn.committedOrientation, row.body.dyn.orientation);
    expectNear(row.a.dyn.rotation, rotationAbout(MgcVector3(0, 0, 1), 0.5), 1e-12);
}

TEST(FractureBodyMotion, StaticCompoundDoesNotMove)
{
    MassRow row(false);
    ASSERT_TRUE(row.body.initFromJointBodies());
    row.body.setVelocity(MgcVector3(1, 1, 1));
    row.body.enableStatic();
    // Copied after enableStatic, so anything that call itself changes is not mistaken for
    // movement.
    const RBDynamics before = row.body.dyn;
    const RBDynamics fragment = row.a.dyn;
    row.body.integratePositions(1.0 / 300.0);
    EXPECT_TRUE(sameBits(row.body.dyn, before));
    EXPECT_TRUE(sameBits(row.a.dyn, fragment));
    EXPECT_EQ(row.body.computeEnergy(), kHardBodyMaxEnergy);
}

TEST(FractureBodyMotion, AllStaticFragmentsGiveTheirMassAndNoInertia)
{
    MassRow row(false);
    row.a.enableStatic();
    row.b.enableStatic();
    ASSERT_TRUE(row.body.initFromJointBodies());
    // When no fragment can move, the static masses do count: 1 + 3 = 4, with the centre at (0 * 1
    // + 2 * 3) / 4 = 1.5. In a mixed row they are left out.
    EXPECT_DOUBLE_EQ(row.body.getMass(), 4.0);
    expectNear(row.body.dyn.position, MgcVector3(1.5, 0, 0), 1e-15);
    EXPECT_EQ(row.body.localInertia, MgcMatrix3());
    EXPECT_TRUE(row.body.isStatic());
}

TEST(FractureBodyMotion, InitialisationAveragesCoefficientsAndRefusesAnEmptyBody)
{
    MassRow row(false);
    row.a.setRestitutionCoeff(0.2);
    row.b.setRestitutionCoeff(0.6);
    ASSERT_TRUE(row.body.initFromJointBodies());
    // A plain mean of 0.2 and 0.6 gives 0.4; weighting by the masses 1 and 3 would give 0.5.
    EXPECT_NEAR(row.body.getRestitutionCoeff(), 0.4, 1e-15);

    FractureBody empty;
    // The flag is set by hand so that the check below proves the refused initialisation clears it.
    empty.flags |= HardBody::Active;
    EXPECT_FALSE(empty.initFromJointBodies());
    EXPECT_FALSE(empty.isActive());
}

TEST(FractureBodyMotion, ApplyBreakEnergyPushesTheCompoundAwayFromTheOtherEnd)
{
    MassRow row(false);
    ASSERT_TRUE(row.body.initFromJointBodies());
    BoxTestBody outside{eHBodyType::HullBody, MgcVector3(1, 1, 1), 1.0};
    outside.init(MgcVector3(-5, 0, 0), support::identity(), MgcVector3(1, 1, 1));
    // A stack joint that is attached to both bodies but never added to the fracture body, which
    // therefore must not free it.
    DynamicStress j;
    j.attach(MgcVector3(-2, 0, 0), 1, &outside, &row.a);  // cNode is our fragment a
    // The energy e = 2 enters squared and the compound's mass is 4, so the velocity expected from
    // rest is 4 / 4 = 1.
    j.setBreakEnergy(2.0);
    row.body.ApplyBreakEnergy(&j);
    // Direction c -> p is -x, negated for our own cNode: +x, scaled by e^2 / m.
    expectNear(row.body.dyn.velocity, MgcVector3(4.0 / 4.0, 0, 0), 1e-15);
    // Both bodies outlive j and must forget it before it goes. Fragment a also lists the row's own
    // joint, so only j is taken out there, while the outside body can drop its whole list.
    row.a.joints.remove(&j);
    outside.clearJoints();
}
