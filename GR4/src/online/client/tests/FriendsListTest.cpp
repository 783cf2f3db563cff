// The friends list over the SDK's association lists, signed in through the
// real login manager against the fake online server.
#include "online/client/AssociationLists.h"
#include "online/client/LoginAndAccountCreation.h"
#include "online/client/tests/SignedInFixture.h"
#include "online/community/tests/support/VexorTestController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using vdl::GR4::AssociationLists;
using vdl::GR4::LoginAndAccountCreation;
using vdl::GR4::SampleUser;
using vdl::GR4::VexorController;
using vdl::GR4::VexorTestController;
using vdl::GR4::VexorCore;

// Drives the friends calls of VexorController from request to visible result: a change goes out
// through the association lists, the server's reply or notification comes back while frames run,
// and a newly fetched array shows the outcome. Two separate signals are checked: a flag for a
// changed list, cleared by reading it, and a status with an error for the latest change. Tests
// that need a list go through signInWithFriends first, which waits for the fetch and clears the
// flag. Records are turned into plain values so whole lists can be compared with what Member
// builds.
struct Friend {
    int32_t userId;
    std::string name;
    std::string kernovaId;
    int32_t kernovaIdLength;
    bool operator==(const Friend& other) const {
        return userId == other.userId && name == other.name && kernovaId == other.kernovaId &&
               kernovaIdLength == other.kernovaIdLength;
    }
};

// gtest finds this by argument lookup and uses it to print a Friend when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Friend& f) {
    return out << f.userId << " " << f.name << " " << f.kernovaId << "/" << f.kernovaIdLength;
}

// Reads and frees the facade's friend array.
std::vector<Friend> TakeFriends() {
    // The caller owns both levels: every record is deleted singly and the array with delete[]. The
    // end is marked by a null pointer, so an empty list is an array holding just that.
    SampleUser** records = VexorController::getFriends();
    std::vector<Friend> friends;
    for (SampleUser** record = records; *record != nullptr; ++record) {
        const SampleUser& user = **record;
        // The strings are copied before the record is deleted, and a null name becomes visible
        // text, since building a std::string from null is undefined.
        friends.push_back({user.mUserId, user.mPersonaName != nullptr ? user.mPersonaName : "(null)",
                           user.mKernovaId != nullptr ? user.mKernovaId : "(null)", user.mKernovaIdLength});
        EXPECT_EQ(user.mEmail, nullptr);
        EXPECT_EQ(user.mPassword, nullptr);
        delete *record;
    }
    delete[] records;
    return friends;
}

// Member(1001) gives id 1001, name user1001, id text 1001 and length 4.
Friend Member(uint32_t id) {
    std::string text = std::to_string(id);
    return {int32_t(id), "user" + text, text, int32_t(text.size())};
}

}  // namespace

namespace vdl {
namespace GR4 {
namespace test {

class FriendsListTest : public SignedInTest {
protected:
    void signInWithFriends() {
        signIn();
        // Polling is harmless because TakeFriends frees the array it got on every frame. A failure
        // here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(framesUntil([&] { return !TakeFriends().empty(); })) << "fetched on authentication";
        // Read just to clear the flag, so a later wait ends on the test's own change and not on
        // the first fetch.
        VexorTestController::didServerUpdateFriendsList();
    }
    // A wait that succeeds has also consumed the flag, so asking again gives false until the next
    // change.
    bool framesUntilFriendsChange() {
        return framesUntil([] { return VexorTestController::didServerUpdateFriendsList(); });
    }
};

TEST_F(FriendsListTest, BeforeTheListIsFetchedNothingIsSent) {
    connect();
    EXPECT_TRUE(TakeFriends().empty()) << "only the terminator";
    VexorController::addFriend(1002);
    EXPECT_STREQ(VexorTestController::lastLogLine(),
                 "Call GetLists() BEFORE making doing anything with association lists.");
    VexorController::removeFriend(1001);
    EXPECT_STREQ(VexorTestController::lastLogLine(),
                 "Call GetLists() BEFORE making doing anything with association lists.");
    // Twenty frames give a wrongly queued request time to go out before the counts are taken.
    for (int i = 0; i < 20; ++i)
        frame();
    EXPECT_EQ(requestsOf(25, 1) + requestsOf(25, 2) + requestsOf(25, 6), 0u);
    EXPECT_FALSE(VexorTestController::didServerUpdateFriendsList());
}

TEST_F(FriendsListTest, AddAndRemoveChangeTheListAndRaiseTheFlagOnce) {
    signInWithFriends();
    EXPECT_EQ(TakeFriends(), (std::vector<Friend>{Member(1001)}));

    VexorController::addFriend(1002);
    ASSERT_TRUE(framesUntilFriendsChange());
    EXPECT_FALSE(VexorTestController::didServerUpdateFriendsList()) << "read and cleared";
    EXPECT_EQ(mStatsLists.friends(), (std::vector<uint32_t>{1001, 1002}));
    EXPECT_EQ(TakeFriends(), (std::vector<Friend>{Member(1001), Member(1002)}));

    VexorController::removeFriend(1001);
    ASSERT_TRUE(framesUntilFriendsChange()) << "the service's removal notification";
    EXPECT_EQ(TakeFriends(), (std::vector<Friend>{Member(1002)}));
}

TEST_F(FriendsListTest, AFailedAddStillRaisesTheFlagAndReportsTheError) {
    // 1003 has to be on the server's refused list before the add is sent.
    mStatsLists.refused = {1003};
    signInWithFriends();
    // The error is logged when the reply arrives, so the capture spans the frames as well as the
    // call. It ends before the first fatal check, so a failure cannot leave stdout captured.
    testing::internal::CaptureStdout();
    VexorController::addFriend(1003);
    bool changed = framesUntilFriendsChange();
    std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(changed);
    EXPECT_NE(log.find("Add User Error: "), std::string::npos) << log;
    EXPECT_NE(log.find("VexorSDK Error [ASSOCIATIONLIST_ERR_LIST_IS_FULL_OR_TOO_MANY_USERS]"), std::string::npos)
        << log;
    EXPECT_EQ(TakeFriends(), (std::vector<Friend>{Member(1001)}));
}

TEST_F(FriendsListTest, ARemoveReplyAloneLeavesTheFlagToTheNotification) {
    AssociationLists* lists = AssociationLists::get();
    // The callbacks are invoked directly, without a server. The add comes last because it raises
    // the flag, which would hide what the two remove replies did.
    lists->RemoveUsersFromListCB(nullptr, nullptr, Vexor::ERR_OK, Vexor::JobId());
    EXPECT_FALSE(lists->mFriendsChanged);
    lists->RemoveUsersFromListCB(nullptr, nullptr, Vexor::ERR_SYSTEM, Vexor::JobId());
    EXPECT_FALSE(lists->mFriendsChanged);
    lists->AddUsersToListCB(nullptr, nullptr, Vexor::ERR_SYSTEM, Vexor::JobId());
    EXPECT_TRUE(lists->mFriendsChanged);
}

// Each change is answered by its reply, not at once: waiting (2) until the
// reply, then accepted (3) or refused (1) with the service's error; a
// change before the list is fetched fails at once.
TEST_F(FriendsListTest, AChangeIsAnsweredByItsReply) {
    connect();
    VexorController::clearFriendUpdates();
    EXPECT_EQ(VexorController::getFriendUpdateStatus(), 0);
    VexorController::addFriend(1002);
    EXPECT_EQ(VexorController::getFriendUpdateStatus(), 1) << "no list yet";
    EXPECT_EQ(uint32_t(VexorController::getFriendUpdateError()), uint32_t(Vexor::ASSOCIATIONLIST_ERR_LIST_NOT_FOUND));
    // The first half needed a connection without a list; the services are reset so that the
    // sign-in below starts afresh.
    VexorController::disconnect(false);
    ResetServices();

    signInWithFriends();
    mStatsLists.refused = {1003};
    struct Row {
        const char* what;
        bool add;
        int32_t userId;
        int32_t status;
        uint32_t error;
    };
    // The rows share one session and their order matters: the removal takes out the 1002 that the
    // first row added.
    const std::vector<Row> rows = {
        {"accepted add", true, 1002, 3, 0},
        {"refused add", true, 1003, 1, uint32_t(Vexor::ASSOCIATIONLIST_ERR_LIST_IS_FULL_OR_TOO_MANY_USERS)},
        {"removal", false, 1002, 3, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Without this the previous row's final status and error would still be standing.
        VexorController::clearFriendUpdates();
        if (row.add)
            VexorController::addFriend(row.userId);
        else
            VexorController::removeFriend(row.userId);
        // No frame has run since the call, so no reply can have been handled yet.
        EXPECT_EQ(VexorController::getFriendUpdateStatus(), 2) << "nothing shown before the reply";
        ASSERT_TRUE(framesUntil([] { return VexorController::getFriendUpdateStatus() != 2; }));
        EXPECT_EQ(VexorController::getFriendUpdateStatus(), row.status);
        EXPECT_EQ(uint32_t(VexorController::getFriendUpdateError()), row.error);
    }
}

}  // namespace test
}  // namespace GR4
}  // namespace vdl
