// A match on a real session: the lobby's host and clients on loopback, each
// device with its match logic over a recording world, one fixed tick clock
// for all of them.
#pragma once

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scene/multiplayer/CLevelMultiplayer.h"
#include "TestProbes.h"
#include "utils/GameMath.h"
#include "LobbyFixture.h"
#include "RecordingMatchWorld.h"

namespace gr4test {

struct MatchDevice {
    void Start(LobbyDevice& lobby, const uint32_t* ticks) {
        mLobby = &lobby;
        mId = lobby.Id();
        mWorld.reset(new RecordingMatchWorld(lobby.mConfig.get(), ticks));
        mMatch.reset(new vdl::GR4::CLevelMultiplayer());
    }
    vdl::GR4::CLevelMultiplayer& Match() { return *mMatch; }
    // What only the tests read of the match.
    vdl::GR4::CLevelMultiplayerProbe Probe() { return vdl::GR4::CLevelMultiplayerProbe(*mMatch); }
    RecordingMatchWorld& World() { return *mWorld; }
    vdl::krtNetInt64 Id() const { return mId; }
    // The device's own player entity; null before it exists.
    RecordedEntity* Own() {
        const vdl::GR4::TMatchPlayer* row = mMatch->GetPlayerInfo(Id());
        if (row == nullptr || row->entity == 0) return nullptr;
        return &mWorld->mEntities[row->entity];
    }
    uint32_t OwnEntityId() {
        const vdl::GR4::TMatchPlayer* row = mMatch->GetPlayerInfo(Id());
        return row != nullptr ? row->entityId : 0;
    }

    LobbyDevice* mLobby = nullptr;
    vdl::krtNetInt64 mId;
    std::unique_ptr<RecordingMatchWorld> mWorld;
    std::unique_ptr<vdl::GR4::CLevelMultiplayer> mMatch;
};

// A container of its own on a session, for records a well-behaved device
// never sends.
struct Rogue {
    void Attach(vdl::comGameSession& session) {
        mSession = session;
        ASSERT_TRUE(session.CreateMsgDescContainer(&mContainer));
        AddMatchMessages(mContainer);
    }
    template <class T>
    void Broadcast(const char* name, const T& record) {
        vdl::krtNetData data = vdl::krtNetData_Create(record);
        mSession.Broadcast(mContainer[nettest::TName(name)], data);
    }
    template <class T>
    void Send(const char* name, const T& record) {
        vdl::krtNetData data = vdl::krtNetData_Create(record);
        mSession.Send(mContainer[nettest::TName(name)], data);
    }
    void BroadcastBytes(const char* name, const std::vector<uint8_t>& bytes) {
        vdl::krtNetData data = vdl::krtNetMakeData(bytes.data(), int(bytes.size()));
        mSession.Broadcast(mContainer[nettest::TName(name)], data);
    }
    ~Rogue() { Release(); }
    void Release() {
        mContainer.End();
        mContainer = vdl::krtNetMsgDescContainer();
        mSession = vdl::comGameSession();
    }

    vdl::comGameSession mSession;
    vdl::krtNetMsgDescContainer mContainer;
};

// Logs every match message that reaches a session, on a container of its own.
struct Listener {
    void Attach(vdl::comGameSession& session) {
        ASSERT_TRUE(session.CreateMsgDescContainer(&mContainer));
        const vdl::GR4::TMatchMessage* messages = vdl::GR4::GetMatchMessages();
        for (uint32_t index = 0; index < vdl::GR4::kMatchMessageCount; ++index) {
            if (messages[index].size == 0) {
                mContainer.BindResponseVariable(nettest::TName(messages[index].name), mLog.Response());
            } else {
                mContainer.BindResponse(nettest::TName(messages[index].name), messages[index].type, messages[index].size,
                                        mLog.Response());
            }
        }
    }
    ~Listener() { Release(); }
    void Release() {
        mContainer.End();
        mContainer = vdl::krtNetMsgDescContainer();
    }

    vdl::krtNetMsgDescContainer mContainer;
    nettest::MessageLog mLog;
};

class MatchFixture : public LobbyFixture {
protected:
    static constexpr int kWaitFrames = 20000;

    // The lobby with `clients` clients (kills limit and game type as given,
    // every configuration known everywhere), then a match on every device.
    bool OpenMatch(int clients, float gameType = 0.0f, float killsLimit = 0.0f, float timeLimit = 0.0f) {
        if (!Open(clients)) return false;
        mHost.SetReal("multiplayer_game_type", gameType);
        mHost.SetReal("kills_limit", killsLimit);
        mHost.SetReal("time_limit", timeLimit);
        StartDevices(clients);
        mHost.mConfig->InitMatchSetup();
        const bool team = gameType == 1.0f;
        if (!RunLobby([&] {
                if (!AllKnowAll()) return false;
                for (int index = 0; index < clients; ++index) {
                    if (mDevices[index].Real("kills_limit") != killsLimit ||
                        mDevices[index].Real("time_limit") != timeLimit ||
                        mDevices[index].mConfig->IsTeamGame() != team) {
                        return false;
                    }
                }
                if (!team) return true;
                for (LobbyDevice* device : Lobbies()) {
                    for (LobbyDevice* player : Lobbies()) {
                        const vdl::GR4::TPlayerConfig* seen = device->mConfig->FindPlayerConfig(player->Id());
                        const vdl::GR4::TPlayerConfig* truth = mHost.mConfig->FindPlayerConfig(player->Id());
                        if (seen == nullptr || truth == nullptr || seen->team != truth->team || seen->team < 0) {
                            return false;
                        }
                    }
                }
                return true;
            })) {
            return false;
        }
        mHost.mConfig->BroadcastMatchStart();
        for (int index = 0; index < clients; ++index) mDevices[index].mConfig->SendPlayerReadyFlag();
        if (!Wait([&] {
                for (int index = 0; index < clients; ++index) {
                    const vdl::GR4::CMatchConfigProbe config(*mDevices[index].mConfig);
                    if (config.GetInitialPlayers().size() != size_t(clients + 1)) return false;
                }
                return true;
            })) {
            return false;
        }
        mServerMatch.Start(mHost, &mTicks);
        for (int index = 0; index < clients; ++index) mClientMatch[index].Start(mDevices[index], &mTicks);
        mServerMatch.World().mAreas = DefaultAreas();
        for (int index = 0; index < clients; ++index) mClientMatch[index].World().mAreas = DefaultAreas();
        if (!mServerMatch.Match().Init(mServer, &mServerMatch.World())) return false;
        for (int index = 0; index < clients; ++index) {
            if (!mClientMatch[index].Match().Init(mClients[index], &mClientMatch[index].World())) return false;
        }
        return true;
    }
    static vdl::GPosQuat<float> At(float x, float y = 0.0f, float z = 0.0f) {
        vdl::GPosQuat<float> pose;
        pose.mPos = vdl::GVec3<float>(x, y, z);
        return pose;
    }
    static std::vector<vdl::GPosQuat<float>> DefaultAreas() { return {At(0), At(40)}; }
    std::vector<LobbyDevice*> Lobbies() {
        std::vector<LobbyDevice*> lobbies = {&mHost};
        for (int index = 0; index < mClientCount; ++index) lobbies.push_back(&mDevices[index]);
        return lobbies;
    }
    std::vector<MatchDevice*> Matches() {
        std::vector<MatchDevice*> matches = {&mServerMatch};
        for (int index = 0; index < mClientCount; ++index) matches.push_back(&mClientMatch[index]);
        return matches;
    }
    // Network frames until client `index` knows the ids of the match
    // messages the host registered.
    bool WaitForMatchIds(int index) {
        vdl::krtNetMsgDescContainer probe;
        if (!mClients[index].CreateMsgDescContainer(&probe)) return false;
        AddMatchMessages(probe);
        const vdl::GR4::TMatchMessage* messages = vdl::GR4::GetMatchMessages();
        const bool known = Wait([&] {
            for (uint32_t row = 0; row < vdl::GR4::kMatchMessageCount; ++row) {
                if (probe[messages[row].name].MsgId() == vdl::krtNetMsgIdNone) return false;
            }
            return true;
        });
        probe.End();
        return known;
    }
    // The server loads, then each client in turn, each joiner waiting for
    // every device to know it.
    bool LoadAll() {
        mServerMatch.Match().NotifyLevelLoaded();
        for (int index = 0; index < mClientCount; ++index) {
            if (!WaitForMatchIds(index)) return false;
            mClientMatch[index].Match().NotifyLevelLoaded();
            const size_t players = size_t(index + 2);
            if (!Wait([&] {
                    if (mServerMatch.Probe().GetPlayers().size() != players) return false;
                    for (int known = 0; known <= index; ++known) {
                        if (mClientMatch[known].Probe().GetPlayers().size() != players) return false;
                    }
                    return true;
                })) {
                return false;
            }
        }
        return true;
    }
    // Client `index` drops every handle of its session (its match and world
    // go too): its connection closes, the host and the others lose the player.
    void Leave(int index) {
        mClientMatch[index].mMatch.reset();
        mClientMatch[index].mWorld.reset();
        mDevices[index].mConfig.reset();
        mDevices[index].mSession = vdl::comGameSession();
        mClients[index] = vdl::comGameSession();
    }
    void LeaveHost() {
        mServerMatch.mMatch.reset();
        mServerMatch.mWorld.reset();
        mHost.mConfig.reset();
        mHost.mSession = vdl::comGameSession();
        mServer = vdl::comGameSession();
    }
    // What `attacker`'s device sends for a hit on `victim` with `weapon` (the
    // recording world's): the shot at the victim's copy there for a weapon
    // that shoots, then the hit with the damage, from the attacker's place
    // to the copy's; `lifeAfter` is the life that device foresees.
    void Hit(MatchDevice& attacker, MatchDevice& victim, int32_t weapon, float damage, float lifeAfter) {
        const bool shoots = weapon == 0 || weapon == 2;
        const RecordedEntity* target = attacker.World().ById(victim.OwnEntityId());
        const RecordedEntity* from = attacker.Own();
        const vdl::GVec3<float> at = target != nullptr ? target->info.pose.mPos : vdl::GVec3<float>(0, 0, 0);
        if (shoots && &attacker != &victim && target != nullptr) {
            attacker.Match().NotifyShoot(attacker.OwnEntityId(), at);
        }
        attacker.Match().NotifyDamage(attacker.OwnEntityId(), victim.OwnEntityId(), damage,
                                      from != nullptr ? from->info.pose.mPos : vdl::GVec3<float>(0, 0, 0), at, weapon,
                                      false, lifeAfter);
    }
    // Puts `device`'s player at `position` on every device: for the host's
    // own player only, or before the match's first move (the host holds
    // every other player where his moves took him).
    void Place(MatchDevice& device, const vdl::GVec3<float>& position) {
        for (MatchDevice* seen : Matches()) {
            if (!seen->mMatch) continue;
            if (RecordedEntity* entity = seen->World().ById(device.OwnEntityId())) entity->info.pose.mPos = position;
        }
    }
    // `device`'s player walks to `position` a little slower than he runs,
    // a step a tick; every device ticks, so that his moves reach them all.
    void Walk(MatchDevice& device, const vdl::GVec3<float>& position) {
        const float step = vdl::GR4::TPlayerRules().runSpeed / 30.0f * 0.9f;
        for (int tick = 0; tick < kWaitFrames; ++tick) {
            RecordedEntity* own = device.Own();
            if (own == nullptr) return;
            const vdl::GVec3<float> way = position - own->info.pose.mPos;
            const float left = std::sqrt(way.x * way.x + way.y * way.y + way.z * way.z);
            own->info.speed = left > 0.0f ? step : 0.0f;
            own->info.pose.mPos = left <= step ? position : own->info.pose.mPos + way * (step / left);
            Tick();
            if (left <= step) break;
        }
        device.Own()->info.speed = 0.0f;
        for (int tick = 0; tick < 4; ++tick) Tick();
    }
    // A move record of `device`'s player a quarter metre from where he stands.
    static std::vector<uint8_t> Nudge(MatchDevice& device) {
        const vdl::GVec3<float> at = device.Own()->info.pose.mPos;
        return MoveTo(uint8_t(device.OwnEntityId() >> 28), at.x + 0.25f, at.y, at.z);
    }
    // A move record of game player `player` to x, y, z.
    static std::vector<uint8_t> MoveTo(uint8_t player, float x, float y, float z) {
        const float values[3] = {x, y, z};
        uint16_t halves[3];
        vdl::GR4::Float2Half(halves, values, 3);
        std::vector<uint8_t> bytes = {player, 0x1C, 1};
        for (uint16_t half : halves) {
            bytes.push_back(uint8_t(half & 0xFF));
            bytes.push_back(uint8_t(half >> 8));
        }
        return bytes;
    }
    // Level ticks (each with a network frame) until `done`; bounded.
    template <class TDone>
    bool TickUntil(TDone done) {
        for (int tick = 0; tick < kWaitFrames; ++tick) {
            if (done()) return true;
            Tick();
        }
        return done();
    }
    // One level tick on every device.
    void Tick() {
        ++mTicks;
        for (MatchDevice* device : Matches()) {
            if (device->mMatch) device->Match().OnTick();
        }
        nettest::Frame();
    }
    // Network frames until `done`, bounded by a generous number of frames.
    template <class TDone>
    bool Wait(TDone done) {
        return nettest::PumpUntil(done, kWaitFrames);
    }
    void TearDown() override {
        for (MatchDevice* device : {&mServerMatch, &mClientMatch[0], &mClientMatch[1], &mClientMatch[2]}) {
            device->mMatch.reset();
            device->mWorld.reset();
        }
        LobbyFixture::TearDown();
    }

    uint32_t mTicks = 1;
    MatchDevice mServerMatch;
    MatchDevice mClientMatch[kClients];
};

}  // namespace gr4test
