// The typed readers against one compiled text resource: every row names a key
// of the resource (or a missing one) and what the reader must give for it.
#include "VdlExt/util/ResReaders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "GuiResFixture.h"
#include "res/CResLock.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using TValues = std::vector<float>;

// Little-endian hex of 32-bit floats, for binary arrays.
std::string Hex(const TValues& values) {
    std::string out;
    char byte[4];
    for (float v : values) {
        unsigned char bytes[4];
        std::memcpy(bytes, &v, 4);
        for (unsigned char b : bytes) {
            std::snprintf(byte, sizeof byte, "%02x", b);
            out += byte;
        }
    }
    return out;
}

const std::string& ReaderText() {
    static const std::string text =
        "{ .id_true true .id_other yes .real_zero 0.0 .real_half 0.5 .uint_zero 0 .real_3_9 3.9 "
        ".real_neg -2.0 .int_neg -1 .real_huge 5000000000.0 .uint_7 7 .text \"text\" .file @\"maps/a.bin\" "
        ".two [ 1 2 ] .mixed [ 1 true \"text\" ] .three [ 4 +5 6.5 ] .packed3 [! 4 " +
        Hex({1.5f, 2.5f, 3.5f}) + " ] .packed12 [! 12 " + Hex({7, 8, 9}) + " ] .vec3 < 1.0 -2.0 3.0 > .uvec3 < 1 2 3 > .packed8x2 [! 8 " +
        Hex({1, 2, 3, 4}) + " ] .dict3 [ .a 1 .b 2 .c 3 ] .refs [ >[ uint_7 ] >[ id_true ] 2.0 ] "
        ".quat [ 0 0 0 2 ] .quat_zero [ 0 0 0 0 ] .quat16 [! 16 " + Hex({0, 3, 0, 4}) + " ] "
        ".box_width [ .Width 2.0 ] .box_all { .height true .width 3 .length 4.5 } .number 5 "
        ".mat_rows [ [ 1 2 3 4 ] NULL [ 9 10 11 12 ] ] .mat_bad_row [ [ 1 2 3 4 ] [ 1 2 ] [ 9 10 11 12 ] ] "
        ".mat_packed [! 4 " + Hex({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) + " ] .mat_packed48 [! 48 " +
        Hex({12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}) + " ] .mat_two [ [ 1 2 3 4 ] [ 1 2 3 4 ] ] "
        ".vec_list [ [ 1 2 3 ] [ 4 5 6 ] < 7.0 8.0 9.0 > ] .vec_packed [! 12 " + Hex({1, 2, 3, 4, 5, 6}) + " ] }";
    return text;
}

struct ReaderCase {
    const char* key;  // absent from the resource for the missing-node rows
    std::function<TValues(const res::CResLock&)> read;
    TValues expected;
};

const GVec3<float> kDefault3(-7.0f, -8.0f, -9.0f);
const GMat3x4<float> kDefaultMat = [] {
    GMat3x4<float> m;
    for (int i = 0; i < 12; ++i) m.m[i] = float(100 + i);
    return m;
}();

TValues Real(const res::CResLock& l) { return {ReadReal(l, -1.0f)}; }
TValues Uint(const res::CResLock& l) { return {float(ReadUint32(l, 77u))}; }
TValues UintBits(const res::CResLock& l) {
    const uint32_t v = ReadUint32(l, 77u);
    return {float(v >> 16), float(v & 0xFFFFu)};
}
TValues Bool(const res::CResLock& l) { return {ReadBool(l, true) ? 1.0f : 0.0f}; }
TValues Vec3(const res::CResLock& l) {
    const GVec3<float> v = ReadVec3(l, kDefault3);
    return {v.x, v.y, v.z};
}
TValues Quat(const res::CResLock& l) {
    const numeric::TQuaternion<float> q = ReadQuat(l, numeric::TQuaternion<float>(0, 0, 0, 5));
    return {q.x, q.y, q.z, q.w};
}
TValues Box(const res::CResLock& l) {
    const GVec3<float> v = ReadBoxSize(l, kDefault3);
    return {v.x, v.y, v.z};
}
TValues Mat(const res::CResLock& l) {
    const GMat3x4<float> m = ReadMat3x4(l, kDefaultMat);
    return TValues(m.m, m.m + 12);
}
TValues VecArray(const res::CResLock& l) {
    dtl::vector<GVec3<float>> out;
    out.push_back(GVec3<float>(-1, -1, -1));
    ReadVec3Array(l, out);
    TValues values;
    for (const GVec3<float>& v : out) values.insert(values.end(), {v.x, v.y, v.z});
    return values;
}


}  // namespace

TEST(ResReaders, CompiledResourceCases) {
    guitest::TextRes resource(ReaderText());
    ASSERT_TRUE(resource.Ok());
    const res::CResLock root = resource.Root();
    const TValues defaultMat(kDefaultMat.m, kDefaultMat.m + 12);
    const ReaderCase cases[] = {
        // Missing nodes give every default; the vector list stays as it was.
        {"missing", Real, {-1.0f}},
        {"missing", Uint, {77.0f}},
        {"missing", Bool, {1.0f}},
        {"missing", Vec3, {-7, -8, -9}},
        {"missing", Quat, {0, 0, 0, 5}},
        {"missing", Box, {-7, -8, -9}},
        {"missing", Mat, defaultMat},
        {"missing", VecArray, {-1, -1, -1}},
        // The identifier "true" is a number; other identifiers are zero.
        {"id_true", Real, {1.0f}},
        {"id_true", Uint, {1.0f}},
        {"id_true", Bool, {1.0f}},
        {"id_other", Real, {0.0f}},
        {"id_other", Uint, {0.0f}},
        {"id_other", Bool, {0.0f}},
        // Booleans from stored bits.
        {"real_zero", Bool, {0.0f}},
        {"real_half", Bool, {1.0f}},
        {"uint_zero", Bool, {0.0f}},
        // Unsigned conversions: truncation, saturation, wrapping of signed.
        {"real_3_9", Uint, {3.0f}},
        {"real_neg", Uint, {0.0f}},
        {"int_neg", UintBits, {65535.0f, 65535.0f}},
        {"real_huge", UintBits, {65535.0f, 65535.0f}},
        {"int_neg", Real, {-1.0f}},
        {"text", Real, {-1.0f}},
        {"text", Uint, {77.0f}},
        // Vector forms.
        {"two", Vec3, {-7, -8, -9}},
        {"mixed", Vec3, {1, 1, -9}},
        {"three", Vec3, {4, 5, 6.5f}},
        {"packed3", Vec3, {1.5f, 2.5f, 3.5f}},
        {"packed12", Vec3, {7, 8, 9}},
        {"vec3", Vec3, {1, -2, 3}},
        {"uvec3", Vec3, {-7, -8, -9}},
        {"packed8x2", Vec3, {-7, -8, -9}},
        {"dict3", Vec3, {-7, -8, -9}},
        {"uint_7", Vec3, {-7, -8, -9}},
        {"refs", Vec3, {7, 1, 2}},
        // Quaternions are normalised only when read.
        {"quat", Quat, {0, 0, 0, 1}},
        {"quat16", Quat, {0, 0.6f, 0, 0.8f}},
        {"quat_zero", Quat, {0, 0, 0, 5}},
        {"uint_7", Quat, {0, 0, 0, 5}},
        // Box sizes: absent keys are 1, a non-dictionary (1, 1, 1).
        {"box_width", Box, {2, 1, 1}},
        {"box_all", Box, {3, 4.5f, 1}},
        {"number", Box, {1, 1, 1}},
        // Matrices: a missing or malformed row keeps the default's row.
        {"mat_rows", Mat, {1, 2, 3, 4, 104, 105, 106, 107, 9, 10, 11, 12}},
        {"mat_bad_row", Mat, {1, 2, 3, 4, 104, 105, 106, 107, 9, 10, 11, 12}},
        {"mat_packed", Mat, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"mat_packed48", Mat, {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
        {"mat_two", Mat, defaultMat},
        {"packed3", Mat, defaultMat},
        // Vector lists append after what is there.
        {"packed8x2", VecArray, {-1, -1, -1}},
        {"vec_list", VecArray, {-1, -1, -1, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"vec_packed", VecArray, {-1, -1, -1, 1, 2, 3, 4, 5, 6}},
        {"number", VecArray, {-1, -1, -1}},
    };
    for (const ReaderCase& c : cases) {
        const res::CResLock node = root(guitest::TStr(c.key));
        EXPECT_EQ(c.read(node), c.expected) << "key " << c.key;
    }
}

TEST(ResReaders, IdentifiersAndFilesKeepTheirKind) {
    guitest::TextRes resource(ReaderText());
    const res::CResLock root = resource.Root();
    const TResStrId def("fallback");
    EXPECT_EQ(ReadStrId(root(guitest::TStr("id_other")), def), TResStrId("YES"));
    EXPECT_EQ(ReadStrId(root(guitest::TStr("text")), def), def) << "a string is no identifier";
    EXPECT_EQ(ReadStrId(res::CResLock(), def), def);
    const resFileId defFile("none.bin");
    EXPECT_TRUE(ReadResFileId(root(guitest::TStr("file")), defFile) == resFileId("maps/a.bin"));
    EXPECT_TRUE(ReadResFileId(root(guitest::TStr("text")), defFile) == defFile) << "a string is no file reference";
}

TEST(ResReaders, TwoAndFourComponentVectors) {
    guitest::TextRes resource("{ .v2 [ 1 true ] .v4 [ 1 2 3 4 ] .p2 [! 8 " + Hex({5, 6}) + " ] .v3 [ 1 2 3 ] }");
    const res::CResLock root = resource.Root();
    const GVec2<float> d2(-1, -2);
    const GVec4<float> d4(-1, -2, -3, -4);
    EXPECT_EQ(ReadVec2(root(guitest::TStr("v2")), d2), GVec2<float>(1, 1));
    EXPECT_EQ(ReadVec2(root(guitest::TStr("p2")), d2), GVec2<float>(5, 6));
    EXPECT_EQ(ReadVec2(root(guitest::TStr("v3")), d2), d2) << "three elements are no 2-vector";
    EXPECT_EQ(ReadVec4(root(guitest::TStr("v4")), d4), GVec4<float>(1, 2, 3, 4));
    EXPECT_EQ(ReadVec4(root(guitest::TStr("v3")), d4), d4);
}
