#pragma once
// The bodies whose collision data a threaded detection brings up to date
// ahead of its pair tests (so that several threads may read them at once),
// and which of them a pair test has met since.
//
// The serial detection brings a body's collision data up to date only in a
// pair test that meets it (which sets the body's WorldUpdate flag), so a body
// that no test meets keeps its flag clear. A refresh ahead gives the data
// that test would give, but sets the flag early: the threaded detection
// therefore notes every body it refreshes ahead while the flag was clear,
// and clears the flag again of each one that no test meets before the
// detection ends or its own pose changes. The steps that the calling thread
// runs with the serial detection's own loops (CollisionManagerDetect.cpp)
// see the flags as the serial run has them: the bodies refreshed ahead and
// not met yet are marked stale for the step, and those its tests refresh
// count as met. With the same tests in the same order as the serial run,
// every flag then ends as the serial run leaves it.
//
// A noted body's place here is kept in its dealNode, which is scratch
// outside the threaded resolution's schedule (which sets it afresh); every
// candidate of the detection gets -1 (not noted) or its place, and -1 again
// at the end.
//
// Which noted bodies a test met is marked by each thread in marks of its
// own, on cache lines that no other thread writes: a mark shared by the
// threads would be written by whichever thread first meets the body, and
// the line would move between the threads' caches all through the loops
// that read it. The calling thread reads them all at its serial steps.

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "engine/bodies/HardBody.h"
#include "engine/threads/CacheLinePadded.h"

class CollisionManagerEarlyRefreshes {
public:
    // Before the threads refresh the detection's candidates `bodies`:
    // forgets every body and gives each candidate its place in `bodies`, not
    // met, so that each thread notes the bodies it refreshes at their own
    // places (refreshAtPlace) rather than the calling thread one by one.
    // Until a refresh notes a candidate, no dealNode names its place, which
    // every walk of the noted bodies then passes over (and clear() still
    // forgets it, should the refreshes fail).
    void prepareCandidatePlaces(const std::vector<HardBody*>& bodies)
    {
        clear();
        noted.assign(bodies.begin(), bodies.end());
        makeMarkRoom(noted.size());
    }

    // A refresh on any thread of the candidate at `place` (of
    // prepareCandidatePlaces), which that thread alone handles: the
    // collision data brought up to date (and, for capsule kinds, the placed
    // capsule), with dealNode `place` when they were stale, so that the body
    // is noted there, and -1 otherwise. True when they were stale.
    static bool refreshAtPlace(HardBody* body, int32_t place)
    {
        const bool stale = !body->isWorldModified();
        if (stale)
            body->updateCollisionData();
        placeCapsule(body);
        body->dealNode = stale ? place : -1;
        return stale;
    }

    // The calling thread, after refreshAtPlace of every candidate and before
    // any test: the candidates refreshed from stale data (`staleCount` of
    // them) wait to be met.
    void notePlaced(size_t staleCount)
    {
        if (staleCount > 0) {
            open.resize(noted.size());
            std::iota(open.begin(), open.end(), 0);
        }
    }

    // A refresh on the calling thread of a candidate (dealNode -1 or a
    // place): a body refreshed from stale data is noted again, not met.
    void refresh(HardBody* body)
    {
        if (!body->isWorldModified()) {
            body->updateCollisionData();
            note(body);
        }
        placeCapsule(body);
    }

    // True when a body refreshed since the last serial step may not have
    // been met yet: only then do the tests need to tell what they meet.
    bool anyWaiting() const { return !open.empty(); }

    // The thread of index `part` (0 the calling thread, as HardBody's thread
    // slots), during a fork or on the calling thread: a pair test met the
    // body (a candidate of the detection).
    void met(const HardBody* body, int part)
    {
        const int32_t place = body->dealNode;
        if (place < 0)
            return;
        assert(part >= 0 && part < kParts);
        uint8_t* marks = partMarks(part);
        // Most tests meet bodies met already: those leave the line as it is.
        uint8_t& mark = marks[size_t(place) + 1];
        if (mark != round) {
            mark = round;
            marks[0] = round;
        }
    }

    // The same on the calling thread.
    void met(const HardBody* body) { met(body, 0); }

    // The calling thread, with no fork running: runs a step of the serial
    // detection with the noted bodies not met yet marked stale, as they are
    // in the serial run; the bodies its tests refresh count as met, and the
    // others are left stale and forgotten (a later test refreshes them as
    // in the serial run, a later refresh ahead notes them again).
    template <class Step>
    auto serialStep(Step step)
    {
        markOpenStale();
        auto result = step();
        for (HardBody* body : stale) {
            const int32_t place = body->dealNode;
            if (place < 0)
                continue;  // met twice in `stale`, already forgotten
            if (body->isWorldModified()) {
                met(body, 0);
            } else {
                body->dealNode = -1;
            }
        }
        stale.clear();
        return result;
    }

    // The end of the detection: the noted bodies no test met are marked
    // stale, and every body is forgotten.
    void finish()
    {
        markOpenStale();
        stale.clear();
        clear();
    }

    // Forgets every body, leaving the flags as they are.
    void clear()
    {
        for (HardBody* body : noted)
            body->dealNode = -1;
        noted.clear();
        open.clear();
        stale.clear();
        nextRound();
    }

private:
    static void placeCapsule(HardBody* body)
    {
        if (body->getType() == eHBodyType::CapsuleBody || body->getType() == eHBodyType::ZykCrackerBody)
            body->getCapsule(true);
    }

    void note(HardBody* body)
    {
        if (body->dealNode < 0) {
            // A new place: no thread has marked it this round.
            makeMarkRoom(noted.size() + 1);
            body->dealNode = int32_t(noted.size());
            noted.push_back(body);
        } else {
            for (int part = 0; part < kParts; ++part)
                partMarks(part)[size_t(body->dealNode) + 1] = 0;
        }
        open.push_back(body->dealNode);
    }

    // Marks for at least `places` places in every part, keeping those made.
    void makeMarkRoom(size_t places)
    {
        const size_t lines = (places + 1 + kCacheLineSize - 1) / kCacheLineSize;
        if (lines <= linesPerPart)
            return;
        const size_t grown = std::max(lines, 2 * linesPerPart);
        std::vector<MarkLine> moved(grown * kParts);
        for (int part = 0; part < kParts; ++part) {
            if (linesPerPart > 0)
                std::memcpy(moved[size_t(part) * grown].marks, partMarks(part), linesPerPart * kCacheLineSize);
        }
        markLines.swap(moved);
        linesPerPart = grown;
    }

    // A new round: every mark made so far stands for "not met".
    void nextRound()
    {
        if (++round == 0) {
            for (MarkLine& line : markLines)
                std::memset(line.marks, 0, sizeof line.marks);
            round = 1;
        }
    }

    uint8_t* partMarks(int part) { return markLines[size_t(part) * linesPerPart].marks; }
    const uint8_t* partMarks(int part) const { return markLines[size_t(part) * linesPerPart].marks; }

    // The bodies of `open` that no test met lose their WorldUpdate flag and
    // move to `stale`; `open` is emptied. A body met is passed over from its
    // mark alone, without reading the body. A place whose body has been
    // forgotten since is passed over too; should the body have been noted
    // again, `open` lists its new place as well, and the body is marked
    // once, from there (noted again and not met, it would be marked stale
    // from either place, and nothing tells one mark from two).
    void markOpenStale()
    {
        if (open.empty())
            return;
        // The parts that marked a place this round, and only those, are read.
        const uint8_t* marking[kParts];
        int markingCount = 0;
        for (int part = 0; part < kParts; ++part) {
            if (partMarks(part)[0] == round)
                marking[markingCount++] = partMarks(part);
        }
        for (const int32_t place : open) {
            bool wasMet = false;
            for (int k = 0; k < markingCount && !wasMet; ++k)
                wasMet = marking[k][size_t(place) + 1] == round;
            if (wasMet)
                continue;
            HardBody* body = noted[size_t(place)];
            if (body->dealNode != place)
                continue;
            body->disableWorldUpdate();
            stale.push_back(body);
        }
        open.clear();
    }

    // Thread indices that may mark: the calling thread and every worker.
    static constexpr int kParts = HardBody::kThreadSlots;
    struct alignas(kCacheLineSize) MarkLine {
        uint8_t marks[kCacheLineSize] = {};
    };

    std::vector<HardBody*> noted;  // by place
    // Each part's marks on linesPerPart lines of its own: byte 0 is the
    // round in which the part last marked a place, byte place + 1 the round
    // in which it last met the body noted there. A mark of an earlier round
    // (or 0) is no mark: a new round (at every clear) forgets them all
    // without writing them.
    std::vector<MarkLine> markLines;
    size_t linesPerPart = 0;
    uint8_t round = 1;
    // Places refreshed since the last serial step, in refresh order (a
    // place may repeat).
    std::vector<int32_t> open;
    std::vector<HardBody*> stale;  // marked stale for the serial step in hand
};
