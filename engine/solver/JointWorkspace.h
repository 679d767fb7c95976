#pragma once

#include "engine/solver/DenseMatrix.h"
#include "engine/solver/DenseVector.h"
#include "engine/solver/lsqr.h"

#include <cstdint>

// Reusable least-squares problem for the force of one stress joint: at most 16
// unknowns (3, or 6 with torsion), solved once by LSQR without an active set.
class JointWorkspace {
public:
    static constexpr int32_t kCapacity = 16;

    JointWorkspace();
    ~JointWorkspace();
    JointWorkspace(const JointWorkspace&) = delete;
    JointWorkspace& operator=(const JointWorkspace&) = delete;

    // Sizes the system to n x n and hands out A, b and x; false when n <= 0 or
    // n > 16.
    bool prepare(int32_t n, DenseMatrix*& A, DenseVector*& b, DenseVector*& x);
    // Solves from x = 0; b holds the caller's right-hand side again afterwards.
    bool solve(DenseMatrix* A, DenseVector* b, DenseVector* x);
    // Frees the problem set and the saved right-hand side.
    void destroy();

    // Termination code and residual norm of the last solve.
    int32_t getLastStopCode() const { return problem.out ? problem.out->ISTOP : 0; }
    double getLastResidual() const { return problem.out ? problem.out->normR : 0.0; }

private:
    LsqrProblemSet problem;
    DenseVector* savedRhs = nullptr;
};
