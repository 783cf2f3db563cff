// Static identifiers: linked at static initialisation, interned when the
// manager starts (the test main starts it before any test runs).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "krt/strings/CHStrMgr.h"
#include "krt/strings/HashString.h"
#include "krt/strings/StaticHashString.h"
#include "vdltest/NotifyCapture.h"

namespace {

using vdl::krt::CHStrMgr;
using vdl::krt::CHStrMgrCS;
using vdl::krt::CHStrMgrNS;
using NString = vdl::krt::HashString<CHStrMgrNS>;
using CString = vdl::krt::HashString<CHStrMgrCS>;
using StaticId = vdl::krt::StaticHashString<CHStrMgrNS>;

// Constructed in this order; the list is walked newest first, so the upper-case
// one is resolved first and its item stands for both.
const StaticId gid_StringsTestPairLower("strings_test_static_pair");
const StaticId gid_StringsTestPairUpper("STRINGS_TEST_STATIC_PAIR");
const StaticId gid_StringsTestSolo("strings_test_static_solo");
const StaticId gid_StringsTestEmpty("");

// Walks the list from the newest identifier and compares addresses, not texts, so two identifiers
// that share an item still count as two entries.
bool StrTestOnList(const StaticId* wanted) {
    for (const StaticId* id = StaticId::sHead(); id != nullptr; id = id->GetNext()) {
        if (id == wanted) {
            return true;
        }
    }
    return false;
}

TEST(StaticHashString, IdentifiersAreInternedWhenTheManagerStarts) {
    // The oldest of the four above: the walk has to pass the other three to reach it, which also
    // checks their links.
    ASSERT_TRUE(StrTestOnList(&gid_StringsTestPairLower));
    EXPECT_NE(gid_StringsTestSolo.GetItem(), CHStrMgr::Holder().GetNullItem(false));
    // This compares pointers, so an equal text at another address would fail.
    EXPECT_EQ(gid_StringsTestSolo.GetText(), gid_StringsTestSolo.GetConstantText())
        << "the constant text is used in place";
    EXPECT_EQ(gid_StringsTestSolo.GetItem()->mStatic, 1u);
    EXPECT_EQ(NString("Strings_Test_Static_Solo"), gid_StringsTestSolo)
        << "run-time interning finds the static item";
    EXPECT_EQ(gid_StringsTestEmpty, NString()) << "the empty text resolves to the null item";
}

TEST(StaticHashString, CaseVariantsShareTheItemResolvedFirst) {
    EXPECT_EQ(gid_StringsTestPairLower, gid_StringsTestPairUpper);
    // Also a pointer comparison: the lower-case identifier reads the upper-case one's own
    // constant, not a copy.
    EXPECT_EQ(gid_StringsTestPairLower.GetText(), gid_StringsTestPairUpper.GetConstantText());
    EXPECT_EQ(gid_StringsTestPairUpper.GetItem()->mCount, 3u) << "its own 1 and one per handle";
}

TEST(StaticHashString, StaticItemsOutliveTheirLastRunTimeHandle) {
    vdl::krt::CHStrMgr::TItem* item = gid_StringsTestSolo.GetItem();
    // Both run-time handles below add to this count, a directly and b through the representative
    // link of its own item, so leaving the block must undo both.
    const uint32_t count = item->mCount;
    {
        NString a("STRINGS_TEST_STATIC_SOLO");
        CString b("Strings_Test_Static_Solo");
        EXPECT_EQ(a.GetItem(), item);
        EXPECT_EQ(b.GetItem()->mRepresentative, item);
    }
    EXPECT_EQ(item->mCount, count);
    // With the run-time handles gone, a new lookup must still find the same record rather than
    // intern a second one.
    EXPECT_EQ(NString("strings_test_static_solo").GetItem(), item);
    EXPECT_TRUE(CHStrMgr::Holder().CheckItems());
}

TEST(StaticHashString, IdentifierConstructedWhileRunningIsInternedAtOnce) {
    // A function-local static is constructed when control first reaches it, here with the manager
    // already running, so there is no later start that could intern it.
    static const StaticId lLate("Strings_Test_Late_Identifier");
    EXPECT_STREQ(lLate.GetText(), "Strings_Test_Late_Identifier");
    EXPECT_EQ(lLate, NString("strings_test_late_identifier"));
    EXPECT_TRUE(StrTestOnList(&lLate));
}

// Runs in a forked child: ending the manager in this process would invalidate
// the handles of every other test.
TEST(StaticHashStringDeathTest, EndThenInitRestartsTheManager) {
    // The fast style forks without running the test program again, so the child inherits the
    // running manager and its items.
    testing::FLAGS_gtest_death_test_style = "fast";
    // The checks are gathered in ok and turned into the exit code, because the parent sees the
    // child's status and not its assertions. std::_Exit ends the child without running static
    // destructors.
    EXPECT_EXIT(
        {
            CHStrMgr& manager = CHStrMgr::Holder();
            bool ok = true;
            {
                NString survivor("strings_test_survivor");
                manager.End();
                ok = !manager.IsRunning() && manager.CountItems() == 2 && manager.CheckItems();
            }  // released after End: ignored, its record is gone
            {
                vdltest::NotifyCapture capture;
                ok = ok && NString("after_end") == NString() &&
                     capture.Contains("not running");
            }
            // Every way in: counted texts and the case-sensitive flavour too.
            const char* range = "after_end_range";
            for (int way = 0; way < 4; ++way) {
                // A fresh capture per round, so the message found below comes from this way in and
                // not from an earlier one.
                vdltest::NotifyCapture capture;
                // 17 and 15 are the full lengths of the counted and the range text, so a null
                // result cannot come from an empty span.
                const bool isNull = way == 0   ? NString("after_end_counted", 17u) == NString()
                                    : way == 1 ? CString("after_end_exact") == CString()
                                    : way == 2 ? CString("after_end_counted", 17u) == CString()
                                               : NString(range, range + 15) == NString();
                ok = ok && isNull && capture.Contains("not running");
            }
            ok = ok && manager.Init() && manager.IsRunning();
            ok = ok && gid_StringsTestPairLower == gid_StringsTestPairUpper &&
                 gid_StringsTestPairUpper.GetItem()->mCount == 3 &&
                 NString("STRINGS_TEST_STATIC_SOLO") == gid_StringsTestSolo &&
                 std::strcmp(NString("after_restart").GetText(), "after_restart") == 0 &&
                 manager.CheckItems();
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
