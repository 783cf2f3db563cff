// Heap allocations of the test process: every operator new, and the engine
// memory system's allocations and reallocations. Only differences are read.
#pragma once

namespace gfxtest {

long HeapAllocations();

}  // namespace gfxtest
