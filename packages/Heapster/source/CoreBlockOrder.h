// Keeps a list of core blocks in allocation order after a free: blocks of the
// same capacity by free count (fuller first), full blocks and larger blocks
// before smaller ones. Shared by the small-block and small-object allocators.
#pragma once

namespace QX {
namespace Allocator {

// Moves `block`, whose free count just grew, back past every predecessor
// that should come after it: same capacity with no more free slots, or a
// different capacity that is full or larger. It lands in front of the last
// block passed.
template <class List, class Block>
inline void AdjustCoreBlockAfterFree(List& list, Block* block) {
    Block* x = block;
    for (Block* p = x->mPrev; p; p = x->mPrev) {
        const bool pass = p->mCapacity == block->mCapacity
                              ? p->mFreeCount <= block->mFreeCount
                              : (p->mFreeCount == 0 || p->mCapacity > block->mCapacity);
        if (!pass) break;
        x = p;
    }
    if (x == block) return;
    list.Remove(block);
    list.InsertBefore(block, x);
}

}  // namespace Allocator
}  // namespace QX
