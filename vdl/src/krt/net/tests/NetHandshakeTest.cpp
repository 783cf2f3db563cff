// The kernel handshake, keep-alives, pings and broadcasts between a listener
// and talkers (or a raw peer playing one side) over loopback, in one process,
// on the hand clock.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "krt/net/connection/CNetConnectionListener.h"
#include "krt/net/connection/CNetConnectionTalker.h"
#include "krt/net/krtNetNames.h"

namespace {

using nettest::Bytes;
using nettest::TName;
using nettest::WireMessage;
using vdl::krtNetConnection;
using vdl::krtNetData;
using R = vdl::krtNetConnection;

// These three casts are unchecked: the caller must know which kind of connection the handle holds,
// as a wrong one is undefined behaviour. A null pointer stays null through the cast, which
// StateTrace::Listening relies on.
vdl::krt::CNetConnectionTalker* TalkerOf(const krtNetConnection& connection) {
    return static_cast<vdl::krt::CNetConnectionTalker*>(connection.Get());
}
vdl::krt::CNetConnectionListener* ListenerOf(const krtNetConnection& connection) {
    return static_cast<vdl::krt::CNetConnectionListener*>(connection.Get());
}
vdl::krt::CNetConnectionAccepted* AcceptedOf(const krtNetConnection& connection) {
    return static_cast<vdl::krt::CNetConnectionAccepted*>(connection.Get());
}

krtNetData Int(int value) { return vdl::krtNetMakeData(&value, 1); }

// Gives 0 for a payload shorter than 4 bytes, so a short message looks like the value 0; the tests
// compare with non-zero values for that reason to count. The copy through memcpy avoids reading an
// int from bytes that may not be aligned for one.
int IntOf(const std::vector<uint8_t>& bytes) {
    int value = 0;
    if (bytes.size() >= 4) std::memcpy(&value, bytes.data(), 4);
    return value;
}

// Every test starts with a listener that is online on a real port. Talkers are added through
// NewTalker and kept here, so they live until TearDown, which drops them before the listener and
// the listener before the kernel.
class NetHandshake : public nettest::NetKernel {
protected:
    void SetUp() override {
        NetKernel::SetUp();
        // Setting NET_TRACE in the environment prints the network trace, which helps when a
        // handshake stops half-way.
        if (getenv("NET_TRACE")) vdl::krt::NetSetTraceSink([](const char* line) { std::printf("%s\n", line); });
        // Port 0 leaves the choice to the system, so runs do not collide on a fixed port. The
        // talkers read the actual number from Port(), which is why it must be non-zero before
        // set-up ends.
        ASSERT_TRUE(vdl::krtNetConnection_CreateLocalListener(mListener, 0, mListenerLog.Listener()));
        ASSERT_TRUE(nettest::PumpUntil([&] { return mListenerLog.Count(R::eResult_Online) == 1; }));
        ASSERT_NE(mListener.Port(), 0);
    }
    void TearDown() override {
        mTalkers.clear();
        mListener = krtNetConnection();
        NetKernel::TearDown();
    }

    krtNetConnection& NewTalker(nettest::ResultLog& log) {
        // The talker is returned while still connecting. The test has to pump before it is online,
        // but may register messages and send at once.
        mTalkers.emplace_back();
        EXPECT_TRUE(vdl::krtNetConnection_CreateLocalTalker(mTalkers.back(), "127.0.0.1", mListener.Port(),
                                                            log.Listener()));
        return mTalkers.back();
    }
    // The accepted connection of the n-th client record.
    vdl::krt::CNetConnectionAccepted* Accepted(size_t index = 0) {
        // The records follow the listener's list, and a client is in it before its handshake is
        // over. An index past the end gives null; the pointer is borrowed from the record and must
        // not outlive it.
        const auto& clients = ListenerOf(mListener)->Clients();
        return index < clients.size() ? AcceptedOf(clients[index].mConnection) : nullptr;
    }

    krtNetConnection mListener;
    nettest::ResultLog mListenerLog;
    std::deque<krtNetConnection> mTalkers;  // references stay valid as it grows
};

// Appends `value` unless it repeats the last one.
template <class T>
void Record(std::vector<T>& states, T value) {
    // Samples 1, 1, 2, 2, 4 become 1, 2, 4, while a return to an earlier state, as in 1, 2, 1, is
    // kept. The result is the path taken, however often it was sampled.
    if (states.empty() || states.back() != value) states.push_back(value);
}

// Records the dispatchers' and the talker's states where they change: after
// every socket result and message on the talking side (its handlers run after
// the dispatcher's), before every message on the listening side (handlers
// copied from the listener's registry run before the accepted dispatcher's).
struct StateTrace {
    void Talking(vdl::krtNetResponseParams*) { Sample(); }
    void TalkingSocket(vdl::krtNetSocket&, vdl::krtNetSocket&, vdl::krtNetSocket::EResult) { Sample(); }
    void Listening(vdl::krtNetResponseParams* params) {
        auto* accepted = AcceptedOf(params->mConnection);
        // The state is read before the accepted dispatcher handles the message, so it is the state
        // the message found. The state left by the last message is therefore missing and the test
        // has to add it.
        if (accepted != nullptr && accepted->Dispatcher() != nullptr) Record(mListening, int(accepted->Dispatcher()->GetState()));
    }
    void Sample() {
        // Sampling may come before a talker is set or while it has no dispatcher; such samples are
        // skipped rather than recorded as a state.
        if (mTalker == nullptr || mTalker->Dispatcher() == nullptr) return;
        Record(mTalking, int(mTalker->Dispatcher()->GetState()));
        Record(mTalkerConnection, int(mTalker->GetState()));
    }
    vdl::krt::CNetConnectionTalker* mTalker = nullptr;
    std::vector<int> mTalking, mTalkerConnection, mListening;
};

TEST_F(NetHandshake, BothSidesWalkTheirStateTables) {
    // The accepted connection keeps its copies of the listener's handlers
    // until the fixture's end, where messages may still come: the trace
    // outlives the test.
    static StateTrace trace;
    // A static keeps its contents when the test is run again in one process, so the lists of the
    // previous run are cleared here.
    trace = StateTrace();
    // This must come before the talker connects, because an accepted connection takes its copies
    // of the handlers from the listener.
    mListener.AddResponseAllMsgs(vdl::TNetResponse(&trace, &StateTrace::Listening));
    nettest::ResultLog talkerLog;
    krtNetConnection& talker = NewTalker(talkerLog);
    trace.mTalker = TalkerOf(talker);
    // Taken before any update runs; this is what puts the first state, 1, at the head of both
    // talking lists.
    trace.Sample();
    talker.AddResponseAllMsgs(vdl::TNetResponse(&trace, &StateTrace::Talking));
    vdl::krtNetSocket socket = TalkerOf(talker)->Socket();
    // The step out of state 1 is caused by the socket going online, not by a message, so the
    // message handler alone would miss it.
    socket.AddResultDelegate(vdl::krtNetSocket::TResultDelegate(&trace, &StateTrace::TalkingSocket));
    ASSERT_TRUE(nettest::PumpUntil([&] {
        return talkerLog.Count(R::eResult_Online) == 1 && mListenerLog.Count(R::eResult_NewClient) == 1;
    }));
    // Adds the final state by hand, since Listening samples ahead of each message and no further
    // one need come.
    Record(trace.mListening, int(Accepted()->Dispatcher()->GetState()));
    // Waiting for the socket, then InfMasterReady, ResVersionOk, the table; online.
    EXPECT_EQ(trace.mTalking, (std::vector<int>{1, 2, 4, 3, 5}));
    EXPECT_EQ(trace.mTalkerConnection, (std::vector<int>{1, 2, 3})) << "connecting, waiting for the id, online";
    // InfMasterReady sent, version accepted, online (waiting for the socket
    // lasts only within the socket's online report).
    EXPECT_EQ(trace.mListening, (std::vector<int>{2, 3, 4}));
    // The id is made on the accepting side and sent over, so equal ids show that the last
    // handshake message was taken in.
    EXPECT_EQ(talker.Id(), Accepted()->Id()) << "the talker adopted the id its accepted connection gave";
    EXPECT_NE(talker.Id(), vdl::krtNetConnectionIdInvalid);
    EXPECT_EQ(mListenerLog.Client(R::eResult_NewClient).Get(), Accepted());
    EXPECT_EQ(mListener.ClientsCount(), 1);
    EXPECT_EQ(talkerLog.mEntries.size(), 1u) << "the talker reported only going online";
    mListener.RemoveResponseAllMsgs(vdl::TNetResponse(&trace, &StateTrace::Listening));
    socket.RemoveResultDelegate(vdl::krtNetSocket::TResultDelegate(&trace, &StateTrace::TalkingSocket));
}

TEST_F(NetHandshake, VersionsOtherThanTwoAndEarlyTableRequestsFailOnBothSides) {
    // Listening side, a raw talker with version 3: "ResVersionOk" 0, dropped
    // silently, a second question ignored.
    nettest::RawPeer three;
    ASSERT_TRUE(three.Connect(mListener.Port()));
    nettest::RawPeer::TMessage message;
    ASSERT_TRUE(three.Await(1, message)) << "InfMasterReady";
    ASSERT_TRUE(three.Send(WireMessage(10, 1, Bytes(int32_t(3)))));
    ASSERT_TRUE(three.Await(11, message));
    EXPECT_EQ(message.mPayload, std::vector<uint8_t>{0}) << "version 3 refused";
    ASSERT_TRUE(three.AwaitEnd()) << "the transport of a version error is closed";
    EXPECT_EQ(mListener.ClientsCount(), 0);

    // Listening side, a table asked before the version.
    nettest::RawPeer early;
    ASSERT_TRUE(early.Connect(mListener.Port()));
    ASSERT_TRUE(early.Await(1, message));
    // Message 2 asks for the table, with no items, although the version question, message 10, has
    // not been sent.
    ASSERT_TRUE(early.Send(WireMessage(2, 0, {})));
    ASSERT_TRUE(early.AwaitEnd());
    // The link has ended, but bytes that came before the end may still be unread. They are taken
    // in and searched for message 3, the table, so that an answer sent just before closing would
    // be noticed.
    early.Read();
    nettest::RawPeer::TMessage any;
    bool tableSent = false;
    while (early.Next(any)) tableSent = tableSent || any.mId == 3;
    EXPECT_FALSE(tableSent) << "no table before the version";
    EXPECT_EQ(mListenerLog.Count(R::eResult_NewClient), 0);
    EXPECT_EQ(mListenerLog.Count(R::eResult_ClientDisconnected), 0) << "never reported, never gone";

    // Talking side, a raw listener refusing version 2.
    nettest::RawListener raw;
    // From here the parts are swapped: raw.mPeer plays the listener by hand and raw.mTalker is the
    // real talker under test.
    ASSERT_TRUE(raw.Start());
    ASSERT_TRUE(raw.mPeer.Await(10, message));
    EXPECT_EQ(IntOf(message.mPayload), 2) << "the talker speaks version 2";
    // A single 0 byte is the refusal; the other tests send 1 here to go on.
    ASSERT_TRUE(raw.mPeer.Send(WireMessage(11, 1, {0})));
    ASSERT_TRUE(nettest::PumpUntil([&] { return raw.mTalkerLog.Count(R::eResult_VersionError) == 1; }));
    EXPECT_EQ(TalkerOf(raw.mTalker)->GetState(), vdl::krt::CNetConnectionTalker::eState_VersionError);
    EXPECT_EQ(raw.mTalkerLog.mEntries.size(), 1u) << "nothing but the version error";
}

TEST_F(NetHandshake, TheTalkerRepeatsItsQuestionUntilAnswered) {
    nettest::RawListener raw;
    ASSERT_TRUE(raw.Start());
    // The peer leaves the question unanswered for ten updates. The first question and the repeats
    // would make about ten, and the bound of 9 allows for one that has not arrived when the peer
    // reads.
    nettest::Pump(10);
    raw.mPeer.Read();
    int questions = 0;
    nettest::RawPeer::TMessage message;
    while (raw.mPeer.Next(message)) questions += message.mId == 10 ? 1 : 0;
    EXPECT_GE(questions, 9) << "AskVersionOk once on InfMasterReady and again at every update";
}

TEST_F(NetHandshake, MessagesSentBeforeGoingOnlineArriveFirstInOrder) {
    nettest::MessageLog received;
    mListener.AddMsg(TName("Chat"), vdl::dtl::TypeId<int>(), 4, &vdl::krtNetDataRW_Raw).AddResponse(received.Response());
    nettest::ResultLog talkerLog;
    krtNetConnection& talker = NewTalker(talkerLog);
    const vdl::krtNetMsgDesc chat = talker.AddMsg(TName("Chat"), vdl::dtl::TypeId<int>(), 4, &vdl::krtNetDataRW_Raw);
    EXPECT_EQ(chat.MsgId(), 0xFFFF) << "not known to the listener yet";
    // Send returns true although the talker has no connection yet and the message has no id: the
    // messages are held back until the table gives "Chat" its id.
    for (int value = 1; value <= 3; ++value) EXPECT_TRUE(talker.Send(chat, Int(value), 0));
    ASSERT_TRUE(nettest::PumpUntil([&] { return talkerLog.Count(R::eResult_Online) == 1; }));
    // The fourth goes out once the talker is online. It must not overtake the three held back,
    // hence the comparison of the whole sequence and not just of the count.
    EXPECT_TRUE(talker.Send(chat, Int(4), 0));
    ASSERT_TRUE(nettest::PumpUntil([&] { return received.mEntries.size() == 4; }));
    std::vector<int> values;
    for (const auto& entry : received.mEntries) values.push_back(IntOf(entry.mBytes));
    EXPECT_EQ(values, (std::vector<int>{1, 2, 3, 4}));


    vdl::krtNetMsgReg unrelated;
    unrelated.Init(vdl::eNetPeer_Listener);
    EXPECT_FALSE(talker.Send(unrelated.GetMsgInfo(8), Int(1), 0)) << "a descriptor of an unrelated registry";
    vdl::krtNetMsgDesc orphan = unrelated.GetMsgInfo(9);
    // Replacing the registry leaves `orphan` pointing at a message whose registry is gone. Send
    // has to refuse that as well, not just a registry that belongs to somebody else.
    unrelated = vdl::krtNetMsgReg();
    EXPECT_FALSE(talker.Send(orphan, Int(1), 0)) << "a descriptor of no registry";
    const krtNetConnection client = mListenerLog.Client(R::eResult_NewClient);
    // "Chat" is already registered, so this second AddMsg serves to fetch a descriptor from the
    // listener's registry, and the accepted connection must take it as its own.
    EXPECT_TRUE(client.Send(mListener.AddMsg(TName("Chat"), vdl::dtl::TypeId<int>(), 4, &vdl::krtNetDataRW_Raw),
                            Int(5), 0))
        << "the listener's descriptors serve its accepted connections";
}

TEST_F(NetHandshake, AMessageRegisteredLaterReachesTheTalkerBeforeItsFirstUse) {
    nettest::ResultLog talkerLog;
    krtNetConnection& talker = NewTalker(talkerLog);
    nettest::MessageLog received;
    const vdl::krtNetMsgDesc mine = talker.AddMsg(TName("Late"), vdl::dtl::TypeId<int>(), 4, &vdl::krtNetDataRW_Raw);
    mine.AddResponse(received.Response());
    ASSERT_TRUE(nettest::PumpUntil(
        [&] { return mListenerLog.Count(R::eResult_NewClient) == 1 && talkerLog.Count(R::eResult_Online) == 1; }));
    // Counted after the talker's own AddMsg and after the first table, so the one entry gained
    // later can only come from the listener's late registration.
    const uint32_t before = talker.Registry().MsgsCount();
    const vdl::krtNetMsgDesc late = mListener.AddMsg(TName("Late"), vdl::dtl::TypeId<int>(), 4, &vdl::krtNetDataRW_Raw);
    krtNetConnection client = mListenerLog.Client(R::eResult_NewClient);
    // No update runs between AddMsg and Send. The new table entry has to travel ahead of the
    // message, or the talker would receive an id it cannot match to "Late".
    EXPECT_TRUE(client.Send(late, Int(42), 0)) << "sent right after its registration";
    ASSERT_TRUE(nettest::PumpUntil([&] { return received.mEntries.size() == 1; }));
    EXPECT_EQ(IntOf(received.mEntries[0].mBytes), 42);
    EXPECT_EQ(talker.Registry().MsgsCount(), before + 1) << "one more table entry";
    EXPECT_EQ(mine.MsgId(), late.MsgId()) << "the same id on both sides";
}

TEST_F(NetHandshake, PingIsTheRoundTripInClockSteps) {
    nettest::ResultLog talkerLog;
    krtNetConnection& talker = NewTalker(talkerLog);
    talker.SetCheckPing(true);
    ASSERT_TRUE(nettest::PumpUntil([&] { return talkerLog.Count(R::eResult_Online) == 1; }));
    EXPECT_EQ(talker.GetPing(), 0) << "not measured yet";
    // A step of 7 ms makes the result show the number of updates: two steps give 14, while one
    // update more would give 21. Zero stands for no measurement, so the wait is for any other
    // value.
    ASSERT_TRUE(nettest::PumpUntil([&] { return talker.GetPing() != 0; }, 2000, 7));
    // Each side writes what an update sent at that update's end: the ping
    // reaches the listener in the next update, which answers; the answer
    // reaches the talker in the one after.
    EXPECT_EQ(talker.GetPing(), 14) << "answered within the update the ping reached the listener";
    EXPECT_EQ(mListener.GetPing(), 0) << "a listener never pings";
}

TEST_F(NetHandshake, NineSecondsOfSilenceTimeTheClientOut) {
    nettest::RawPeer silent;
    ASSERT_TRUE(silent.Connect(mListener.Port()));
    ASSERT_TRUE(silent.Handshake());
    ASSERT_TRUE(nettest::PumpUntil([&] { return mListenerLog.Count(R::eResult_NewClient) == 1; }));
    ASSERT_TRUE(silent.Send(WireMessage(14, 1, {1})));  // one keep-alive starts the watch
    nettest::Frame();
    // The clock is read after a frame has let the keep-alive arrive, so the measured time begins
    // close to the start of the watch.
    const uint32_t start = nettest::HandClock::Now();
    // 2000 steps of 10 ms allow 20000 ms, well past the expected 9000. The peer keeps reading but
    // sends nothing, so silence is the cause under test, and clearing its list stops the
    // keep-alives from piling up.
    ASSERT_TRUE(nettest::PumpUntil([&] {
        silent.Read();  // our side hears the listener's keep-alives
        silent.mReceived.clear();
        return mListenerLog.Count(R::eResult_ClientDisconnected) == 1;
    }, 2000, 10));
    const uint32_t elapsed = nettest::HandClock::Now() - start;
    EXPECT_GE(elapsed, 9000u) << "four windows of 2250 ms";
    EXPECT_LE(elapsed, 9200u);
    nettest::Pump(100, 10);
    EXPECT_EQ(mListenerLog.Count(R::eResult_ClientDisconnected), 1) << "reported once";
}

// A raw listener's answers up to the connection id: the talker goes online.
bool BringOnline(nettest::RawListener& raw) {
    // The answers follow the talker's questions: version question 10, answer 11 with 1 for yes,
    // then table request 2. If one of these steps fails the function returns false and the
    // caller's ASSERT stops the test.
    nettest::RawPeer::TMessage message;
    if (!raw.mPeer.Await(10, message) || !raw.mPeer.Send(WireMessage(11, 1, {1})) || !raw.mPeer.Await(2, message)) {
        return false;
    }
    // The table is built by a real registry, so its layout agrees with what the talker expects.
    // InfConnectionId is added straight after Init and so gets id 15, the number used in the last
    // message below; another AddMsg in between would shift it.
    vdl::krtNetMsgReg kernel;
    kernel.Init(vdl::eNetPeer_Listener);
    kernel.AddMsg(vdl::krt::gid_InfConnectionId, vdl::dtl::TypeId<vdl::krtNetInt64>(), 8, &vdl::krtNetDataRW_Raw);
    krtNetData entries;
    kernel.CreateNetDataMsgs(entries, 0, uint16_t(kernel.MsgsCount()));
    const std::vector<uint8_t> table(entries.DataPtr(), entries.DataPtr() + entries.DataSize());
    // The table must go first: message 15 is not one of the kernel's own, so the talker learns
    // from the table what it is. The 99 is simply a valid id.
    return raw.mPeer.Send(WireMessage(3, uint16_t(entries.ItemsCount()), table)) &&
           raw.mPeer.Send(WireMessage(15, 1, Bytes(vdl::krtNetInt64(99)))) &&
           nettest::PumpUntil([&] { return raw.mTalkerLog.Count(R::eResult_Online) == 1; });
}

// A reset link has no far end to come back to: the talker fails at once,
// tries no reconnection and waits for no keep-alive watch.
TEST_F(NetHandshake, ATalkerWhoseLinkIsResetFailsAtOnce) {
    nettest::RawListener raw;
    ASSERT_TRUE(raw.Start());
    ASSERT_TRUE(BringOnline(raw));
    // Linger switched on with a time of 0 makes close() reset the connection instead of ending it
    // in the orderly way, which is the case this test needs.
    const linger abort = {1, 0};
    ASSERT_EQ(setsockopt(raw.mPeer.Descriptor(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
    raw.mPeer.Close();
    // The limit of 20 steps is part of the check: a talker that waited for its keep-alive watch
    // would not report in time.
    ASSERT_TRUE(nettest::PumpUntil([&] { return raw.mTalkerLog.Count(R::eResult_Error) == 1; }, 20))
        << "within a few frames";
    EXPECT_FALSE(TalkerOf(raw.mTalker)->Dispatcher()->IsReconnecting());
    EXPECT_EQ(TalkerOf(raw.mTalker)->GetState(), vdl::krt::CNetConnectionTalker::eState_Failed);
}

TEST_F(NetHandshake, ASilentListenerFailsTheTalker) {
    nettest::RawListener raw;
    ASSERT_TRUE(raw.Start());
    nettest::ResultLog& talkerLog = raw.mTalkerLog;
    krtNetConnection& talker = raw.mTalker;
    nettest::RawPeer::TMessage message;
    ASSERT_TRUE(raw.mPeer.Await(10, message));
    ASSERT_TRUE(raw.mPeer.Send(WireMessage(11, 1, {1})));
    ASSERT_TRUE(raw.mPeer.Await(2, message)) << "AskMessagesTable";
    // A table of the kernel messages and InfConnectionId at 15.
    std::vector<uint8_t> table;
    vdl::krtNetMsgReg kernel;
    kernel.Init(vdl::eNetPeer_Listener);
    kernel.AddMsg(vdl::krt::gid_InfConnectionId, vdl::dtl::TypeId<vdl::krtNetInt64>(), 8, &vdl::krtNetDataRW_Raw);
    krtNetData entries;
    kernel.CreateNetDataMsgs(entries, 0, uint16_t(kernel.MsgsCount()));
    table.assign(entries.DataPtr(), entries.DataPtr() + entries.DataSize());
    ASSERT_TRUE(raw.mPeer.Send(WireMessage(3, uint16_t(entries.ItemsCount()), table)));
    ASSERT_TRUE(raw.mPeer.Send(WireMessage(15, 1, Bytes(vdl::krtNetConnectionIdInvalid))));
    // The refused id is reported as an error, yet the state stays at waiting for the id. This
    // report is the first of the two errors counted in this test.
    ASSERT_TRUE(nettest::PumpUntil([&] { return talkerLog.Count(R::eResult_Error) == 1; }));
    EXPECT_EQ(TalkerOf(talker)->GetState(), vdl::krt::CNetConnectionTalker::eState_WaitId)
        << "the invalid id is refused and the talker keeps waiting";
    ASSERT_TRUE(raw.mPeer.Send(WireMessage(15, 1, Bytes(vdl::krtNetInt64(99)))));
    ASSERT_TRUE(nettest::PumpUntil([&] { return talkerLog.Count(R::eResult_Online) == 1; }));
    EXPECT_EQ(talker.Id().Get(), 99);
    // One keep-alive starts the watch on the talker's side; from then on the peer reads but stays
    // silent.
    ASSERT_TRUE(raw.mPeer.Send(WireMessage(14, 1, {1})));
    nettest::Frame();
    const uint32_t start = nettest::HandClock::Now();
    ASSERT_TRUE(nettest::PumpUntil([&] {
        raw.mPeer.Read();
        raw.mPeer.mReceived.clear();
        // The count to reach is 2 because the invalid id has already produced one error; waiting
        // for 1 would end the loop at once.
        return talkerLog.Count(R::eResult_Error) == 2;
    }, 2000, 10));
    EXPECT_GE(nettest::HandClock::Now() - start, 9000u);
    EXPECT_EQ(TalkerOf(talker)->GetState(), vdl::krt::CNetConnectionTalker::eState_Failed);
}

TEST_F(NetHandshake, AnUnfinishedHandshakeIsClosedAtTenSeconds) {
    nettest::RawPeer mute;
    ASSERT_TRUE(mute.Connect(mListener.Port()));
    // The client's record appears when the link is accepted, so the ten seconds are measured from
    // about that moment and not from the connect call.
    ASSERT_TRUE(nettest::PumpUntil([&] { return mListener.ClientsCount() == 1; }));
    const uint32_t start = nettest::HandClock::Now();
    // The peer sends nothing at all. With steps of 50 ms the end is noticed at a step past 10000
    // ms, and the upper bound of 10200 leaves a few steps for the closing to arrive.
    ASSERT_TRUE(mute.AwaitEnd(2000, 50));
    const uint32_t elapsed = nettest::HandClock::Now() - start;
    EXPECT_GT(elapsed, 10000u);
    EXPECT_LE(elapsed, 10200u);
    EXPECT_EQ(mListener.ClientsCount(), 0);
    EXPECT_EQ(mListenerLog.Count(R::eResult_ClientDisconnected), 0) << "never reported as new, not reported gone";
}

TEST_F(NetHandshake, BroadcastsReachOnlyOtherClientsThatAskedForThem) {
    nettest::ResultLog logs[3];
    nettest::MessageLog heard[3];
    nettest::MessageLog listenerHeard;
    const vdl::krtNetMsgDesc shoutHere =
        mListener.AddMsg(TName("Shout"), vdl::dtl::TypeId<int>(), 4, &vdl::krtNetDataRW_Raw);
    krtNetConnection* talkers[3];
    vdl::krtNetMsgDesc shout[3];
    for (int index = 0; index < 3; ++index) {
        talkers[index] = &NewTalker(logs[index]);
        shout[index] = talkers[index]->AddMsg(TName("Shout"), vdl::dtl::TypeId<int>(), 4, &vdl::krtNetDataRW_Raw);
        shout[index].AddResponse(heard[index].Response());
        // Clients 0 and 1 ask for broadcasts and client 2 does not, so one run covers a sender, a
        // willing receiver and an unwilling one.
        if (index < 2) talkers[index]->SetBroadcastEnbled(true);
    }
    ASSERT_TRUE(nettest::PumpUntil([&] { return mListenerLog.Count(R::eResult_NewClient) == 3; }));
    nettest::Pump(5);
    // Added when the clients are already connected, so the listener has to pass a late handler on
    // to existing connections too.
    shoutHere.AddResponse(listenerHeard.Response());
    EXPECT_TRUE(talkers[0]->Send(shout[0], Int(11), vdl::krtNetMsgFlag_Broadcast));
    // Sent without the flag, so it ends at the listener. Together with talker 0's broadcast that
    // makes the two messages awaited next.
    EXPECT_TRUE(talkers[2]->Send(shout[2], Int(33), 0));
    ASSERT_TRUE(nettest::PumpUntil([&] { return listenerHeard.mEntries.size() == 2; }));
    nettest::Pump(5);
    ASSERT_EQ(heard[1].mEntries.size(), 1u) << "the other client that asked";
    EXPECT_EQ(IntOf(heard[1].mEntries[0].mBytes), 11);
    EXPECT_EQ(heard[1].mEntries[0].mFlags, vdl::krtNetMsgFlag_Broadcast) << "relayed with its flags";
    EXPECT_TRUE(heard[0].mEntries.empty()) << "never back to the sender";
    EXPECT_TRUE(heard[2].mEntries.empty()) << "not to a client that did not ask";

    EXPECT_FALSE(mListener.Send(shoutHere, Int(5), 0)) << "a listener sends only broadcasts";
    EXPECT_TRUE(mListener.Send(shoutHere, Int(6), vdl::krtNetMsgFlag_Broadcast));
    nettest::Pump(5);
    EXPECT_EQ(heard[0].mEntries.size(), 1u);
    EXPECT_EQ(heard[1].mEntries.size(), 2u);
    EXPECT_TRUE(heard[2].mEntries.empty());

    // A raw client: a kernel message flagged as broadcast, and a broadcast
    // sent before its handshake, are never relayed.
    nettest::RawPeer raw;
    ASSERT_TRUE(raw.Connect(mListener.Port()));
    // This goes out before the handshake, with an id the listener does know, so the unfinished
    // handshake is what must stop the relay.
    ASSERT_TRUE(raw.Send(WireMessage(shoutHere.MsgId(), 1, Bytes(int32_t(77)), vdl::krtNetMsgFlag_Broadcast)));
    ASSERT_TRUE(raw.Handshake());
    ASSERT_TRUE(raw.Send(WireMessage(9, 1, Bytes(int32_t(78)), vdl::krtNetMsgFlag_Broadcast)));
    nettest::Pump(10);
    // The two are the relayed 11 and the listener's own 6; a 77 or 78 would make a third.
    EXPECT_EQ(heard[1].mEntries.size(), 2u) << "nothing from the raw client was relayed";
}

TEST_F(NetHandshake, MessagesRegisteredAfterClientsJoinedAreRelayedUnlessServerOnly) {
    nettest::ResultLog logs[2];
    nettest::MessageLog heard;
    krtNetConnection* talkers[2];
    for (int index = 0; index < 2; ++index) {
        talkers[index] = &NewTalker(logs[index]);
        talkers[index]->SetBroadcastEnbled(true);
    }
    ASSERT_TRUE(nettest::PumpUntil([&] { return mListenerLog.Count(R::eResult_NewClient) == 2; }));
    nettest::Pump(5);
    // Registered only now, as a match's messages are once its players joined.
    mListener.AddMsg(TName("Late"), vdl::dtl::TypeId<int>(), 4, &vdl::krtNetDataRW_Raw);
    mListener.AddMsg(TName("HostOnly"), vdl::dtl::TypeId<int>(), 4, &vdl::krtNetDataRW_Raw);
    mListener.SetServerOnlyMsg(TName("HostOnly"));
    vdl::krtNetMsgDesc late[2], hostOnly[2];
    for (int index = 0; index < 2; ++index) {
        late[index] = talkers[index]->AddMsg(TName("Late"), vdl::dtl::TypeId<int>(), 4, &vdl::krtNetDataRW_Raw);
        hostOnly[index] =
            talkers[index]->AddMsg(TName("HostOnly"), vdl::dtl::TypeId<int>(), 4, &vdl::krtNetDataRW_Raw);
    }
    // Both messages go to one log and are told apart by name when counted.
    late[1].AddResponse(heard.Response());
    hostOnly[1].AddResponse(heard.Response());
    // The talker's descriptor has no id until the listener's new table entries arrive. Waiting
    // here makes sure that the relay is tested, and not the holding back of unsent messages.
    ASSERT_TRUE(nettest::PumpUntil([&] { return late[0].MsgId() != vdl::krtNetMsgIdNone; }));
    // "HostOnly" is sent ahead of "Late" on purpose of order: messages keep their sequence, so
    // once "Late" has come through, a relayed "HostOnly" would have come before it.
    EXPECT_TRUE(talkers[0]->Send(hostOnly[0], Int(1), vdl::krtNetMsgFlag_Broadcast));
    EXPECT_TRUE(talkers[0]->Send(late[0], Int(2), vdl::krtNetMsgFlag_Broadcast));
    ASSERT_TRUE(nettest::PumpUntil([&] { return heard.Count("Late") == 1; }))
        << "a message the listener registered after its clients joined is relayed";
    nettest::Pump(5);
    EXPECT_EQ(heard.Count("HostOnly"), 0) << "a server-only message is never relayed from a client";
}

}  // namespace
