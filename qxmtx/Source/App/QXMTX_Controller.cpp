#include "QXMTX_Controller.h"

#include <algorithm>

#include "QXMTX_Globals.h"
#include "QXMTX_Main.h"
#include "QXMTX_UserInfo.h"
#include "QXMTX_Util.h"
#include "krt/time/CScheduler.h"

using vdl::krt::time::CScheduler;
using vdl::krt::time::GetEngineScheduler;

namespace {

bool IsBlockingState(int32_t state) {
    return state == MTX_STATE_POST_EVENTS || state == MTX_STATE_USER_ID || state == MTX_STATE_DIRECTOR;
}

bool QueuesRequest(int32_t state) {
    return state == 1 || state == 3 || state == 4 || state == 6 || (state >= 8 && state <= 20);
}

// Replaces every occurrence of `from` in `text`; true when there was one.
bool ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) {
        return false;
    }
    bool replaced = false;
    size_t position = 0;
    while ((position = text.find(from, position)) != std::string::npos) {
        text.replace(position, from.size(), to);
        position += to.size();
        replaced = true;
    }
    return replaced;
}

// The "name=value" parameter with exactly this value: preceded by "?" or "&"
// and followed by "&" or the end, so "hwId=1" never matches "hwId=12".
bool ReplaceParameter(std::string& url, const std::string& from, const std::string& to) {
    bool replaced = false;
    size_t position = 0;
    while ((position = url.find(from, position)) != std::string::npos) {
        const bool startsParameter = position > 0 && (url[position - 1] == '?' || url[position - 1] == '&');
        const size_t end = position + from.size();
        const bool endsParameter = end == url.size() || url[end] == '&' || url[end] == '#';
        if (startsParameter && endsParameter) {
            url.replace(position, from.size(), to);
            position += to.size();
            replaced = true;
        } else {
            position = end;
        }
    }
    return replaced;
}

void SendText(MTX_EventID event, int32_t requestId, const char* text) { MTX_Events_Send(event, requestId, text); }

}  // namespace

QXMTX_Controller::~QXMTX_Controller() {
    StopMTXTimer();
    if (mFrameId != kNoTimer && GetEngineScheduler().IsInitialised()) {
        GetEngineScheduler().Disconnect(mFrameId);
    }
    mFrameId = kNoTimer;
    networkObjs.clear();
}

void QXMTX_Controller::Start() {
    iCurrState = 0;
    iReturnState = 0;
    qxmtx::gMtx.connectionType = MTX_GetNetworkConnectionType();
    bRequestInPending = false;
    bResponseInPending = false;
    bReceivedResponse = true;
    requestStartTime = -1.0;
    qxmtx::gMtx.appStartTime = qxmtx::MonotonicNow();
    qxmtx::LoadProductsData();
    if (qxmtx::gMtx.userInfo) {
        qxmtx::gMtx.userInfo->m_ItemsLastUpdatedTime = -1.0;
    }
    requestsQ.clear();
    responseQ.clear();
    networkRequests.clear();
    networkObjs.clear();
    rowsInFlight.clear();
    bProcessStarted = false;
    MeasureFreeSpace();
    CScheduler& scheduler = GetEngineScheduler();
    if (!scheduler.IsInitialised()) {
        scheduler.Init();
    }
    if (mFrameId == kNoTimer) {
        mFrameId = scheduler.Connect(CScheduler::TDelegate(this, &QXMTX_Controller::OnFrame),
                                     CScheduler::eVariableStep, 0, 0);
    }
}

void QXMTX_Controller::MeasureFreeSpace() {
    const uint64_t freeBytes = qxmtx::MeasureFreeSpace();
    mFreeSpace = freeBytes < MIN_FREE_SPACE ? 0 : freeBytes;
}

void QXMTX_Controller::StartMTXTimer() {
    if (mTimerId != kNoTimer) {
        return;
    }
    qxmtx::DebugLog("Starting MTX Timer");
    CScheduler& scheduler = GetEngineScheduler();
    if (!scheduler.IsInitialised()) {
        scheduler.Init();
    }
    mTimerId = scheduler.Connect(CScheduler::TDelegate(this, &QXMTX_Controller::OnTimer), CScheduler::eFixedStep,
                                 TICK_MS, 0);
}

void QXMTX_Controller::StopMTXTimer() {
    if (mTimerId == kNoTimer) {
        return;
    }
    qxmtx::DebugLog("Stopping MTX Timer");
    if (GetEngineScheduler().IsInitialised()) {
        GetEngineScheduler().Disconnect(mTimerId);
    }
    mTimerId = kNoTimer;
    bProcessStarted = false;
}

void QXMTX_Controller::OnTimer(unsigned int, CScheduler&) { Run(); }

void QXMTX_Controller::OnFrame(unsigned int, CScheduler&) { qxmtx::urlconnections::Perform(); }

int32_t QXMTX_Controller::getNextRequestId() {
    for (int32_t id = 0; id < 100; ++id) {
        if (networkRequests.count(id) == 0) {
            networkRequests.insert(id);
            return id;
        }
    }
    return 0;
}

void QXMTX_Controller::ReleaseRequestId(int32_t requestId) { networkRequests.erase(requestId); }

bool QXMTX_Controller::isHWIDReqInQ() const {
    return std::any_of(requestsQ.begin(), requestsQ.end(), [](const QXMTX_RequestRecord& record) {
        return record.moduleId < 1 && record.currState == MTX_STATE_DIRECTOR;
    });
}

bool QXMTX_Controller::isUIDReqInQ() const {
    return std::any_of(requestsQ.begin(), requestsQ.end(), [](const QXMTX_RequestRecord& record) {
        return record.moduleId < 1 && record.currState == MTX_STATE_USER_ID;
    });
}

void QXMTX_Controller::removeHWIDReqInQ() {
    for (size_t i = requestsQ.size(); i-- > 0;) {
        if (requestsQ[i].moduleId < 1 && requestsQ[i].currState == MTX_STATE_DIRECTOR) {
            if (requestsQ[i].ownsId) {
                ReleaseRequestId(requestsQ[i].requestId);
            }
            requestsQ.erase(requestsQ.begin() + static_cast<long>(i));
        }
    }
}

void QXMTX_Controller::replaceHWIdInPendingRequests() {
    const std::string to = "hwId=" + qxmtx::DecimalText(qxmtx::CheckMTXUserInfo().m_iHWID);
    for (QXMTX_RequestRecord& record : requestsQ) {
        for (const char* from : {"hwId=-1", "hwId=9879", "hwId=0"}) {
            if (ReplaceParameter(record.url, from, to)) {
                break;
            }
        }
    }
}

void QXMTX_Controller::replaceQXUIdInPendingRequests() {
    const std::string to = "uid=" + qxmtx::DecimalText(qxmtx::CheckMTXUserInfo().m_iQXUID);
    for (QXMTX_RequestRecord& record : requestsQ) {
        for (const char* from : {"uid=-1", "uid=0"}) {
            if (ReplaceParameter(record.url, from, to)) {
                break;
            }
        }
    }
}

void QXMTX_Controller::replaceAppSellIdInPendingRequests() {
    const std::string sellId = qxmtx::DecimalText(qxmtx::CheckMTXUserInfo().m_iAppSellId);
    for (QXMTX_RequestRecord& record : requestsQ) {
        ReplaceParameter(record.url, "sellId=0", "sellId=" + sellId);
        ReplaceParameter(record.url, "masterSellId=0", "masterSellId=" + sellId);
    }
}

void QXMTX_Controller::replaceServerURLInPendingRequests(const std::string& defaultAddress,
                                                         const std::string& currentAddress,
                                                         const std::string& servicePath) {
    if (defaultAddress == currentAddress || defaultAddress.empty()) {
        return;
    }
    for (QXMTX_RequestRecord& record : requestsQ) {
        if (record.url.find(servicePath) != std::string::npos) {
            ReplaceAll(record.url, defaultAddress, currentAddress);
        }
    }
}

void QXMTX_Controller::addState(int32_t state, int32_t requestId, bool ownsId) {
    iCurrState = state;
    if (!QueuesRequest(state)) {
        return;
    }
    const QXMTX_UserInfo& user = qxmtx::CheckMTXUserInfo();
    if (state != MTX_STATE_DIRECTOR && !isHWIDReqInQ() && (user.m_iHWID <= 0 || user.m_iHWID == 9879)) {
        iCurrState = MTX_STATE_DIRECTOR;
        qxmtx::PrepareAndQueueRequest(requestId, false);
        iCurrState = state;
    }
    qxmtx::PrepareAndQueueRequest(requestId, ownsId);
}

void QXMTX_Controller::OnRequestStarted() {
    requestStartTime = qxmtx::MonotonicNow();
    bReceivedResponse = false;
}

void QXMTX_Controller::OnResponseQueued(QXMTX_ResponseRecord record) { responseQ.push_back(std::move(record)); }

void QXMTX_Controller::Run() {
    bProcessStarted = true;
    if (qxmtx::gMtx.appMinimized) {
        return;
    }
    qxmtx::urlconnections::Perform();
    if (!bRequestInPending && !requestsQ.empty()) {
        if (mFreeSpace == 0) {
            for (const QXMTX_RequestRecord& record : requestsQ) {
                if (record.ownsId) {
                    ReleaseRequestId(record.requestId);
                }
                ReleaseRowsInFlight(record.postedRows);
            }
            requestsQ.clear();
            SendText(MTX_EVENT_NO_STORAGE, 0, "-8888");
            return;
        }
        const QXMTX_RequestRecord record = std::move(requestsQ.front());
        requestsQ.pop_front();
        SendQueuedRequest(record);
    }
    if (!bResponseInPending && !responseQ.empty()) {
        const QXMTX_ResponseRecord record = std::move(responseQ.front());
        responseQ.pop_front();
        SendQueuedResponse(record);
    }
    if (qxmtx::gMtx.controller.get() != this) {
        return;  // a handler cleaned the module up
    }
    const double now = qxmtx::MonotonicNow();
    const bool due = bForcePostEventsData ||
                     (dEventsSendStartTime > 0 && now - qxmtx::gMtx.appStartTime > dEventsSendStartTime) ||
                     (dTimeIntervalForEventsSending != -1 && qxmtx::gMtx.lastEventsSentTime >= 0 &&
                      now - qxmtx::gMtx.lastEventsSentTime > dTimeIntervalForEventsSending);
    if (due) {
        qxmtx::OnTelemetryDue();
    }
    if (iCurrState == MTX_STATE_IDLE || iCurrState == MTX_STATE_WAITING) {
        if (!bReceivedResponse && requestStartTime >= 0 && now - requestStartTime > 40.0) {
            bReceivedResponse = true;
            MTX_Events_Send(MTX_EVENT_GENERAL_FAILURE, 0, nullptr);
        }
    } else if (iCurrState == MTX_STATE_STOPPING) {
        qxmtx::DebugLog("Stopping");
        StopMTXTimer();
    }
}

void QXMTX_Controller::SendQueuedRequest(const QXMTX_RequestRecord& record) {
    iCurrState = record.currState;
    iReturnState = record.returnState;
    if (record.currState == MTX_STATE_SELL_ID) {
        QXMTX_ResponseRecord response;
        response.state = MTX_STATE_SELL_ID;
        response.requestId = record.requestId;
        response.returnState = record.returnState;
        response.ownsId = record.ownsId;
        response.hasResponse = true;
        responseQ.push_back(std::move(response));
        return;
    }
    if (IsBlockingState(record.currState)) {
        bRequestInPending = true;
    }
    auto network = std::make_unique<QXMTX_Network>(*this);
    network->networkState = record.currState;
    network->returnState = record.returnState;
    network->moduleId = record.moduleId;
    network->moduleState = record.moduleState;
    network->requestId = record.requestId;
    network->ownsId = record.ownsId;
    network->itemIdentifier = record.itemIdentifier;
    network->hasItemIdentifier = record.hasItemIdentifier;
    network->postedRows = record.postedRows;
    network->serial = mNextSerial++;
    bool started = false;
    if (!qxmtx::gMtx.serviceConfigured) {
        QXMTX_Network* raw = network.get();
        networkObjs.push_back(std::move(network));
        raw->FailUnsent();
        iCurrState = MTX_STATE_WAITING;
        return;
    }
    if (record.requestType == "POST") {
        started = network->NetworkingURLPostRequest(record.url, record.postData, record.requestHeaders);
    } else {
        started = network->NetworkingURLRequest(record.url, record.requestHeaders,
                                                record.requestType == "PUT" ? "PUT" : "GET");
    }
    QXMTX_Network* raw = network.get();
    networkObjs.push_back(std::move(network));
    if (!started) {
        // The connection never started (a URL without a usable address, a
        // header that would split the request): report it as a connection
        // error (one warning) so the queue goes on and the call hears of it.
        raw->OnFail("not started");
    }
    iCurrState = MTX_STATE_WAITING;
}

void QXMTX_Controller::SendQueuedResponse(const QXMTX_ResponseRecord& record) {
    bResponseInPending = true;
    // The answer is judged against the return state its request was sent with.
    iReturnState = record.returnState;
    idHandedOn = false;
    currentOwnsId = record.ownsId;
    qxmtx::DebugLog("Processing Response: state %d, request id %d", record.state, record.requestId);
    const std::string* identifier = record.hasItemIdentifier ? &record.itemIdentifier : nullptr;
    if (record.error) {
        qxmtx::NetworkHandler_ErrorCallBack(record.state, record.requestId, record.moduleId, record.moduleState);
    } else if (record.download) {
        qxmtx::NetworkHandler_DownloadCallBack(record.state, record.response, record.requestId, record.moduleId,
                                               record.moduleState, identifier);
    } else {
        if (record.state == MTX_STATE_POST_EVENTS) {
            currentPostedRows = &record.postedRows;
        }
        qxmtx::NetworkHandler_CallBack(record.state, record.response, record.requestId, record.moduleId,
                                       record.moduleState, identifier);
        currentPostedRows = nullptr;
    }
    if (qxmtx::gMtx.controller.get() != this) {
        return;  // a handler cleaned the module up
    }
    bResponseInPending = false;
    if (IsBlockingState(record.state)) {
        bRequestInPending = false;
    }
    ReleaseRowsInFlight(record.postedRows);
    if (record.ownsId && !idHandedOn) {
        ReleaseRequestId(record.requestId);
    }
    idHandedOn = false;
    DropNetworkObject(record.serial);
}

void QXMTX_Controller::ReleaseRowsInFlight(const std::vector<int64_t>& rows) {
    for (int64_t row : rows) {
        const auto found = std::lower_bound(rowsInFlight.begin(), rowsInFlight.end(), row);
        if (found != rowsInFlight.end() && *found == row) {
            rowsInFlight.erase(found);
        }
    }
}

void QXMTX_Controller::DropNetworkObject(uint64_t serial) {
    if (serial == 0) {
        return;
    }
    networkObjs.erase(std::remove_if(networkObjs.begin(), networkObjs.end(),
                                     [serial](const std::unique_ptr<QXMTX_Network>& network) {
                                         return network->serial == serial;
                                     }),
                      networkObjs.end());
}

void QXMTX_Controller::CancelRequest(int32_t requestId) {
    std::vector<std::unique_ptr<QXMTX_Network>> cancelled;
    for (auto it = networkObjs.begin(); it != networkObjs.end();) {
        if ((*it)->requestId == requestId) {
            cancelled.push_back(std::move(*it));
            it = networkObjs.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& network : cancelled) {
        network->CancelRequest();
        const uint64_t serial = network->serial;
        responseQ.erase(std::remove_if(responseQ.begin(), responseQ.end(),
                                       [serial](const QXMTX_ResponseRecord& record) { return record.serial == serial; }),
                        responseQ.end());
        if (IsBlockingState(network->networkState)) {
            bRequestInPending = false;
        }
        ReleaseRowsInFlight(network->postedRows);
        static const char kCancelled[] = "-1111";
        switch (network->networkState) {
            case MTX_STATE_POST_EVENTS:
                qxmtx::gMtx.forcePosting = false;
                SendText(MTX_EVENT_POST_FAILED, requestId, kCancelled);
                break;
            case MTX_STATE_PUSH_TOKEN:
                SendText(MTX_EVENT_PUSH_TOKEN_CANCELLED, requestId, kCancelled);
                break;
            case MTX_STATE_ASSET: {
                QXMTX_AssetEvent data;
                data.resultCode = kCancelled;
                if (qxmtx::gMtx.downloadingAsset) {
                    MTX_Events_Send(MTX_EVENT_ASSET_CANCELLED, requestId, &data);
                } else {
                    data.itemSellId = qxmtx::DecimalText(network->itemSellId);
                    MTX_Events_Send(MTX_EVENT_ASSET_FAILED, requestId, &data);
                }
                break;
            }
            case MTX_STATE_NEWS_FEEDS:
                SendText(MTX_EVENT_NEWS_FEEDS_FAILED, requestId, kCancelled);
                break;
            case MTX_STATE_POST_STORY:
                SendText(MTX_EVENT_STORY_FAILED, requestId, kCancelled);
                break;
            case MTX_STATE_BANNER:
                SendText(MTX_EVENT_BANNER_FAILED, requestId, kCancelled);
                break;
            case MTX_STATE_TICKERS:
                SendText(MTX_EVENT_TICKERS_FAILED, requestId, kCancelled);
                break;
            case MTX_STATE_MESSAGE:
                SendText(MTX_EVENT_MESSAGE_FAILED, requestId, kCancelled);
                break;
            default:
                break;
        }
        if (qxmtx::gMtx.controller.get() != this) {
            return;
        }
    }
    ReleaseRequestId(requestId);
}

void QXMTX_Controller::CancelAll() {
    std::vector<int32_t> ids(networkRequests.begin(), networkRequests.end());
    for (const auto& network : networkObjs) {
        ids.push_back(network->requestId);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (int32_t id : ids) {
        CancelRequest(id);
        if (qxmtx::gMtx.controller.get() != this) {
            return;
        }
    }
    networkRequests.clear();
}

void QXMTX_Controller::FlushEventBuffer() {
    QXMTX_UserInfo& user = qxmtx::CheckMTXUserInfo();
    if (user.m_TrackingData.empty()) {
        return;
    }
    std::vector<QXMTX_EventRecord> records;
    records.reserve(user.m_TrackingData.size());
    for (const auto& entry : user.m_TrackingData) {
        records.push_back(entry.second);
    }
    if (!store.IsOpen()) {
        const int32_t sellId = user.m_iAppSellId;
        const std::string name =
            sellId == -1 ? "trackingdb.sqlite" : qxmtx::DecimalText(sellId) + "_trackingdb.sqlite";
        if (sellId == -1) {
            qxmtx::DebugLog("Warning!!!!Creating DB: App Sell Id is Not Set.");
        }
        store.Open(qxmtx::DocumentsPath(name));
    }
    // A failed write keeps the buffer for the next move.
    if (!store.InsertEvents(records)) {
        return;
    }
    user.m_TrackingData.clear();
    user.m_EventsCounter.clear();
}
