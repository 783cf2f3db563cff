// The real match host on loopback against a scripted peer written in Python
// from the wire layouts alone (match_peer.py): the peer joins the session,
// exchanges lobby configurations and its ready flag, loads as a late joiner
// (a level pick-up taken before it joined arrives taken), checks the host's records byte for byte and sends
// its own movement and records in the host's name. Then the other way round:
// the peer hosts and the real device joins it as a client. The device runs
// on the frame clock while the peer runs; every wait is on a condition.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "scene/multiplayer/CLevelMultiplayer.h"
#include "MatchFixture.h"
#include "TestPaths.h"
#include "vdltest/TempDir.h"
#include "TestProbes.h"

extern char** environ;

namespace {

class MatchPeer : public gr4test::MatchFixture {
protected:
    // Starts match_peer.py with `arguments`, its output to a file; the
    // descriptors not closed on exec (a listening socket) go with it.
    bool SpawnPeer(const std::vector<std::string>& arguments) {
        mOutput = mFolder.Path() + "/peer.txt";
        const std::string script = std::string(VDL_TEST_SOURCE_DIR) + "/scene/multiplayer/tests/match_peer.py";
        std::vector<std::string> words = {VDL_PYTHON3, script};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(&word[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, mOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool spawned = posix_spawn(&mPeer, VDL_PYTHON3, &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        return spawned;
    }
    // Network frames, each paced by a millisecond so that the frame clock
    // does not outrun the peer, with `frame` run before each, until the peer
    // ends; bounded far above the peer's own 60 s. Whether it ended.
    bool RunPeer(const std::function<void()>& frame) {
        for (int step = 0; step < 200000; ++step) {
            frame();
            if (waitpid(mPeer, &mStatus, WNOHANG) == mPeer) {
                mPeer = -1;
                return true;
            }
            poll(nullptr, 0, 1);
        }
        kill(mPeer, SIGKILL);
        waitpid(mPeer, &mStatus, 0);
        mPeer = -1;
        return false;
    }
    bool PeerSucceeded() const { return WIFEXITED(mStatus) && WEXITSTATUS(mStatus) == 0; }
    void TearDown() override {
        if (mPeer > 0) {
            kill(mPeer, SIGKILL);
            waitpid(mPeer, &mStatus, 0);
        }
        gr4test::MatchFixture::TearDown();
    }

    vdltest::TempDir mFolder;
    std::string mOutput;
    pid_t mPeer = -1;
    int mStatus = -1;
};

TEST_F(MatchPeer, AScriptedPeerJoinsLateAndOnlyItsOwnRecordsAreBelieved) {
    ASSERT_TRUE(OpenMatch(0));
    mServerMatch.Match().NotifyLevelLoaded();
    ASSERT_EQ(mServerMatch.Probe().GetPlayers().size(), 1u);
    // Two weapon pick-ups in the level; the host's player took the first.
    gr4test::RecordingMatchWorld& world = mServerMatch.World();
    for (uint32_t id : {7u, 8u}) {
        vdl::GR4::TMatchPickup pickup;
        pickup.active = true;
        pickup.weapon = 2;
        pickup.rounds = 10;
        pickup.weapons[0] = {2, 4, 6};
        world.mPickups[id] = pickup;
        world.AddLevelEntity(id);
    }
    world.RemoveEntityById(7);
    mServerMatch.Match().NotifyWeaponPickedUp(true, 0x10000000u, 7, 0);

    const uint32_t refusedBefore = mServerMatch.Probe().GetRefusedCount();
    const vdl::GR4::TPlayerConfig hostConfig = *mHost.mConfig->FindPlayerConfig(mServer.MyPlayerId());
    bool peerPlayed = false;
    bool peerReady = false;
    float peerCharacter = -1.0f;
    ASSERT_TRUE(SpawnPeer({std::to_string(mServer.Get()->Connection().Port())}));
    // The host's ticks while the peer runs.
    ASSERT_TRUE(RunPeer([&] {
        Tick();
        for (const vdl::GR4::TMatchPlayer& row : mServerMatch.Probe().GetPlayers()) {
            peerPlayed = peerPlayed || row.entityId == 0x20000000u;
        }
        for (const vdl::comPlayerInfo& player : mServer.Players()) {
            if (player.mPlayerId == mServer.MyPlayerId()) continue;
            peerReady = peerReady || mHost.mConfig->IsPlayerReady(player.mPlayerId);
            if (const vdl::GR4::TPlayerConfig* config = mHost.mConfig->FindPlayerConfig(player.mPlayerId)) {
                peerCharacter = config->character;
            }
        }
    })) << "the peer ended";
    EXPECT_EQ(vdltest::ReadFile(mOutput), "peer done\n");
    EXPECT_TRUE(PeerSucceeded());
    EXPECT_TRUE(peerPlayed) << "the peer became game player 2 on the host";
    EXPECT_TRUE(peerReady);
    EXPECT_EQ(peerCharacter, 1.0f) << "the peer's configuration as it sent it";
    const vdl::GR4::TPlayerConfig* own = mHost.mConfig->FindPlayerConfig(mServer.MyPlayerId());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->character, hostConfig.character) << "a configuration in the host's name changes nothing";
    EXPECT_EQ(own->weapon, hostConfig.weapon);
    EXPECT_EQ(own->team, hostConfig.team);
    // Its movement in the host's name, a NaN half, damage in the host's name
    // and a pick-up never granted.
    EXPECT_EQ(mServerMatch.Probe().GetRefusedCount() - refusedBefore, 4u);
}

TEST_F(MatchPeer, AsAClientOfAScriptedHostTheDeviceTakesItsIdsAndClockAndAppliesOnlyHitsOnItself) {
    // The peer listens on a socket of the system's choosing, handed over.
    const int listening = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listening, 1), 0);
    ASSERT_EQ(getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const bool spawned = SpawnPeer({"--serve", std::to_string(listening)});
    close(listening);
    ASSERT_TRUE(spawned);

    vdl::comServerAddr host;
    host.Set("127.0.0.1", ntohs(address.sin_port), vdl::krtNetConnectionIdInvalid);
    ASSERT_TRUE(vdl::comGameSession_CreateLocalClient(&mClients[0], &host, vdl::comServerIdInvalid, "Client0",
                                                      mClientLogs[0].Listener()));
    gr4test::MatchDevice& device = mClientMatch[0];
    bool joined = false;
    bool fired = false;
    uint32_t firedIds[2] = {0, 0};
    ASSERT_TRUE(RunPeer([&] {
        nettest::Frame();
        if (!joined && mClients[0].State() == vdl::comGameSession::eStateConnected &&
            mClients[0].Players().size() == 2) {
            // The join is answered after the whole message table: the match
            // messages have their ids.
            mDevices[0].Start(mClients[0]);
            device.Start(mDevices[0], &mTicks);
            device.World().mAreas = DefaultAreas();
            joined = device.Match().Init(mClients[0], &device.World());
            if (joined) device.Match().NotifyLevelLoaded();
        }
        gr4test::RecordedEntity* own = joined ? device.Own() : nullptr;
        if (!fired && own != nullptr && own->info.life == 70.0f) {
            for (uint32_t& id : firedIds) {
                const vdl::GR4::TMatchEntity key = device.World().mNextKey++;
                device.World().mEntities[key].info.pose = At(2.0f, 1.0f, 0.0f);
                device.Match().NotifyProjectileCreated(3, key, vdl::GVec3<float>(0.5f, 0.0f, 0.0f), true);
                id = device.World().mEntities[key].info.id;
            }
            fired = true;
        }
    })) << "the peer ended";
    EXPECT_EQ(vdltest::ReadFile(mOutput), "peer done\n");
    EXPECT_TRUE(PeerSucceeded());
    ASSERT_TRUE(joined);
    ASSERT_TRUE(fired) << "the host's hit on the device's player landed";

    EXPECT_EQ(device.OwnEntityId(), 0x20000000u) << "the id the host gave";
    EXPECT_EQ(firedIds[0], 0x20000001u) << "its own entities: its game player id, then its sequence";
    EXPECT_EQ(firedIds[1], 0x20000002u);
    EXPECT_FALSE(device.Probe().IsWaitingForOwnPlayer());
    EXPECT_EQ(vdl::GR4::CMatchOutcomeProbe(device.Match().Outcome()).ElapsedTicks(), 500u) << "the host's clock";
    ASSERT_EQ(device.Probe().GetPlayers().size(), 2u);
    const vdl::GR4::TMatchPlayer* hostRow = nullptr;
    for (const vdl::GR4::TMatchPlayer& row : device.Probe().GetPlayers()) {
        if (row.id != device.Id()) hostRow = &row;
    }
    ASSERT_NE(hostRow, nullptr);
    EXPECT_EQ(hostRow->entityId, 0x10000000u);
    gr4test::RecordedEntity* own = device.Own();
    ASSERT_NE(own, nullptr);
    gr4test::RecordedEntity& hostEntity = device.World().mEntities[hostRow->entity];
    // Only the hit on its own player is applied here.
    EXPECT_EQ(own->info.life, 70.0f);
    EXPECT_EQ(own->actions, (std::vector<std::string>{"damage " + std::to_string(hostRow->entity) + " 30"}));
    EXPECT_EQ(hostEntity.info.life, 100.0f) << "the host's hit on himself is his device's";
    EXPECT_EQ(hostEntity.actions, (std::vector<std::string>{"hit " + std::to_string(hostRow->entity) + " 30"}))
        << "it shows on the host's copy";
    // The host's player on the device's entity id and a respawn of the
    // device's own player from the host are refused, each logged once.
    EXPECT_EQ(device.Probe().GetRefusedCount(), 2u);
    EXPECT_EQ(device.World().Count("refused MsgId_CreatePlayer from the host: not a player of this match"), 1);
    EXPECT_EQ(device.World().Count("refused MsgId_PlayerRespawn from the host: its own player's record from another "
                                   "device"),
              1);
    EXPECT_EQ(own->info.pose.mPos.x, 0.0f);
    EXPECT_EQ(device.Match().GetPlayerInfo(device.Id())->respawns, 0u);
    EXPECT_EQ(hostEntity.info.pose.mPos.x, 40.0f);
    int players = 0;
    for (const auto& entry : device.World().mEntities) players += entry.second.info.name.empty() ? 0 : 1;
    EXPECT_EQ(players, 2) << "no third player entity";
}

TEST_F(MatchPeer, TwoScriptedPeersAtOnceOneGrantOfOnePickupAndALostPlayerRemovedOnce) {
    ASSERT_TRUE(OpenMatch(0));
    gr4test::RecordingMatchWorld& world = mServerMatch.World();
    // Both peers spawn within reach of the pick-up (at the origin).
    world.mAreas = {At(0), At(2)};
    mServerMatch.Match().NotifyLevelLoaded();
    vdl::GR4::TMatchPickup pickup;
    pickup.active = true;
    pickup.weapon = 2;
    pickup.rounds = 10;
    world.mPickups[8] = pickup;
    world.AddLevelEntity(8);
    ASSERT_TRUE(SpawnPeer({"--pair", std::to_string(mServer.Get()->Connection().Port())}));
    size_t most = 0;
    ASSERT_TRUE(RunPeer([&] {
        Tick();
        most = std::max(most, mServerMatch.Probe().GetPlayers().size());
    })) << "the peers ended";
    EXPECT_EQ(vdltest::ReadFile(mOutput), "peer done\n");
    EXPECT_TRUE(PeerSucceeded());
    EXPECT_EQ(most, 3u) << "both peers in the match at once";
    ASSERT_TRUE(Wait([&] { return mServerMatch.Probe().GetPlayers().size() == 1; }));
    for (int tick = 0; tick < 5; ++tick) Tick();
    for (const char* name : {"PeerA", "PeerB"}) {
        EXPECT_EQ(world.Count(std::string("message PLAYER CONNECTION LOST %n%d: ") + name), 1) << name;
    }
    EXPECT_EQ(world.Count("remove tag 20000000"), 1);
    EXPECT_EQ(world.Count("remove tag 30000000"), 1);
    EXPECT_EQ(vdl::GR4::CScoreBoardProbe(world.mBoard).GetScores().size(), 1u);
    EXPECT_EQ(mServerMatch.Probe().GetRefusedCount(), 0u);
}

}  // namespace
