// The service registry's object behind krtNetServiceRegistry. Services are
// pending from "AskConnectService" until their description arrives; a
// service is removed when its publisher is lost, asks for it, is replaced by
// one of the same name, or fails its test. Browsers are the clients that sent
// "InfAddNewBrowser".
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/CRefCount.h"
#include "dtl/svector.h"
#include "krt/net/krtNetConnection.h"
#include "krt/net/krtNetServiceRegistry.h"
#include "krt/net/krtNetTimeOut.h"
#include "krt/net/service/NetRegistryRecords.h"
#include "krt/time/CTask.h"

namespace vdl {
namespace krt {

// The object is reference counted, and callbacks that may lead to its release hold a reference of
// their own until they return.
class CNetServiceRegistry : public dtl::CRefCount {
public:
    // Idle leads to testing or not made; testing leads to passed, failed or timed out. From each
    // outcome UpdateTask goes back to idle, after removing the service unless it passed.
    enum EState : int32_t {
        eState_None = 0,
        eState_Idle = 1,
        eState_Testing = 2,
        eState_TestPassed = 3,
        eState_TestNotMade = 4,
        eState_TestFailed = 5,
        eState_TestTimedOut = 6
    };
    // At least the interval lies between two tests, and one service is tested per turn, so with
    // six services each is tried about once a minute at best.
    enum : int32_t { kTestIntervalMs = 10000, kTestTimeOutMs = 15000, kTestTimeOutChecks = 100 };
    // Records per "InfServerList": what one message's payload holds.
    enum : int { kServerListChunk = 0xFFFF / int(sizeof(TServiceServerMsg)) };

    // One published service, used for both the pending and the listed state. While it is pending
    // the description is the empty record, but user data may already be held.
    struct TServiceDesc {
        krtNetConnection mPublisher;
        // Made by the registry when the publisher asks, and sent back to it as the answer.
        krtNetInt64 mServiceId;
        TServiceServerMsg mDescription;
        krtNetData mUserData;
        // Time of the last test in milliseconds; 0 until the first test.
        int32_t mLastTest;
    };
    struct TBrowserDesc {
        krtNetConnection mConnection;
    };

    CNetServiceRegistry();
    ~CNetServiceRegistry() override;

    bool Init(unsigned short port, const krtNetServiceRegistry::TResultListener& listener);
    // Stops the task and the listening connection; the test connection is left to EndTest and the
    // destructor.
    virtual void End();
    void Clear();

    void ListenerResults(krtNetConnection& listener, krtNetConnection& client, krtNetConnection::EResult result);
    void MsgResponses(krtNetResponseParams* params);
    krtTask::EState UpdateTask(int count, krtTask task, dtl::any_ptr& userData);
    void ConnTestResults(krtNetConnection& connection, krtNetConnection& client, krtNetConnection::EResult result);

    int32_t GetState() const { return mState; }
    const krtNetConnection& Listener() const { return mListener; }
    const dtl::svector<TServiceDesc>& Services() const { return mServices; }
    const dtl::svector<TServiceDesc>& PendingServices() const { return mPendingServices; }
    const dtl::svector<TBrowserDesc>& Browsers() const { return mBrowsers; }

private:
    void RemoveService(const krtNetConnection& publisher);
    void RemoveServiceById(const krtNetInt64& serviceId);
    void RemoveServiceAt(size_t index);
    template <class TMatch>
    void RemoveFirst(TMatch match);
    void NotifyUserDataChanged(const TServiceDesc& entry);
    void SendFirstTimeList(const krtNetConnection& connection);
    // Every listed description, one block per kServerListChunk services.
    std::vector<krtNetData> CreateNetDataServersList() const;
    void TestNextService();
    void EndTest();
    void NotifyResult(krtNetServiceRegistry::EResult result);
    void ToBrowsers(const krtNetMsgDesc& desc, const krtNetData& data);
    int FindBrowser(const krtNetConnection& connection) const;
    std::vector<krtNetMsgDesc*> Bound();

    // True from early in Init until End; messages that arrive outside that span are ignored.
    bool mActive;
    krtNetConnection mListener;
    dtl::svector<TServiceDesc> mServices;
    // Services that have an id but no description yet; browsers are not told of them.
    dtl::svector<TServiceDesc> mPendingServices;
    dtl::svector<TBrowserDesc> mBrowsers;
    krtTask mTask;
    krtNetMsgDesc mAskConnectService, mResConnectService, mInfServiceDesc, mInfRemoveService, mInfServiceUserData,
        mInfAddNewBrowser, mInfRemoveBrowser, mInfServerList, mInfServiceAdded, mInfServiceRemoved,
        mInfUserDataChangedStep0, mInfUserDataChangedStep1;
    krtNetServiceRegistry::TResultListener mResultListener;
    // Every accepted client, whether publisher or browser, kept until it disconnects or is
    // dropped.
    dtl::svector<krtNetConnection> mClients;
    int32_t mState;
    int32_t mTestIntervalStart;
    // Holds the connection to the service under test and is emptied by EndTest.
    krtNetConnection mTestConnection;
    // Invalid except from the start of a test until EndTest.
    krtNetInt64 mTestedServiceId;
    krtNetTimeOut mTestTimeOut;
};

}  // namespace krt
}  // namespace vdl
