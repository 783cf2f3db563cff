// The session base: result listeners, player lists and start data, on a
// session without a connection.
#include <gtest/gtest.h>

#include <cstring>

#include "SessionTestSupport.h"

namespace {

using namespace vdl;
using sessiontest::SessionLog;

// The smallest concrete session: its send and broadcast calls refuse, which leaves only the base
// class's bookkeeping to be tested. Keep gives the tests a way to call KeepStartData.
class BareSession : public com::CGameSession {
public:
    bool IsServer() const override { return false; }
    bool IsRemote() const override { return false; }
    bool CreateMsgDescContainer(krtNetMsgDescContainer*) override { return false; }
    bool Send(krtNetMsgDesc&) override { return false; }
    bool Send(krtNetMsgDesc&, krtNetData&) override { return false; }
    bool Broadcast(krtNetMsgDesc&) override { return false; }
    bool Broadcast(krtNetMsgDesc&, krtNetData&) override { return false; }
    void Keep(const void* data, int length) { KeepStartData(data, length); }
    // Static, because the count is read after the session is gone. It carries over between tests,
    // so a test that uses it has to reset it first.
    static int sDestroyed;
    ~BareSession() override { ++sDestroyed; }
};
int BareSession::sDestroyed = 0;

// Drops the only outside handle while the session reports.
struct Dropper {
    comGameSession* mHandle = nullptr;
    void OnResult(comGameSession&, comPlayerInfo*, comGameSession::EResult, const comGameSession::TStr&) {
        *mHandle = comGameSession();
        // Taken straight after the handle is emptied, so it shows whether the session died inside
        // the call. The initial -1 would mean that the listener never ran.
        mDestroyedDuringCall = BareSession::sDestroyed;
    }
    int mDestroyedDuringCall = -1;
};

// Sets only the id and the name. The other ids stay invalid, so a value found there later must
// have come from the call under test.
comPlayerGameInfo Named(int64_t id, const char* name) {
    comPlayerGameInfo info;
    info.mPlayerId = krtNetInt64(id);
    info.SetName(name);
    return info;
}

using GameSession = nettest::NetKernel;

TEST_F(GameSession, AListenerMayDropTheLastHandleWhileTheOthersStillRun) {
    BareSession::sDestroyed = 0;
    // The plain pointer does not own the session, handle does. Once the last handle is gone, bare
    // must not be used.
    auto* bare = new BareSession();
    comGameSession handle(bare);
    Dropper dropper{&handle};
    SessionLog after;
    // The dropping listener goes in first, so that the second one runs only if the session
    // outlives the drop.
    ASSERT_TRUE(bare->Init(comGameSession::TResultListener(&dropper, &Dropper::OnResult)));
    bare->AddResultDelegate(after.Listener());
    bare->AddResultDelegate(comGameSession::TResultListener());  // empty: never added
    EXPECT_EQ(bare->ResultListenersCount(), 2u);
    // After this call bare points to a destroyed session, so the checks below read only the locals
    // and the static count.
    bare->NotifyResult(comGameSession::ePlayerAdded, nullptr);
    EXPECT_EQ(dropper.mDestroyedDuringCall, 0) << "the report holds the session";
    EXPECT_EQ(after.Count(comGameSession::ePlayerAdded), 1) << "the listener after the dropping one still runs";
    EXPECT_EQ(BareSession::sDestroyed, 1) << "destroyed once the report is over";
}

// Runs one session through listener removal, state changes and the player lists, so the later
// steps build on what the earlier ones left.
TEST_F(GameSession, ListenersStatesAndPlayerLists) {
    auto* bare = new BareSession();
    comGameSession handle(bare);
    SessionLog log;
    ASSERT_TRUE(bare->Init(comGameSession::TResultListener()));
    bare->AddResultDelegate(log.Listener());
    bare->AddResultDelegate(log.Listener());
    bare->RemoveResultDelegate(log.Listener());
    bare->NotifyResult(comGameSession::eConnected, nullptr);
    EXPECT_TRUE(log.mEntries.empty()) << "adding twice and removing once leaves none";

    struct TCase {
        comGameSession::EResult mResult;
        comGameSession::EState mState;
    };
    // The order of the cases matters, as they share one session. ePlayerAdded is expected to keep
    // the connected state set before it, and eGameStarted to leave the closed state from the
    // refusal.
    for (const TCase& entry : {TCase{comGameSession::eConnected, comGameSession::eStateConnected},
                               TCase{comGameSession::ePlayerAdded, comGameSession::eStateConnected},
                               TCase{comGameSession::eJoinRefusedFull, comGameSession::eStateClosed},
                               TCase{comGameSession::eGameStarted, comGameSession::eStateClosed}}) {
        bare->NotifyResult(entry.mResult, nullptr);
        EXPECT_EQ(handle.State(), entry.mState) << "after result " << entry.mResult;
    }

    // Uses the same id as the record added next, since only the connecting entry with that id
    // should go.
    bare->AddPlayerConnecting(krtNetInt64(int64_t(7)), "Waiting");
    const comPlayerGameInfo seven = Named(7, "Seven");
    comPlayerInfo* added = bare->AddNewPlayer(&seven, krtNetInt64(int64_t(70)), krtNetInt64(int64_t(700)),
                                              krtNetConnection(), dtl::any_ptr());
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(handle.PlayersConnecting().empty()) << "the connecting entry of that id goes";
    EXPECT_EQ(std::string(added->mName), "Seven") << "the player comes from the given record";
    EXPECT_EQ(added->mServerId, krtNetInt64(int64_t(70)));
    const comPlayerGameInfo again = Named(7, "Other");
    // Comparing pointers shows that no second player was made. The record brings another name and
    // the call other ids, so an overwrite would be noticed.
    EXPECT_EQ(bare->AddNewPlayer(&again, krtNetInt64(), krtNetInt64(), krtNetConnection(), dtl::any_ptr()), added)
        << "a listed id returns the existing player unchanged";
    EXPECT_EQ(std::string(added->mName), "Seven");

    bare->RemovePlayer(krtNetInt64(int64_t(99)));
    EXPECT_EQ(handle.Players().size(), 1u) << "an unknown id changes nothing";
    // The duplicate is pushed in by hand because AddNewPlayer returns the existing player for a
    // listed id.
    handle.Players().push_back(handle.Players()[0]);
    bare->RemovePlayer(krtNetInt64(int64_t(7)));
    EXPECT_TRUE(handle.Players().empty()) << "an id present twice goes twice";
}

TEST_F(GameSession, StartDataIsCopiedUpToTheBuffer) {
    auto* bare = new BareSession();
    comGameSession handle(bare);
    int length = -1;
    // A null buffer of size 0 is a valid way to ask for the length alone.
    ASSERT_TRUE(handle.GetStartGameData(nullptr, 0, &length));
    EXPECT_EQ(length, 0) << "nothing kept yet";
    const uint8_t start[6] = {1, 2, 3, 4, 5, 6};
    bare->Keep(start, 6);
    uint8_t buffer[6] = {};
    // The buffer limit of 3 cuts the copy but not the reported length, which stays 6, so a caller
    // can tell that it got only part. The zero at index 3 shows that the copy stopped there.
    ASSERT_TRUE(handle.GetStartGameData(buffer, 3, &length));
    EXPECT_EQ(length, 6);
    EXPECT_EQ(std::memcmp(buffer, start, 3), 0);
    EXPECT_EQ(buffer[3], 0);
    int none = -1;
    // An empty handle fails and leaves the length at its -1, in contrast to a session with nothing
    // kept, which succeeds with 0.
    EXPECT_FALSE(comGameSession().GetStartGameData(buffer, 6, &none));
    EXPECT_EQ(none, -1);
}

}  // namespace
