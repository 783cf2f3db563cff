// The peer transmission's lock-step mode: two games of hub-less game APIs,
// each the game-play keeper's in turn, over real game links on loopback
// (reliable UDP transports through the loss-free relay, on the test clock).
#include "online/client/GamePlay.h"
#include "online/client/Transmission.h"
#include "online/client/VexorCore.h"
#include "online/client/tests/PeerGameFixture.h"
#include "tests/OnlineProbes.h"

#include "UdpPairSupport.h"

#include <TavvySDK/game/netgamedist.h>
#include <TavvySDK/game/netgamelink.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vdl {
namespace GR4 {
namespace test {
namespace {

// The second game's side: a hub-less game API whose local player it is.
class OtherEnd : public PeerGameTest {
public:
    Game* open(uint32_t localId, uint32_t gameId, int32_t state) {
        return makeGame(localId, HOST, 0, {}, 2, gameId, state);
    }
    Vexor::GameManager::GameManagerAPI* api() const { return mApi.get(); }
    void close() { mApi.reset(); }

private:
    void TestBody() override {}
};

// One frame as the handler got it: each slot's bytes ("-" for no input).
typedef std::vector<std::string> Frame;

// The host's player id (player 1, as PeerGameTest makes it).
constexpr uint32_t kHostId = 1;
std::map<std::pair<const Transmission::Game*, uint32_t>, NetGameLinkRefT*> gLinks;
std::map<const Transmission::Game*, std::pair<int32_t, int32_t>> gSlots;  // (self, slots) of each game's connection manager

// As the adapter: the player's own link, else the host's.
NetGameLinkRefT* LinkFor(const Transmission::Player* player) {
    auto found = gLinks.find({player->getGame(), player->getId()});
    if (found == gLinks.end())
        found = gLinks.find({player->getGame(), kHostId});
    return found != gLinks.end() ? found->second : nullptr;
}

bool SlotsOf(Transmission::Game* game, int32_t* self, int32_t* slots) {
    auto found = gSlots.find(game);
    if (found == gSlots.end())
        return false;
    *self = found->second.first;
    *slots = found->second.second;
    return true;
}

class TransmissionLockStep : public PeerGameTest {
protected:
    enum : uint32_t { HOST_GAME = 600, PEER_GAME = 601 };

    void SetUp() override {
        TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, &mTavvyMemory);
        ASSERT_EQ(SocketCreate(0), 0);
        tavvytest::UdpNow() = 100000;
        NetTickSetSource(tavvytest::UdpTestTick, nullptr);
        GamePlay::get()->reset();
        VexorCore::get()->setUserName("dummyUser");
    }
    void TearDown() override {
        VexorCoreProbe(*VexorCore::get()).SetUsingNetGameDist(false);
        VexorCore::get()->setUserName(nullptr);
        Transmission::SetLinkCalls(nullptr);
        GamePlay::get()->reset();
        gLinks.clear();
        gSlots.clear();
        for (NetGameLinkRefT* link : mLinkRefs)
            NetGameLinkDestroy(link);
        mPair.reset();
        mApi.reset();
        if (mPeer)
            mPeer->close();
        mPeer.reset();
        NetTickSetSource(nullptr, nullptr);
        EXPECT_EQ(SocketDestroy(0), 0);
        TavvyMemGroupLeave();
        EXPECT_EQ(mTavvyMemory.Live(), 0u) << "every distribution, stream, link and transport is freed";
        PeerGameTest::TearDown();
    }

    // The host's game (player 1 at slot 0) and the peer's (player 2 at slot
    // 1), both set up, joined by one link pair.
    void openMatch(int32_t state = PRE_GAME) {
        mPeer.reset(new OtherEnd());
        mHostGame = makeGame(HOST, HOST, 0, {}, 2, HOST_GAME, state);
        mPeerGame = mPeer->open(A, PEER_GAME, state);
        ASSERT_NE(mHostGame, nullptr);
        ASSERT_NE(mPeerGame, nullptr);
        mPair.reset(new tavvytest::UdpPair(vexortest::RelaySchedule{}, 300, 64));
        ASSERT_TRUE(mPair->Open());
        mLinkRefs = {NetGameLinkCreate(reinterpret_cast<CommTransportT*>(mPair->a), 0, 16384),
                     NetGameLinkCreate(reinterpret_cast<CommTransportT*>(mPair->b), 0, 16384)};
        gLinks[{mHostGame, A}] = mLinkRefs[0];
        gLinks[{mPeerGame, HOST}] = mLinkRefs[1];
        gSlots[mHostGame] = {0, 2};
        gSlots[mPeerGame] = {1, 2};
        mCalls = Transmission::NetworkLibraryCalls();
        mCalls.linkForPlayer = &LinkFor;
        mCalls.clientSlots = &SlotsOf;
        Transmission::SetLinkCalls(&mCalls);
    }
    // The keeper works on this side's game.
    void become(Game* game) {
        GamePlay::get()->useGameApi(game == mHostGame ? mApi.get() : mPeer->api());
        GamePlayProbe::SetGameId(*GamePlay::get(), static_cast<int32_t>(game->getId()));
        ASSERT_EQ(GamePlay::get()->getGame(), game);
    }
    NetGameDistPrivateData* record(Game* game) { return GamePlay::get()->getCounters(game); }
    void started(Game* game) {
        become(game);
        GamePlay::get()->onGameStarted(game);
    }
    void onFrame(NetGameDistPrivateData* held, char* const* buffers, const int32_t* lengths, const int32_t* types) {
        Frame frame;
        for (int32_t slot = 0; slot < held->words[Transmission::WORD_SYNC_SLOTS]; ++slot) {
            frame.push_back((types[slot] & 7) == NETGAMEDIST_TYPE_NONE
                                ? std::string("-")
                                : std::string(buffers[slot], static_cast<size_t>(lengths[slot])));
        }
        mFrames[held == record(mHostGame) ? 0 : 1].push_back(frame);
    }
    Transmission::SyncedCb framesHandler() { return Transmission::SyncedCb(this, &TransmissionLockStep::onFrame); }
    // Both games' distributions pumped, then the transports, until `done`.
    template <typename Done>
    bool pumpUntil(Done done) {
        return tavvytest::RunUntil(
            [&] {
                for (Game* game : {mHostGame, mPeerGame}) {
                    Transmission::updateNetGameDist(game);
                    Transmission::ReceiveSynced(record(game), framesHandler());
                }
                mPair->Step();
            },
            done, std::chrono::seconds(20));
    }

    tavvytest::CountingAllocator mTavvyMemory;
    std::unique_ptr<OtherEnd> mPeer;
    Game* mHostGame = nullptr;
    Game* mPeerGame = nullptr;
    std::unique_ptr<tavvytest::UdpPair> mPair;
    std::vector<NetGameLinkRefT*> mLinkRefs;
    Transmission::LinkCalls mCalls = Transmission::NetworkLibraryCalls();
    std::vector<Frame> mFrames[2];
};

// Each side queues 2-byte inputs, whose checksum is the input itself; both
// release the same frames in the same order, every input with its checksum.
TEST_F(TransmissionLockStep, TwoGamesReleaseTheSameSyncedFramesInOrder) {
    openMatch();
    VexorCoreProbe(*VexorCore::get()).SetUsingNetGameDist(true);
    started(mHostGame);
    started(mPeerGame);
    for (Game* game : {mHostGame, mPeerGame}) {
        ASSERT_NE(record(game), nullptr);
        ASSERT_NE(record(game)->dist, nullptr) << "the start made a distribution for game " << game->getId();
        EXPECT_NE(record(game)->distStream, nullptr);
        EXPECT_EQ(record(game)->words[Transmission::WORD_SYNC_SLOTS], 2);
    }
    EXPECT_EQ(record(mHostGame)->distLink, mLinkRefs[0]) << "over the link to the player at index 1";
    EXPECT_EQ(record(mPeerGame)->distLink, mLinkRefs[1]) << "the local player's link is the host's";

    const int frames = 24;
    int queued = 0;
    ASSERT_TRUE(pumpUntil([&] {
        // At most a few frames ahead of what both released.
        if (queued < frames && queued < static_cast<int>(mFrames[0].size()) + 4 &&
            queued < static_cast<int>(mFrames[1].size()) + 4) {
            const std::string host = {'h', char('A' + queued)};
            const std::string peer = {'p', char('A' + queued)};
            Transmission::SendSynced(record(mHostGame), host.data(), 2, 2);
            Transmission::SendSynced(record(mPeerGame), peer.data(), 2, 2);
            ++queued;
        }
        return mFrames[0].size() >= size_t(frames) && mFrames[1].size() >= size_t(frames);
    }));
    ASSERT_EQ(mFrames[0].size(), size_t(frames));
    EXPECT_EQ(mFrames[0], mFrames[1]) << "both games release the same frames in the same order";
    for (int frame = 0; frame < frames; ++frame) {
        const std::string host = {'h', char('A' + frame), 'h', char('A' + frame)};
        const std::string peer = {'p', char('A' + frame), 'p', char('A' + frame)};
        EXPECT_EQ(mFrames[0][size_t(frame)], (Frame{host, peer})) << "frame " << frame << ": slot order, checksums";
    }
    for (Game* game : {mHostGame, mPeerGame})
        EXPECT_EQ(record(game)->words[Transmission::WORD_SYNC_SENT], frames);
}

// The idle step runs the mode on the network clock: "test" once 33 ms have
// passed since the last, every released frame counted.
TEST_F(TransmissionLockStep, TheIdleStepSendsTestEveryIntervalAndCountsFrames) {
    openMatch();
    VexorCoreProbe(*VexorCore::get()).SetUsingNetGameDist(true);
    started(mHostGame);
    started(mPeerGame);
    for (int step = 0; step < 200; ++step) {  // 1 s of the test clock, 5 ms a step
        for (Game* game : {mHostGame, mPeerGame}) {
            become(game);
            GamePlay::get()->idle(0, 0);
        }
        mPair->Step();
    }
    for (Game* game : {mHostGame, mPeerGame}) {
        const int32_t sent = record(game)->words[Transmission::WORD_SYNC_SENT];
        // A send when more than 33 ms passed: every 35 ms on a 5 ms step.
        EXPECT_GE(sent, 1000 / 35 - 1) << "game " << game->getId();
        EXPECT_LE(sent, 1000 / 35 + 1) << "game " << game->getId();
        EXPECT_GE(record(game)->words[Transmission::WORD_SYNC_RECEIVED], sent - 4)
            << "frames follow the sends within a few steps";
        EXPECT_LE(record(game)->words[Transmission::WORD_SYNC_RECEIVED], sent);
    }
}

// With the mode off (as the start-up leaves it) the start, a join and the
// idle step make no distribution and send nothing synced.
TEST_F(TransmissionLockStep, WithTheModeOffNothingOfItRuns) {
    openMatch(IN_GAME);
    started(mHostGame);
    GamePlay::get()->onPlayerJoinComplete(mHostGame->getActivePlayerById(A));
    for (int step = 0; step < 40; ++step) {
        become(mHostGame);
        GamePlay::get()->idle(0, 0);
        mPair->Step();
    }
    ASSERT_NE(record(mHostGame), nullptr);
    EXPECT_EQ(record(mHostGame)->dist, nullptr);
    EXPECT_EQ(record(mHostGame)->words[Transmission::WORD_SYNC_SENT], 0);
    EXPECT_EQ(NetGameLinkRecv(mLinkRefs[1], nullptr, 1, 1), 0) << "no distribution record reached the peer";
}

// A player completing the join of a running game gets a distribution; one
// that exists is pumped, cleared and set up for the new slot count.
TEST_F(TransmissionLockStep, AJoinInProgressMakesOrResetsTheDistribution) {
    openMatch(IN_GAME);
    VexorCoreProbe(*VexorCore::get()).SetUsingNetGameDist(true);
    become(mPeerGame);
    GamePlay::get()->onPlayerJoinComplete(mPeerGame->getActivePlayerById(A));
    ASSERT_NE(record(mPeerGame)->dist, nullptr) << "the joiner of a running game gets one";

    started(mHostGame);
    NetGameDistRefT* dist = record(mHostGame)->dist;
    ASSERT_NE(dist, nullptr);
    Transmission::SendSynced(record(mHostGame), "ab", 2, 2);
    Transmission::SendSynced(record(mHostGame), "cd", 2, 2);
    EXPECT_EQ(NetGameDistControl(dist, TavvyFourCC("?out"), 0), 2) << "two inputs queued";
    gSlots[mHostGame] = {0, 3};
    become(mHostGame);
    GamePlay::get()->onPlayerJoinComplete(mHostGame->getActivePlayerById(A));
    EXPECT_EQ(record(mHostGame)->dist, dist) << "the same distribution";
    EXPECT_EQ(NetGameDistControl(dist, TavvyFourCC("?out"), 0), 0) << "its inputs cleared";
    EXPECT_EQ(record(mHostGame)->words[Transmission::WORD_SYNC_SLOTS], 3) << "set up for three slots";

    // Slot counts the distribution cannot hold are not taken.
    struct Case {
        int32_t self;
        int32_t slots;
    };
    for (const Case& bad : {Case{0, 0}, Case{0, NETGAMEDIST_MAXPLAYERS + 1}, Case{3, 3}, Case{-1, 2}}) {
        gSlots[mHostGame] = {bad.self, bad.slots};
        Transmission::createNetGameDist(mHostGame, mLinkRefs[0]);
        EXPECT_EQ(record(mHostGame)->words[Transmission::WORD_SYNC_SLOTS], 3) << bad.self << " of " << bad.slots;
        Transmission::destroyNetGameDist(record(mPeerGame));
        become(mPeerGame);
        gSlots[mPeerGame] = {bad.self, bad.slots};
        Transmission::createNetGameDist(mPeerGame, mLinkRefs[1]);
        EXPECT_EQ(record(mPeerGame)->dist, nullptr) << "none made for " << bad.self << " of " << bad.slots;
    }
}

// The distribution goes with its game's record: when the game is destroyed
// and when the game is set up again with a new record.
TEST_F(TransmissionLockStep, TheDistributionIsReleasedWithItsRecord) {
    openMatch();
    VexorCoreProbe(*VexorCore::get()).SetUsingNetGameDist(true);
    const size_t before = mTavvyMemory.Live();
    started(mHostGame);
    ASSERT_NE(record(mHostGame)->dist, nullptr);
    EXPECT_GT(mTavvyMemory.Live(), before) << "the distribution and its stream are the network library's blocks";
    GamePlay::get()->setupGame(mHostGame);
    EXPECT_EQ(record(mHostGame)->dist, nullptr) << "a new record";
    EXPECT_EQ(mTavvyMemory.Live(), before) << "the old record's distribution is freed";
    started(mHostGame);
    ASSERT_NE(record(mHostGame)->dist, nullptr);
    GamePlay::get()->gameDestroyed(mHostGame);
    EXPECT_EQ(record(mHostGame), nullptr);
    EXPECT_EQ(mTavvyMemory.Live(), before) << "the destroyed game's distribution is freed";
}

// A hostile peer's single inputs on the real link: one without data, one
// shorter than its checksum and one with a wrong checksum arrive as no input;
// the sound one arrives whole.
TEST_F(TransmissionLockStep, ShortOrMalformedSyncedInputsAreDropped) {
    openMatch();
    VexorCoreProbe(*VexorCore::get()).SetUsingNetGameDist(true);
    started(mHostGame);
    ASSERT_NE(record(mHostGame)->dist, nullptr);
    const std::string inputs[] = {
        std::string("\x02", 1),  // a type and nothing
        std::string("\x02q", 2),  // one byte: no room for a checksum
        std::string("\x02h0xx", 5),  // checksum "xx" is not "h0"
        std::string("\x02h1h1", 5),  // sound
    };
    for (const std::string& input : inputs) {
        GamePacketRecord packet;
        std::memset(&packet, 0, sizeof(packet));
        packet.kind = 3;  // the distribution's single input
        packet.length = static_cast<uint16_t>(input.size());
        std::memcpy(packet.payload, input.data(), input.size());
        ASSERT_GT(NetGameLinkSend(mLinkRefs[1], &packet, 1), 0);
        Transmission::SendSynced(record(mHostGame), "LL", 2, 2);
    }
    ASSERT_TRUE(pumpUntil([&] { return mFrames[0].size() >= 4; }));
    EXPECT_EQ(mFrames[0], (std::vector<Frame>{{"LLLL", "-"}, {"LLLL", "-"}, {"LLLL", "-"}, {"LLLL", "h1h1"}}));
}

}  // namespace
}  // namespace test
}  // namespace GR4
}  // namespace vdl
