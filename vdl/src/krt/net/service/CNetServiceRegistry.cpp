/*
 * Keeps the list of services that publishers announce over the network and passes each change to
 * the connected browsers. Messages from clients reach MsgResponses, which moves a publisher's
 * service from pending to listed and sends out additions, removals and user data; ListenerResults
 * drops what belonged to a lost connection. Alongside this, UpdateTask steps through a small state
 * machine that connects to one listed service at a time and removes it when the test fails. Sends
 * and listener calls can lead back into this object, so the methods copy lists and entries before
 * sending and hold a reference to the registry while they run.
 */
#include "krt/net/service/CNetServiceRegistry.h"

#include <cstring>
#include <string>

#include "krt/time/CQueueManager.h"
#include "krt/time/Clock.h"

namespace vdl {

krtNetServiceRegistry::krtNetServiceRegistry() = default;
krtNetServiceRegistry::krtNetServiceRegistry(krt::CNetServiceRegistry* registry) : mRegistry(registry) {}
krtNetServiceRegistry::krtNetServiceRegistry(const krtNetServiceRegistry& other) = default;
krtNetServiceRegistry& krtNetServiceRegistry::operator=(const krtNetServiceRegistry& other) = default;
krtNetServiceRegistry::~krtNetServiceRegistry() = default;

// The object is made at the first Init and reused by later ones, which end and restart it. When
// Init fails the handle keeps the object in its ended state.
bool krtNetServiceRegistry::Init(unsigned short port, const TResultListener& listener) {
    if (!mRegistry) {
        mRegistry = dtl::CRefPtr<krt::CNetServiceRegistry>(new krt::CNetServiceRegistry());
        if (!mRegistry) return false;
    }
    return mRegistry->Init(port, listener);
}

namespace krt {

namespace {

int32_t NowMs() { return static_cast<int32_t>(time::GetCurrentMili()); }

// A copy of received bytes: the block the connection handed in is its own.
krtNetData CopyBytes(const krtNetData& data) {
    // A null block counts as empty whatever size it states. Empty input gives an empty krtNetData,
    // which HasBytes turns down later, so no user data is sent for it.
    const int size = data.DataPtr() != nullptr ? data.DataSize() : 0;
    krtNetData copy(dtl::TypeId<unsigned char>(), 1);
    if (size > 0 && copy.BeginWriting(size)) copy.WriteRaw(data.DataPtr(), size);
    return size > 0 ? copy : krtNetData();
}

bool HasBytes(const krtNetData& data) { return data.IsOk() && data.DataSize() > 0; }

}  // namespace

CNetServiceRegistry::CNetServiceRegistry()
    : mActive(false), mState(eState_None), mTestIntervalStart(0), mTestedServiceId(krtNetServiceIdInvalid) {}

// End does not touch the test connection, so its delegate is taken off here; otherwise a late test
// result would be delivered to a destroyed registry.
CNetServiceRegistry::~CNetServiceRegistry() {
    End();
    mTestConnection.RemoveResultDelegate(
        krtNetConnection::TResultListener(this, &CNetServiceRegistry::ConnTestResults));
}

// Lists the descriptors of the messages that clients send to the registry; the others are only
// sent out. Init and End both walk this list, so responses are added and removed in matching
// pairs. A new incoming message needs an entry here and a branch in MsgResponses.
std::vector<krtNetMsgDesc*> CNetServiceRegistry::Bound() {
    return {&mInfServiceDesc,    &mInfAddNewBrowser,   &mInfRemoveBrowser,
            &mAskConnectService, &mInfServiceUserData, &mInfRemoveService};
}

// Opens the listening connection, registers the messages and starts the update task. It may be
// called again on a running registry, which is ended first. When the port cannot be opened it
// returns false and leaves the registry ended.
bool CNetServiceRegistry::Init(unsigned short port, const krtNetServiceRegistry::TResultListener& listener) {
    End();
    Clear();
    // Set before the connection is made because End returns at once on an inactive registry, and
    // the failure path below relies on End.
    mActive = true;
    if (!krtNetConnection_CreateLocalListener(
            mListener, port, krtNetConnection::TResultListener(this, &CNetServiceRegistry::ListenerResults))) {
        End();
        return false;
    }
    // Stored only once the listening connection exists, so a failed Init leaves the earlier result
    // listener in place.
    mResultListener = listener;
    const krtNetDataRW* raw = &krtNetDataRW_Raw;
    const dtl::TTypeId record = dtl::TypeId<TServiceServerMsg>();
    const uint16_t recordSize = sizeof(TServiceServerMsg);
    mAskConnectService = mListener.AddMsg(gid_AskConnectService);
    mResConnectService = mListener.AddMsg(gid_ResConnectService, dtl::TypeId<TResConnectServiceMsg>(),
                                          sizeof(TResConnectServiceMsg), raw);
    mInfServiceDesc = mListener.AddMsg(gid_InfServiceDesc, record, recordSize, raw);
    mInfRemoveService = mListener.AddMsg(gid_InfRemoveService, record, recordSize, raw);
    mInfServiceUserData =
        mListener.AddMsg(gid_InfServiceUserData, dtl::TypeId<unsigned char>(), krtNetMsgVariableSize, raw);
    mInfAddNewBrowser = mListener.AddMsg(gid_InfAddNewBrowser);
    mInfRemoveBrowser = mListener.AddMsg(gid_InfRemoveBrowser);
    mInfServerList = mListener.AddMsg(gid_InfServerList, record, recordSize, raw);
    mInfServiceAdded = mListener.AddMsg(gid_InfServiceAdded, record, recordSize, raw);
    mInfServiceRemoved = mListener.AddMsg(gid_InfServiceRemoved, dtl::TypeId<krtNetInt64>(), 8, raw);
    mInfUserDataChangedStep0 = mListener.AddMsg(gid_InfUserDataChangedStep0, dtl::TypeId<krtNetInt64>(), 8, raw);
    mInfUserDataChangedStep1 =
        mListener.AddMsg(gid_InfUserDataChangedStep1, dtl::TypeId<unsigned char>(), krtNetMsgVariableSize, raw);
    // Responses go on after all the AddMsg calls, because those assign the very members Bound
    // points to; responses attached earlier would be on descriptors that are then replaced.
    for (krtNetMsgDesc* desc : Bound()) desc->AddResponse(TNetResponse(this, &CNetServiceRegistry::MsgResponses));
    mTestTimeOut.Set(kTestTimeOutMs, kTestTimeOutChecks);
    mTask = krtQueueManager::DefaultAsyncQueueAddTask(krtQueueManager::eIdle,
                                                      krtTask::TDelegate(this, &CNetServiceRegistry::UpdateTask),
                                                      dtl::any_ptr(), HashString<CHStrMgrNS>("NetServiceRegistry"));
    // The interval starts before the state becomes idle, so the first test comes no sooner than
    // kTestIntervalMs after Init.
    mTestIntervalStart = NowMs();
    mState = eState_Idle;
    return true;
}

// Puts the test cycle back to the state in which UpdateTask does nothing.
void CNetServiceRegistry::Clear() {
    mState = eState_None;
    mTestedServiceId = krtNetServiceIdInvalid;
}

// Callbacks are taken off first, while the listening connection and its descriptors are still
// there, and only then is the connection let go. A second call does nothing, which lets Init and
// the destructor call it freely.
void CNetServiceRegistry::End() {
    if (!mActive) {
        return;
    }
    if (mTask.IsOk()) {
        krtQueueManager::DefaultAsyncQueueRemoveTask(mTask);
        mTask = krtTask();
    }
    for (krtNetMsgDesc* desc : Bound()) desc->RemoveResponse(TNetResponse(this, &CNetServiceRegistry::MsgResponses));
    mListener.RemoveResultDelegate(krtNetConnection::TResultListener(this, &CNetServiceRegistry::ListenerResults));
    mListener = krtNetConnection();
    mActive = false;
}

void CNetServiceRegistry::NotifyResult(krtNetServiceRegistry::EResult result) {
    if (mResultListener.empty()) {
        return;
    }
    // The handle keeps the registry alive during the call, and the listener is copied because it
    // may call Init, which replaces mResultListener.
    krtNetServiceRegistry handle(this);
    const krtNetServiceRegistry::TResultListener listener = mResultListener;
    listener(handle, result);
}

// Returns the browser's place in the list, or -1 when the connection has not registered as a
// browser.
int CNetServiceRegistry::FindBrowser(const krtNetConnection& connection) const {
    for (uint32_t index = 0; index < mBrowsers.size(); ++index) {
        if (mBrowsers[index].mConnection == connection) return int(index);
    }
    return -1;
}

void CNetServiceRegistry::ToBrowsers(const krtNetMsgDesc& desc, const krtNetData& data) {
    // A copy: a send may report a loss that changes the list.
    const dtl::svector<TBrowserDesc> browsers = mBrowsers;
    for (const TBrowserDesc& browser : browsers) browser.mConnection.Send(desc, data, 0);
}

// Online, closed and error concern the listening connection and go to the registry's owner; the
// client results keep the lists of clients, browsers and services in step with who is connected.
void CNetServiceRegistry::ListenerResults(krtNetConnection&, krtNetConnection& client,
                                          krtNetConnection::EResult result) {
    const dtl::CRefPtr<CNetServiceRegistry> keep(this);
    switch (result) {
        case krtNetConnection::eResult_Online:
            NotifyResult(krtNetServiceRegistry::eRegistryReady);
            break;
        case krtNetConnection::eResult_Closed:
        case krtNetConnection::eResult_Error:
            NotifyResult(krtNetServiceRegistry::eRegistryClosed);
            break;
        case krtNetConnection::eResult_NewClient:
            mClients.push_back(client);
            break;
        case krtNetConnection::eResult_ClientDisconnected:
        case krtNetConnection::eResult_ClientDropped: {
            // Copied because the reference may name something that the erasing below destroys.
            const krtNetConnection lost = client;
            for (krtNetConnection& entry : mClients) {
                if (entry == lost) {
                    mClients.erase(&entry);
                    // The erase invalidates the loop's position, so the loop must stop here.
                    break;
                }
            }
            // A lost connection is looked up as a browser first, and only otherwise as a publisher
            // whose service must go.
            const int browser = FindBrowser(lost);
            if (browser >= 0) {
                mBrowsers.erase(&mBrowsers[uint32_t(browser)]);
            } else {
                RemoveService(lost);
            }
            break;
        }
        default:
            break;
    }
}

// Handles every message the registry accepts. A publisher first asks and is given an id, then
// sends its description, which lists the service; user data may arrive before or after that. The
// sender's connection, not an id in the message, decides which entry is meant.
void CNetServiceRegistry::MsgResponses(krtNetResponseParams* params) {
    if (params == nullptr || !mActive) {
        return;
    }
    const dtl::CRefPtr<CNetServiceRegistry> keep(this);
    const krtNetConnection sender = params->mConnection;
    // Messages arrive under the descriptors of each client's registry.
    const HashString<CHStrMgrNS> name = params->mDesc.MsgStrId();
    if (name == gid_AskConnectService) {
        TServiceDesc entry;
        entry.mPublisher = sender;
        entry.mServiceId = krtNetCreateUnicId();
        entry.mDescription = NetEmptyServiceServerMsg();
        entry.mLastTest = 0;
        // Stored before the answer is sent: if the send reports the sender as lost, RemoveService
        // can then find the entry and take it out.
        mPendingServices.push_back(entry);
        const TResConnectServiceMsg answer = {entry.mServiceId};
        sender.Send(mResConnectService, krtNetMakeData(&answer, 1), 0);
    } else if (name == gid_InfServiceDesc) {
        TServiceServerMsg record;
        // A block that does not read as a description record is dropped, and the service stays
        // pending.
        if (!NetReadRecord(params->mData, record)) return;
        TServiceDesc* pending = nullptr;
        for (TServiceDesc& entry : mPendingServices) {
            if (entry.mPublisher == sender) {
                pending = &entry;
                break;
            }
        }
        // With nothing pending, a publisher that is already listed gets its record replaced in
        // place. Its id and user data stay and no message goes to the browsers; a sender that
        // never asked is ignored.
        if (pending == nullptr) {
            for (TServiceDesc& entry : mServices) {
                if (entry.mPublisher == sender) {
                    entry.mDescription = record;
                    return;
                }
            }
            return;
        }
        // A service of the same name gives way to the new one.
        const std::string newName = NetRecordText(record.mName);
        // The index advances only when nothing was removed, since a removal shifts the next
        // service into the same place.
        for (uint32_t index = 0; index < mServices.size();) {
            if (NetRecordText(mServices[index].mDescription.mName) == newName) {
                RemoveServiceAt(index);
            } else {
                ++index;
            }
        }
        // Copied out first because pending points into the list that the next erase changes.
        TServiceDesc added = *pending;
        added.mDescription = record;
        mPendingServices.erase(pending);
        mServices.push_back(added);
        ToBrowsers(mInfServiceAdded, krtNetMakeData(&added.mDescription, 1));
        // User data that came while the service was pending goes out now, after the browsers have
        // been told of the service itself.
        NotifyUserDataChanged(added);
    } else if (name == gid_InfAddNewBrowser) {
        // A browser that registers twice is listed once but is sent the full list again.
        if (FindBrowser(sender) < 0) mBrowsers.push_back(TBrowserDesc{sender});
        SendFirstTimeList(sender);
    } else if (name == gid_InfRemoveBrowser) {
        const int browser = FindBrowser(sender);
        if (browser >= 0) mBrowsers.erase(&mBrowsers[uint32_t(browser)]);
    } else if (name == gid_InfServiceUserData) {
        if (params->mData.TypeId() != dtl::TypeId<unsigned char>()) return;
        // The same copy serves both lists. A pending service just stores it until its description
        // arrives, while a listed one passes it on to the browsers at once.
        const krtNetData bytes = CopyBytes(params->mData);
        for (TServiceDesc& entry : mPendingServices) {
            if (entry.mPublisher == sender) {
                entry.mUserData = bytes;
                break;
            }
        }
        for (TServiceDesc& entry : mServices) {
            if (entry.mPublisher == sender) {
                entry.mUserData = bytes;
                // Sending may report a loss that changes mServices, so the entry is copied and the
                // reference is not used afterwards.
                const TServiceDesc changed = entry;
                NotifyUserDataChanged(changed);
                break;
            }
        }
    } else if (name == gid_InfRemoveService) {
        RemoveService(sender);
    }
}

// The change travels as two messages: step 0 carries the service id and step 1 the bytes alone.
// The second does not say which service it belongs to, so the pair must stay together and in this
// order. Without any bytes nothing is sent.
void CNetServiceRegistry::NotifyUserDataChanged(const TServiceDesc& entry) {
    if (!HasBytes(entry.mUserData)) {
        return;
    }
    const dtl::svector<TBrowserDesc> browsers = mBrowsers;
    for (const TBrowserDesc& browser : browsers) {
        browser.mConnection.Send(mInfUserDataChangedStep0, krtNetMakeData(&entry.mServiceId, 1), 0);
        browser.mConnection.Send(mInfUserDataChangedStep1, entry.mUserData, 0);
    }
}

// Splits the descriptions into blocks that each fit one message. If the chunk were 327, then 700
// services would give blocks of 327, 327 and 46. An empty list gives no block at all, so a new
// browser is then sent no "InfServerList".
std::vector<krtNetData> CNetServiceRegistry::CreateNetDataServersList() const {
    std::vector<krtNetData> blocks;
    for (uint32_t first = 0; first < mServices.size(); first += uint32_t(kServerListChunk)) {
        const uint32_t count = std::min<uint32_t>(uint32_t(kServerListChunk), mServices.size() - first);
        std::vector<TServiceServerMsg> records;
        for (uint32_t index = first; index < first + count; ++index) records.push_back(mServices[index].mDescription);
        blocks.push_back(krtNetMakeData(records.data(), int(records.size())));
    }
    return blocks;
}

// Descriptions go first, so that the browser has been sent a service before user data arrives
// under its id.
void CNetServiceRegistry::SendFirstTimeList(const krtNetConnection& connection) {
    for (const krtNetData& block : CreateNetDataServersList()) connection.Send(mInfServerList, block, 0);
    // A copy again, because a loss reported by a send can remove services while this loop runs.
    const dtl::svector<TServiceDesc> services = mServices;
    for (const TServiceDesc& entry : services) {
        if (!HasBytes(entry.mUserData)) continue;
        connection.Send(mInfUserDataChangedStep0, krtNetMakeData(&entry.mServiceId, 1), 0);
        connection.Send(mInfUserDataChangedStep1, entry.mUserData, 0);
    }
}

// The id is saved and the entry erased before the browsers are told, so whatever a send triggers
// already sees the list without it. Later services move down by one place, which callers that loop
// must allow for.
void CNetServiceRegistry::RemoveServiceAt(size_t index) {
    const krtNetInt64 id = mServices[uint32_t(index)].mServiceId;
    mServices.erase(&mServices[uint32_t(index)]);
    ToBrowsers(mInfServiceRemoved, krtNetMakeData(&id, 1));
}

template <class TMatch>
void CNetServiceRegistry::RemoveFirst(TMatch match) {
    // A listed service goes with a word to the browsers; else a pending one, silently.
    for (uint32_t index = 0; index < mServices.size(); ++index) {
        if (match(mServices[index])) {
            RemoveServiceAt(index);
            return;
        }
    }
    for (TServiceDesc& entry : mPendingServices) {
        if (match(entry)) {
            mPendingServices.erase(&entry);
            return;
        }
    }
}

void CNetServiceRegistry::RemoveService(const krtNetConnection& publisher) {
    RemoveFirst([&](const TServiceDesc& entry) { return entry.mPublisher == publisher; });
}

// Used after a failed test. If the publisher left while the test ran, no entry has the id any more
// and nothing happens.
void CNetServiceRegistry::RemoveServiceById(const krtNetInt64& serviceId) {
    RemoveFirst([&](const TServiceDesc& entry) { return entry.mServiceId == serviceId; });
}

// Picks the listed service whose last test is longest ago and tries to connect to it. With stamps
// 500, 0 and 900 the second is chosen; on a tie the earlier entry wins. With no services the state
// stays idle, so the next update looks again without a new wait.
void CNetServiceRegistry::TestNextService() {
    if (mServices.size() == 0) {
        return;
    }
    uint32_t oldest = 0;
    for (uint32_t index = 1; index < mServices.size(); ++index) {
        if (mServices[index].mLastTest < mServices[oldest].mLastTest) oldest = index;
    }
    TServiceDesc& entry = mServices[oldest];
    entry.mLastTest = NowMs();
    // The id is remembered instead of the place in the list, which may shift before the test is
    // over.
    mTestedServiceId = entry.mServiceId;
    const std::string address = NetRecordText(entry.mDescription.mAddress);
    if (krtNetConnection_CreateRemoteTalker(
            mTestConnection, address.c_str(), entry.mDescription.mPort, entry.mDescription.mConnectionId,
            krtNetConnection::TResultListener(this, &CNetServiceRegistry::ConnTestResults))) {
        mTestTimeOut.Reset();
        mState = eState_Testing;
    } else {
        // The removal is left to the next UpdateTask, which treats this like a failed test.
        mState = eState_TestNotMade;
    }
}

// Takes the delegate off before letting the connection go, so that closing it cannot come back as
// a test result. The interval restarts here, so the wait is counted from the end of one test to
// the start of the next.
void CNetServiceRegistry::EndTest() {
    mTestedServiceId = krtNetServiceIdInvalid;
    mTestConnection.RemoveResultDelegate(
        krtNetConnection::TResultListener(this, &CNetServiceRegistry::ConnTestResults));
    mTestConnection = krtNetConnection();
    mState = eState_Idle;
    mTestIntervalStart = NowMs();
}

// Acts on the outcome that ConnTestResults or the time out has recorded. Doing it here means the
// test connection is not dropped from within its own callback.
krtTask::EState CNetServiceRegistry::UpdateTask(int, krtTask, dtl::any_ptr&) {
    const dtl::CRefPtr<CNetServiceRegistry> keep(this);
    switch (mState) {
        case eState_Idle:
            // The comparison is strict: at exactly 10000 ms the registry still waits, at 10001 ms
            // it tests.
            if (NowMs() - mTestIntervalStart > kTestIntervalMs) TestNextService();
            break;
        case eState_Testing:
            if (mTestTimeOut.IsReached()) mState = eState_TestTimedOut;
            break;
        case eState_TestPassed:
            EndTest();
            break;
        case eState_TestNotMade:
        case eState_TestFailed:
        case eState_TestTimedOut:
            // Has to come before EndTest, which resets mTestedServiceId.
            RemoveServiceById(mTestedServiceId);
            EndTest();
            break;
        default:
            break;
    }
    return krtTask::eRunning;
}

// Only the first deciding result counts: once a test has passed, a later close of the same
// connection is ignored because the state is no longer testing. Other results change nothing and
// leave the decision to the time out.
void CNetServiceRegistry::ConnTestResults(krtNetConnection& connection, krtNetConnection&,
                                          krtNetConnection::EResult result) {
    if (connection != mTestConnection || mState != eState_Testing) {
        return;
    }
    if (result == krtNetConnection::eResult_Online) {
        mState = eState_TestPassed;
    } else if (result == krtNetConnection::eResult_Closed || result == krtNetConnection::eResult_Error) {
        mState = eState_TestFailed;
    }
}

}  // namespace krt
}  // namespace vdl
