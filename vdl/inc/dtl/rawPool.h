// Paged pool of fixed-size objects. Pages come from krt::mem with pool id 2;
// objects fill a page from its start and the page's footer sits at its end.
// Pages with free slots stay in front of full ones, so Alloc only looks at the
// first page; Free finds an object's page through an index of the pages
// sorted by address, which leaves the page list's order alone. A page that
// empties is released unless it is the only one or the pool keeps spare
// pages (SetSparePages). Not thread-safe.
#pragma once

#include <cstdint>
#include <cstring>

#include "dtl/delegate.h"
#include "dtl/dlList.h"

namespace vdl {
namespace dtl {

class rawPool {
public:
    // Footer at the end of every page.
    // A page's free objects form one chain from mFreeList: the freed ones,
    // last freed first, then the never-used ones from mFresh up in address
    // order. Only the freed ones hold a link; the chain steps from the object
    // at mFresh to the next one by address, so a new or cleared page writes
    // nothing into its objects.
    struct TPage {
        dlNode mLink;     // link in mPages (mNext, mPrev)
        void* mFreeList;  // first free object of the page, or null
        uint32_t mUsed;   // objects of the page in use
        uint32_t mFresh;  // byte offset of the first never-used object
    };

    // Called with each live object; the result is ignored by the mutable form.
    using TVisitor = delegate<bool(void*)>;
    using TConstVisitor = delegate<bool(const void*)>;
    using TDestroy = void (*)(void* object);

    rawPool();
    rawPool(const rawPool&) = delete;
    rawPool& operator=(const rawPool&) = delete;
    virtual ~rawPool();

    // objectSize is raised to at least a pointer and rounded up to a multiple
    // of it, so that objects and their free-list links stay aligned. False (with
    // a report) when a page cannot hold one object, or when the pool still holds
    // pages from an earlier Init (End it first). `name` must outlive the pool.
    bool Init(uint32_t objectSize, uint32_t pageSize, const char* name, uint32_t tag);

    // An uninitialised slot of mObjectSize bytes; null when no page can be had.
    // Inline when the front page is in use and keeps a free slot after this one.
    void* Alloc() {
        TPage* page = PageOfNode(mPages.mNext);
        if (page != nullptr && page->mUsed != 0 && page->mFreeList != nullptr) {
            void* object = page->mFreeList;
            void* next = NextFree(page, object);
            if (next != nullptr) {
                TakeFree(page, object, next);
                ++page->mUsed;
                ++mLiveCount;
                return object;
            }
        }
        return AllocAny();
    }
    // Returns an object to its page. Null and addresses that no page of this
    // pool holds are ignored; an address inside a page that is not an object's
    // start is reported and ignored. Inline for an object of the front page
    // that keeps a live object after this one.
    void Free(void* object) {
        TPage* page = PageOfNode(mPages.mNext);
        if (page != nullptr && page->mUsed > 1 && Holds(page, object) && IsObjectStart(page, object)) {
            ReturnToFront(page, object);
            return;
        }
        FreeAny(object);
    }
    // Free for an object that this pool's Alloc returned and that is live: the
    // inline path takes it as an object's start without testing it. Anything
    // else is undefined; use Free for addresses that may be foreign.
    void FreeAllocated(void* object) {
        TPage* page = PageOfNode(mPages.mNext);
        if (page != nullptr && page->mUsed > 1 && Holds(page, object)) {
            ReturnToFront(page, object);
            return;
        }
        FreeAny(object);
    }

    // Visits every live object, pages front to back, objects in address order.
    // The visitor must not Alloc or Free on this pool. Returns true.
    bool ForAll(const TVisitor& visitor);
    // As above, read-only; visits every object even after a false result and
    // returns false when any call returned false.
    bool ForAll(const TConstVisitor& visitor) const;

    // Empty pages kept for reuse, at most `count` (0 at first: a page is
    // released as it empties unless it is the pool's only page). A pool that
    // fills and empties again and again then reuses its pages instead of
    // asking krt::mem for them. Lowering the limit releases nothing at once.
    void SetSparePages(uint32_t count) { mSpareLimit = count; }
    uint32_t GetSparePages() const { return mSpareLimit; }
    // Pages without a live object (the kept one included).
    uint32_t GetEmptyPageCount() const { return mEmptyPages; }
    // Frees every page without a live object, the kept ones included; the
    // spare limit stays.
    void ReleaseEmptyPages();

    // Calls `destroy` (may be null) on every live object, then marks every
    // object free. Keeps all pages.
    void ClearAll(TDestroy destroy);

    // Frees the pages without live objects and forgets the others, whose objects
    // stay valid. Runs no destructors. Init is needed before further use.
    void End();

    uint32_t GetPageCount() const { return mPageCount; }
    uint32_t GetPageSize() const { return mPageSize; }
    uint32_t GetObjectsPerPage() const { return mObjectsPerPage; }
    uint32_t GetObjectSize() const { return mObjectSize; }
    uint32_t GetLiveCount() const { return mLiveCount; }
    uint32_t GetTag() const { return mTag; }
    const char* GetName() const { return mName; }

    // Start of the page that holds `object`, null when no page of this pool
    // holds it. For tests and diagnostics.
    const void* PageOf(const void* object) const;
    // The footer of the first page, null when there is no page.
    const TPage* FirstPage() const;

private:
    void* AllocAny();
    void FreeAny(void* object);
    // Free-list links live in the first word of a free object.
    static void* ReadLink(const void* object) {
        void* next;
        std::memcpy(&next, object, sizeof next);
        return next;
    }
    static void WriteLink(void* object, void* next) { std::memcpy(object, &next, sizeof next); }
    // The free object after `object`, the head of `page`'s chain: the next one
    // by address for the first never-used object, else its link.
    void* NextFree(const TPage* page, void* object) const {
        uint8_t* fresh = static_cast<uint8_t*>(StartOf(page)) + page->mFresh;
        if (object != fresh) return ReadLink(object);
        return page->mFresh + mObjectSize < mObjectsPerPage * mObjectSize ? fresh + mObjectSize : nullptr;
    }
    // Unchains `object`, the head of `page`'s chain; `next` is NextFree's answer.
    void TakeFree(TPage* page, void* object, void* next) {
        if (object == static_cast<uint8_t*>(StartOf(page)) + page->mFresh) page->mFresh += mObjectSize;
        page->mFreeList = next;
    }
    // The inline frees' step: `object` of the front page `page`, which keeps
    // another live object, goes back to the page's free list.
    void ReturnToFront(TPage* page, void* object) {
        WriteLink(object, page->mFreeList);
        page->mFreeList = object;
        --page->mUsed;
        --mLiveCount;
    }
    // Whether `object` lies in the page before its footer.
    bool Holds(const TPage* page, const void* object) const {
        const uintptr_t address = reinterpret_cast<uintptr_t>(object), footer = reinterpret_cast<uintptr_t>(page);
        return address < footer && address >= footer - mFooterOffset;
    }
    // For an object the page holds: whether it is an object's start. A multiple
    // of mObjectSize times the inverse is the exact quotient; any other offset
    // gives a number above every quotient a page can have.
    bool IsObjectStart(const TPage* page, const void* object) const {
        const uint32_t offset =
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object) - reinterpret_cast<uintptr_t>(StartOf(page)));
        return (offset & ((1u << mObjectShift) - 1u)) == 0 && (offset >> mObjectShift) * mObjectInverse < mObjectsPerPage;
    }
    TPage* FooterOf(void* pageStart) const {
        return reinterpret_cast<TPage*>(static_cast<uint8_t*>(pageStart) + mFooterOffset);
    }
    void* StartOf(const TPage* page) const {
        return const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(page)) - mFooterOffset;
    }
    // The page whose link is `node`, null for the list head. mLink is TPage's
    // first member, so the two addresses coincide.
    TPage* PageOfNode(dlNode* node) const {
        return node == &mPages ? nullptr : reinterpret_cast<TPage*>(node);
    }
    bool IsFree(const TPage* page, const void* object) const;
    // Makes every object of `page` free and never used.
    void ChainAll(TPage* page) const;
    TPage* FindPage(const void* object) const;
    // Index upkeep: false when the index cannot grow (no memory).
    bool IndexInsert(void* pageStart);
    void IndexRemove(void* pageStart);
    uint32_t IndexLowerBound(uintptr_t address) const;

    mutable dlNode mPages;
    uint32_t mPageCount;
    uint32_t mPageSize;
    uint32_t mObjectsPerPage;
    uint32_t mObjectSize;
    uint32_t mLiveCount;
    uint32_t mTag;
    const char* mName;
    // Starts of the mPageCount pages in ascending address order, in a block
    // of mIndexCapacity entries from krt::mem (pool 2); null before the first page.
    void** mIndex;
    uint32_t mIndexCapacity;
    uint32_t mFooterOffset;  // bytes from a page's start to its footer
    // mObjectSize is mObjectOdd << mObjectShift with mObjectOdd odd;
    // mObjectInverse * mObjectOdd == 1 modulo 2^32. Free tests an offset for
    // an object's start with them instead of a division.
    uint32_t mObjectShift;
    uint32_t mObjectInverse;
    uint32_t mSpareLimit;
    uint32_t mEmptyPages;
};

}  // namespace dtl
}  // namespace vdl
