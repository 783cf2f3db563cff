// Engine memory: every engine and game allocation goes through these calls.
// Pool ids are 0..31; 2 means the pool on top of the default-pool stack.
#pragma once

#include <cstdint>

namespace vdl {
namespace krt {
namespace mem {

enum : int { POOL_DEBUG = 0, POOL_SYSTEM = 1, POOL_DEFAULT = 2 };

// Null when no memory could be had (a report is made for invalid pool ids).
void* Alloc(uint32_t size, int pool = POOL_DEFAULT);
// Null on failure; the old block then stays valid.
void* Realloc(void* block, uint32_t size, int pool = POOL_DEFAULT);
// Null and blocks that no pool owns are ignored.
void Free(void* block);

}  // namespace mem
}  // namespace krt
}  // namespace vdl
