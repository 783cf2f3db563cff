// Arbitrary match records into every row of the match's message table,
// through the match's one response, on a match server and on a client of a
// real session on loopback. Each input
// starts a new match on both devices (the client joined through the host).
// Each record is a row selector, a device and sender byte (server or
// client; the proper link or a stranger's connection), an item-type byte (the
// expected record or another type), a 16-bit length bounded by the bytes
// left, then the payload. Both devices tick after every record. Nothing may
// crash, read outside the block or give a player a second game player id.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../scene/multiplayer/tests/RecordingMatchWorld.h"
#include "scene/multiplayer/CLevelMultiplayer.h"
#include "scene/multiplayer/CMatchConfig.h"
#include "com/comMatchMaking.h"
#include "gui/CSettings.h"
#include "krt/net/krtNetMsg.h"
#include "krt/strings/CHStrMgr.h"
#include "krt/time/KernelQueueManager.h"
#include "tests/TestProbes.h"

using namespace vdl;
using namespace vdl::GR4;

namespace {

using TName = krt::HashString<krt::CHStrMgrNS>;

void Update(int frames) {
    for (int frame = 0; frame < frames; ++frame) krt::QueueManagerUpdate();
}

// A host and one joined client, made once; each device's own container of
// the match messages gives the handlers their descriptors.
struct TSessions {
    comGameSession server;
    comGameSession client;
    krtNetConnection stranger;
    krtNetMsgDescContainer descs[2];
    krtNetConnection clientLink;  // the client's connection as the host sees it
};

TSessions& Sessions() {
    static TSessions* sSessions = [] {
        krt::CHStrMgr::Holder().Init();
        krt::QueueManagerInit();
        krt::NetCoreInit();
        auto* sessions = new TSessions();
        comMatchMaking none;
        comGameSession_CreateLocalServer(&sessions->server, none, "Fuzz", 4, 0, "Host",
                                         comGameSession::TResultListener());
        for (int frame = 0; frame < 20000 && sessions->server.State() != comGameSession::eStateConnected; ++frame) {
            Update(1);
        }
        comServerAddr address;
        address.Set("127.0.0.1", sessions->server.Get()->Connection().Port(), krtNetConnectionIdInvalid);
        comGameSession_CreateLocalClient(&sessions->client, &address, sessions->server.ServiceId(), "Client",
                                         comGameSession::TResultListener());
        for (int frame = 0; frame < 200000; ++frame) {
            if (sessions->client.IsOk() && sessions->client.Players().size() == 2 &&
                sessions->server.Players().size() == 2) {
                break;
            }
            Update(1);
        }
        krtNetConnection_CreateLocalTalker(sessions->stranger, "127.0.0.1", 1, krtNetConnection::TResultListener());
        comGameSession* both[2] = {&sessions->server, &sessions->client};
        for (int device = 0; device < 2; ++device) {
            if (!both[device]->IsOk()) continue;
            both[device]->CreateMsgDescContainer(&sessions->descs[device]);
            gr4test::AddMatchMessages(sessions->descs[device]);
        }
        if (sessions->server.IsOk()) {
            for (const comPlayerInfo& player : sessions->server.Players()) {
                if (player.mConnection.IsOk()) sessions->clientLink = player.mConnection;
            }
        }
        return sessions;
    }();
    return *sSessions;
}

// One device's match on the shared session.
struct TDevice {
    TDevice(const comGameSession& session, const uint32_t* ticks)
        : settings(TName("option")), config(nullptr, session, &settings), world(&config, ticks) {
        GPosQuat<float> far;
        far.mPos = GVec3<float>(30.0f, 0.0f, 0.0f);
        world.mAreas = {GPosQuat<float>(), far};
        TMatchPickup pickup;
        pickup.active = true;
        pickup.weapon = 0;
        pickup.rounds = 10;
        pickup.weapons[0] = {0, 4, 6};
        world.mPickups[7] = pickup;
        world.AddLevelEntity(7);
        world.AddLevelEntity(0x20000003u);
    }
    gui::CSettings settings;
    CMatchConfig config;
    gr4test::RecordingMatchWorld world;
    CLevelMultiplayer match;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TSessions& sessions = Sessions();
    if (!sessions.server.IsOk() || !sessions.client.IsOk() || size < 1) return 0;
    uint32_t ticks = 1;
    TDevice server(sessions.server, &ticks);
    TDevice client(sessions.client, &ticks);
    // The first byte picks the limits: kills entry, time entry.
    server.settings.SetTReal(TName("kills_limit"), float(data[0] & 7));
    server.settings.SetTReal(TName("time_limit"), float(data[0] >> 3 & 7));
    server.config.FillInitialPlayersList();
    client.config.FillInitialPlayersList();
    TDevice* devices[2] = {&server, &client};
    for (TDevice* device : devices) {
        if (!device->match.Init(device == &server ? sessions.server : sessions.client, &device->world)) return 0;
    }
    server.match.NotifyLevelLoaded();
    client.match.NotifyLevelLoaded();
    for (int frame = 0; frame < 20000 && client.match.GetMyPlayerInfo() == nullptr; ++frame) {
        client.match.OnTick();
        Update(1);
    }
    const krtNetConnection links[2] = {sessions.clientLink, sessions.client.Get()->Connection()};

    size_t at = 1;
    for (int record = 0; record < 64 && at + 5 <= size; ++record) {
        const TMatchMessage* message = &GetMatchMessages()[data[at] % kMatchMessageCount];
        const int device = data[at + 1] & 1;
        const krtNetConnection& sender = (data[at + 1] & 2) == 0 ? links[device] : sessions.stranger;
        const bool rightType = (data[at + 2] & 1) == 0;
        size_t length = size_t(data[at + 3]) | size_t(data[at + 4]) << 8;
        at += 5;
        if (length > size - at) length = size - at;
        const uint8_t* payload = data + at;
        at += length;
        uint16_t itemSize = message->size;
        if (itemSize == 0) itemSize = 1;
        if (length % itemSize != 0) continue;
        krtNetData block(rightType ? message->type : dtl::TypeId<int>(), itemSize);
        if (length > 0 && (!block.BeginWriting(int(length / itemSize)) || !block.WriteRaw(payload, int(length)))) {
            continue;
        }
        krtNetResponseParams params{sender, nullptr, block, sessions.descs[device][TName(message->name)]};
        devices[device]->match.OnMatchMessage(&params);
        ++ticks;
        for (TDevice* each : devices) each->match.OnTick();
        Update(1);
        // Game player ids stay unique on every device.
        for (TDevice* each : devices) {
            const std::vector<TMatchPlayer>& players = CLevelMultiplayerProbe(each->match).GetPlayers();
            for (size_t a = 0; a < players.size(); ++a) {
                for (size_t b = a + 1; b < players.size(); ++b) {
                    if (players[a].entityId == players[b].entityId || players[a].id == players[b].id) {
                        __builtin_trap();
                    }
                }
            }
        }
    }
    for (TDevice* device : devices) device->match.End();
    Update(4);
    return 0;
}
