// Shadow model of the live blocks of an allocator under test: each block's
// address, size and fill byte. Catches overlapping blocks and overwritten data.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <string>

namespace HeapsterTest {

class ShadowBlockModel {
public:
    struct Block {
        size_t mSize;
        unsigned char mFill;
    };

    // Records a new block; fails the test when it overlaps a live one. With
    // writeFill the block's bytes are set to the fill byte.
    ::testing::AssertionResult Add(void* p, size_t size, unsigned char fill, bool writeFill = true) {
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        auto next = mBlocks.lower_bound(a);
        if (next != mBlocks.end() && next->first < a + size) {
            return ::testing::AssertionFailure() << "block " << Hex(a) << "+" << size << " overlaps live block "
                                                 << Hex(next->first);
        }
        if (next != mBlocks.begin()) {
            auto prev = std::prev(next);
            if (prev->first + prev->second.mSize > a) {
                return ::testing::AssertionFailure() << "block " << Hex(a) << " overlaps live block "
                                                     << Hex(prev->first) << "+" << prev->second.mSize;
            }
        }
        mBlocks[a] = Block{size, fill};
        if (writeFill) std::memset(p, fill, size);
        return ::testing::AssertionSuccess();
    }

    // Checks the block's bytes still hold its fill byte.
    ::testing::AssertionResult Check(uintptr_t a) const {
        auto it = mBlocks.find(a);
        if (it == mBlocks.end()) return ::testing::AssertionFailure() << "unknown block " << Hex(a);
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(a);
        for (size_t i = 0; i < it->second.mSize; ++i) {
            if (bytes[i] != it->second.mFill) {
                return ::testing::AssertionFailure() << "block " << Hex(a) << " byte " << i << " is "
                                                     << int(bytes[i]) << ", expected " << int(it->second.mFill);
            }
        }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult CheckAll() const {
        for (const auto& entry : mBlocks) {
            auto r = Check(entry.first);
            if (!r) return r;
        }
        return ::testing::AssertionSuccess();
    }

    void Remove(uintptr_t a) { mBlocks.erase(a); }
    bool Empty() const { return mBlocks.empty(); }
    size_t Count() const { return mBlocks.size(); }
    const std::map<uintptr_t, Block>& Blocks() const { return mBlocks; }
    // The n-th live block (n below Count()).
    uintptr_t Nth(size_t n) const {
        auto it = mBlocks.begin();
        std::advance(it, static_cast<long>(n));
        return it->first;
    }

    static std::string Hex(uintptr_t a) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(a));
        return text;
    }

private:
    std::map<uintptr_t, Block> mBlocks;
};

}  // namespace HeapsterTest
