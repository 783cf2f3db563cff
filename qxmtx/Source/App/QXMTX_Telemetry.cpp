// Usage events: the buffer in the user record, sessions, the purge record,
// the move into the event store and the batches posted from it.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "QXMTX_Controller.h"
#include "QXMTX_Globals.h"
#include "QXMTX_Main.h"
#include "QXMTX_UserInfo.h"
#include "QXMTX_Util.h"

using nlohmann::json;

namespace qxmtx {

namespace {

// The event types handled specially here, and the key types that say what a record's value is: 15
// goes with the last event type, 5 with the number of purges.
enum : int32_t {
    EVENT_FOREGROUND = 10004,
    EVENT_SESSION_END = 20000,
    EVENT_SESSION_END_ALT = 20001,
    EVENT_BACKGROUND = 20003,
    EVENT_PURGE = 70000,
    KEY_TYPE_LAST_EVENT = 15,
    KEY_TYPE_PURGE_COUNT = 5
};

// The starting order of types, kept longest first: AddEventToArray gives up records from the back,
// so 60002 goes before 70000. Types not listed are appended later and so are given up sooner.
const int32_t kPriorityList[] = {70000, 30004, 10000, 10001, 10002, 10003, 30000,
                                 30001, 50001, 50002, 50003, 60001, 60002};

// Sequence 3 of type 10004 gets "10004-3-" followed by the session id; sequences start at 1.
std::string BufferKey(int32_t type, int32_t sequence, const std::string& session) {
    return DecimalText(type) + "-" + DecimalText(sequence) + "-" + session;
}

int32_t Counter(const QXMTX_UserInfo& user, int32_t type) {
    const auto it = user.m_EventsCounter.find(DecimalText(type));
    return it == user.m_EventsCounter.end() ? 0 : LeadingInt(it->second);
}

void SetCounter(QXMTX_UserInfo& user, int32_t type, int32_t count) {
    user.m_EventsCounter[DecimalText(type)] = DecimalText(count);
}

bool IsNetworkWide(const std::string& networkClass) { return networkClass == "W" || networkClass == "G"; }

int32_t BatchCap() { return IsNetworkWide(MTX_GetNetworkConnectionType()) ? 200 : 100; }

void EnsureTelemetryState(QXMTX_UserInfo& user) {
    // The session comes first: buffer keys contain it, and GenerateSession also fills the
    // eventsOrder that the loop below walks.
    if (gMtx.sessionId.empty()) {
        gMtx.sessionId = GenerateSession();
    }
    if (!user.hasEventsCounter) {
        user.hasEventsCounter = true;
        for (int32_t type : gMtx.eventsOrder) {
            SetCounter(user, type, 0);
        }
    }
    user.hasTrackingData = true;
}

void BufferRecord(QXMTX_UserInfo& user, int32_t type, const QXMTX_EventRecord& record) {
    // The counter goes up before the key is built, so it is also the number of the type's latest
    // record. The code that drops a record finds its key that way.
    const int32_t sequence = Counter(user, type) + 1;
    SetCounter(user, type, sequence);
    user.m_TrackingData[BufferKey(type, sequence, gMtx.sessionId)] = record;
}

void LogPurgeEvent(QXMTX_UserInfo& user) {
    const int32_t count = Counter(user, EVENT_PURGE);
    const std::string now = UtcText(WallClockNow());
    // Purges are counted in one buffered record, whose value grows from "1" to "2" and so on. Once
    // that record has left the buffer, a new one starts at "1".
    if (count > 0) {
        const auto it = user.m_TrackingData.find(BufferKey(EVENT_PURGE, count, gMtx.sessionId));
        if (it != user.m_TrackingData.end()) {
            it->second.eventValue01 = DecimalText(LeadingInt(it->second.eventValue01) + 1);
            it->second.timestamp = now;
            return;
        }
    }
    QXMTX_EventRecord purge;
    purge.eventType = DecimalText(EVENT_PURGE);
    purge.step = DecimalText(++gMtx.stepNum);
    purge.session = gMtx.sessionId;
    purge.eventKeyType01 = DecimalText(KEY_TYPE_PURGE_COUNT);
    purge.eventValue01 = "1";
    purge.timestamp = now;
    BufferRecord(user, EVENT_PURGE, purge);
}

void AddEventToArray(QXMTX_UserInfo& user, int32_t type, const QXMTX_EventRecord& record) {
    std::vector<int32_t>& order = gMtx.eventsOrder;
    // A new type joins at the back, where the purge below looks first.
    if (std::find(order.begin(), order.end(), type) == order.end()) {
        order.push_back(type);
        SetCounter(user, type, 0);
    }
    const double capacity = gMtx.controller ? gMtx.controller->dMaxEventsCache : 100.0;
    if (static_cast<double>(user.m_TrackingData.size()) < capacity) {
        BufferRecord(user, type, record);
        return;
    }
    // A full buffer gives up the latest record of the rearmost type that has any. If type 60002
    // has 3, its record 3 is erased and the counter set to 2; a new 60002 event then becomes
    // record 3 again. Reaching the new event's own type with a count of 0 means nothing behind it
    // is buffered, so the new event itself is dropped. Both outcomes are counted as a purge.
    for (size_t i = order.size(); i-- > 0;) {
        const int32_t candidate = order[i];
        const int32_t count = Counter(user, candidate);
        if (candidate == type && count == 0) {
            LogPurgeEvent(user);
            return;
        }
        if (count > 0) {
            user.m_TrackingData.erase(BufferKey(candidate, count, gMtx.sessionId));
            SetCounter(user, candidate, count - 1);
            LogPurgeEvent(user);
            BufferRecord(user, type, record);
            return;
        }
    }
}

// A session end reports the last event type, so types excluded here leave that value as it was.
bool BecomesLastEventType(int32_t type) {
    return type != 20000 && type != 20001 && type != 20002 && type != 30043 && type != 30044;
}

}  // namespace

// Joins the time text and digits of the user or device id, then pads with random digits to 24
// characters. With a time text of 14 characters, 10 remain: user id 12345 fills 5 and random
// digits the other 5.
std::string GenerateSession() {
    if (gMtx.eventsOrder.empty()) {
        gMtx.eventsOrder.assign(std::begin(kPriorityList), std::end(kPriorityList));
    }
    std::string session = UtcText(WallClockNow());
    session.erase(std::remove(session.begin(), session.end(), '_'), session.end());
    const int32_t userId = gMtx.userInfo ? gMtx.userInfo->m_iQXUID : 0;
    std::string number;
    if (userId != -1 && userId != 0) {
        number = DecimalText(userId);
    } else {
        std::string identifier = UniqueDeviceIdentifier();
        identifier.erase(std::remove(identifier.begin(), identifier.end(), '-'), identifier.end());
        const std::string tail = identifier.size() > 8 ? identifier.substr(identifier.size() - 8) : identifier;
        number = DecimalText(static_cast<uint32_t>(std::strtoul(tail.c_str(), nullptr, 16)));
    }
    // min keeps the unsigned subtraction from wrapping when the time text is longer than 24; a
    // number too long for the room keeps its last digits.
    const size_t room = 24 - std::min<size_t>(24, session.size());
    if (number.size() > room) {
        number = number.substr(number.size() - room);
    }
    session += number;
    while (session.size() < 24) {
        session += static_cast<char>('0' + EntropyWord() % 10);
    }
    return session;
}

bool AllowEvent(int32_t type) {
    if (!gMtx.userInfo) {
        return true;
    }
    const QXMTX_UserInfo& user = *gMtx.userInfo;
    if (user.m_bUserLoggingDisabled || user.m_bAppLoggingDisabled) {
        return false;
    }
    return std::find(user.m_DisabledEvents.begin(), user.m_DisabledEvents.end(), type) == user.m_DisabledEvents.end();
}

std::string GetEventsData(std::vector<int64_t>* postedRows) {
    QXMTX_Controller& controller = *gMtx.controller;
    // Flushed first so that events still in the buffer can be part of this batch.
    controller.FlushEventBuffer();
    const QXMTX_UserInfo& user = CheckMTXUserInfo();
    json batch = json::object();
    batch["uid"] = DecimalText(user.m_iQXUID);
    batch["sellId"] = DecimalText(user.m_iAppSellId);
    batch["now_timestamp"] = UtcText(WallClockNow());
    batch["timezone"] = TimeZoneAbbreviation();
    batch["networkAccess"] = MTX_GetNetworkConnectionType();
    batch["buildId"] = user.m_AppVersion;
    batch["hwId"] = DecimalText(user.m_iHWID);
    batch["firmwareVer"] = SystemVersion();
    batch["sdkVer"] = "3.6.0";
    batch["sdkCfg"] = "Min";
    batch["carrier"] = CarrierName();
    if (controller.store.IsOpen()) {
        // Rows already in flight are left out, so two posts do not carry the same event. The
        // chosen rows go to postedRows, which lets a successful answer delete them.
        const auto events = controller.store.SelectEvents(gMtx.eventsToPost, controller.rowsInFlight);
        if (!events.empty()) {
            json list = json::array();
            for (const auto& event : events) {
                json item;
                event.record.Encode(item);
                list.push_back(std::move(item));
                if (postedRows != nullptr) {
                    postedRows->push_back(event.rowId);
                }
                // Inserted at its lower bound, so rowsInFlight stays sorted.
                controller.rowsInFlight.insert(
                    std::lower_bound(controller.rowsInFlight.begin(), controller.rowsInFlight.end(), event.rowId),
                    event.rowId);
            }
            batch["events"] = std::move(list);
            gMtx.eventsToPost = static_cast<int32_t>(events.size());
        }
    }
    return DumpJson(batch);
}

void OnTelemetryDue() {
    QXMTX_Controller& controller = *gMtx.controller;
    controller.FlushEventBuffer();
    if (!controller.bForcePostEventsData) {
        gMtx.eventsToPost = BatchCap();
    }
    controller.bForcePostEventsData = false;
    // Unlike 0, a value of -1 is not replaced by the default delay in MTX_LogQXServer.
    controller.dEventsSendStartTime = -1;
    gMtx.lastEventsSentTime = MonotonicNow();
    // Rows in flight do not count: 120 stored with 100 under way leave 20 waiting.
    const int64_t waiting = controller.store.IsOpen()
                                ? controller.store.GetCount() - static_cast<int64_t>(controller.rowsInFlight.size())
                                : 0;
    if (waiting > 0 && controller.mFreeSpace != 0) {
        // Saved and restored so that queuing the post leaves the current state as it was.
        const int32_t previousState = controller.iCurrState;
        controller.addState(MTX_STATE_POST_EVENTS, 0, false);
        controller.iCurrState = previousState;
    }
}

void ForcePost(int32_t count) {
    CheckMTXController();
    const int32_t cap = BatchCap();
    gMtx.controller->bForcePostEventsData = true;
    gMtx.forcePosting = true;
    // With a cap of 100, 30 stays 30, while 0, a negative count or 150 gives 100. The post itself
    // is queued later by OnTelemetryDue.
    gMtx.eventsToPost = count > 0 && count <= cap ? count : cap;
}

}  // namespace qxmtx

using qxmtx::gMtx;

// Returns 0 only when AllowEvent refuses the type; with logging switched off by the user it
// returns 1 and records nothing.
int MTX_LogQXServer(int32_t eventType, int32_t keyType1, const char* value1, int32_t keyType2, const char* value2,
                    const time_t* date) {
    qxmtx::DebugLog("Logging Server: %d", eventType);
    qxmtx::CheckMTXController();
    QXMTX_UserInfo& user = qxmtx::CheckMTXUserInfo();
    QXMTX_Controller& controller = *gMtx.controller;
    if (user.m_bUserLoggingDisabled) {
        return 1;
    }
    qxmtx::EnsureTelemetryState(user);
    if (controller.dEventsSendStartTime == 0) {
        controller.dEventsSendStartTime = 60;
    }
    if (controller.dTimeIntervalForEventsSending == 0) {
        controller.dTimeIntervalForEventsSending = 600;
    }
    if (controller.dMaxEventsCache == 0) {
        controller.dMaxEventsCache = 100;
    }
    // The first event asks for the switches that AllowEvent reads. This comes before that check,
    // so even a refused event asks.
    if (!gMtx.firstEventLogged) {
        gMtx.firstEventLogged = true;
        const int32_t previousState = controller.iCurrState;
        controller.addState(MTX_STATE_SELL_ID_STATUS, 0, false);
        controller.iCurrState = previousState;
    }
    if (!qxmtx::AllowEvent(eventType)) {
        return 0;
    }
    if (user.m_iQXUID < 1 && !controller.isUIDReqInQ() && std::string(MTX_GetNetworkConnectionType()) != "N") {
        const int32_t previousState = controller.iCurrState;
        controller.addState(MTX_STATE_USER_ID, 0, false);
        controller.iCurrState = previousState;
    }
    QXMTX_EventRecord record;
    record.eventType = qxmtx::DecimalText(eventType);
    record.step = qxmtx::DecimalText(++gMtx.stepNum);
    record.session = gMtx.sessionId;
    record.eventKeyType01 = qxmtx::DecimalText(keyType1);
    record.eventValue01 = value1 != nullptr ? value1 : "";
    record.eventKeyType02 = qxmtx::DecimalText(keyType2);
    record.eventValue02 = value2 != nullptr ? value2 : "";
    record.timestamp = date != nullptr ? qxmtx::UtcText(static_cast<int64_t>(*date)) : std::string();
    const bool sessionEnd = eventType == qxmtx::EVENT_SESSION_END || eventType == qxmtx::EVENT_SESSION_END_ALT;
    // A session end replaces the caller's first key and value with the type of the last event.
    if (sessionEnd) {
        record.eventKeyType01 = qxmtx::DecimalText(qxmtx::KEY_TYPE_LAST_EVENT);
        record.eventValue01 = qxmtx::DecimalText(gMtx.lastEventTypeId);
    }
    if (qxmtx::BecomesLastEventType(eventType)) {
        gMtx.lastEventTypeId = eventType;
    }
    // A full buffer is moved to the store first, so AddEventToArray purges only if it is still
    // full, or for a session end, which skips the move.
    if (static_cast<double>(user.m_TrackingData.size()) >= controller.dMaxEventsCache && !sessionEnd) {
        controller.FlushEventBuffer();
    }
    qxmtx::AddEventToArray(user, eventType, record);
    return 1;
}

int32_t MTX_PostEventsByCount(int32_t count) {
    qxmtx::CheckMTXController();
    const int32_t requestId = gMtx.controller->getNextRequestId();
    qxmtx::ForcePost(count);
    return requestId;
}

int32_t MTX_PostEventsData() { return MTX_PostEventsByCount(0); }

bool MTX_GetLoggingDisable() {
    qxmtx::CheckMTXController();
    return qxmtx::CheckMTXUserInfo().m_bUserLoggingDisabled;
}

void MTX_SetLoggingDisable(bool disabled) {
    qxmtx::CheckMTXController();
    qxmtx::CheckMTXUserInfo().m_bUserLoggingDisabled = disabled;
}

int MTX_SetLoggingConfig(double firstSendDelay, double sendInterval, double bufferSize) {
    qxmtx::CheckMTXController();
    QXMTX_Controller& controller = *gMtx.controller;
    // Values out of range fall back to defaults: a delay of 10 is accepted and 180 becomes 60; an
    // interval of 300 becomes 600, while -1 is kept; a buffer size of 100 or more becomes 100.
    controller.dEventsSendStartTime = firstSendDelay >= 10 && firstSendDelay < 180 ? firstSendDelay : 60;
    controller.dTimeIntervalForEventsSending =
        sendInterval == -1 || (sendInterval > 300 && sendInterval < 3600) ? sendInterval : 600;
    controller.dMaxEventsCache = bufferSize > 0 && bufferSize < 100 ? bufferSize : 100;
    return 1;
}

const char* MTX_GetSessionId() {
    if (gMtx.sessionId.empty()) {
        gMtx.sessionId = qxmtx::GenerateSession();
    }
    // The pointer is good until StartNewSession replaces the id.
    return gMtx.sessionId.c_str();
}

int32_t MTX_GetStepNum() { return gMtx.stepNum; }

namespace qxmtx {

// Background and foreground halves of the session handling (multitasking devices).
void LogSessionEnd() {
    QXMTX_UserInfo& user = CheckMTXUserInfo();
    // Counting from 0 gives the session end number 1, the key StartNewSession erases.
    if (user.hasEventsCounter && user.hasTrackingData) {
        SetCounter(user, EVENT_SESSION_END, 0);
    }
    // Read before the background event is logged, as that event itself becomes the last event
    // type.
    const std::string last = DecimalText(gMtx.lastEventTypeId);
    const time_t now = static_cast<time_t>(WallClockNow());
    MTX_LogQXServer(EVENT_BACKGROUND, KEY_TYPE_LAST_EVENT, last.c_str(), 0, nullptr, &now);
    MTX_LogQXServer(EVENT_SESSION_END, 0, nullptr, 0, nullptr, &now);
}

void StartNewSession() {
    QXMTX_UserInfo& user = CheckMTXUserInfo();
    // Withdraws a session end that is still buffered. This must happen while sessionId is the old
    // one, as the key contains it.
    user.m_TrackingData.erase(BufferKey(EVENT_SESSION_END, 1, gMtx.sessionId));
    if (user.hasEventsCounter) {
        SetCounter(user, EVENT_SESSION_END, 0);
    }
    DebugLog("Old MTX Session Id: %s", gMtx.sessionId.c_str());
    gMtx.sessionId = GenerateSession();
    // The next event recorded is step 1 again.
    gMtx.stepNum = 0;
    DebugLog("New MTX Session Id: %s", gMtx.sessionId.c_str());
    const time_t now = static_cast<time_t>(WallClockNow());
    MTX_LogQXServer(EVENT_FOREGROUND, 0, nullptr, 0, nullptr, &now);
}

}  // namespace qxmtx
