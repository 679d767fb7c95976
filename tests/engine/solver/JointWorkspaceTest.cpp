/*
 * Drives a small linear solver through its calling order: prepare hands out a matrix, a right-hand
 * side and an unknown vector of the requested size, the caller fills the first two, and solve
 * writes the unknowns.
 */
#include "engine/solver/JointWorkspace.h"

#include <gtest/gtest.h>

TEST(JointWorkspaceTest, AcceptsOneToSixteenUnknowns)
{
    JointWorkspace ws;
    DenseMatrix* A = nullptr;
    DenseVector* b = nullptr;
    DenseVector* x = nullptr;
    EXPECT_FALSE(ws.prepare(0, A, b, x));
    EXPECT_FALSE(ws.prepare(17, A, b, x));
    EXPECT_FALSE(ws.prepare(-1, A, b, x));
    // A refused size leaves the caller's pointers as they were.
    EXPECT_EQ(A, nullptr);
    ASSERT_TRUE(ws.prepare(16, A, b, x));
    EXPECT_EQ(A->rows, 16);
    EXPECT_EQ(x->size, 16);
}

TEST(JointWorkspaceTest, SolvesFromZeroAndKeepsTheRightHandSide)
{
    JointWorkspace ws;
    DenseMatrix* A = nullptr;
    DenseVector* b = nullptr;
    DenseVector* x = nullptr;
    ASSERT_TRUE(ws.prepare(3, A, b, x));
    // With all unknowns 1, each right-hand side is its row's sum: 3 + 1 = 4, 1 + 4 + 1 = 6, 1 + 5
    // = 6.
    const double m[3][3] = {{3, 1, 0}, {1, 4, 1}, {0, 1, 5}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            A->at(i, j) = m[i][j];
    (*b)[0] = 4.0;  // solution (1, 1, 1)
    (*b)[1] = 6.0;
    (*b)[2] = 6.0;
    for (int i = 0; i < 3; ++i)
        (*x)[i] = 1e6;  // ignored: the solve starts at 0
    EXPECT_TRUE(ws.solve(A, b, x));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR((*x)[i], 1.0, 1e-12);
    EXPECT_EQ((*b)[0], 4.0);
    EXPECT_EQ((*b)[1], 6.0);
    EXPECT_EQ((*b)[2], 6.0);
    EXPECT_LT(ws.getLastResidual(), 1e-12);
}

TEST(JointWorkspaceTest, NegativeUnknownsAreKept)
{
    JointWorkspace ws;
    DenseMatrix* A = nullptr;
    DenseVector* b = nullptr;
    DenseVector* x = nullptr;
    ASSERT_TRUE(ws.prepare(6, A, b, x));
    // With the identity the solution equals b, -1 to -6, so a solver that clamped unknowns at zero
    // would fail here.
    A->setIdentity(1.0);
    for (int i = 0; i < 6; ++i)
        (*b)[i] = -1.0 - i;
    ws.solve(A, b, x);
    EXPECT_EQ(x->size, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ((*x)[i], -1.0 - i);
}
