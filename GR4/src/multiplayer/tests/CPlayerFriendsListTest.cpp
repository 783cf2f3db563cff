// The friends list: names ignoring case, pictures from the player history,
// identity ids of all and of the selected friends.
#include "multiplayer/CPlayerFriendsList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CSingleton.h"
#include "account/CPlayerIconList.h"
#include "account/CPlayerProfileProvider.h"
#include "VdlExt/game/GameGlobals.h"
#include "krt/strings/CHStrMgr.h"
#include "ManualClock.h"
#include "PackageResources.h"

namespace {

using vdl::GR4::CPlayerFriendsList;
using TStr = CPlayerFriendsList::TStr;

// The friends list reads and changes the player profile, a singleton that outlives each test. It
// is cleared before and after so that no history leaks between them.
class PlayerFriendsList : public ::testing::Test {
protected:
    void SetUp() override {
        if (!vdl::krt::CHStrMgr::Holder().IsRunning()) vdl::krt::CHStrMgr::Holder().Init();
        vdl::gIpadVersion = false;
        Profile().Clear();
    }
    void TearDown() override {
        Profile().Clear();
    }
    static vdl::GR4::CPlayerProfileProvider& Profile() {
        return vdl::GR4::CSingleton<vdl::GR4::CPlayerProfileProvider>::Get();
    }
    static std::vector<std::string> Texts(const std::vector<TStr>& ids) {
        std::vector<std::string> texts;
        for (const TStr& id : ids) texts.push_back(id.GetText());
        return texts;
    }
    static std::vector<std::string> Names(CPlayerFriendsList& list) {
        std::vector<std::string> names;
        for (uint32_t row = 0; row < list.GetCount(); ++row) names.push_back(list.GetText(row));
        return names;
    }

    gr4test::ManualClock mClock;
};

TEST_F(PlayerFriendsList, PicturesComeFromTheHistoryWhichMarksTheFriend) {
    gr4test::PackageResources package;
    ASSERT_TRUE(package.Mounted());
    vdl::GR4::CPlayerIconList icons(package.Resources());
    // The test uses the icon at index 1.
    ASSERT_GE(icons.GetCount(), 2u);
    const std::string second = icons.GetIcon(1).GetFullNameNoCopy();
    // The last argument is the icon's index, so the friend's picture is expected to be GetIcon(1).
    Profile().AddPlayerToHistory("Wren", 7, 1);
    Profile().SetIconList(&icons);
    CPlayerFriendsList list;
    // Spelled in lower case on purpose, while the history holds "Wren".
    list.Add(TStr("wren"), 11, TStr("k-wren"));
    list.Add(TStr("Quill"), 12, TStr("k-quill"));
    EXPECT_EQ(list.GetIcon(0).GetFullNameNoCopy(), second) << "the icon recorded in the history";
    // Adding a friend also changes the profile: the entry moves to the friends history, and a
    // lookup in the plain history then gives -1.
    EXPECT_NE(Profile().FindFriendHistory("Wren"), nullptr) << "marked as a friend, whatever the case";
    EXPECT_EQ(Profile().GetPlayerHistoryIcon("Wren"), -1) << "moved from the history to the friends history";
    EXPECT_STREQ(list.GetIcon(1).GetFullNameNoCopy(), "gui/tex/GR4_Multi_Profile_icon_Corvin.tex")
        << "not in the history: the default picture";
    vdl::gIpadVersion = true;
    list.Add(TStr("Ash"), 13, TStr("k-ash"));
    EXPECT_STREQ(list.GetIcon(2).GetFullNameNoCopy(), "gui/tex/GR4_Multi_Profile_icon_Corvin_ipad.tex");
    vdl::gIpadVersion = false;
    EXPECT_EQ(list.GetUserId(1), 12);
    EXPECT_STREQ(list.GetUserKernovaId(2), "k-ash");
    // Three friends occupy rows 0 to 2.
    EXPECT_STREQ(list.GetText(3), "") << "past the last friend";
    EXPECT_EQ(Texts(list.GetAllKernovaIds()), std::vector<std::string>({"k-wren", "k-quill", "k-ash"}));
    // The profile holds a plain pointer to the local icon list, so it must be cleared before that
    // list goes out of scope.
    Profile().SetIconList(nullptr);
}

// Friends are compared by name without regard to case, and one name may stand in the list several
// times under different ids.
TEST_F(PlayerFriendsList, RemovingByNameTakesEveryCopyAndRenewsTheStamp) {
    CPlayerFriendsList list;
    mClock.SetMilliseconds(1);
    list.Add(TStr("Ash"), 1, TStr("k1"));
    list.Add(TStr("Bo"), 2, TStr("k2"));
    list.Add(TStr("ASH"), 3, TStr("k3"));
    // The third friend was added as "ASH" but reads "Ash": names that differ only in case come
    // back in the spelling stored first.
    EXPECT_EQ(Names(list), std::vector<std::string>({"Ash", "Bo", "Ash"})) << "duplicates are listed";
    EXPECT_TRUE(list.FriendExists(TStr("ash")));
    EXPECT_EQ(list.GetTimeStamp(), 1);
    mClock.SetMilliseconds(2);
    // The time stamp is renewed by the call itself, whether or not a friend was removed.
    list.RemoveByName(TStr("nobody"));
    EXPECT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(list.GetTimeStamp(), 2) << "renewed though nothing went";
    // Matches both the first and the last entry, so the removal must go on after its first hit and
    // must not skip a neighbour.
    list.RemoveByName(TStr("aSh"));
    EXPECT_EQ(Names(list), std::vector<std::string>({"Bo"}));
    EXPECT_FALSE(list.FriendExists(TStr("Ash")));
    mClock.SetMilliseconds(3);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetTimeStamp(), 3);
}

// The flags are matched to friends by position, so a selection of another length cannot be trusted
// to mean this list and selects nobody.
TEST_F(PlayerFriendsList, OnlyASelectionOfTheListsLengthSelectsFriends) {
    CPlayerFriendsList list;
    for (const char* name : {"a", "b", "c"}) list.Add(TStr(name), 0, TStr((std::string("k-") + name).c_str()));
    struct TCase {
        std::vector<bool> flags;
        std::vector<std::string> selected;
    };
    // The list has three friends. {true, false, true} picks the first and third; two or four flags
    // pick none, even with each flag set.
    const TCase cases[] = {
        {{true, false, true}, {"k-a", "k-c"}},
        {{false, false, false}, {}},
        {{true, true}, {}},
        {{true, true, true, true}, {}},
    };
    for (const TCase& test : cases) {
        vdl::dtl::svector<bool> selection;
        for (bool flag : test.flags) selection.push_back(flag);
        // The cases share one list, so each selection must replace the one before: the second case
        // has to clear "k-a" and "k-c".
        list.OnIconGridViewSelectionChange(selection);
        EXPECT_EQ(Texts(list.GetSelectedKernovaIds()), test.selected) << test.flags.size() << " flags";
    }
}

}  // namespace
