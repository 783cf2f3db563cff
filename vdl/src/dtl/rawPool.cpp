/*
 * Serves objects of one size from pages, each ending in a footer with its free chain and live
 * count. A linked list keeps pages with room in front and full ones behind, so allocation looks at
 * the first page alone; an array of page starts sorted by address lets a free find the page of a
 * pointer. Init must succeed before the first allocation, and after End it is needed again.
 * mEmptyPages counts held pages without live objects and helps decide whether a page that runs
 * empty is kept.
 */
#include "dtl/rawPool.h"

#include <cstring>
#include <new>

#include "krt/dbg/Notify.h"
#include "krt/mem/Mem.h"

namespace vdl {
namespace dtl {

namespace {

// A freed object stores the pointer to the next free one in its own bytes, so no object may be
// smaller than a pointer, and sizes are rounded up to a multiple of it to keep those links
// aligned.
constexpr uint32_t kRawPoolLinkSize = sizeof(void*);
constexpr uint32_t kRawPoolBranchFreeFrom = 16;

// Offset of the footer in a page of `pageSize` bytes (pageSize >= footer).
uint32_t RawPoolFooterOffset(uint32_t pageSize) {
    const uint32_t offset = pageSize - static_cast<uint32_t>(sizeof(rawPool::TPage));
    return offset & ~static_cast<uint32_t>(alignof(rawPool::TPage) - 1);
}

}  // namespace

rawPool::rawPool()
    : mPageCount(0),
      mPageSize(0),
      mObjectsPerPage(0),
      mObjectSize(0),
      mLiveCount(0),
      mTag(0),
      mName(""),
      mIndex(nullptr),
      mIndexCapacity(0),
      mFooterOffset(0),
      mObjectShift(0),
      mObjectInverse(1),
      mSpareLimit(0),
      mEmptyPages(0) {}

rawPool::~rawPool() { End(); }

bool rawPool::Init(uint32_t objectSize, uint32_t pageSize, const char* name, uint32_t tag) {
    const char* shownName = name ? name : "";
    // Held pages are laid out for the current object size and footer offset, so changing either
    // would misread them. Each failure returns before a member is written, leaving an earlier
    // setup usable.
    if (mPageCount != 0) {
        VDL_NOTIFY(krt::dbg::LIB_DTL, "rawPool \"%s\": Init while %u pages are held; End it first",
                   mName, mPageCount);
        return false;
    }
    uint64_t size = objectSize < kRawPoolLinkSize ? kRawPoolLinkSize : objectSize;
    size = (size + kRawPoolLinkSize - 1) / kRawPoolLinkSize * kRawPoolLinkSize;
    // A page smaller than the footer gets area 0, which avoids the unsigned wrap in
    // RawPoolFooterOffset and always fails the next test.
    const uint64_t area = pageSize >= sizeof(TPage) ? RawPoolFooterOffset(pageSize) : 0;
    if (area < size) {
        VDL_NOTIFY(krt::dbg::LIB_DTL,
                   "rawPool \"%s\": a page of %u bytes cannot hold an object of %u bytes",
                   shownName, pageSize, objectSize);
        return false;
    }
    mObjectSize = static_cast<uint32_t>(size);
    mObjectShift = static_cast<uint32_t>(__builtin_ctz(mObjectSize));
    // A power of two and an odd factor allow exact division by a shift and a multiplication modulo
    // 2^32. For size 24 the shift is 3, odd is 3 and the inverse 0xAAAAAAAB: offset 48 shifts to
    // 6, and 6 * 0xAAAAAAAB wraps to 2, the object's index. Four doublings of 3 right bits give
    // 48, more than the 32 needed.
    const uint32_t odd = mObjectSize >> mObjectShift;
    uint32_t inverse = odd;  // right in the low 3 bits; each step doubles them
    for (int step = 0; step < 4; ++step) inverse *= 2u - odd * inverse;
    mObjectInverse = inverse;
    mPageSize = pageSize;
    mFooterOffset = RawPoolFooterOffset(pageSize);
    mObjectsPerPage = static_cast<uint32_t>(area / size);
    mName = shownName;
    mTag = tag;
    mPageCount = 0;
    mLiveCount = 0;
    mEmptyPages = 0;
    return true;
}


// Makes the whole page free in constant time: no links are written, as objects from mFresh on
// count as free by position and the chain simply begins at the first of them.
void rawPool::ChainAll(TPage* page) const {
    page->mFreeList = StartOf(page);
    page->mFresh = 0;
}

bool rawPool::IsFree(const TPage* page, const void* object) const {
    const uint8_t* start = static_cast<const uint8_t*>(StartOf(page));
    const uint8_t* fresh = start + page->mFresh;
    if (static_cast<const uint8_t*>(object) >= fresh) return true;
    // The freed objects lead the chain, at most one per object below mFresh.
    const void* free = page->mFreeList;
    // The chain ends at the first fresh object, or at null once none is left; the step limit ends
    // the walk even if overwritten links form a loop.
    for (uint32_t steps = 0; free != nullptr && free != fresh && steps < mObjectsPerPage; ++steps) {
        if (free == object) return true;
        free = ReadLink(free);
    }
    return false;
}

// Up to kRawPoolBranchFreeFrom pages a plain binary search; from there on a
// branch-free one, whose steps depend on mPageCount alone and whose halvings
// are masks: a long search by shuffled addresses mispredicts about half its
// branches, a short one mostly keeps up.
uint32_t rawPool::IndexLowerBound(uintptr_t address) const {
    if (mPageCount < kRawPoolBranchFreeFrom) {
        uint32_t low = 0;
        uint32_t high = mPageCount;
        while (low < high) {
            const uint32_t middle = low + (high - low) / 2;
            if (reinterpret_cast<uintptr_t>(mIndex[middle]) < address) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        return low;
    }
    uint32_t base = 0;
    uint32_t count = mPageCount;
    while (count > 1) {
        const uint32_t half = count / 2;
        // below is 1 or 0, so 0u - below is a mask of all ones or zero, and base advances by half
        // or not at all. With 20 pages, count goes 20, 10, 5, 3, 2, 1 whatever the address.
        const uint32_t below = reinterpret_cast<uintptr_t>(mIndex[base + half - 1]) < address ? 1u : 0u;
        base += half & (0u - below);
        count -= half;
    }
    return base + (reinterpret_cast<uintptr_t>(mIndex[base]) < address ? 1u : 0u);
}

// Leaves mPageCount alone: the caller raises it after success, as the shift below relies on the
// old count. IndexRemove likewise has to run before the count drops.
bool rawPool::IndexInsert(void* pageStart) {
    if (mPageCount == mIndexCapacity) {
        const uint32_t capacity = mIndexCapacity == 0 ? 8 : mIndexCapacity * 2;
        void* grown = krt::mem::Realloc(mIndex, capacity * static_cast<uint32_t>(sizeof(void*)),
                                        krt::mem::POOL_DEFAULT);
        if (grown == nullptr) return false;
        mIndex = static_cast<void**>(grown);
        mIndexCapacity = capacity;
    }
    const uint32_t at = IndexLowerBound(reinterpret_cast<uintptr_t>(pageStart));
    std::memmove(mIndex + at + 1, mIndex + at, (mPageCount - at) * sizeof(void*));
    mIndex[at] = pageStart;
    return true;
}

void rawPool::IndexRemove(void* pageStart) {
    const uint32_t at = IndexLowerBound(reinterpret_cast<uintptr_t>(pageStart));
    if (at < mPageCount && mIndex[at] == pageStart) {
        std::memmove(mIndex + at, mIndex + at + 1, (mPageCount - at - 1) * sizeof(void*));
    }
}

inline rawPool::TPage* rawPool::FindPage(const void* object) const {
    if (mPageCount == 0) return nullptr;
    const uintptr_t address = reinterpret_cast<uintptr_t>(object);
    // The front page serves the latest allocations: try it before the index.
    TPage* front = PageOfNode(mPages.mNext);
    if (Holds(front, object)) return front;
    // The last page starting at or below the object.
    const uint32_t above = IndexLowerBound(address + 1);
    // above counts the page starts up to and including the address. With pages at 0x10000 and
    // 0x20000, an object at 0x20000 gives 2 and so the second page; 0 means the address lies
    // before every page.
    if (above == 0) return nullptr;
    TPage* page = FooterOf(mIndex[above - 1]);
    return address < reinterpret_cast<uintptr_t>(page) ? page : nullptr;
}

void* rawPool::AllocAny() {
    if (mObjectsPerPage == 0) {
        VDL_NOTIFY(krt::dbg::LIB_DTL, "rawPool \"%s\": Alloc before Init", mName);
        return nullptr;
    }
    TPage* page = PageOfNode(mPages.mNext);
    // Full pages sit at the back, so a front page without a free object means that no page has
    // one.
    if (page == nullptr || page->mFreeList == nullptr) {
        void* block = krt::mem::Alloc(mPageSize, krt::mem::POOL_DEFAULT);
        if (block == nullptr) return nullptr;
        if (!IndexInsert(block)) {
            krt::mem::Free(block);
            return nullptr;
        }
        page = new (FooterOf(block)) TPage;
        ChainAll(page);
        page->mUsed = 0;
        ++mPageCount;
        // Counted as empty for the moment, so that the decrement below holds for new and spare
        // pages alike.
        ++mEmptyPages;
        page->mLink.link_after(&mPages);
    }
    if (page->mUsed == 0) --mEmptyPages;
    void* object = page->mFreeList;
    TakeFree(page, object, NextFree(page, object));
    ++page->mUsed;
    ++mLiveCount;
    if (page->mFreeList == nullptr) page->mLink.link_before(&mPages);
    return object;
}

void rawPool::FreeAny(void* object) {
    if (object == nullptr) return;
    TPage* page = FindPage(object);
    if (page == nullptr) return;
    // FindPage puts the object before the footer, so the offset fits 32 bits.
    if (!IsObjectStart(page, object)) {
        VDL_NOTIFY(krt::dbg::LIB_DTL, "rawPool \"%s\": Free of %p, which is no object's start",
                   mName, object);
        return;
    }
    if (page->mUsed == 0) {
        VDL_NOTIFY(krt::dbg::LIB_DTL, "rawPool \"%s\": Free of %p on a page with no live object",
                   mName, object);
        return;
    }
    // The page has room again once this object is chained, so it goes to the front, where AllocAny
    // looks.
    if (mPages.mNext != &page->mLink) page->mLink.link_after(&mPages);
    WriteLink(object, page->mFreeList);
    page->mFreeList = object;
    --page->mUsed;
    --mLiveCount;
    if (page->mUsed != 0) return;
    // mEmptyPages doesn't include this page yet. With mSpareLimit 0 the page is released at once
    // unless it is the last one; with 2 it is kept while fewer than two others are empty.
    if (mPageCount > 1 && mEmptyPages >= mSpareLimit) {
        IndexRemove(StartOf(page));
        --mPageCount;
        page->mLink.unlink();
        krt::mem::Free(StartOf(page));
        return;
    }
    ++mEmptyPages;
}

void rawPool::ReleaseEmptyPages() {
    dlNode* node = mPages.mNext;
    while (mEmptyPages != 0 && node != &mPages) {
        TPage* page = PageOfNode(node);
        // Read before the page is freed, since the node lies in its footer.
        node = node->mNext;
        if (page->mUsed != 0) continue;
        IndexRemove(StartOf(page));
        --mPageCount;
        --mEmptyPages;
        page->mLink.unlink();
        krt::mem::Free(StartOf(page));
    }
}

bool rawPool::ForAll(const TVisitor& visitor) {
    if (visitor.empty()) return true;
    for (dlNode* node = mPages.mNext; node != &mPages; node = node->mNext) {
        TPage* page = PageOfNode(node);
        uint8_t* start = static_cast<uint8_t*>(StartOf(page));
        for (uint32_t i = 0; i < mObjectsPerPage && page->mUsed != 0; ++i) {
            void* object = start + i * mObjectSize;
            if (!IsFree(page, object)) visitor(object);
        }
    }
    return true;
}

bool rawPool::ForAll(const TConstVisitor& visitor) const {
    if (visitor.empty()) return true;
    bool all = true;
    for (const dlNode* node = mPages.mNext; node != &mPages; node = node->mNext) {
        const TPage* page = PageOfNode(const_cast<dlNode*>(node));
        const uint8_t* start = static_cast<const uint8_t*>(StartOf(page));
        for (uint32_t i = 0; i < mObjectsPerPage && page->mUsed != 0; ++i) {
            const void* object = start + i * mObjectSize;
            if (!IsFree(page, object) && !visitor(object)) all = false;
        }
    }
    return all;
}

void rawPool::ClearAll(TDestroy destroy) {
    for (dlNode* node = mPages.mNext; node != &mPages; node = node->mNext) {
        TPage* page = PageOfNode(node);
        uint8_t* start = static_cast<uint8_t*>(StartOf(page));
        // Destruction comes before ChainAll, because IsFree needs the old chain to tell live
        // objects from free ones.
        if (destroy != nullptr) {
            for (uint32_t i = 0; i < mObjectsPerPage && page->mUsed != 0; ++i) {
                void* object = start + i * mObjectSize;
                if (!IsFree(page, object)) destroy(object);
            }
        }
        ChainAll(page);
        page->mUsed = 0;
    }
    mLiveCount = 0;
    mEmptyPages = mPageCount;
}

void rawPool::End() {
    // Each pass unlinks one page; a page with live objects stays allocated.
    while (mPages.is_linked()) {
        TPage* page = PageOfNode(mPages.mNext);
        page->mLink.unlink();
        if (page->mUsed == 0) krt::mem::Free(StartOf(page));
    }
    mPageCount = 0;
    mLiveCount = 0;
    mEmptyPages = 0;
    // Zero makes AllocAny refuse until the next Init.
    mObjectsPerPage = 0;
    mObjectSize = 0;
    krt::mem::Free(mIndex);
    mIndex = nullptr;
    mIndexCapacity = 0;
}

const void* rawPool::PageOf(const void* object) const {
    const TPage* page = FindPage(object);
    return page ? StartOf(page) : nullptr;
}

const rawPool::TPage* rawPool::FirstPage() const { return PageOfNode(mPages.mNext); }

}  // namespace dtl
}  // namespace vdl
