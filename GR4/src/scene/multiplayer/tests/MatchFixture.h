// A match on a real session: the lobby's host and clients on loopback, each
// device with its match logic over a recording world (entities as plain
// records, HUD, settings, actions and statistics written down as text), one
// fixed tick clock for all of them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GR4/scene/CHUD.h"
#include "GR4/scene/multiplayer/CLevelMultiplayer.h"
#include "GR4/scene/multiplayer/CScoreBoard.h"
#include "GR4/scene/multiplayer/IMatchWorld.h"
#include "LobbyFixture.h"

namespace gr4test {

struct RecordedEntity {
    vdl::GR4::TCreatePlayerInfo record;
    vdl::GR4::TMatchEntityInfo info;
    bool local = false;
    bool removed = false;
    uint8_t gamePlayerId = 0;
    std::vector<std::string> actions;  // "damage A", "slot N", "teleport", "controls off", "flags F"
};

// Weapons: 0 pistol, 1 knife, 2 shotgun (capacity 8), 3 hand grenade, 4
// explosion; characters 0 to 3; spawn areas as set by the test.
class RecordingMatchWorld : public vdl::GR4::IMatchWorld {
public:
    using TMatchEntity = vdl::GR4::TMatchEntity;

    explicit RecordingMatchWorld(vdl::GR4::CMatchConfig* config, const uint32_t* ticks) : mConfig(config), mTicks(ticks) {}

    vdl::GR4::CMatchConfig* GetMatchConfig() override { return mConfig; }
    vdl::GR4::CScoreBoard& GetScoreBoard() override { return mBoard; }
    uint32_t GetElapsedTicks() const override { return *mTicks; }
    bool IsLoading() const override { return mLoading; }
    void GetSpawnAreas(std::vector<vdl::GPosQuat<float>>& out) const override { out = mAreas; }
    uint32_t RandomUnsigned(uint32_t low, uint32_t) override { return low; }
    float RandomReal(float, float) override { return 0.0f; }
    bool IsIPad() const override { return false; }

    TMatchEntity CreatePlayerEntity(const vdl::GR4::TCreatePlayerInfo& record, const char* name, bool local) override {
        RecordedEntity entity;
        entity.record = record;
        entity.local = local;
        entity.info.pose = record.pose;
        entity.info.life = 100.0f;
        entity.info.name = name;
        entity.info.weapons[0] = record.primary;
        entity.info.weapons[1] = record.secondary;
        entity.info.selectedSlot = record.slot;
        entity.info.selectedWeapon = record.primary;
        const TMatchEntity key = mNextKey++;
        mEntities[key] = entity;
        return key;
    }
    bool GetEntity(TMatchEntity key, vdl::GR4::TMatchEntityInfo& out) const override {
        auto found = mEntities.find(key);
        if (found == mEntities.end() || found->second.removed) return false;
        out = found->second.info;
        return true;
    }
    void SetEntityId(TMatchEntity key, uint32_t id) override { mEntities[key].info.id = id; }
    void SetEntityLife(TMatchEntity key, float life) override { mEntities[key].info.life = life; }
    void RemoveEntity(TMatchEntity key) override { mEntities[key].info.removalPending = true; }
    bool IsNetPlayer(TMatchEntity key) const override {
        auto found = mEntities.find(key);
        return found != mEntities.end() && !found->second.local;
    }
    void SetNetPlayerGameId(TMatchEntity key, uint8_t id) override { mEntities[key].gamePlayerId = id; }
    void UpdateNetPlayerFromFlags(TMatchEntity key, uint8_t flags) override {
        mEntities[key].actions.push_back("flags " + std::to_string(flags));
    }
    void ApplyDamage(TMatchEntity victim, TMatchEntity attacker, const vdl::GR4::TDamageInfo& damage) override {
        mEntities[victim].actions.push_back("damage " + std::to_string(attacker) + " " +
                                            std::to_string(int(damage.amount)));
    }
    void SelectWeaponSlot(TMatchEntity key, uint32_t slot) override {
        mEntities[key].actions.push_back("slot " + std::to_string(slot));
    }
    void Teleport(TMatchEntity key, const vdl::GVec3<float>& position) override {
        mEntities[key].info.pose.mPos = position;
        mEntities[key].actions.push_back("teleport");
    }
    void DisableControls(TMatchEntity key) override { mEntities[key].actions.push_back("controls off"); }
    uint32_t GetLocalTargetId() const override { return 0; }
    void EmptyPickupGrenades() override { mCalls.push_back("empty grenades"); }
    bool GetWeapon(int32_t index, vdl::GR4::TMatchWeapon& out) const override {
        static const int32_t classes[] = {0, 7, 8, 5, 9};
        if (index < 0 || index > 4) return false;
        out = vdl::GR4::TMatchWeapon();
        out.weaponClass = classes[index];
        out.capacity = index == 2 ? 8 : 12;
        out.icons[0] = 10 + index;
        out.icons[1] = 20 + index;
        out.icons[2] = 30 + index;
        out.pictures[0] = "gui/kill" + std::to_string(index) + ".tex";
        out.pictures[2] = "gui/head" + std::to_string(index) + ".tex";
        return true;
    }
    bool IsCharacter(int32_t index) const override { return index >= 0 && index < 4; }

    void SetHUDInfo(const vdl::GR4::THUDMultiplayerInfo& info) override { mHUD = info; }
    void AddHUDPlayer(uint32_t id, const char* name, const vdl::GVec3<float>&, bool friendly) override {
        mCalls.push_back("add tag " + Hex(id) + " " + name + (friendly ? " friend" : " foe"));
    }
    void RemoveHUDPlayer(uint32_t id) override { mCalls.push_back("remove tag " + Hex(id)); }
    void UpdateHUDPlayer(uint32_t, const vdl::GVec3<float>&, const vdl::GVec3<float>&, bool) override {}
    void SetHUDPlayerVisible(uint32_t, bool) override {}
    void AddHUDMessage(const char* text) override { mCalls.push_back(std::string("message ") + text); }
    void AddHUDKill(const char* killer, const char* victim, int32_t icon) override {
        mCalls.push_back(std::string("kill ") + killer + " > " + victim + " " + std::to_string(icon));
    }
    void ResetHUD() override { mCalls.push_back("reset hud"); }

    void QueueAction(const char* action) override { mCalls.push_back(std::string("queue ") + action); }
    void RaiseAction(const char* action) override { mCalls.push_back(std::string("raise ") + action); }
    float GetSetting(const char* key) const override {
        auto found = mSettings.find(key);
        return found != mSettings.end() ? found->second : 0.0f;
    }
    void SetSetting(const char* key, float value) override { mSettings[key] = value; }
    void SetSettingText(const char* key, const char* text) override { mTexts[key] = text; }
    // A translation holding printf conversions: they must stay text.
    std::string Translate(const char* key) const override { return std::string(key) + " %n%d: %s"; }
    bool ClearGodMode() override {
        const bool was = mGodMode;
        mGodMode = false;
        return was;
    }

    void OnMissionStart() override { mCalls.push_back("stats mission start"); }
    void OnMPLevelEnd(int32_t status) override { mCalls.push_back("stats level end " + std::to_string(status)); }
    void OnMPConnectionError() override { mCalls.push_back("stats connection error"); }
    void OnMPPlayerDeath(int32_t, int32_t weapon) override { mCalls.push_back("stats death " + std::to_string(weapon)); }
    void OnMPPlayerKill(int32_t, int32_t weapon, bool) override {
        mCalls.push_back("stats kill " + std::to_string(weapon));
    }
    void OnMPPlayerRespawn(int32_t) override { mCalls.push_back("stats respawn"); }

    int Count(const std::string& call) const {
        int count = 0;
        for (const std::string& made : mCalls) count += made == call ? 1 : 0;
        return count;
    }
    int CountPrefix(const std::string& prefix) const {
        int count = 0;
        for (const std::string& made : mCalls) count += made.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        return count;
    }
    // The entity that holds `id` now; null for none.
    RecordedEntity* ById(uint32_t id) {
        for (auto& entry : mEntities) {
            if (entry.second.info.id == id && !entry.second.info.removalPending) return &entry.second;
        }
        return nullptr;
    }
    int LiveEntities() const {
        int count = 0;
        for (const auto& entry : mEntities) count += entry.second.info.removalPending ? 0 : 1;
        return count;
    }
    static std::string Hex(uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "%08x", value);
        return text;
    }

    vdl::GR4::CMatchConfig* mConfig;
    const uint32_t* mTicks;
    vdl::GR4::CScoreBoard mBoard;
    bool mLoading = false;
    bool mGodMode = false;
    std::vector<vdl::GPosQuat<float>> mAreas;
    std::map<TMatchEntity, RecordedEntity> mEntities;
    TMatchEntity mNextKey = 1;
    std::vector<std::string> mCalls;
    std::map<std::string, float> mSettings;
    std::map<std::string, std::string> mTexts;
    vdl::GR4::THUDMultiplayerInfo mHUD;
};

struct MatchDevice {
    void Start(LobbyDevice& lobby, const uint32_t* ticks) {
        mLobby = &lobby;
        mId = lobby.Id();
        mWorld.reset(new RecordingMatchWorld(lobby.mConfig.get(), ticks));
        mMatch.reset(new vdl::GR4::CLevelMultiplayer());
    }
    vdl::GR4::CLevelMultiplayer& Match() { return *mMatch; }
    RecordingMatchWorld& World() { return *mWorld; }
    vdl::krtNetInt64 Id() const { return mId; }
    // The device's own player entity; null before it exists.
    RecordedEntity* Own() {
        const vdl::GR4::CLevelMultiplayer::TPlayerInfo* row = mMatch->GetPlayerInfo(Id());
        if (row == nullptr || row->entity == 0) return nullptr;
        return &mWorld->mEntities[row->entity];
    }
    uint32_t OwnEntityId() {
        const vdl::GR4::CLevelMultiplayer::TPlayerInfo* row = mMatch->GetPlayerInfo(Id());
        return row != nullptr ? row->entityId : 0;
    }

    LobbyDevice* mLobby = nullptr;
    vdl::krtNetInt64 mId;
    std::unique_ptr<RecordingMatchWorld> mWorld;
    std::unique_ptr<vdl::GR4::CLevelMultiplayer> mMatch;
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
                    if (mDevices[index].mConfig->GetInitialPlayers().size() != size_t(clients + 1)) return false;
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
        const vdl::GR4::TMatchMessage* messages = vdl::GR4::GetMatchMessages();
        for (uint32_t row = 0; row < vdl::GR4::kMatchMessageCount; ++row) {
            if (messages[row].size == 0) {
                probe.AddMsgVariable(nettest::TName(messages[row].name));
            } else {
                probe.AddMsg(nettest::TName(messages[row].name), messages[row].type, messages[row].size);
            }
        }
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
                    if (mServerMatch.Match().GetPlayers().size() != players) return false;
                    for (int known = 0; known <= index; ++known) {
                        if (mClientMatch[known].Match().GetPlayers().size() != players) return false;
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
