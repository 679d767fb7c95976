#include "engine/collision/HullPairAnswers.h"

#include <cstring>
#include <vector>

#include "engine/bodies/HardBody.h"
#include "engine/collision/ContactPair.h"

using Mgc::MgcVector3;

PairSearchCache PairSearchCache::of(const ContactPair& pair)
{
    PairSearchCache cache;
    cache.vertexA = pair.cachedVertexA;
    cache.vertexB = pair.cachedVertexB;
    cache.direction = pair.cachedDirection;
    return cache;
}

void PairSearchCache::storeIn(ContactPair& pair) const
{
    pair.cachedVertexA = vertexA;
    pair.cachedVertexB = vertexB;
    pair.cachedDirection = direction;
}

bool PairSearchCache::sameBits(const PairSearchCache& other) const
{
    return vertexA == other.vertexA && vertexB == other.vertexB &&
           std::memcmp(&direction, &other.direction, sizeof(MgcVector3)) == 0;
}

namespace {

// Room a thread's table starts with, and the answers of one bucket (the
// places a pair's answer may take).
constexpr uint32_t kFirstRoom = 256;
constexpr uint32_t kBucketWays = 4;

// One pair's kept answers: the bodies in their order with their stamps,
// then each query's answer with the cache that went in. On lines of its
// own, the key and the meeting's end on the first: a look-up that finds
// another pair in the place reads one line of it.
struct alignas(64) KeptAnswers {
    const HardBody* a = nullptr;
    const HardBody* b = nullptr;
    uint64_t stampA = 0;
    uint64_t stampB = 0;
    // The thread's count of look-ups when the pair was last looked up.
    uint64_t lastUse = 0;
    // keyMix of the pair whose place this was before, 0 for none.
    uint64_t givenUp = 0;
    bool meetingKept = false;
    bool contactsKept = false;
    HullMeeting meeting = HullMeeting::Apart;
    double separation = 0.0;
    PairSearchCache meetingIn;
    PairSearchCache meetingOut;
    PairSearchCache contactsIn;
    HullContactsAnswer contacts;

    bool of(const HardBody* x, const HardBody* y) const { return a == x && b == y; }
    bool heldFor(const HardBody* x, const HardBody* y) const
    {
        return of(x, y) && stampA == x->getPlacementStamp() && stampB == y->getPlacementStamp();
    }
};

// A mix of a pair's stamps (which no two bodies share), which tells a pair
// given up from a place (0: none).
uint64_t keyMix(uint64_t stampA, uint64_t stampB)
{
    const uint64_t x = stampA * 0x9E3779B97F4A7C15ull;
    const uint64_t y = stampB * 0xC2B2AE3D27D4EB4Full;
    return (x ^ (y + (y >> 29))) | 1u;
}

// The calling thread's answers: buckets of kBucketWays places, a pair's
// bucket found from the blocks of its bodies' stamps (a body keeps its block
// from placement to placement), not from their addresses, so that a run looks
// up the same places wherever its bodies lie. A pair without a place in its
// bucket takes the place of the answers looked up longest ago, and the place
// remembers which pair it gave up. A pair that comes back with its stamps to
// find itself given up so would have been answered had the room been larger:
// when more than a 128th of the room's pairs come back so within as many
// look-ups as the room holds, the room doubles (up to kMaxKeptAnswers),
// keeping the answers it can. A room twice as large as the pairs asked about
// between two asks of one leaves few buckets that overflow.
class AnswerTable {
public:
    // The pair's place at its bodies' present stamps (take), found first
    // among the place the thread's last look-up found: the queries of one
    // pair test look up the same pair one after the other.
    KeptAnswers& placeOf(const HardBody* a, const HardBody* b)
    {
        if (!current || !current->heldFor(a, b))
            current = &take(a, b);
        return *current;
    }

    // The pair's place at its bodies' present stamps: its answers when they
    // hold, else a place emptied for it.
    KeptAnswers& take(const HardBody* a, const HardBody* b)
    {
        if (places.empty())
            grow(kFirstRoom);
        const uint64_t stampA = a->getPlacementStamp();
        const uint64_t stampB = b->getPlacementStamp();
        KeptAnswers* bucket = bucketOf(stampA, stampB);
        KeptAnswers* place = nullptr;
        for (uint32_t k = 0; k < kBucketWays && !place; ++k) {
            if (bucket[k].of(a, b))
                place = &bucket[k];
        }
        if (place && place->heldFor(a, b)) {
            place->lastUse = ++uses;
            return *place;
        }
        uint64_t givenUp = 0;
        if (!place) {
            place = &bucket[0];
            for (uint32_t k = 1; k < kBucketWays; ++k) {
                if (bucket[k].lastUse < place->lastUse)
                    place = &bucket[k];
            }
            if (cameBack(bucket, keyMix(stampA, stampB))) {
                grow(uint32_t(places.size()) * 2);
                return take(a, b);
            }
            givenUp = place->a ? keyMix(place->stampA, place->stampB) : place->givenUp;
        }
        // Only the key and the flags: a query's answer is read only while
        // its flag is set, and the query that sets it writes it whole.
        place->a = a;
        place->b = b;
        place->stampA = stampA;
        place->stampB = stampB;
        place->lastUse = ++uses;
        place->givenUp = givenUp;
        place->meetingKept = false;
        place->contactsKept = false;
        return *place;
    }

    uint32_t room() const { return uint32_t(places.size()); }

    int64_t given = 0;

private:
    KeptAnswers* bucketOf(uint64_t stampA, uint64_t stampB)
    {
        // The two blocks are mixed so that b, a falls elsewhere than a, b.
        const uint64_t x = stampA / kPlacementStampBlock;
        const uint64_t y = stampB / kPlacementStampBlock;
        const uint64_t mixed = x * 0x9E3779B97F4A7C15ull ^ (y * 0xC2B2AE3D27D4EB4Full + (y >> 29));
        const uint64_t bucket = (mixed >> 32) & (places.size() / kBucketWays - 1);
        return &places[bucket * kBucketWays];
    }

    // Counts a new pair's return when the bucket gave the pair up, in the
    // window of the room's last look-ups; true when the room is to grow.
    bool cameBack(const KeptAnswers* bucket, uint64_t mix)
    {
        if (uses >= windowStart + places.size()) {
            windowStart = uses;
            returns = 0;
        }
        bool back = false;
        for (uint32_t k = 0; k < kBucketWays; ++k)
            back = back || bucket[k].givenUp == mix;
        if (!back)
            return false;
        return ++returns > places.size() / 128 && places.size() < kMaxKeptAnswers;
    }

    // Moves every kept answer into a room of `size` places (a power of two,
    // at least kBucketWays), where the answers looked up last win a full
    // bucket.
    void grow(uint32_t size)
    {
        std::vector<KeptAnswers> old;
        old.swap(places);
        current = nullptr;
        places.resize(size);
        windowStart = uses;
        returns = 0;
        for (const KeptAnswers& kept : old) {
            if (!kept.a)
                continue;
            KeptAnswers* bucket = bucketOf(kept.stampA, kept.stampB);
            KeptAnswers* place = &bucket[0];
            for (uint32_t k = 1; k < kBucketWays; ++k) {
                if (bucket[k].lastUse < place->lastUse)
                    place = &bucket[k];
            }
            if (!place->a || place->lastUse < kept.lastUse) {
                *place = kept;
                place->givenUp = 0;
            }
        }
    }

    std::vector<KeptAnswers> places;
    // The place the last look-up found or made; null after the room grew.
    KeptAnswers* current = nullptr;
    // Look-ups that found or made a pair's place.
    uint64_t uses = 0;
    // The look-up that started the window, and the returns since.
    uint64_t windowStart = 0;
    uint64_t returns = 0;
};

thread_local AnswerTable table;

bool stampsUsable(const HardBody* a, const HardBody* b)
{
    return a->getPlacementStamp() != 0 && b->getPlacementStamp() != 0;
}

}  // namespace

bool keptHullMeeting(const HardBody* a, const HardBody* b, const ContactPair& pair, HullMeeting& meeting,
                     PairSearchCache& cacheOut, double& separation)
{
    if (!hullAnswersKept || !stampsUsable(a, b))
        return false;
    const KeptAnswers& kept = table.placeOf(a, b);
    if (!kept.meetingKept || !kept.meetingIn.sameBits(PairSearchCache::of(pair)))
        return false;
    meeting = kept.meeting;
    cacheOut = kept.meetingOut;
    separation = kept.separation;
    ++table.given;
    return true;
}

void keepHullMeeting(const HardBody* a, const HardBody* b, const PairSearchCache& cacheIn, HullMeeting meeting,
                     const PairSearchCache& cacheOut, double separation)
{
    if (!hullAnswersKept || !stampsUsable(a, b))
        return;
    KeptAnswers& kept = table.placeOf(a, b);
    kept.meetingKept = true;
    kept.meeting = meeting;
    kept.separation = separation;
    kept.meetingIn = cacheIn;
    kept.meetingOut = cacheOut;
}

const HullContactsAnswer* keptHullContacts(const HardBody* a, const HardBody* b, const ContactPair& pair)
{
    if (!hullAnswersKept || !stampsUsable(a, b))
        return nullptr;
    const KeptAnswers& kept = table.placeOf(a, b);
    if (!kept.contactsKept || !kept.contactsIn.sameBits(PairSearchCache::of(pair)))
        return nullptr;
    ++table.given;
    return &kept.contacts;
}

void keepHullContacts(const HardBody* a, const HardBody* b, const PairSearchCache& cacheIn, const ContactPair& pair,
                      uint32_t count, bool found)
{
    if (!hullAnswersKept || !stampsUsable(a, b) || count > kKeptContactPoints)
        return;
    KeptAnswers& kept = table.placeOf(a, b);
    kept.contactsKept = true;
    kept.contactsIn = cacheIn;
    HullContactsAnswer& answer = kept.contacts;
    answer.cacheOut = PairSearchCache::of(pair);
    answer.count = count;
    answer.found = found;
    if (count == 0)
        return;
    answer.normal = pair.normal[0];
    answer.depth = pair.depth[0];
    answer.featureA = pair.feature[0].featureA;
    answer.featureB = pair.feature[0].featureB;
    for (uint32_t i = 0; i < count; ++i)
        answer.points[i] = pair.localPointA[i];
}

int64_t hullAnswersGiven()
{
    return table.given;
}

uint32_t hullAnswerRoom()
{
    return table.room();
}
