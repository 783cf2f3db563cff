// The doubly linked list of core blocks shared by the small-block and
// small-object allocators: linking (on a head pointer and the blocks' mPrev /
// mNext) and keeping allocation order after a free: blocks of the same
// capacity by free count (fuller first), full and larger blocks before smaller.
#pragma once

namespace QX {
namespace Allocator {

template <class Block>
inline void CoreBlockPushFront(Block*& head, Block* block) {
    block->mPrev = nullptr;
    block->mNext = head;
    if (head) head->mPrev = block;
    head = block;
}

template <class Block>
inline void CoreBlockInsertBefore(Block*& head, Block* block, Block* before) {
    block->mNext = before;
    block->mPrev = before->mPrev;
    if (before->mPrev) {
        before->mPrev->mNext = block;
    } else {
        head = block;
    }
    before->mPrev = block;
}

template <class Block>
inline void CoreBlockRemove(Block*& head, Block* block) {
    if (block->mPrev) {
        block->mPrev->mNext = block->mNext;
    } else {
        head = block->mNext;
    }
    if (block->mNext) block->mNext->mPrev = block->mPrev;
    block->mPrev = block->mNext = nullptr;
}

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
