#include <gtest/gtest.h>

#include <string>

#include "krt/dbg/Debug.h"
#include "krt/dbg/Notify.h"
#include "sal/dbg/OnNotify.h"
#include "vdltest/NotifyCapture.h"

using namespace vdl::krt::dbg;

TEST(OnNotify, NullFormatGivesAssertionFailed) {
    vdltest::NotifyCapture capture;
    OnNotify(nullptr, 0, 1, LIB_KRT, "file.cpp", 12, "x != 0", nullptr);
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Reports()[0].message, "Assertion failed!");
    EXPECT_EQ(capture.Reports()[0].libraryCode, 0x101u);
    EXPECT_EQ(capture.Reports()[0].line, 12);
    EXPECT_EQ(capture.Reports()[0].expression, "x != 0");
}

TEST(OnNotify, LongMessagesAreCutTo1023Characters) {
    vdltest::NotifyCapture capture;
    const std::string longText(2000, 'm');
    OnNotify(nullptr, 0, 1, LIB_SAL, "f", 1, "e", "%s", longText.c_str());
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Reports()[0].message, std::string(1023, 'm'));
}

TEST(OnNotify, NullCallbackDoesNothing) {
    NotifyCallback previous = SetNotifyCallback(nullptr);
    OnNotify(nullptr, 0, 1, LIB_KRT, "f", 1, "e", "%s", "ignored");
    EXPECT_EQ(SetNotifyCallback(previous), nullptr);
}

TEST(OnNotify, DefaultCallbackIsTheSilentOne) {
    NotifyCallback current = SetNotifyCallback(nullptr);
    SetNotifyCallback(current);
    // Outside any capture the installed callback is the platform default.
    EXPECT_EQ(current, &vdl::sal::dbg::sDefaultNotifyCallback);
}

static bool* sSilencedSite = nullptr;
static void SilenceSite(bool* ignoreAll, int, int, unsigned, const char*, int, const char*,
                        const char*) {
    *ignoreAll = true;
    sSilencedSite = ignoreAll;
}

TEST(AssertMacro, ASiteCanBeSilencedAndExecutionContinues) {
    NotifyCallback previous = SetNotifyCallback(&SilenceSite);
    int reached = 0;
    for (int i = 0; i < 3; ++i) {
        VDL_ASSERT_MSG(LIB_DTL, i < 0, "value %d", i);
        ++reached;
    }
    SetNotifyCallback(previous);
    EXPECT_EQ(reached, 3);
    ASSERT_NE(sSilencedSite, nullptr);

    vdltest::NotifyCapture capture;
    for (int i = 0; i < 3; ++i) {
        VDL_ASSERT_MSG(LIB_DTL, i < 0, "value %d", i);
    }
    EXPECT_EQ(capture.Count(), 3u) << "another site is not silenced by the first";
    EXPECT_EQ(capture.Reports()[2].message, "value 2");
}

TEST(GuiDebug, SecondObjectReplacesTheFirst) {
    EXPECT_EQ(GetFirstGuiDebugObj(), nullptr);
    auto* first = reinterpret_cast<IGuiDebugObj*>(0x10);
    auto* second = reinterpret_cast<IGuiDebugObj*>(0x20);
    AddGuiDebug(first);
    AddGuiDebug(second);
    EXPECT_EQ(GetFirstGuiDebugObj(), second);
    AddGuiDebug(nullptr);
}
