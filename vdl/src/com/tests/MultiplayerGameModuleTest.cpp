// The multiplayer game module with a UI state machine that records the
// actions raised, two modules in one process (a host and a joining player)
// publishing and browsing through the in-process zero-configuration network,
// sessions over loopback and time-outs on the hand clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "com/game/CMultiplayerGameModule.h"
#include "gui/CStateManager.h"
#include "sal/net/CNetZeroConfMemory.h"

namespace {

using namespace vdl;
using com::game::CMultiplayerGameModule;
using nettest::Pump;
using nettest::PumpUntil;
using TStr = CMultiplayerGameModule::TStr;

// A state manager that keeps the text of each raised action in the order raised, then lets the
// base class handle it as usual. Tests read the list to learn what the module did, since the
// module reports its progress through actions.
class RecordingStates : public gui::CStateManager {
public:
    RecordingStates() : gui::CStateManager(nullptr) {}
    // The action is recorded before the base class sees it, so anything raised from inside the
    // base's handling would be listed after it. The return value is the base's own, and an action
    // stays in the list whatever that value is.
    bool RaiseAction(const TStr& action) override {
        mActions.push_back(action.GetText());
        return gui::CStateManager::RaiseAction(action);
    }
    // Compares the whole text, case included. The list is not cleared between steps, so once an
    // action was raised this stays true; a test that waits for the same action a second time has
    // to use Count instead.
    bool Raised(const std::string& action) const {
        return std::find(mActions.begin(), mActions.end(), action) != mActions.end();
    }
    int Count(const std::string& action) const { return int(std::count(mActions.begin(), mActions.end(), action)); }

    std::vector<std::string> mActions;
};

// Counts the hooks a derived module gets; can play a host whose listener
// never comes up.
class TestModule : public CMultiplayerGameModule {
public:
    using CMultiplayerGameModule::CMultiplayerGameModule;
    // Removing the module's own listener from the live session makes a silent host: the session
    // still comes up, but its result no longer reaches CreateGameSessionResult, so the module goes
    // on waiting until its time-out. The delegate is built again from this object and that method
    // to name the one to remove. The hook also runs for a joining player, where mSilentHost stays
    // false.
    void OnGameCreated() override {
        ++mCreated;
        if (mSilentHost && mSession->IsOk()) {
            mSession->RemoveResultDelegate(
                comGameSession::TResultListener(this, &CMultiplayerGameModule::CreateGameSessionResult));
        }
    }
    // Samples the session at the moment of the call, which shows whether a derived module could
    // still detach from it. A later call overwrites the value, so it speaks for the latest
    // destruction.
    void OnGameDestroying() override {
        ++mDestroying;
        mSessionLiveWhenDestroying = mSession->IsOk();
    }

    int mCreated = 0;
    int mDestroying = 0;
    bool mSessionLiveWhenDestroying = false;
    bool mSilentHost = false;
};

// One player of the process with its own states, session and module. The module is given the
// addresses of mStates and mSession, so a Player has to stay where it was built.
struct Player {
    explicit Player(const char* name, int32_t maxPlayers = 10) {
        const CMultiplayerGameModule::TCreateInfo info = {&mStates, &mSession, maxPlayers, name, 0, "_gr4game._tcp"};
        mModule = new TestModule(info);
        mModule->OnEnter();
    }
    // The body runs before the members are destroyed, so the module leaves its state and ends
    // while the states and the session it points to still exist. A test that calls OnLeave itself
    // enters again afterwards to keep the calls paired.
    ~Player() {
        mModule->OnLeave();
        mModule->End();
    }
    // Tests drive the module the way the interface would: they set a state by name and the
    // module's triggers react. Between OnLeave and the next OnEnter the same call has no effect on
    // the module.
    void Trigger(const TStr& name) { mStates.SetState(name); }

    RecordingStates mStates;
    comGameSession mSession;
    TestModule* mModule;
};

class MultiplayerModule : public nettest::NetKernel {
protected:
    // The network is installed after the kernel is up and before a test adds its first player, so
    // all modules of the test publish and browse in the same mNetwork.
    void SetUp() override {
        nettest::NetKernel::SetUp();
        sal::SetNetZeroConfBackend(&mNetwork);
    }
    // Players go first because their modules may still be publishing or browsing through mNetwork.
    // The backend pointer is cleared next, as mNetwork dies with the fixture, and the kernel goes
    // down last.
    void TearDown() override {
        mPlayers.clear();
        sal::SetNetZeroConfBackend(nullptr);
        nettest::NetKernel::TearDown();
    }
    // Each player lives on the heap, so the returned reference stays good when a later Add makes
    // the vector grow. Tests rely on this when they hold host and guest side by side.
    Player& Add(const char* name, int32_t maxPlayers = 10) {
        mPlayers.emplace_back(new Player(name, maxPlayers));
        return *mPlayers.back();
    }
    // Hosts and waits until the game is published.
    bool HostGame(Player& host) {
        host.Trigger(com::gid_CreateLocalGame);
        // Raised stays true after the first game, so for a second game by the same host this would
        // return at once. HostingTwiceDropsTheFirstSession therefore waits for a count of 2.
        return PumpUntil([&] { return host.mStates.Raised("CreateLocalGame_end"); });
    }
    // Browses and waits until the host's game is found with a player count.
    const krtNetServiceDesc* FindGame(Player& player) {
        player.Trigger(com::gid_BeginHostsSearch);
        const krtNetServiceDesc* found = nullptr;
        PumpUntil([&] {
            const krtNetServiceBrowser::TServices* services = player.mModule->GetServicesFound();
            if (services == nullptr || services->size() == 0) return false;
            // Taken afresh on each pass, since the module's list may change while the network is
            // pumped. The pointer leads into that list and is good only as long as the entry stays
            // there; tests copy the entry into mSelectedGame before they join.
            found = &(*services)[0];
            return player.mModule->GetNumPlayers(*found) != 0;
        });
        return found;
    }
    int OwnPublications() const {
        int count = 0;
        // Adds 1 for a record whose mPublication is 0 or more and 0 for a negative one, so
        // negative records in the network do not count as published games.
        for (const sal::CNetZeroConfMemory::TRecord& record : mNetwork.Records()) count += record.mPublication >= 0;
        return count;
    }

    sal::CNetZeroConfMemory mNetwork;
    std::vector<std::unique_ptr<Player>> mPlayers;
};

TEST_F(MultiplayerModule, HostsBrowsesJoinsAndStarts) {
    Player& host = Add("Ana");
    Player& guest = Add("Ben");
    host.Trigger(com::gid_CreateLocalGame);
    ASSERT_FALSE(host.mStates.mActions.empty());
    EXPECT_EQ(host.mStates.mActions[0], "CreateLocalGame_begin");
    ASSERT_TRUE(PumpUntil([&] { return host.mStates.Raised("CreateLocalGame_end"); }));
    // Compares the complete list, so a repeated action or an extra one between begin and end would
    // fail here, which Raised would not notice.
    EXPECT_EQ(host.mStates.mActions, (std::vector<std::string>{"CreateLocalGame_begin", "CreateLocalGame_end"}));
    ASSERT_TRUE(host.mSession.IsServer());
    ASSERT_EQ(OwnPublications(), 1);
    EXPECT_EQ(mNetwork.Records()[0].mKey.mName, "Ana") << "an unnamed game is published under the player's name";
    EXPECT_EQ(mNetwork.Records()[0].mKey.mType, "_gr4game._tcp");
    // Port 0 is not asked for by name here: the record has to carry the port the listener really
    // got, or a browsing player would connect to the wrong place.
    EXPECT_EQ(mNetwork.Records()[0].mPort, host.mSession.Get()->Connection().Port());

    const krtNetServiceDesc* found = FindGame(guest);
    ASSERT_NE(found, nullptr) << "the browser found the game and its host reported a count";
    EXPECT_EQ(guest.mModule->GetNumPlayers(*found), 1u) << "the host alone";
    EXPECT_EQ(found->mPort, host.mSession.Get()->Connection().Port());

    guest.mModule->mSelectedGame = *found;
    guest.Trigger(com::gid_JoinLocalGame);
    ASSERT_TRUE(PumpUntil([&] { return guest.mStates.Raised("JoinLocalGame_end"); }));
    ASSERT_TRUE(PumpUntil([&] { return host.mStates.Raised("NewPlayerAdded"); }));
    // The guest has not stopped its search, so the entry found earlier is still followed and its
    // count moves from 1 to 2 after the join.
    ASSERT_TRUE(PumpUntil([&] { return guest.mModule->GetNumPlayers(*found) == 2u; }))
        << "the browsing connection hears the new count";
    EXPECT_FALSE(guest.mSession.IsServer());
    EXPECT_EQ(guest.mModule->mCreated, 1);

    guest.Trigger(com::gid_StartGame);
    // Gives a wrongly accepted start ten frames to show itself before its absence is checked.
    Pump(10);
    EXPECT_FALSE(guest.mStates.Raised("StartGameReady")) << "a joined player cannot start the game";
    host.Trigger(com::gid_StartGame);
    ASSERT_TRUE(PumpUntil(
        [&] { return host.mStates.Raised("StartGameReady") && guest.mStates.Raised("StartGameReady"); }));
    EXPECT_FALSE(host.mStates.Raised("CreateLocalGame_timeout"));

    guest.Trigger(com::gid_StopHostsSearch);
    EXPECT_TRUE(guest.mStates.Raised("HostsSearchStopped"));
    // Leaves by hand, ahead of the destructor, to look at the session and the triggers afterwards.
    guest.mModule->OnLeave();
    EXPECT_FALSE(guest.mSession.IsOk()) << "leaving the state drops the session";
    const size_t before = guest.mStates.mActions.size();
    guest.Trigger(com::gid_CreateLocalGame);
    EXPECT_EQ(guest.mStates.mActions.size(), before) << "no trigger is left after leaving";
    // Enters again so that the OnLeave in the player's destructor has a matching OnEnter.
    guest.mModule->OnEnter();
}

TEST_F(MultiplayerModule, ARefusedJoinDropsTheSessionAtTheNextUpdate) {
    // The limit counts the host's own player, so with 1 the session is full from the start and the
    // guest's join is refused.
    Player& host = Add("Ana", 1);  // nobody but the host
    Player& guest = Add("Ben");
    ASSERT_TRUE(HostGame(host));
    const krtNetServiceDesc* found = FindGame(guest);
    ASSERT_NE(found, nullptr);
    guest.mModule->mSelectedGame = *found;
    guest.Trigger(com::gid_JoinLocalGame);
    ASSERT_TRUE(PumpUntil([&] { return guest.mStates.Raised("JoinLocalGame_error"); }));
    // The refusal arrives through a callback of this very session, so the module only marks it for
    // dropping there. Pumping the network does not run the module's Update, which is why the
    // session is still live at this point.
    EXPECT_TRUE(guest.mSession.IsOk()) << "not dropped during the result";
    EXPECT_EQ(guest.mModule->mDestroying, 0);
    guest.mModule->Update(0);
    EXPECT_FALSE(guest.mSession.IsOk()) << "dropped at the next update";
    EXPECT_EQ(guest.mModule->mDestroying, 1);
    EXPECT_TRUE(guest.mModule->mSessionLiveWhenDestroying) << "derived modules detach before the session goes";
    // A second update shows that the pending drop was carried out once and then forgotten: the
    // count stays at 1.
    guest.mModule->Update(0);
    EXPECT_EQ(guest.mModule->mDestroying, 1);
    EXPECT_FALSE(guest.mStates.Raised("JoinLocalGame_timeout"));
}

TEST_F(MultiplayerModule, UnansweredJoinsAndHostsTimeOutAfter15Seconds) {
    // A host that completes the handshake but never answers a join.
    nettest::ResultLog mute;
    krtNetConnection listener;
    // Port 0 lets the system choose a free port, which is read back with Port() below.
    ASSERT_TRUE(krtNetConnection_CreateLocalListener(listener, 0, mute.Listener()));
    Player& guest = Add("Ben");
    Pump(5);
    guest.mModule->mSelectedGame.mPort = listener.Port();
    std::strcpy(guest.mModule->mSelectedGame.mAddress, "127.0.0.1");
    const uint32_t joinStart = nettest::HandClock::Now();
    guest.Trigger(com::gid_JoinLocalGame);
    // Up to 400 frames of 50 ms cover 20 s, enough to pass the 15 s limit. At 15000 ms the
    // time-out is not yet due, so the first frame that can raise it ends at 15050 ms; the bound of
    // 15100 leaves one more frame.
    ASSERT_TRUE(PumpUntil([&] { return guest.mStates.Raised("JoinLocalGame_timeout"); }, 400, 50));
    const uint32_t joinElapsed = nettest::HandClock::Now() - joinStart;
    EXPECT_GT(joinElapsed, 15000u);
    EXPECT_LE(joinElapsed, 15100u);
    EXPECT_FALSE(guest.mStates.Raised("JoinLocalGame_error"));
    EXPECT_TRUE(guest.mSession.IsOk()) << "a time-out does not drop the session";
    EXPECT_EQ(guest.mModule->mJoinTimeOutId, krtNetTimeOutIdInvalid);

    Player& host = Add("Ana");
    // Has to be set before the trigger, because OnGameCreated reads it while the game is being
    // created.
    host.mModule->mSilentHost = true;
    const uint32_t hostStart = nettest::HandClock::Now();
    host.Trigger(com::gid_CreateLocalGame);
    ASSERT_TRUE(PumpUntil([&] { return host.mStates.Raised("CreateLocalGame_timeout"); }, 400, 50));
    const uint32_t hostElapsed = nettest::HandClock::Now() - hostStart;
    EXPECT_GT(hostElapsed, 15000u);
    EXPECT_LE(hostElapsed, 15100u);
    EXPECT_FALSE(host.mStates.Raised("CreateLocalGame_end"));

    // A host that comes up cancels its time-out.
    Player& second = Add("Cy");
    ASSERT_TRUE(HostGame(second));
    // Another 20 s go by on the hand clock, so a time-out still pending from the hosting would
    // have fired by now.
    Pump(400, 50);
    EXPECT_FALSE(second.mStates.Raised("CreateLocalGame_timeout"));
    listener = krtNetConnection();
}

TEST_F(MultiplayerModule, HostingTwiceDropsTheFirstSession) {
    Player& host = Add("Ana");
    ASSERT_TRUE(HostGame(host));
    ASSERT_EQ(OwnPublications(), 1);
    // Each connection takes a new serial; its port tells nothing, since the
    // kernel may hand the first listener's freed port to the second.
    const uint32_t firstSerial = host.mSession.Get()->Connection().TraceId();
    ASSERT_NE(firstSerial, 0u);
    // The first game went out under the player's name, so a different name here tells which of the
    // two publications is left at the end.
    host.mModule->mGameName = com::game::CMultiplayerGameModule::TText("Second");
    host.Trigger(com::gid_CreateLocalGame);
    // Checked without pumping: the old session is dropped inside the trigger itself, before the
    // new listener has come up.
    EXPECT_EQ(host.mModule->mDestroying, 1) << "the first session is announced as going";
    EXPECT_TRUE(host.mModule->mSessionLiveWhenDestroying);
    ASSERT_TRUE(PumpUntil([&] { return host.mStates.Count("CreateLocalGame_end") == 2; }));
    // Leaves a few frames for the first publication to be withdrawn before the records are
    // counted.
    Pump(5);
    ASSERT_EQ(OwnPublications(), 1) << "the first game is no longer published";
    EXPECT_EQ(mNetwork.Records()[0].mKey.mName, "Second");
    EXPECT_NE(host.mSession.Get()->Connection().TraceId(), firstSerial) << "a new listener";
    EXPECT_EQ(host.mModule->mCreated, 2);
}

}  // namespace

namespace {

// Names as typed keep their case even when the same letters in another case
// were interned first (the settings key "host", a player named "guest").
TEST_F(MultiplayerModule, TypedNamesKeepTheirLetterCase) {
    // These three have to exist before the players are made. If a typed name went through the
    // interned strings, \"Host Game\" would then come back as \"host game\", and the checks below
    // would fail.
    const TStr settingsKey("host");
    const TStr otherName("guest");
    const TStr gameKey("host game");
    Player& host = Add("Host");
    Player& guest = Add("Guest");
    host.mModule->mGameName = CMultiplayerGameModule::TText("Host Game");
    ASSERT_TRUE(HostGame(host));
    ASSERT_EQ(OwnPublications(), 1);
    EXPECT_EQ(mNetwork.Records()[0].mKey.mName, "Host Game") << "published as typed";
    const krtNetServiceDesc* found = FindGame(guest);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->mName.GetText(), "Host Game") << "found as published";
    EXPECT_STREQ(found->mFullName.GetText(), "Host Game");
    guest.mModule->mSelectedGame = *found;
    guest.Trigger(com::gid_JoinLocalGame);
    // Both sides are awaited, because the host lists the joiner before the joiner has heard of
    // every player.
    ASSERT_TRUE(PumpUntil([&] { return host.mSession.Players().size() == 2 && guest.mSession.Players().size() == 2; }));
    for (comGameSession* session : {&host.mSession, &guest.mSession}) {
        EXPECT_STREQ(session->Players()[0].mName, "Host") << "the host's player as typed";
        EXPECT_STREQ(session->Players()[1].mName, "Guest") << "the joiner as typed";
    }
}

}  // namespace
