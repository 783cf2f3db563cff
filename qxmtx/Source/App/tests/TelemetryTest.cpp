// Telemetry: configuration, the buffer with eviction and purge records,
// sessions, and batches posted from the store.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include <nlohmann/json.hpp>

#include "MtxTestSupport.h"
#include "QXMTX_Controller.h"
#include "QXMTX_Globals.h"
#include "QXMTX_UserInfo.h"

using mtxtest::MtxTest;
using vexortest::THttpReply;
using vexortest::THttpRequest;

namespace {

const char kPostPath[] = "/tracking/api/core/logEvent";

// The tests act through the MTX_ calls and then read the module's own state through these
// accessors. Nothing here is a copy: a change made through User(), such as filling
// m_DisabledEvents, takes effect in the next call.
class TelemetryTest : public MtxTest {
protected:
    QXMTX_Controller& Controller() { return *qxmtx::gMtx.controller; }
    QXMTX_UserInfo& User() { return qxmtx::CheckMTXUserInfo(); }
    // A multiset keeps equal types apart, so a record that is buffered twice fails a comparison as
    // surely as one that is lost.
    std::multiset<std::string> BufferedTypes() {
        std::multiset<std::string> types;
        for (const auto& entry : User().m_TrackingData) {
            types.insert(entry.second.eventType);
        }
        return types;
    }
    // Returns the first record of the type in map order, or null. The pointer leads into the live
    // buffer, which later logging calls change, so the tests look a record up again after each
    // call instead of holding on to it.
    const QXMTX_EventRecord* Buffered(const std::string& type) {
        for (const auto& entry : User().m_TrackingData) {
            if (entry.second.eventType == type) {
                return &entry.second;
            }
        }
        return nullptr;
    }
    // Brings the module to the point where the server has given it user id 4321. The routes have
    // to stand before MTX_GetQXMobileUId sets off the requests. The interval of -1 is kept as
    // given, and the limit of 99 matters to tests that log more events than that.
    void StartKnown() {
        StartServer();
        RouteJson("/director/api/iphone/getDirectionByBundle", DirectorAnswer());
        RouteJson("/user/api/iphone/getUid", "{\"resultCode\":0,\"uid\":4321}");
        RouteJson("/tracking/api/core/getSellIdStatus", "{\"resultCode\":0}");
        MTX_SetLoggingConfig(60, -1, 99);
        MTX_GetQXMobileUId();
        ASSERT_TRUE(PumpUntil([&] { return CountOf(MTX_EVENT_USER_ID) == 1; }));
    }
};

// A value out of range is replaced by a default, not moved to the nearest bound: a first delay of
// 180 gives 60, although 179 is accepted. The call still returns 1.
TEST_F(TelemetryTest, LoggingConfigTable) {
    struct TCase {
        double first, interval, buffer;
        double expectedFirst, expectedInterval, expectedBuffer;
    };
    // The rows sit on both sides of each bound: 10 and 179 stay while 9.9 and 180 become 60; 301
    // and 3599 stay while 300 and 3600 become 600; 1 and 99 stay while 0 and -1 become 100. An
    // interval of -1 is a value of its own and stays. Each field is judged alone, so the last row
    // keeps its 3599 though both neighbours fall back.
    const TCase cases[] = {
        {5, 300, 0, 60, 600, 100},
        {179, -1, 99, 179, -1, 99},
        {180, 3600, 100, 60, 600, 100},
        {10, 301, 1, 10, 301, 1},
        {9.9, 3599, -1, 60, 3599, 100},
    };
    for (const TCase& test : cases) {
        EXPECT_EQ(MTX_SetLoggingConfig(test.first, test.interval, test.buffer), 1);
        EXPECT_EQ(Controller().dEventsSendStartTime, test.expectedFirst) << test.first;
        EXPECT_EQ(Controller().dTimeIntervalForEventsSending, test.expectedInterval) << test.interval;
        EXPECT_EQ(Controller().dMaxEventsCache, test.expectedBuffer) << test.buffer;
    }
}

// The 24 characters are 14 date digits (20231114221320), the four digits of user 1234 and six more
// digits. Only the first 18 can be compared exactly; the rest are merely checked to be digits.
TEST_F(TelemetryTest, SessionIdIsDateUserIdAndRandomDigits) {
    MTX_SetQXMobileUId(1234);
    const std::string session = MTX_GetSessionId();
    ASSERT_EQ(session.size(), 24u);
    EXPECT_EQ(session.substr(0, 18), "202311142213201234") << "UTC date digits, then the user id";
    EXPECT_EQ(session.find_first_not_of("0123456789"), std::string::npos);
}

// With a limit of 3 the first three events fill the buffer exactly, and the move happens when the
// fourth arrives. Were the new event added before the move, the store would count four rows and
// the buffer none.
TEST_F(TelemetryTest, FullBufferMovesIntoTheStoreBeforeTheNextEvent) {
    MTX_SetLoggingConfig(60, -1, 3);
    for (int type : {10000, 60001, 60002}) {
        EXPECT_EQ(MTX_LogQXServer(type, 1, "x", 0, nullptr, nullptr), 1);
    }
    EXPECT_EQ(MTX_LogQXServer(30000, 1, "y", 0, nullptr, nullptr), 1);
    EXPECT_EQ(BufferedTypes(), std::multiset<std::string>{"30000"}) << "the new record alone is buffered";
    EXPECT_EQ(Controller().store.GetCount(), 3) << "the three went to the store";
}

// Ordinary events empty a full buffer into the store, but 20000 takes another path: it is given
// up, and the loss is counted in a record of type 70000.
TEST_F(TelemetryTest, SessionEndThatDoesNotFitIsDroppedAndCounted) {
    MTX_SetLoggingConfig(60, -1, 3);
    for (int type : {10000, 60001, 60002}) {
        MTX_LogQXServer(type, 1, "x", 0, nullptr, nullptr);
    }
    MTX_LogQXServer(20000, 1, "x", 0, nullptr, nullptr);
    // An ASSERT, because the next lines dereference the lookup.
    ASSERT_NE(Buffered("70000"), nullptr) << "a purge record counts the drop";
    EXPECT_EQ(Buffered("70000")->eventValue01, "1");
    EXPECT_EQ(Buffered("70000")->eventKeyType01, "5");
    EXPECT_EQ(Buffered("20000"), nullptr);
    MTX_LogQXServer(20000, 1, "x", 0, nullptr, nullptr);
    EXPECT_EQ(Buffered("70000")->eventValue01, "2") << "a second drop adds to the same purge record";
    EXPECT_EQ(Controller().store.GetCount(), 0) << "session ends never move the buffer";
}

TEST_F(TelemetryTest, FullBufferEvictsTheLowestPriorityFirst) {
    MTX_SetLoggingConfig(60, -1, 3);
    MTX_LogQXServer(10000, 1, "x", 0, nullptr, nullptr);
    MTX_LogQXServer(60001, 1, "x", 0, nullptr, nullptr);
    // 20000 goes last in the priority list.
    qxmtx::gMtx.eventsOrder.push_back(20000);
    // This is the third record, so it just fits the limit of 3 and nothing has to give way yet.
    MTX_LogQXServer(20000, 1, "x", 0, nullptr, nullptr);
    EXPECT_EQ(BufferedTypes(), (std::multiset<std::string>{"10000", "20000", "60001"}));
    // Four records remain with a limit of 3: the purge record is added on top of the full buffer
    // and takes no other record's place.
    MTX_LogQXServer(20001, 1, "x", 0, nullptr, nullptr);
    EXPECT_EQ(BufferedTypes(), (std::multiset<std::string>{"10000", "20000", "60001", "70000"}))
        << "20001 (count 0, lowest) is dropped; nothing of higher priority is evicted";
    // A full buffer and a session end of a listed type: 20000 itself is evicted.
    MTX_LogQXServer(20000, 1, "y", 0, nullptr, nullptr);
    EXPECT_EQ(Buffered("70000")->eventValue01, "2");
}

// The text "ignored" and the key type 1 passed with 20000 do not reach the record: the value
// becomes the last event type and the key type 15. 30043 is logged after 30001 to show that it is
// passed over when that type is remembered.
TEST_F(TelemetryTest, SessionEndCarriesTheLastEventType) {
    MTX_SetLoggingConfig(60, -1, 50);
    MTX_LogQXServer(30001, 1, "x", 0, nullptr, nullptr);
    MTX_LogQXServer(30043, 1, "x", 0, nullptr, nullptr);
    MTX_LogQXServer(20000, 1, "ignored", 0, nullptr, nullptr);
    const QXMTX_EventRecord* end = Buffered("20000");
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->eventKeyType01, "15");
    EXPECT_EQ(end->eventValue01, "30001") << "30043 never becomes the last event type";
}

// Going to the background buffers 20003, which carries the last event type, and 20000, which ends
// the session. Coming back removes that 20000 and opens a new session with 10004.
TEST_F(TelemetryTest, BackgroundAndForegroundCloseAndOpenSessions) {
    MTX_SetLoggingConfig(60, -1, 50);
    MTX_LogQXServer(10001, 1, "x", 0, nullptr, nullptr);
    const std::string oldSession = MTX_GetSessionId();
    MTX_EnterBackground();
    ASSERT_NE(Buffered("20003"), nullptr);
    EXPECT_EQ(Buffered("20003")->eventValue01, "10001");
    ASSERT_NE(Buffered("20000"), nullptr);
    // Moving the clock gives the new session id other date digits, so the comparison below does
    // not hang on the random ones.
    mtxtest::gFakeWallClock += 100;
    MTX_EnterForeground();
    EXPECT_EQ(Buffered("20000"), nullptr) << "the old session's end record is dropped on return";
    EXPECT_NE(std::string(MTX_GetSessionId()), oldSession);
    ASSERT_NE(Buffered("10004"), nullptr);
    EXPECT_EQ(Buffered("10004")->step, "1") << "steps restart with the new session";
    EXPECT_EQ(MTX_GetStepNum(), 1);
}

// The return value tells the two switches apart. With the user's switch on, a call returns 1 and
// simply leaves no record; an event refused by the server's settings returns 0. m_DisabledEvents
// blocks single types, so 10003 still passes beside 10002, until m_bAppLoggingDisabled refuses it
// as well.
TEST_F(TelemetryTest, UserSwitchRecordsNothingServerSwitchRefuses) {
    MTX_SetLoggingConfig(60, -1, 50);
    MTX_SetLoggingDisable(true);
    EXPECT_EQ(MTX_LogQXServer(10000, 1, "x", 0, nullptr, nullptr), 1);
    EXPECT_TRUE(User().m_TrackingData.empty());
    MTX_SetLoggingDisable(false);
    User().m_DisabledEvents = {10002};
    EXPECT_EQ(MTX_LogQXServer(10002, 1, "x", 0, nullptr, nullptr), 0);
    EXPECT_EQ(MTX_LogQXServer(10003, 1, "x", 0, nullptr, nullptr), 1);
    User().m_bAppLoggingDisabled = true;
    EXPECT_EQ(MTX_LogQXServer(10003, 1, "x", 0, nullptr, nullptr), 0);
}

TEST_F(TelemetryTest, TwoPostsAtOnceEachSendAndDeleteTheirOwnRows) {
    StartKnown();
    RouteJson(kPostPath, "{\"resultCode\":0}");
    // Every event carries its own number as text, so the set below can tell a row sent twice from
    // two different rows.
    for (int i = 0; i < 150; ++i) {
        MTX_LogQXServer(10000, 1, std::to_string(i).c_str(), 0, nullptr, nullptr);
    }
    // The ticks between the calls make the posts overlap. The second has to choose its rows while
    // the first 100 are still unanswered in the store, so it must leave those out and take the
    // other 50.
    MTX_PostEventsByCount(100);
    Tick();  // queues the first post
    MTX_PostEventsByCount(100);
    Tick();  // sends the first, queues the second while the first is out
    // Both requests having arrived is not enough: rows are deleted when the answers are handled,
    // so the store is counted only after the queues have drained.
    ASSERT_TRUE(PumpUntil([&] { return RequestsTo(kPostPath).size() == 2 && Controller().responseQ.empty() &&
                                       Controller().networkObjs.empty(); }));
    std::set<std::string> values;
    size_t sent = 0;
    for (const THttpRequest& request : RequestsTo(kPostPath)) {
        const auto batch = nlohmann::json::parse(request.mBody);
        for (const auto& event : batch["events"]) {
            values.insert(event["eventValue01"].get<std::string>());
            ++sent;
        }
    }
    EXPECT_EQ(sent, 150u) << "100 and then the other 50";
    EXPECT_EQ(values.size(), 150u) << "no row is sent twice";
    EXPECT_EQ(Controller().store.GetCount(), 0) << "each post deleted exactly the rows it sent";
    EXPECT_EQ(CountOf(MTX_EVENT_POST_DONE), 1u);
}

TEST_F(TelemetryTest, FailedPostKeepsItsRowsForTheNextPost) {
    StartKnown();
    // Tells the first request, which is answered with -3, from the later ones, which succeed.
    int calls = 0;
    Route(kPostPath, [&calls](const THttpRequest&) {
        return THttpReply::Json(++calls == 1 ? "{\"resultCode\":-3}" : "{\"resultCode\":0}");
    });
    for (int i = 0; i < 10; ++i) {
        MTX_LogQXServer(10000, 1, "x", 0, nullptr, nullptr);
    }
    MTX_PostEventsData();
    ASSERT_TRUE(PumpUntil([&] { return CountOf(MTX_EVENT_POST_FAILED) == 1; }));
    EXPECT_EQ(EventsOf(MTX_EVENT_POST_FAILED)[0].text, "-3");
    // Rows may go only after an answer with result code 0. Deleting them on sending would lose all
    // ten here.
    EXPECT_EQ(Controller().store.GetCount(), 10);
    MTX_PostEventsData();
    ASSERT_TRUE(PumpUntil([&] { return CountOf(MTX_EVENT_POST_DONE) == 1; }));
    EXPECT_EQ(Controller().store.GetCount(), 0);
}

TEST_F(TelemetryTest, ScheduledPostsFireAfterTheFirstDelayThenEveryInterval) {
    StartKnown();
    Route(kPostPath, [](const THttpRequest&) { return THttpReply::Json("{\"resultCode\":0}"); });
    // Replaces the 60 and -1 from StartKnown. 30 and 400 both lie inside the accepted ranges, so
    // they are used as given.
    MTX_SetLoggingConfig(30, 400, 50);
    MTX_LogQXServer(10000, 1, "x", 0, nullptr, nullptr);
    AdvanceSeconds(31);
    ASSERT_TRUE(PumpUntil([&] { return RequestsTo(kPostPath).size() == 1; }, 20)) << "first post after 30 s";
    // Gives the second scheduled post something to send.
    MTX_LogQXServer(10001, 1, "x", 0, nullptr, nullptr);
    // Lets the first post finish, so a count of one means that no second post has started, not
    // that one is still under way.
    ASSERT_TRUE(PumpUntil([&] { return Controller().networkObjs.empty(); }));
    EXPECT_EQ(RequestsTo(kPostPath).size(), 1u) << "not before the interval";
    AdvanceSeconds(401);
    ASSERT_TRUE(PumpUntil([&] { return RequestsTo(kPostPath).size() == 2; }, 20));
    EXPECT_EQ(CountOf(MTX_EVENT_POST_DONE), 0u) << "scheduled posts are not reported";
}

// Another JSON reader checks the batch, so a mistake shared by the module's writer and its own
// parser cannot hide.
TEST_F(TelemetryTest, PythonJsonReadsTheBatch) {
    StartKnown();
    RouteJson(kPostPath, "{\"resultCode\":0}");
    time_t when = 1735689600;
    MTX_LogQXServer(10002, 3, "caf\xC3\xA9 \"quoted\"", 4, "two", &when);
    MTX_PostEventsData();
    // The server records each request under its lock before it answers: the
    // batch is read from that record, never from a variable of its thread.
    ASSERT_TRUE(PumpUntil([&] { return RequestsTo(kPostPath).size() == 1; }));
    const std::string body = RequestsTo(kPostPath)[0].mBody;
    const std::string path = mDocuments.File("batch.json");
    // Binary mode and an explicit length put the body on disk byte for byte, including the two
    // bytes of the accented letter.
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(body.data(), 1, body.size(), file);
    std::fclose(file);
    // The print shows 4321 whether uid is a number or a text; only the isinstance test proves that
    // the top-level values other than lists are texts. The timestamp is the time passed by the
    // caller, 1735689600, written in UTC.
    EXPECT_EQ(mtxtest::RunPython("import json; b = json.load(open(\"" + path +
                                 "\", encoding=\"utf-8\")); e = b[\"events\"][0]; "
                                 "print(b[\"uid\"], b[\"sellId\"], b[\"hwId\"], b[\"sdkVer\"], b[\"carrier\"], "
                                 "b[\"networkAccess\"], e[\"eventType\"], e[\"eventValue01\"], e[\"timestamp\"], "
                                 "all(isinstance(v, str) for v in b.values() if not isinstance(v, list)))"),
              "4321 77 1234 3.6.0 000000 W 10002 caf\xC3\xA9 \"quoted\" 20250101_000000 True\n");
}

}  // namespace
