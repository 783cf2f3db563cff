// A match world that records: entities as plain records, the HUD, settings,
// actions and statistics written down as text. The match tests, the match
// logic's fuzz target and its benchmark run their devices on it.
#pragma once

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scene/CHUD.h"
#include "scene/multiplayer/CScoreBoard.h"
#include "scene/multiplayer/IMatchWorld.h"
#include "scene/multiplayer/MatchMessages.h"
#include "krt/net/krtNetMsgDescContainer.h"

namespace gr4test {

// Declares the 30 match messages on a container of its own, unbound: for
// sending what a well-behaved device never sends, or for learning the ids.
inline void AddMatchMessages(vdl::krtNetMsgDescContainer& container) {
    const vdl::GR4::TMatchMessage* messages = vdl::GR4::GetMatchMessages();
    for (uint32_t index = 0; index < vdl::GR4::kMatchMessageCount; ++index) {
        const vdl::krt::HashString<vdl::krt::CHStrMgrNS> name(messages[index].name);
        if (messages[index].size == 0) {
            container.AddMsgVariable(name);
        } else {
            container.AddMsg(name, messages[index].type, messages[index].size);
        }
    }
}

// An axis-aligned box of the level's geometry: rays do not pass it.
struct RecordedWall {
    vdl::GVec3<float> low, high;
};

struct RecordedEntity {
    vdl::GR4::TCreatePlayerInfo record;
    vdl::GR4::TMatchEntityInfo info;
    bool local = false;
    bool removed = false;
    uint8_t gamePlayerId = 0;
    // "damage A N" (the hit taken, on the device's own player), "hit A N"
    // (shown on a remote copy), "slot N", "teleport", "controls off", "flags F".
    std::vector<std::string> actions;
    // What the match handed a remote player's copy: "move X Y Z" (the copy
    // walks there at once), "teleport", "shot", "life L", "swap N",
    // "reload N", "crouch", "stand", "aim on", "aim off", "grenade",
    // "projectile ID".
    std::vector<std::string> fed;
};

// Weapons: 0 pistol (100 a hit, 40 m, a shot every 3 ticks), 1 knife (50,
// 1.5 m), 2 shotgun (30, 20 m, capacity 8, a shot every 10 ticks), 3 hand
// grenade (25 m; its blast is 4), 4 explosion (120, 7 m), 5 another blast
// (260, 5 m) that no projectile of the table sets off, 6 a rifle (100, 60 m)
// that no player holds unless his record names it; every player holds
// his record's weapons (the pistol and the shotgun when it names none), the
// knife (slot 2) and the hand grenades (slot 7); characters 0 to 3; spawn
// areas and walls as set by the test; the players' rules are the defaults
// (running at 6 m/s).
class RecordingMatchWorld : public vdl::GR4::IMatchWorld {
public:
    using TMatchEntity = vdl::GR4::TMatchEntity;

    // A remote player's copy as the match feeds it.
    class Feed : public vdl::GR4::INetPlayerFeed {
    public:
        Feed(RecordingMatchWorld& world, TMatchEntity key) : mWorld(world), mKey(key) {}
        void OnMove(const vdl::GR4::TMoveInfo& move) override {
            RecordedEntity& entity = mWorld.mEntities[mKey];
            entity.info.pose.mPos = vdl::GVec3<float>(move.values[0], move.values[1], move.values[2]);
            char text[96];
            std::snprintf(text, sizeof text, "move %g %g %g", double(move.values[0]), double(move.values[1]),
                          double(move.values[2]));
            entity.fed.push_back(text);
        }
        void OnTeleport(const vdl::GPosQuat<float>& pose) override {
            mWorld.mEntities[mKey].info.pose.mPos = pose.mPos;
            Note("teleport");
        }
        void OnShot(const vdl::GVec3<float>&) override { Note("shot"); }
        void OnLife(float life) override {
            RecordedEntity& entity = mWorld.mEntities[mKey];
            if (entity.info.life > 0.0f) entity.info.life = life;
            Note("life " + std::to_string(int(life)));
        }
        void OnSwapWeapon(uint32_t slot) override { Note("swap " + std::to_string(slot)); }
        void OnReload(uint32_t count) override { Note("reload " + std::to_string(count)); }
        void OnCrouch(bool crouched) override { Note(crouched ? "crouch" : "stand"); }
        void OnAimMode(bool on) override { Note(on ? "aim on" : "aim off"); }
        void OnLaunchGrenade() override { Note("grenade"); }
        void OnCreateProjectile(const vdl::GR4::TProjectileInfo& projectile) override {
            Note("projectile " + Hex(projectile.projectile));
        }

    private:
        void Note(const std::string& what) { mWorld.mEntities[mKey].fed.push_back(what); }
        RecordingMatchWorld& mWorld;
        TMatchEntity mKey;
    };
    // A remote player's projectile: its bounces and its burst, in the calls.
    class ProjectileFeed : public vdl::GR4::INetProjectileFeed {
    public:
        ProjectileFeed(RecordingMatchWorld& world, uint32_t id) : mWorld(world), mId(id) {}
        void OnCollision(const vdl::GR4::TProjectileInfo&) override { mWorld.mCalls.push_back("bounce " + Hex(mId)); }
        void OnExplosion(const vdl::GR4::TProjectileInfo&) override { mWorld.mCalls.push_back("burst " + Hex(mId)); }

    private:
        RecordingMatchWorld& mWorld;
        uint32_t mId;
    };

    explicit RecordingMatchWorld(vdl::GR4::CMatchConfig* config, const uint32_t* ticks) : mConfig(config), mTicks(ticks) {}

    vdl::GR4::CMatchConfig* GetMatchConfig() override { return mConfig; }
    vdl::GR4::CScoreBoard& GetScoreBoard() override { return mBoard; }
    uint32_t GetElapsedTicks() const override { return *mTicks; }
    // The fixture's ticks at 30 a second, plus the time of the ticks this
    // device's frames dropped.
    uint32_t GetClockMs() const override { return *mTicks * 1000u / 30u + mDroppedMs; }
    bool IsLoading() const override { return mLoading; }
    void GetSpawnAreas(std::vector<vdl::GPosQuat<float>>& out) const override { out = mAreas; }
    // The slab test of the segment against every wall.
    bool IsLineClear(const vdl::GVec3<float>& from, const vdl::GVec3<float>& to) const override {
        for (const RecordedWall& wall : mWalls) {
            const float a[3] = {from.x, from.y, from.z}, b[3] = {to.x, to.y, to.z};
            const float low[3] = {wall.low.x, wall.low.y, wall.low.z}, high[3] = {wall.high.x, wall.high.y, wall.high.z};
            float enter = 0.0f, leave = 1.0f;
            bool misses = false;
            for (int axis = 0; axis < 3 && !misses; ++axis) {
                const float d = b[axis] - a[axis];
                if (d == 0.0f) {
                    misses = a[axis] < low[axis] || a[axis] > high[axis];
                    continue;
                }
                float t0 = (low[axis] - a[axis]) / d, t1 = (high[axis] - a[axis]) / d;
                if (t0 > t1) std::swap(t0, t1);
                enter = std::max(enter, t0);
                leave = std::min(leave, t1);
                misses = enter > leave;
            }
            if (!misses) return false;
        }
        return true;
    }
    vdl::GR4::TPlayerRules GetPlayerRules() const override { return vdl::GR4::TPlayerRules(); }
    vdl::GR4::INetPlayerFeed* GetNetPlayer(TMatchEntity key) override {
        auto found = mEntities.find(key);
        if (found == mEntities.end() || found->second.local || found->second.removed) return nullptr;
        std::unique_ptr<Feed>& feed = mFeeds[key];
        if (!feed) feed.reset(new Feed(*this, key));
        return feed.get();
    }
    vdl::GR4::INetProjectileFeed* GetNetProjectile(uint32_t id) override {
        if (!IsEntityLive(id) || mProjectiles.find(id) == mProjectiles.end()) return nullptr;
        std::unique_ptr<ProjectileFeed>& feed = mProjectileFeeds[id];
        if (!feed) feed.reset(new ProjectileFeed(*this, id));
        return feed.get();
    }
    uint32_t RandomUnsigned(uint32_t low, uint32_t) override { return low; }
    float RandomReal(float, float) override { return 0.0f; }
    bool IsIPad() const override { return false; }

    TMatchEntity CreatePlayerEntity(const vdl::GR4::TCreatePlayerInfo& record, const char* name, bool local) override {
        RecordedEntity entity;
        entity.record = record;
        entity.local = local;
        entity.info.pose = record.pose;
        entity.info.life = 100.0f;
        entity.info.maxLife = 100.0f;
        entity.info.name = name;
        entity.info.weapons[0] = record.primary;
        entity.info.weapons[1] = record.secondary;
        entity.info.selectedSlot = record.slot;
        entity.info.selectedWeapon = record.primary;
        entity.info.held[0] = record.primary >= 0 ? record.primary : 0;
        entity.info.held[1] = record.secondary >= 0 ? record.secondary : 2;
        entity.info.held[2] = 1;
        entity.info.held[7] = 3;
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
    void SetEntityId(TMatchEntity key, uint32_t id) override {
        mEntities[key].info.id = id;
        auto loose = mLoosePickups.find(key);
        if (loose == mLoosePickups.end()) return;
        mPickups[id] = loose->second;
        AddLevelEntity(id);
        mLoosePickups.erase(loose);
    }
    // A pick-up an entity left in exchange, known by its id once it has one.
    TMatchEntity AddLoosePickup(const vdl::GR4::TMatchPickup& pickup) {
        const TMatchEntity key = mNextKey++;
        mEntities[key].info.id = 0xFFFFFFFFu;
        mLoosePickups[key] = pickup;
        return key;
    }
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
    // The device's own player loses the life (unless the device refuses to
    // die); a remote copy only shows the hit.
    void ApplyDamage(TMatchEntity victim, TMatchEntity attacker, const vdl::GR4::TDamageInfo& damage) override {
        RecordedEntity& hurt = mEntities[victim];
        const std::string what = hurt.local ? "damage " : "hit ";
        hurt.actions.push_back(what + std::to_string(attacker) + " " + std::to_string(int(damage.amount)));
        if (hurt.local && !mRefusesToDie) hurt.info.life = std::max(0.0f, hurt.info.life - damage.amount);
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
        static const int32_t classes[] = {0, 7, 8, 5, 9, 9, 1};
        static const float damages[] = {100.0f, 50.0f, 30.0f, 0.0f, 120.0f, 260.0f, 100.0f};
        static const float ranges[] = {40.0f, 1.5f, 20.0f, 25.0f, 7.0f, 5.0f, 60.0f};
        static const uint32_t intervals[] = {3, 10, 10, 30, 1, 1, 3};
        if (index < 0 || index > 6) return false;
        out = vdl::GR4::TMatchWeapon();
        out.weaponClass = classes[index];
        out.damage = damages[index];
        out.headshotMultiplier = 5.0f;
        out.range = ranges[index];
        out.fireInterval = intervals[index];
        if (index == 3) out.blast = 4;
        out.capacity = index == 2 ? 8 : 12;
        out.icons[0] = 10 + index;
        out.icons[1] = 20 + index;
        out.icons[2] = 30 + index;
        out.pictures[0] = "gui/kill" + std::to_string(index) + ".tex";
        out.pictures[2] = "gui/head" + std::to_string(index) + ".tex";
        return true;
    }
    bool IsCharacter(int32_t index) const override { return index >= 0 && index < 4; }
    bool GetPickup(uint32_t id, vdl::GR4::TMatchPickup& out) const override {
        auto found = mPickups.find(id);
        if (found == mPickups.end() || !IsEntityLive(id)) return false;
        out = found->second;
        return true;
    }
    void SetPickupActive(uint32_t id, bool active) override {
        mPickups[id].active = active;
        mCalls.push_back((active ? "enable " : "disable ") + Hex(id));
    }
    void GetPickups(std::vector<uint32_t>& out) const override {
        out.clear();
        for (const auto& entry : mPickups) {
            if (IsEntityLive(entry.first)) out.push_back(entry.first);
        }
    }
    // The corpse drops its primary weapon, 12 loaded and 24 spare.
    bool DropWeapons(TMatchEntity local, uint32_t id) override {
        const vdl::GR4::TMatchEntityInfo& entity = mEntities[local].info;
        if (entity.weapons[0] < 0) return false;
        vdl::GR4::TMatchPickup dropped;
        dropped.active = true;
        dropped.weapon = entity.weapons[0];
        dropped.rounds = 36;
        dropped.pose = entity.pose;
        dropped.weapons[0] = {entity.weapons[0], 12, 24};
        mPickups[id] = dropped;
        AddLevelEntity(id);
        mCalls.push_back("drop " + Hex(id));
        return true;
    }
    bool CreatePickup(const vdl::GR4::TPickupWeaponRecord& record, bool secondary) override {
        vdl::GR4::TMatchPickup made;
        made.active = true;
        made.weapon = record.weapon;
        made.rounds = uint32_t(record.rounds) + record.spare;
        made.pose = record.pose;
        made.weapons[0] = {record.weapon, record.rounds, record.spare};
        if (secondary) made.weapons[1] = {record.secondaryWeapon, record.secondaryRounds, record.secondarySpare};
        mPickups[record.entity] = made;
        AddLevelEntity(record.entity);
        mCalls.push_back("create pickup " + Hex(record.entity) + " weapon " + std::to_string(record.weapon) + " " +
                         std::to_string(record.rounds) + "/" + std::to_string(record.spare) +
                         (secondary ? " second " + std::to_string(record.secondaryWeapon) : ""));
        return true;
    }
    void SetPickupRounds(uint32_t id, const uint16_t rounds[4]) override {
        vdl::GR4::TMatchPickup& pickup = mPickups[id];
        pickup.weapons[0].loaded = rounds[0];
        pickup.weapons[0].spare = rounds[1];
        pickup.weapons[1].loaded = rounds[2];
        pickup.weapons[1].spare = rounds[3];
        mCalls.push_back("rounds " + Hex(id) + " " + std::to_string(rounds[0]) + "/" + std::to_string(rounds[1]));
    }
    void TakePickup(TMatchEntity taker, uint32_t pickup) override {
        mEntities[taker].actions.push_back("take " + Hex(pickup));
    }
    bool GetProjectile(uint32_t id, vdl::GPosQuat<float>& pose, vdl::GVec3<float>& velocity) const override {
        auto found = mProjectiles.find(id);
        if (found == mProjectiles.end() || !IsEntityLive(id)) return false;
        pose = found->second.first;
        velocity = found->second.second;
        return true;
    }
    void PickupResult(TMatchEntity taker, uint32_t pickup, bool ammunitionOnly, bool granted) override {
        mEntities[taker].actions.push_back(std::string(granted ? "granted " : "refused ") + Hex(pickup) +
                                           (ammunitionOnly ? " ammunition" : ""));
    }
    bool IsEntityLive(uint32_t id) const override {
        auto found = mLevelEntities.find(id);
        return found != mLevelEntities.end() && found->second;
    }
    void RemoveEntityById(uint32_t id) override {
        mLevelEntities[id] = false;
        mCalls.push_back("remove " + Hex(id));
    }
    void GrenadeReturnResult(TMatchEntity local, uint32_t grenade, bool granted) override {
        mEntities[local].actions.push_back(std::string(granted ? "throw back " : "no throw back ") + Hex(grenade));
    }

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
    void OnMPPlayerPickedUpWeapon(int32_t weapon) override {
        mCalls.push_back("stats picked up " + std::to_string(weapon));
    }
    void LogRefusal(const char* line) override { mCalls.push_back(line); }
    // The device's own logs at the match's end, a leaver and the settling;
    // the tests read the match's own state instead.
    void OnMatchEnded(bool) override {}
    void OnPlayerLeft(TMatchEntity) override {}
    void OnMatchSettled() override {}
    // A level entity (pick-up or grenade) that is live until removed.
    void AddLevelEntity(uint32_t id) { mLevelEntities[id] = true; }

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
    // A device that never takes a hit on its own player (its life stays,
    // nothing reports a death).
    bool mRefusesToDie = false;
    uint32_t mDroppedMs = 0;
    std::vector<vdl::GPosQuat<float>> mAreas;
    std::vector<RecordedWall> mWalls;
    std::map<TMatchEntity, std::unique_ptr<Feed>> mFeeds;
    std::map<uint32_t, std::unique_ptr<ProjectileFeed>> mProjectileFeeds;
    std::map<TMatchEntity, RecordedEntity> mEntities;
    std::map<uint32_t, vdl::GR4::TMatchPickup> mPickups;
    std::map<uint32_t, bool> mLevelEntities;  // id -> live
    std::map<TMatchEntity, vdl::GR4::TMatchPickup> mLoosePickups;
    std::map<uint32_t, std::pair<vdl::GPosQuat<float>, vdl::GVec3<float>>> mProjectiles;  // id -> pose, velocity
    TMatchEntity mNextKey = 1;
    std::vector<std::string> mCalls;
    std::map<std::string, float> mSettings;
    std::map<std::string, std::string> mTexts;
    vdl::GR4::THUDMultiplayerInfo mHUD;
};

}  // namespace gr4test
