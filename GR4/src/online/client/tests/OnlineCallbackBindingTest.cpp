// The online layer's member callbacks bound in the SDK's functor types reach
// their objects: each functor is called as the SDK calls it and the bound
// object's state shows the call.
#include "online/client/AssociationLists.h"
#include "online/client/GameManagement.h"
#include "online/client/GamePlay.h"
#include "online/client/GameReporter.h"
#include "online/client/VexorCore.h"
#include "online/community/VexorController.h"
#include "online/community/tests/support/VexorTestController.h"
#include "tests/OnlineProbes.h"

#include "VexorSDK/associationlists/associationlist.h"
#include "VexorSDK/gamemanager/gamemanagerapi.h"
#include "VexorSDK/messagingapi.h"
#include "gamereporting.h"
#include "gamereportingcomponent.h"

#include <gtest/gtest.h>

#include <string>

namespace vdl {
namespace GR4 {
namespace test {
namespace {

using Vexor::JobId;
using Vexor::GameManager::Game;
using Vexor::GameManager::GameManagerAPI;

// The functors under test take this code by value. Only the create callback is checked for the
// code itself, in mLastError; the other failure checks read a status or a log line.
const Vexor::VexorError kFailure = Vexor::ERR_SYSTEM;

// The reporter is a process-wide object, so its state is reset before each call and again at the
// end. The checks are EXPECT, which carries on after a failure, so the last reset still runs.
TEST(OnlineCallbackBindingTest, GameReporterHearsTheRequestAndTheResult) {
    GameReporter* reporter = GameReporter::get();
    vdl::GR4::GameReporterProbe::Reset(*reporter);
    Vexor::Functor2<Vexor::VexorError, JobId> submitted(reporter, &GameReporter::SubmitGameReportCb);
    submitted(kFailure, JobId(5));
    EXPECT_EQ(reporter->mReportStatus, GameReporter::STATUS_FAILED);

    // Clears the STATUS_FAILED left by the first call, so the second check starts from the same
    // state as the first.
    vdl::GR4::GameReporterProbe::Reset(*reporter);
    Vexor::GameReporting::ResultNotification result(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    Vexor::GameReporting::GameReportingComponent::ResultNotificationCb notified(reporter,
                                                                               &GameReporter::ResultNotificationCb);
    // No error code was set on this result, and the callback must take it as a stored report.
    notified(&result);
    EXPECT_EQ(reporter->mReportStatus, GameReporter::STATUS_STORED);
    vdl::GR4::GameReporterProbe::Reset(*reporter);
}

// These two callbacks are judged by what they log. Only the last line is kept for the check, so
// each check has to follow its call directly.
TEST(OnlineCallbackBindingTest, GamePlayHearsGameMessagesAndReportResults) {
    GamePlay* play = GamePlay::get();
    Vexor::Messaging::ServerMessage message(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    Vexor::Functor2<const Vexor::Messaging::ServerMessage*, Game*> onMessage(play, &GamePlay::GameMessageCb);
    // With a null game the callback must still log, giving the game's id as 0.
    onMessage(&message, nullptr);
    EXPECT_NE(std::string(VexorTestController::lastLogLine()).find("GamePlay: message for game 0"), std::string::npos)
        << VexorTestController::lastLogLine();

    Vexor::GameReporting::ResultNotification result(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    result.setErrorCode(static_cast<int32_t>(kFailure));
    Vexor::GameReporting::GameReportingComponent::ResultNotificationCb notified(play, &GamePlay::ResultNotificationCb);
    notified(&result);
    EXPECT_NE(std::string(VexorTestController::lastLogLine()).find("GamePlay: game report result"), std::string::npos)
        << VexorTestController::lastLogLine();
}

// The statuses belong to a shared singleton, so both are saved first and put back at the end.
TEST(OnlineCallbackBindingTest, GameManagementHearsAFailedCreateAndJoin) {
    GameManagement* management = GameManagement::get();
    const int32_t createBefore = management->mCreateStatus;
    const int32_t joinBefore = management->mJoinStatus;
    GameManagerAPI::CreateGameCb created(management, &GameManagement::CreateGameCb);
    created(kFailure, JobId(6), nullptr);
    EXPECT_EQ(management->mCreateStatus, GameManagement::STATUS_FAILED);
    // A failed create is recorded twice: as the manager's status and as the core's last error.
    EXPECT_EQ(VexorCore::get()->mLastError, kFailure);

    GameManagerAPI::JoinGameCb joined(management, &GameManagement::JoinGameCb);
    joined(kFailure, JobId(7), nullptr, "refused");
    EXPECT_EQ(management->mJoinStatus, GameManagement::STATUS_FAILED);
    // Reached even when a check above fails, since EXPECT does not end the test.
    management->mCreateStatus = createBefore;
    management->mJoinStatus = joinBefore;
    // Set to ERR_OK outright, not to a saved value.
    VexorCore::get()->mLastError = Vexor::ERR_OK;
}

TEST(OnlineCallbackBindingTest, AssociationListsHearAFinishedAdd) {
    AssociationLists* lists = AssociationLists::get();
    // Lowered first, so that a true flag afterwards can only come from the callback.
    lists->mFriendsChanged = false;
    Vexor::Association::AssociationList::UpdateListCb added(lists, &AssociationLists::AddUsersToListCB);
    // Both pointers are null: ERR_OK alone must be enough to raise the flag.
    added(nullptr, nullptr, Vexor::ERR_OK, JobId(8));
    EXPECT_TRUE(lists->mFriendsChanged);
    lists->mFriendsChanged = false;
}

}  // namespace
}  // namespace test
}  // namespace GR4
}  // namespace vdl
