// Handle of an interned text: one pointer to a shared-string item. Handles of
// one flavour compare and order by identity. HashString<CHStrMgrNS> is
// case-insensitive (texts that differ only in ASCII letter case give the same
// item), HashString<CHStrMgrCS> case-sensitive. Main thread only.
#pragma once

#include <cstdint>
#include <type_traits>

#include "krt/strings/CHStrMgr.h"

namespace vdl {
namespace krt {

template <class Tag>
class HashString {
public:
    using TItem = CHStrMgr::TItem;

    // The flavour's null item (text "").
    HashString() : mItem(CHStrMgr::Holder().GetNullItem(Tag::kCaseSensitive)) { ++mItem->mCount; }
    HashString(const char* text)
        : mItem(CHStrMgr::Holder().GetItem(text, Tag::kCaseSensitive)) {
        ++mItem->mCount;
    }
    // The characters of [begin, end).
    HashString(const char* begin, const char* end)
        : mItem(CHStrMgr::Holder().GetItem(begin, end, Tag::kCaseSensitive)) {
        ++mItem->mCount;
    }
    // The first `count` characters of `text` (fewer when its NUL comes first).
    HashString(const char* text, uint32_t count)
        : mItem(CHStrMgr::Holder().GetItem(text, count, Tag::kCaseSensitive)) {
        ++mItem->mCount;
    }
    // Takes a reference on an item of this flavour (for example a Concat result);
    // null gives the null item.
    explicit HashString(TItem* item)
        : mItem(item != nullptr ? item : CHStrMgr::Holder().GetNullItem(Tag::kCaseSensitive)) {
        ++mItem->mCount;
    }
    HashString(const HashString& other) : mItem(other.mItem) {
        if (mItem != nullptr) {
            ++mItem->mCount;
        }
    }
    ~HashString() { CHStrMgr::Holder().RemoveRef(mItem); }

    HashString& operator=(const HashString& other) {
        Assign(other.mItem);
        return *this;
    }
    // A case-insensitive handle assigned from a case-sensitive one takes that
    // item's representative.
    template <class T = Tag, std::enable_if_t<!T::kCaseSensitive, int> = 0>
    HashString& operator=(const HashString<CHStrMgrCS>& other) {
        TItem* item = other.GetItem();
        Assign(item != nullptr ? item->mRepresentative : nullptr);
        return *this;
    }

    const char* GetText() const { return mItem != nullptr ? mItem->mText : ""; }
    uint32_t GetLength() const { return mItem != nullptr ? mItem->mLength : 0u; }
    TItem* GetItem() const { return mItem; }
    bool IsEmpty() const { return GetLength() == 0; }

    bool operator==(const HashString& other) const { return mItem == other.mItem; }
    bool operator!=(const HashString& other) const { return mItem != other.mItem; }
    // Order of the items' addresses: stable for the items' lifetime, not alphabetical.
    bool operator<(const HashString& other) const {
        return reinterpret_cast<uintptr_t>(mItem) < reinterpret_cast<uintptr_t>(other.mItem);
    }

protected:
    void Assign(TItem* item) {
        if (item == mItem) {
            return;
        }
        CHStrMgr::Holder().RemoveRef(mItem);
        mItem = item;
        if (mItem != nullptr) {
            ++mItem->mCount;
        }
    }

    TItem* mItem;
};

}  // namespace krt
}  // namespace vdl
