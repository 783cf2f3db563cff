// The skinning loop bit for bit against cases computed by an independent
// float32 model (fixtures/skinning_cases.py).
#include "gal/SkinVertexPositions.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstring>
#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GalTestSupport.h"

namespace {

// Feeds recorded vertices through the skinning loop and compares each output float by its bits.
// Load reads matrices, vertices and expected results from a text file as integers holding float
// bits, so no decimal conversion can change them. The test interleaves the vertices of a case into
// one buffer with that case's stride and runs the loop over it. It also checks that the output
// ends where it should and that the floating-point control state is unchanged.
struct TVertex {
    unsigned char bones[4];
    uint32_t weights[4];
    uint32_t position[3];
    uint16_t duplicate;
};

// `expected[i]` is the result for `vertices[i]`, so the file must give both in the same order and
// number.
struct TCase {
    std::string name;
    uint32_t stride = 0;
    std::vector<TVertex> vertices;
    std::vector<std::array<uint32_t, 3>> expected;
};

struct TFixture {
    std::vector<vdl::GMat3x4<float>> matrices;
    std::vector<TCase> cases;
};

// Copying the bytes keeps the bit pattern: 3f800000 becomes 1.0.
float FromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The first word of a line selects how the rest is read, and lines with other tags are passed
// over. Lines "v" and "out" belong to the latest "case" line, which must come before them. If the
// file cannot be opened the fixture stays empty, and the test's size checks report it.
TFixture Load() {
    TFixture fixture;
    std::ifstream in(galtest::FixturePath("skinning_cases.txt"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        if (tag == "matrices") {
            int count = 0;
            words >> count;
            // The counter is tested before getline, so the line after the last matrix is left for
            // the outer loop.
            for (int i = 0; i < count && std::getline(in, line); ++i) {
                std::istringstream row(line);
                vdl::GMat3x4<float> m;
                for (float& v : m.m) {
                    uint32_t bits;
                    row >> std::hex >> bits;
                    v = FromBits(bits);
                }
                fixture.matrices.push_back(m);
            }
        } else if (tag == "case") {
            TCase c;
            words >> c.name >> c.stride;
            fixture.cases.push_back(c);
        } else if (tag == "v") {
            TVertex v;
            // Bones go through an unsigned, because extracting into an unsigned char would read
            // one character: "12" would give the code of '1'.
            unsigned b;
            for (unsigned char& bone : v.bones) {
                words >> b;
                bone = static_cast<unsigned char>(b);
            }
            for (uint32_t& w : v.weights) words >> std::hex >> w;
            for (uint32_t& p : v.position) words >> std::hex >> p;
            unsigned dup;
            // The stream is still in hex mode from the weights and positions; without std::dec the
            // text 10 would be read as 16.
            words >> std::dec >> dup;
            v.duplicate = static_cast<uint16_t>(dup);
            fixture.cases.back().vertices.push_back(v);
        } else if (tag == "out") {
            std::array<uint32_t, 3> out;
            for (uint32_t& o : out) words >> std::hex >> o;
            fixture.cases.back().expected.push_back(out);
        }
    }
    return fixture;
}

}  // namespace

TEST(SkinVertexPositions, MatchesTheFloat32ModelBitForBit) {
    const TFixture fixture = Load();
    ASSERT_EQ(fixture.matrices.size(), 8u) << "fixture read";
    ASSERT_EQ(fixture.cases.size(), 7u);
    const unsigned int callerMode = _mm_getcsr();
    for (const TCase& c : fixture.cases) {
        const uint32_t count = static_cast<uint32_t>(c.vertices.size());
        // One interleaved buffer: bones at 0, weights at 4, position at 20.
        std::vector<unsigned char> buffer(size_t(c.stride) * (count + 1), 0xCD);
        std::vector<uint16_t> duplicates;
        bool anyDuplicate = false;
        for (uint32_t i = 0; i < count; ++i) {
            // A vertex takes 20 + 12 = 32 bytes, so the stride must be at least 32. The buffer has
            // one spare stride of filler after the last vertex.
            unsigned char* at = buffer.data() + size_t(c.stride) * i;
            std::memcpy(at, c.vertices[i].bones, 4);
            std::memcpy(at + 4, c.vertices[i].weights, 16);
            std::memcpy(at + 20, c.vertices[i].position, 12);
            duplicates.push_back(c.vertices[i].duplicate);
            // 0xFFFF marks a vertex without a duplicate. If all have it, the loop gets a null
            // pointer in place of the array.
            anyDuplicate |= c.vertices[i].duplicate != 0xFFFF;
        }
        // The three extra words keep their pattern unless the loop writes too far.
        std::vector<uint32_t> output(size_t(count) * 3 + 3, 0xDEADBEEFu);
        SkinVertexPositions(reinterpret_cast<const vdl::GVec4<unsigned char>*>(buffer.data()),
                            reinterpret_cast<const vdl::GVec4<float>*>(buffer.data() + 4), count,
                            reinterpret_cast<float*>(output.data()),
                            reinterpret_cast<const float*>(buffer.data() + 20), fixture.matrices.data(),
                            anyDuplicate ? duplicates.data() : nullptr, c.stride);
        for (uint32_t i = 0; i < count; ++i) {
            for (int k = 0; k < 3; ++k) {
                // Comparing integers tells +0 from -0, which compare equal as floats.
                EXPECT_EQ(output[3 * i + k], c.expected[i][k])
                    << c.name << ": vertex " << i << " component " << k << " got " << FromBits(output[3 * i + k])
                    << " expected " << FromBits(c.expected[i][k]);
            }
        }
        EXPECT_EQ(output[3 * count], 0xDEADBEEFu) << c.name << ": nothing written past the packed output";
        EXPECT_EQ(_mm_getcsr(), callerMode) << c.name << ": the caller's floating-point mode is restored";
    }
}
