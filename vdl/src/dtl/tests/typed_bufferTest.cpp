/*
 * Checks typed_buffer, which packs values of different types into one byte block and hands out
 * indices, and the type descriptions that create, destroy and print those values. Counted tracks
 * live objects to show that the buffer owns what it creates.
 */
#include "dtl/typed_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// The live count goes up in both constructors and down in the destructor, so a value moved
// bytewise leaves it unchanged.
struct Counted {
    static int sLive;
    int mValue = 7;
    Counted() { ++sLive; }
    Counted(const Counted& other) : mValue(other.mValue) { ++sLive; }
    Counted& operator=(const Counted&) = default;
    ~Counted() { --sLive; }
};
int Counted::sLive = 0;

// The offsets come out as 0, 8, 16 and 24: the pointer skips 4 bytes after the unsigned int, and
// the double skips 4 after the float.
TEST(typed_buffer, ValuesAreAlignedForTheirTypeAndDefaultConstructed) {
    vdl::dtl::typed_buffer buffer;
    const uint32_t a = buffer.append<unsigned int>();
    const uint32_t b = buffer.append<void*>();
    const uint32_t c = buffer.append<float>();
    const uint32_t d = buffer.append<double>();
    ASSERT_EQ(a, 0u);
    ASSERT_EQ(d, 3u);
    for (uint32_t i = 0; i < buffer.size(); ++i) {
        const auto& e = buffer.at(i);
        // Tests the real address rather than the offset, so the start of the block must be aligned
        // as well.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.value(i)) % e.mType->mAlign, 0u) << "element " << i;
    }
    EXPECT_EQ(buffer.at(b).mOffset, 8u) << "a pointer after a 4-byte value is padded to 8";
    EXPECT_EQ(*static_cast<void**>(buffer.value(b)), nullptr);
    EXPECT_EQ(*buffer.get<float>(c), 0.0f);
    EXPECT_EQ(buffer.get<int>(c), nullptr) << "typed access checks the type";
}

TEST(typed_buffer, OwnsItsValuesAcrossGrowth) {
    Counted::sLive = 0;
    {
        vdl::dtl::typed_buffer buffer;
        // A thousand 4-byte values outgrow the starting block several times. Pointers from get()
        // are therefore fetched anew by index and not kept across an append.
        for (int i = 0; i < 1000; ++i) {
            const uint32_t index = buffer.append<Counted>();
            ASSERT_NE(index, vdl::dtl::typed_buffer::INVALID);
            buffer.get<Counted>(index)->mValue = i;
        }
        EXPECT_EQ(Counted::sLive, 1000);
        EXPECT_EQ(buffer.get<Counted>(999)->mValue, 999) << "values survive the buffer moving";
        EXPECT_EQ(buffer.get<Counted>(0)->mValue, 0);
    }
    EXPECT_EQ(Counted::sLive, 0) << "destroying the buffer destroys every value";
}

TEST(TTypeInfo, TextForms) {
    char buffer[64];
    const float value = 1.23456f;
    EXPECT_STREQ(vdl::dtl::TTypedInfo<float>::Get().ToStr(buffer, sizeof buffer, &value), "1.235");
    const int minusFive = -5;
    EXPECT_STREQ(vdl::dtl::TTypedInfo<int>::Get().ToStr(buffer, sizeof buffer, &minusFive), "-5");
    std::strcpy(buffer, "keep");
    const Counted c;
    // The notice needs 48 bytes with its terminator. With a size of 8 the buffer must keep its old
    // text, not receive a shortened notice.
    vdl::dtl::TTypedInfo<Counted>::Get().ToStr(buffer, 8, &c);
    EXPECT_STREQ(buffer, "keep") << "a notice that does not fit leaves the buffer alone";
    vdl::dtl::TTypedInfo<Counted>::Get().ToStr(buffer, sizeof buffer, &c);
    EXPECT_STREQ(buffer, "vdl::dtl::TToStr not specialized for this type.");
}

}  // namespace
