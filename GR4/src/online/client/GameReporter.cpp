/*
 * Turns the scores of a finished match into one game report and follows it until the service
 * stores or refuses it. sendGameReport registers for the result notification, fills the report
 * from the player array and submits it; the two callbacks then move the status on. The report's id
 * is read from GamePlay at that moment, so mGameReportingId must still belong to the finished
 * match.
 */
#include "online/client/GameReporter.h"

#include "online/client/GamePlay.h"
#include "online/client/LoginAndAccountCreation.h"
#include "online/client/VexorCore.h"
#include "online/client/OnlineLog.h"
#include "scene/multiplayer/CScoreBoard.h"
#include "VexorSDK/componentmanager.h"
#include "VexorSDK/vexorhub.h"
#include "gamereporting.h"
#include "gamereportingcomponent.h"

#include <cstdio>

namespace vdl {
namespace GR4 {

// Looked up afresh on each call instead of being kept, so the answer follows the hub as it comes
// and goes.
Vexor::GameReporting::GameReportingComponent* GameReporter::reportingComponent() {
    Vexor::VexorHub* hub = VexorCore::get()->getVexorHub();
    Vexor::ComponentManager* components = hub != nullptr ? hub->getComponentManager(0) : nullptr;
    if (components == nullptr)
        return nullptr;
    using Vexor::GameReporting::GameReportingComponent;
    return static_cast<GameReportingComponent*>(components->getComponent(GameReportingComponent::COMPONENT_ID));
}

// Created on first use and not deleted here, so the callbacks bound to it keep a valid target.
GameReporter* GameReporter::get() {
    static GameReporter* instance = new GameReporter();
    return instance;
}

void GameReporter::sendGameReport(SampleUser** players) {
    OnlineLog("GameReporter::sendGameReport");
    // Written directly, not through setStatus: mReportStatusChanged is raised for submitted,
    // stored and failed, but not for building.
    mReportStatus = STATUS_BUILDING;
    Vexor::GameReporting::GameReportingComponent* reporting = reportingComponent();
    if (reporting == nullptr || players == nullptr) {
        // Nothing can carry the report: it is failed, not left "building".
        setStatus(STATUS_FAILED);
        return;
    }
    // Registered before the submit, so the verdict cannot arrive while no handler is set.
    reporting->setResultNotificationHandler(Vexor::GameReporting::GameReportingComponent::ResultNotificationCb(
        this, &GameReporter::ResultNotificationCb));

    Vexor::GameReporting::GameReport report(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    report.setFlagA(1);
    report.setGameReportingId(GamePlay::get()->mGameReportingId);
    report.setReportCode(REPORT_CODE);
    report.setFlagB(1);
    auto& entries = report.getPlayerReportMap();
    ::Vexor::TdfString<33> key;
    key.set("scoreIncrementValue");
    for (SampleUser** player = players; *player != nullptr; ++player) {
        char score[16];
        // Example: user 1001 with a score of 250 gets entry 1001 with scoreIncrementValue "250".
        // The longest 32-bit value, -2147483648, takes 12 bytes with its terminator, so 16 are
        // enough.
        std::snprintf(score, sizeof(score), "%d", GetNetUserScore((*player)->mUserId));
        const uint32_t id = static_cast<uint32_t>((*player)->mUserId);
        // A repeated user id: the later player's score replaces the earlier.
        auto found = entries.find(id);
        Vexor::GameReporting::GameReport::Report* entry = found != entries.end() ? found->second : nullptr;
        if (entry == nullptr) {
            entry = entries.allocate_element();
            // A player without an entry is left out; the others are still reported.
            if (entry == nullptr)
                continue;
            entries.insert(std::make_pair(id, entry));
        }
        entry->getAttributeMap()[key].set(score);
    }
    OnlineLog("submitting game report");
    reporting->submitGameReport(report,
                                Vexor::GameReporting::GameReportingComponent::SubmitGameReportCb(
                                    this, &GameReporter::SubmitGameReportCb),
                                Vexor::JobId(), REPORT_TIMEOUT_MS);
    // Submitted means handed to the component, not accepted by the service.
    setStatus(STATUS_SUBMITTED);
}

// Success leaves the status at submitted, because only the result notification can turn it into
// stored.
void GameReporter::SubmitGameReportCb(Vexor::VexorError error, Vexor::JobId) {
    OnlineLog("GameReporter::SubmitGameReportCb");
    if (error == Vexor::ERR_OK) {
        OnlineLog("NO ERROR");
        return;
    }
    setStatus(STATUS_FAILED);
    OnlineLog("game report error: %s", Vexor::ErrorHelp::getErrorDescription(error));
    VexorCore::reportVexorError(error);
}

void GameReporter::ResultNotificationCb(const Vexor::GameReporting::ResultNotification* result) {
    if (result == nullptr)
        return;
    OnlineLog("GameReporter::ResultNotificationCb for game reporting id %d\n",
                               static_cast<int>(result->getGameReportingId()));
    if (result->getErrorCode() != 0) {
        OnlineLog("GameReport failed");
        setStatus(STATUS_FAILED);
        VexorCore::reportVexorError(static_cast<Vexor::VexorError>(result->getErrorCode()));
        return;
    }
    OnlineLog("GameReport successfully stored");
    setStatus(STATUS_STORED);
}

}  // namespace GR4
}  // namespace vdl
