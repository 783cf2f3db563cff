// Hostile peer traffic. The first byte picks the way in:
//  even: the rest is what A's game link hands the host (records with their
//        size words, as the network library lays them), pumped through the
//        relay, the game-play keeper, the packet session and the engine
//        sockets' router, then read back by the sockets of A and B;
//  odd:  the rest is the socket delegate's TCP stream, fed one byte at a time.
// Nothing may read outside what was handed, and every relayed body must name
// A as its sender.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "online/client/CNetSocket_vexor.h"
#include "online/client/GamePlay.h"
#include "online/client/NetworkSession.h"
#include "online/client/tests/support/SocketDelegate.h"
#include "online/client/Transmission.h"
#include "online/client/tests/MemoryLinks.h"

#include "VexorSDK/gamemanager/gamemanagerapi.h"
#include "krt/time/CQueueManager.h"
#include "online/FakeGameManager.h"

#include "FuzzAllocator.h"
#include "RecordingNetworkAdapter.h"
#include "VexorSDK/allocator.h"

using namespace vdl::GR4;

namespace {

class Sink : public INetworkListener {
public:
    void handlePacket(uint8_t, PacketReader& reader) override {
        while (reader.remaining() > 0)
            reader.readByte();
        if (reader.overrun())
            std::abort();
    }
};

vexortest::FakeGamePlayer Member(uint32_t id, uint8_t slot) {
    vexortest::FakeGamePlayer player;
    player.playerId = id;
    player.name = "p";
    player.state = 4;
    player.slotId = slot;
    return player;
}

void FuzzLinks(const uint8_t* data, size_t size) {
    Vexor::GameManager::GameManager proxy(nullptr);
    VexorTest::RecordingNetworkAdapter adapter;
    adapter.createAtOnce = true;
    const Vexor::GameManager::GameManagerAPI::GameManagerApiParams params(
        &adapter, 0, 2, 2, 2, 2, "match_any_protocol", Vexor::MEM_GROUP_GAMEMANAGER);
    Vexor::GameManager::GameManagerAPI api(params, Vexor::MEM_GROUP_GAMEMANAGER, &proxy, nullptr);
    api.setLocalUserId(1);
    vexortest::FakeGame description;
    description.gameId = 77;
    description.name = "fuzz";
    description.state = 130;
    description.publicSlots = 4;
    description.maxPlayers = 4;
    description.hostId = 1;
    std::vector<uint8_t> join = vexortest::FakeGameManager::NotifyJoinGamePayload(
        description, {Member(1, 0), Member(2, 1), Member(3, 2), Member(4, 3)});
    proxy.handleNotification(20, join.data(), static_cast<uint32_t>(join.size()));
    Vexor::GameManager::Game* game = api.getGameById(77);
    if (game == nullptr)
        return;
    GamePlay::get()->useGameApi(&api);
    GamePlay::get()->setupGame(game);
    {
        vdl::GR4::test::MemoryLinks links;
        for (uint32_t id : {2u, 3u, 4u})
            links.of(id);
        links.deliver(2, std::vector<uint8_t>(data, data + size));
        vdl::krtNetSocket fromA;
        vdl::krtNetSocket fromB;
        krtNetSocket_CreateTalker_vexor(&fromA, 2, vdl::krtNetSocket::TResultDelegate());
        krtNetSocket_CreateTalker_vexor(&fromB, 3, vdl::krtNetSocket::TResultDelegate());
        NetworkSession::get()->setState(1);
        GamePlay::get()->idle();
        NetworkSession::get()->update();
        for (uint32_t id : {3u, 4u})
            for (const vdl::GR4::test::SentBody& body : links.of(id).sent)
                if (body.sender != 2)
                    std::abort();
        std::vector<uint8_t> buffer(2048);
        for (vdl::krtNetSocket* socket : {&fromA, &fromB}) {
            if (!socket->IsOk())
                continue;
            while (socket->DataToReceive() > 0) {
                const int got = socket->Receive(buffer.data(), static_cast<int>(buffer.size()));
                if (got <= 0 || got > static_cast<int>(buffer.size()))
                    std::abort();
            }
        }
        fromA = vdl::krtNetSocket();
        fromB = vdl::krtNetSocket();
        CNetSocket_vexor::ClearAll();
    }
    GamePlay::get()->reset();
    NetworkSession::destroy();
}

void FuzzStream(const uint8_t* data, size_t size) {
    Sink sink;
    SocketDelegate delegate([] { return int64_t(757382400000); });
    delegate.registerPacketHandler(&sink);
    for (size_t i = 0; i < size; ++i)
        delegate.onStreamBytes(data + i, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        static vdl::krtQueueManager queues;
        queues.Init(30);
        vdl::krtQueueManager::SetDefault(queues);
        static vexorfuzz::MeasuringAllocator allocator;
        Vexor::Allocator::setAllocator(&allocator);
        return true;
    }();
    (void)ready;
    if (size == 0 || size > 16384)
        return 0;
    if (data[0] & 1)
        FuzzStream(data + 1, size - 1);
    else
        FuzzLinks(data + 1, size - 1);
    return 0;
}
