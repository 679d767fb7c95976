#pragma once

// The engine and geometry test programs' own operator new and delete
// (defined in tests/engine/HeapCounter.cpp) count heap allocations while a test asks
// them to, and can make one chosen allocation fail: a throwing new then
// throws std::bad_alloc and a nothrow new answers null.
namespace heapcounter {

// Starts counting from zero.
void startCounting();
// Stops counting; the allocations counted since startCounting.
long stopCounting();

// The k-th allocation from now (1 for the next one) fails; every other one
// succeeds. k <= 0 fails none.
void failAllocationNumber(long k);
// Stops failing; whether the chosen allocation was reached (and failed).
bool stopFailing();

}  // namespace heapcounter
