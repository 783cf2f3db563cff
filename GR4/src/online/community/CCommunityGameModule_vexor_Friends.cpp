// The community module's friends, invitations and leaderboard: the friends
// grid, the search and the changes of the friend list (each answered from
// the service's reply), push invitations to the current online game, and the
// leaderboard request.
#include "online/community/CCommunityGameModule_vexor.h"

#include "multiplayer/CPlayerFriendsList.h"
#include "core/CSingleton.h"
#include "account/CPlayerProfileProvider.h"
#include "online/community/CGameSession_vexor.h"
#include "online/client/LoginAndAccountCreation.h"
#include "online/client/StatsAndLeaderboards.h"
#include "online/community/VexorController.h"

#include "gui/CSettings.h"
#include "sal/libc/libc.h"

#include <cstring>

namespace vdl {
namespace GR4 {

namespace {

using TName = gui::IListProvider::TStr;

}  // namespace

// Rebuilds the friends grid from the service's friend list. The result is taken over here: a
// null-terminated array whose records, and then the array itself, are deleted after use. A null
// array counts as no friends. DoUpdateFriendsList_done is raised even when the list came back
// empty, after NO_FRIENDS.
void CCommunityGameModule_vexor::OnDoUpdateFriendsList() {
    if (mFriendsList == nullptr)
        return;
    mFriendsList->Clear();
    bool added = false;
    if (SampleUser** friends = VexorController::getFriends()) {
        for (SampleUser** record = friends; *record != nullptr; ++record) {
            const SampleUser& user = **record;
            // A friend without a persona name gets no row and does not count as added, so a list
            // of only such records still ends in NO_FRIENDS.
            if (user.mPersonaName != nullptr && user.mPersonaName[0] != 0) {
                mFriendsList->Add(TName(user.mPersonaName), user.mUserId,
                                  TName(user.mKernovaId != nullptr ? user.mKernovaId : ""));
                added = true;
            }
            delete *record;
        }
        delete[] friends;
    }
    if (!added) {
        RaiseAction("NO_FRIENDS");
        SetText("progress_message", "NO FRIENDS FOUND");
    }
    RaiseAction("DoUpdateFriendsList_done");
}

// Takes the players already in the current session out of the grid, matching by name. Without a
// grid or a working session nothing is removed, but the done action is still raised.
void CCommunityGameModule_vexor::OnDoFilterFriendsList() {
    if (mFriendsList != nullptr && mGameSession != nullptr && mGameSession->IsOk())
        for (const comPlayerInfo& player : mGameSession->Players())
            mFriendsList->RemoveByName(TName(player.mName));
    RaiseAction("DoFilterFriendsList_done");
}

void CCommunityGameModule_vexor::OnDoRemoveFriendsFromHistory() {
    if (mFriendsList != nullptr) {
        CPlayerProfileProvider& profiles = CSingleton<CPlayerProfileProvider>::Get();
        for (uint32_t row = 0; row < mFriendsList->GetCount(); ++row)
            profiles.RemovePlayerFromHistory(mFriendsList->GetText(row));
    }
    RaiseAction("DoFilterFriendsList_done");
}

void CCommunityGameModule_vexor::OnDoSearchFriend() {
    const char* name = HasText("Friend") ? Text("Friend") : "";
    if (name == nullptr || name[0] == 0) {
        SetText("error_message", "FRIEND NAME EMPTY");
        RaiseAction("DoSearchFriend_error");
        return;
    }
    // The name is checked against the grid and then against the player's own persona, ignoring
    // case, before any request goes out. A refused name leaves mState as it was.
    if (mFriendsList != nullptr && mFriendsList->FriendExists(TName(name))) {
        SetText("error_message", "FRIEND ALREADY ADDED");
        RaiseAction("DoSearchFriend_error");
        return;
    }
    SampleUser* self = VexorController::getLoggedInUser();
    if (self != nullptr && self->mPersonaName != nullptr && sal::StrCaseCompare(name, self->mPersonaName, -1) == 0) {
        SetText("error_message", "FRIEND NOT FOUND");
        RaiseAction("DoSearchFriend_error");
        return;
    }
    VexorController::goGetUser(name);
    mState = eSt_DoSearchFriend_Searching;
    SetText("progress_title", "SEARCHING FRIEND");
    RaiseAction("DoSearchFriend_begin");
    // Forgets the previous result, so that OnDoAddFriend cannot add the friend of an earlier
    // search while this one is still waiting.
    mFriendFound = false;
    mSearchFramesLeft = kAnswerFrames;
}

// Polls for the answer to OnDoSearchFriend. The answer is looked at before the frame count, so one
// that arrives on the last frame still counts. A found user's id is kept for OnDoAddFriend.
void CCommunityGameModule_vexor::Update_DoSearchFriend_Searching() {
    if (VexorController::didServerRetrieveUser()) {
        mState = eSt_None;
        SampleUser* user = VexorController::getRetrievedUser();
        if (user != nullptr && user->mPersonaName != nullptr && user->mPersonaName[0] != 0) {
            SetText("FriendPersona", user->mPersonaName);
            mFriendFound = true;
            mFoundFriendId = user->mUserId;
            RaiseAction("DoSearchFriend_done");
        } else {
            SetText("FriendPersona", user != nullptr && user->mPersonaName != nullptr ? user->mPersonaName : "");
            SetText("error_message", "FRIEND NOT FOUND");
            RaiseAction("DoSearchFriend_error");
        }
        return;
    }
    // The 602nd frame of waiting gives up.
    if (mSearchFramesLeft-- < 0)
        StopWaiting("FRIEND NOT FOUND", "DoSearchFriend_error");
}

// The text is written and the state cleared before the action is raised, so whatever the action
// sets off finds the message in place and the module idle.
void CCommunityGameModule_vexor::StopWaiting(const char* error, const char* action) {
    SetText("error_message", error);
    mState = eSt_None;
    RaiseAction(action);
}

// Works only on the user the last search found. The request is just sent here; Update_FriendChange
// reports its outcome.
void CCommunityGameModule_vexor::OnDoAddFriend() {
    if (!mFriendFound) {
        StopWaiting("FRIEND NOT FOUND", "DoSearchFriend_error");
        return;
    }
    // Old replies are cleared before the request is sent, so that the status polled later belongs
    // to this change and not to an earlier one.
    VexorController::clearFriendUpdates();
    VexorController::addFriend(mFoundFriendId);
    mFriendChange = "DoAddFriend";
    mFriendChangeText = "FRIEND ADDED";
    mFriendChangeFramesLeft = kAnswerFrames;
}

// Sends one request for each selected user but waits for them as a single change, so the screens
// get one done or error action for the whole batch.
void CCommunityGameModule_vexor::OnDoAddMultipleFriends() {
    VexorController::clearFriendUpdates();
    for (uint32_t userId : CSingleton<CPlayerProfileProvider>::Get().GetSelectedUserIds())
        VexorController::addFriend(int32_t(userId));
    mFriendChange = "DoAddMultipleFriends";
    mFriendChangeText = "FRIENDS ADDED";
    mFriendChangeFramesLeft = kAnswerFrames;
}

void CCommunityGameModule_vexor::OnDoRemoveFriend() {
    const float icon = Real("friend_icon");
    // The comparisons are negated so that a NaN is refused too; converting it or a negative number
    // to an unsigned row would be undefined. With 3 friends, 2.7 passes and becomes row 2, while
    // 3.0 and -0.5 are refused. An empty grid refuses everything.
    if (mFriendsList == nullptr || !(icon >= 0.0f) || !(icon < float(mFriendsList->GetCount()))) {
        SetText("error_message", "FRIEND NOT FOUND");
        RaiseAction("DoRemoveFriend_error");
        return;
    }
    VexorController::clearFriendUpdates();
    VexorController::removeFriend(mFriendsList->GetUserId(uint32_t(icon)));
    mFriendChange = "DoRemoveFriend";
    mFriendChangeText = "FRIEND REMOVED";
    mFriendChangeFramesLeft = kAnswerFrames;
}

void CCommunityGameModule_vexor::Update_FriendChange() {
    if (mFriendChange == nullptr)
        return;
    // The stem is kept because the member is cleared before the action name is built from it:
    // "DoAddFriend" becomes "DoAddFriend_done" or "DoAddFriend_error".
    const std::string stem = mFriendChange;
    const int32_t status = VexorController::getFriendUpdateStatus();
    // Status 2 means still waiting, and only such frames use up the count. When it runs out the
    // status is still 2, which leads to "SERVER NOT RESPONDING" below; status 1 shows the
    // service's own error instead.
    if (status == 2 && mFriendChangeFramesLeft-- >= 0)
        return;
    // Cleared before an action is raised, so that a new change started in response to it is not
    // wiped out here.
    mFriendChange = nullptr;
    if (status == 3 || status == 0) {
        // Nothing to send (an empty history) is done as well.
        SetText("progress_message", mFriendChangeText);
        RaiseAction((stem + "_done").c_str());
        return;
    }
    SetText("error_message", status == 1 ? GetVexorErrorMessage(Vexor::VexorError(VexorController::getFriendUpdateError()))
                                         : "SERVER NOT RESPONDING");
    RaiseAction((stem + "_error").c_str());
}

void CCommunityGameModule_vexor::OnDoGetLeaderboard() {
    StatsAndLeaderboards::get()->test();
    mState = eSt_DoGetLeaderboard;
    mLeaderboardFramesLeft = kAnswerFrames;
    SetText("progress_title", "CONNECTING");
    SetText("progress_message", "CONNECTING");
    RaiseAction("DoGetLeaderboard_begin");
}

// As in the friend search, a finished answer wins over an expired count. Either way the state
// returns to eSt_None.
void CCommunityGameModule_vexor::Update_DoGetLeaderboard() {
    if (VexorController::didServerUpdateLeaderboard()) {
        mState = eSt_None;
        RaiseAction("DoGetLeaderboard_done");
        return;
    }
    if (mLeaderboardFramesLeft-- < 0)
        StopWaiting("SERVER NOT RESPONDING", "DoGetLeaderboard_error");
}

// Game id and inviter are stored first because StartNotifications sends the first invitation
// before it returns.
void CCommunityGameModule_vexor::OnDoSendFriendNotifications() {
    gInvitationGameId = CGameSession_vexor::GetGameId();
    // The persona name only: invitations never carry the e-mail.
    std::strncpy(gInvitationInviter, PublicPlayerName(), sizeof gInvitationInviter - 1);
    // strncpy writes no terminator when the name fills all the bytes it was given, so the last
    // byte is set by hand; a longer name is cut.
    gInvitationInviter[sizeof gInvitationInviter - 1] = 0;
    if (mFriendsList != nullptr)
        StartNotifications(mFriendsList->GetSelectedKernovaIds());
    else
        StartNotifications({});
}

void CCommunityGameModule_vexor::OnDoSendAllFriendNotifications() {
    gInvitationGameId = CGameSession_vexor::GetGameId();
    if (mFriendsList != nullptr)
        StartNotifications(mFriendsList->GetAllKernovaIds());
    else
        StartNotifications({});
}

// With three ids the first goes out at once and two stay pending. Two calls of
// OnDoSendNextFriendNotification send those, and a third raises NoMoreNotifications. A new start
// drops whatever was still pending from the one before.
void CCommunityGameModule_vexor::StartNotifications(const std::vector<gui::IListProvider::TStr>& kernovaIds) {
    mPendingNotifications.clear();
    for (const TName& id : kernovaIds)
        mPendingNotifications.emplace_back(id.GetText());
    if (mPendingNotifications.empty()) {
        SetText("error_message", "FRIEND NOT FOUND");
        RaiseAction("DoSendFriendNotification_error");
        return;
    }
    SendNextNotification();
}

void CCommunityGameModule_vexor::OnDoSendNextFriendNotification() {
    if (mPendingNotifications.empty()) {
        RaiseAction("NoMoreNotifications");
        return;
    }
    SendNextNotification();
}

// The list must not be empty, which both callers check. The id is copied because erasing its entry
// would destroy it, and the entry goes before the sending, so a failed invitation is not tried
// again.
void CCommunityGameModule_vexor::SendNextNotification() {
    const std::string id = mPendingNotifications.front();
    mPendingNotifications.erase(mPendingNotifications.begin());
    SendPushNotification(id.c_str(), &mPushListener);
}

// Reports the outcome of one invitation. An error leaves the pending ids alone, so the screens can
// still ask for the next. Results other than these two raise nothing.
void CCommunityGameModule_vexor::OnPushNotificationResult(IPushNotificationListener::EResult result,
                                                          const char* text) {
    if (result == IPushNotificationListener::RESULT_OK) {
        SetText("progress_message", "NOTIFICATION SENT");
        RaiseAction("DoSendFriendNotification_done");
    } else if (result == IPushNotificationListener::RESULT_ERROR) {
        SetText("error_message", text != nullptr ? text : "");
        RaiseAction("DoSendFriendNotification_error");
    }
}

}  // namespace GR4
}  // namespace vdl
