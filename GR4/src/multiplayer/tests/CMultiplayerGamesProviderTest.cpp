// The browser-fed games table: rows follow a browser's found, lost and
// changed results, and the table leaves the registry and the browser's
// listeners with the provider.
#include "multiplayer/CMultiplayerGamesProvider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VdlExt/gui/CTableView.h"
#include "krt/strings/CHStrMgr.h"
#include "ManualClock.h"

namespace {

using vdl::GR4::CMultiplayerGamesProvider;

// Plays the browser's part: tests add services to its list and send the results themselves, so no
// network is involved.
class MultiplayerGamesProvider : public ::testing::Test {
protected:
    void SetUp() override {
        if (!vdl::krt::CHStrMgr::Holder().IsRunning()) vdl::krt::CHStrMgr::Holder().Init();
        mBrowser = vdl::krtNetServiceBrowser(new vdl::krt::CNetServiceBrowser());
    }
    // Adds the service to the browser's own list and returns the stored entry. It sends no result,
    // so a provider that already exists learns of it only through NotifyResult.
    vdl::krtNetServiceDesc* Found(const char* name, int64_t id) {
        vdl::krtNetServiceDesc service;
        service.mName = name;
        service.mServiceId = id;
        return mBrowser.Get()->Services().push_back(service);
    }
    // Starts at row 1, since row 0 holds the titles.
    static std::vector<std::string> Names(CMultiplayerGamesProvider& table) {
        std::vector<std::string> names;
        for (uint32_t row = 1; row < table.GetRowCount(); ++row) names.push_back(table.GetCellText(row, 0));
        return names;
    }

    gr4test::ManualClock mClock;
    vdl::krtNetServiceBrowser mBrowser;
};

TEST_F(MultiplayerGamesProvider, RowsFollowTheBrowsersResults) {
    // Found before the provider exists and never announced, so the constructor must read the
    // browser's list to show it.
    Found("early", 1);
    mClock.SetMilliseconds(10);
    CMultiplayerGamesProvider table(mBrowser);
    EXPECT_EQ(vdl::gui::CTableView::FindProvider(vdl::gui::CTableView::TName("MultiplayerGames")), &table);
    EXPECT_EQ(Names(table), std::vector<std::string>({"early"})) << "services found before are listed";
    EXPECT_STREQ(table.GetCellText(0, 0), "Game Name");
    EXPECT_STREQ(table.GetCellText(0, 1), "Players");
    EXPECT_EQ(table.GetTimeStamp(), 10);

    vdl::krt::CNetServiceBrowser& browser = *mBrowser.Get();
    mClock.SetMilliseconds(20);
    browser.NotifyResult(vdl::krtNetServiceBrowser::eServiceFound, Found("second", 2));
    browser.NotifyResult(vdl::krtNetServiceBrowser::eServiceFound, Found("third", 3));
    EXPECT_EQ(Names(table), std::vector<std::string>({"early", "second", "third"}));
    EXPECT_EQ(table.GetTimeStamp(), 20);

    // Time moves on to 30, so a time stamp that still reads 20 proves that neither call below
    // touched the table.
    mClock.SetMilliseconds(30);
    vdl::krtNetServiceDesc stranger;
    stranger.mName = "stranger";
    stranger.mServiceId = 99;
    browser.NotifyResult(vdl::krtNetServiceBrowser::eServiceLost, &stranger);
    // 7 is a result the provider does not handle.
    browser.NotifyResult(vdl::krtNetServiceBrowser::EResult(7), &stranger);
    EXPECT_EQ(table.GetTimeStamp(), 20) << "an unknown id or result changes nothing";

    // A separate object with the same id: the row is matched by id, not by address or name, and
    // keeps its place in the table.
    vdl::krtNetServiceDesc renamed;
    renamed.mName = "renamed";
    renamed.mServiceId = 2;
    browser.NotifyResult(vdl::krtNetServiceBrowser::EResult(CMultiplayerGamesProvider::kServiceChanged), &renamed);
    // Carries no name, since the id is enough to find the row to remove.
    vdl::krtNetServiceDesc lost;
    lost.mServiceId = 1;
    browser.NotifyResult(vdl::krtNetServiceBrowser::eServiceLost, &lost);
    EXPECT_EQ(Names(table), std::vector<std::string>({"renamed", "third"}));
    EXPECT_EQ(table.GetTimeStamp(), 30);
    EXPECT_STREQ(table.GetCellText(1, 1), "") << "the players column stays empty";
    // Two games and the title row make rows 0 to 2.
    EXPECT_STREQ(table.GetCellText(3, 0), "") << "past the last row";
}

// The browser outlives the provider here, so the provider has to take itself off the listeners
// when it goes.
TEST_F(MultiplayerGamesProvider, DestructionStopsListeningAndUnregisters) {
    {
        CMultiplayerGamesProvider table(mBrowser);
    }
    EXPECT_EQ(vdl::gui::CTableView::FindProvider(vdl::gui::CTableView::TName("MultiplayerGames")), nullptr);
    // A result after the provider is gone reaches no freed listener.
    mBrowser.Get()->NotifyResult(vdl::krtNetServiceBrowser::eServiceFound, Found("late", 5));
    // An empty handle has no browser behind it, so construction and destruction must both do
    // without one.
    CMultiplayerGamesProvider empty{vdl::krtNetServiceBrowser()};
    EXPECT_EQ(empty.GetRowCount(), 1u) << "no browser: the title row alone";
}

}  // namespace
