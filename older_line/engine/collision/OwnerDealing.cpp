#include "engine/collision/OwnerDealing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

static_assert(sizeof(HardBody::processedThread) % sizeof(uint64_t) == 0);

bool hasMarks(const HardBody* body)
{
    uint64_t words[sizeof(HardBody::processedThread) / sizeof(uint64_t)];
    std::memcpy(words, body->processedThread, sizeof(words));
    uint64_t any = body->isProcessed() ? 1 : 0;
    for (uint64_t word : words)
        any |= word;
    return any != 0;
}

struct SavedMarks {
    HardBody* body;
    bool processed;
    uint8_t bytes[HardBody::kThreadSlots];
};

// The loans of this thread, oldest first: the marks they saved and the
// holders of their pairs' bodies. Kept between calls so that a steady run
// allocates nothing. They are the dealing's own, so they live here rather
// than among the collision manager's work lists, which both lines share.
thread_local std::vector<SavedMarks> savedMarks;
thread_local std::vector<HardBody*> loanHolders;

void saveOne(HardBody* body)
{
    if (!hasMarks(body))
        return;
    SavedMarks saved{body, body->isProcessed(), {}};
    std::copy(std::begin(body->processedThread), std::end(body->processedThread), saved.bytes);
    savedMarks.push_back(saved);
}

// Calls visit(body, holder) for each body of every pair.
template <typename Visit>
void forEachPairBody(const NodeList<ContactPair*>& pairs, Visit visit)
{
    for (auto* node = pairs.sentinel->next; node; node = node->next) {
        if (!node->value)
            continue;
        for (HardBody* body : {node->value->bodyA, node->value->bodyB}) {
            if (body)
                visit(body, holderOf(body));
        }
    }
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
    forEachPairBody(pairs, [](HardBody* body, HardBody* holder) {
        body->resetProcessed();
        holder->resetProcessed();
        wipeMarks(holder);
    });
}

MarksOnLoan::MarksOnLoan(const NodeList<ContactPair*>& pairs_)
    : pairs(pairs_), firstSaved(savedMarks.size()), firstHolder(loanHolders.size())
{}

MarksOnLoan::~MarksOnLoan()
{
    if (dealing) {
        // The dealing marked only holders; a fragment of a pair is cleared
        // by itself, each holder (and its fragments) once.
        forEachPairBody(pairs, [](HardBody* body, HardBody* holder) {
            if (body != holder)
                body->resetProcessed();
        });
        for (std::size_t i = firstHolder; i < loanHolders.size(); ++i) {
            loanHolders[i]->resetProcessed();
            wipeMarks(loanHolders[i]);
        }
    }
    loanHolders.resize(firstHolder);
    // Newest first: a body saved twice ends with the marks it had first.
    while (savedMarks.size() > firstSaved) {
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
    // Each holder once, however many of its fragments the pairs name.
    forEachPairBody(pairs, [](HardBody*, HardBody* holder) { loanHolders.push_back(holder); });
    const auto from = loanHolders.begin() + std::ptrdiff_t(firstHolder);
    std::sort(from, loanHolders.end());
    loanHolders.erase(std::unique(from, loanHolders.end()), loanHolders.end());
    forEachPairBody(pairs, [](HardBody* body, HardBody* holder) {
        if (body != holder) {
            saveOne(body);
            body->resetProcessed();
        }
    });
    for (std::size_t i = firstHolder; i < loanHolders.size(); ++i) {
        clear(loanHolders[i]);
        wipeMarks(loanHolders[i]);
    }
    // Only now may the end of the loan clear the pairs' bodies: had a save
    // failed, some of them would still hold marks it never saved.
    dealing = true;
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
