#pragma once

#include <cstddef>

#include "geometry/math/NodeList.h"

class ContactPair;
class HardBody;

// How the threaded resolution deals the pairs in contact over its workers.
//
// A resolution writes its two bodies and, for a fragment, the fracture body
// holding it (the pair is resolved on the fracture bodies). Each body a
// resolution may write is owned by at most one worker for the whole call:
// its owner is that of its holder (the fracture body of a fragment, else the
// body itself), kept in the holder's processed marks. A static body is
// written only when its first hit releases it, so a static body that is not
// first-hit (nor a fragment of a fracture body that may be written) has no
// owner and may be shared by pairs of several workers.
namespace ownerDealing {

// Where a pair goes: a worker's index (0-based), or the calling thread after
// the join.
inline constexpr int Deferred = -1;

// What the rule looks at for one pair: the owners (-1 for none) of its two
// bodies, whether its first body is a fragment, and whether it carries
// constraint records (whose bodies it reads and whose records it writes).
struct PairFacts {
    int ownerA = -1;
    int ownerB = -1;
    bool firstIsFragment = false;
    bool carriesRecords = false;
};

// The rule, for a pool of `workers` workers: a pair with constraint records,
// or whose bodies belong to two workers, is deferred; a pair with an owned
// body goes to that body's worker (the higher of two equal owners is the
// same); an unowned fragment as first body defers the pair; else the pair
// goes to the next worker in turn (`turn` counts those pairs).
int dealPair(const PairFacts& facts, int workers, int& turn);

// The body whose marks stand for `body`, and whether a resolution may write
// it (and so it needs an owner).
HardBody* holderOf(HardBody* body);
bool needsOwner(const HardBody* body);
// The worker owning `body`, or -1.
int ownerOf(HardBody* body);
// Makes worker k the owner of `body` (nothing for a body that needs none).
void markOwner(HardBody* body, int k);
// Clears the marks of the bodies and holders of every pair, the holders'
// per-thread bytes too (a fracture body's own reset leaves them).
void clearMarks(const NodeList<ContactPair*>& pairs);

// The facts of one pair from its bodies' marks.
PairFacts factsOf(const ContactPair* pair);

// The marks the dealing clears and sets are also the visit marks of other
// walks (crack propagation keeps its own in the same flag and bytes, and a
// serial resolution never touches them). A loan saves the marks of each body
// as it clears them for the dealing; when it ends it clears what the dealing
// marked on the pairs' bodies and gives every saved mark back, so that a
// threaded resolution leaves the marks as the serial one does. A loan whose
// clearPairs did not finish (a save that could not allocate) only gives the
// saved marks back. Loans end in the reverse order of their start on one
// thread.
class MarksOnLoan {
public:
    explicit MarksOnLoan(const NodeList<ContactPair*>& pairs);
    ~MarksOnLoan();
    MarksOnLoan(const MarksOnLoan&) = delete;
    MarksOnLoan& operator=(const MarksOnLoan&) = delete;

    // Clears the marks of `body` (HardBody::resetProcessed), saving first
    // those of the body and, for a fracture body, of its fragments.
    void clear(HardBody* body);
    // Clears the marks of the bodies and holders of every pair, as
    // clearMarks does, saving them first; each holder once.
    void clearPairs();

private:
    const NodeList<ContactPair*>& pairs;
    std::size_t firstSaved;
    std::size_t firstHolder;
    bool dealing = false;
};

}  // namespace ownerDealing
