#include <gtest/gtest.h>

#include "engine/collision/CollisionManager.h"
#include "engine/world/PrivateWorld.h"
#include "../world/WorldTestBody.h"

namespace
{

using Mgc::MgcVector3;

TEST(CollisionManager, FindsNothingAndLeavesTheListsAlone)
{
    CollisionManager manager;
    CollisionManager::BodyList dynamic, fixed, sleeping;
    WorldTestBody a, b;
    dynamic.push(&a);
    fixed.push(&b);
    EXPECT_FALSE(manager.detectCollisions(dynamic, fixed, sleeping));
    EXPECT_FALSE(manager.detectCollisionsThreaded(dynamic, fixed, sleeping));
    EXPECT_EQ(manager.detectCrackerContacts(sleeping, dynamic, fixed), 0);
    HardBody** touching = nullptr;
    EXPECT_EQ(manager.getTouchingBodies(&a, &touching), 0);
    MgcVector3* points = nullptr;
    EXPECT_EQ(manager.getContactPoints(&a, &b, &points), 0);
    EXPECT_EQ(points, nullptr);
    EXPECT_EQ(dynamic.count, 1);
    EXPECT_EQ(fixed.count, 1);
    EXPECT_EQ(manager.threadSetting, 1);
    EXPECT_FALSE(manager.constraintCoupling);
}

struct ImpulseCase
{
    const char* what;
    bool isStatic;
    double objectMass;
    MgcVector3 objectVelocity;
    double restitution;  // of both
    double friction;     // of both
    MgcVector3 expectedObjectVelocity;
    MgcVector3 expectedBodyVelocity;
};

TEST(CollisionManager, ImpulseAtPointTable)
{
    const MgcVector3 up(0.0, 1.0, 0.0);
    const ImpulseCase cases[] = {
        // A static body returns the object with its restitution.
        {"bounce off static", true, 2.0, MgcVector3(0.0, -3.0, 0.0), 0.5, 0.0, MgcVector3(0.0, 1.5, 0.0),
         MgcVector3(0.0, 0.0, 0.0)},
        // Equal masses, elastic, through the centre: velocities exchange.
        {"elastic exchange", false, 1.0, MgcVector3(0.0, -2.0, 0.0), 1.0, 0.0, MgcVector3(0.0, 0.0, 0.0),
         MgcVector3(0.0, -2.0, 0.0)},
        // Sliding on a static body: friction stops at the cone's edge.
        {"sliding friction", true, 1.0, MgcVector3(1.0, -1.0, 0.0), 0.0, 0.5, MgcVector3(0.5, 0.0, 0.0),
         MgcVector3(0.0, 0.0, 0.0)},
        // Separating: nothing happens.
        {"separating", false, 1.0, MgcVector3(0.0, 2.0, 0.0), 1.0, 0.0, MgcVector3(0.0, 2.0, 0.0),
         MgcVector3(0.0, 0.0, 0.0)},
    };
    for (const ImpulseCase& c : cases)
    {
        CollisionManager manager;
        WorldTestBody body;
        if (c.isStatic)
            body.enableStatic();
        body.setRestitutionCoeff(c.restitution);
        body.setFrictionCoeff(c.friction);
        MgcVector3 v = c.objectVelocity;
        manager.applyImpulseAtPoint(&body, c.restitution, c.friction, body.getDyn().position, c.objectMass, up, v);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(v[i], c.expectedObjectVelocity[i], 1e-9) << c.what << " " << i;
            EXPECT_NEAR(body.getDyn().velocity[i], c.expectedBodyVelocity[i], 1e-9) << c.what << " " << i;
        }
    }
}

TEST(CollisionManager, ImpulseAtPointConservesMomentumOffCentre)
{
    CollisionManager manager;
    WorldTestBody body;
    body.setRestitutionCoeff(0.3);
    const double objectMass = 2.0;
    MgcVector3 v(0.5, -4.0, 0.25);
    const MgcVector3 before = v * objectMass + body.getDyn().velocity * body.getMass();
    manager.applyImpulseAtPoint(&body, 0.3, 0.0, MgcVector3(0.3, 0.5, -0.2), objectMass,
                                MgcVector3(0.0, 1.0, 0.0), v);
    const MgcVector3 after = v * objectMass + body.getDyn().velocity * body.getMass();
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
    EXPECT_NEAR(after.z, before.z, 1e-9);
    EXPECT_GT(body.getDyn().angularMomentum.SquaredLength(), 0.0);
}

TEST(CollisionManager, ImpulseAtPointRefusesBadInput)
{
    CollisionManager manager;
    WorldTestBody body;
    MgcVector3 v(0.0, -1.0, 0.0);
    manager.applyImpulseAtPoint(nullptr, 1.0, 0.0, MgcVector3(), 1.0, MgcVector3(0.0, 1.0, 0.0), v);
    manager.applyImpulseAtPoint(&body, 1.0, 0.0, MgcVector3(), 0.0, MgcVector3(0.0, 1.0, 0.0), v);
    EXPECT_EQ(v.y, -1.0);
    EXPECT_EQ(body.getDyn().velocity.y, 0.0);

    PrivateWorld world;  // the world's slot forwards and ignores null pointers
    world.applyImpulseAtPoint(&body, 1.0, 0.0, nullptr, 1.0, nullptr, nullptr);
    EXPECT_EQ(body.getDyn().velocity.y, 0.0);
}

}  // namespace
