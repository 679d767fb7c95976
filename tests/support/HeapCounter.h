#pragma once

// The engine, geometry and plug-in test programs' own operator new and
// delete (defined in tests/engine/HeapCounter.cpp) count heap allocations and
// the bytes they ask for while a test asks them to, and can make one chosen
// allocation fail: a throwing new then throws std::bad_alloc and a nothrow
// new answers null.
namespace heapcounter {

// Starts counting from zero.
void startCounting();
// Stops counting; the allocations counted since startCounting.
long stopCounting();
// The bytes those allocations asked for (read after stopCounting).
long bytesCounted();

// The k-th allocation from now (1 for the next one) fails; every other one
// succeeds. k <= 0 fails none.
void failAllocationNumber(long k);
// Stops failing; whether the chosen allocation was reached (and failed).
bool stopFailing();

}  // namespace heapcounter
