/*
 * Checks the CompressZeros bit stream, in which a zero byte takes a single 0 bit and any other
 * byte a 1 bit followed by its eight bits, highest first. ReferencePack builds that stream one bit
 * at a time, while Pack runs Measure and then Compress into a buffer with guard bytes. The tests
 * compare the two on fixed and random rows and read single values back by index with GetByte.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "utils/CompressZeros.h"

using vdl::GR4::CompressZeros;

namespace {

// Independent packer: the stream as a list of bits, then bytes.
std::vector<uint8_t> ReferencePack(const std::vector<uint8_t>& in) {
    std::vector<int> bits;
    for (uint8_t v : in) {
        bits.push_back(v != 0);
        if (v != 0) {
            for (int b = 7; b >= 0; --b) bits.push_back((v >> b) & 1);
        }
    }
    // Dividing and adding one leaves at least one unused bit: 8 flag bits take 2 bytes, and empty
    // input still takes 1.
    std::vector<uint8_t> out(bits.size() / 8 + 1, 0);
    for (size_t i = 0; i < bits.size(); ++i) {
        if (bits[i]) out[i / 8] = uint8_t(out[i / 8] | (0x80 >> (i % 8)));
    }
    return out;
}

std::vector<uint8_t> Pack(const std::vector<uint8_t>& in) {
    const uint32_t size = CompressZeros::Measure(in.data(), uint32_t(in.size()));
    std::vector<uint8_t> out(size + 4, 0xAA);  // guard bytes past the end
    uint8_t* end = CompressZeros::Compress(out.data(), in.data(), uint32_t(in.size()));
    EXPECT_EQ(end, out.data() + size) << "Compress returns just past the Measure bytes";
    for (size_t i = size; i < out.size(); ++i) EXPECT_EQ(out[i], 0xAA) << "wrote past the packed size";
    out.resize(size);
    return out;
}

}  // namespace

TEST(CompressZeros, PacksTheDocumentedExamples) {
    struct Case {
        std::vector<uint8_t> in;
        std::vector<uint8_t> packed;
    };
    const Case cases[] = {
        {{}, {0x00}},
        {{0, 5, 0}, {0x41, 0x40}},
        {std::vector<uint8_t>(7, 0), {0x00}},
        {std::vector<uint8_t>(8, 0), {0x00, 0x00}},  // whole bytes get one more
        {{0xFF}, {0xFF, 0x80}},
        {{0, 0, 0, 0, 0, 0, 0, 0x81}, {0x01, 0x81, 0x00}},  // flag at bit 0, value in the next byte
        {{0x80, 0x01}, {0xC0, 0x40, 0x40}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pack(c.in), c.packed) << "input of " << c.in.size() << " bytes";
        EXPECT_EQ(ReferencePack(c.in), c.packed) << "the reference agrees";
    }
}

TEST(CompressZeros, GetByteReadsAValueAcrossTwoBytes) {
    // Seven zeros use stream bits 0 to 6, so index 7 has its flag in bit 7 and its value in byte
    // 1. Indices 8 and 9 have their flags in bits 16 and 17, which puts 0x7E in bits 18 to 25,
    // across bytes 2 and 3.
    const std::vector<uint8_t> in = {0, 0, 0, 0, 0, 0, 0, 0xC3, 0, 0x7E};
    const std::vector<uint8_t> packed = Pack(in);
    EXPECT_EQ(CompressZeros::GetByte(packed.data(), 7), 0xC3) << "flag at bit 0 of byte 0: the whole next byte";
    EXPECT_EQ(CompressZeros::GetByte(packed.data(), 8), 0);
    EXPECT_EQ(CompressZeros::GetByte(packed.data(), 9), 0x7E);
}

TEST(CompressZeros, RoundTripsRandomSparseRows) {
    std::mt19937 rng(42);
    for (int round = 0; round < 400; ++round) {
        const uint32_t length = rng() % 700;
        const uint32_t density = rng() % 101;  // percent of non-zero bytes
        std::vector<uint8_t> row(length);
        // The value drawn is 1 to 255, so density alone decides how many zeros a row has.
        for (uint8_t& v : row) v = (rng() % 100) < density ? uint8_t(1 + rng() % 255) : 0;
        const std::vector<uint8_t> packed = Pack(row);
        ASSERT_EQ(packed, ReferencePack(row)) << "round " << round;
        for (uint32_t i = 0; i < length; ++i) {
            ASSERT_EQ(CompressZeros::GetByte(packed.data(), i), row[i]) << "round " << round << " index " << i;
        }
    }
}
