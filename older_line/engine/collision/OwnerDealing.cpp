#include "engine/collision/OwnerDealing.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/bodies/HardBody.h"
#include "engine/collision/ContactPair.h"
#include "engine/fracture/FractureBody.h"

namespace ownerDealing {

int dealPair(const PairFacts& facts, int workers, int& turn)
{
    if (workers < 1 || facts.carriesRecords)
        return Deferred;
    if (facts.ownerA >= 0 && facts.ownerB >= 0 && facts.ownerA != facts.ownerB)
        return Deferred;
    if (facts.ownerA >= 0 || facts.ownerB >= 0)
        return std::max(facts.ownerA, facts.ownerB);
    if (facts.firstIsFragment)
        return Deferred;
    const int k = turn % workers;
    ++turn;
    return k;
}

HardBody* holderOf(HardBody* body)
{
    return body->parent ? static_cast<HardBody*>(body->parent) : body;
}

namespace {
bool writable(const HardBody* body)
{
    return !body->isStatic() || body->isFirstHit(false);
}

// Every mark of a body: its processed flag and its per-thread bytes (a
// fracture body's own reset leaves its bytes).
void wipeMarks(HardBody* body)
{
    std::fill(std::begin(body->processedThread), std::end(body->processedThread), uint8_t(0));
    body->disableProcessed();
}

bool hasMarks(const HardBody* body)
{
    return body->isProcessed() || std::any_of(std::begin(body->processedThread), std::end(body->processedThread),
                                              [](uint8_t byte) { return byte != 0; });
}

struct SavedMarks {
    HardBody* body;
    bool processed;
    uint8_t bytes[HardBody::kThreadSlots];
};

// The loans of this thread, oldest first; kept between calls so that a
// steady run allocates nothing.
thread_local std::vector<SavedMarks> savedMarks;

void saveOne(HardBody* body)
{
    if (!hasMarks(body))
        return;
    SavedMarks saved{body, body->isProcessed(), {}};
    std::copy(std::begin(body->processedThread), std::end(body->processedThread), saved.bytes);
    savedMarks.push_back(saved);
}
}  // namespace

bool needsOwner(const HardBody* body)
{
    return writable(body) || (body->parent && writable(body->parent));
}

int ownerOf(HardBody* body)
{
    if (!needsOwner(body))
        return -1;
    HardBody* holder = holderOf(body);
    return holder->isProcessed() ? holder->getProcessedThreadID() : -1;
}

void markOwner(HardBody* body, int k)
{
    if (!needsOwner(body))
        return;
    HardBody* holder = holderOf(body);
    holder->enableProcessedThread(k);
    holder->enableProcessed();
}

void clearMarks(const NodeList<ContactPair*>& pairs)
{
    for (auto* node = pairs.sentinel->next; node; node = node->next) {
        if (!node->value)
            continue;
        for (HardBody* body : {node->value->bodyA, node->value->bodyB}) {
            if (!body)
                continue;
            body->resetProcessed();
            holderOf(body)->resetProcessed();
            wipeMarks(holderOf(body));
        }
    }
}

MarksOnLoan::MarksOnLoan(const NodeList<ContactPair*>& pairs_) : pairs(pairs_), first(savedMarks.size()) {}

MarksOnLoan::~MarksOnLoan()
{
    clearMarks(pairs);
    // Newest first: a body saved twice ends with the marks it had first.
    while (savedMarks.size() > first) {
        const SavedMarks& saved = savedMarks.back();
        std::copy(std::begin(saved.bytes), std::end(saved.bytes), saved.body->processedThread);
        if (saved.processed)
            saved.body->enableProcessed();
        else
            saved.body->disableProcessed();
        savedMarks.pop_back();
    }
}

void MarksOnLoan::clear(HardBody* body)
{
    saveOne(body);
    if (body->getType() == eHBodyType::FractureBody) {
        const auto* fracture = static_cast<const FractureBody*>(body);
        for (auto* node = fracture->jointBodies.sentinel->next; node; node = node->next)
            saveOne(node->value);
    }
    body->resetProcessed();
}

void MarksOnLoan::clearPairs()
{
    for (auto* node = pairs.sentinel->next; node; node = node->next) {
        if (!node->value)
            continue;
        for (HardBody* body : {node->value->bodyA, node->value->bodyB}) {
            if (!body)
                continue;
            clear(body);
            HardBody* holder = holderOf(body);
            clear(holder);
            wipeMarks(holder);
        }
    }
}

PairFacts factsOf(const ContactPair* pair)
{
    PairFacts facts;
    facts.ownerA = ownerOf(pair->bodyA);
    facts.ownerB = ownerOf(pair->bodyB);
    facts.firstIsFragment = pair->bodyA->parent != nullptr;
    facts.carriesRecords = pair->constraintCount != 0;
    return facts;
}

}  // namespace ownerDealing
