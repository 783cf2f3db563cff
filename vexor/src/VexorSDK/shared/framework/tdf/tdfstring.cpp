#include "VexorSDK/shared/framework/tdf/tdfstring.h"

#include "VexorSDK/shared/framework/util/vexorstring.h"

#include <cstring>

namespace Vexor {

TdfStringBase::TdfStringBase(const TdfStringBase& other, MemoryGroupId memGroupId) : mMemGroupId(memGroupId) {
    uint32_t length = other.length();
    if (length == 0)
        return;
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(memGroupId);
    char* copy = allocator ? static_cast<char*>(allocator->Alloc(length + 1, nullptr, allocationFlags(memGroupId)))
                           : nullptr;
    if (!copy)
        return;
    memcpy(copy, other.mText, length);
    copy[length] = 0;
    mText = copy;
    mOwned = true;
}

void TdfStringBase::assign(const TdfStringBase& other) {
    if (this != &other)
        set(other.mText, other.length());
}

uint32_t TdfStringBase::length() const {
    return mText ? static_cast<uint32_t>(strlen(mText)) : 0;
}

bool TdfStringBase::set(const char* text) {
    return set(text, text ? static_cast<uint32_t>(strnlen(text, UINT32_MAX - 1)) : 0);
}

bool TdfStringBase::set(const char* text, uint32_t length) {
    if (!text || length == 0) {
        // Storage that is neither ours nor sized for us is never written.
        if (mText && (mOwned || mFullCapacity))
            mText[0] = 0;
        else if (mText)
            mText = nullptr;
        return true;
    }
    uint32_t capacity = getMaxLength();
    bool result = true;
    if (length > capacity - 1) {
        length = capacity - 1;
        result = false;
    }
    if (!mFullCapacity) {
        release();
        QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(mMemGroupId);
        char* buffer =
            allocator ? static_cast<char*>(allocator->Alloc(capacity, nullptr, allocationFlags(mMemGroupId))) : nullptr;
        if (!buffer)
            return false;
        mText = buffer;
        mOwned = true;
        mFullCapacity = true;
    }
    memmove(mText, text, length);
    mText[length] = 0;
    return result;
}

void TdfStringBase::release() {
    if (mOwned && mText)
        Allocator::getAllocator(mMemGroupId)->Free(mText, 0);
    mText = nullptr;
    mOwned = false;
    mFullCapacity = false;
}

char* TdfStringBase::assignBuffer(char* buffer, bool fullCapacity) {
    release();
    mText = buffer;
    mFullCapacity = fullCapacity;
    return fullCapacity ? buffer + getMaxLength() : buffer + strlen(buffer) + 1;
}

char* TdfStringBase::copyToBuffer(const char* text, char* buffer, bool fullCapacity) {
    const uint32_t capacity = getMaxLength();
    size_t length = text ? strlen(text) : 0;
    // Every copy holds at most N - 1 characters: a full-capacity place is exactly N bytes.
    if (length > capacity - 1)
        length = capacity - 1;
    return copyToBuffer(text, static_cast<uint32_t>(length), buffer, fullCapacity);
}

char* TdfStringBase::copyToBuffer(const char* text, uint32_t length, char* buffer, bool fullCapacity) {
    if (length)
        memmove(buffer, text, length);
    buffer[length] = 0;
    if (mOwned)
        release();
    mText = buffer;
    mOwned = false;
    mFullCapacity = fullCapacity;
    return fullCapacity ? buffer + getMaxLength() : buffer + length + 1;
}

bool TdfStringBase::operator<(const TdfStringBase& other) const {
    return vexor_strcmp(c_str(), other.c_str()) < 0;
}

void TdfStringBase::swapStorage(TdfStringBase& other) {
    // Owned buffers travel with their group so that each is freed where it came from.
    char* text = mText;
    bool owned = mOwned;
    bool full = mFullCapacity;
    MemoryGroupId group = mMemGroupId;
    mText = other.mText;
    mOwned = other.mOwned;
    mFullCapacity = other.mFullCapacity;
    mMemGroupId = other.mMemGroupId;
    other.mText = text;
    other.mOwned = owned;
    other.mFullCapacity = full;
    other.mMemGroupId = group;
}

bool TdfStringCompareIgnoreCase::operator()(const TdfStringBase& first, const TdfStringBase& second) const {
    return vexor_stricmp(first.c_str(), second.c_str()) < 0;
}

}  // namespace Vexor

namespace Vexor {
namespace TdfMember {

void swapStrings(TdfStringBase& a, TdfStringBase& b) {
    a.swapStorage(b);
}

}  // namespace TdfMember
}  // namespace Vexor
