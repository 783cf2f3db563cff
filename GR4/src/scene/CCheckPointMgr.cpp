/*
 * Keeps a level's checkpoint records and carries progress through the settings. Load reads the
 * records all or nothing. SetCurrentCheckPoint writes the id, level, dead enemies and carried
 * weapons to the settings; on a later start ChooseCheckPointToRestore picks an id and
 * RestoreCheckpoint puts the world back in two steps: first the record's own poses and stages,
 * then the killed list and weapons from the settings. The stored text and numbers are treated as
 * outside input, so they pass through range-checked conversions and name lookups before use.
 */
#include "scene/CCheckPointMgr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/CSingleton.h"
#include "core/GameLog.h"
#include "entity/CEntityImpl.h"
#include "entity/CEntityIntention.h"
#include "entity/CEntityState.h"
#include "scene/IEntityMaker.h"
#include "core/CGameEngine.h"
#include "scene/ISceneLevel.h"
#include "scene/CWorldServices.h"
#include "logic/CLogicMap.h"
#include "scene/CHUD.h"
#include "scene/CObjectivesMgr.h"
#include "scene/CVehicle.h"
#include "scene/CWeaponLibrary.h"
#include "scene/CWeapon.h"
#include "telemetry/Telemetry.h"
#include "utils/GameMath.h"
#include "progress/CStatsProvider.h"
#include "VdlExt/util/ResReaders.h"
#include "gui/CSettings.h"
#include "QXStdC/TextUtil.h"

namespace vdl {
namespace GR4 {

// Saving, restoring and logging all walk this table up to the row with a null name key, so that
// row must stay last.
const TWeaponToSave gWeaponsToSave[] = {
    {"checkpoint_weapon0", "checkpoint_weapon0_bullets", eWeaponPrimary0},
    {"checkpoint_weapon1", "checkpoint_weapon1_bullets", eWeaponPrimary1},
    {"checkpoint_weapon0special", "checkpoint_weapon0special_bullets", 3},
    {"checkpoint_weapon1special", "checkpoint_weapon1special_bullets", 8},
    {nullptr, nullptr, -1},
};

namespace {

using TName = CCheckPointMgr::TName;
using TKey = gui::CSettings::TStr;

constexpr int32_t kCheckPointEvent = 30027;

bool IsNumber(const res::CResLock& node) {
    return node.Type() == res::eUInt || node.Type() == res::eInt || node.Type() == res::eFloat;
}

// A record's number truncated to a signed value; false when it is missing,
// not a number, not finite or outside the 32-bit range.
bool ReadSigned(const res::CResLock& node, int32_t& out) {
    // Each of the three kinds fits a double exactly, so the range is tested before the cast. An
    // unsigned 3000000000 is refused rather than wrapped to a negative id, and -1.5 becomes -1.
    if (!IsNumber(node)) return false;
    const double value = node.Type() == res::eFloat ? double(node.AsFloat(0.0f))
                         : node.Type() == res::eInt ? double(node.AsInt(0))
                                                    : double(node.AsUnsigned(0));
    if (!std::isfinite(value) || value < -2147483648.0 || value > 2147483647.0) return false;
    out = int32_t(value);
    return true;
}

gui::CSettings* Settings(ISceneLevel& level) {
    CGameEngine& engine = level.GetEngine();
    return engine.mSettings;
}

// The settings key of the enemies dead when the checkpoint was reached: their
// names, one space between two. A restore removes them whatever their stage.
const char* const kKilledKey = "checkpoint_killed";

// Recording the dead and removing them share this test, so a name is stored only for an enemy that
// a restore would also agree to remove.
bool IsRemovableEnemy(const CEntityImpl& entity) {
    return entity.mType == eEntityEnemy && !entity.mState.IsScenery();
}

// The enemy goes, with the vehicle it was about to board.
void RemoveEnemy(ISceneLevel& level, CEntityImpl& entity) {
    // The names of a stored list can match an entity of another kind, such as a vehicle, so the
    // check is made here for both callers.
    if (!IsRemovableEnemy(entity)) return;
    entity.mIntention.AddAction(eActionDestroy);
    // Get gives null unless the enemy holds a boarding action. The vehicle is then looked up by
    // name and may be gone already; one without a vehicle definition is removed like one that does
    // not outlive its driver.
    if (const TPickupVehicleInfo* boarding = entity.mIntention.GetAction(eActionPickupVehicle).Get<TPickupVehicleInfo>()) {
        const CEntity vehicle = level.GetEntities().Find(boarding->mVehicle);
        // A vehicle its driver leaves on death stays in the level.
        const CVehicle* definition = SceneVehicle(vehicle ? vehicle.GetState().GetVehicle() : nullptr);
        if (vehicle && (definition == nullptr || !definition->mLeaveVehicleOnDeath)) {
            vehicle.GetIntention().AddAction(eActionDestroy);
        }
    }
}

// The dead's names, each once, in the order first met.
struct TKilledNames {
    // The vector keeps the order for writing the list back; the set only answers whether a name is
    // held, so adding stays cheap on a long list.
    std::vector<std::string> names;
    std::unordered_set<std::string> held;
    void Add(const std::string& name) {
        if (held.insert(name).second) names.push_back(name);
    }
};

// The names of a stored list (the user's file: any text).
TKilledNames KilledNames(const char* text) {
    TKilledNames killed;
    const size_t length = std::strlen(text);
    // As long as the whole text: a name is never cut.
    std::vector<char> name(length + 1);
    // Each call moves `at` past the token it copied, and the length left is worked out again from
    // there. Repeated names in the text collapse in Add.
    for (const char* at = text; QX::StdC::SplitTokenSeparated(at, length - size_t(at - text), ' ', name.data(),
                                                              name.size(), &at);) {
        killed.Add(name.data());
    }
    return killed;
}

const char* DifficultyName(int32_t difficulty) {
    switch (difficulty) {
        case 0:
            return "Easy";
        case 1:
            return "Medium";
        case 2:
            return "Hard";
        default:
            return "";
    }
}

std::string DescribeWeapons(const CEntityState& state) {
    std::string text;
    for (const TWeaponToSave* row = gWeaponsToSave; row->mNameKey != nullptr; ++row) {
        const dtl::CRefPtr<CWeapon> weapon = SceneWeapon(state.GetWeapon(row->mSlot));
        // A longer weapon name is cut by snprintf; the text goes only to the printed messages, so
        // nothing depends on it being whole.
        char part[96];
        if (weapon) {
            std::snprintf(part, sizeof(part), "%sslot %d %s %u+%u", text.empty() ? "" : ", ", row->mSlot,
                          weapon->mName.GetText(), weapon->mLoadedBullets, weapon->mSpareBullets);
        } else {
            std::snprintf(part, sizeof(part), "%sslot %d empty", text.empty() ? "" : ", ", row->mSlot);
        }
        text += part;
    }
    return text;
}

}  // namespace

// `negative` also answers for NaN and infinities, so a caller picks its own "not set" value: -1
// for a checkpoint, 0 for a level. 2.9 gives 2.
int32_t SettingToIndex(float value, int32_t negative) {
    if (!std::isfinite(value) || value < 0.0f) return negative;
    if (value >= 2147483647.0f) return 2147483647;
    return int32_t(value);
}

uint32_t SettingToCount(float value) {
    if (!std::isfinite(value) || value < 0.0f) return 0;
    // As a float this limit is 2^32, so a smaller value fits the unsigned cast.
    if (value >= 4294967295.0f) return 4294967295u;
    return uint32_t(value);
}

// ---------------------------------------------------------------- records

bool CCheckPointMgr::TCheckPoint::LoadPosQuat(const res::CResLock& node, const CLogicMap& map,
                                              GPosQuat<float>& pose) {
    // A pose comes in two forms: the name of a checkpoint area on the logic map, whose pose is
    // copied, or a dictionary with its own position and rotation. An unknown area fails the
    // record, while a missing position or rotation takes the origin or no turn.
    if (node.Type() == res::eId) {
        const TArea* area = map.FindArea(ReadStrId(node, TName()), AREA_CHECKPOINT);
        if (area == nullptr) return false;
        pose = area->pose;
        return true;
    }
    if (node.Type() != res::eDict) return false;
    pose.mPos = ReadVec3(node(TName("position")), GVec3<float>(0.0f, 0.0f, 0.0f));
    pose.mQuat = ReadQuat(node(TName("rotation")), numeric::TQuaternion<float>(0.0f, 0.0f, 0.0f, 1.0f));
    const GVec3<float>& p = pose.mPos;
    const numeric::TQuaternion<float>& q = pose.mQuat;
    // A NaN or infinity here would spread into the teleport, the heading and the new vehicle's
    // pose, so the record is refused instead.
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(q.x) &&
           std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// On failure the record may be half filled; the manager's Load drops it.
bool CCheckPointMgr::TCheckPoint::Load(const res::CResLock& record, const CLogicMap& map) {
    if (record.Type() != res::eDict) return false;
    if (!ReadSigned(record(TName("checkpoint")), mId) || !ReadSigned(record(TName("stage")), mStage)) return false;
    if (!LoadPosQuat(record(TName("player")), map, mPlayer)) return false;
    mPlayerVehicle = ReadStrId(record(TName("player_vehicle")), TName());
    // The ally is optional, but one that is given and cannot be read fails the record.
    const res::CResLock ally = record(TName("ally"));
    if (ally.IsOk()) {
        if (!LoadPosQuat(ally, map, mAlly)) return false;
        mHasAlly = true;
    }
    return true;
}

void CCheckPointMgr::TCheckPoint::Restore(ISceneLevel& level) const {
    // Enemies of the stages already played, and the vehicles they were
    // about to board.
    for (CEntityImpl* entity = level.GetEntities().First(); entity != nullptr; entity = entity->mNext) {
        // An enemy of no stage (-1) belongs to none already played.
        if (entity->mStage >= 0 && entity->mStage < mStage) RemoveEnemy(level, *entity);
    }
    if (CEntityImpl* player = level.GetPlayerEntity()) {
        const float yaw = Quat2Yaw(mPlayer.mQuat);
        bool seated = false;
        if (!mPlayerVehicle.IsEmpty()) {
            const CEntity old = level.GetEntities().Find(mPlayerVehicle);
            IEntityMaker* factory = level.GetEntityMaker();
            if (old && factory != nullptr) {
                // The player's vehicle is not moved but replaced: the old one is told to go, and a
                // new one with the same name and template is made at the checkpoint.
                old.GetIntention().AddAction(eActionDestroy);
                // The vehicle gets a quarter turn on top of the record's rotation, while the
                // player's heading uses that rotation unturned.
                const GPosQuat<float> pose(mPlayer.mPos, mPlayer.mQuat * Yaw2Quat(float(M_PI) / 2.0f));
                const CEntity fresh = factory->CreateEntity(mPlayerVehicle, old.GetTemplateName(), pose, nullptr);
                if (fresh) {
                    level.AddEntity(fresh.GetImpl());
                    TPickupVehicleInfo boarding;
                    boarding.mVehicle = mPlayerVehicle;
                    // Old and new vehicle share the name until the old one is gone, so the id
                    // tells which of them to board.
                    boarding.mVehicleId = fresh.GetId();
                    boarding.mStart = true;
                    player->mIntention.AddAction(eActionPickupVehicle).mPayload = boarding;
                    seated = true;
                }
            }
        }
        // The teleport also covers a vehicle that was not found or could not be made, so the
        // player reaches the checkpoint on foot.
        if (!seated) player->mIntention.AddAction(eActionTeleport).mPayload = mPlayer.mPos;
        player->mState.SetHeading(yaw);
        if (player->mController != nullptr) player->mController->ResetYaw();
        // The controller's tick at once: the player starts the level seated,
        // facing the checkpoint's heading.
        if (seated && player->mController != nullptr) {
            // This comes after the boarding action and the heading are set, because the controller
            // works from the intention as it stands now.
            player->mController->UpdateIntention(player->mAwareness, player->mIntention);
        }
        player->UpdateVisuals();
    }
    if (CEntityImpl* ally = level.GetAllyEntity()) {
        ally->mIntention.AddAction(eActionTeleport).mPayload = mAlly.mPos;
        ally->mState.SetHeading(Quat2Yaw(mAlly.mQuat));
        ally->mIntention.AddAction(eActionSetPhysicsMode).mPayload = uint32_t(1);
        ally->UpdatePhysics();
        ally->UpdateVisuals();
    }
    CSpawnManager* spawns = level.GetWorldServices().mSpawns;
    if (spawns != nullptr && level.AreSpawnsLoaded()) {
        // Only stages the spawn manager has: the record's stage is outside
        // input and bounds nothing.
        const int32_t stages = spawns->GetStageCount();
        // With 4 stages in the manager, a record of stage 9 finishes the spawns of stages 0 to 3
        // and one of stage 2 those of stages 0 and 1. A negative stage finishes none.
        const int32_t last = mStage < stages ? mStage : stages;
        for (int32_t stage = 0; stage < last; ++stage) {
            const int32_t spawn = spawns->FindStageSpawn(stage);
            if (spawn != -1) spawns->FinishSpawn(spawn);
        }
    }
    level.RequestScriptRestore(mId);
    if (CObjectivesMgr* objectives = level.GetWorldServices().mObjectives) objectives->SetPendingCheckPoint(mId);
}

// ---------------------------------------------------------------- manager

bool CCheckPointMgr::Load(const res::CResLock& array, const CLogicMap& map) {
    // The old records go first, so after any failure the manager is empty and not loaded, never
    // left with part of a list.
    mLoaded = false;
    mCheckPoints.clear();
    if (array.Type() != res::eArray) return false;
    for (uint32_t i = 0; i < array.Size(); ++i) {
        mCheckPoints.emplace_back();
        if (!mCheckPoints.back().Load(array[i], map)) {
            mCheckPoints.pop_back();
            mCheckPoints.clear();
            return false;
        }
    }
    // Checkpoint 0 is required because it is the start that ChooseCheckPointToRestore falls back
    // to.
    if (mCheckPoints.empty() || FindCheckPoint(0) == nullptr) {
        mCheckPoints.clear();
        return false;
    }
    mLoaded = true;
    return true;
}

// The first record wins when two share an id. The pointer leads into the vector and lasts only
// until the next Load.
const CCheckPointMgr::TCheckPoint* CCheckPointMgr::FindCheckPoint(int32_t id) const {
    for (const TCheckPoint& checkpoint : mCheckPoints) {
        if (checkpoint.mId == id) return &checkpoint;
    }
    return nullptr;
}

void CCheckPointMgr::SetCurrentCheckPoint(int32_t id, ISceneLevel& level, bool show) {
    // An id the level lacks leaves the settings, the HUD and the statistics untouched.
    if (FindCheckPoint(id) == nullptr) return;
    gui::CSettings* settings = Settings(level);
    if (settings == nullptr) return;
    const int32_t currentLevel = SettingToIndex(settings->GetTReal(TKey("current_level")), 0);
    const int32_t currentSublevel = SettingToIndex(settings->GetTReal(TKey("current_sublevel")), 0);
    // Read before the settings are overwritten below; both the killed list and the HUD notice
    // depend on the old value.
    const int32_t previous = SettingToIndex(settings->GetTReal(TKey("checkpoint")), -1);
    // The dead of the level's earlier checkpoints stay on its list: the
    // restored level records its checkpoint again before their removal,
    // and a corpse may be gone by the next one.
    const bool sameLevel = previous > 0 &&
                           SettingToIndex(settings->GetTReal(TKey("checkpoint_level")), 0) == currentLevel &&
                           SettingToIndex(settings->GetTReal(TKey("checkpoint_sublevel")), 0) == currentSublevel;
    // Checkpoint 0 or another level starts with an empty list. Otherwise the stored names are
    // carried on: with "a b" stored and b and c dead now, the new list is "a b c".
    TKilledNames killed =
        id != 0 && sameLevel && settings->Has(TKey(kKilledKey)) ? KilledNames(settings->GetString(TKey(kKilledKey)))
                                                                : TKilledNames();
    if (id != 0) {
        for (const CEntityImpl* entity = level.GetEntities().First(); entity != nullptr; entity = entity->mNext) {
            const std::string name = entity->mName.GetText();
            // A name with a space would come back as two names when the list is split, so it is
            // left out, as is an enemy without a name.
            if (IsRemovableEnemy(*entity) && entity->mState.GetLife() <= 0.0f && !name.empty() &&
                name.find(' ') == std::string::npos) {
                killed.Add(name);
            }
        }
    }
    std::string list;
    for (const std::string& name : killed.names) list += (list.empty() ? "" : " ") + name;
    // Written even when no one is dead, so that the list of another level or an earlier run does
    // not survive.
    settings->SetString(TKey(kKilledKey), list.c_str());
    settings->SetTReal(TKey("checkpoint"), float(id));
    settings->SetTReal(TKey("checkpoint_level"), float(currentLevel));
    settings->SetTReal(TKey("checkpoint_sublevel"), float(currentSublevel));
    // Recording the checkpoint that is already stored, as happens after a restore, shows no
    // notice.
    if (show && id != 0 && id != previous) {
        if (CHUD* hud = level.GetWorldServices().mHud) hud->PlayerFace().CheckPointReached();
    }
    const int32_t difficulty = SettingToIndex(settings->GetTReal(TKey("difficulty")), -1);
    LogQXServer(kCheckPointEvent, eQXKeyName, level.GetName().GetText(), eQXKeyName, DifficultyName(difficulty));
    if (CEntityImpl* player = level.GetPlayerEntity()) {
        const bool driving = player->mState.IsInVehicle();
        // This flag tells RestoreCheckpoint whether to use the weapon keys. While driving they are
        // not written and keep older values, which the restore then ignores.
        settings->SetTReal(TKey("checkpoint_on_vehicle"), driving ? 1.0f : 0.0f);
        if (!driving) {
            for (const TWeaponToSave* row = gWeaponsToSave; row->mNameKey != nullptr; ++row) {
                const dtl::CRefPtr<CWeapon> weapon = SceneWeapon(player->mState.GetWeapon(row->mSlot));
                settings->SetString(TKey(row->mNameKey), weapon ? weapon->mName.GetText() : "");
                // Loaded and spare rounds are stored as one sum: 20 loaded and 70 spare give 90.
                // Each is made a float before adding, so the sum cannot wrap as an unsigned one
                // could.
                settings->SetTReal(TKey(row->mRoundsKey),
                                   weapon ? float(weapon->mLoadedBullets) + float(weapon->mSpareBullets) : 0.0f);
            }
        }
        std::printf("checkpoint %d reached at tick %u%s%s\n", id, level.GetElapsedTicks(), driving ? " in a vehicle" : ": ",
                    driving ? "" : DescribeWeapons(player->mState).c_str());
    } else {
        std::printf("checkpoint %d reached at tick %u\n", id, level.GetElapsedTicks());
    }
    GameLog("checkpoint %d reached", id);
    if (CStatsProvider* stats = CSingleton<CStatsProvider>::GetPointer()) stats->OnCheckPointReached(id);
}

// The record is restored for any known id, but the settings are used only for a nonzero one:
// checkpoint 0 is the start of the level, with no dead and no carried weapons to bring back.
void CCheckPointMgr::RestoreCheckpoint(int32_t id, ISceneLevel& level) {
    const TCheckPoint* checkpoint = FindCheckPoint(id);
    if (checkpoint == nullptr) return;
    checkpoint->Restore(level);
    CEntityImpl* player = level.GetPlayerEntity();
    gui::CSettings* settings = Settings(level);
    if (player == nullptr || id == 0 || settings == nullptr) return;
    // The list belongs to the checkpoint stored beside it, so it is skipped when another id is
    // restored, for instance one given by the level file.
    if (SettingToIndex(settings->GetTReal(TKey("checkpoint")), -1) == id && settings->Has(TKey(kKilledKey))) {
        for (const std::string& name : KilledNames(settings->GetString(TKey(kKilledKey))).names) {
            // Restore has dealt with the stages before the record's; this also removes the dead of
            // its own and later stages. A name that finds no entity is passed over.
            if (CEntityImpl* enemy = level.GetEntities().Find(TEntityName(name.c_str())).GetImpl()) RemoveEnemy(level, *enemy);
        }
    }
    if (settings->GetTReal(TKey("checkpoint_on_vehicle")) != 0.0f) return;
    const CWeaponLibrary* library = level.GetWeaponTable();
    bool applied = false;
    for (const TWeaponToSave* row = gWeaponsToSave; row->mNameKey != nullptr; ++row) {
        // A missing key leaves the slot as the level gave it, unlike a stored empty name, which
        // clears the slot just below.
        if (!settings->Has(TKey(row->mNameKey))) continue;
        const char* name = settings->GetString(TKey(row->mNameKey));
        if (name[0] == 0) {
            player->mState.SetWeapon(row->mSlot, nullptr);
            applied = true;
            continue;
        }
        // A name the weapons table lacks leaves the slot as it was.
        dtl::CRefPtr<CWeapon> weapon = library != nullptr ? library->CreateWeapon(TEntityName(name)) : nullptr;
        if (!weapon) continue;
        const uint32_t rounds = SettingToCount(settings->GetTReal(TKey(row->mRoundsKey)));
        const uint32_t magazine = weapon->mCartridgeCapacity;
        // A full magazine whatever was stored; the rest in reserve.
        weapon->mLoadedBullets = magazine;
        // With a magazine of 30, 100 stored rounds become 30 loaded and 70 spare, and 10 become 30
        // and 0. The comparison comes first because the unsigned difference would wrap to a huge
        // reserve.
        weapon->mSpareBullets = rounds > magazine ? rounds - magazine : 0u;
        player->mState.SetWeapon(row->mSlot, weapon.Get());
        applied = true;
    }
    // Selecting a weapon and loading the meshes wait until every slot is final, and are left out
    // when no slot was changed.
    if (applied) {
        TWeaponSet select;
        select.mSlotGiven = true;
        select.mValue = 0;
        player->mIntention.AddAction(eActionSetWeapon).mPayload = select;
        if (IEntityMaker* factory = level.GetEntityMaker()) factory->LoadWeaponMeshes(CEntity(player));
    }
    std::printf("checkpoint %d restored: %s\n", id, DescribeWeapons(player->mState).c_str());
}

int32_t CCheckPointMgr::ChooseCheckPointToRestore(int32_t levelFileCheckPoint, ISceneLevel& level) {
    // A checkpoint named by the level file wins over the stored one; -1 means the file names none.
    if (levelFileCheckPoint != -1) return levelFileCheckPoint;
    gui::CSettings* settings = Settings(level);
    if (settings == nullptr) return 0;
    const int32_t stored = SettingToIndex(settings->GetTReal(TKey("checkpoint")), -1);
    const bool sameLevel =
        SettingToIndex(settings->GetTReal(TKey("checkpoint_level")), 0) ==
            SettingToIndex(settings->GetTReal(TKey("current_level")), 0) &&
        SettingToIndex(settings->GetTReal(TKey("checkpoint_sublevel")), 0) ==
            SettingToIndex(settings->GetTReal(TKey("current_sublevel")), 0);
    // The stored id is not looked up here; RestoreCheckpoint does nothing for an id the level does
    // not have.
    if (stored != -1 && sameLevel) return stored;
    // Nothing stored fits this level, so its start is recorded as the current checkpoint, without
    // a HUD notice. That ties the settings to this level and empties the killed list.
    SetCurrentCheckPoint(0, level, false);
    return 0;
}

}  // namespace GR4
}  // namespace vdl
