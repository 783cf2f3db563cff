/*
 * Pins the fixed results of the process and environment functions, which report failure or nothing
 * found, except that the shell command returns 0. The second part tests the registry of
 * reference-counted nodes keyed by id, where lookups and registrations add references and the last
 * release unlinks the node.
 */
#include "QXStdC/Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "QXStdC/OSGlobal.h"

using namespace QX::StdC;

TEST(Process, StubsHaveFixedResults) {
    const char* args[] = {"x", nullptr};
    EXPECT_EQ(Spawn("/bin/true", args, true), -1);
    EXPECT_EQ(Spawn(u"/bin/true", nullptr, false), -1);
    EXPECT_EQ(ExecuteShellCommand("touch /tmp/never"), 0);
    EXPECT_FALSE(OpenFile("/etc/passwd"));
    // The marker text tells an untouched buffer from an emptied one; the 16-bit form further down
    // does write a terminator.
    char buf[8] = "zzz";
    EXPECT_EQ(GetEnvironmentVar("PATH", buf, sizeof buf), 0u);
    EXPECT_STREQ(buf, "zzz") << "the 8-bit form writes nothing";
    char16_t wbuf[8] = u"zzz";
    EXPECT_EQ(GetEnvironmentVar(u"PATH", wbuf, 8), 0u);
    EXPECT_EQ(wbuf[0], 0);
    EXPECT_EQ(GetEnvironmentVar(u"PATH", static_cast<char16_t*>(nullptr), 8), 0u);
    EXPECT_FALSE(SetEnvironmentVar("QXSTDC_TEST", "1"));
    // Asks the C library directly, to show that the refused call left the real environment alone.
    EXPECT_EQ(getenv("QXSTDC_TEST"), nullptr);
    EXPECT_EQ(GetCurrentProcessPath(buf), 0u);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(GetCurrentProcessDirectory(static_cast<char16_t*>(nullptr)), 0u);
}

TEST(Process, SearchEnvironmentPathKeepsWhatFitsIn259Bytes) {
    // 100 two-byte characters (200 UTF-8 bytes) and 30 three-byte ones (90
    // bytes): only 19 of the latter fit in the 259 bytes left.
    std::u16string path(100, u'\u00E9');
    // 259 - 200 = 59 bytes remain, and 59 / 3 gives 19 whole characters, so 257 bytes are used and
    // no character is split.
    path += std::u16string(30, u'\u20AC');
    char16_t buf[260] = {};
    std::copy(path.begin(), path.end(), buf);
    // The buffer is both input and output: it is rewritten with the shortened text although the
    // call returns false.
    EXPECT_FALSE(SearchEnvironmentPath(u"file", buf));
    EXPECT_EQ(std::u16string(buf), std::u16string(100, u'\u00E9') + std::u16string(19, u'\u20AC'));
}

namespace {
OSGlobalNode gFactoryNode;
OSGlobalNode* MakeNode() { return &gFactoryNode; }
OSGlobalNode* MakeNothing() { return nullptr; }
}  // namespace

TEST(OSGlobal, RegistryCountsReferences) {
    const uint32_t id = 0x51A7E001;
    EXPECT_EQ(GetOSGlobal(id, nullptr), nullptr);
    // A factory that returns null registers nothing, so the id is still free for the next call.
    EXPECT_EQ(GetOSGlobal(id, &MakeNothing), nullptr);
    OSGlobalNode* a = GetOSGlobal(id, &MakeNode);
    ASSERT_EQ(a, &gFactoryNode);
    EXPECT_EQ(GetOSGlobal(id, nullptr), a);
    // One reference comes from the call that created the entry and one from the lookup after it,
    // so two releases are needed.
    EXPECT_EQ(a->mnRefCount, 2);
    EXPECT_EQ(a->mOSGlobalID, id);
    OSGlobalNode other;
    EXPECT_FALSE(SetOSGlobal(id, &other)) << "id already registered";
    EXPECT_FALSE(ReleaseOSGlobal(a));
    EXPECT_TRUE(ReleaseOSGlobal(a));
    EXPECT_EQ(GetOSGlobal(id, nullptr), nullptr) << "the last release unregisters";

    // These nodes are locals, so both must be released out of the registry before the test ends,
    // or it would keep dangling pointers.
    OSGlobalNode n1, n2;
    EXPECT_TRUE(SetOSGlobal(id, &n1));
    EXPECT_TRUE(SetOSGlobal(id + 1, &n2));
    EXPECT_EQ(GetOSGlobal(id + 1, nullptr), &n2);
    EXPECT_TRUE(ReleaseOSGlobal(&n1));
    EXPECT_EQ(GetOSGlobal(id + 1, nullptr), &n2) << "other nodes stay linked";
    // Three references to drop: one from SetOSGlobal and two from the lookups above, which count
    // even though their result is only compared.
    EXPECT_FALSE(ReleaseOSGlobal(&n2));
    EXPECT_FALSE(ReleaseOSGlobal(&n2));
    EXPECT_TRUE(ReleaseOSGlobal(&n2));
    EXPECT_EQ(GetOSGlobal(id + 1, nullptr), nullptr);
}
