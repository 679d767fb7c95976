// Contact impulses with restitution and friction: conservation in collisions
// of free bodies, the two ends of restitution, Coulomb sliding on the ground,
// and what one resting pass leaves behind.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/bodies/HullBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/ContactConstraint.h"
#include "engine/solver/ContactWorkspace.h"
#include "engine/world/PrivateWorld.h"
#include "support/ContactScene.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;
using namespace contactscene;

namespace {

MgcVector3 linearMomentum(const HardBody& a, const HardBody& b)
{
    return a.getDyn().velocity / a.getDyn().invMass + b.getDyn().velocity / b.getDyn().invMass;
}

// Angular momentum about the origin: spin plus the momentum of the centre.
MgcVector3 angularMomentum(const HardBody& a, const HardBody& b)
{
    MgcVector3 total;
    for (const HardBody* body : {&a, &b}) {
        const RBDynamics& d = body->getDyn();
        total += d.angularMomentum + d.position.Cross(d.velocity / d.invMass);
    }
    return total;
}

struct HeadOn {
    CollisionManager manager;
    std::unique_ptr<HullBody> a;
    std::unique_ptr<HullBody> b;
    ContactPair* pair = nullptr;

    // A (mass 1) at x = -0.5 moving +1, B (mass 3) at x = +0.5 moving -1;
    // they touch in the face x = 0. Contacts on A, normal from B towards A.
    explicit HeadOn(double restitution)
    {
        a.reset(makeCube(MgcVector3(-0.5, 0, 0), 1.0, MgcVector3(1, 0, 0)));
        b.reset(makeCube(MgcVector3(0.5, 0, 0), 3.0, MgcVector3(-1, 0, 0)));
        a->setRestitutionCoeff(restitution);
        b->setRestitutionCoeff(restitution);
        pair = manager.allocPair(0);
        fillPair(manager, pair, a.get(), b.get(), faceCorners(MgcVector3(0, 0, 0), 0), MgcVector3(-1, 0, 0));
        manager.contactPairs.push(pair);
    }

    void impactPass()
    {
        int mode = CollisionManager::ImpactPass;
        int result = 0;
        CollisionManager::BodyList bodies;
        manager.collisionStep(bodies, &mode, MgcVector3(0, 0, 0), &result);
        EXPECT_EQ(result, 0);
    }
};

}  // namespace

TEST(CollisionManagerResolve, ElasticHeadOnCollisionConservesMomentumAndEnergy)
{
    HeadOn scene(1.0);
    const MgcVector3 p0 = linearMomentum(*scene.a, *scene.b);
    const MgcVector3 l0 = angularMomentum(*scene.a, *scene.b);
    const double e0 = energyOf(*scene.a) + energyOf(*scene.b);
    scene.impactPass();

    const MgcVector3 p1 = linearMomentum(*scene.a, *scene.b);
    const MgcVector3 l1 = angularMomentum(*scene.a, *scene.b);
    EXPECT_LT((p1 - p0).Length(), 1e-9);
    EXPECT_LT((l1 - l0).Length(), 1e-9);
    // 1-D elastic collision: A leaves at -2, B at rest.
    const double vA = scene.a->getDyn().velocity.x;
    const double vB = scene.b->getDyn().velocity.x;
    EXPECT_NEAR(vA - vB, -2.0, 1e-9);  // the approach speed 2, reversed
    EXPECT_NEAR(vA, -2.0, 1e-9);
    EXPECT_NEAR(vB, 0.0, 1e-9);
    const double e1 = energyOf(*scene.a) + energyOf(*scene.b);
    // Pinned from a reviewed run, which kept the energy to the last bit: the
    // four face contacts form a consistent system that LSQR solves exactly.
    EXPECT_NEAR(e1, e0, 1e-12 * e0);
    // The impact pass ends an impact pair's resolution life.
    EXPECT_EQ(scene.pair->state, 0);
}

TEST(CollisionManagerResolve, InelasticHeadOnCollisionLeavesBothAtTheCommonSpeed)
{
    HeadOn scene(0.0);
    const MgcVector3 p0 = linearMomentum(*scene.a, *scene.b);
    scene.impactPass();
    EXPECT_LT((linearMomentum(*scene.a, *scene.b) - p0).Length(), 1e-9);
    EXPECT_NEAR(scene.a->getDyn().velocity.x, -0.5, 1e-6);
    EXPECT_NEAR(scene.b->getDyn().velocity.x, -0.5, 1e-6);
    EXPECT_NEAR(scene.a->getDyn().velocity.x, scene.b->getDyn().velocity.x, 1e-6);
}

TEST(CollisionManagerResolve, RestitutionOfTheImpactPassIsTheSmallerOfTheTwo)
{
    HeadOn scene(1.0);
    scene.b->setRestitutionCoeff(0.5);
    scene.manager.prepareContacts(scene.pair);
    EXPECT_EQ(scene.pair->restitution, 0.5);
    scene.impactPass();
    // e = 0.5: the relative speed 2 comes back as 1.
    EXPECT_NEAR(scene.a->getDyn().velocity.x - scene.b->getDyn().velocity.x, -1.0, 1e-6);
}

namespace {

struct Slide {
    double distance = 0.0;
    double stopTime = -1.0;
    double finalSpeed = 0.0;
};

// A unit cube (mass 1) resting on the ground slides off along +x at `speed`;
// its ground contact is held by hand (no detection), and the world's step
// runs its resting passes under gravity (0, -10, 0) for `seconds`.
Slide slideOnGround(double speed, double friction, double seconds)
{
    PrivateWorld world;
    world.SetGravity(MgcVector3(0, -10, 0));
    HullBody* ground = makeGround();
    HullBody* box = makeCube(MgcVector3(0, 0.5, 0), 1.0, MgcVector3(speed, 0, 0));
    box->setFrictionCoeff(friction);
    EXPECT_TRUE(world.addBody(ground, 0));
    EXPECT_TRUE(world.addBody(box, 0));
    CollisionManager& manager = *world.getCollisionManager();
    ContactPair* pair = manager.allocPair(0);
    fillPair(manager, pair, box, ground, faceCorners(MgcVector3(0, 0, 0), 1), MgcVector3(0, 1, 0));
    manager.contactPairs.push(pair);

    Slide slide;
    const double x0 = box->getDyn().position.x;
    // Frames of one internal step each: no remainder passes, whose impulses
    // on a 1 kg box would fall below the solver's impulse threshold.
    const double frame = 1.0 / 300.0;
    const int frames = static_cast<int>(seconds / frame + 0.5);
    for (int f = 1; f <= frames; ++f) {
        EXPECT_TRUE(world.step(frame, nullptr));
        if (slide.stopTime < 0.0 && box->getDyn().velocity.x <= 1e-3)
            slide.stopTime = f * frame;
    }
    slide.distance = box->getDyn().position.x - x0;
    slide.finalSpeed = box->getDyn().velocity.x;
    // Held on the ground: no sinking, no lift-off, no tumbling.
    EXPECT_NEAR(box->getDyn().position.y, 0.5, 1e-3);
    EXPECT_LT(box->getDyn().angularVelocity.Length(), 1e-3);
    manager.contactPairs.clear();
    manager.freePair(pair, 0);
    return slide;
}

}  // namespace

TEST(CollisionManagerResolve, FrictionStopsASlidingBoxAfterTheCoulombDistance)
{
    // v^2 / (2 mu g) = 25 / 10 = 2.5 m, v / (mu g) = 1 s.
    const Slide slide = slideOnGround(5.0, 0.5, 1.5);
    EXPECT_NEAR(slide.distance, 2.5, 0.25);
    EXPECT_NEAR(slide.stopTime, 1.0, 0.1);
    EXPECT_NEAR(slide.finalSpeed, 0.0, 1e-3);
}

TEST(CollisionManagerResolve, WithoutFrictionASlidingBoxKeepsItsSpeed)
{
    const Slide slide = slideOnGround(5.0, 0.0, 1.0);
    EXPECT_NEAR(slide.finalSpeed, 5.0, 1e-9);
    EXPECT_NEAR(slide.distance, 5.0, 1e-6);
}

namespace {

struct RestingCase {
    const char* name;
    MgcVector3 velocity;
    MgcVector3 spin;
    double friction;
    int contacts;  // 4: the bottom face, 1: one corner
};

}  // namespace

TEST(CollisionManagerResolve, RestingPassLeavesNoKeptContactApproaching)
{
    const RestingCase cases[] = {
        {"falling", MgcVector3(0, -1, 0), MgcVector3(0, 0, 0), 0.5, 4},
        {"falling and sliding", MgcVector3(2, -1, 0.5), MgcVector3(0, 0, 0), 0.5, 4},
        {"sliding without friction", MgcVector3(2, -0.3, 0), MgcVector3(0, 0, 0), 0.0, 4},
        {"rocking", MgcVector3(0, -0.2, 0), MgcVector3(0, 0, 3), 0.5, 4},
        {"lifting off", MgcVector3(0, 1, 0), MgcVector3(0, 0, 0), 0.5, 4},
        {"corner falling", MgcVector3(0, -1, 0), MgcVector3(0, 0, 0), 0.5, 1},
        {"corner sliding", MgcVector3(-1, -2, 1), MgcVector3(0, 0, 0), 0.3, 1},
        {"corner spinning", MgcVector3(0, -0.5, 0), MgcVector3(1, 2, 0.5), 0.8, 1},
        {"corner without friction", MgcVector3(1, -1, 0), MgcVector3(0, 0, 1), 0.0, 1},
    };
    for (const RestingCase& c : cases) {
        CollisionManager manager;
        std::unique_ptr<HullBody> ground(makeGround());
        std::unique_ptr<HullBody> box(makeCube(MgcVector3(0, 0.5, 0), 2.0, c.velocity));
        box->setAngularVelocity(c.spin);
        box->setFrictionCoeff(c.friction);
        box->saveDynamics();
        std::vector<MgcVector3> points = faceCorners(MgcVector3(0, 0, 0), 1);
        if (c.contacts == 1)
            points.resize(1);
        ContactPair* pair = manager.allocPair(0);
        fillPair(manager, pair, box.get(), ground.get(), points, MgcVector3(0, 1, 0));
        manager.contactPairs.push(pair);
        const double e0 = energyOf(*box);

        int mode = CollisionManager::RestingPass;
        int result = 0;
        CollisionManager::BodyList bodies;
        manager.collisionStep(bodies, &mode, MgcVector3(0, -1, 0), &result);

        for (uint32_t i = 0; i < pair->count; ++i)
            EXPECT_GE(normalVelocity(*pair, i), -1e-6) << c.name << " contact " << i;
        if (c.contacts == 1) {
            EXPECT_LE(energyOf(*box), e0 * (1.0 + 1e-9)) << c.name;
        }
        // A resting pass keeps a pair with something to resolve at state 2.
        if (c.velocity.y < 0.0) {
            EXPECT_EQ(pair->state, 2) << c.name;
        }
        EXPECT_EQ(ground->getDyn().velocity, MgcVector3(0, 0, 0)) << c.name;
    }
}

TEST(CollisionManagerResolve, SeparatingContactsAreDroppedBeforeTheSolve)
{
    CollisionManager manager;
    std::unique_ptr<HullBody> ground(makeGround());
    std::unique_ptr<HullBody> box(makeCube(MgcVector3(0, 0.5, 0), 1.0, MgcVector3(0, 0.5, 0)));
    ContactPair* pair = manager.allocPair(0);
    fillPair(manager, pair, box.get(), ground.get(), faceCorners(MgcVector3(0, 0, 0), 1), MgcVector3(0, 1, 0));
    const int mode = CollisionManager::RestingPass;
    EXPECT_EQ(manager.resolvePairContact(pair, &mode, 0), 0u);
    EXPECT_EQ(pair->count, 0u);
    EXPECT_EQ(box->getDyn().velocity, MgcVector3(0, 0.5, 0));
    manager.freePair(pair, 0);
}

TEST(CollisionManagerResolve, InactiveBodiesAreNotResolved)
{
    CollisionManager manager;
    std::unique_ptr<HullBody> a(makeCube(MgcVector3(-0.5, 0, 0), 1.0, MgcVector3(1, 0, 0)));
    std::unique_ptr<HullBody> b(makeCube(MgcVector3(0.5, 0, 0), 1.0, MgcVector3(-1, 0, 0)));
    ContactPair* pair = manager.allocPair(0);
    fillPair(manager, pair, a.get(), b.get(), faceCorners(MgcVector3(0, 0, 0), 0), MgcVector3(-1, 0, 0));
    a->deActivate();
    b->deActivate();
    const int mode = CollisionManager::ImpactPass;
    EXPECT_EQ(manager.resolvePairContact(pair, &mode, 0), 0u);
    EXPECT_EQ(pair->state, 0);
    EXPECT_EQ(a->getDyn().velocity, MgcVector3(1, 0, 0));
    EXPECT_EQ(b->getDyn().velocity, MgcVector3(-1, 0, 0));
    manager.freePair(pair, 0);
}

TEST(CollisionManagerResolve, AStaticBodyWithItsFirstHitIsReleasedAndPushed)
{
    CollisionManager manager;
    std::unique_ptr<HullBody> striker(makeCube(MgcVector3(0, 1.5, 0), 1.0, MgcVector3(0, -2, 0)));
    std::unique_ptr<HullBody> target(makeCube(MgcVector3(0, 0.5, 0), 1.0));
    target->enableStatic();
    target->enableFirstHit();
    ContactPair* pair = manager.allocPair(0);
    fillPair(manager, pair, striker.get(), target.get(), faceCorners(MgcVector3(0, 1, 0), 1), MgcVector3(0, 1, 0));
    const int mode = CollisionManager::ImpactPass;
    EXPECT_EQ(manager.resolvePairContact(pair, &mode, 0), unsigned(CollisionManager::StaticBodyChanged));
    EXPECT_FALSE(target->isStatic());
    // Solved as two free bodies of equal mass, restitution 0: both at -1.
    EXPECT_NEAR(target->getDyn().velocity.y, -1.0, 1e-6);
    EXPECT_NEAR(striker->getDyn().velocity.y, -1.0, 1e-6);
    manager.freePair(pair, 0);
}

TEST(CollisionManagerResolve, AStaticBodyAgainstAnInactiveBodyIsLeftAlone)
{
    CollisionManager manager;
    std::unique_ptr<HullBody> ground(makeGround());
    std::unique_ptr<HullBody> box(makeCube(MgcVector3(0, 0.5, 0), 1.0, MgcVector3(0, -1, 0)));
    box->deActivate();
    ContactPair* pair = manager.allocPair(0);
    fillPair(manager, pair, box.get(), ground.get(), faceCorners(MgcVector3(0, 0, 0), 1), MgcVector3(0, 1, 0));
    const int mode = CollisionManager::RestingPass;
    EXPECT_EQ(manager.resolvePairContact(pair, &mode, 0), 0u);
    EXPECT_EQ(pair->state, 0);
    EXPECT_EQ(box->getDyn().velocity, MgcVector3(0, -1, 0));
    manager.freePair(pair, 0);
}

TEST(CollisionManagerResolve, PairEnergyIsTwiceTheKineticEnergy)
{
    CollisionManager manager;
    EXPECT_EQ(manager.pairKineticEnergy(nullptr), -1.0);
    std::unique_ptr<HullBody> a(makeCube(MgcVector3(0, 0, 0), 2.0, MgcVector3(1, 0, 0)));
    std::unique_ptr<HullBody> b(makeCube(MgcVector3(3, 0, 0), 4.0, MgcVector3(0, 0, -2)));
    ContactPair* pair = manager.allocPair(0);
    pair->bodyA = a.get();
    pair->bodyB = b.get();
    EXPECT_DOUBLE_EQ(manager.pairKineticEnergy(pair), 2.0 * 1.0 + 4.0 * 4.0);
    manager.freePair(pair, 0);
}

TEST(CollisionManagerResolve, PointImpulseActsOnTheThreadCopiesOnly)
{
    CollisionManager manager;
    std::unique_ptr<HullBody> a(makeCube(MgcVector3(0, 1.5, 0), 1.0, MgcVector3(0, -2, 0)));
    std::unique_ptr<HullBody> b(makeCube(MgcVector3(0, 0.5, 0), 1.0));
    for (HullBody* body : {a.get(), b.get()})
        body->threadDyn[0] = body->getDyn();
    const MgcVector3 point(0, 1, 0);
    const MgcVector3 up(0, 1, 0);

    // Separating: nothing happens.
    EXPECT_FALSE(manager.applyPointImpulse(a.get(), b.get(), point, -up, 0.0, 0, false));
    EXPECT_EQ(a->threadDyn[0].velocity, MgcVector3(0, -2, 0));

    // Central impact of equal masses, restitution 1: the velocities swap on
    // the copies, the live states keep theirs.
    EXPECT_TRUE(manager.applyPointImpulse(a.get(), b.get(), point, up, 1.0, 0, false));
    EXPECT_NEAR(a->threadDyn[0].velocity.y, 0.0, 1e-12);
    EXPECT_NEAR(b->threadDyn[0].velocity.y, -2.0, 1e-12);
    EXPECT_EQ(a->getDyn().velocity, MgcVector3(0, -2, 0));
    EXPECT_EQ(b->getDyn().velocity, MgcVector3(0, 0, 0));

    // The forced impulse is scaled by the largest single-precision value.
    a->threadDyn[1] = a->getDyn();
    b->threadDyn[1] = b->getDyn();
    EXPECT_TRUE(manager.applyPointImpulse(a.get(), b.get(), point, up, 0.0, 1, true));
    EXPECT_GT(a->threadDyn[1].velocity.y, 1e30);
}

TEST(CollisionManagerResolve, ManyCoupledRecordsGrowTheWorkspaceWithoutLosingThePairSystem)
{
    CollisionManager manager;
    manager.constraintCoupling = true;
    std::unique_ptr<HullBody> ground(makeGround());
    std::unique_ptr<HullBody> lower(makeCube(MgcVector3(0, 0.5, 0), 1.0));
    std::unique_ptr<HullBody> upper(makeCube(MgcVector3(0, 1.5, 0), 1.0, MgcVector3(0, -2, 0)));
    // 24 resting contacts of the lower box, on a grid over its bottom face.
    std::vector<MgcVector3> grid;
    for (int i = 0; i < 24; ++i)
        grid.emplace_back(-0.5 + (i % 6) * 0.2, 0.0, -0.5 + (i / 6) * (1.0 / 3.0));
    ContactPair* resting = manager.allocPair(0);
    fillPair(manager, resting, lower.get(), ground.get(), grid, MgcVector3(0, 1, 0));
    ContactPair* impact = manager.allocPair(0);
    fillPair(manager, impact, upper.get(), lower.get(), faceCorners(MgcVector3(0, 1, 0), 1), MgcVector3(0, 1, 0));
    // Five copies of the record: 120 coupled contacts, more than the
    // workspace holds at first.
    for (int k = 0; k < 5; ++k) {
        ContactConstraint* record = manager.allocContactConstraint();
        ASSERT_TRUE(record->initFromPair(resting, lower.get()));
        impact->constraints.push(record);
        ++impact->constraintCount;
    }
    const int capacity = manager.contactWorkspace->getCapacity();
    const int mode = CollisionManager::ImpactPass;
    manager.resolvePairContact(impact, &mode, 0);
    EXPECT_GT(manager.contactWorkspace->getCapacity(), capacity);
    EXPECT_GT(lower->getDyn().velocity.y, -1e-6);
    EXPECT_NEAR(upper->getDyn().velocity.y, 0.0, 1e-6);
    manager.freePair(resting, 0);
    manager.freePair(impact, 0);
}

TEST(CollisionManagerResolve, AStaticFirstBodyTakesNoImpulse)
{
    // The static body of a pair belongs second; a pair that has it first
    // still never pushes it.
    CollisionManager manager;
    std::unique_ptr<HullBody> ground(makeGround());
    std::unique_ptr<HullBody> box(makeCube(MgcVector3(0, 0.5, 0), 1.0, MgcVector3(0, -1, 0)));
    ContactPair* pair = manager.allocPair(0);
    fillPair(manager, pair, ground.get(), box.get(), faceCorners(MgcVector3(0, 0, 0), 1), MgcVector3(0, -1, 0));
    const int mode = CollisionManager::RestingPass;
    manager.resolvePairContact(pair, &mode, 0);
    EXPECT_EQ(ground->getDyn().velocity, MgcVector3(0, 0, 0));
    EXPECT_NEAR(box->getDyn().velocity.y, 0.0, 1e-9);
    manager.freePair(pair, 0);
}

// A loose fragment in its slot, as the struck block leaves it: the 26 kg
// piece it broke from touches it below, above and on both sides, so the
// pair's contacts face each other, and it slides slowly along the slot.
// Resolving the pair never adds kinetic energy (one least-squares system
// over all of them pressed the opposite contacts together and its friction
// threw the fragment out at 36 m/s).
TEST(CollisionManagerResolve, AFragmentHeldFromOppositeSidesGainsNoEnergy)
{
    struct Contact {
        MgcVector3 point;
        MgcVector3 normal;  // from the fragment (B) towards the piece (A)
        double depth;
    };
    const Contact contacts[] = {
        {MgcVector3(2.2969505951781599, 1.001107242675386, -0.51119857373912647),
         MgcVector3(9.2797639614407025e-05, -0.99999999074542634, -9.9487412490729959e-05), -0.00036811546650242677},
        {MgcVector3(2.2968572540507548, 2.0005089196846, -0.5110680184061408),
         MgcVector3(0.019240214468642408, 0.0001012544432852493, -0.99981488481355307), 0.0},
        {MgcVector3(1.2982862677451419, 2.0006114754712363, -0.53028428518340276),
         MgcVector3(0.019240214468642408, 0.0001012544432852493, -0.99981488481355307), 0.0},
        {MgcVector3(1.2981857030066273, 1.0006483406599149, -0.53038748988581863),
         MgcVector3(0.019240214468642408, 0.0001012544432852493, -0.99981488481355307), 0.0},
        {MgcVector3(2.2968578067897578, 2.0005092220358329, -0.51109905359767427),
         MgcVector3(0.00010836017599341317, 0.99999994862118702, -0.00030168807654670402), 0.0},
        {MgcVector3(2.2777246236406357, 1.0008127873510797, 0.4878770920648694),
         MgcVector3(-0.019240214468642408, -0.0001012544432852493, 0.99981488481355307), 0.0},
        {MgcVector3(2.2777168481272212, 1.0006378940491429, 0.48828197124349526),
         MgcVector3(-0.019240214468642408, -0.0001012544432852493, 0.99981488481355307), 0.0},
    };
    for (bool coupling : {false, true}) {
        for (int mode : {int(CollisionManager::ImpactPass), int(CollisionManager::RestingPass)}) {
            CollisionManager manager;
            manager.constraintCoupling = coupling;
            std::unique_ptr<HullBody> piece(
                makeCube(MgcVector3(2.8269898927010093, 1.5006054642248436, -0.001589094303903828), 26.0,
                         MgcVector3(0.85898121506339731, -0.10761006719518666, -0.0071083587417083496), 3.0));
            std::unique_ptr<HullBody> fragment(
                makeCube(MgcVector3(1.787382218288956, 1.5004304800177433, -0.02160026555323737), 1.0,
                         MgcVector3(0.86845260119547263, -0.10460734366018409, -0.0053112326823942149)));
            // The piece's inertia and spin as the compound of 26 cubes had them.
            piece->localInvInertia = MgcMatrix3(0.024793621868823234, 6.724459055270026e-08, -1.2365115745848528e-05,
                                                6.7244590552366265e-08, 0.025448613369931591, 1.2694624818730911e-09,
                                                -1.2365115745849829e-05, 1.2694624823385357e-09, 0.025448379944667761);
            piece->localInertia = piece->localInvInertia.Inverse(1e-14);
            piece->dyn.angularMomentum = MgcVector3(-1.6571798359672381, 0.12294847729672063, 0.35017579897799672);
            piece->updateWorldInertia();
            fragment->dyn.angularMomentum =
                MgcVector3(-0.0099476057510092444, -0.003129047540576762, 0.00017430812941816187);
            fragment->updateWorldInertia();
            for (HardBody* body : {static_cast<HardBody*>(piece.get()), static_cast<HardBody*>(fragment.get())}) {
                body->setRestitutionCoeff(0.0);
                body->setFrictionCoeff(0.5);
            }
            ContactPair* pair = manager.allocPair(0);
            pair->bodyA = piece.get();
            pair->bodyB = fragment.get();
            pair->count = 0;
            for (const Contact& c : contacts) {
                const uint32_t i = pair->count++;
                pair->localPointA[i] = c.point;
                pair->normal[i] = c.normal;
                pair->depth[i] = c.depth;
                pair->feature[i].featureA = -1;
                pair->feature[i].featureB = -1;
            }
            manager.prepareContacts(pair);
            const double before = manager.pairKineticEnergy(pair);
            manager.resolvePairContact(pair, &mode, 0);
            EXPECT_LE(manager.pairKineticEnergy(pair), before * (1.0 + 1e-9))
                << "mode " << mode << (coupling ? " with coupling" : "");
            manager.freePair(pair, 0);
        }
    }
}

namespace {

// Speed that one internal step (1/300 s) of gravity gives a body, m/s.
const double kOneStepOfGravity = 9.81 / 300.0;

// Masses from a heavy block down to a millimetre grain (a 1 mm cube of the
// host's density, 500 kg/m^3, weighs 5e-7 kg).
const double kBodyMasses[] = {100.0, 1.0, 0.1, 1e-3, 1e-5, 5e-7};

}  // namespace

// A box resting on the ground with the speed of one internal step of
// gravity: one resting pass stops it, whatever its mass. (At a fixed
// threshold in newton seconds a gram box took no impulse and kept falling.)
TEST(CollisionManagerResolve, ARestingPassStopsABoxOfAnyMassOnTheGround)
{
    for (double mass : kBodyMasses) {
        CollisionManager manager;
        std::unique_ptr<HullBody> ground(makeGround());
        std::unique_ptr<HullBody> box(makeCube(MgcVector3(0, 0.5, 0), mass, MgcVector3(0, -kOneStepOfGravity, 0)));
        ContactPair* pair = manager.allocPair(0);
        fillPair(manager, pair, box.get(), ground.get(), faceCorners(MgcVector3(0, 0, 0), 1), MgcVector3(0, 1, 0));
        manager.contactPairs.push(pair);

        int mode = CollisionManager::RestingPass;
        int result = 0;
        CollisionManager::BodyList bodies;
        manager.collisionStep(bodies, &mode, MgcVector3(0, -1, 0), &result);

        EXPECT_EQ(pair->count, 4u) << mass;
        for (uint32_t i = 0; i < pair->count; ++i)
            EXPECT_GE(normalVelocity(*pair, i), -1e-6 * kOneStepOfGravity) << mass << " contact " << i;
        // Stopped, not thrown up: restitution is 0 in the resting pass.
        EXPECT_NEAR(box->getDyn().velocity.y, 0.0, 1e-6 * kOneStepOfGravity) << mass;
        EXPECT_LT(box->getDyn().velocity.Length(), 1e-6 * kOneStepOfGravity) << mass;
        EXPECT_EQ(ground->getDyn().velocity, MgcVector3(0, 0, 0)) << mass;
        manager.contactPairs.clear();
        manager.freePair(pair, 0);
    }
}

namespace {

// Two cubes of one mass, the upper resting on the lower: their velocities
// after one resting pass, with the momentum before and after.
struct StackedPass {
    MgcVector3 upper;
    MgcVector3 lower;
    MgcVector3 momentumBefore;
    MgcVector3 momentumAfter;
    uint32_t contacts = 0;
};

StackedPass restingPassOnStackedCubes(double mass, const MgcVector3& upperVelocity, const MgcVector3& lowerVelocity)
{
    CollisionManager manager;
    std::unique_ptr<HullBody> lower(makeCube(MgcVector3(0, 0.5, 0), mass, lowerVelocity));
    std::unique_ptr<HullBody> upper(makeCube(MgcVector3(0, 1.5, 0), mass, upperVelocity));
    ContactPair* pair = manager.allocPair(0);
    fillPair(manager, pair, upper.get(), lower.get(), faceCorners(MgcVector3(0, 1, 0), 1), MgcVector3(0, 1, 0));
    manager.contactPairs.push(pair);
    StackedPass pass;
    pass.momentumBefore = linearMomentum(*upper, *lower);

    int mode = CollisionManager::RestingPass;
    int result = 0;
    CollisionManager::BodyList bodies;
    manager.collisionStep(bodies, &mode, MgcVector3(0, -1, 0), &result);

    pass.upper = upper->getDyn().velocity;
    pass.lower = lower->getDyn().velocity;
    pass.momentumAfter = linearMomentum(*upper, *lower);
    pass.contacts = pair->count;
    manager.contactPairs.clear();
    manager.freePair(pair, 0);
    return pass;
}

}  // namespace

// Two free cubes of one mass, the upper approaching the lower at the speed of
// one step of gravity: the pass leaves both at the common speed, with the
// momentum they had, whatever their mass. (The system of two free bodies is
// scaled by the product of their masses: against a fixed threshold two
// gram cubes had to approach at 10 m/s to be resolved.)
TEST(CollisionManagerResolve, TwoFreeBoxesOfAnyMassMeetAtTheirCommonSpeed)
{
    for (double mass : kBodyMasses) {
        const StackedPass pass =
            restingPassOnStackedCubes(mass, MgcVector3(0, -kOneStepOfGravity, 0), MgcVector3(0, 0, 0));
        const double momentum = mass * kOneStepOfGravity;
        EXPECT_LT((pass.momentumAfter - pass.momentumBefore).Length(), 1e-9 * momentum) << mass;
        EXPECT_NEAR(pass.upper.y, -0.5 * kOneStepOfGravity, 1e-6 * kOneStepOfGravity) << mass;
        EXPECT_NEAR(pass.lower.y, -0.5 * kOneStepOfGravity, 1e-6 * kOneStepOfGravity) << mass;
        EXPECT_EQ(pass.contacts, 4u) << mass;
    }
}

// Two cubes falling together, the one resting on the other: nothing passes
// between them, whatever their mass. (A light lower cube used to count as at
// rest by its energy, and the pass pushed the two apart.)
TEST(CollisionManagerResolve, BoxesFallingTogetherExchangeNoImpulse)
{
    for (double mass : kBodyMasses) {
        const MgcVector3 falling(0, -kOneStepOfGravity, 0);
        const StackedPass pass = restingPassOnStackedCubes(mass, falling, falling);
        EXPECT_EQ(pass.upper, falling) << mass;
        EXPECT_EQ(pass.lower, falling) << mass;
    }
}
