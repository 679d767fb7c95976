#pragma once

// The plug-in test program's own operator new and delete (defined in
// HeapBytes.cpp beside this header) add up the bytes asked of the heap while
// a test asks them to, so that a test can tell how much memory an operation
// took without timing it or looking at the process's size.
#include <cstddef>

namespace heapbytes {

// Starts adding up from zero.
void startCounting();
// Stops; the bytes asked for by operator new and new[] since startCounting.
std::size_t stopCounting();

}  // namespace heapbytes
