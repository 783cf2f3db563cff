/*
 * Stands between the match logic and the level: the logic names players and projectiles by plain
 * keys, and the calls here turn those keys into level entities and pass on what is asked. Keys
 * come from a rising counter and map to unowned entity pointers, so an entity that goes away has
 * to pass through Forget before its key is used again. Pickups, and most projectile queries, go by
 * entity id instead and are looked up in the level's list on each call. Changes to an entity are
 * often queued as actions on its mIntention rather than made at once. Shots, new projectiles and
 * explosions travel the other way, from the level through its shot listener to the logic installed
 * by SetMatch. The HUD, GUI state manager, settings and translations are optional, and calls that
 * need an absent one do nothing or return a fallback.
 */
#include "scene/multiplayer/CLevelMatchWorld.h"

#include <algorithm>
#include <cmath>

#include "core/CSingleton.h"
#include "krt/time/Clock.h"
#include "data/TGameParams.h"
#include "entity/CEntityImpl.h"
#include "factory/CEntityFactory.h"
#include "core/CGameEngine.h"
#include "level/CLevelImpl.h"
#include "logic/CLogicMap.h"
#include "core/MpLog.h"
#include "progress/CStatsProvider.h"
#include "scene/CCharacterLibrary.h"
#include "scene/CHUD.h"
#include "scene/CWeaponLibrary.h"
#include "scene/controllers/CNetPlayerController.h"
#include "scene/controllers/CPlayerController.h"
#include "scene/puppeteers/CItemPuppeteer.h"
#include "scene/puppeteers/CProjectilePuppeteer.h"
#include "scene/CFXManager.h"
#include "scene/multiplayer/CLevelMultiplayer.h"
#include "scene/multiplayer/CMatchConfig.h"
#include "scene/multiplayer/CScoreBoard.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/game/GameUtils.h"
#include "VdlExt/util/ResReaders.h"
#include "entity/TraceRay.h"
#include "scene/controllers/CNetProjectileController.h"
#include "gui/CSettings.h"
#include "gui/CStateManager.h"
#include "gui/CTranslate.h"

namespace vdl {
namespace GR4 {

namespace {

const char* const kLocalTemplate = "player_mp";
const char* const kRemoteTemplate = "remote_player";

// Gives null for a null entity, one without a controller, or one under another kind of controller.
// Callers can therefore pass EntityOf(key) straight in and test only the result. The type check
// has to come before the static_cast, which checks nothing itself.
CNetPlayerController* NetController(CEntityImpl* entity) {
    if (entity == nullptr || entity->mController == nullptr ||
        entity->mController->GetType() != eControllerNetPlayer) {
        return nullptr;
    }
    return static_cast<CNetPlayerController*>(entity->mController);
}

// -1 stands for an empty slot, since 0 is a valid template index.
int32_t TemplateOf(const CWeapon* weapon) { return weapon != nullptr ? weapon->mTemplateIndex : -1; }

}  // namespace

// Takes the world off the level's shot listener, so the level doesn't keep a pointer to a
// destroyed object.
CLevelMatchWorld::~CLevelMatchWorld() { SetMatch(nullptr); }

// The logic is not owned here; CLevelMatch holds it and must pass null before it goes. Clearing
// removes the shot listener only if it is still this world, so a listener installed since by
// someone else stays in place.
void CLevelMatchWorld::SetMatch(CLevelMultiplayer* match) {
    if (match == nullptr && mLevel.GetShotListener() == this) mLevel.SetShotListener(nullptr);
    mMatch = match;
    if (match != nullptr) mLevel.SetShotListener(this);
}

void CLevelMatchWorld::OnShoot(uint32_t shooter, const GVec3<float>& at) {
    if (mMatch != nullptr) mMatch->NotifyShoot(shooter, at);
}

void CLevelMatchWorld::OnProjectileCreated(int32_t templateIndex, uint32_t projectile, const GVec3<float>& velocity,
                                           bool notGrenade) {
    if (mMatch != nullptr) {
        // The level reports the projectile by id, and Adopt gives it a key if it has none yet. If
        // the id is no longer in the level's list, Find's null becomes key 0 and the logic is
        // still told. The explosion report below passes the entity id, not this key.
        mMatch->NotifyProjectileCreated(templateIndex, Adopt(mLevel.GetEntities().Find(projectile)), velocity,
                                        notGrenade);
    }
}

void CLevelMatchWorld::OnProjectileExplosion(uint32_t projectile, const GPosQuat<float>& at) {
    if (mMatch != nullptr) mMatch->NotifyProjectileExplosion(projectile, at);
}

// Calling this twice for one entity gives the same key. With mNextKey at 5, the first call returns
// 5 and moves the counter to 6; the second finds the entry and returns 5 again. Key 0 means no
// entity, here and in the lookups below.
TMatchEntity CLevelMatchWorld::Adopt(CEntityImpl* entity) {
    if (entity == nullptr) return 0;
    const TMatchEntity known = KeyOf(entity);
    if (known != 0) return known;
    const TMatchEntity key = mNextKey++;
    mEntities[key] = entity;
    return key;
}

// Searches by pointer value and never reads the entity, so it can be asked about one that is being
// removed. The cost grows with the number of keys held.
TMatchEntity CLevelMatchWorld::KeyOf(const CEntityImpl* entity) const {
    if (entity == nullptr) return 0;
    for (const auto& entry : mEntities) {
        if (entry.second == entity) return entry.first;
    }
    return 0;
}

// Null for key 0, an unknown key or a forgotten one. The methods that take a key rely on this to
// ignore requests for entities that have gone.
CEntityImpl* CLevelMatchWorld::EntityOf(TMatchEntity key) const {
    auto found = mEntities.find(key);
    return found != mEntities.end() ? found->second : nullptr;
}

// Drops the key with its name and last read position, and returns it so the caller can tell the
// logic which one went; 0 means the entity had no key. Adopting the same entity later gives it a
// new key.
TMatchEntity CLevelMatchWorld::Forget(const CEntityImpl* entity) {
    const TMatchEntity key = KeyOf(entity);
    if (key != 0) {
        mEntities.erase(key);
        mPlayerNames.erase(key);
        mLastReads.erase(key);
    }
    return key;
}

// Only players made by CreatePlayerEntity have an entry in mPlayerNames. Entities that came in
// through Adopt fall back to their own entity name.
std::string CLevelMatchWorld::NameOf(TMatchEntity key, const CEntityImpl& entity) const {
    auto typed = mPlayerNames.find(key);
    return typed != mPlayerNames.end() ? typed->second : std::string(entity.mName.GetText());
}

// Null both without a lobby and for a lobby that holds no configuration, so callers have to check
// it, as OnMissionStart does.
CMatchConfig* CLevelMatchWorld::GetMatchConfig() { return mLobby != nullptr ? mLobby->mConfig : nullptr; }

CScoreBoard& CLevelMatchWorld::GetScoreBoard() { return mBoard; }

uint32_t CLevelMatchWorld::GetElapsedTicks() const { return mLevel.GetElapsedTicks(); }

uint32_t CLevelMatchWorld::GetClockMs() const { return krt::time::GetCurrentMili(); }

bool CLevelMatchWorld::IsLoading() const { return mLevel.Loading(); }

// Replaces whatever `out` held. Null areas are skipped, so an index into `out` need not match the
// index in the logic map's own list.
void CLevelMatchWorld::GetSpawnAreas(std::vector<GPosQuat<float>>& out) const {
    out.clear();
    std::vector<const TArea*> areas;
    mLevel.GetLogicMap().GetSpawnAreas(&areas);
    for (const TArea* area : areas) {
        if (area != nullptr) out.push_back(area->pose);
    }
}

bool CLevelMatchWorld::IsLineClear(const GVec3<float>& from, const GVec3<float>& to) const {
    TTraceRayParameters ray;
    ray.origin = from;
    // The ray carries the whole difference between the points, not a unit direction, so its length
    // is the distance to be tested. Entities are ignored, which keeps the players standing at
    // either end from blocking the line.
    ray.ray = to - from;
    ray.ignoreEntities = true;
    return !mLevel.GetRays().TraceRay(ray).hit;
}

TPlayerRules CLevelMatchWorld::GetPlayerRules() const { return PlayerRulesFrom(&mLevel.GetGameParams()); }

uint32_t CLevelMatchWorld::RandomUnsigned(uint32_t low, uint32_t high) {
    // An empty or reversed range returns `low` without drawing a number: for 3 and 3 the answer is
    // 3 and the level's logic generator does not advance.
    return low < high ? GR4::RandomUnsigned(mLevel.GetLogicRandom(), low, high) : low;
}

bool CLevelMatchWorld::IsIPad() const { return gIpadVersion; }

float CLevelMatchWorld::RandomReal(float low, float high) { return GR4::RandomReal(mLevel.GetLogicRandom(), low, high); }

// Builds the player in a fixed order: the factory makes the entity, the level adopts it, the
// weapon is selected, and then it becomes either the level's player or a network-driven one. Only
// a player that got through all of this receives a key. Key 0 is returned when there is no
// factory, the factory makes nothing, or the level refuses the entity.
TMatchEntity CLevelMatchWorld::CreatePlayerEntity(const TCreatePlayerInfo& record, const char* name, bool local) {
    CEntityFactory* factory = mLevel.GetEntityFactory();
    if (factory == nullptr) return 0;
    // The factory dresses the entity in the player's character (its range
    // is checked there); the selection never outlives this one entity.
    CCharacterLibrary* characters = CSingleton<CCharacterLibrary>::GetPointer();
    if (characters != nullptr) characters->mCurrentCharacter = record.character;
    // The chosen weapons and fresh grenades replace the template's as the
    // factory reads the weapons, before the visuals: their meshes and
    // animation tables come with the character's.
    TPlayerWeapons weapons;
    weapons.mPrimary = record.primary;
    weapons.mSecondary = record.secondary;
    CEntity made = factory->CreatePlayerEntity(TEntityName(name != nullptr ? name : ""),
                                               TEntityName(local ? kLocalTemplate : kRemoteTemplate), record.pose,
                                               weapons);
    // Cleared before the result is checked, so a failed creation doesn't leave this player's
    // character selected for the next entity.
    if (characters != nullptr) characters->mCurrentCharacter = -1;
    if (!made) return 0;
    // An entity the level refuses has no other holder at this point, so it is deleted here.
    if (!mLevel.AdoptEntity(made)) {
        made.Delete();
        return 0;
    }
    CEntityImpl* entity = made.GetImpl();
    CEntityState& state = entity->mState;
    // A slot number outside the weapon slots selects the first primary weapon instead.
    state.SelectWeapon(record.slot < uint32_t(eWeaponCount) ? int32_t(record.slot) : eWeaponPrimary0);
    // The animator plays the selected weapon's clips from the first tick.
    entity->UpdateWeaponAnimations(false);
    if (local) {
        mLevel.SetPlayer(made);
    } else {
        // A network controller the entity already has is kept. Any other controller, or none, is
        // replaced, because the feed and flag calls further down reach a remote player only
        // through this type.
        CNetPlayerController* controller = NetController(entity);
        if (controller == nullptr) {
            controller = new CNetPlayerController();
            entity->SetController(controller);
        }
        controller->InitPosition(record.pose);
        comGameSession& session = mLevel.GetEngine().GetGameSession();
        controller->ConfigureNetwork(record.session, session);
        controller->UpdateFromFlags(record.flags);
    }
    // The entity is new, so it takes the next number directly, without the search Adopt makes. The
    // counter is the same one, which keeps the two kinds of key apart.
    const TMatchEntity key = mNextKey++;
    mEntities[key] = entity;
    mPlayerNames[key] = name != nullptr ? name : "";
    MpLog("player \"%s\" at %.3f %.3f %.3f", mPlayerNames[key].c_str(), double(record.pose.mPos.x),
          double(record.pose.mPos.y), double(record.pose.mPos.z));
    return key;
}

// Takes a snapshot of the entity for the logic. An entity about to be destroyed still counts as
// found and is marked by removalPending; false means only that the key is unknown. Although const,
// it updates the last read kept for the key, from which the speed is worked out.
bool CLevelMatchWorld::GetEntity(TMatchEntity key, TMatchEntityInfo& out) const {
    CEntityImpl* entity = EntityOf(key);
    if (entity == nullptr) return false;
    const CEntityState& state = entity->mState;
    out = TMatchEntityInfo();
    out.id = entity->mId;
    out.pose = state.GetPhyPosQuat();
    out.life = state.GetLife();
    out.maxLife = state.GetMaxLife();
    out.floorHeight = state.GetPhy2Floor();
    out.removalPending = entity->mIntention.HasAction(eActionDestroy);
    out.name = NameOf(key, *entity);
    // Bit 1 is set while the player is crouched at all, and bit 4 is added below when the selected
    // weapon is in its second mode. A crouched player with such a weapon has flags 5.
    out.flags = uint8_t(state.GetCrouch() > 0.0f ? 1u : 0u);
    out.weapons[0] = TemplateOf(SceneWeapon(state.GetWeapon(eWeaponPrimary0).Get()));
    out.weapons[1] = TemplateOf(SceneWeapon(state.GetWeapon(eWeaponPrimary1).Get()));
    // Bounded by both counts, since the match's slot array and the entity's weapon slots are sized
    // separately.
    for (uint32_t slot = 0; slot < kMatchWeaponSlots && slot < uint32_t(eWeaponCount); ++slot) {
        out.held[slot] = TemplateOf(SceneWeapon(state.GetWeapon(int32_t(slot)).Get()));
    }
    // A negative current slot is reported as slot 0, because the field is unsigned. The weapon
    // fields below are filled only if a weapon is actually selected.
    out.selectedSlot = uint32_t(state.GetCurrentSlot() < 0 ? 0 : state.GetCurrentSlot());
    if (const CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon())) {
        out.selectedWeapon = weapon->mTemplateIndex;
        out.loaded = weapon->mLoadedBullets;
        out.spare = weapon->mSpareBullets;
        if (weapon->mSecondMode) out.flags |= 4u;
    }
    // Moving: it changed place since the tick it was read at before; later
    // reads in the same tick get the same speed.
    TLastRead& last = mLastReads[key];
    const uint32_t tick = mLevel.GetElapsedTicks();
    if (last.tick != tick) {
        const GVec3<float> step = out.pose.mPos - last.position;
        const float moved = std::sqrt(step.x * step.x + step.y * step.y + step.z * step.z);
        // A last tick of 0 means never read, so the first read gives speed 0 instead of the
        // distance from a default position. The speed is the distance since the previous read, not
        // divided by the ticks between: read at tick 40 at x 2.0 and next at tick 43 at x 2.3, it
        // is 0.3. A distance that isn't finite counts as 0.
        last.speed = last.tick != 0 && std::isfinite(moved) ? moved : 0.0f;
        last.tick = tick;
        last.position = out.pose.mPos;
    }
    out.speed = last.speed;
    return true;
}

// Changes only the id by which the level finds the entity. The map holds pointers, so the key
// stays the same.
void CLevelMatchWorld::SetEntityId(TMatchEntity key, uint32_t id) {
    if (CEntityImpl* entity = EntityOf(key)) CEntity(entity).SetId(id);
}

void CLevelMatchWorld::SetEntityLife(TMatchEntity key, float life) {
    if (CEntityImpl* entity = EntityOf(key)) entity->mState.SetLife(life);
}

// Only asks for the destruction. The key goes on finding the entity until Forget is called, and
// GetEntity reports it with removalPending set.
void CLevelMatchWorld::RemoveEntity(TMatchEntity key) {
    if (CEntityImpl* entity = EntityOf(key)) entity->mIntention.AddAction(eActionDestroy);
}

bool CLevelMatchWorld::IsNetPlayer(TMatchEntity key) const { return NetController(EntityOf(key)) != nullptr; }

void CLevelMatchWorld::SetNetPlayerGameId(TMatchEntity key, uint8_t gamePlayerId) {
    if (CNetPlayerController* controller = NetController(EntityOf(key))) controller->mGamePlayerId = gamePlayerId;
}

void CLevelMatchWorld::UpdateNetPlayerFromFlags(TMatchEntity key, uint8_t flags) {
    if (CNetPlayerController* controller = NetController(EntityOf(key))) controller->UpdateFromFlags(flags);
}

// Null for the local player as well as for unknown keys, since only entities under a network
// controller have a feed.
INetPlayerFeed* CLevelMatchWorld::GetNetPlayer(TMatchEntity key) { return NetController(EntityOf(key)); }

// Takes an entity id, not a key. A projectile already marked for destruction gives null, so it is
// fed no more updates.
INetProjectileFeed* CLevelMatchWorld::GetNetProjectile(uint32_t id) {
    CEntityImpl* entity = mLevel.GetEntities().Find(id);
    if (entity == nullptr || entity->mIntention.HasAction(eActionDestroy) || entity->mController == nullptr ||
        entity->mController->GetType() != eControllerNetProjectile) {
        return nullptr;
    }
    return static_cast<CNetProjectileController*>(entity->mController);
}

void CLevelMatchWorld::ApplyDamage(TMatchEntity victim, TMatchEntity attacker, const TDamageInfo& damage) {
    CEntityImpl* target = EntityOf(victim);
    // An amount that is NaN or infinite is dropped here, before it can reach the victim's life.
    if (target == nullptr || !std::isfinite(damage.amount)) return;
    CEntityImpl* from = EntityOf(attacker);
    const GVec3<float> source(damage.vector1[0], damage.vector1[1], damage.vector1[2]);
    const GVec3<float> impact(damage.vector2[0], damage.vector2[1], damage.vector2[2]);
    CWeapon* weapon = nullptr;
    if (CWeaponLibrary* weapons = mLevel.GetWeaponTable(); weapons != nullptr && damage.weapon < weapons->GetTemplateCount()) {
        // One weapon per template index is made on first use and kept, so the raw pointer handed
        // to AddDamage stays valid after this call. An index outside the table leaves the weapon
        // null and the damage is still applied.
        dtl::CRefPtr<CWeapon>& kept = mDamageWeapons[damage.weapon];
        if (!kept) kept = weapons->CreateWeapon(int32_t(damage.weapon));
        weapon = kept.Get();
    }
    // The attacker may have left before his hit arrives. The damage then goes in with attacker id
    // 0 and the network player type.
    target->mState.AddDamage(from != nullptr ? from->mId : 0u, from != nullptr ? int32_t(from->mType) : int32_t(eEntityNetworkPlayer),
                             damage.amount, source, impact, weapon, damage.headshot, true);
}

// Queues the change for the entity to carry out. A slot out of range is ignored here, unlike in
// CreatePlayerEntity, which falls back to the first primary weapon.
void CLevelMatchWorld::SelectWeaponSlot(TMatchEntity key, uint32_t slot) {
    CEntityImpl* entity = EntityOf(key);
    if (entity == nullptr || slot >= uint32_t(eWeaponCount)) return;
    TWeaponSet set;
    set.mSlotGiven = true;
    set.mValue = int32_t(slot);
    entity->mIntention.AddAction(eActionSetWeapon).mPayload = set;
}

void CLevelMatchWorld::Teleport(TMatchEntity key, const GVec3<float>& position) {
    if (CEntityImpl* entity = EntityOf(key)) entity->mIntention.AddAction(eActionTeleport).mPayload = position;
}

void CLevelMatchWorld::DisableControls(TMatchEntity key) {
    // The local player takes no more input; its controller stays, and so does
    // the corpse's of a player the match's last kill hit, which counts his
    // death when it ends.
    CEntityImpl* entity = EntityOf(key);
    // Only the level's own player is affected, and only while a player controller drives it; for
    // any other key the call does nothing. The type check guards the cast below.
    if (entity != nullptr && entity == mLevel.GetPlayerEntity() && entity->mController != nullptr &&
        entity->mController->GetType() == eControllerPlayer) {
        static_cast<CPlayerController*>(entity->mController)->mInput.SetControlEnabled(CPlayerInput::eControlAll, false);
    }
}

// 0 means there is no local player or he has no target.
uint32_t CLevelMatchWorld::GetLocalTargetId() const {
    const CEntityImpl* player = mLevel.GetPlayerEntity();
    if (player == nullptr) return 0;
    const CEntity target = player->mAwareness.GetTarget();
    return target ? target.GetImpl()->mId : 0u;
}

// Walks the level's whole entity list, so it affects only the pickups present at the time of the
// call.
void CLevelMatchWorld::EmptyPickupGrenades() {
    for (CEntityImpl* entity = mLevel.GetEntities().First(); entity != nullptr; entity = entity->mNext) {
        if (entity->mType == eEntityPickupItem) entity->mState.RemoveWeapon(eWeaponHandGrenade);
    }
}

bool CLevelMatchWorld::GetWeapon(int32_t index, TMatchWeapon& out) const {
    CWeaponLibrary* weapons = mLevel.GetWeaponTable();
    if (weapons == nullptr || index < 0 || uint32_t(index) >= weapons->GetTemplateCount()) return false;
    // The values are read from a weapon made for this call alone, as the library is asked here for
    // weapons and not for their templates. An index outside the table, or a weapon that can't be
    // made, returns false and leaves `out` as it was.
    dtl::CRefPtr<CWeapon> weapon = weapons->CreateWeapon(index);
    if (!weapon) return false;
    out = TMatchWeapon();
    out.weaponClass = weapon->mClass;
    out.capacity = weapon->mCartridgeCapacity;
    out.damage = std::max(weapon->mDamage, weapon->mDamagePlayer);
    out.headshotMultiplier = weapon->mHeadshotMultiplier;
    out.range = std::max(weapon->mMaxDistance, weapon->mMaxDistancePlayer);
    // The recharge, and the fire rate the player's controller keeps between
    // shots (its animations fire at that pace too: a burst's shot every
    // third frame).
    out.fireInterval = std::max<uint32_t>({1u, weapon->mFireInterval, weapon->mShotCooldown});
    out.speedFactor = weapon->mPlayerSpeedFactor;
    if (weapon->mProjectile.IsOk()) {
        // The projectile's data names the weapon that does its blast, and the name is turned into
        // a template index. The launch speed is given only for a direct trajectory and is 0
        // otherwise.
        out.blast = weapons->GetWeaponTemplateIndex(ReadStrId(weapon->mProjectile(TEntityName("weapon")), TEntityName()));
        out.launchSpeed = weapon->mDirectTrajectory ? weapon->mSpeed : 0.0f;
    }
    // Normal, iPad, headshot: the HUD shows the sprite, the death screen the file.
    std::vector<int32_t>& icons = mKillIcons[index];
    CHUD* hud = mLevel.GetWorldServices().mHud;
    if (icons.empty() && hud != nullptr) {
        for (const resFileId& picture : weapon->mKillPictures) icons.push_back(hud->Sprites().Register(picture, true, false));
    }
    for (uint32_t look = 0; look < 3; ++look) {
        const resFileId& picture = weapon->mKillPictures[look];
        out.pictures[look] = picture.IsEmpty() ? std::string() : std::string(picture.GetFullNameNoCopy());
        out.icons[look] = look < icons.size() ? icons[look] : -1;
    }
    return true;
}

// Finds any entity by id that isn't marked for destruction, whatever its type. IsEntityLive and
// RemoveEntityById depend on that, so the methods meant only for pickups check mType themselves.
CEntityImpl* CLevelMatchWorld::PickupEntity(uint32_t id) const {
    CEntityImpl* entity = mLevel.GetEntities().Find(id);
    if (entity == nullptr || entity->mIntention.HasAction(eActionDestroy)) return nullptr;
    return entity;
}

bool CLevelMatchWorld::GetPickup(uint32_t id, TMatchPickup& out) const {
    CEntityImpl* entity = PickupEntity(id);
    if (entity == nullptr || entity->mType != eEntityPickupItem) return false;
    out = TMatchPickup();
    const dtl::CRefPtr<IEntityPuppeteer> item = entity->GetPuppeteerByType(ePuppeteerItem);
    // A pickup without an item puppeteer has nothing that could switch it off, so it counts as
    // active.
    out.active = !item || static_cast<const CItemPuppeteer*>(item.Get())->mEnabled;
    const CWeapon* weapon = SceneWeapon(entity->mState.GetWeapon(eWeaponPrimary0).Get());
    out.weapon = TemplateOf(weapon);
    // The total for the first weapon alone: 30 loaded and 90 spare give 120. The array below keeps
    // the two numbers apart and adds the underslung weapon.
    if (weapon != nullptr) out.rounds = weapon->mLoadedBullets + weapon->mSpareBullets;
    out.pose = entity->mState.GetPhyPosQuat();
    const int32_t slots[2] = {eWeaponPrimary0, eWeaponUnderslung0};
    for (int held = 0; held < 2; ++held) {
        const CWeapon* carried = SceneWeapon(entity->mState.GetWeapon(slots[held]).Get());
        if (carried == nullptr) continue;
        out.weapons[held].weapon = carried->mTemplateIndex;
        // Held to the 16-bit limit rather than cut off: 70000 rounds become 65535, where a bare
        // cast would give 4464.
        out.weapons[held].loaded = uint16_t(std::min<uint32_t>(carried->mLoadedBullets, 0xFFFFu));
        out.weapons[held].spare = uint16_t(std::min<uint32_t>(carried->mSpareBullets, 0xFFFFu));
    }
    return true;
}

void CLevelMatchWorld::GetPickups(std::vector<uint32_t>& out) const {
    out.clear();
    for (CEntityImpl* entity = mLevel.GetEntities().First(); entity != nullptr; entity = entity->mNext) {
        if (entity->mType == eEntityPickupItem && !entity->mIntention.HasAction(eActionDestroy)) {
            out.push_back(entity->mId);
        }
    }
}

// Takes the player's key and the entity id passed to the factory for the dropped weapons. False
// means the key is unknown, there is no factory, or nothing was dropped.
bool CLevelMatchWorld::DropWeapons(TMatchEntity local, uint32_t id) {
    CEntityImpl* entity = EntityOf(local);
    if (entity == nullptr) return false;
    CEntityFactory* factory = mLevel.GetEntityFactory();
    return factory != nullptr && bool(factory->DropWeapons(CEntity(entity), true, int32_t(id)));
}

// Makes a pickup from a record in three steps: a bare entity the level adopts, the weapons with
// the record's rounds, and the object that shows the first weapon. False means that no pickup was
// left in the level.
bool CLevelMatchWorld::CreatePickup(const TPickupWeaponRecord& record, bool secondary) {
    CWeaponLibrary* weapons = mLevel.GetWeaponTable();
    CEntityFactory* factory = mLevel.GetEntityFactory();
    if (weapons == nullptr || factory == nullptr) return false;
    CEntity made = factory->CreateEntity(TEntityName("pickup_weapon"), TEntityName("pickup_weapon"), record.pose, nullptr);
    if (!made) return false;
    if (!mLevel.AdoptEntity(made)) {
        made.Delete();
        return false;
    }
    // The record's id replaces the entity's own, so that later calls naming this pickup by that
    // id, such as SetPickupRounds, find it.
    made.SetId(record.entity);
    CEntityState& state = made.GetState();
    // Empties the slots the template may have filled, leaving only the record's weapons.
    for (int32_t slot = 0; slot < eWeaponCount; ++slot) state.SetWeapon(slot, nullptr);
    dtl::CRefPtr<CWeapon> first = weapons->CreateWeapon(record.weapon);
    // The entity is already in the level by now, so a record whose weapon can't be made still
    // counts as created; the pickup then has empty slots and no weapon object.
    if (!first) return true;
    first->mLoadedBullets = record.rounds;
    first->mSpareBullets = record.spare;
    dtl::CRefPtr<CWeapon> second = secondary ? weapons->CreateWeapon(record.secondaryWeapon) : dtl::CRefPtr<CWeapon>();
    if (second) {
        second->mLoadedBullets = record.secondaryRounds;
        second->mSpareBullets = record.secondarySpare;
    }
    state.SetWeapon(eWeaponPrimary0, first.Get());
    // Without a second weapon this stores null and the underslung slot stays empty.
    state.SetWeapon(eWeaponUnderslung0, second.Get());
    state.SelectWeapon(eWeaponPrimary0);
    const gfxScnObj object = factory->CreateWeaponObject(*first, TEntityName("pickup_weapon"));
    if (!object.IsEmpty()) {
        object.GetFrame().SetPosRot(record.pose);
        state.SetGfxScnObj(eMeshCharacter, object);
        if (CFXManager* fx = mLevel.GetFX()) fx->AddBlinkingToObject(object);
    }
    state.SetVisible(true);
    return true;
}

// The four numbers are loaded and spare for the primary weapon, then loaded and spare for the
// underslung one. With 30, 90, 1, 4 the primary gets 30 and 90, the underslung 1 and 4. An empty
// slot skips its pair and doesn't shift the other.
void CLevelMatchWorld::SetPickupRounds(uint32_t id, const uint16_t rounds[4]) {
    CEntityImpl* entity = PickupEntity(id);
    if (entity == nullptr || entity->mType != eEntityPickupItem) return;
    const int32_t slots[2] = {eWeaponPrimary0, eWeaponUnderslung0};
    for (int held = 0; held < 2; ++held) {
        CWeapon* weapon = SceneWeapon(entity->mState.GetWeapon(slots[held]).Get());
        if (weapon == nullptr) continue;
        weapon->mLoadedBullets = rounds[2 * held];
        weapon->mSpareBullets = rounds[2 * held + 1];
    }
}

void CLevelMatchWorld::TakePickup(TMatchEntity taker, uint32_t pickup) {
    CEntityImpl* entity = EntityOf(taker);
    if (entity == nullptr) return;
    // The pickup has to be named first, because the call below takes no argument to say which one
    // is meant. It runs at once instead of waiting in the action queue.
    entity->mAwareness.SetPickupSourceId(int32_t(pickup));
    entity->ProcessActionPickupWeapon();
}

// Unlike GetPickup, it doesn't check the entity's type: anything live with this id gives a pose,
// and one without a projectile puppeteer gets zero velocity. On false both outputs keep their old
// values.
bool CLevelMatchWorld::GetProjectile(uint32_t id, GPosQuat<float>& pose, GVec3<float>& velocity) const {
    CEntityImpl* entity = mLevel.GetEntities().Find(id);
    if (entity == nullptr || entity->mIntention.HasAction(eActionDestroy)) return false;
    pose = entity->mState.GetPhyPosQuat();
    const dtl::CRefPtr<IEntityPuppeteer> flight = entity->GetPuppeteerByType(ePuppeteerProjectile);
    velocity = flight ? static_cast<const CProjectilePuppeteer*>(flight.Get())->mVelocity : GVec3<float>(0.0f, 0.0f, 0.0f);
    return true;
}

void CLevelMatchWorld::SetPickupActive(uint32_t id, bool active) {
    CEntityImpl* entity = PickupEntity(id);
    if (entity == nullptr || entity->mType != eEntityPickupItem) return;
    // At once, so that a second request in the same tick finds it taken; the
    // action keeps the puppeteer's next update in step.
    const dtl::CRefPtr<IEntityPuppeteer> item = entity->GetPuppeteerByType(ePuppeteerItem);
    if (item) static_cast<CItemPuppeteer*>(item.Get())->mEnabled = active;
    entity->mIntention.AddAction(eActionSetPickupEnabled).mPayload = active ? 1.0f : 0.0f;
}

// Refusals are delivered as well as grants, both as an action the taker handles on his own update.
// If the taker is gone, the answer is dropped.
void CLevelMatchWorld::PickupResult(TMatchEntity taker, uint32_t pickup, bool ammunitionOnly, bool granted) {
    CEntityImpl* entity = EntityOf(taker);
    if (entity == nullptr) return;
    TPickupWeaponQuery answer;
    answer.mGranted = granted;
    answer.mAmmoOnly = ammunitionOnly;
    answer.mPickupId = int32_t(pickup);
    entity->mIntention.AddAction(eActionPickupWeaponAnswer).mPayload = answer;
}

bool CLevelMatchWorld::IsEntityLive(uint32_t id) const { return PickupEntity(id) != nullptr; }

void CLevelMatchWorld::RemoveEntityById(uint32_t id) {
    if (CEntityImpl* entity = PickupEntity(id)) entity->mIntention.AddAction(eActionDestroy);
}

void CLevelMatchWorld::GrenadeReturnResult(TMatchEntity local, uint32_t grenade, bool granted) {
    CEntityImpl* entity = EntityOf(local);
    if (entity == nullptr) return;
    TReturnGrenadeQuery answer;
    answer.mGrenadeId = grenade;
    answer.mGranted = granted;
    entity->mIntention.AddAction(eActionReturnGrenadeAnswer).mPayload = answer;
}

bool CLevelMatchWorld::IsCharacter(int32_t index) const {
    return index >= 0 && size_t(index) < CSingleton<CCharacterLibrary>::Get().GetCharacters().size();
}

void CLevelMatchWorld::SetHUDInfo(const THUDMultiplayerInfo& info) {
    if (CHUD* hud = mLevel.GetWorldServices().mHud) hud->Match().SetInfo(info);
}

void CLevelMatchWorld::AddHUDPlayer(uint32_t entityId, const char* name, const GVec3<float>& position, bool friendly) {
    if (CHUD* hud = mLevel.GetWorldServices().mHud) hud->Match().AddPlayer(entityId, name, position, friendly);
}

void CLevelMatchWorld::RemoveHUDPlayer(uint32_t entityId) {
    if (CHUD* hud = mLevel.GetWorldServices().mHud) hud->Match().RemovePlayer(entityId);
}

void CLevelMatchWorld::UpdateHUDPlayer(uint32_t entityId, const GVec3<float>& position, const GVec3<float>& local,
                                       bool target) {
    if (CHUD* hud = mLevel.GetWorldServices().mHud) hud->Match().UpdatePlayer(entityId, position, local, target);
}

void CLevelMatchWorld::SetHUDPlayerVisible(uint32_t entityId, bool visible) {
    if (CHUD* hud = mLevel.GetWorldServices().mHud) hud->Match().SetPlayerVisible(entityId, visible);
}

void CLevelMatchWorld::AddHUDMessage(const char* text) {
    if (CHUD* hud = mLevel.GetWorldServices().mHud) {
        hud->Messages().Add(false, CHUD::TName(text), 150, CHUDMessages::eMessageInfo, 0);
    }
}

void CLevelMatchWorld::AddHUDKill(const char* killer, const char* victim, int32_t icon) {
    // A null or empty victim means the killer killed himself. The log then names him on both
    // sides, while the HUD gets an empty victim: killer "A" with no victim is logged as "A" > "A".
    const bool suicide = victim == nullptr || victim[0] == '\0';
    MpLog("kill \"%s\" > \"%s\"", killer, suicide ? killer : victim);
    if (CHUD* hud = mLevel.GetWorldServices().mHud) {
        hud->Match().AddKill(CHUD::TName(killer), CHUD::TName(suicide ? "" : victim), icon);
    }
}

void CLevelMatchWorld::ResetHUD() {
    if (CHUD* hud = mLevel.GetWorldServices().mHud) hud->Reset();
    // The respawned player's controller shows a fresh value too.
    if (CPlayerController* controller = PlayerControllerOf(mLevel.GetPlayerEntity())) controller->mHudState.ResetShown();
}

void CLevelMatchWorld::QueueAction(const char* action) {
    if (gui::CStateManager* states = mLevel.GetEngine().mStateManager) states->QueueAction(gui::CStateManager::TStr(action));
}

void CLevelMatchWorld::RaiseAction(const char* action) {
    if (gui::CStateManager* states = mLevel.GetEngine().mStateManager) states->RaiseAction(gui::CStateManager::TStr(action));
}

// Without settings the value is 0, which a caller can't tell from a stored 0.
float CLevelMatchWorld::GetSetting(const char* key) const {
    const gui::CSettings* settings = mLevel.GetEngine().mSettings;
    return settings != nullptr ? settings->GetTReal(gui::CSettings::TStr(key)) : 0.0f;
}

void CLevelMatchWorld::SetSetting(const char* key, float value) {
    if (gui::CSettings* settings = mLevel.GetEngine().mSettings) settings->SetTReal(gui::CSettings::TStr(key), value);
}

void CLevelMatchWorld::SetSettingText(const char* key, const char* text) {
    if (gui::CSettings* settings = mLevel.GetEngine().mSettings) settings->SetString(gui::CSettings::TStr(key), text);
}

std::string CLevelMatchWorld::Translate(const char* key) const {
    gui::CTranslate* translate = mLevel.GetEngine().mTranslate;
    const char* text = translate != nullptr ? translate->Translate(key) : nullptr;
    // A text that can't be translated shows as its own key. The key must not be null, since it
    // becomes the returned string.
    return text != nullptr ? text : key;
}

bool CLevelMatchWorld::ClearGodMode() {
    // Copied before the mode is switched off, so the caller learns whether it had been on.
    const bool was = mLevel.GetGameParams().mGodMode;
    mLevel.SetGodMode(false);
    return was;
}

void CLevelMatchWorld::OnMissionStart() {
    const CStatsProvider::TStr level(mLevel.GetName().GetText());
    const CMatchConfig* config = GetMatchConfig();
    // A match without a lobby configuration is reported with only its mode and level.
    if (config == nullptr) {
        CSingleton<CStatsProvider>::Get().OnMissionStart(eLoadMultiplayer, level);
        return;
    }
    // The match's start reports and the end report's online or local events
    // come from the lobby's configuration.
    CStatsProvider::TMatch match;
    // Bluetooth is what remains when the session is neither Wi-Fi nor Game Center; it isn't tested
    // for.
    match.mSession = config->IsSessionWifi()         ? CStatsProvider::TMatch::eWifi
                     : config->IsSessionGameCenter() ? CStatsProvider::TMatch::eOnline
                                                     : CStatsProvider::TMatch::eBluetooth;
    match.mTeam = config->IsTeamGame();
    match.mTimeLimitSeconds = int32_t(config->GetTimeLimitInSeconds());
    match.mKillsLimit = int32_t(config->GetKillsLimit());
    const krtNetInt64 me = config->GetMyPlayerId();
    // -1 stands for an unknown character while this device has no valid player id.
    match.mMyCharacter = me != comPlayerIdInvalid ? config->GetPlayerCharacter(me) : -1;
    CSingleton<CStatsProvider>::Get().OnMissionStart(eLoadMultiplayer, level, &match);
}

void CLevelMatchWorld::OnMPLevelEnd(int32_t winStatus) {
    // The provider takes an unsigned status, so negative ones are sent as 0; a plain cast would
    // turn -1 into 4294967295.
    CSingleton<CStatsProvider>::Get().OnMPLevelEnd(uint32_t(winStatus < 0 ? 0 : winStatus));
}

void CLevelMatchWorld::OnMPConnectionError() { CSingleton<CStatsProvider>::Get().OnMPConnectionError(); }

void CLevelMatchWorld::OnMPPlayerDeath(int32_t weaponClass, int32_t weapon) {
    CSingleton<CStatsProvider>::Get().OnMPPlayerDeath(weaponClass, uint32_t(weapon));
}

void CLevelMatchWorld::OnMPPlayerKill(int32_t weaponClass, int32_t weapon, bool headshot) {
    CSingleton<CStatsProvider>::Get().OnMPPlayerKill(weaponClass, weapon, headshot);
}

void CLevelMatchWorld::OnMPPlayerRespawn(int32_t weapon) { CSingleton<CStatsProvider>::Get().OnMPPlayerRespawn(weapon); }

void CLevelMatchWorld::OnMPPlayerPickedUpWeapon(int32_t weapon) {
    CSingleton<CStatsProvider>::Get().OnMPPlayerPickedUpWeapon(weapon);
}

void CLevelMatchWorld::LogRefusal(const char* line) { MpLog("%s", line); }

void CLevelMatchWorld::OnMatchEnded(bool forced) {
    const CScoreBoard& board = GetScoreBoard();
    // Positions on the board start at 1, so this is the leader, or null on an empty board, which
    // logs an empty winner name. The loop below goes on until the board has no line for a
    // position.
    const CScoreBoard::TScore* best = board.GetPlayerScoreByPos(1);
    MpLog("end of match: winner \"%s\"%s", best != nullptr ? best->name.GetText() : "", forced ? " (forced)" : "");
    for (uint32_t position = 1;; ++position) {
        const CScoreBoard::TScore* line = board.GetPlayerScoreByPos(position);
        if (line == nullptr) break;
        MpLog("score \"%s\" %u/%u", line->name.GetText(), line->kills, line->deaths);
    }
}

// The key must still be known when this runs: once Forget has dropped it, no position can be
// logged.
void CLevelMatchWorld::OnPlayerLeft(TMatchEntity key) { LogPosition(key); }

void CLevelMatchWorld::LogPosition(TMatchEntity key) {
    const CEntityImpl* entity = EntityOf(key);
    // Each key is logged at most once, as insert reports whether it was new. A player logged on
    // leaving is therefore not repeated at the end of the match, and ending it twice adds no
    // lines. The entity is checked first, so an unknown key isn't marked as logged.
    if (entity == nullptr || !mPositionLogged.insert(key).second) return;
    const GVec3<float> at = entity->mState.GetPhyPosQuat().mPos;
    MpLog("position \"%s\" %.3f %.3f %.3f", NameOf(key, *entity).c_str(), double(at.x), double(at.y), double(at.z));
}

void CLevelMatchWorld::LogPositions() {
    for (const auto& entry : mEntities) {
        const CEntityImpl* entity = entry.second;
        // Adopted projectiles share the map with the players, so the type picks out the players.
        // The pointers are read here, which is why removed entities have to be forgotten first.
        if (entity->mType == eEntityPlayer || entity->mType == eEntityNetworkPlayer) LogPosition(entry.first);
    }
}

}  // namespace GR4
}  // namespace vdl
