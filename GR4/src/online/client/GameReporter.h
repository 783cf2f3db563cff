// The game report of a finished online match: one entry per player with the
// score the match gave it ("scoreIncrementValue"), sent as command 1 of the
// game-reporting component (12), and the service's verdict (notification
// 114). Main thread only: replies arrive from the hub's idle pump.
#pragma once

#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/vexorerrors.h"

#include <cstdint>

namespace Vexor {
namespace GameReporting {
class GameReportingComponent;
class ResultNotification;
}  // namespace GameReporting
}  // namespace Vexor

namespace vdl {
namespace GR4 {

struct SampleUser;

class GameReporter {
public:
    enum : int32_t { STATUS_BUILDING = 0, STATUS_SUBMITTED = 1, STATUS_STORED = 2, STATUS_FAILED = 3 };
    enum : uint32_t { REPORT_TIMEOUT_MS = 10000, REPORT_CODE = 101 };

    static GameReporter* get();
    // The game-reporting component of user 0; null without a hub or component.
    static Vexor::GameReporting::GameReportingComponent* reportingComponent();

    // `players` is null-terminated and not null itself. Without a hub or
    // its game-reporting component the report cannot go out: status 3.
    void sendGameReport(SampleUser** players);
    void SubmitGameReportCb(Vexor::VexorError error, Vexor::JobId id);
    void ResultNotificationCb(const Vexor::GameReporting::ResultNotification* result);

    int32_t mReportStatus = STATUS_BUILDING;
    bool mReportStatusChanged = false;

private:
    GameReporter() = default;
    void setStatus(int32_t status) {
        mReportStatus = status;
        mReportStatusChanged = true;
    }
};

}  // namespace GR4
}  // namespace vdl
