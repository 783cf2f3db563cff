// The profanity-filter job against the fake server's util component: every
// road ends in exactly one callback, with the job id filterUserText
// returned, never from inside the call; late replies are dropped.
#include "VexorSDK/utilapi.h"

#include "LoginTestSupport.h"

#include <TavvySDK/tavvysock/tavvynet.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Vexor::JobId;
using Vexor::Util::FilterUserTextResponse;
using Vexor::Util::UtilAPI;

struct FilterAnswer {
    Vexor::VexorError error = Vexor::ERR_OK;
    uint32_t jobId = 0;
    bool hasResponse = false;
    std::vector<std::pair<int, std::string>> texts;  // (result, text)
};

class FilterCalls {
public:
    void onFilter(Vexor::VexorError error, JobId id, const FilterUserTextResponse* response) {
        FilterAnswer answer;
        answer.error = error;
        answer.jobId = id.get();
        answer.hasResponse = response != nullptr;
        for (uint32_t i = 0; response != nullptr && i < response->getFilteredTextList().size(); ++i) {
            const Vexor::Util::FilteredUserText* text = response->getFilteredTextList()[i];
            answer.texts.emplace_back(static_cast<int>(text->getResult()), text->getFilteredText());
        }
        calls.push_back(answer);
    }
    std::vector<FilterAnswer> calls;
};

class UtilApiTest : public VexorTest::LoginFixture {
protected:
    void SetUp() override {
        LoginFixture::SetUp();
        connect();
        UtilAPI::createAPI(mHub);
        mApi = UtilAPI::getAPI(mHub);
        ASSERT_NE(mApi, nullptr);
    }
    JobId filter(const std::vector<std::string>& texts, Vexor::Util::ProfanityFilterType type) {
        Vexor::Util::UserStringList list(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
        for (const std::string& text : texts)
            list.getTextList().pull_back()->setText(text.c_str());
        JobId id = mApi->filterUserText(list, Vexor::Util::FilterUserTextCb(&mCalls, &FilterCalls::onFilter), type);
        list.getTextList().clear();  // the caller's list may change once the call returned
        return id;
    }
    void silenceFilter() {
        mServer.respond(9, 20, [](const vexortest::WireFrame&) {
            vexortest::FakeScript silence;
            silence.action = vexortest::FakeAction::Silence;
            return silence;
        });
    }

    UtilAPI* mApi = nullptr;
    FilterCalls mCalls;
};

TEST_F(UtilApiTest, FilterRoadsTable) {
    enum class Road { Server, ServerError, Timeout, Cancel, Empty, Client };
    const int kUnprocessed = Vexor::Util::FILTER_RESULT_UNPROCESSED;
    struct Case {
        const char* name;
        Road road = Road::Server;
        std::vector<std::string> texts;
        Vexor::VexorError error = Vexor::ERR_OK;
        bool hasResponse = false;
        std::vector<std::pair<int, std::string>> result;
        bool sent = false;  // a filterForProfanity request went out
    } cases[] = {
        {"server marks the offensive text", Road::Server, {"well met", "drat you"}, Vexor::ERR_OK, true,
         {{Vexor::Util::FILTER_RESULT_PASSED, "well met"}, {Vexor::Util::FILTER_RESULT_OFFENSIVE, "drat you"}}, true},
        {"server error", Road::ServerError, {"hello"}, static_cast<Vexor::VexorError>(0x00070009), false, {}, true},
        {"no answer in 5000 ms", Road::Timeout, {"hello"}, Vexor::SDK_ERR_RPC_TIMEOUT, false, {}, true},
        {"cancelled before the answer", Road::Cancel, {"hello"}, Vexor::SDK_ERR_RPC_CANCELED, false, {}, true},
        {"empty list", Road::Empty, {}, Vexor::ERR_OK, false, {}, false},
        {"client pass-through", Road::Client, {"drat", "b"}, Vexor::ERR_OK, true,
         {{kUnprocessed, "drat"}, {kUnprocessed, "b"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mServer.serveUtil();
        if (c.road == Road::ServerError) {
            mServer.respond(9, 20, [](const vexortest::WireFrame&) {
                return vexortest::ErrorScript(7, vexortest::EncodeHeat(vexortest::HeatValue()));
            });
        }
        if (c.road == Road::Timeout || c.road == Road::Cancel)
            silenceFilter();
        mServer.clearRequests();
        mCalls.calls.clear();
        mLog.clear();
        const JobId id = filter(c.texts, c.road == Road::Client ? Vexor::Util::PROFANITY_FILTER_CLIENT
                                                                : Vexor::Util::PROFANITY_FILTER_SERVER);
        ASSERT_NE(id.get(), 0u);
        EXPECT_TRUE(mCalls.calls.empty()) << "never from inside the call";
        if (c.road == Road::Timeout) {
            ASSERT_TRUE(pumpUntil([&] { return !mServer.requests().empty(); }));
            mClock.advance(UtilAPI::FILTER_TIMEOUT_MS - 1);
            pass();
            EXPECT_TRUE(mCalls.calls.empty()) << "not before 5000 ms";
            mClock.advance(2);  // the scheduler runs a job once its time is past
        }
        if (c.road == Road::Cancel) {
            ASSERT_TRUE(pumpUntil([&] { return !mServer.requests().empty(); }));
            EXPECT_TRUE(mHub->getScheduler()->cancelJob(id));
        }
        ASSERT_TRUE(pumpUntil([&] { return !mCalls.calls.empty(); }));
        if (c.road == Road::Timeout || c.road == Road::Cancel) {
            mClock.advance(20000);  // past the request's own time-out: its late outcome finds no job
        }
        for (int i = 0; i < 20; ++i)
            pass();
        ASSERT_EQ(mCalls.calls.size(), 1u) << "exactly one callback";
        const FilterAnswer& answer = mCalls.calls[0];
        EXPECT_EQ(answer.jobId, id.get()) << "the id filterUserText returned";
        EXPECT_EQ(answer.error, c.error);
        EXPECT_EQ(answer.hasResponse, c.hasResponse);
        EXPECT_EQ(answer.texts, c.result);
        bool sent = false;
        for (const vexortest::WireFrame& request : mServer.requests())
            sent = sent || (request.component == 9 && request.command == 20);
        EXPECT_EQ(sent, c.sent);
        bool logged = false;
        for (const std::string& line : mLog)
            logged = logged || line.find("[UTIL] UtilAPI::filterUserText request is empty.") != std::string::npos;
        EXPECT_EQ(logged, c.road == Road::Empty);
    }
}

// A job withdrawn before its answer calls nothing, and the reply that comes
// later is dropped.
TEST_F(UtilApiTest, WithdrawnJobCallsNothing) {
    const JobId id = filter({"hello"}, Vexor::Util::PROFANITY_FILTER_SERVER);
    EXPECT_TRUE(mHub->getScheduler()->removeJob(id));
    ASSERT_TRUE(pumpUntil([&] { return !mServer.requests().empty(); }));
    for (int i = 0; i < 50; ++i)
        pass();
    mClock.advance(20000);
    for (int i = 0; i < 20; ++i)
        pass();
    EXPECT_TRUE(mCalls.calls.empty());
    EXPECT_EQ(mHub->getScheduler()->getFunctorDirectorySize(), 0u) << "the callback left the directory with its job";
}

// The peer address text of the network's own local address: the network
// library reads it back as the same host-order address.
TEST_F(UtilApiTest, LocalAddressIsTheNetworksOwn) {
    for (uint32_t local : {0xC0A80107u, 0x0A000002u}) {
        VexorTest::HubEnvironment::localAddr() = local;
        TavvyAddrT address{};
        EXPECT_TRUE(Vexor::Util::getLocalTavvyAddr(&address, 0));
        uint32_t back = 0;
        EXPECT_EQ(TavvyAddrToHostAddr(&back, sizeof(back), &address), 9);
        EXPECT_EQ(back, local) << address.strAddr;
    }
}

TEST_F(UtilApiTest, SecondCreateKeepsTheFirst) {
    UtilAPI::createAPI(mHub);
    EXPECT_EQ(UtilAPI::getAPI(mHub), mApi);
    EXPECT_TRUE(logHas("[UtilAPI] Warning: Ignoring attempt to recreate API\n"));
}

}  // namespace
