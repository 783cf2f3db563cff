// Shared-string manager: keeps every distinct text once, counts the handles
// (HashString) that refer to it and frees it with the last one. Items live in
// 1024 buckets chosen by the low 10 bits of the case-folded CRC; case-sensitive
// and case-insensitive items of one text share a bucket. Main thread only.
//
// Lifecycle: the manager is constructed on first use (static initialisation
// may use default handles and null items), Init sets up the item pools and
// interns the static identifiers, End releases every item. Texts can be
// interned only between Init and End; elsewhere GetItem reports and yields
// the null item.
#pragma once

#include <cstdint>

namespace vdl {
namespace krt {

// Flavour tags of HashString.
struct CHStrMgrNS {
    static constexpr bool kCaseSensitive = false;
};
struct CHStrMgrCS {
    static constexpr bool kCaseSensitive = true;
};

class CHStrMgr {
public:
    static constexpr uint32_t kBucketCount = 1024;
    static constexpr uint32_t kBucketMask = kBucketCount - 1;
    static constexpr uint32_t kPoolPageSize = 8192;
    // Empty pages each item pool keeps, so that the keys of a resource loaded
    // and released again and again reuse their pages.
    static constexpr uint32_t kPoolSparePages = 16;

    struct T1BItem;
    struct T2BItem;
    struct T4BItem;

    // One interned text. `mText` is NUL-terminated and holds `mLength` characters.
    // What a bucket-chain walk reads of an item it passes (folded CRC, length,
    // next) comes first, in 16 bytes.
    struct TItem {
        uint32_t mFoldedCRC;
        uint32_t mLength;
        TItem* mNext;
        const char* mText;
        uint32_t mExactCRC;
        // Handles, items that use this one as representative, and for a static
        // item one permanent reference of its own.
        uint32_t mCount;
        // Case-sensitive items: the item case-insensitive handles of the same text
        // resolve to (possibly itself). Null for case-insensitive items.
        TItem* mRepresentative;
        uint8_t mStatic;
        uint8_t mCaseSensitive;
        TItem* mPrev;
        // The size-class record that contains this item (at most one is set).
        T1BItem* mHolder1B;
        T2BItem* mHolder2B;
        T4BItem* mHolder4B;
    };
    // Size classes: texts shorter than 8, 16 and 32 characters live inside the record.
    struct T1BItem {
        TItem mItem;
        char mChars[8];
    };
    struct T2BItem {
        TItem mItem;
        char mChars[16];
    };
    struct T4BItem {
        TItem mItem;
        char mChars[32];
    };

    // The one manager, constructed on first use and never destroyed. The
    // pointer is constant-initialised (null), so it is usable during static
    // initialisation too.
    static CHStrMgr& Holder() {
        CHStrMgr* manager = sManager;
        return manager != nullptr ? *manager : Create();
    }

    virtual ~CHStrMgr();
    CHStrMgr(const CHStrMgr&) = delete;
    CHStrMgr& operator=(const CHStrMgr&) = delete;

    // Sets up the four item pools and interns every static identifier. True when
    // the pools are set up. On a running manager it only resolves static
    // identifiers not yet resolved.
    bool Init();
    // Releases every item and the pools' pages; the chains then hold only the
    // null items. Handles released afterwards are ignored; Init may follow.
    void End();
    bool IsRunning() const { return mState == EState::Running; }

    // Interned item of a text (no reference taken). A null text gives the null item.
    TItem* GetItem(const char* text, bool caseSensitive);
    // The characters of [begin, end), NULs included.
    TItem* GetItem(const char* begin, const char* end, bool caseSensitive);
    // The first `count` characters of `text`, fewer when its NUL comes first.
    TItem* GetItem(const char* text, uint32_t count, bool caseSensitive);
    // GetItem(text, count) for a span whose `count` bytes may all be read:
    // the same item, found without a search for the NUL in short spans.
    TItem* GetItemOfSpan(const char* text, uint32_t count, bool caseSensitive);
    // Lookup-or-create of `length` characters at `text` with their CRCs.
    TItem* GetItemCommon(const char* text, bool caseSensitive, uint32_t foldedCRC,
                         uint32_t exactCRC, uint32_t length);
    TItem* GetNullItem(bool caseSensitive) {
        return caseSensitive ? &mNullItemCS : &mNullItemNS;
    }

    // Drops an item whose count reached 0; ignores null and static items.
    void RemoveItem(TItem* item);
    // Count - 1, RemoveItem at 0. Null pointers, and any item after End, are ignored.
    void RemoveRef(TItem* item) {
        // The state before the item: after End an item may be freed memory.
        if (item == nullptr || mState == EState::Ended) {
            return;
        }
        if (item->mCount > 1) {
            --item->mCount;
            return;
        }
        RemoveLastRef(item);
    }

    // Item of item's text followed by `text` (no reference taken).
    TItem* Concat(TItem* item, const char* text, bool caseSensitive);
    TItem* Concat(TItem* item, const TItem* suffix, bool caseSensitive);

    // Fills `item` (static storage) as a static item for the constant `text` and
    // links it in, or returns the item that already stands for the text.
    TItem* AddStaticItem(TItem* item, const char* text);

    // Case-insensitive match (its representative when case-sensitive) or null.
    TItem* SearchNoSensitive(const char* text, uint32_t bucket, uint32_t foldedCRC,
                             uint32_t length);
    // Case-sensitive item of exactly this text or null.
    TItem* SearchCaseSensitive(const char* text, uint32_t bucket, uint32_t exactCRC,
                               uint32_t length);
    // Appends at the bucket's tail.
    void InsertItem(uint32_t bucket, TItem* item);
    // New item (count 0); representative itself when case-sensitive. Null when no
    // memory could be had.
    TItem* AddItemAndPointToItself(uint32_t bucket, uint32_t exactCRC, uint32_t foldedCRC,
                                   const char* text, uint32_t length, bool caseSensitive);
    // New item (count 0); when case-sensitive its representative is `target`,
    // whose count grows by one. Null when no memory could be had.
    TItem* AddItemAndPointToObj(uint32_t bucket, uint32_t exactCRC, uint32_t foldedCRC,
                                const char* text, uint32_t length, TItem* target,
                                bool caseSensitive);

    // True when every chain is well linked, every item hangs in the bucket of its
    // folded CRC, case-insensitive items have no representative and case-sensitive
    // ones have themselves or a case-insensitively equal item.
    bool CheckItems() const;
    // Walks every chain; prints nothing.
    void Dump(bool, bool) const;

    // Items currently linked (null items included); for tests and statistics.
    uint32_t CountItems() const;

    // CRC forwarders: "CS" exact, "NS" case-folded.
    static uint32_t ComputeCRC32CS(const char* text, uint32_t& length);
    static uint32_t ComputeCRC32CS(const char* begin, const char* end, uint32_t& length);
    static uint32_t ComputeCRC32NS(const char* text, uint32_t& length);
    static uint32_t ComputeCRC32NS(const char* begin, const char* end, uint32_t& length);
    static uint32_t ConcatCRC32CS(uint32_t crc, const char* text, uint32_t& length);
    static uint32_t ConcatCRC32NS(uint32_t crc, const char* text, uint32_t& length);

private:
    enum class EState : uint8_t { Constructed, Running, Ended };

    CHStrMgr();
    static CHStrMgr& Create();
    // RemoveRef of an item (not null, the manager not ended) with a count of
    // 1, or of 0 when it is released more often than taken.
    void RemoveLastRef(TItem* item);
    // RemoveLastRef's general path: items with a representative, static and
    // null items, and the report of a release more than taken.
    __attribute__((noinline)) void RemoveLastRefSlow(TItem* item);

    // GetItemCommon of a case-insensitive text.
    TItem* GetItemNoCase(const char* text, uint32_t foldedCRC, uint32_t exactCRC, uint32_t length);
    TItem* NewItem(uint32_t length);
    // The work of RemoveItem, SearchNoSensitive, InsertItem and
    // AddItemAndPointToItself, inlined into interning and releasing.
    void DropItem(TItem* item);
    TItem* FindNoCase(const char* text, uint32_t bucket, uint32_t foldedCRC, uint32_t length);
    void Link(uint32_t bucket, TItem* item);
    TItem* AddOwnItem(uint32_t bucket, uint32_t exactCRC, uint32_t foldedCRC, const char* text, uint32_t length,
                      bool caseSensitive);
    void FreeItem(TItem* item);
    void Unlink(TItem* item);
    void LinkNullItems();
    TItem* ConcatText(TItem* item, const char* text, uint32_t textLength, bool caseSensitive);

    // A chain's ends side by side: interning and releasing touch both, in
    // one cache line.
    struct TBucket {
        TItem* mHead;
        TItem* mTail;
    };
    TBucket mBuckets[kBucketCount];
    TItem mNullItemNS;
    TItem mNullItemCS;
    EState mState = EState::Constructed;

    static CHStrMgr* sManager;
};

}  // namespace krt
}  // namespace vdl
