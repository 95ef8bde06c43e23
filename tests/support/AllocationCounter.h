// Counts heap allocations made on one thread between Start and Stop, through the global
// operator new this test binary replaces, and keeps where the first of them came from.
#pragma once
#include <cstddef>
#include <string>

namespace AllocationCounter {

// Counts from now on, on the calling thread only.
void Start();
// Stops counting; returns how many allocations were made since Start.
size_t Stop();
// The call stacks of the first allocations counted, one block per allocation.
std::string Sites();
// While on, allocations made from inside the GL driver's libraries (Mesa, LLVM, EGL, the
// GL loader) are not counted: they are the driver's, not the game's.
void IgnoreGlDriver(bool on);

}  // namespace AllocationCounter
