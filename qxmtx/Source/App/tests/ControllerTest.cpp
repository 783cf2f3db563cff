// The controller over loopback: start-up chain, answers per state, cancels,
// caches, request ids and the exact requests.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "MtxTestSupport.h"
#include "QXMTX_Controller.h"
#include "QXMTX_Globals.h"
#include "QXMTX_Records.h"
#include "QXMTX_UserInfo.h"

using mtxtest::MtxTest;
using vexortest::THttpReply;
using vexortest::THttpRequest;

namespace {

const char kDirectorPath[] = "/director/api/iphone/getDirectionByBundle";
const char kUidPath[] = "/user/api/iphone/getUid";

// Drives the module against a scripted server on this machine. Tests that need known ids begin
// with StartKnown; tests about the start-up itself set up the server and the routes on their own.
class ControllerTest : public MtxTest {
protected:
    // Director and user id answered: the module knows hwId 1234 and uid 4321.
    void StartKnown() {
        // The routes must stand before the first call, since the start-up chain asks the director
        // and then the user-id service. A failed ASSERT in here leaves only this helper; the test
        // body still goes on.
        StartServer();
        RouteJson(kDirectorPath, DirectorAnswer());
        RouteJson(kUidPath, "{\"resultCode\":0,\"uid\":4321}");
        MTX_SetLoggingConfig(60, -1, 50);
        MTX_GetQXMobileUId();
        ASSERT_TRUE(PumpUntil([&] { return CountOf(MTX_EVENT_USER_ID) == 1; })) << "start-up must end with event 38";
        // Drops the requests and events of the start-up, so that a test counts only its own.
        mServer.ClearRequests();
        mtxtest::Events().clear();
    }
    QXMTX_Controller& Controller() { return *qxmtx::gMtx.controller; }
    // A request moves from the queue to the network and its answer to the response queue, so only
    // all three being empty means that nothing is under way.
    bool Idle() {
        return Controller().requestsQ.empty() && Controller().responseQ.empty() && Controller().networkObjs.empty();
    }
};

// Follows the first start-up from two calls to the final event. The user-id URL is built before
// the director has answered, so its hardware id has to be put in while the request waits in the
// queue.
TEST_F(ControllerTest, StartUpChainRewritesHardwareIdMovesServicesThenSendsUserId) {
    StartServer();
    RouteJson(kDirectorPath, DirectorAnswer(1234, 77, 55));
    RouteJson(kUidPath, "{\"resultCode\":0,\"uid\":4321}");

    MTX_SetLoggingConfig(60, -1, 50);  // creates the controller, queues the director
    const int32_t requestId = MTX_GetQXMobileUId();  // starts the timer, queues the user id
    ASSERT_TRUE(PumpUntil([&] { return CountOf(MTX_EVENT_USER_ID) == 1; }));

    const auto requests = mServer.Requests();
    ASSERT_EQ(requests.size(), 2u) << "one director request, then one user-id request";
    EXPECT_EQ(requests[0].mPath, kDirectorPath);
    EXPECT_EQ(requests[1].mPath, kUidPath);
    EXPECT_NE(requests[1].mQuery.find("hwId=1234&apiVer=1.0.0&udid="), std::string::npos)
        << "the queued user-id URL carries the director's hardware id: " << requests[1].mQuery;
    const auto events = EventsOf(MTX_EVENT_USER_ID);
    EXPECT_EQ(events[0].text, "4321");
    EXPECT_EQ(events[0].requestId, requestId);
    EXPECT_EQ(qxmtx::gMtx.m2uServer, mServer.BaseUrl()) << "the director moves the services";
    EXPECT_EQ(Controller().networkRequests.count(requestId), 0u) << "the answer frees the call's id";
}

TEST_F(ControllerTest, KnownUserIdIsAnsweredBeforeTheCallReturns) {
    StartKnown();
    const int32_t requestId = MTX_GetQXMobileUId();
    // Nothing is pumped between the call and this check, so the event can only come from inside
    // the call.
    const auto events = EventsOf(MTX_EVENT_USER_ID);
    ASSERT_EQ(events.size(), 1u) << "event 38 is sent from inside the call";
    EXPECT_EQ(events[0].requestId, requestId);
    EXPECT_EQ(events[0].text, "4321");
}

// One row of the answer table. An empty expectedText means that the text is not compared; nullptr
// stands only in rows without an event, where it is never read.
struct TAnswerCase {
    const char* name;
    int32_t state;
    THttpReply reply;
    MTX_EventID expectedEvent;  // 0: no event
    const char* expectedText;
};

// Each state's answer for result codes 0, -5 and -12000, an answer that is
// not JSON, a 500 with an HTML page and a refused connection.
TEST_F(ControllerTest, StateAnswerTableGivesTheEvents) {
    const THttpReply html = THttpReply::Make(500, "text/html", "<html><body>Bad gateway</body></html>");
    // The rows fix which event reports which code: for feeds, -5 goes to the general failure and
    // -12000 to the event of the state. One -12000 is sent as a text, so the code has to read the
    // same from a string as from a number. For a banner, feeds and the social state, an answer
    // that is not JSON does not count as a failure.
    const std::vector<TAnswerCase> cases = {
        {"banner ok", MTX_STATE_BANNER, THttpReply::Json("{\"resultCode\":0,\"bannerId\":7}"), MTX_EVENT_BANNER, ""},
        {"banner -5", MTX_STATE_BANNER, THttpReply::Json("{\"resultCode\":-5}"), MTX_EVENT_BANNER_FAILED, "-5"},
        {"banner -12000", MTX_STATE_BANNER, THttpReply::Json("{\"resultCode\":-12000}"), MTX_EVENT_BANNER_FAILED,
         "-12000"},
        {"banner not json", MTX_STATE_BANNER, THttpReply::Make(200, "text/plain", "hello"), MTX_EVENT_BANNER, ""},
        {"banner html 500", MTX_STATE_BANNER, html, 0, nullptr},
        {"banner refused", MTX_STATE_BANNER, THttpReply::Drop(), 0, nullptr},
        {"feeds -5", MTX_STATE_NEWS_FEEDS, THttpReply::Json("{\"resultCode\":-5}"), MTX_EVENT_GENERAL_FAILURE, "-5"},
        {"feeds -12000", MTX_STATE_NEWS_FEEDS, THttpReply::Json("{\"resultCode\":\"-12000\"}"),
         MTX_EVENT_NEWS_FEEDS_FAILED, "-12000"},
        {"feeds not json", MTX_STATE_NEWS_FEEDS, THttpReply::Make(200, "text/plain", "x"), MTX_EVENT_NEWS_FEEDS_EMPTY,
         ""},
        {"feeds html 500", MTX_STATE_NEWS_FEEDS, html, 0, nullptr},
        {"social ok", MTX_STATE_SOCIAL, THttpReply::Json("{\"resultCode\":0,\"enabled\":1}"),
         MTX_EVENT_SOCIAL_ENABLED, "1"},
        {"social -12000", MTX_STATE_SOCIAL, THttpReply::Json("{\"resultCode\":-12000}"),
         MTX_EVENT_SOCIAL_ENABLED_FAILED, "-12000"},
        {"social not json", MTX_STATE_SOCIAL, THttpReply::Make(200, "text/plain", "x"), MTX_EVENT_SOCIAL_ENABLED, "0"},
        {"anon ok", MTX_STATE_ANON_USER_ID, THttpReply::Json("{\"resultCode\":0,\"uid\":99}"), MTX_EVENT_ANON_USER_ID,
         "99"},
        {"anon -5", MTX_STATE_ANON_USER_ID, THttpReply::Json("{\"resultCode\":-5}"), MTX_EVENT_GENERAL_FAILURE, "-5"},
        {"anon -12000", MTX_STATE_ANON_USER_ID, THttpReply::Json("{\"resultCode\":-12000}"),
         MTX_EVENT_ANON_USER_ID_FAILED, "99"},  // the id held so far
        {"message -5", MTX_STATE_MESSAGE, THttpReply::Json("{\"resultCode\":-5}"), MTX_EVENT_MESSAGE_FAILED, "-5"},
        {"owned ok", MTX_STATE_PRODUCT_OWNED, THttpReply::Json("{\"resultCode\":0,\"purchased\":\"1\"}"),
         MTX_EVENT_APP_INSTALLED, "1"},
        {"story -12000", MTX_STATE_POST_STORY, THttpReply::Json("{\"resultCode\":-12000}"), MTX_EVENT_STORY_FAILED,
         "-12000"},
    };
    StartKnown();
    // The row "anon ok" replaces this 31 by 99, and the later row "anon -12000" expects that 99.
    // The order of those two rows therefore matters.
    MTX_SetAnonQXMobileUId(31);
    for (const TAnswerCase& test : cases) {
        SCOPED_TRACE(test.name);
        mtxtest::Events().clear();
        // The handler holds a reference to the current row. It is replaced in each round, after
        // the wait for Idle has seen the previous request through.
        mServer.SetHandler([&](const THttpRequest&) { return test.reply; });
        int32_t requestId = -1;
        switch (test.state) {
            case MTX_STATE_BANNER: {
                // A fresh type each time so that the cache never answers.
                static int type = 100;
                requestId = MTX_GetBanner("en", ++type);
                break;
            }
            case MTX_STATE_NEWS_FEEDS: requestId = MTX_GetUserFeeds("1", "2", true, "en_US", 1, 10, nullptr); break;
            case MTX_STATE_SOCIAL: requestId = MTX_IsFacebookEnabled(); break;
            case MTX_STATE_ANON_USER_ID: requestId = MTX_GetAnonQXMobileUId(); break;
            case MTX_STATE_MESSAGE: requestId = MTX_GetMessage("en", 1, false); break;
            case MTX_STATE_PRODUCT_OWNED: requestId = MTX_DidInstallApp(5); break;
            case MTX_STATE_POST_STORY: requestId = MTX_PostStory(3, "c", "t", nullptr, "", "", ""); break;
        }
        ASSERT_TRUE(PumpUntil([&] { return Idle(); })) << "the request must be answered";
        std::vector<mtxtest::TEvent> events;
        // User-id events are left out, so the check for exactly one event concerns the state under
        // test.
        for (const auto& event : mtxtest::Events()) {
            if (event.event != MTX_EVENT_USER_ID) {
                events.push_back(event);
            }
        }
        if (test.expectedEvent == 0) {
            EXPECT_TRUE(events.empty()) << "a connection error of this state reports nothing, got event "
                                        << (events.empty() ? 0 : events[0].event);
        } else {
            ASSERT_EQ(events.size(), 1u) << "exactly one event";
            EXPECT_EQ(events[0].event, test.expectedEvent);
            EXPECT_EQ(events[0].requestId, requestId);
            // expectedText is looked at only in the branch with an event, which keeps the nullptr
            // rows from being dereferenced.
            if (mtxtest::IsTextEvent(test.expectedEvent) && test.expectedText[0] != 0) {
                EXPECT_EQ(events[0].text, test.expectedText);
            }
        }
        // Checked for the rows without an event too: a silent failure must still give the id back.
        EXPECT_EQ(Controller().networkRequests.count(requestId), 0u) << "the answer frees the id";
    }
}

// The same failing user-id service is reported in two ways. While a banner waits for the user id,
// the banner's own event carries the failure and the banner's request id; with a plain user-id
// call it is the general failure.
TEST_F(ControllerTest, UserIdFailuresReportByTheStateThatWaits) {
    StartServer();
    RouteJson(kDirectorPath, DirectorAnswer());
    MTX_SetLoggingConfig(60, -1, 50);
    // User-id failure made for a banner: event 22, not 36.
    RouteJson(kUidPath, "{\"resultCode\":-5}");
    // Neither id is known yet, so the director and the user-id request run ahead of the banner,
    // and the second of them fails.
    const int32_t banner = MTX_GetBanner("en", 1);
    ASSERT_TRUE(PumpUntil([&] { return CountOf(MTX_EVENT_BANNER_FAILED) == 1; }));
    EXPECT_EQ(EventsOf(MTX_EVENT_BANNER_FAILED)[0].requestId, banner);
    EXPECT_EQ(CountOf(MTX_EVENT_GENERAL_FAILURE), 0u);
    // A refused user-id connection with nothing waiting: event 36.
    Route(kUidPath, [](const THttpRequest&) { return THttpReply::Drop(); });
    MTX_GetQXMobileUId();
    ASSERT_TRUE(PumpUntil([&] { return CountOf(MTX_EVENT_GENERAL_FAILURE) == 1; }));
}

TEST_F(ControllerTest, ProxyErrorPageIsAConnectionErrorAndKeepsTheBatch) {
    StartKnown();
    // The answer has a status of 502 and an HTML body, as a gateway between client and server
    // would send it, and no result code to read.
    Route("/tracking/api/core/logEvent", [](const THttpRequest&) {
        return THttpReply::Make(502, "text/html", "<html>502 Bad Gateway</html>");
    });
    // Five events are logged, and the store must still count five after the failed post. A lower
    // count would mean that events were deleted although the server had not accepted them.
    for (int i = 0; i < 5; ++i) {
        MTX_LogQXServer(10000 + i, 1, "a", 2, "b", nullptr);
    }
    MTX_PostEventsData();
    ASSERT_TRUE(PumpUntil([&] { return CountOf(MTX_EVENT_GENERAL_FAILURE) == 1; }))
        << "a forced post that meets a proxy page fails with event 36";
    EXPECT_EQ(CountOf(MTX_EVENT_POST_DONE), 0u) << "never reported as posted";
    EXPECT_EQ(Controller().store.GetCount(), 5) << "the batch stays in the store";
}

TEST_F(ControllerTest, CancelTableSendsTheStateEventAndFreesTheId) {
    // One row per kind of request: call starts it and returns its id, and event is what the cancel
    // must send.
    struct TCancelCase {
        const char* name;
        std::function<int32_t()> call;
        MTX_EventID event;  // 0: none
    };
    const std::vector<TCancelCase> cases = {
        {"push token", [] { const uint8_t token[4] = {1, 2, 3, 4}; return MTX_RegisterDeviceToken(token, 4, "en"); },
         MTX_EVENT_PUSH_TOKEN_CANCELLED},
        {"feeds", [] { return MTX_GetUserFeeds("1", "2", false, "en", 0, 5, nullptr); }, MTX_EVENT_NEWS_FEEDS_FAILED},
        {"story", [] { return MTX_PostStory(1, "a", "b", nullptr, "", "", ""); }, MTX_EVENT_STORY_FAILED},
        {"banner", [] { return MTX_GetBanner("de", 42); }, MTX_EVENT_BANNER_FAILED},
        {"tickers", [] { return MTX_GetTickers("de", 42, 3); }, MTX_EVENT_TICKERS_FAILED},
        {"message", [] { return MTX_GetMessage("de", 1, false); }, MTX_EVENT_MESSAGE_FAILED},
        {"social", [] { return MTX_IsFacebookEnabled(); }, 0},
    };
    StartKnown();
    // A silent server takes the request and never answers, so each request is still on the network
    // when it is cancelled.
    mServer.SetHandler([](const THttpRequest&) { return THttpReply::Silent(); });
    for (const TCancelCase& test : cases) {
        SCOPED_TRACE(test.name);
        mtxtest::Events().clear();
        // The server's counter runs on over all rows, so each row waits for one more request than
        // before. Cancelling earlier would meet a request that is still in the queue, which
        // behaves differently.
        const size_t before = mServer.RequestCount();
        const int32_t requestId = test.call();
        ASSERT_TRUE(PumpUntil([&] { return mServer.RequestCount() == before + 1; })) << "the request is out";
        MTX_CancelNetworkRequest(requestId);
        // The social request is cancelled without an event, yet its id must be freed like the
        // others.
        if (test.event == 0) {
            EXPECT_TRUE(mtxtest::Events().empty());
        } else {
            ASSERT_EQ(mtxtest::Events().size(), 1u);
            EXPECT_EQ(mtxtest::Events()[0].event, test.event);
            EXPECT_EQ(mtxtest::Events()[0].requestId, requestId);
            EXPECT_EQ(mtxtest::Events()[0].text, "-1111");
        }
        EXPECT_EQ(Controller().networkRequests.count(requestId), 0u) << "cancel frees the id";
        // A few more ticks give a late answer the chance to show up; the number of events must not
        // change.
        for (int i = 0; i < 5; ++i) {
            Tick();
        }
        EXPECT_EQ(mtxtest::Events().size(), test.event == 0 ? 0u : 1u) << "no late answer after a cancel";
    }
}

// While a blocking request such as the director's is out, bRequestInPending holds back the rest of
// the queue. If a cancel left the flag set, no later request would ever be sent.
TEST_F(ControllerTest, CancelledBlockingRequestDoesNotStallTheQueue) {
    StartServer();
    Route(kDirectorPath, [](const THttpRequest&) { return THttpReply::Silent(); });
    MTX_SetLoggingConfig(60, -1, 50);
    MTX_GetQXMobileUId();
    ASSERT_TRUE(PumpUntil([&] { return mServer.RequestCount() == 1; })) << "the director request is out";
    EXPECT_TRUE(Controller().bRequestInPending);
    // Going to the background cancels what is on the network, here the unanswered director
    // request.
    MTX_EnterBackground();
    EXPECT_FALSE(Controller().bRequestInPending) << "cancelling the blocking request unblocks the queue";
    MTX_EnterForeground();
    // The director answers from here on, so the second user-id call can complete the whole chain.
    RouteJson(kDirectorPath, DirectorAnswer());
    RouteJson(kUidPath, "{\"resultCode\":0,\"uid\":4321}");
    MTX_GetQXMobileUId();
    EXPECT_TRUE(PumpUntil([&] { return CountOf(MTX_EVENT_USER_ID) == 1; })) << "the queue goes on";
}

// A blocking request that cannot even start gets no answer that would clear the flag. The failure
// itself has to clear it and let the queue go on.
TEST_F(ControllerTest, UnstartableBlockingRequestIsReportedAndDoesNotStall) {
    // No director host: the director's address has no host and cannot start.
    SetBundle("ServerEnvironment", "live");
    MTX_SetLoggingConfig(60, -1, 50);
    MTX_GetQXMobileUId();
    // At least one failure is asked for, not exactly one, because more than one queued request can
    // fail here.
    ASSERT_TRUE(PumpUntil([&] { return CountOf(MTX_EVENT_GENERAL_FAILURE) >= 1; }, 50))
        << "the user-id call hears of the failure";
    EXPECT_FALSE(Controller().bRequestInPending);
    EXPECT_TRUE(Controller().requestsQ.empty()) << "every queued request was tried";
}

// Without a tick between the two calls the request is still in the queue when it is cancelled.
// Such a cancel sends no event and does not take the request out.
TEST_F(ControllerTest, QueuedCancelSendsNoEventAndTheRequestStillGoes) {
    StartKnown();
    RouteJson("/m2u/api/core/getBanner", "{\"resultCode\":0,\"bannerId\":3}");
    const int32_t requestId = MTX_GetBanner("en", 5);
    MTX_CancelNetworkRequest(requestId);
    EXPECT_TRUE(mtxtest::Events().empty()) << "nothing was on the network";
    ASSERT_TRUE(PumpUntil([&] { return CountOf(MTX_EVENT_BANNER) == 1; })) << "the queued request is still sent";
}

// Two points in time enclose the lifetime of a cached banner: 59 * 60 = 3540 seconds is still
// served, 61 * 60 = 3660 seconds is fetched again. The language belongs to the key, so a banner in
// another language is no hit.
TEST_F(ControllerTest, BannerCacheServesFor59MinutesAndFetchesAt61) {
    StartKnown();
    RouteJson("/m2u/api/core/getBanner", "{\"resultCode\":0,\"bannerId\":3,\"title\":\"T\"}");
    MTX_GetBanner("en", 5);
    ASSERT_TRUE(PumpUntil([&] { return CountOf(MTX_EVENT_BANNER) == 1; }));
    AdvanceSeconds(59 * 60);
    MTX_GetBanner("en", 5);
    EXPECT_EQ(CountOf(MTX_EVENT_BANNER), 2u) << "59 minutes: served from the cache inside the call";
    EXPECT_EQ(RequestsTo("/m2u/api/core/getBanner").size(), 1u);
    MTX_GetBanner("fr", 5);
    // The count right after the call tells the two cases apart: a cached banner raises it at once,
    // a fetched one only after pumping.
    EXPECT_EQ(CountOf(MTX_EVENT_BANNER), 2u) << "another language is fetched";
    ASSERT_TRUE(PumpUntil([&] { return CountOf(MTX_EVENT_BANNER) == 3; }));
    // The age is counted from the French banner, which was fetched after the first advance of the
    // clock.
    AdvanceSeconds(61 * 60);
    MTX_GetBanner("fr", 5);
    EXPECT_EQ(CountOf(MTX_EVENT_BANNER), 3u) << "61 minutes: fetched again";
    ASSERT_TRUE(PumpUntil([&] { return CountOf(MTX_EVENT_BANNER) == 4; }));
    // Three requests in all: the first English one, the French one and the French one after 61
    // minutes. The second English call made none.
    EXPECT_EQ(RequestsTo("/m2u/api/core/getBanner").size(), 3u);
}

TEST_F(ControllerTest, TickersTwiceWithinTheCacheTimeMakeOneRequest) {
    StartKnown();
    // One id comes as a text with a trailing letter and the other as a number, so both forms are
    // read.
    RouteJson("/m2u/api/core/getTickers",
              "{\"resultCode\":0,\"tickers\":[{\"tickerId\":\"5x\",\"title\":\"a\",\"type\":\"t\"},{\"tickerId\":6}]}");
    MTX_GetTickers("en", 1, 2);
    ASSERT_TRUE(PumpUntil([&] { return CountOf(MTX_EVENT_TICKERS) == 1; }));
    MTX_GetTickers("en", 1, 2);
    EXPECT_EQ(CountOf(MTX_EVENT_TICKERS), 2u);
    EXPECT_EQ(RequestsTo("/m2u/api/core/getTickers").size(), 1u);
    const auto* list = qxmtx::gMtx.tickersList.get();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].m_iTickerId, 5) << "a text id reads as its leading digits";
}

// The director and the user-id request are sent on behalf of the banner call and carry its id.
// Their answers must not free that id, or the next call would get the same one while the banner is
// still waiting.
TEST_F(ControllerTest, RequestIdsAreNeverSharedWhileACallWaits) {
    StartServer();
    RouteJson(kDirectorPath, DirectorAnswer());
    RouteJson(kUidPath, "{\"resultCode\":0,\"uid\":4321}");
    // The banner is never answered, so its id must stay in use until the end of the test.
    Route("/m2u/api/core/getBanner", [](const THttpRequest&) { return THttpReply::Silent(); });
    MTX_SetLoggingConfig(60, -1, 50);
    // Hardware id unknown: the director goes in front of the banner with the banner's id.
    const int32_t banner = MTX_GetBanner("en", 1);
    ASSERT_TRUE(PumpUntil([&] { return RequestsTo("/m2u/api/core/getBanner").size() == 1; }));
    EXPECT_EQ(Controller().networkRequests.count(banner), 1u)
        << "the director and user-id answers in front of the call do not free its id";
    const int32_t next = MTX_IsFacebookEnabled();
    EXPECT_NE(next, banner) << "a new call gets another id while the banner waits";
}

TEST_F(ControllerTest, GetNextRequestIdTakesTheSmallestFreeId) {
    StartKnown();
    // The ids start at 0, which also shows that the start-up has given back the ids it used.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Controller().getNextRequestId(), i);
    }
    Controller().ReleaseRequestId(2);
    EXPECT_EQ(Controller().getNextRequestId(), 2);
    // Ids 0 to 4 are taken and this loop takes 5 to 99, 95 more, which makes 100. The next call
    // finds no free id.
    for (int i = 5; i < 100; ++i) {
        Controller().getNextRequestId();
    }
    EXPECT_EQ(Controller().getNextRequestId(), 0) << "all 100 in use: id 0, shared";
}

// Compares each request target character by character, including the order of the parameters, so
// any change in how a URL is built shows up here.
TEST_F(ControllerTest, ExactRequestsPerState) {
    StartKnown();
    // A single handler answers all paths, so a wrong path shows up in the comparison of the target
    // and not as an unanswered request.
    mServer.SetHandler([](const THttpRequest&) { return THttpReply::Json("{\"resultCode\":0}"); });
    const std::string hw = "hwId=1234";
    struct TRequestCase {
        const char* name;
        std::function<void()> call;
        const char* method;
        std::string target;
    };
    // The rows also fix how arguments are cleaned. An & or = in the language is escaped and cannot
    // start a new parameter. Owners 0 and 1 are dropped and repeated owners or categories appear
    // once: 0,12,12,5 becomes 12,5. A colon in an asset name becomes a slash, and the token bytes
    // are written as lower-case hexadecimal digits. The doubled && of the social request is part
    // of the expected text.
    const std::vector<TRequestCase> cases = {
        {"banner with & in the language", [] { MTX_GetBanner("en&x=1", 4); }, "GET",
         "/m2u/api/core/getBanner?" + hw + "&apiVer=1.0.1&uid=4321&sellId=77&language=en%26x%3D1&type=4"},
        {"tickers", [] { MTX_GetTickers("en", 2, 9); }, "GET",
         "/m2u/api/core/getTickers?" + hw + "&apiVer=1.0.1&uid=4321&sellId=77&language=en&type=2&maxTickers=9"},
        {"message", [] { MTX_GetMessage("en", 3, false); }, "GET",
         "/m2u/api/core/getMessage?" + hw + "&apiVer=1.0.1&uid=4321&sellId=77&language=en&type=3&excludeIds="},
        {"social with &&", [] { MTX_IsFacebookEnabled(); }, "GET",
         "/user/api/core/isFacebookEnabled?" + hw + "&apiVer=1.0.0&&productId=55&sellId=77&uid=4321"},
        {"feeds owners 0,12,12,5", [] { MTX_GetUserFeeds("0,12,12,5", "a,b,a", true, "en_US", 2, 20, nullptr); },
         "GET",
         "/m2u/api/core/getUserFeeds?" + hw +
             "&apiVer=1.0.1&productId=55&sellId=77&owners=12,5&categories=a,b&includeGlobal=true&locale=en_US&page=2"
             "&pageSize=20"},
        {"feeds owners 12,1", [] { MTX_GetUserFeeds("12,1", "x", false, "en", 0, 1, nullptr); }, "GET",
         "/m2u/api/core/getUserFeeds?" + hw +
             "&apiVer=1.0.1&productId=55&sellId=77&owners=12&categories=x&includeGlobal=false&locale=en&page=0"
             "&pageSize=1"},
        {"product owned", [] { MTX_DidInstallApp(8); }, "GET",
         "/tracking/api/core/isProductPurchased?" + hw + "&apiVer=1.0.2&sellId=8&uid=4321"},
        {"asset maps:desert", [] { MTX_DownloadGameAsset("maps:desert"); }, "GET",
         "/plixasset/gameasset/maps/desert"},
        {"push token", [] { const uint8_t t[5] = {0xde, 0xad, 0xbe, 0xef, 0x01}; MTX_RegisterDeviceToken(t, 5, "fr"); },
         "GET", "/m2u/api/iphone/storePushToken?" + hw + "&apiVer=1.0.1&uid=4321&token=deadbeef01&language=fr&sellId=77"},
    };
    for (const TRequestCase& test : cases) {
        SCOPED_TRACE(test.name);
        mServer.ClearRequests();
        test.call();
        // Waiting for Idle as well as for the request keeps the answer of one row from running
        // into the next.
        ASSERT_TRUE(PumpUntil([&] { return mServer.RequestCount() == 1 && Idle(); }));
        const THttpRequest request = mServer.Requests()[0];
        EXPECT_EQ(request.mMethod, test.method);
        EXPECT_EQ(request.mTarget, test.target);
        EXPECT_EQ(request.Header("Content-Type"), "application/json") << "every request, GET too";
        EXPECT_EQ(request.Header("QX-SELL-ID"), "77");
    }
    // The post-story body.
    mServer.ClearRequests();
    // Each entry of the map becomes an object with a name and a value in the overrideValues list.
    const std::map<std::string, std::string> overrides = {{"score", "10"}};
    MTX_PostStory(12, "cat", "label", &overrides, "http://a/b", "meta", "img");
    ASSERT_TRUE(PumpUntil([&] { return mServer.RequestCount() == 1 && Idle(); }));
    const THttpRequest story = mServer.Requests()[0];
    EXPECT_EQ(story.mMethod, "POST");
    EXPECT_EQ(story.mTarget, "/m2u/api/core/postStory");
    // The body is parsed and compared field by field, so the order of its keys does not matter.
    // The owner is passed as the number 12 but sent as a text, as are the user id and the hardware
    // id.
    const nlohmann::json body = nlohmann::json::parse(story.mBody);
    EXPECT_EQ(body["owner"], "12");
    EXPECT_EQ(body["actor"], "4321");
    EXPECT_EQ(body["hwId"], "1234");
    EXPECT_EQ(body["clientApiVersion"], "1.0.2");
    EXPECT_EQ(body["overrideValues"], nlohmann::json::parse("[{\"name\":\"score\",\"value\":\"10\"}]"));
}

TEST_F(ControllerTest, RequestWithoutSellIdHasNoSellIdHeader) {
    StartServer();
    // The director answers with a sell id of 0, which counts as no sell id: the header is left out
    // and not sent as 0.
    RouteJson(kDirectorPath, DirectorAnswer(5, 0, 0));
    RouteJson(kUidPath, "{\"resultCode\":0,\"uid\":8}");
    MTX_SetLoggingConfig(60, -1, 50);
    MTX_GetQXMobileUId();
    ASSERT_TRUE(PumpUntil([&] { return CountOf(MTX_EVENT_USER_ID) == 1; }));
    const auto uid = RequestsTo(kUidPath);
    ASSERT_EQ(uid.size(), 1u);
    EXPECT_FALSE(uid[0].HasHeader("QX-SELL-ID"));
    EXPECT_EQ(uid[0].Header("Content-Type"), "application/json");
}

TEST_F(ControllerTest, WatchdogReportsFortySecondsOfSilenceOnce) {
    StartKnown();
    // The request goes out but is never answered, so only the passing of time can end the wait.
    Route("/user/api/core/isFacebookEnabled", [](const THttpRequest&) { return THttpReply::Silent(); });
    MTX_IsFacebookEnabled();
    ASSERT_TRUE(PumpUntil([&] { return mServer.RequestCount() == 1; }));
    Tick();
    EXPECT_EQ(CountOf(MTX_EVENT_GENERAL_FAILURE), 0u);
    // The clock is moved just past forty seconds. The first tick after that reports the silence,
    // and the second shows that it is not reported again.
    AdvanceSeconds(41);
    Tick();
    Tick();
    const auto events = EventsOf(MTX_EVENT_GENERAL_FAILURE);
    ASSERT_EQ(events.size(), 1u) << "one watchdog event";
    EXPECT_EQ(events[0].requestId, 0);
    EXPECT_FALSE(events[0].hasData);
}

TEST_F(ControllerTest, LowStorageDropsTheQueueWithEvent57) {
    StartKnown();
    // 5242879 is one byte less than 5 * 1024 * 1024 = 5242880. The query is installed after the
    // start-up, so the free space has to be measured again before the next tick can see the new
    // figure.
    qxmtx::host::SetFreeSpaceQuery([]() -> uint64_t { return 5242879; });
    MTX_EnterForeground();  // measures again
    const int32_t requestId = MTX_GetBanner("en", 9);
    // A single tick drops the queue. No server route for the banner is needed, since the request
    // never goes out.
    Tick();
    const auto events = EventsOf(MTX_EVENT_NO_STORAGE);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "-8888");
    EXPECT_TRUE(Controller().requestsQ.empty());
    EXPECT_EQ(Controller().networkRequests.count(requestId), 0u) << "the dropped call's id is free again";
}

// A hardware id of -1 or 0 stands for one not known yet and is replaced; any other value stays.
// The third URL ends with the id, so the replacement must also work without a following &.
TEST_F(ControllerTest, ReplaceHardwareIdOnlyTouchesThePlaceholderValues) {
    StartKnown();
    QXMTX_RequestRecord minusOne;
    minusOne.url = "http://h/m2u/x?hwId=-1&apiVer=1";
    QXMTX_RequestRecord twelve;
    twelve.url = "http://h/m2u/x?hwId=12&apiVer=1";
    QXMTX_RequestRecord zero;
    zero.url = "http://h/m2u/x?a=1&hwId=0";
    // The queue is filled by hand and no tick runs, so these made-up addresses are never
    // contacted.
    Controller().requestsQ = {minusOne, twelve, zero};
    Controller().replaceHWIdInPendingRequests();
    EXPECT_EQ(Controller().requestsQ[0].url, "http://h/m2u/x?hwId=1234&apiVer=1");
    EXPECT_EQ(Controller().requestsQ[1].url, "http://h/m2u/x?hwId=12&apiVer=1") << "a real id stays";
    EXPECT_EQ(Controller().requestsQ[2].url, "http://h/m2u/x?a=1&hwId=1234");
    // Empties the queue so that the made-up requests do not stay behind in the controller.
    Controller().requestsQ.clear();
}

// Runs the start-up over TLS twice, first without and then with the server's certificate made
// known to the module. The same script then offers two ways down to plain HTTP, a service address
// from the director and a redirect, and both must be refused.
TEST_F(ControllerTest, HttpsWithCheckedCertificateAndNoDowngrade) {
    ASSERT_TRUE(mServer.Start(true));
    const std::string caFile = mDocuments.File("ca.pem");
    {
        FILE* file = std::fopen(caFile.c_str(), "wb");
        std::fwrite(mServer.CertificatePem().data(), 1, mServer.CertificatePem().size(), file);
        std::fclose(file);
    }
    // A second server without TLS serves as the target of the redirect. Its request counter shows
    // whether the redirect was followed.
    vexortest::CScriptedHttpServer plain;
    ASSERT_TRUE(plain.Start(false));
    const std::string host = "127.0.0.1:" + std::to_string(mServer.Port());
    SetBundle("ServerEnvironment", "live");
    SetBundle("MTXDirectorHost", host.c_str());
    const std::string base = mServer.BaseUrl();
    // The handler keeps references to base and plain, both of which live until the end of the
    // test.
    mServer.SetHandler([&](const THttpRequest& request) {
        if (request.mPath == kDirectorPath) {
            // Names a plain-HTTP service outside the development environments.
            return THttpReply::Json("{\"resultCode\":0,\"hwId\":3,\"sellId\":4,\"serverData\":["
                                    "{\"key\":\"solvane.user\",\"value\":\"" + base + "\"},"
                                    "{\"key\":\"solvane.m2u\",\"value\":\"http://news.example.invalid\"}]}");
        }
        if (request.mPath == kUidPath) {
            return THttpReply::Json("{\"resultCode\":0,\"uid\":6}");
        }
        return THttpReply::Redirect(302, plain.BaseUrl() + "/m2u/api/core/getBanner");
    });

    // Without trusting the certificate the director fails.
    MTX_SetLoggingConfig(60, -1, 50);
    MTX_GetQXMobileUId();
    ASSERT_TRUE(PumpUntil([&] { return CountOf(MTX_EVENT_GENERAL_FAILURE) == 1; }));
    // The TLS handshake fails before any HTTP is sent, so the server has not counted a request.
    EXPECT_EQ(mServer.RequestCount(), 0u) << "no request goes over an unverified connection";

    // The second run needs a module that starts anew. The handler is registered again after the
    // reset, and the certificate file is set before the call that creates the controller.
    qxmtx::host::Reset();
    MTX_RegisterHandler(mtxtest::RecordEvent);
    mtxtest::Events().clear();
    qxmtx::host::SetCaFile(caFile);
    MTX_SetLoggingConfig(60, -1, 50);
    MTX_GetQXMobileUId();
    ASSERT_TRUE(PumpUntil([&] { return CountOf(MTX_EVENT_USER_ID) == 1; })) << "trusted: the chain completes";
    EXPECT_EQ(qxmtx::gMtx.userServer, base);
    EXPECT_EQ(qxmtx::gMtx.m2uServer, "http://<not-specified>") << "a plain-HTTP service address is refused";
    EXPECT_TRUE(mServer.Requests()[0].mTls);

    // An https request never follows a redirect to plain http.
    qxmtx::gMtx.m2uServer = base;
    MTX_GetBanner("en", 1);
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
    EXPECT_EQ(plain.RequestCount(), 0u) << "the redirect to http is not followed";
    EXPECT_EQ(CountOf(MTX_EVENT_BANNER), 0u);
    plain.Stop();
}

TEST_F(ControllerTest, DirectorRefusalSendsEvent56) {
    StartServer();
    RouteJson(kDirectorPath, "{\"resultCode\":-70002}");
    MTX_SetLoggingConfig(60, -1, 50);
    // Starting the timer is enough here: the director is asked without any user-id call waiting
    // for it.
    MTX_StartTimer();
    ASSERT_TRUE(PumpUntil([&] { return CountOf(MTX_EVENT_DIRECTOR_REFUSED) == 1; }));
    EXPECT_EQ(EventsOf(MTX_EVENT_DIRECTOR_REFUSED)[0].text, "-70002");
}

// An asset may arrive in two forms, as raw bytes or as JSON with Base64 content. The handler must
// receive the decoded bytes in both cases.
TEST_F(ControllerTest, AssetDownloadsBinaryAndJsonAnswers) {
    StartKnown();
    // These are static because the handler is passed as a plain function pointer, and only a
    // lambda without captures converts to one.
    static std::string content;
    static std::string identifier;
    MTX_RegisterHandler([](MTX_EventID event, int32_t, const void* data) {
        if (event == MTX_EVENT_ASSET_CONTENT) {
            const auto* asset = static_cast<const QXMTX_AssetEvent*>(data);
            // The texts are copied inside the handler, so the checks below do not depend on how
            // long the event's data lives.
            content = asset->content;
            identifier = asset->itemIdentifier;
        }
    });
    Route("/plixasset/gameasset/maps/desert", [](const THttpRequest&) {
        // The length is given explicitly because the content starts with a zero byte; without it
        // the string would be empty.
        return THttpReply::Make(200, "application/octet-stream", std::string("\x00\x01\x02", 3));
    });
    MTX_DownloadGameAsset("maps:desert");
    ASSERT_TRUE(PumpUntil([&] { return CountOf(MTX_EVENT_ASSET_CONTENT) == 1; }));
    EXPECT_EQ(content, std::string("\x00\x01\x02", 3));
    // The event gives back the name as the caller wrote it, with the colon, although the path uses
    // a slash.
    EXPECT_EQ(identifier, "maps:desert");
    // A JSON answer carries Base64 content.
    RouteJson("/plixasset/gameasset/pack", "{\"resultCode\":0,\"binaryPack\":\"aGVsbG8=\"}");
    MTX_DownloadGameAsset("pack");
    ASSERT_TRUE(PumpUntil([&] { return CountOf(MTX_EVENT_ASSET_CONTENT) == 2; }));
    // aGVs decodes to hel and bG8= to lo.
    EXPECT_EQ(content, "hello");
}

}  // namespace

// Outside the development environments a service address from the directory
// may be plain HTTP only on this machine: a name that starts like a loopback
// literal is resolved elsewhere and stays refused.
TEST(ServiceAddress, PlainHttpOnlyForALoopbackHostOutsideDevelopment) {
    // This test does not use the fixture, so it saves the environment and puts it back itself. The
    // checks are EXPECT and not ASSERT, so a failed row does not skip the restoring at the end.
    const std::string kept = qxmtx::gMtx.serverEnvironment;
    qxmtx::gMtx.serverEnvironment = "live";
    const struct {
        const char* address;
        bool allowed;
    } cases[] = {
        {"https://news.example.test/m2u", true},
        {"http://127.0.0.1:8080/m2u", true},
        {"http://127.200.3.4/m2u", true},
        {"http://localhost:8080", true},
        {"http://[::1]:8080", true},
        {"http://127.evil.example/m2u", false},
        {"http://127.0.0.1.example.test/m2u", false},
        {"http://127.0.0.256/m2u", false},
        {"http://128.0.0.1/m2u", false},
        {"http://news.example.test/m2u", false},
        {"ftp://127.0.0.1/m2u", false},
    };
    for (const auto& c : cases) EXPECT_EQ(qxmtx::ServiceAddressAllowed(c.address), c.allowed) << c.address;
    // The same plain address that was refused above is accepted once the environment is dev, so
    // the outcome depends on the environment and not on the address alone.
    qxmtx::gMtx.serverEnvironment = "dev";
    EXPECT_TRUE(qxmtx::ServiceAddressAllowed("http://news.example.test/m2u")) << "development takes plain HTTP";
    qxmtx::gMtx.serverEnvironment = kept;
}
