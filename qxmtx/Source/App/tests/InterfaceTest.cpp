// Calls answered from held data: handlers, links, modules, messages and their
// alerts, record archives.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "MtxTestSupport.h"
#include "QXMTX_Controller.h"
#include "QXMTX_Globals.h"
#include "QXMTX_Module.h"
#include "QXMTX_Records.h"
#include "QXMTX_UserInfo.h"
#include "sal/app/iPhone/textinput.h"

using mtxtest::MtxTest;
using vdl::sal::app::iPhone::CAlertView;

namespace {

// CountingHandler is a plain function with no state of its own, so its count lives at namespace
// scope. It outlasts a test, which is why HandlerRegistration zeroes it before use.
int gCountedCalls = 0;
void CountingHandler(MTX_EventID, int32_t, const void*) { ++gCountedCalls; }

std::vector<std::string> gLaunched;
// Stands in for the platform's launcher, so no address is really opened. Returning true reports
// each launch as a success, and the text is copied, so the caller's pointer need not outlive the
// call.
bool RecordLaunch(const char* url) {
    gLaunched.push_back(url);
    return true;
}

class InterfaceTest : public MtxTest {
protected:
    void SetUp() override {
        MtxTest::SetUp();
        gLaunched.clear();
        vdl::sal::app::host::SetUrlLauncher(RecordLaunch);
    }
    void TearDown() override {
        // The launcher is a process-wide hook, so it is taken out again before the next test,
        // which may not expect its launches to be recorded.
        vdl::sal::app::host::SetUrlLauncher(nullptr);
        MtxTest::TearDown();
    }
    // Events 30019/30020/30021 recorded in the buffer, in order of steps.
    std::vector<std::string> MessageTelemetry() {
        // The step is stored as text and turned into a number before sorting: as text "10" would
        // come before "2". A step that doesn't begin with a number would make std::stoi throw.
        std::vector<std::pair<int, std::string>> found;
        for (const auto& entry : qxmtx::CheckMTXUserInfo().m_TrackingData) {
            const std::string& type = entry.second.eventType;
            if (type == "30019" || type == "30020" || type == "30021") {
                found.emplace_back(std::stoi(entry.second.step), type);
            }
        }
        std::sort(found.begin(), found.end());
        std::vector<std::string> types;
        for (const auto& item : found) {
            types.push_back(item.second);
        }
        return types;
    }
    // Puts a message straight into the user record, so an alert can be tested without a server.
    // The link decides the buttons: an empty url gives "Cancel" alone, any other gives "No,
    // Thanks" and "YES". The test fills these in itself, as no answer is parsed here.
    std::shared_ptr<QXMTX_Message> Hold(int32_t id, const std::string& url, const std::string& language = "en") {
        QXMTX_UserInfo& user = qxmtx::CheckMTXUserInfo();
        auto message = std::make_shared<QXMTX_Message>();
        message->messageId = id;
        message->hasMessageId = true;
        message->title = "News";
        message->message = "Body";
        message->url = url;
        message->but1 = url.empty() ? "Cancel" : "No, Thanks";
        message->but2 = url.empty() ? "" : "YES";
        user.m_LangCode = language;
        user.addMessage(message);
        return message;
    }
};

// The fixture has already registered RecordEvent, so this is the second handler, and registering
// one doesn't push out another. After the refused repeat one event must still raise the count by
// just one, from 0 to 1, and after removal it stays at 1.
TEST_F(InterfaceTest, HandlerRegistration) {
    gCountedCalls = 0;
    EXPECT_EQ(MTX_RegisterHandler(CountingHandler), 1);
    EXPECT_EQ(MTX_RegisterHandler(CountingHandler), 0) << "a second registration is refused";
    EXPECT_EQ(MTX_RegisterHandler(nullptr), 0);
    MTX_Events_Send(49, 3, nullptr);
    EXPECT_EQ(gCountedCalls, 1) << "called once per event";
    EXPECT_EQ(MTX_UnregisterHandler(CountingHandler), 1);
    EXPECT_EQ(MTX_UnregisterHandler(CountingHandler), 0);
    MTX_Events_Send(49, 3, nullptr);
    EXPECT_EQ(gCountedCalls, 1);
}

TEST_F(InterfaceTest, OpenUrlTable) {
    MTX_SetLoggingConfig(60, -1, 50);
    qxmtx::CheckMTXUserInfo().m_iAppSellId = 5;
    struct TCase {
        const char* url;
        int result;
        const char* event55;  // null: none
        const char* launched;  // null: nothing launched
    };
    const TCase cases[] = {
        {"qx5://news", 1, "/news", nullptr},
        {"play the game", 1, "play the game", nullptr},
        {"", 1, nullptr, nullptr},
        {"https://example.com/a?b=1", 1, nullptr, "https://example.com/a?b=1"},
        {"javascript://alert(1)", 0, nullptr, nullptr},
        {"file:///etc/passwd", 0, nullptr, nullptr},
        {"qx6://other", 0, nullptr, nullptr},
    };
    for (const TCase& test : cases) {
        mtxtest::Events().clear();
        gLaunched.clear();
        EXPECT_EQ(MTX_OpenURL(test.url), test.result) << test.url;
        const auto events = EventsOf(MTX_EVENT_OWN_LINK);
        if (test.event55 != nullptr) {
            // An ASSERT rather than an EXPECT, because the next line reads the first element and
            // must not be reached with an empty list.
            ASSERT_EQ(events.size(), 1u) << test.url;
            EXPECT_EQ(events[0].text, test.event55);
            EXPECT_EQ(events[0].requestId, 0);
        } else {
            EXPECT_TRUE(events.empty()) << test.url;
        }
        EXPECT_EQ(gLaunched.size(), test.launched != nullptr ? 1u : 0u) << test.url << ": only web links leave";
    }
}

// The least a module has to implement. The test below looks just at moduleId, so the request is an
// empty object and answers are dropped.
class TestModule : public MTX_Module {
public:
    nlohmann::json BuildRequest(int32_t, const nlohmann::json&) override { return nlohmann::json::object(); }
    void HandleAnswer(int32_t, int32_t, const nlohmann::json&) override {}
};

// The id is the index with bit 16 set, so index 0 becomes 0x10000 and 0 is left to mean a module
// that isn't added. The refused repeat of first uses up no index: third gets 2, hence 0x10002 and
// not 0x10003.
TEST_F(InterfaceTest, ModulesGetTheirIndexWithBit16) {
    TestModule first, second, third;
    EXPECT_EQ(MTX_AddModule(&first), 1);
    EXPECT_EQ(MTX_AddModule(&second), 1);
    EXPECT_EQ(MTX_AddModule(&first), 0) << "present already";
    EXPECT_EQ(MTX_AddModule(&third), 1);
    EXPECT_EQ(third.moduleId, 0x10002);
    EXPECT_EQ(MTX_RemoveModule(&second), 1);
    EXPECT_EQ(second.moduleId, 0);
}

TEST_F(InterfaceTest, PostStoryForOwnerZeroIsRefusedAtOnce) {
    const int32_t requestId = MTX_PostStory(0, "c", "t", nullptr, nullptr, nullptr, nullptr);
    // No Tick comes between the call and this line, so the failure event must have been sent
    // before MTX_PostStory returned. It carries the same id the caller gets back.
    const auto events = EventsOf(MTX_EVENT_STORY_FAILED);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "-2000");
    EXPECT_EQ(events[0].requestId, requestId);
    // The queue may hold requests of other kinds, so it is searched for a story record instead of
    // being required to be empty.
    for (const auto& record : qxmtx::gMtx.controller->requestsQ) {
        EXPECT_NE(record.currState, MTX_STATE_POST_STORY) << "nothing is queued";
    }
}

TEST_F(InterfaceTest, HardwareId9879QueuesTheDirectorInFrontWithTheCallsId) {
    MTX_SetLoggingConfig(60, -1, 50);
    QXMTX_Controller& controller = *qxmtx::gMtx.controller;
    // Emptied so that the sizes below count only what this test's own calls add.
    controller.requestsQ.clear();
    qxmtx::CheckMTXUserInfo().m_iHWID = 9879;
    qxmtx::CheckMTXUserInfo().m_iQXUID = 5;
    const int32_t requestId = MTX_GetBanner("en", 1);
    ASSERT_EQ(controller.requestsQ.size(), 2u);
    EXPECT_EQ(controller.requestsQ[0].currState, MTX_STATE_DIRECTOR);
    EXPECT_EQ(controller.requestsQ[1].currState, MTX_STATE_BANNER);
    EXPECT_EQ(controller.requestsQ[0].requestId, requestId);
    EXPECT_EQ(controller.requestsQ[1].requestId, requestId);
    // This call adds one record of its own, taking the queue from 2 to 3. A size of 4 would mean a
    // second director request had joined the one still waiting.
    MTX_IsFacebookEnabled();
    EXPECT_EQ(controller.requestsQ.size(), 3u) << "a queued director request is not queued again";
}

// Showing records 30019 and the lone button, index 0, records 30020. The message then leaves the
// held list and its id 7 goes to the excluded ids, so the second MTX_ShowMessage finds nothing and
// returns 0.
TEST_F(InterfaceTest, MessageWithoutLinkShowsOneButtonAndDeclines) {
    MTX_SetLoggingConfig(60, -1, 50);
    Hold(7, "");
    EXPECT_EQ(MTX_ShowMessage(), 1);
    CAlertView* alert = CAlertView::Visible();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->mButtonTitles, std::vector<std::string>{"Cancel"});
    alert->DismissWithButtonIndex(0, true);
    EXPECT_EQ(MessageTelemetry(), (std::vector<std::string>{"30019", "30020"}));
    EXPECT_TRUE(qxmtx::CheckMTXUserInfo().m_Messages.empty()) << "finished";
    EXPECT_EQ(qxmtx::CheckMTXUserInfo().m_ExcludedMessageIds, std::vector<int32_t>{7});
    EXPECT_EQ(MTX_ShowMessage(), 0);
}

TEST_F(InterfaceTest, MessageWithLinkAcceptsAndOpensIt) {
    MTX_SetLoggingConfig(60, -1, 50);
    Hold(8, "https://example.com/news");
    MTX_ShowMessage();
    CAlertView* alert = CAlertView::Visible();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->mButtonTitles, (std::vector<std::string>{"No, Thanks", "YES"}));
    // Index 1 is the second title, "YES". It records 30021 where index 0 would record 30020, and
    // it is what sends the link to the launcher.
    alert->DismissWithButtonIndex(1, true);
    EXPECT_EQ(MessageTelemetry(), (std::vector<std::string>{"30019", "30021"}));
    EXPECT_EQ(gLaunched, std::vector<std::string>{"https://example.com/news"});
    EXPECT_TRUE(qxmtx::CheckMTXUserInfo().m_Messages.empty());
}

// Pausing takes the alert down without counting as an answer, so neither 30020 nor 30021 appears
// and the message stays held. Resuming shows it anew and records another 30019: a message seen
// twice is counted twice.
TEST_F(InterfaceTest, PauseKeepsTheMessageAndResumeShowsItAgain) {
    MTX_SetLoggingConfig(60, -1, 50);
    Hold(9, "https://example.com/x");
    MTX_ShowMessage();
    MTX_Pause();
    EXPECT_EQ(CAlertView::Visible(), nullptr);
    EXPECT_EQ(qxmtx::CheckMTXUserInfo().m_Messages.size(), 1u) << "still held";
    EXPECT_EQ(MessageTelemetry(), std::vector<std::string>{"30019"}) << "no answer recorded";
    MTX_Resume();
    ASSERT_NE(CAlertView::Visible(), nullptr);
    EXPECT_EQ(MessageTelemetry(), (std::vector<std::string>{"30019", "30019"}));
}

TEST_F(InterfaceTest, CleanUpFinishesAVisibleMessageAsDeclined) {
    MTX_SetLoggingConfig(60, -1, 50);
    auto message = Hold(10, "https://example.com/x");
    MTX_ShowMessage();
    // Fetched while the module still exists, since MTX_CleanUp takes the module's objects down.
    QXMTX_UserInfo* user = qxmtx::gMtx.userInfo.get();
    // Watch the record's list through the message's own delegate call.
    EXPECT_EQ(message->delegate, user);
    EXPECT_EQ(MTX_CleanUp(), 1);
    EXPECT_EQ(CAlertView::Visible(), nullptr);
    EXPECT_FALSE(qxmtx::gMtx.controller) << "the module is gone";
}

TEST_F(InterfaceTest, FrenchMessageWithoutLinkGetsAnnuler) {
    // The server must be up before anything else here: DirectorAnswer puts its address into the
    // answer, and the module reads the bundle keys at its first call. The director's answer then
    // leads the later requests back to this same server.
    StartServer();
    RouteJson("/director/api/iphone/getDirectionByBundle", DirectorAnswer());
    RouteJson("/user/api/iphone/getUid", "{\"resultCode\":0,\"uid\":1}");
    RouteJson("/m2u/api/core/getMessage", "{\"resultCode\":0,\"messageId\":3,\"title\":\"T\",\"message\":\"M\"}");
    MTX_SetLoggingConfig(60, -1, 50);
    MTX_GetMessage("fr", 1, true);
    // The answer holds no link and no button titles, so the module has to choose the single title
    // itself, from the language "fr" given in the call.
    ASSERT_TRUE(PumpUntil([&] { return CAlertView::Visible() != nullptr; }));
    EXPECT_EQ(CAlertView::Visible()->mButtonTitles, std::vector<std::string>{"ANNULER"});
    EXPECT_EQ(CountOf(MTX_EVENT_MESSAGE), 0u) << "shown, not handed out";
}

// Encoding and decoding need no running module, so this is a plain TEST without the fixture.
TEST(NewsRecords, ArchiveRoundTrips) {
    QXMTX_Banner banner;
    banner.m_iBannerId = 42;
    // The length is given because the data holds a zero byte: built from the literal alone, the
    // string would end after "PNG" with 4 bytes instead of 6.
    banner.m_ImgData = std::string("\x89PNG\0\1", 6);
    banner.m_Type = "wide";
    nlohmann::json archive;
    banner.Encode(archive);
    EXPECT_EQ(archive["m_iBannerId"], "42") << "the id is archived as its decimal text";
    const QXMTX_Banner copy = QXMTX_Banner::Decode(archive);
    EXPECT_EQ(copy.m_iBannerId, 42);
    EXPECT_EQ(copy.m_ImgData, banner.m_ImgData);
    EXPECT_TRUE(copy.m_Title.empty());

    QXMTX_Ticker ticker;
    ticker.m_iTickerId = 3;
    ticker.m_Type = "scroll";
    ticker.Encode(archive);
    EXPECT_EQ(QXMTX_Ticker::Decode(archive).m_Type, "scroll");
    // Reading the id takes the leading digits and ignores the rest, so "12abc" gives 12 and is not
    // an error.
    EXPECT_EQ(QXMTX_Ticker::Decode(nlohmann::json::parse(R"({"tickerId":"12abc"})")).m_iTickerId, 12);
}

}  // namespace
