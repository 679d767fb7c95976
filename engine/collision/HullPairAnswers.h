#pragma once
// The answers of the narrow phase's two queries on two hulls (does the pair
// meet, and where do its hulls touch), kept per thread so that the same
// question asked again is answered without the searches. In a pile that has
// come to rest most bodies hold their poses bit for bit from one detection
// to the next, and a pair of them is asked exactly what it was asked before.
//
// A query on two hulls is a pure function of what it reads: both hulls'
// world meshes (world vertices, face normals and centre, the description of
// the placed mesh, and the mesh's faces, edges and adjacency, which change
// only with a forgotten placement) and the pair's cache of the last search
// (support vertices and direction) as it goes in. The world meshes are
// named by the bodies' placement stamps (PlacementStamp.h), which change
// whenever a world mesh may have, and the cache by its bits. An answer is
// kept with both bodies, in their order, both stamps and the cache going
// in, and is given only when all of them are what they were; it holds
// everything the query wrote, which the caller writes again as the query
// wrote it.
//
// The searches' scratch (the search history, the polytope) is each thread's
// and emptied by every query, and the separation notes (HandedSeparation.h)
// are written again as the query wrote them; a kept answer is given in place
// of a query on any thread that kept it, in any world, with the same
// results bit for bit. Each thread keeps its own answers, as no two threads
// share a pair test, in a table that grows to hold the pairs a thread asks
// about between two asks of one pair (up to kMaxKeptAnswers).

#include <cstdint>

#include "geometry/math/MgcVector3.h"

class HardBody;
class ContactPair;

// Whether the pair tests keep and give answers at all, on every thread.
// Always on but for tests that compare runs with and without them (which
// must be the same bit for bit); set only while no pair test runs.
inline bool hullAnswersKept = true;

// The pair's cache of its last search as the queries read and write it.
struct PairSearchCache {
    int32_t vertexA = 0;
    int32_t vertexB = 0;
    Mgc::MgcVector3 direction;

    static PairSearchCache of(const ContactPair& pair);
    void storeIn(ContactPair& pair) const;
    bool sameBits(const PairSearchCache& other) const;
};

// How the meeting test of two hulls ended: the search found them apart or
// overlapping, or it stopped within the tolerance of touching and the
// hulls' separation then parted them or let them touch (with that
// separation noted for the contacts).
enum class HullMeeting : uint8_t { Apart, Overlap, SeparatedBeyond, Touching };

// Contacts kept with an answer: the points a box on a box leaves (at most
// eight for two faces); an answer with more is not kept.
inline constexpr uint32_t kKeptContactPoints = 8;

// The contacts query of two hulls as it ended: the search cache it left,
// the contacts it wrote (points 0..count-1, and the normal, depth and
// features of contact 0 when count is not 0, the depth as it stood at the
// end) and whether it answered true (the pair then holds count contacts,
// each sharing contact 0's normal, depth and features).
struct HullContactsAnswer {
    PairSearchCache cacheOut;
    uint32_t count = 0;
    bool found = false;
    Mgc::MgcVector3 normal;
    double depth = 0.0;
    int32_t featureA = 0;
    int32_t featureB = 0;
    Mgc::MgcVector3 points[kKeptContactPoints];
};

// Largest number of answers a thread keeps (7 cache lines each: 3.5 MiB
// in all). On one thread a pile of 1,000 boxes at rest keeps up to 8,192,
// the same pile landing 512, a pile of 3,000 landing 1,024.
inline constexpr uint32_t kMaxKeptAnswers = 1u << 13;

// The meeting answer of a and b (in this order) for the pair's cache as it
// stands, when one is kept: its end and the cache it left, and the
// separation noted with a Touching end.
bool keptHullMeeting(const HardBody* a, const HardBody* b, const ContactPair& pair, HullMeeting& meeting,
                     PairSearchCache& cacheOut, double& separation);
// Keeps the meeting answer of a and b for the cache that went in.
void keepHullMeeting(const HardBody* a, const HardBody* b, const PairSearchCache& cacheIn, HullMeeting meeting,
                     const PairSearchCache& cacheOut, double separation);

// The contacts answer of a and b for the pair's cache as it stands, when
// one is kept (null otherwise; valid until the thread's next call here).
const HullContactsAnswer* keptHullContacts(const HardBody* a, const HardBody* b, const ContactPair& pair);
// Keeps the contacts answer of a and b for the cache that went in, read
// from what the query left in the pair: its `count` points (not kept when
// more than kKeptContactPoints) and its answer `found`.
void keepHullContacts(const HardBody* a, const HardBody* b, const PairSearchCache& cacheIn, const ContactPair& pair,
                      uint32_t count, bool found);

// Answers the calling thread has given so far in place of a query (meeting
// and contacts answers together), and the answers it holds room for.
int64_t hullAnswersGiven();
uint32_t hullAnswerRoom();
