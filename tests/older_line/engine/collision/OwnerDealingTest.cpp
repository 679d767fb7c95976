/*
 * Checks how contact pairs are dealt to worker threads so that no two workers write the same body,
 * and then that whole threaded runs agree with serial ones. The first tests call the dealing
 * functions directly: facts about a pair give a worker or a deferral, and marking the bodies with
 * that worker steers later pairs. Those marks live in the bodies' processed flags, so clearing,
 * lending and restoring them is tested too. The last tests run scenes under an overridden
 * processor count and compare the body states.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "engine/collision/OwnerDealing.h"
#include "engine/threads/WorkerPool.h"
#include "engine/threads/stdThreadsApi.h"
#include "support/ContactScene.h"
#include "support/FractureTestBlock.h"
#include "support/HeapCounter.h"
#include "support/ThreadsScene.h"
#include "support/WorldTestBody.h"

namespace {

using Mgc::MgcVector3;
using ownerDealing::Deferred;
using ownerDealing::PairFacts;

TEST(OwnerDealing, EachPairGoesToItsOwnersWorkerOrWaitsForTheJoin)
{
    struct Case {
        const char* what;
        PairFacts facts;
        // The turn is a running count, not a worker index, and dealPair advances it only when it
        // uses it to choose.
        int turnBefore;
        int expectedWorker;
        int turnAfter;
    };
    // With three workers, a turn of 4 picks worker 4 mod 3 = 1 and moves on to 5. In the other
    // cases an owner decides or the pair is deferred, so the turn must stay put.
    const int workers = 3;
    const std::vector<Case> cases = {
        {"both unowned: the next worker in turn", {-1, -1, false, false}, 4, 1, 5},
        {"first owned", {2, -1, false, false}, 4, 2, 4},
        {"second owned", {-1, 0, false, false}, 4, 0, 4},
        {"both owned by one worker", {1, 1, false, false}, 0, 1, 0},
        {"owned by two workers", {0, 2, false, false}, 0, Deferred, 0},
        {"unowned fragment first", {-1, -1, true, false}, 0, Deferred, 0},
        {"fragment first, its fracture body owned", {2, -1, true, false}, 0, 2, 0},
        {"unowned first, fragment second owned through its fracture body", {-1, 1, false, false}, 0, 1, 0},
        {"constraint records", {-1, -1, false, true}, 0, Deferred, 0},
    };
    for (const Case& c : cases) {
        int turn = c.turnBefore;
        EXPECT_EQ(ownerDealing::dealPair(c.facts, workers, turn), c.expectedWorker) << c.what;
        EXPECT_EQ(turn, c.turnAfter) << c.what;
    }
    // With zero workers there is nobody to deal to, so the pair must be deferred whatever its
    // facts say.
    int turn = 0;
    EXPECT_EQ(ownerDealing::dealPair(PairFacts{}, 0, turn), Deferred) << "no worker";
}

TEST(OwnerDealing, AFragmentIsOwnedThroughItsFractureBody)
{
    contactscene::CubeRow row(MgcVector3(0, 0.5, 0), 3);
    HardBody* first = row.cubes[0].get();
    HardBody* third = row.cubes[2].get();
    WorldTestBody other("other");
    // Marking one cube must show on the fracture body and on a cube that was never marked itself,
    // since the whole row is written as one body.
    ownerDealing::markOwner(first, 2);
    EXPECT_EQ(ownerDealing::ownerOf(&row.body), 2);
    EXPECT_EQ(ownerDealing::ownerOf(third), 2);

    // A pair of another worker's body and a fragment of this fracture body
    // would let two threads write the fracture body: it waits.
    ownerDealing::markOwner(&other, 0);
    std::unique_ptr<ContactPair> pair(new ContactPair());
    pair->bodyA = &other;
    pair->bodyB = third;
    const PairFacts facts = ownerDealing::factsOf(pair.get());
    EXPECT_EQ(facts.ownerA, 0);
    EXPECT_EQ(facts.ownerB, 2);
    int turn = 0;
    EXPECT_EQ(ownerDealing::dealPair(facts, 3, turn), Deferred);
    // The bodies are detached so that the pair, which is destroyed first, goes without referring
    // to them.
    pair->bodyA = nullptr;
    pair->bodyB = nullptr;
}

// A fracture body keeps its per-thread bytes through its own reset: the
// marks of an earlier resolution must not name its owner in the next one.
TEST(OwnerDealing, AFractureBodyOwnedInAnEarlierCallIsOwnedByThisCallsWorker)
{
    contactscene::CubeRow row(MgcVector3(0, 0.5, 0), 2);
    HardBody* fragment = row.cubes[0].get();
    WorldTestBody other("other");
    NodeList<ContactPair*> pairs;
    std::unique_ptr<ContactPair> pair(new ContactPair());
    pair->bodyA = &other;
    pair->bodyB = fragment;
    pairs.push(pair.get());
    ownerDealing::markOwner(fragment, 1);
    ownerDealing::clearMarks(pairs);
    // The pair names only the fragment, whose owner is read through the fracture body. Getting -1
    // here therefore shows that clearMarks reached the row's body as well.
    EXPECT_EQ(ownerDealing::ownerOf(fragment), -1);
    ownerDealing::markOwner(fragment, 2);
    EXPECT_EQ(ownerDealing::ownerOf(fragment), 2);
    EXPECT_EQ(ownerDealing::ownerOf(&row.body), 2);
    pair->bodyA = nullptr;
    pair->bodyB = nullptr;
}

// The dealing borrows the marks that crack propagation leaves on fragments
// and bodies: the loan gives back every mark as it was, and clears those the
// dealing set.
TEST(OwnerDealing, TheDealingGivesEveryMarkBackAsItWas)
{
    contactscene::CubeRow row(MgcVector3(0, 0.5, 0), 3);
    HardBody* visited = row.cubes[1].get();
    HardBody* struck = row.cubes[2].get();
    WorldTestBody marked("marked");
    WorldTestBody clear("clear");
    // The marks differ in kind and place: a flag plus a thread byte on a fragment that is in no
    // pair, and single thread bytes on a plain body and on the fracture body. A restore that
    // covers only the paired bodies' flags would be caught.
    visited->enableProcessed();
    visited->enableProcessedThread(0);
    marked.enableProcessedThread(3);
    row.body.enableProcessedThread(5);
    // Flattens the processed flag, as 0 or 1, and the per-thread bytes into one list, so that a
    // single comparison covers every mark of a body.
    auto marksOf = [](const HardBody& body) {
        std::vector<int> marks{body.isProcessed() ? 1 : 0};
        for (uint8_t byte : body.processedThread)
            marks.push_back(byte);
        return marks;
    };
    const std::vector<HardBody*> bodies = {row.cubes[0].get(), visited, struck, &row.body, &marked, &clear};
    std::vector<std::vector<int>> before;
    for (const HardBody* body : bodies)
        before.push_back(marksOf(*body));

    // One body is in both pairs, and another is cleared by name and again through its pair.
    // Meeting a body a second time must not replace its saved marks with the cleared ones.
    std::unique_ptr<ContactPair> first(new ContactPair());
    std::unique_ptr<ContactPair> second(new ContactPair());
    first->bodyA = &marked;
    first->bodyB = struck;
    second->bodyA = &clear;
    second->bodyB = &marked;
    NodeList<ContactPair*> pairs;
    pairs.push(second.get());
    pairs.push(first.get());
    {
        // The loan lasts for this block; leaving it runs the destructor, which puts the marks back
        // before the comparison below.
        ownerDealing::MarksOnLoan loan(pairs);
        loan.clear(&clear);
        loan.clearPairs();
        for (const HardBody* body : bodies)
            EXPECT_EQ(ownerDealing::ownerOf(const_cast<HardBody*>(body)), -1) << body->info.name;
        // These owners are set during the loan, the struck fragment's on its fracture body too, so
        // the restore has to erase them as well as bring back the old marks.
        ownerDealing::markOwner(&marked, 1);
        ownerDealing::markOwner(struck, 1);
        ownerDealing::markOwner(&clear, 2);
        EXPECT_EQ(ownerDealing::ownerOf(&row.body), 1);
    }
    for (size_t i = 0; i < bodies.size(); ++i)
        EXPECT_EQ(marksOf(*bodies[i]), before[i]) << bodies[i]->info.name;
    for (ContactPair* pair : {first.get(), second.get()}) {
        pair->bodyA = nullptr;
        pair->bodyB = nullptr;
    }
}

// A save that cannot allocate ends the loan early: every mark, saved or not
// yet, is as it was (none of the pairs' bodies is cleared unsaved). Each
// attempt runs on a new thread, whose lists of loans start empty and so
// allocate as they grow.
TEST(OwnerDealing, ALoanWhoseSaveCannotAllocateLeavesEveryMarkAsItWas)
{
    auto marksOf = [](const HardBody& body) {
        std::vector<int> marks{body.isProcessed() ? 1 : 0};
        for (uint8_t byte : body.processedThread)
            marks.push_back(byte);
        return marks;
    };
    bool finished = false;
    // Each round lets one more allocation succeed before the failure: k = 1 fails the first, k = 2
    // the second, and so on. The loop ends with the first round that needs fewer than k
    // allocations; the limit of 64 keeps it finite if that never happens.
    for (long k = 1; !finished && k < 64; ++k) {
        contactscene::CubeRow row(MgcVector3(0, 0.5, 0), 3);
        WorldTestBody first("first");
        WorldTestBody second("second");
        std::vector<HardBody*> bodies = {&first, &second, &row.body};
        for (auto& cube : row.cubes)
            bodies.push_back(cube.get());
        for (size_t i = 0; i < bodies.size(); ++i) {
            bodies[i]->enableProcessed();
            // The six bodies get thread bytes 1 to 6, so a restore that gave one body the marks of
            // another would show.
            bodies[i]->enableProcessedThread(int(i) + 1);
        }
        std::vector<std::vector<int>> before;
        for (const HardBody* body : bodies)
            before.push_back(marksOf(*body));
        std::unique_ptr<ContactPair> pairA(new ContactPair());
        std::unique_ptr<ContactPair> pairB(new ContactPair());
        pairA->bodyA = row.cubes[0].get();
        pairA->bodyB = &first;
        pairB->bodyA = &second;
        pairB->bodyB = row.cubes[2].get();
        NodeList<ContactPair*> pairs;
        pairs.push(pairB.get());
        pairs.push(pairA.get());

        bool threw = false;
        bool reached = false;
        std::thread attempt([&]() {
            // The failure is armed inside the new thread, so the allocations made to start that
            // thread are not counted.
            heapcounter::failAllocationNumber(k);
            try {
                ownerDealing::MarksOnLoan loan(pairs);
                loan.clear(&first);
                loan.clearPairs();
            } catch (const std::bad_alloc&) {
                // The exception has to be caught here, because one that leaves a thread's function
                // terminates the program.
                threw = true;
            }
            reached = heapcounter::stopFailing();
        });
        attempt.join();
        // Either the chosen allocation was reached and its failure came out as bad_alloc, or it
        // was not reached and nothing was thrown. A failure swallowed on the way would make the
        // two differ.
        EXPECT_EQ(threw, reached) << "allocation " << k;
        finished = !reached;
        // This holds for the last, successful round too: there the loan ended normally at the end
        // of the try block.
        for (size_t i = 0; i < bodies.size(); ++i)
            EXPECT_EQ(marksOf(*bodies[i]), before[i]) << bodies[i]->info.name << ", allocation " << k;
        for (ContactPair* pair : {pairA.get(), pairB.get()}) {
            pair->bodyA = nullptr;
            pair->bodyB = nullptr;
        }
    }
    // Fails if the loop ran out of rounds, in which case no complete loan was ever tested.
    EXPECT_TRUE(finished);
}

TEST(OwnerDealing, OnlyBodiesAResolutionMayWriteHaveOwners)
{
    WorldTestBody moving("moving");
    WorldTestBody fixed("fixed");
    fixed.enableStatic();
    WorldTestBody firstHit("firstHit");
    firstHit.enableStatic();
    firstHit.enableFirstHit();
    EXPECT_TRUE(ownerDealing::needsOwner(&moving));
    EXPECT_FALSE(ownerDealing::needsOwner(&fixed));
    // Its first hit releases it: a static first-hit body is written.
    EXPECT_TRUE(ownerDealing::needsOwner(&firstHit));

    // Marking a plain static body has no effect, which lets any number of workers share it as
    // ground.
    ownerDealing::markOwner(&fixed, 1);
    EXPECT_EQ(ownerDealing::ownerOf(&fixed), -1);
    ownerDealing::markOwner(&firstHit, 1);
    EXPECT_EQ(ownerDealing::ownerOf(&firstHit), 1);
}

// Deals the pairs of (a, b) in order as the threaded resolution does; the
// worker of each.
std::vector<int> dealAll(const std::vector<std::pair<HardBody*, HardBody*>>& bodies, int workers)
{
    std::vector<std::unique_ptr<ContactPair>> pairs;
    NodeList<ContactPair*> list;
    for (const auto& [a, b] : bodies) {
        pairs.emplace_back(new ContactPair());
        pairs.back()->bodyA = a;
        pairs.back()->bodyB = b;
        list.push(pairs.back().get());
    }
    // The same bodies are dealt several times in one test, so owners left by the previous call
    // must go before the first pair is looked at.
    ownerDealing::clearMarks(list);
    std::vector<int> dealt;
    int turn = 0;
    for (auto& pair : pairs) {
        // The facts are read just before each deal, not all in advance, because the owners marked
        // for earlier pairs decide where this one goes.
        const int k = ownerDealing::dealPair(ownerDealing::factsOf(pair.get()), workers, turn);
        // A deferred pair marks nobody, so its bodies keep the owners they had, or none.
        if (k != Deferred) {
            ownerDealing::markOwner(pair->bodyA, k);
            ownerDealing::markOwner(pair->bodyB, k);
        }
        dealt.push_back(k);
        pair->bodyA = nullptr;
        pair->bodyB = nullptr;
    }
    list.clear();
    return dealt;
}

TEST(OwnerDealing, PairsSharingAStaticFirstHitBodyEndOnOneThread)
{
    WorldTestBody x("x"), y("y"), z("z");
    WorldTestBody ground("ground");
    ground.enableStatic();
    WorldTestBody firstHit("firstHit");
    firstHit.enableStatic();
    firstHit.enableFirstHit();
    // Bodies on a plain static body spread over the workers; on a body that
    // its first hit releases they stay with the first pair's worker.
    EXPECT_EQ(dealAll({{&x, &ground}, {&y, &ground}, {&z, &ground}}, 3), (std::vector<int>{0, 1, 2}));
    // The first pair takes turn 0 and gives the first-hit body to worker 0. The second follows
    // that owner without using a turn, so the third gets turn 1 and worker 1.
    EXPECT_EQ(dealAll({{&x, &firstHit}, {&y, &firstHit}, {&z, &ground}}, 3), (std::vector<int>{0, 0, 1}));
    // A pair joining two workers' bodies waits for the join.
    EXPECT_EQ(dealAll({{&x, &ground}, {&y, &ground}, {&x, &y}}, 3), (std::vector<int>{0, 1, Deferred}));
}

TEST(OwnerDealing, WorkersStayWithinTheThreadTables)
{
    // One thread of the setting is the calling one, so 4 gives 3 workers. The count stops at 31:
    // 33 would give 32 and is cut.
    EXPECT_EQ(workerCountFor(1), 0);
    EXPECT_EQ(workerCountFor(4), 3);
    EXPECT_EQ(workerCountFor(33), 31);
    EXPECT_EQ(workerCountFor(64), 31);
}

// --- the threaded resolution in a world -----------------------------------------

using threadscene::Scene;
using threadscene::ThreadControls;

// Compares with exact equality and no tolerance, since the separate-cell scenes must come out bit
// for bit the same. Lists of different lengths count as different.
bool sameStates(const std::vector<RBDynamics>& a, const std::vector<RBDynamics>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].position != b[i].position || a[i].velocity != b[i].velocity ||
            a[i].angularVelocity != b[i].angularVelocity)
            return false;
    }
    return true;
}

TEST(OlderCollisionThreads, OneProcessorLeavesTheSettingAtOneAndMakesNoThread)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(1);
    Scene scene(false);
    scene.addCube(MgcVector3(0.0, 0.6, 0.0));
    EXPECT_EQ(scene.manager().workerCount(), 0);
    scene.world->useAllThreads();
    EXPECT_EQ(scene.world->getNumThreads(), 1);
    // The count of threads made runs on across scenes, so only its change from here on says
    // anything about this one.
    const int64_t made = stdThreadsApi::threadsCreated();
    for (int n = 0; n < 10; ++n)
        EXPECT_TRUE(scene.frame());
    EXPECT_EQ(stdThreadsApi::threadsCreated(), made);
}

TEST(OlderCollisionThreads, ASettingOfOneMakesNoThreadAndAllProcessorsUseEveryWorker)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(4);
    Scene scene(false);
    threadscene::buildRandomCells(scene, 5);
    EXPECT_EQ(scene.manager().workerCount(), 3);
    const int64_t made = stdThreadsApi::threadsCreated();
    // Three workers are available, yet a run with the setting at one must stay on the calling
    // thread and create none.
    scene.run(1, 6);
    EXPECT_EQ(stdThreadsApi::threadsCreated(), made);

    scene.world->useAllThreads();
    EXPECT_EQ(scene.world->getNumThreads(), 4);
    scene.start();
    EXPECT_TRUE(scene.frame());
    EXPECT_GT(stdThreadsApi::threadsCreated(), made);
    EXPECT_EQ(scene.manager().workersInUse(), 3);
}

// 200 cubes in separate cells: each cell's pairs stay with one worker in
// the order of the list, so the workers give the serial result bit for bit.
std::vector<RBDynamics> runCells(unsigned seed, int threads, int frames)
{
    // The scene is built anew from the seed for each run, so two runs with the same seed differ
    // only in their thread setting.
    Scene scene(false);
    threadscene::buildRandomCells(scene, seed);
    return scene.run(threads, frames);
}

TEST(OlderCollisionThreads, SeparateCellsRunOnWorkersExactlyAsOnTheCallingThread)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(4);
    const auto serial = runCells(11, 1, 24);
    EXPECT_TRUE(sameStates(runCells(11, 4, 24), serial));
    EXPECT_TRUE(sameStates(runCells(11, 2, 24), serial));
}

TEST(OlderCollisionThreads, PairsOfAWorkerWhoseThreadCannotBeMadeAreResolvedOnTheCallingThread)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(4);
    const auto serial = runCells(3, 1, 12);
    // With 0 no worker thread can be made; with 1 a single one can, so the pairs dealt to the
    // others must still be resolved, and with the same result.
    for (int made : {0, 1}) {
        stdThreadsApi::failCreationAfter(made);
        const auto threaded = runCells(3, 4, 12);
        // The limit is put back before the comparison, so it does not outlast the run it was meant
        // for.
        stdThreadsApi::failCreationAfter(-1);
        EXPECT_TRUE(sameStates(threaded, serial)) << "threads made " << made;
    }
}

// Columns of three cubes and fracture blocks falling onto the ground and
// onto cubes, with constraint coupling: the heights of every body and block
// after two seconds.
std::vector<double> runStacksAndBlocks(int threads)
{
    Scene scene(true);
    // Each column has cubes centred at heights 0.5, 1.52 and 2.54, a little over one unit apart,
    // so they start with small gaps and settle onto each other.
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            scene.addCube(MgcVector3(3.0 * i, 0.5 + 1.02 * k, 0.0));
    std::vector<std::unique_ptr<FractureTestBlock>> blocks;
    for (int i = 0; i < 3; ++i)
        blocks.emplace_back(new FractureTestBlock(2, 1, 1, MgcVector3(3.0 * i + 0.5, 0.3, 1.0)));
    blocks.emplace_back(new FractureTestBlock(2, 1, 1, MgcVector3(-0.5, 3.2, -0.5)));
    for (auto& block : blocks) {
        block->setJointTolerance(1e6);
        block->body.storeInitialState(HardBody::StoreAll);
        scene.world->addBody(&block->body, 0);
    }
    // The 48 frames make up the two seconds, at 24 frames a second.
    scene.run(threads, 48);
    std::vector<double> heights;
    // Heights are collected before the bodies leave the world, blocks first and then cubes, so the
    // same index means the same body in both runs.
    for (auto& block : blocks)
        heights.push_back(block->body.getDyn().position.y);
    for (HardBody* body : scene.bodies)
        heights.push_back(body->getDyn().position.y);
    // The world deletes what it holds: the blocks and their cubes leave it.
    for (auto& block : blocks) {
        // The blocks are owned by the vector above, which is destroyed before the scene; left in
        // the world, they would be deleted a second time.
        scene.world->removeBody(&block->body);
        for (auto& cube : block->cubes)
            scene.world->removeBody(cube.get());
    }
    return heights;
}

TEST(OlderCollisionThreads, FractureBodiesAndStacksOnWorkersSettleLikeTheSerialRun)
{
    ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(4);
    const std::vector<double> serial = runStacksAndBlocks(1);
    const std::vector<double> threaded = runStacksAndBlocks(4);
    // The sizes are asserted rather than expected, because the loop indexes both lists by the
    // length of the first.
    ASSERT_EQ(serial.size(), threaded.size());
    for (size_t i = 0; i < serial.size(); ++i) {
        EXPECT_TRUE(std::isfinite(threaded[i])) << i;
        // A tolerance is used here because stacked and coupled bodies share contacts across pairs,
        // and the order in which those are resolved can differ from the serial run.
        EXPECT_NEAR(threaded[i], serial[i], 0.05) << i;
        // The lowest cubes start centred at 0.5, so a height above 0.4 also shows that nothing
        // sank into the ground in both runs alike.
        EXPECT_GT(threaded[i], 0.4) << i;
    }
}

}  // namespace
