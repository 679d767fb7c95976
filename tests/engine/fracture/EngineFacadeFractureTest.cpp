/*
 * Exercises the facade's create and release calls: a body frees the joints added to it, fragments
 * stay with the caller, and release nulls the caller's pointer.
 */
#include "engine/world/EngineFacade.h"

#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"

#include "support/BoxTestBody.h"
#include "support/TestMath.h"
#include <gtest/gtest.h>

using Mgc::MgcVector3;

TEST(EngineFacadeFracture, CreatedObjectsAreDefaultConstructed)
{
    FractureBody* body = createFractureBody();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->getType(), eHBodyType::FractureBody);
    DynamicStress* joint = createDynamicStress();
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->getNDofs(), 3);
    // This joint was never added to the body, so releasing the body would not free it.
    delete joint;
    releaseFractureBody(&body);
    EXPECT_EQ(body, nullptr);
}

TEST(EngineFacadeFracture, ReleaseFreesJointsAndLeavesFragmentsToTheHost)
{
    BoxTestBody a;
    BoxTestBody b;
    a.init(MgcVector3(0, 0, 0), support::identity(), MgcVector3(1, 1, 1));
    b.init(MgcVector3(1, 0, 0), support::identity(), MgcVector3(1, 1, 1));
    FractureBody* body = createFractureBody();
    DynamicStress* joint = createDynamicStress();
    joint->attach(MgcVector3(0.5, 0, 0), 1, &a, &b);
    body->addJoint(joint);
    releaseFractureBody(&body);  // the sanitizer build checks that the joint is freed
    EXPECT_EQ(body, nullptr);
    // The boxes are locals that outlive the body, so a parent or joint link left in them would
    // dangle.
    EXPECT_EQ(a.getParent(), nullptr);
    EXPECT_FALSE(a.isJoined());
    EXPECT_EQ(b.jointCount, 0);

    // Release must accept both a pointer holding null and a null argument.
    FractureBody* none = nullptr;
    releaseFractureBody(&none);
    releaseFractureBody(nullptr);
    EXPECT_EQ(none, nullptr);
}
