#pragma once
// What the threaded detections of a manager did where: counts since the
// manager's first threaded detection (0 before it).

#include <cstdint>

class CollisionManager;

// The broad phase's kept neighbour lists found ahead of the shared loops
// (for moving candidates that had none), and of them those found on a
// worker thread.
int64_t neighbourListsFound(const CollisionManager& manager);
int64_t neighbourListsFoundOnWorkers(const CollisionManager& manager);
// Of those, the lists of bodies that left their grid boxes, which the build
// left to be found on the whole new grid, and those found on a worker.
int64_t pendingListsFound(const CollisionManager& manager);
int64_t pendingListsFoundOnWorkers(const CollisionManager& manager);
// The broad phase's boxes taken with the refreshes of the candidates ahead
// of its build, and of them those taken on a worker thread.
int64_t gridBoxesFitted(const CollisionManager& manager);
int64_t gridBoxesFittedOnWorkers(const CollisionManager& manager);
// Moving candidates asked on the threads of the fork that finds those
// lists whether they need one (when many lists are pending; else the
// calling thread asks them all first), and of them those asked on a worker.
int64_t candidatesAskedForLists(const CollisionManager& manager);
int64_t candidatesAskedForListsOnWorkers(const CollisionManager& manager);
// Pair tests of the resting bodies' loop made ahead on the threads that the
// serial order took, and of them those made on a worker.
int64_t restingTestsTaken(const CollisionManager& manager);
int64_t restingTestsTakenFromWorkers(const CollisionManager& manager);
