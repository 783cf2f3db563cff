// Network services, found-service descriptions and the local browser, over
// the in-process zero-configuration network and the kernel's task queues on
// the hand clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TaskTestSupport.h"
#include "krt/net/krtNetServiceBrowser.h"
#include "krt/net/service/CNetServiceLocal.h"
#include "krt/time/KernelQueueManager.h"
#include "sal/net/CNetZeroConfMemory.h"

namespace {

using vdl::krtNetService;
using vdl::krtNetServiceBrowser;
using vdl::krtNetServiceDesc;
using vdl::sal::CNetZeroConfMemory;
using vdl::sal::TZeroConfKey;

constexpr const char* kType = "_gr4game._tcp";

// Interface, type and domain are fixed, so two calls with one name give equal keys:
// Withdraw(Key("Arena")) names the record that Announce(Key("Arena")) added. Type and domain are
// also the ones the browser test searches for.
TZeroConfKey Key(const std::string& name) {
    TZeroConfKey key;
    key.mInterface = 1;
    key.mName = name;
    key.mType = kType;
    key.mDomain = "local";
    return key;
}

// Each test gets its own clock, network and queue manager. Handles local to a test body are
// destroyed before TearDown runs, so services and browsers go away while the queues and the
// network still exist.
class NetServices : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vdl::krt::QueueManagerInit());
        vdl::sal::SetNetZeroConfBackend(&mNetwork);
    }
    void TearDown() override {
        // The backend is a plain pointer to a fixture member, so it is cleared before mNetwork is
        // destroyed; otherwise it would dangle into the next test.
        vdl::sal::SetNetZeroConfBackend(nullptr);
        vdl::krt::QueueManagerEnd();
    }
    // One frame is a clock step of 20 followed by one queue update, so Frames(5) moves time by 100
    // in five updates. Nothing else in these tests moves the clock, which makes the results
    // repeatable.
    void Frames(int count) {
        for (int frame = 0; frame < count; ++frame) {
            tasktest::HandClock::Advance(20);
            vdl::krt::QueueManagerUpdate();
        }
    }

    tasktest::HandClock mClock;
    CNetZeroConfMemory mNetwork;
};

// Collects results in call order. The listener holds a raw pointer to this object, so declare it
// before the handle that reports to it: locals are destroyed in reverse order.
struct ServiceResults {
    void OnResult(krtNetService&, krtNetService::EResult result) { mResults.push_back(result); }
    krtNetService::TResultListener Listener() {
        return krtNetService::TResultListener(this, &ServiceResults::OnResult);
    }
    std::vector<krtNetService::EResult> mResults;
};

TEST_F(NetServices, LocalServicePublishesWithoutReporting) {
    ServiceResults results;
    krtNetService service;
    ASSERT_TRUE(vdl::krtNetService_CreateLocal(&service, 4567, "local", kType, "Arena", results.Listener()));
    EXPECT_TRUE(mNetwork.Records().empty()) << "creating does not publish";
    EXPECT_EQ(service.GetPublishConn(), nullptr);
    EXPECT_EQ(service.ServiceId(), vdl::krtNetServiceIdInvalid);

    // No frame runs between this call and the checks below: the record appears during BeginPublish
    // itself, and FinishPublish removes it just as directly.
    ASSERT_TRUE(service.BeginPublish());
    ASSERT_EQ(mNetwork.Records().size(), 1u);
    EXPECT_EQ(mNetwork.Records()[0].mKey.mName, "Arena");
    EXPECT_EQ(mNetwork.Records()[0].mKey.mType, kType);
    EXPECT_EQ(mNetwork.Records()[0].mPort, 4567);
    service.FinishPublish();
    EXPECT_TRUE(mNetwork.Records().empty());
    ASSERT_TRUE(service.BeginPublish()) << "publishing again after FinishPublish";
    EXPECT_EQ(mNetwork.Records().size(), 1u);

    // The handle gives out the base type. The cast is valid because krtNetService_CreateLocal made
    // the object.
    auto* local = static_cast<vdl::krt::CNetServiceLocal*>(service.Get());
    local->End();
    EXPECT_TRUE(mNetwork.Records().empty()) << "End stops publishing";
    EXPECT_FALSE(local->IsPublishing());
    // Runs a few updates first, so that a result queued for later would also show up in the check
    // below.
    Frames(3);
    EXPECT_TRUE(results.mResults.empty()) << "a local service never calls its listeners";

    // With the network unavailable, creation still succeeds because it does not publish; the
    // refusal first shows in BeginPublish.
    mNetwork.SetAvailable(false);
    krtNetService refused;
    ASSERT_TRUE(vdl::krtNetService_CreateLocal(&refused, 4567, "local", kType, "Arena", results.Listener()));
    EXPECT_FALSE(refused.BeginPublish());
    EXPECT_TRUE(static_cast<vdl::krt::CNetServiceLocal*>(refused.Get())->IsPublishing())
        << "publishing stays marked after a refusal";
    refused.FinishPublish();
    EXPECT_FALSE(static_cast<vdl::krt::CNetServiceLocal*>(refused.Get())->IsPublishing());
    EXPECT_FALSE(krtNetService().BeginPublish()) << "an empty handle";
}

TEST_F(NetServices, ListenersAndUserData) {
    auto* base = new vdl::krt::CNetService();
    krtNetService service(base);
    ServiceResults initial, extra;
    // Init supplies one listener and the two equal additions make three. Removing the extra one
    // then takes both copies and leaves only the initial listener.
    base->Init(initial.Listener());
    service.AddResultDelegate(extra.Listener());
    service.AddResultDelegate(extra.Listener());
    service.AddResultDelegate(krtNetService::TResultListener());
    EXPECT_EQ(base->Listeners().size(), 3u) << "the empty listener is skipped, a repeated one kept";
    service.RemoveResultDelegate(extra.Listener());
    EXPECT_EQ(base->Listeners().size(), 1u) << "removing removes every equal listener";

    // A listener that releases the last handle during the report.
    struct Releaser {
        void OnResult(krtNetService&, krtNetService::EResult) { mHandle = krtNetService(); }
        krtNetService mHandle;
    } releaser;
    // This copy keeps the object alive after the test empties its own handle, so the releaser owns
    // the last reference when the report starts.
    releaser.mHandle = service;
    service.AddResultDelegate(krtNetService::TResultListener(&releaser, &Releaser::OnResult));
    service.AddResultDelegate(extra.Listener());
    // The raw pointer is taken before the handle is emptied. It is good only until NotifyResult
    // returns, because the releaser drops the last reference during that call.
    vdl::krt::CNetService* object = service.Get();
    service = krtNetService();
    object->NotifyResult(krtNetService::ePublished);
    EXPECT_EQ(initial.mResults.size(), 1u);
    EXPECT_EQ(extra.mResults.size(), 1u) << "listeners after the releasing one are still called";

    krtNetService data(new vdl::krt::CNetService());
    const unsigned char bytes[] = {1, 2, 3};
    data.SetUserData(bytes, 3);
    EXPECT_EQ(data.Get()->UserData().ItemsCount(), 3);
    EXPECT_EQ(std::memcmp(data.Get()->UserData().DataPtr(), bytes, 3), 0);
    // The pointer is valid but the length is zero: the three bytes stored before are replaced by a
    // block that exists and has size 0.
    data.SetUserData(bytes, 0);
    EXPECT_TRUE(data.Get()->UserData().IsOk()) << "length 0 stores an empty block";
    EXPECT_EQ(data.Get()->UserData().DataSize(), 0);
}

TEST_F(NetServices, DescriptionsCompareCopyAndPrint) {
    krtNetServiceDesc a, b;
    std::strcpy(a.mAddress, "Host.Local");
    std::strcpy(b.mAddress, "host.local");
    a.mPort = b.mPort = 4000;
    a.mName = "one";
    b.mName = "two";
    EXPECT_TRUE(a == b) << "ports equal, addresses equal ignoring case, names take no part";
    b.mPort = 4001;
    EXPECT_FALSE(a == b);

    // A valid connection id is set first, so the invalid one in the copy shows a deliberate reset
    // and not a value carried over.
    a.mConnectionId = vdl::krtNetInt64(42);
    a.mServiceId = vdl::krtNetInt64(7);
    a.mFullName = "Arena";
    const unsigned char bytes[] = {9, 8};
    a.SetUserBytes(bytes, 2);
    const krtNetServiceDesc copy(a);
    EXPECT_EQ(copy.mConnectionId, vdl::krtNetConnectionIdInvalid) << "the connection id is not copied";
    EXPECT_EQ(copy.mServiceId, vdl::krtNetInt64(7));
    ASSERT_EQ(copy.mUserBytesLength, 2);
    EXPECT_NE(copy.mUserBytes, a.mUserBytes) << "a private copy of the user bytes";
    // Comparing with a plain id looks at the service id, 7 here, whereas comparing two
    // descriptions looks at address and port.
    EXPECT_TRUE(copy == vdl::krtNetInt64(7));

    char text[256];
    // The copy is printed, not the original, so ConnId shows the invalid id as all one bits
    // instead of 42. The port is joined to the address, and the ids are in hexadecimal.
    vdl::dtl::TToStr<krtNetServiceDesc>::Do(text, sizeof text, copy);
    EXPECT_STREQ(text, "[ FullName:'Arena' Address:'Host.Local:4000' NetServiceId:'0x7' ConnId:'0xffffffffffffffff' ]");
}

// Copies what it needs out of the description during the call, since the pointer may refer to a
// list element that is removed once the listeners return.
struct BrowserLog {
    void OnResult(krtNetServiceBrowser& browser, krtNetServiceDesc* desc, krtNetServiceBrowser::EResult result) {
        TEntry entry;
        entry.mResult = result;
        entry.mName = desc->mName.GetText();
        entry.mId = desc->mServiceId;
        entry.mListSize = browser.ServicesFound().size();
        // Compares addresses, so it is true only if the listener was handed the list element
        // itself and not a copy. The size test comes first because an empty list has no last
        // element.
        entry.mLastIsThis = entry.mListSize > 0 && &browser.ServicesFound()[entry.mListSize - 1] == desc;
        mEntries.push_back(entry);
    }
    krtNetServiceBrowser::TResultListener Listener() {
        return krtNetServiceBrowser::TResultListener(this, &BrowserLog::OnResult);
    }
    // Returns the log as text and empties it, so each check sees only what happened since the
    // previous one. Arena found and then Depot lost gives "+Arena -Depot"; no entries give an
    // empty string.
    std::string Take() {
        std::string text;
        for (const TEntry& entry : mEntries) {
            text += (text.empty() ? "" : " ") +
                    std::string(entry.mResult == krtNetServiceBrowser::eServiceFound ? "+" : "-") + entry.mName;
        }
        mEntries.clear();
        return text;
    }

    struct TEntry {
        krtNetServiceBrowser::EResult mResult;
        std::string mName;
        vdl::krtNetInt64 mId;
        uint32_t mListSize;
        bool mLastIsThis;
    };
    std::vector<TEntry> mEntries;
};

TEST_F(NetServices, LocalBrowserReportsFoundAndLost) {
    BrowserLog log;
    krtNetServiceBrowser browser;
    ASSERT_TRUE(vdl::krtNetServiceBrowser_CreateLocal(&browser, "local", kType, log.Listener()));
    mNetwork.Announce(Key("Arena"), {{true, "10.0.0.5"}}, 4000);
    Frames(5);
    EXPECT_EQ(log.Take(), "") << "nothing before a search";

    ASSERT_TRUE(browser.BeginSearch());
    Frames(5);
    ASSERT_EQ(log.mEntries.size(), 1u);
    // Held by value because the log is cleared below, while the id is needed later to compare with
    // the one given when Arena returns.
    const BrowserLog::TEntry found = log.mEntries[0];
    EXPECT_EQ(found.mResult, krtNetServiceBrowser::eServiceFound);
    EXPECT_TRUE(found.mLastIsThis) << "a found service is already at the end of the list";
    EXPECT_NE(found.mId, vdl::krtNetServiceIdInvalid);
    ASSERT_EQ(browser.ServicesFound().size(), 1u);
    const krtNetServiceDesc& desc = browser.ServicesFound()[0];
    EXPECT_STREQ(desc.mAddress, "10.0.0.5");
    EXPECT_EQ(desc.mPort, 4000);
    EXPECT_EQ(desc.mConnectionId, vdl::krtNetConnectionIdInvalid);
    log.mEntries.clear();

    // The search is still running, so only the newcomer is reported; Arena, already listed, is not
    // announced a second time.
    mNetwork.Announce(Key("Depot"), {{true, "10.0.0.6"}}, 4000);
    Frames(5);
    EXPECT_EQ(log.Take(), "+Depot");

    // Missing for a while, then back: lost, then found with a new id.
    mNetwork.Withdraw(Key("Arena"));
    Frames(5);
    ASSERT_EQ(log.mEntries.size(), 1u);
    // The two are Arena, on its way out, and Depot. The list shrinks to one only after the
    // listeners have returned.
    EXPECT_EQ(log.mEntries[0].mListSize, 2u) << "a lost service is still listed while its listeners run";
    EXPECT_EQ(log.Take(), "-Arena");
    EXPECT_EQ(browser.ServicesFound().size(), 1u);
    mNetwork.Announce(Key("Arena"), {{true, "10.0.0.5"}}, 4000);
    Frames(5);
    ASSERT_EQ(log.mEntries.size(), 1u);
    EXPECT_NE(log.mEntries[0].mId, found.mId) << "found again under a new service id";
    log.mEntries.clear();

    // FinishSearch: the next update empties the list without lost results;
    // a new search reports every service again, with new ids.
    browser.FinishSearch();
    Frames(2);
    EXPECT_TRUE(browser.ServicesFound().empty());
    EXPECT_EQ(log.Take(), "");
    ASSERT_TRUE(browser.BeginSearch());
    Frames(5);
    EXPECT_EQ(log.mEntries.size(), 2u);
    for (const BrowserLog::TEntry& entry : log.mEntries) EXPECT_EQ(entry.mResult, krtNetServiceBrowser::eServiceFound);

    // A listener that ends the browser while it is told of a loss.
    struct Ender {
        void OnResult(krtNetServiceBrowser& browser, krtNetServiceDesc*, krtNetServiceBrowser::EResult) {
            browser.Get()->End();
            ++mCalls;
        }
        int mCalls = 0;
    } ender;
    browser.AddResultDelegate(krtNetServiceBrowser::TResultListener(&ender, &Ender::OnResult));
    // Both records go before any frame runs, so two losses are due. The first report calls End,
    // and the count must stay at 1 even though the second service is gone too.
    mNetwork.Withdraw(Key("Arena"));
    mNetwork.Withdraw(Key("Depot"));
    Frames(5);
    EXPECT_EQ(ender.mCalls, 1) << "an ended browser reports nothing more";
    EXPECT_TRUE(browser.ServicesFound().empty());
    // Ending the browser must also leave no address lookup outstanding on the network.
    EXPECT_EQ(mNetwork.PendingResolves(), 0);
}

}  // namespace
