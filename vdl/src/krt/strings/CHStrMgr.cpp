#include "krt/strings/CHStrMgr.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "dtl/objectPool.h"
#include "krt/dbg/Notify.h"
#include "krt/mem/Mem.h"
#include "krt/strings/CRC32.h"
#include "krt/strings/CRC32Kernels.h"
#include "krt/strings/StaticHashString.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace krt {

namespace {

// The four size-class pools. Constructed by the first Init inside storage that
// is never destroyed, like the manager itself; items are made and freed only
// after that, so interning and releasing reach them at a fixed address.
struct StrMgrPools {
    dtl::objectPool<CHStrMgr::T1BItem> m1B;
    dtl::objectPool<CHStrMgr::T2BItem> m2B;
    dtl::objectPool<CHStrMgr::T4BItem> m4B;
    dtl::objectPool<CHStrMgr::TItem> mLong;
};

alignas(StrMgrPools) unsigned char gStrMgrPoolStorage[sizeof(StrMgrPools)];
bool gStrMgrPoolsBuilt = false;

inline StrMgrPools& StrMgrPoolsBuilt() {
    return *std::launder(reinterpret_cast<StrMgrPools*>(gStrMgrPoolStorage));
}

StrMgrPools& StrMgrBuildPools() {
    if (!gStrMgrPoolsBuilt) {
        new (gStrMgrPoolStorage) StrMgrPools();
        gStrMgrPoolsBuilt = true;
    }
    return StrMgrPoolsBuilt();
}

// Case-insensitive equality over exactly `length` bytes: ASCII letters fold,
// every other byte (NULs and bytes of 0x80 and above included) must match.
bool StrMgrEqualNoCase(const char* a, const char* b, uint32_t length) {
    // Texts met again mostly come in the same letter case.
    if (length == 0 || std::memcmp(a, b, length) == 0) {
        return true;
    }
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t ca = static_cast<uint8_t>(a[i]);
        const uint8_t cb = static_cast<uint8_t>(b[i]);
        if (ca == cb) {
            continue;
        }
        if (ca >= 0x80 || cb >= 0x80 || gLowerTable[ca] != gLowerTable[cb]) {
            return false;
        }
    }
    return true;
}

bool StrMgrEqualExact(const char* a, const char* b, uint32_t length) {
    return length == 0 || std::memcmp(a, b, length) == 0;
}

void StrMgrClearItem(CHStrMgr::TItem* item) {
    item->mFoldedCRC = 0;
    item->mExactCRC = 0;
    item->mText = "";
    item->mLength = 0;
    item->mCount = 0;
    item->mStatic = 0;
    item->mRepresentative = nullptr;
    item->mCaseSensitive = 0;
    item->mPrev = nullptr;
    item->mNext = nullptr;
    item->mHolder1B = nullptr;
    item->mHolder2B = nullptr;
    item->mHolder4B = nullptr;
}

// Copies `length` characters (below 32) with at most two fixed-size copies,
// which may overlap; reads and writes no byte past `length`.
inline void StrMgrCopyShort(char* out, const char* in, uint32_t length) {
    if (length >= 16) {
        std::memcpy(out, in, 16);
        std::memcpy(out + length - 16, in + length - 16, 16);
    } else if (length >= 8) {
        std::memcpy(out, in, 8);
        std::memcpy(out + length - 8, in + length - 8, 8);
    } else if (length >= 4) {
        std::memcpy(out, in, 4);
        std::memcpy(out + length - 4, in + length - 4, 4);
    } else if (length >= 2) {
        std::memcpy(out, in, 2);
        std::memcpy(out + length - 2, in + length - 2, 2);
    } else if (length == 1) {
        out[0] = in[0];
    }
}

// The characters before the first NUL among the first `count` of `text`
// (`count` when there is none). The text may end at its NUL before `count`:
// memchr stops at the first match, so no byte past the NUL is read.
inline uint32_t StrMgrLengthWithin(const char* text, uint32_t count) {
    const void* nul = std::memchr(text, '\0', count);
    return nul != nullptr ? static_cast<uint32_t>(static_cast<const char*>(nul) - text) : count;
}

// Places an item's text at `chars` in a record of class `holder` (the record's
// address, or null for a long text). AddOwnItem stores the other fields, each
// once.
template <class THolder>
inline CHStrMgr::TItem* StrMgrSetUpItem(CHStrMgr::TItem* item, THolder* holder, char* chars,
                                        uint32_t length) {
    item->mText = chars;
    item->mLength = length;
    item->mHolder1B = nullptr;
    item->mHolder2B = nullptr;
    item->mHolder4B = nullptr;
    if constexpr (std::is_same<THolder, CHStrMgr::T1BItem>::value) item->mHolder1B = holder;
    if constexpr (std::is_same<THolder, CHStrMgr::T2BItem>::value) item->mHolder2B = holder;
    if constexpr (std::is_same<THolder, CHStrMgr::T4BItem>::value) item->mHolder4B = holder;
    return item;
}

// A long item's text and the item itself, out of line so that the last
// release reaches it in tail position.
__attribute__((noinline)) void StrMgrFreeLongItem(CHStrMgr::TItem* item) {
    mem::Free(const_cast<char*>(item->mText));
    StrMgrPoolsBuilt().mLong.FreeAllocated(item);
}

// The report kept out of the interning paths.
__attribute__((noinline, cold)) void StrMgrReportNotRunning() {
    VDL_NOTIFY(dbg::LIB_KRT, "CHStrMgr: text interned while the manager is not running");
}

// Whether a text new to the table may be added: only while the manager runs.
inline bool StrMgrAcceptsNewText(bool running) {
    if (!running) StrMgrReportNotRunning();
    return running;
}

// Texts up to this length are concatenated on the stack.
constexpr uint32_t kStrMgrConcatStackChars = 256;

}  // namespace

CHStrMgr* CHStrMgr::sManager = nullptr;

CHStrMgr& CHStrMgr::Create() {
    // Never destroyed: handles in static storage may be released after exit
    // handlers have run.
    alignas(CHStrMgr) static unsigned char lStorage[sizeof(CHStrMgr)];
    static CHStrMgr* lManager = new (lStorage) CHStrMgr();
    sManager = lManager;
    return *lManager;
}

CHStrMgr::CHStrMgr() {
    for (uint32_t i = 0; i < kBucketCount; ++i) {
        mBuckets[i].mHead = nullptr;
        mBuckets[i].mTail = nullptr;
    }
    StrMgrClearItem(&mNullItemNS);
    mNullItemNS.mCount = 1;
    mNullItemNS.mStatic = 1;
    StrMgrClearItem(&mNullItemCS);
    mNullItemCS.mCount = 1;
    mNullItemCS.mStatic = 1;
    mNullItemCS.mCaseSensitive = 1;
    mNullItemCS.mRepresentative = &mNullItemNS;
    LinkNullItems();
}

CHStrMgr::~CHStrMgr() = default;

void CHStrMgr::LinkNullItems() {
    InsertItem(0, &mNullItemNS);
    InsertItem(0, &mNullItemCS);
}

bool CHStrMgr::Init() {
    if (mState == EState::Running) {
        return true;
    }
    StrMgrPools& pools = StrMgrBuildPools();
    const bool ok = pools.mLong.Init(kPoolPageSize, "CHStrMgr::TItem", 0) &&
                    pools.m1B.Init(kPoolPageSize, "CHStrMgr::T1BItem", 0) &&
                    pools.m2B.Init(kPoolPageSize, "CHStrMgr::T2BItem", 0) &&
                    pools.m4B.Init(kPoolPageSize, "CHStrMgr::T4BItem", 0);
    VDL_ASSERT_MSG(dbg::LIB_KRT, ok, "CHStrMgr: item pools could not be set up");
    pools.mLong.SetSparePages(kPoolSparePages);
    pools.m1B.SetSparePages(kPoolSparePages);
    pools.m2B.SetSparePages(kPoolSparePages);
    pools.m4B.SetSparePages(kPoolSparePages);
    // Static identifiers need no pool: their items are embedded.
    mState = EState::Running;
    StaticHashString<CHStrMgrNS>::ResolveAll(*this);
    return ok;
}

void CHStrMgr::End() {
    if (mState != EState::Running) {
        return;
    }
    // Long texts are separate blocks; everything else goes with the pool pages.
    for (uint32_t bucket = 0; bucket < kBucketCount; ++bucket) {
        for (TItem* item = mBuckets[bucket].mHead; item != nullptr; item = item->mNext) {
            if (item->mStatic == 0 && item->mLength >= 32) {
                mem::Free(const_cast<char*>(item->mText));
            }
        }
        mBuckets[bucket].mHead = nullptr;
        mBuckets[bucket].mTail = nullptr;
    }
    StrMgrPools& pools = StrMgrPoolsBuilt();
    pools.m1B.ClearAll();
    pools.m2B.ClearAll();
    pools.m4B.ClearAll();
    pools.mLong.ClearAll();
    pools.m1B.End();
    pools.m2B.End();
    pools.m4B.End();
    pools.mLong.End();
    LinkNullItems();
    mState = EState::Ended;
}

CHStrMgr::TItem* CHStrMgr::GetItem(const char* text, bool caseSensitive) {
    if (text == nullptr) {
        return GetNullItem(caseSensitive);
    }
    uint32_t length = 0, exactCRC = 0, foldedCRC = 0;
    ComputeCRC32Both(text, length, exactCRC, foldedCRC);
    return GetItemCommon(text, caseSensitive, foldedCRC, exactCRC, length);
}

CHStrMgr::TItem* CHStrMgr::GetItem(const char* begin, const char* end, bool caseSensitive) {
    if (begin == nullptr || end == nullptr || end <= begin) {
        return GetNullItem(caseSensitive);
    }
    if (static_cast<uint64_t>(end - begin) >= UINT32_MAX) {
        VDL_NOTIFY(dbg::LIB_KRT, "CHStrMgr: text of %llu characters is too long",
                   static_cast<unsigned long long>(end - begin));
        return GetNullItem(caseSensitive);
    }
    uint32_t length = 0, exactCRC = 0, foldedCRC = 0;
    ComputeCRC32Both(begin, end, length, exactCRC, foldedCRC);
    return GetItemCommon(begin, caseSensitive, foldedCRC, exactCRC, length);
}

CHStrMgr::TItem* CHStrMgr::GetItem(const char* text, uint32_t count, bool caseSensitive) {
    if (text == nullptr) {
        return GetNullItem(caseSensitive);
    }
    const uint32_t length = StrMgrLengthWithin(text, count);
    // GetItem(text, text + length) without its checks of the range, which
    // hold here but for the one length it refuses.
    if (length == 0 || length == UINT32_MAX) {
        return GetItem(text, text + length, caseSensitive);
    }
    // ComputeCRC32Both's kernels, called inline.
    uint32_t exact = 0xFFFFFFFFu, folded = 0xFFFFFFFFu;
    crc32detail::RunBoth(text, length, exact, folded);
    if (!caseSensitive) {
        return GetItemNoCase(text, ~folded, ~exact, length);
    }
    return GetItemCommon(text, true, ~folded, ~exact, length);
}

CHStrMgr::TItem* CHStrMgr::GetItemOfSpan(const char* text, uint32_t count, bool caseSensitive) {
    if (text == nullptr || count == 0 || count >= 8) {
        return GetItem(text, count, caseSensitive);
    }
    // The span in one word, which the checksum takes as it is. Bytes past
    // `count` are set, so that only a NUL of the span shows as a zero byte.
    const uint64_t bytes = crc32detail::LoadShort(text, count);
    const uint64_t padded = bytes | (~0ull << (8 * count));
    const uint64_t nul = (padded - 0x0101010101010101ull) & ~padded & 0x8080808080808080ull;
    uint32_t exact, folded;
    if ((nul | crc32detail::NonPlainBytes(bytes)) == 0) {
        // A plain word has both forms in one register: most keys are such words.
        exact = folded = ~crc32detail::RunShortPlainOfWord(bytes, count, 0xFFFFFFFFu);
    } else if (nul != 0) {
        return GetItem(text, count, caseSensitive);
    } else {
        const uint64_t registers = crc32detail::RunShortBothOfWord(bytes, count, 0xFFFFFFFFu, 0xFFFFFFFFu);
        exact = ~static_cast<uint32_t>(registers);
        folded = ~static_cast<uint32_t>(registers >> 32);
    }
    if (!caseSensitive) {
        return GetItemNoCase(text, folded, exact, count);
    }
    return GetItemCommon(text, true, folded, exact, count);
}

CHStrMgr::TItem* CHStrMgr::GetItemCommon(const char* text, bool caseSensitive, uint32_t foldedCRC,
                                         uint32_t exactCRC, uint32_t length) {
    if (!caseSensitive) {
        return GetItemNoCase(text, foldedCRC, exactCRC, length);
    }
    const uint32_t bucket = foldedCRC & kBucketMask;
    if (TItem* match = SearchCaseSensitive(text, bucket, exactCRC, length)) {
        return match;
    }
    if (!StrMgrAcceptsNewText(IsRunning())) {
        return GetNullItem(true);
    }
    TItem* item = nullptr;
    if (TItem* representative = SearchNoSensitive(text, bucket, foldedCRC, length)) {
        item = AddItemAndPointToObj(bucket, exactCRC, foldedCRC, text, length, representative,
                                    true);
    } else {
        item = AddItemAndPointToItself(bucket, exactCRC, foldedCRC, text, length, true);
    }
    return item != nullptr ? item : GetNullItem(true);
}

// Forced: the path of every key a resource file brings, inlined into
// GetItem(text, count) as well.
__attribute__((always_inline)) inline CHStrMgr::TItem* CHStrMgr::GetItemNoCase(const char* text,
                                                                                uint32_t foldedCRC,
                                                                                uint32_t exactCRC,
                                                                                uint32_t length) {
    const uint32_t bucket = foldedCRC & kBucketMask;
    if (TItem* match = FindNoCase(text, bucket, foldedCRC, length)) {
        return match;
    }
    // Every text that reaches here is new to the table, so the empty text
    // (always found as a null item) never does.
    if (!StrMgrAcceptsNewText(IsRunning())) {
        return GetNullItem(false);
    }
    TItem* item = AddOwnItem(bucket, exactCRC, foldedCRC, text, length, false);
    return item != nullptr ? item : GetNullItem(false);
}

CHStrMgr::TItem* CHStrMgr::SearchNoSensitive(const char* text, uint32_t bucket, uint32_t foldedCRC,
                                             uint32_t length) {
    return FindNoCase(text, bucket, foldedCRC, length);
}

inline CHStrMgr::TItem* CHStrMgr::FindNoCase(const char* text, uint32_t bucket, uint32_t foldedCRC,
                                             uint32_t length) {
    for (TItem* item = mBuckets[bucket & kBucketMask].mHead; item != nullptr; item = item->mNext) {
        if (item->mFoldedCRC == foldedCRC && item->mLength == length &&
            StrMgrEqualNoCase(item->mText, text, length)) {
            TItem* result = item->mCaseSensitive != 0 ? item->mRepresentative : item;
            if (result != nullptr) {
                return result;
            }
        }
    }
    return nullptr;
}

CHStrMgr::TItem* CHStrMgr::SearchCaseSensitive(const char* text, uint32_t bucket,
                                               uint32_t exactCRC, uint32_t length) {
    for (TItem* item = mBuckets[bucket & kBucketMask].mHead; item != nullptr; item = item->mNext) {
        if (item->mCaseSensitive != 0 && item->mExactCRC == exactCRC && item->mLength == length &&
            StrMgrEqualExact(item->mText, text, length)) {
            return item;
        }
    }
    return nullptr;
}

void CHStrMgr::InsertItem(uint32_t bucket, TItem* item) { Link(bucket, item); }

inline void CHStrMgr::Link(uint32_t bucket, TItem* item) {
    bucket &= kBucketMask;
    item->mNext = nullptr;
    item->mPrev = mBuckets[bucket].mTail;
    if (mBuckets[bucket].mTail != nullptr) {
        mBuckets[bucket].mTail->mNext = item;
    } else {
        mBuckets[bucket].mHead = item;
    }
    mBuckets[bucket].mTail = item;
}

// Every caller frees the item next: its own links are left as they are.
inline void CHStrMgr::Unlink(TItem* item) {
    const uint32_t bucket = item->mFoldedCRC & kBucketMask;
    TItem* const previous = item->mPrev;
    TItem* const next = item->mNext;
    if (previous != nullptr) {
        previous->mNext = next;
    } else {
        mBuckets[bucket].mHead = next;
    }
    if (next != nullptr) {
        next->mPrev = previous;
    } else {
        mBuckets[bucket].mTail = previous;
    }
}

// Forced: left to itself the compiler makes it a call of its own from AddOwnItem.
__attribute__((always_inline)) inline CHStrMgr::TItem* CHStrMgr::NewItem(uint32_t length) {
    StrMgrPools& pools = StrMgrPoolsBuilt();
    TItem* item = nullptr;
    if (length < 8) {
        if (T1BItem* record = pools.m1B.Alloc())
            item = StrMgrSetUpItem(&record->mItem, record, record->mChars, length);
    } else if (length < 16) {
        if (T2BItem* record = pools.m2B.Alloc())
            item = StrMgrSetUpItem(&record->mItem, record, record->mChars, length);
    } else if (length < 32) {
        if (T4BItem* record = pools.m4B.Alloc())
            item = StrMgrSetUpItem(&record->mItem, record, record->mChars, length);
    } else if (length < UINT32_MAX) {
        char* chars = static_cast<char*>(mem::Alloc(length + 1, mem::POOL_DEFAULT));
        if (chars != nullptr) {
            item = pools.mLong.Alloc();
            if (item == nullptr) {
                mem::Free(chars);
            } else {
                StrMgrSetUpItem<TItem>(item, nullptr, chars, length);
            }
        }
    }
    if (item == nullptr) {
        VDL_NOTIFY(dbg::LIB_KRT, "CHStrMgr: no memory for a text of %u characters", length);
        return nullptr;
    }
    return item;
}

inline void CHStrMgr::FreeItem(TItem* item) {
    StrMgrPools& pools = StrMgrPoolsBuilt();
    // Every record and long item here came from its pool's Alloc (NewItem).
    if (item->mHolder1B != nullptr) {
        pools.m1B.FreeAllocated(item->mHolder1B);
    } else if (item->mHolder2B != nullptr) {
        pools.m2B.FreeAllocated(item->mHolder2B);
    } else if (item->mHolder4B != nullptr) {
        pools.m4B.FreeAllocated(item->mHolder4B);
    } else {
        StrMgrFreeLongItem(item);
    }
}

CHStrMgr::TItem* CHStrMgr::AddItemAndPointToItself(uint32_t bucket, uint32_t exactCRC,
                                                   uint32_t foldedCRC, const char* text,
                                                   uint32_t length, bool caseSensitive) {
    return AddOwnItem(bucket, exactCRC, foldedCRC, text, length, caseSensitive);
}

// Forced: left to itself the compiler stops inlining it into the intern path.
__attribute__((always_inline)) inline CHStrMgr::TItem* CHStrMgr::AddOwnItem(uint32_t bucket, uint32_t exactCRC,
                                                                             uint32_t foldedCRC, const char* text,
                                                                             uint32_t length, bool caseSensitive) {
    TItem* item = NewItem(length);
    if (item == nullptr) {
        return nullptr;
    }
    char* chars = const_cast<char*>(item->mText);
    if (length < 32) {
        StrMgrCopyShort(chars, text, length);
    } else {
        sal::MemoryCopy(chars, text, length);
    }
    chars[length] = '\0';
    item->mFoldedCRC = foldedCRC;
    item->mExactCRC = exactCRC;
    item->mCount = 0;
    item->mStatic = 0;
    item->mRepresentative = caseSensitive ? item : nullptr;
    item->mCaseSensitive = caseSensitive ? 1 : 0;
    Link(bucket, item);
    return item;
}

CHStrMgr::TItem* CHStrMgr::AddItemAndPointToObj(uint32_t bucket, uint32_t exactCRC,
                                                uint32_t foldedCRC, const char* text,
                                                uint32_t length, TItem* target,
                                                bool caseSensitive) {
    TItem* item = AddItemAndPointToItself(bucket, exactCRC, foldedCRC, text, length, false);
    if (item != nullptr && caseSensitive) {
        item->mCaseSensitive = 1;
        item->mRepresentative = target != nullptr ? target : item;
        if (target != nullptr) {
            ++target->mCount;
        }
    }
    return item;
}

void CHStrMgr::RemoveItem(TItem* item) { DropItem(item); }

// Forced: left to itself the compiler calls it from RemoveLastRef, the release of
// every last handle.
__attribute__((always_inline)) inline void CHStrMgr::DropItem(TItem* item) {
    // Bounded: a representative never has a representative other than itself.
    while (item != nullptr && item != &mNullItemNS && item != &mNullItemCS &&
           item->mStatic == 0) {
        TItem* representative = item->mRepresentative;
        Unlink(item);
        FreeItem(item);
        if (representative == nullptr || representative == item) {
            return;
        }
        if (--representative->mCount != 0) {
            return;
        }
        item = representative;
    }
}

// The last release of a pooled case-insensitive item (no representative, so
// nothing else to release) is handled here with no call but the pool's own, in
// tail position, so that the path keeps no saved registers; every other case
// goes to RemoveLastRefSlow.
void CHStrMgr::RemoveLastRef(TItem* item) {
    if (item->mCount == 1 && item->mStatic == 0 && item->mRepresentative == nullptr) {
        // Null items are static, so `item` is none of them. It is freed as
        // it stands (count 1): nothing reads it again.
        Unlink(item);
        FreeItem(item);
        return;
    }
    RemoveLastRefSlow(item);
}

void CHStrMgr::RemoveLastRefSlow(TItem* item) {
    if (item == nullptr || mState == EState::Ended) {
        return;
    }
    if (item->mCount == 0) {
        VDL_NOTIFY(dbg::LIB_KRT, "CHStrMgr: item \"%s\" released more often than taken",
                   item->mText);
        return;
    }
    if (--item->mCount == 0) {
        DropItem(item);
    }
}

CHStrMgr::TItem* CHStrMgr::ConcatText(TItem* item, const char* text, uint32_t textLength,
                                      bool caseSensitive) {
    if (item == nullptr) {
        item = GetNullItem(caseSensitive);
    }
    if (textLength == 0 && item->mCaseSensitive == (caseSensitive ? 1 : 0)) {
        return item;
    }
    const uint64_t total = static_cast<uint64_t>(item->mLength) + textLength;
    if (total >= UINT32_MAX) {
        VDL_NOTIFY(dbg::LIB_KRT, "CHStrMgr: concatenated text too long");
        return GetNullItem(caseSensitive);
    }
    const uint32_t length = static_cast<uint32_t>(total);
    char stackBuffer[kStrMgrConcatStackChars];
    char* buffer = stackBuffer;
    if (length > kStrMgrConcatStackChars) {
        buffer = static_cast<char*>(mem::Alloc(length, mem::POOL_DEFAULT));
        if (buffer == nullptr) {
            VDL_NOTIFY(dbg::LIB_KRT, "CHStrMgr: no memory to concatenate %u characters", length);
            return GetNullItem(caseSensitive);
        }
    }
    if (item->mLength != 0) {
        sal::MemoryCopy(buffer, item->mText, item->mLength);
    }
    if (textLength != 0) {
        sal::MemoryCopy(buffer + item->mLength, text, textLength);
    }
    // The combined text is looked up exactly as interning does: equal CRCs
    // alone do not identify a text (bytes of 0x80 and above all hash as 0).
    uint32_t hashedLength = 0, exactCRC = 0, foldedCRC = 0;
    ComputeCRC32Both(buffer, buffer + length, hashedLength, exactCRC, foldedCRC);
    TItem* result = GetItemCommon(buffer, caseSensitive, foldedCRC, exactCRC, length);
    if (buffer != stackBuffer) {
        mem::Free(buffer);
    }
    return result;
}

CHStrMgr::TItem* CHStrMgr::Concat(TItem* item, const char* text, bool caseSensitive) {
    uint32_t textLength = 0;
    if (text != nullptr) {
        while (text[textLength] != '\0') {
            ++textLength;
        }
    }
    return ConcatText(item, text, textLength, caseSensitive);
}

CHStrMgr::TItem* CHStrMgr::Concat(TItem* item, const TItem* suffix, bool caseSensitive) {
    if (suffix == nullptr) {
        return ConcatText(item, "", 0, caseSensitive);
    }
    return ConcatText(item, suffix->mText, suffix->mLength, caseSensitive);
}

CHStrMgr::TItem* CHStrMgr::AddStaticItem(TItem* item, const char* text) {
    if (text == nullptr) {
        text = "";
    }
    StrMgrClearItem(item);
    uint32_t length = 0, exactCRC = 0, foldedCRC = 0;
    ComputeCRC32Both(text, length, exactCRC, foldedCRC);
    item->mText = text;
    item->mLength = length;
    item->mExactCRC = exactCRC;
    item->mFoldedCRC = foldedCRC;
    item->mCount = 1;
    item->mStatic = 1;
    const uint32_t bucket = foldedCRC & kBucketMask;
    if (TItem* existing = SearchNoSensitive(text, bucket, foldedCRC, length)) {
        return existing;
    }
    InsertItem(bucket, item);
    return item;
}

bool CHStrMgr::CheckItems() const {
    for (uint32_t bucket = 0; bucket < kBucketCount; ++bucket) {
        const TItem* previous = nullptr;
        for (const TItem* item = mBuckets[bucket].mHead; item != nullptr; item = item->mNext) {
            if (item->mPrev != previous || (item->mFoldedCRC & kBucketMask) != bucket ||
                item->mText == nullptr || item->mText[item->mLength] != '\0') {
                return false;
            }
            if (item->mCaseSensitive == 0) {
                if (item->mRepresentative != nullptr) {
                    return false;
                }
            } else {
                const TItem* representative = item->mRepresentative;
                if (representative == nullptr) {
                    return false;
                }
                if (representative != item &&
                    (representative->mLength != item->mLength ||
                     !StrMgrEqualNoCase(representative->mText, item->mText, item->mLength))) {
                    return false;
                }
            }
            previous = item;
        }
        if (mBuckets[bucket].mTail != previous) {
            return false;
        }
    }
    return true;
}

void CHStrMgr::Dump(bool, bool) const {
    for (uint32_t bucket = 0; bucket < kBucketCount; ++bucket) {
        for (const TItem* item = mBuckets[bucket].mHead; item != nullptr; item = item->mNext) {
        }
    }
}

uint32_t CHStrMgr::CountItems() const {
    uint32_t count = 0;
    for (uint32_t bucket = 0; bucket < kBucketCount; ++bucket) {
        for (const TItem* item = mBuckets[bucket].mHead; item != nullptr; item = item->mNext) {
            ++count;
        }
    }
    return count;
}

uint32_t CHStrMgr::ComputeCRC32CS(const char* text, uint32_t& length) {
    return ComputeCRC32(text, length);
}

uint32_t CHStrMgr::ComputeCRC32CS(const char* begin, const char* end, uint32_t& length) {
    return ComputeCRC32(begin, end, length);
}

uint32_t CHStrMgr::ComputeCRC32NS(const char* text, uint32_t& length) {
    return ComputeCRC32Lower(text, length);
}

uint32_t CHStrMgr::ComputeCRC32NS(const char* begin, const char* end, uint32_t& length) {
    return ComputeCRC32Lower(begin, end, length);
}

uint32_t CHStrMgr::ConcatCRC32CS(uint32_t crc, const char* text, uint32_t& length) {
    return ConcatCRC32(crc, text, length);
}

uint32_t CHStrMgr::ConcatCRC32NS(uint32_t crc, const char* text, uint32_t& length) {
    return ConcatCRC32Lower(crc, text, length);
}

}  // namespace krt
}  // namespace vdl
