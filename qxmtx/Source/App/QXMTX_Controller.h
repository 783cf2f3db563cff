// The module's engine: the request and response queues, request ids, the
// 1/6 s tick on the engine scheduler, the 40 s watchdog, the telemetry
// schedule and the event store.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "QXMTX_EventStore.h"
#include "QXMTX_Network.h"

namespace vdl {
namespace krt {
namespace time {
class CScheduler;
}
}  // namespace krt
}  // namespace vdl

enum EMtxState : int32_t {
    MTX_STATE_IDLE = 0,
    MTX_STATE_POST_EVENTS = 1,
    MTX_STATE_WAITING = 2,
    MTX_STATE_USER_ID = 3,
    MTX_STATE_ANON_USER_ID = 4,
    MTX_STATE_STOPPING = 5,
    MTX_STATE_DIRECTOR = 6,
    MTX_STATE_SELL_ID_STATUS = 8,
    MTX_STATE_PUSH_TOKEN = 9,
    MTX_STATE_SELL_ID = 10,
    MTX_STATE_ASSET = 11,
    MTX_STATE_NEWS_FEEDS = 12,
    MTX_STATE_POST_STORY = 13,
    MTX_STATE_CLEAR_FEEDS = 14,
    MTX_STATE_PRODUCT_OWNED = 15,
    MTX_STATE_BANNER = 16,
    MTX_STATE_TICKERS = 17,
    MTX_STATE_MESSAGE = 18,
    MTX_STATE_SOCIAL = 19,
    MTX_STATE_MODULE = 20
};

struct QXMTX_RequestRecord {
    std::string url;
    int32_t currState = 0;
    int32_t returnState = 0;
    int32_t moduleId = 0;
    int32_t moduleState = 0;
    int32_t requestId = 0;
    // The id was taken for this request's call: only its answer or its
    // cancellation frees it. Requests the module queues on its own, and a
    // director request queued in front of a call, own no id.
    bool ownsId = false;
    std::vector<std::pair<std::string, std::string>> requestHeaders;
    std::string requestType = "GET";
    std::string itemIdentifier;
    bool hasItemIdentifier = false;
    std::string postData;
    // Telemetry post: the store rows its body carries.
    std::vector<int64_t> postedRows;
};

class QXMTX_Controller {
public:
    enum : uint32_t { TICK_MS = 167 };  // 1/6 s
    enum : uint64_t { MIN_FREE_SPACE = 5242880 };

    int32_t iCurrState = 0;
    int32_t iReturnState = 0;
    bool bRequestInPending = false;
    bool bResponseInPending = false;
    double dTimeIntervalForEventsSending = 0.0;
    double dMaxEventsCache = 0.0;
    double dEventsSendStartTime = 0.0;
    std::deque<QXMTX_RequestRecord> requestsQ;
    std::deque<QXMTX_ResponseRecord> responseQ;
    std::set<int32_t> networkRequests;
    std::vector<std::unique_ptr<QXMTX_Network>> networkObjs;
    bool bForcePostEventsData = false;
    double requestStartTime = -1.0;  // engine seconds
    bool bReceivedResponse = true;
    bool bProcessStarted = false;
    uint64_t mFreeSpace = 0;
    QXMTX_EventStore store;
    // Rows carried by telemetry posts on the network (sorted): no second post
    // selects them, and only their own post's success deletes them.
    std::vector<int64_t> rowsInFlight;
    // While a telemetry post's answer is handled: the rows it carried.
    const std::vector<int64_t>* currentPostedRows = nullptr;
    // Set by a handler that queued a follow-up request under the answer's id:
    // the id passes to that request instead of being freed.
    bool idHandedOn = false;
    bool currentOwnsId = false;

    QXMTX_Controller() = default;
    ~QXMTX_Controller();
    QXMTX_Controller(const QXMTX_Controller&) = delete;
    QXMTX_Controller& operator=(const QXMTX_Controller&) = delete;

    void Start();
    void StartMTXTimer();
    void StopMTXTimer();
    bool TimerRunning() const { return mTimerId != kNoTimer; }

    void addState(int32_t state, int32_t requestId, bool ownsId = false);
    // One tick.
    void Run();

    // The smallest free id from 0 to 99, taken; 0 (not taken) when all are used.
    int32_t getNextRequestId();
    // Frees an id taken by a call.
    void ReleaseRequestId(int32_t requestId);

    bool isHWIDReqInQ() const;
    bool isUIDReqInQ() const;
    void removeHWIDReqInQ();
    void replaceHWIdInPendingRequests();
    void replaceQXUIdInPendingRequests();
    void replaceAppSellIdInPendingRequests();
    void replaceServerURLInPendingRequests(const std::string& defaultAddress, const std::string& currentAddress,
                                           const std::string& servicePath);

    // Called by the network objects.
    void OnRequestStarted();
    void OnResponseQueued(QXMTX_ResponseRecord record);

    // Cancels the requests on the network under that id (events by state),
    // then frees the id.
    void CancelRequest(int32_t requestId);
    void CancelAll();

    // Moves the user record's buffered events into the store.
    void FlushEventBuffer();
    void MeasureFreeSpace();

private:
    static constexpr uint32_t kNoTimer = 0xFFFFFFFFu;
    void OnTimer(unsigned int elapsedMs, vdl::krt::time::CScheduler& scheduler);
    void OnFrame(unsigned int elapsedMs, vdl::krt::time::CScheduler& scheduler);
    void SendQueuedRequest(const QXMTX_RequestRecord& record);
    void SendQueuedResponse(const QXMTX_ResponseRecord& record);
    void DropNetworkObject(uint64_t serial);
    void ReleaseRowsInFlight(const std::vector<int64_t>& rows);

    uint32_t mTimerId = kNoTimer;
    uint32_t mFrameId = kNoTimer;
    uint64_t mNextSerial = 1;
};

namespace qxmtx {
// The request builder: the record of the controller's current state, queued.
void PrepareAndQueueRequest(int32_t requestId, bool ownsId);
std::string GetDefaultServerAddress(const std::string& environment, const std::string& service);
void UpdateServerURLsInPendingRequests();
void SetDefaultServerAddresses();
// False for an address that must not be used in this environment: plain
// HTTP outside "test", "dev", "int" and loopback.
bool ServiceAddressAllowed(const std::string& address);

std::string BuildUserFeedsParams(const char* owners, const char* categories, bool includeGlobal, const char* locale,
                                 int32_t page, int32_t pageSize, const time_t* date);
std::string AssetUrl(const char* identifier);

// Answer handlers.
void NetworkHandler_CallBack(int32_t state, const std::string& text, int32_t requestId, int32_t moduleId,
                             int32_t moduleState, const std::string* itemIdentifier);
void NetworkHandler_DownloadCallBack(int32_t state, const std::string& data, int32_t requestId, int32_t moduleId,
                                     int32_t moduleState, const std::string* itemIdentifier);
void NetworkHandler_ErrorCallBack(int32_t state, int32_t requestId, int32_t moduleId, int32_t moduleState);

// Telemetry.
// The batch body; the rows it carries go to `postedRows`.
std::string GetEventsData(std::vector<int64_t>* postedRows);
void OnTelemetryDue();
std::string GenerateSession();
// Whether an event type may be recorded (user and server switches).
bool AllowEvent(int32_t type);
// Queues a batch post of at most count events at the next tick (count <= 0:
// the class's cap).
void ForcePost(int32_t count);
}  // namespace qxmtx
