// The demo's providers are found under the names the screens use while
// registered, and nowhere once taken back; their content keeps the
// properties the screens rely on.
#include <gtest/gtest.h>

#include <string>

#include "CDemoProviders.h"
#include "VdlExt/gui/CTableView.h"

namespace {

using vdl::driver::CDemoProviders;

TEST(DemoProviders, FoundUnderTheScreensNamesOnlyWhileRegistered) {
    CDemoProviders providers;
    providers.Register();
    ASSERT_NE(vdl::gui::CTableView::FindProvider(vdl::driver::gDemoScoresName), nullptr);
    ASSERT_NE(vdl::gui::FindStatsProvider(vdl::driver::gDemoStatsName), nullptr);
    ASSERT_NE(vdl::gui::IListProvider::GetProvider(vdl::driver::gDemoLevelsName), nullptr);
    ASSERT_NE(vdl::gui::IListProvider::GetProvider(vdl::driver::gDemoTracksName), nullptr);
    providers.Unregister();
    providers.Unregister();  // a second call is harmless
    EXPECT_EQ(vdl::gui::CTableView::FindProvider(vdl::driver::gDemoScoresName), nullptr);
    EXPECT_EQ(vdl::gui::UnregisterStatsProvider(vdl::driver::gDemoStatsName), nullptr);
    EXPECT_EQ(vdl::gui::IListProvider::GetProvider(vdl::driver::gDemoLevelsName), nullptr);
    EXPECT_EQ(vdl::gui::IListProvider::GetProvider(vdl::driver::gDemoTracksName), nullptr);
}

TEST(DemoProviders, DestructionTakesThemBack) {
    {
        CDemoProviders providers;
        providers.Register();
    }
    EXPECT_EQ(vdl::gui::CTableView::FindProvider(vdl::driver::gDemoScoresName), nullptr);
    EXPECT_EQ(vdl::gui::IListProvider::GetProvider(vdl::driver::gDemoLevelsName), nullptr);
}

TEST(DemoProviders, ScoresHaveATitleRowAndMeasuredButtonsRaisingReplay) {
    vdl::driver::CDemoScoresTable table;
    ASSERT_EQ(table.GetTitleRows(), 1u);
    ASSERT_GT(table.GetRowCount(), 1u);
    const uint32_t button = vdl::driver::CDemoScoresTable::kButtonColumn;
    EXPECT_EQ(table.GetColumnType(button), vdl::gui::COLUMN_BUTTON);
    // A table view takes presses on a button column only when it measures it.
    EXPECT_EQ(table.GetColumnWidth(button), 0u);
    for (uint32_t row = 1; row < table.GetRowCount(); ++row) {
        EXPECT_EQ(std::string(table.GetCellText(row, button)), "replay") << "row " << row;
    }
    EXPECT_EQ(std::string(table.GetCellText(table.GetRowCount(), 0)), "") << "rows past the end are empty";
}

TEST(DemoProviders, TracksLockOnlyAnInnerOption) {
    // A tap towards a locked option settles on the nearer unlocked one, a tie
    // going up and wrapping: a locked last option of a non-cycling chooser
    // would send it past its strip. Only inner options may be locked.
    CDemoProviders providers;
    providers.Register();
    vdl::gui::IListProvider* tracks = vdl::gui::IListProvider::GetProvider(vdl::driver::gDemoTracksName);
    ASSERT_NE(tracks, nullptr);
    const uint32_t count = tracks->GetCount();
    ASSERT_GE(count, 3u);
    EXPECT_FALSE(tracks->GetLocked(0));
    EXPECT_FALSE(tracks->GetLocked(count - 1));
    uint32_t locked = 0;
    for (uint32_t i = 0; i < count; ++i) locked += tracks->GetLocked(i) ? 1u : 0u;
    EXPECT_GE(locked, 1u) << "the chooser shows a locked option";
    vdl::gui::IListProvider* levels = vdl::gui::IListProvider::GetProvider(vdl::driver::gDemoLevelsName);
    ASSERT_NE(levels, nullptr);
    ASSERT_GT(levels->GetCount(), 0u);
    for (uint32_t i = 0; i < levels->GetCount(); ++i) EXPECT_STRNE(levels->GetText(i), "") << "level " << i;
    providers.Unregister();
}

}  // namespace
