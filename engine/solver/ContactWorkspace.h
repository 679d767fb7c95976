#pragma once

#include "engine/solver/DenseMatrix.h"
#include "engine/solver/DenseVector.h"
#include "engine/solver/lsqr.h"

#include "geometry/math/MgcVector3.h"

#include <cstdint>

// Reusable least-squares problems for contact impulses, solved by LSQR inside
// an active-set loop that drops impulses that would pull the bodies together
// (a negative normal impulse).
//
// Usage: prepareNormal / prepareFull hand out the square system A, the
// right-hand side b and the solution x; the caller fills all of A and b, calls
// the matching solve, then reads x, the drop marks and the compacted sizes.
// The handed-out objects belong to the workspace and stay valid until a
// prepare call grows it or the workspace is destroyed.
class ContactWorkspace {
public:
    // Capacity of a new workspace (unknowns); 24 contacts of 3 unknowns fit.
    // Its matrices' rows are as far apart as the laid-out solves read them.
    static constexpr int32_t kInitialCapacity = kLsqrLaidOutStride;
    // An impulse below this value pulls and is dropped from the active set;
    // impulses between it and 0 stay.
    static constexpr double kDropThreshold = -1e-5;

    ContactWorkspace();
    ~ContactWorkspace();
    ContactWorkspace(const ContactWorkspace&) = delete;
    ContactWorkspace& operator=(const ContactWorkspace&) = delete;

    // Normal system of n unknowns. False for n <= 0 (nothing changes). A
    // request reaching the capacity grows the workspace to n + 1 (old
    // contents are lost). May throw std::bad_alloc while growing; the
    // workspace is then unchanged.
    bool prepareNormal(int32_t n, DenseMatrix*& A, DenseVector*& b, DenseVector*& x, uint8_t*& mask);
    // Full system of k contacts with three unknowns each plus `extra`
    // unknowns. False for k <= 0 or extra < 0.
    bool prepareFull(int32_t k, int32_t extra, DenseMatrix*& A, DenseVector*& b, DenseVector*& x);

    // Active set over p unknowns of group 1 (marks in mask1) and q of group 2
    // (marks in mask2); at most one unknown per group is dropped per pass.
    // Compacts the system to the survivors. Returns the residual norm of the
    // last LSQR solve. A mask may be null when its group is empty.
    double solveNormal(int32_t p, int32_t q, DenseMatrix* A, DenseVector* b, DenseVector* x, uint8_t* mask1,
                       uint8_t* mask2);
    // Active set over k contacts of three unknowns (their impulse vectors);
    // a contact whose impulse has a dot product with its normal below the drop
    // threshold is dropped, one per pass. Compacts to the survivors. Returns
    // the residual norm of the last LSQR solve.
    // With keepSystem, the system as it stood before the first drop (its
    // 3k x 3k block) is kept aside; see systemBeforeDrops.
    double solveFull(int32_t k, DenseMatrix* A, DenseVector* b, DenseVector* x, const Mgc::MgcVector3* normals,
                     uint8_t* mask, bool keepSystem = false);
    // The active set of solveFull without its compaction, for a caller that
    // reads the surviving impulses only: contact c's impulse stays at
    // x[3c .. 3c + 2], with the bits solveFull would move to the front (a
    // dropped contact's elements are not to be read), and A, b and the sizes
    // are left as the last solve left them. Returns the residual norm of the
    // last LSQR solve.
    double solveFullInPlace(int32_t k, DenseMatrix* A, DenseVector* b, DenseVector* x, const Mgc::MgcVector3* normals,
                            uint8_t* mask);
    // The system the last solveFull with keepSystem kept aside, as it stood
    // before its first drop (3k x 3k, a matrix of the workspace's own): null
    // when that solve dropped nothing, when the last solveFull did not keep
    // it, or after the workspace grew. Valid until the next solveFull or grow.
    DenseMatrix* systemBeforeDrops() { return keptSystemValid ? keptSystem : nullptr; }

    // Moves the surviving contacts' unknowns, right-hand sides and 3x3 blocks
    // to the front, in order; sizes become 3 x survivors.
    void compactSolution(int32_t k, DenseMatrix* A, DenseVector* b, DenseVector* x, const uint8_t* mask);
    // The same for the unknowns of a normal system.
    void compactNormal(int32_t p, int32_t q, DenseMatrix* A, DenseVector* b, DenseVector* x, const uint8_t* mask1,
                       const uint8_t* mask2);

    // Frees every structure; capacity 0 afterwards (prepare calls then fail).
    void destroy();

    int32_t getCapacity() const { return capacity; }
    // LSQR solves run by the last solveNormal or solveFull.
    int32_t getLastSolveCount() const { return lastSolveCount; }
    // Of those, the solves run over the kept unknowns only (after drops,
    // with the same results as over the whole system).
    int32_t getLastKeptSolveCount() const { return lastKeptSolveCount; }

private:
    void grow(int32_t newCapacity);
    // solveFull's passes, drops and LSQR solves, up to its compaction.
    void solveFullActiveSet(int32_t k, DenseMatrix* A, DenseVector* b, DenseVector* x, const Mgc::MgcVector3* normals,
                            uint8_t* mask, bool keepSystem);
    // Copies A's n x n block into keptSystem and marks it valid.
    void keepSystemAside(const DenseMatrix& A, int32_t n);
    // One LSQR solve of the set's n x n system A (its own b and x); after
    // drops, over the kept unknowns when solveKept can (same results).
    void solvePass(LsqrProblemSet& set, DenseMatrix* A);
    // Marks `count` unknowns from `first` dropped, of a system of n.
    void markDropped(int32_t first, int32_t count, int32_t n);
    // The solve of the set's system restricted to the unknowns keptIndex
    // lists, in keptSet; false (nothing but keptSet changed) when no dropped
    // unknown can be left out or the restricted solve cannot stand for the
    // full one.
    bool solveKept(LsqrProblemSet& set, const DenseMatrix& A);
    // lsqr over the set with A as its product's data, straight to the solve
    // laid out for the width where the set's system is one of those.
    void solveSet(LsqrProblemSet& set, DenseMatrix* A);

    uint8_t* mask = nullptr;
    uint8_t* droppedUnknowns = nullptr;  // one mark per unknown, in mask's allocation
    bool anyDropped = false;
    // Of the marked unknowns: how many lie below the last whole group of
    // four of the system's, and whether any lies after it.
    int32_t droppedBelowGroups = 0;
    bool droppedAfterGroups = false;
    int32_t* keptIndex = nullptr;
    LsqrProblemSet normalSet;
    LsqrProblemSet fullSet;
    LsqrProblemSet keptSet;
    DenseVector* savedRhs = nullptr;
    DenseMatrix* keptSystem = nullptr;  // capacity x capacity, see systemBeforeDrops
    bool keptSystemValid = false;
    int32_t capacity = 0;
    // The sets' solves may run laid out for their widths (see solveSet).
    bool laidOutSolves = false;
    int32_t lastSolveCount = 0;
    int32_t lastKeptSolveCount = 0;
};
