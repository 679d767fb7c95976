// The older line's fracture body takes its mass as a double: the smallest
// mass and every fragment's share stay doubles.
#include "engine/fracture/FractureBody.h"

#include <gtest/gtest.h>

#include "support/FractureChain.h"

using support::FractureChain;

TEST(OlderFractureMass, AZeroMassGivesEachFragmentItsShareOfTheSmallestMass)
{
    FractureChain chain(3, {{0, 1}, {1, 2}});
    chain.boxes[2]->enableStatic();
    ASSERT_TRUE(chain.body.initFromJointBodies());
    const double staticInverse = chain.boxes[2]->getInvMass();
    chain.body.setMass(0.0);
    EXPECT_EQ(chain.body.getInvMass(), 1.0 / 1e-5);  // 100000 to the last bit of 1e-5
    for (int i = 0; i < 2; ++i) {
        double ratio = 0.0;
        ASSERT_TRUE(chain.body.getMassRatio(chain.boxes[size_t(i)].get(), ratio));
        EXPECT_EQ(chain.boxes[size_t(i)]->getInvMass(), 1.0 / (1e-5 * ratio)) << i;
    }
    EXPECT_EQ(chain.boxes[2]->getInvMass(), staticInverse);
}
