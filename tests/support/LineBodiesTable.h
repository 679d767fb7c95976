/*
 * Compares two lines of one library by running a table of small probes, each of which returns a
 * double. The first rows ask at compile or link time whether a member, class or function exists
 * and how a class is laid out; the later ones build boxes or a chain of jointed boxes, act on them
 * and read back a number. Each probe makes its own bodies, so rows share no state and may be
 * reordered. The macro at the end calls the probes in turn and checks each against the column of
 * the line being built.
 */
#pragma once
// Where the two lines' bodies, fracture bodies and stress joints differ: what
// each library contains (members chosen at compile time, the cracker body
// present or absent) and how the bodies behave, in one table of cases with
// the value each line must give. The engine tests of both lines run it (the
// older line's test program is built with ZYK_OLDER_LINE).

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/CapsuleBody.h"
#include "engine/bodies/PrivateHardBody.h"
#include "engine/bodies/ZykCrackerBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/BoxTestBody.h"
#include "support/FractureChain.h"
#include "support/TestMath.h"

// A weak reference: null when the library linked into the program does not
// define the cracker factory.
ZykCrackerBody* createCrackerBody(const ZYKmesh* mesh) __attribute__((weak));

namespace line_bodies {

using Mgc::MgcVector3;

// The fallback, chosen when sizeof(T) is not valid because T is only declared.
template <class T, class = void>
struct isComplete : std::false_type {};
// Preferred whenever sizeof(T) compiles. The answer is settled at the first use for a type and
// kept, so it must not be asked before the header that may define the class has been included.
template <class T>
struct isComplete<T, std::void_t<decltype(sizeof(T))>> : std::true_type {};

// A missing member makes this false instead of stopping the build, but only because T is a
// template parameter; the same expression on a named class outside a template would be an error.
// The body is checked for validity and never run.
template <class T>
constexpr bool hasSleepCounter = requires(T& b)
{
    b.sleepCount;
};
template <class T>
constexpr bool hasExternalForce = requires(T& j)
{
    j.externalForce;
};
// Tests only that the call would compile; no state is stored by asking.
template <class T>
constexpr bool storesWholeStateWord = requires(T& j)
{
    j.storeInitialState();
};

// Lets yes/no probes share the table's double columns with measured values.
inline double yes(bool b)
{
    return b ? 1.0 : 0.0;
}

// A unit box of mass 1 at the origin, its state saved.
inline void placeAtOrigin(BoxTestBody& b)
{
    b.init(MgcVector3(0, 0, 0), support::identity(), MgcVector3(1, 1, 1));
    // Saving last makes the origin the state that later moves are measured against, so the rows
    // start from a body that has not moved since its save.
    b.saveDynamics();
}

// Four boxes in a chain 0-1-2-3 of a static fracture body that is not
// first-hit, split at the middle joint into two children.
inline void splitStaticChainInTwo(support::FractureChain& chain)
{
    chain.body.initFromJointBodies();
    chain.body.enableStatic();
    chain.body.disableFirstHit();
    // joints[1] links boxes 1 and 2, so taking it out leaves the groups 0-1 and 2-3. The static
    // and first-hit settings are made before the split, so they are in force on the parent when
    // the children are made.
    chain.body.deActivateJoint(chain.joints[1]);
    chain.body.splitConnectedGroups();
}

// The older value comes before the newer one here, the reverse of the order in the hull checksum
// table. A tolerance of 0 asks for exact equality.
struct Case {
    const char* name;
    std::function<double()> value;
    double older;
    double newer;
    double tolerance;
};

inline std::vector<Case> cases()
{
    std::vector<Case> c;
    // ---- what each library holds -------------------------------------------
    c.push_back({"body has a sleep counter", [] { return yes(hasSleepCounter<HardBody>); }, 0, 1, 0});
    // Compares the exact type of the member function, so a change of its return type or constness
    // would also turn this to 0, not only a change of the parameter.
    c.push_back(
        {"body takes its mass as a double",
         [] { return yes(std::is_same_v<decltype(&PrivateHardBody::setMass), void (PrivateHardBody::*)(double)>); }, 1,
         0, 0});
    // The name must be declared in both lines for this to compile; only the definition may be
    // absent.
    c.push_back({"cracker body class defined", [] { return yes(isComplete<ZykCrackerBody>::value); }, 0, 1, 0});
    // A weak reference does not make the linker fetch an object file from a static library. The
    // call to createCapsuleBody is an ordinary reference and does, after which the cracker factory
    // is found if it is defined there.
    c.push_back({"cracker body factory in the library",
                 [] {
                     // Links the factory's object file in both lines.
                     delete createCapsuleBody(nullptr);
                     // The address of an undefined weak function is null. Without the weak
                     // attribute a missing factory would be a link error, not a 0.
                     return yes(&createCrackerBody != nullptr);
                 },
                 0, 1, 0});
    c.push_back({"stress joint has an external force", [] { return yes(hasExternalForce<DynamicStress>); }, 0, 1, 0});
    c.push_back(
        {"stress joint stores its whole state word", [] { return yes(storesWholeStateWord<DynamicStress>); }, 1, 0, 0});
    // Together with the next row this places the difference: the class grows by 408 - 384 = 24
    // bytes and the gap before the first anchor by 32 - 8 = 24, so all the growth lies in that
    // gap.
    c.push_back({"stress joint size", [] { return double(sizeof(DynamicStress)); }, 384, 408, 0});
    c.push_back({"stress joint: bytes from break energy to the first anchor",
                 [] { return double(offsetof(DynamicStress, pAnchor) - offsetof(DynamicStress, breakEnergy)); }, 8, 32,
                 0});

    // ---- how the bodies behave -----------------------------------------------
    c.push_back({"an inactive body that moved has moved",
                 [] {
                     // The body is moved a whole unit from its saved place, so the distance leaves
                     // no doubt and only the effect of being inactive is tested.
                     BoxTestBody b;
                     placeAtOrigin(b);
                     b.setPosition(MgcVector3(1, 0, 0));
                     b.deActivate();
                     return yes(b.hasMoved());
                 },
                 1, 0, 0});
    c.push_back({"scale (1,1,1) to (2,1,1) doubles a mass of 0.1 in double precision",
                 [] {
                     // The mass 0.1 has no exact binary form. Kept as a float it is off by about
                     // 1.5e-8 of its value, far more than the 1e-12 allowed below, while in double
                     // precision the doubled mass passes.
                     BoxTestBody b(eHBodyType::PhantomBody, MgcVector3(1, 1, 1), 0.1);
                     placeAtOrigin(b);
                     b.setScale(MgcVector3(2, 1, 1));
                     return yes(std::fabs(b.getMass() / 0.2 - 1.0) < 1e-12);
                 },
                 1, 0, 0});
    c.push_back({"translate of a body that did not move since its last save: distance moved",
                 [] {
                     // Nothing happens between the save and translate, which is the condition
                     // tested: the older line ignores the call and stays at distance 0, the newer
                     // one moves by 1.
                     BoxTestBody b;
                     placeAtOrigin(b);
                     b.translate(MgcVector3(1, 0, 0));
                     return b.dyn.position.Length();
                 },
                 0, 1, 0});
    c.push_back({"rotate of a body whose orientation did not change since its last save turns it",
                 [] {
                     BoxTestBody b;
                     placeAtOrigin(b);
                     // A copy taken before the turn; the length of the difference shows a change
                     // without depending on how the angles are applied.
                     const Mgc::Quaternion before = b.dyn.orientation;
                     b.rotate(MgcVector3(0.5, 0, 0));
                     return yes((b.dyn.orientation - before).Length() > 1e-9);
                 },
                 0, 1, 0});
    c.push_back({"deActivate through HardBody on a fracture body leaves its fragments active",
                 [] {
                     support::FractureChain chain(2, {{0, 1}});
                     chain.body.initFromJointBodies();
                     // The call goes through the base class on purpose: it reaches a version in
                     // FractureBody only if the function is virtual. On the fracture body itself
                     // the call could pick another function.
                     HardBody* h = &chain.body;
                     h->deActivate();
                     return yes(!chain.body.isActive() && chain.boxes[0]->isActive() && chain.boxes[1]->isActive());
                 },
                 1, 0, 0});
    c.push_back({"fracture body setMass(0): inverse mass",
                 [] {
                     // Zero has no inverse, so both lines end at a least mass of 1e-5. The older
                     // value is its inverse in double precision, 100000; the newer is the inverse
                     // of the nearest float, about 100000.0025. With a tolerance of 0 the two
                     // cannot be confused.
                     support::FractureChain chain(2, {{0, 1}});
                     chain.body.initFromJointBodies();
                     chain.body.setMass(0);
                     return chain.body.getInvMass();
                 },
                 1.0 / 1e-5, 1.0 / double(1e-5f), 0});
    c.push_back({"fracture body setMass(0.3): a fragment's share kept in double precision",
                 [] {
                     support::FractureChain chain(2, {{0, 1}});
                     chain.body.initFromJointBodies();
                     chain.body.setMass(0.3);
                     double ratio = 0.0;
                     chain.body.getMassRatio(chain.boxes[0].get(), ratio);
                     // Compared with == on purpose: 0.3 rounded to a float anywhere on the way
                     // would change the last digits. The ratio is filled in by getMassRatio; left
                     // at 0.0 it would make the right side infinite.
                     return yes(chain.boxes[0]->getInvMass() == 1.0 / (0.3 * ratio));
                 },
                 1, 0, 0});
    c.push_back({"secondary cracks: a joint across tree halves (own tolerance 500, threshold 100)",
                 [] {
                     // With eight boxes the halves are 0-3 and 4-7, so the joint 3-4 crosses the
                     // middle while 0-1 and 6-7 stay within a half. This is the one row with a
                     // tolerance above 0, which leaves room for rounding in the computed result.
                     support::FractureChain chain(8, {{0, 1}, {3, 4}, {6, 7}});
                     chain.body.initFromJointBodies();
                     chain.body.setGlobalStressThreshold(100.0);
                     chain.joints[1]->set_break_tolerance(500.0);
                     chain.body.applySecondaryCracks();
                     return chain.joints[1]->get_break_tolerance();
                 },
                 10, 1, 1e-12});
    c.push_back({"secondary cracks: a joint within a half whose own tolerance (50) is lower",
                 [] {
                     support::FractureChain chain(8, {{0, 1}, {3, 4}, {6, 7}});
                     chain.body.initFromJointBodies();
                     chain.body.setGlobalStressThreshold(100.0);
                     // The joint's own 50 is below the threshold of 100. The older line raises it
                     // to the threshold, the newer one keeps the lower value.
                     chain.joints[0]->set_break_tolerance(50.0);
                     chain.body.applySecondaryCracks();
                     return chain.joints[0]->get_break_tolerance();
                 },
                 100, 50, 0});
    c.push_back({"secondary cracks: a joint with a static end",
                 [] {
                     support::FractureChain chain(8, {{0, 1}, {3, 4}, {6, 7}});
                     chain.body.initFromJointBodies();
                     // Box 7 is one end of joints[2], the pair 6-7. Both lines must bring the
                     // tolerance down to 0 despite the 500 set below, so this row guards something
                     // they share.
                     chain.boxes[7]->enableStatic();
                     chain.body.setGlobalStressThreshold(100.0);
                     chain.joints[2]->set_break_tolerance(500.0);
                     chain.body.applySecondaryCracks();
                     return chain.joints[2]->get_break_tolerance();
                 },
                 0, 0, 0});
    c.push_back({"split of a static body that is not first-hit: static children of two",
                 [] {
                     support::FractureChain chain(4, {{0, 1}, {1, 2}, {2, 3}});
                     splitStaticChainInTwo(chain);
                     double n = 0;
                     for (int k = 0; k < 2; ++k) {
                         // Counts the children that exist, are static and are not first-hit. A
                         // missing child adds nothing, so 1 means that just one of the two passed
                         // all three checks.
                         n += yes(chain.child(k) && chain.child(k)->isStatic() && !chain.child(k)->isFirstHit(false));
                     }
                     return n;
                 },
                 2, 1, 0});
    c.push_back({"split: the loose end of a broken chain keeps its joined flag",
                 [] {
                     support::FractureChain chain(3, {{0, 1}, {1, 2}});
                     chain.body.initFromJointBodies();
                     // Breaks 0-1, which leaves box 0 without a joint while 1 and 2 stay linked.
                     // Box 0 must then be the first disconnected body; if it is not, the result is
                     // 0 whatever its flag says.
                     chain.body.deActivateJoint(chain.joints[0]);
                     chain.body.splitConnectedGroups();
                     return yes(chain.body.getFirstDisconectBody() == chain.boxes[0].get() &&
                                chain.boxes[0]->isJoined());
                 },
                 1, 0, 0});
    c.push_back({"split: a child's pivot offset is set relative to its parent",
                 [] {
                     support::FractureChain chain(3, {{0, 1}, {1, 2}});
                     chain.body.initFromJointBodies();
                     chain.body.deActivateJoint(chain.joints[0]);
                     chain.body.splitConnectedGroups();
                     // Requires the child to exist, so a split that makes none also gives 0. The
                     // limit of 1e-9 tells a set offset from zero with rounding noise.
                     return yes(chain.child(0) && chain.child(0)->getTransPivotCm().Length() > 1e-9);
                 },
                 0, 1, 0});
    c.push_back({"kinematic step of a keyed inactive body: its static child moves along",
                 [] {
                     support::FractureChain chain(4, {{0, 1}, {1, 2}, {2, 3}});
                     splitStaticChainInTwo(chain);
                     // The child holding box 3, the group 2-3, is looked up by membership, so the
                     // row does not rely on the order in which the split lists its children.
                     FractureBody* heavy = nullptr;
                     for (int k = 0; k < 2; ++k) {
                         if (chain.child(k) && chain.child(k)->hasJointBody(chain.boxes[3].get())) {
                             heavy = chain.child(k);
                         }
                     }
                     if (!heavy || chain.body.isActive()) {
                         // Neither column holds -1, so a setup that did not come about fails the
                         // row in both lines and cannot pass for an answer of 0.
                         return -1.0;
                     }
                     const MgcVector3 before = heavy->dyn.position;
                     chain.body.setVelocity(MgcVector3(1, 0, 0));
                     // At speed 1 a step of 0.1 covers 0.1, far above the limit of 1e-9 that
                     // decides whether the child came along.
                     chain.body.integrateKinematic(0.1);
                     return yes((heavy->dyn.position - before).Length() > 1e-9);
                 },
                 0, 1, 0});
    return c;
}

}  // namespace line_bodies

#ifdef ZYK_OLDER_LINE
// Chosen when the test program is compiled, so one program checks only one column. Both branches
// must define the name, because the macro below uses it as a plain value.
#define LINE_BODIES_OLDER true
#else
#define LINE_BODIES_OLDER false
#endif

// EXPECT_NEAR does not end the test, so every row runs and each mismatch is reported under its
// row's name. The probe is called once per row.
#define LINE_BODIES_TABLE_TEST(Suite, Name)                                                                            \
    TEST(Suite, Name)                                                                                                  \
    {                                                                                                                  \
        for (const line_bodies::Case& c : line_bodies::cases()) {                                                      \
            const double expected = LINE_BODIES_OLDER ? c.older : c.newer;                                             \
            EXPECT_NEAR(c.value(), expected, c.tolerance) << c.name;                                                   \
        }                                                                                                              \
    }
