#pragma once
// Heap allocations made through the global operator new (every form but the
// aligned ones) since the benchmark program started. zykbench replaces the
// global operator new and delete in AllocationCounter.cpp; no other file of
// the program may define them.

long long heapAllocationCount();
