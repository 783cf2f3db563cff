// The writers' trees, binarised and saved as a resource file, decompiled by
// the content compiler to exact text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "utils/GameMath.h"
#include "utils/tests/support/ResWriters.h"
#include "TestPaths.h"
#include "krt/streams/CDynamicMemOutputStream.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/ResFile.h"
#include "vdltest/TempDir.h"

using vdl::GR4::TResKey;
using vdl::res::EditRes;
using vdl::res::EditResRef;

namespace {

class ResWriters : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp runs before each test while the string manager is held outside the fixture, so a
        // later test may find it already running and must not call Init again.
        if (!vdl::krt::CHStrMgr::Holder().IsRunning()) vdl::krt::CHStrMgr::Holder().Init();
    }
    // The decompiled text of the whole resource ("" when it cannot be made).
    std::string Decompiled(const EditRes& edit) {
        vdl::res::CUnmanagedRes res;
        // A step that fails returns its own short message in place of the text. No expected string
        // matches one, so the comparison fails and prints which step broke.
        if (!edit.Binarize(res)) return "binarize failed";
        const std::string binary = mDir.File("out.bin"), text = mDir.File("out.txt");
        vdl::krt::CDynamicMemOutputStream bytes(4096);
        if (!vdl::res::SaveRes(&bytes, res, vdl::res::eCompressionNone, true)) return "save failed";
        std::ofstream(binary, std::ios::binary).write(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize());
        const std::string command = std::string(VDL_RESCC_PATH) + " decompile " + binary + " " + text + " 2>&1";
        if (std::system(command.c_str()) != 0) return "decompile failed";
        std::ifstream in(text);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // gtest builds a new fixture for each test, so every test has its own TempDir object behind
    // the two file names.
    vdltest::TempDir mDir;
};

}  // namespace

// Covers every writer once, in the order the text is expected to list the keys. The reals are
// chosen to be exact in binary, such as 0.25 and 2.5, so no rounding shows in the text.
TEST_F(ResWriters, EveryWriterDecompilesToItsText) {
    EditRes edit;
    EditResRef root = edit.GetRoot();
    vdl::GMat3x4<float> transform = vdl::GMat3x4<float>::Identity();
    // The translation must come out as the last cell of each row: 1, 2 and 3 at the ends of rows
    // 0, 1 and 2. A column-wise writer would put them elsewhere.
    transform.SetTranslation(vdl::GVec3<float>(1, 2, 3));
    vdl::GR4::WriteTMat3x4(root, TResKey("transform"), transform);
    vdl::GR4::WriteBool(root, TResKey("on"), true);
    vdl::GR4::WriteBool(root, TResKey("off"), false);
    // Above 2147483647, the largest signed 32-bit value, so storing the count as signed would
    // change the printed number.
    vdl::GR4::WriteUInt32(root, TResKey("count"), 4000000000u);
    vdl::GR4::WriteTReal(root, TResKey("speed"), 2.5f);
    vdl::GR4::WriteTVec3(root, TResKey("pos"), vdl::GVec3<float>(1.5f, -2, 0.25f));
    vdl::GR4::WriteTVec4(root, TResKey("color"), vdl::GVec4<float>(0, 0.5f, 1, 0.75f));
    // A yaw of zero is the identity rotation, whose only non-zero part is w. The expected 1.0 in
    // last place therefore pins the x y z w order.
    vdl::GR4::WriteTQuat(root, TResKey("rot"), vdl::GR4::Yaw2Quat(0.0f));
    EditResRef nested = vdl::GR4::AddKey(root, TResKey("inner"));
    // This has to stop the test: with an empty reference the next write would do nothing, and the
    // text comparison would only show the loss indirectly.
    ASSERT_FALSE(nested.IsNull()) << "AddKey hands back the new dictionary";
    vdl::GR4::WriteUInt32(nested, TResKey("depth"), 2u);
    EXPECT_EQ(Decompiled(edit),
              "{\r\n"
              "    .transform \r\n"
              "    [\r\n"
              "        [ 1.0 0.0 0.0 1.0 ]\r\n"
              "        [ 0.0 1.0 0.0 2.0 ]\r\n"
              "        [ 0.0 0.0 1.0 3.0 ]\r\n"
              "    ]\r\n"
              "    .on true\r\n"
              "    .off false\r\n"
              "    .count 4000000000\r\n"
              "    .speed 2.5\r\n"
              "    .pos [ 1.5 -2.0 0.25 ]\r\n"
              "    .color [ 0.0 0.5 1.0 0.75 ]\r\n"
              "    .rot [ 0.0 0.0 0.0 1.0 ]\r\n"
              "    .inner \r\n"
              "    {\r\n"
              "        .depth 2\r\n"
              "    }\r\n"
              "}\r\n")
        << "rows of the matrix in order, identifiers for flags, arrays of reals for vectors";
}

// First half: no call on an empty reference may crash or create anything. Second half: a key
// already in the dictionary keeps its first value, whatever kind of value comes later.
TEST_F(ResWriters, EmptyReferencesAndTakenKeysAddNothing) {
    EditResRef empty;
    vdl::GR4::WriteBool(empty, TResKey("a"), true);
    vdl::GR4::WriteTVec3(empty, TResKey("a"), vdl::GVec3<float>());
    vdl::GR4::WriteTMat3x4(empty, TResKey("a"), vdl::GMat3x4<float>());
    EXPECT_TRUE(vdl::GR4::AddKey(empty, TResKey("a")).IsNull());

    EditRes edit;
    EditResRef root = edit.GetRoot();
    vdl::GR4::WriteUInt32(root, TResKey("a"), 1u);
    // The array is built before the pair is refused, so it stays detached and must not show up in
    // the text.
    vdl::GR4::WriteTVec3(root, TResKey("a"), vdl::GVec3<float>(1, 2, 3));
    EXPECT_TRUE(vdl::GR4::AddKey(root, TResKey("A")).IsNull()) << "keys compare without case";
    EXPECT_EQ(Decompiled(edit), "{\r\n    .a 1\r\n}\r\n") << "the first value stays, nothing else is attached";
}
