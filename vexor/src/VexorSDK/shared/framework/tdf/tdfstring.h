// Bounded record strings. A string of capacity N holds at most N - 1
// characters; it allocates its whole capacity on its first non-empty text, or
// lives in storage it does not own (a record's text table, a decoder's payload)
// and must not outlive that storage.
#pragma once

#include "VexorSDK/allocator.h"

#include <cstdint>

namespace Vexor {

class TdfStringBase {
public:
    virtual ~TdfStringBase() { release(); }
    // Capacity in bytes, terminator included.
    virtual uint32_t getMaxLength() const = 0;

    // Stores the text cut to N - 1 characters; false when it was cut.
    bool set(const char* text, uint32_t length);
    bool set(const char* text);
    const char* c_str() const { return mText ? mText : ""; }
    operator const char*() const { return c_str(); }
    uint32_t length() const;
    bool isSet() const { return mText != nullptr; }
    bool isOwned() const { return mOwned; }
    bool isFullCapacity() const { return mFullCapacity; }
    MemoryGroupId getMemGroupId() const { return mMemGroupId; }

    void release();
    // Makes the string refer to text it does not own; returns the first byte
    // after the space the string takes there.
    char* assignBuffer(char* buffer, bool fullCapacity);
    char* copyToBuffer(const char* text, char* buffer, bool fullCapacity);
    // copyToBuffer of a text of `length` characters, already cut to N - 1.
    char* copyToBuffer(const char* text, uint32_t length, char* buffer, bool fullCapacity);
    // assignBuffer of a terminated text that takes its own length: nothing is measured.
    void referTo(char* text) {
        if (mOwned)
            release();
        mText = text;
        mOwned = false;
        mFullCapacity = false;
    }

    bool operator<(const TdfStringBase& other) const;
    // Trades text and flags with another string of the same capacity (groups stay).
    void swapStorage(TdfStringBase& other);

protected:
    explicit TdfStringBase(MemoryGroupId memGroupId) : mMemGroupId(memGroupId) {}
    // The copy owns length + 1 bytes in the given group.
    TdfStringBase(const TdfStringBase& other, MemoryGroupId memGroupId);
    void assign(const TdfStringBase& other);

private:
    char* mText = nullptr;
    MemoryGroupId mMemGroupId;
    bool mOwned = false;
    bool mFullCapacity = false;
};

template <uint32_t N>
class TdfString : public TdfStringBase {
public:
    static_assert(N > 0, "a string needs room for its terminator");
    enum : uint32_t { kMaxLength = N };

    TdfString() : TdfStringBase(MEM_GROUP_FRAMEWORK_TEMP) {}
    explicit TdfString(MemoryGroupId memGroupId) : TdfStringBase(memGroupId) {}
    TdfString(const char* defaultValue, MemoryGroupId memGroupId) : TdfStringBase(memGroupId) {
        if (defaultValue && *defaultValue)
            set(defaultValue);
    }
    TdfString(const TdfString& other) : TdfStringBase(other, MEM_GROUP_FRAMEWORK_TEMP) {}
    TdfString& operator=(const TdfString& other) {
        assign(other);
        return *this;
    }
    TdfString& operator=(const char* text) {
        set(text);
        return *this;
    }
    uint32_t getMaxLength() const override { return N; }
};

// Orders by the texts with only A to Z folded to lower case; unset is "".
struct TdfStringCompareIgnoreCase {
    bool operator()(const TdfStringBase& first, const TdfStringBase& second) const;
};

}  // namespace Vexor
