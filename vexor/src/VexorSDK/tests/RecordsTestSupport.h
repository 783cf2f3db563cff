// Allocators that count what the SDK takes and gives back, and helpers for
// byte fixtures written by hand.
#pragma once

#include "VexorSDK/allocator.h"
#include "VexorSDK/shared/framework/tdf/tdf.h"
#include "VexorSDK/shared/framework/util/rawbuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace VexorTest {

// Counts allocations and frees by block; remembers the flags of each Alloc.
class CountingAllocator : public QX::Allocator::ICoreAllocator {
public:
    void* Alloc(uint32_t size, const char*, uint32_t flags) override {
        if (mFailAfter >= 0 && mAllocs >= mFailAfter)
            return nullptr;
        void* block = malloc(size ? size : 1);
        ++mAllocs;
        mBytes += size;
        mLive[block] = size;
        mFlags.push_back(flags);
        return block;
    }
    void* Alloc(uint32_t size, const char* name, uint32_t flags, uint32_t, uint32_t) override {
        return Alloc(size, name, flags);
    }
    void Free(void* block, uint32_t size) override {
        if (!block)
            return;
        auto it = mLive.find(block);
        if (it == mLive.end()) {
            ++mBadFrees;
            return;
        }
        if (size == 0)
            ++mUnsizedFrees;
        else if (size != it->second)
            ++mMisSizedFrees;
        mLive.erase(it);
        ++mFrees;
        free(block);
    }
    size_t live() const { return mLive.size(); }

    int mAllocs = 0;
    int mFrees = 0;
    int mBadFrees = 0;
    // Frees that named no size, and frees that named another than the block's.
    int mUnsizedFrees = 0;
    int mMisSizedFrees = 0;
    int mFailAfter = -1;
    uint64_t mBytes = 0;
    std::vector<uint32_t> mFlags;
    std::map<void*, uint32_t> mLive;
};

// Installs an allocator as the default for the test's lifetime and clears
// every group afterwards.
class ScopedDefaultAllocator {
public:
    explicit ScopedDefaultAllocator(QX::Allocator::ICoreAllocator* allocator) {
        clearAll();
        Vexor::Allocator::setAllocator(allocator);
    }
    ~ScopedDefaultAllocator() { clearAll(); }
    static void clearAll() {
        for (uint32_t i = 0; i <= Vexor::MEM_GROUP_MAX; ++i)
            Vexor::Allocator::msAllocator[i] = nullptr;
        Vexor::Allocator::msDefaultAllocator = nullptr;
    }
};

// Bytes from a text of hexadecimal pairs; spaces are ignored.
inline std::vector<uint8_t> hexBytes(const std::string& text) {
    std::vector<uint8_t> bytes;
    std::string digits;
    for (char c : text) {
        if (c != ' ' && c != '\n')
            digits += c;
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline std::string hexText(const uint8_t* bytes, size_t count) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i)
            text += ' ';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// Calls `check` for every record class of the registries, each under a trace
// of its name; returns how many there were.
template <size_t N, typename Check>
uint32_t forEachRecord(const Vexor::TdfRecordInfo* (*const (&registries)[N])(uint32_t&), Check check) {
    uint32_t records = 0;
    for (auto registry : registries) {
        uint32_t count = 0;
        const Vexor::TdfRecordInfo* infos = registry(count);
        for (uint32_t i = 0; i < count; ++i) {
            SCOPED_TRACE(infos[i].name);
            check(infos[i]);
            ++records;
        }
    }
    return records;
}

}  // namespace VexorTest
