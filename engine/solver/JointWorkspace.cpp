#include "engine/solver/JointWorkspace.h"

JointWorkspace::JointWorkspace()
{
    // The matrix's rows lie as far apart as the laid-out solves read them.
    problem.allocate(kCapacity, kLsqrLaidOutStride);
    // Only the solution, the stop code and the residual are read: the
    // solves skip the standard-error estimates.
    problem.in->standardErrors = false;
    try {
        savedRhs = newDenseVector(kCapacity);
    } catch (...) {
        problem.free();
        throw;
    }
}

JointWorkspace::~JointWorkspace()
{
    destroy();
}

void JointWorkspace::destroy()
{
    problem.free();
    delete savedRhs;
    savedRhs = nullptr;
}

bool JointWorkspace::prepare(int32_t n, DenseMatrix*& A, DenseVector*& b, DenseVector*& x)
{
    if (n <= 0 || n > kCapacity || !savedRhs) {
        return false;
    }
    problem.prepareSquare(n);
    savedRhs->size = n;
    A = problem.fnc->A;
    b = problem.in->b;
    x = problem.in->x;
    return true;
}

bool JointWorkspace::solve(DenseMatrix* A, DenseVector* b, DenseVector* x)
{
    for (int32_t i = 0; i < x->size; ++i) {
        (*x)[i] = 0.0;
    }
    b->copyTo(*savedRhs);
    lsqr(problem.in, problem.out, problem.wrk, problem.fnc, A);
    savedRhs->copyTo(*b);
    return true;
}
