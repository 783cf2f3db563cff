// The real match host on loopback against a scripted peer written in Python
// from the wire layouts alone (match_peer.py): the peer joins the session,
// exchanges lobby configurations and its ready flag, loads as a late joiner
// (a level pick-up taken before it joined arrives taken), checks the host's records byte for byte and sends
// its own movement and records in the host's name. The host runs on the
// frame clock while the peer runs; every wait is on a condition.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>

#include "GR4/scene/multiplayer/CLevelMultiplayer.h"
#include "MatchFixture.h"
#include "TestPaths.h"
#include "vdltest/TempDir.h"

extern char** environ;

namespace {

class MatchPeer : public gr4test::MatchFixture {};

TEST_F(MatchPeer, AScriptedPeerJoinsLateAndOnlyItsOwnRecordsAreBelieved) {
    ASSERT_TRUE(OpenMatch(0));
    mServerMatch.Match().NotifyLevelLoaded();
    ASSERT_EQ(mServerMatch.Match().GetPlayers().size(), 1u);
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

    vdltest::TempDir folder;
    const std::string output = folder.Path() + "/peer.txt";
    const std::string script = std::string(VDL_TEST_SOURCE_DIR) + "/scene/multiplayer/tests/match_peer.py";
    const std::string port = std::to_string(mServer.Get()->Connection().Port());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* const arguments[] = {const_cast<char*>(VDL_PYTHON3), const_cast<char*>(script.c_str()),
                               const_cast<char*>(port.c_str()), nullptr};
    pid_t peer = -1;
    ASSERT_EQ(posix_spawn(&peer, VDL_PYTHON3, &actions, nullptr, arguments, environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // The host's frames while the peer runs, each paced by a millisecond so
    // that the frame clock does not outrun the peer; bounded far above the
    // peer's own 60 s.
    const uint32_t refusedBefore = mServerMatch.Match().GetRefusedCount();
    const vdl::GR4::TPlayerConfig hostConfig = *mHost.mConfig->FindPlayerConfig(mServer.MyPlayerId());
    bool peerPlayed = false;
    bool peerReady = false;
    float peerCharacter = -1.0f;
    int status = -1;
    bool exited = false;
    for (int frame = 0; frame < 200000 && !exited; ++frame) {
        Tick();
        for (const vdl::GR4::CLevelMultiplayer::TPlayerInfo& row : mServerMatch.Match().GetPlayers()) {
            peerPlayed = peerPlayed || row.entityId == 0x20000000u;
        }
        for (const vdl::comPlayerInfo& player : mServer.Players()) {
            if (player.mPlayerId == mServer.MyPlayerId()) continue;
            peerReady = peerReady || mHost.mConfig->IsPlayerReady(player.mPlayerId);
            if (const vdl::GR4::TPlayerConfig* config = mHost.mConfig->FindPlayerConfig(player.mPlayerId)) {
                peerCharacter = config->character;
            }
        }
        exited = waitpid(peer, &status, WNOHANG) == peer;
        if (!exited) poll(nullptr, 0, 1);
    }
    if (!exited) {
        kill(peer, SIGKILL);
        waitpid(peer, &status, 0);
    }
    ASSERT_TRUE(exited) << "the peer ended";
    EXPECT_EQ(vdltest::ReadFile(output), "peer done\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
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
    EXPECT_EQ(mServerMatch.Match().GetRefusedCount() - refusedBefore, 4u);
}

}  // namespace
