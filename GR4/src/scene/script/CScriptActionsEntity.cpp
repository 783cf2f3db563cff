/*
 * Teleports, kills and directs characters named by the mission script. Load keeps the names, and
 * Update looks them up in the level, so a character need not exist yet when the script is loaded.
 * Orders are queued on a character's intention, while a plain kill sets its life directly and
 * crouching goes through the player's controller. Teleport waits for its character; the other
 * actions pass over names they cannot find and complete at their first update.
 */
#include "scene/script/CScriptActionsEntity.h"

#include "entity/CEntity.h"
#include "entity/CEntityState.h"
#include "scene/controllers/CPlayerController.h"
#include "scene/script/IScriptLevel.h"
#include "utils/DataReaders.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/util/ResReaders.h"

namespace vdl {
namespace GR4 {
namespace {

using TStr = CScriptAction::TStr;

// The names of an array; none for any other value.
std::vector<TStr> ReadNames(const res::CResLock& list) {
    std::vector<TStr> names;
    if (list.Type() != res::eArray) {
        return names;
    }
    const uint32_t count = list.Size();
    names.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        names.push_back(ReadStrId(list[i], TStr()));
    }
    return names;
}

void KillOrRemove(const CEntity& entity, bool disappear) {
    // Disappearing queues a destroy request and leaves the life alone; otherwise the life drops to
    // zero at once and the entity is not asked to go.
    if (disappear) {
        entity.GetIntention().AddAction(eActionDestroy);
    } else {
        entity.GetState().SetLife(0.0f);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// teleport

bool CScriptAction_Teleport::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                  IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    mPosition = ReadVec3(dict(TStr("position")), GVec3<float>(0.0f, 0.0f, 0.0f));
    mCharacter = ReadStrId(dict(TStr("name")), TStr());
    // A nameless teleport is refused at load, because Update waits for as long as its character
    // cannot be found.
    return !mCharacter.IsEmpty();
}

void CScriptAction_Teleport::Update() {
    const CEntity character = GetLevel()->FindEntity(mCharacter);
    // The action stays active and looks again at each update, so it can be started before its
    // character has appeared.
    if (!character) {
        return;
    }
    character.GetIntention().AddAction(eActionTeleport).mPayload = mPosition;
    SetState(eCompleted);
}

void CScriptAction_Teleport::FastForward() {
    // The restore places the player and the ally itself.
    const CEntity character = GetLevel()->FindEntity(mCharacter);
    if (character && character.GetType() != eEntityPlayer && character.GetType() != eEntityAlly) {
        character.GetIntention().AddAction(eActionTeleport).mPayload = mPosition;
    }
    // Completes even when the character is missing; a skipped action must not wait as Update does.
    SetState(eCompleted);
}

// ---------------------------------------------------------------------------
// set_crouch

bool CScriptAction_SetCrouch::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                   IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    mCrouch = ReadBool(dict(TStr("crouch")), true);
    return true;
}

void CScriptAction_SetCrouch::Update() {
    // Without a local controller the order is dropped and the action completes all the same.
    if (CPlayerController* controller = GetLevel()->GetLocalPlayerController()) {
        controller->SetCrouch(mCrouch);
    }
    SetState(eCompleted);
}

// ---------------------------------------------------------------------------
// kill_entities

bool CScriptAction_KillEntities::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                      IScriptLevel& level) {
    const bool loaded = CScriptAction::Load(name, type, dict, level);
    if (loaded) {
        mCharacters = ReadNames(dict(TStr("entities")));
        const res::CResLock stages = dict(TStr("stages"));
        if (stages.Type() == res::eArray) {
            const uint32_t count = stages.Size();
            mStages.reserve(count);
            for (uint32_t i = 0; i < count; ++i) {
                mStages.push_back(ReadUint32(stages[i], 0u));
            }
        }
    }
    mDisappear = ReadBool(dict(TStr("disappear")), false);
    return loaded;
}

void CScriptAction_KillEntities::Update() {
    IScriptLevel& level = *GetLevel();
    for (const TStr& name : mCharacters) {
        if (const CEntity character = level.FindEntity(name)) {
            KillOrRemove(character, mDisappear);
        }
    }
    std::vector<CEntity> enemies;
    for (const uint32_t stage : mStages) {
        // The list is reused, and emptying it keeps the enemies of an earlier stage from being
        // handled again.
        enemies.clear();
        // Stage numbers past the signed range name no stage.
        if (stage > uint32_t(INT32_MAX) || !level.GetAliveEnemiesFromStage(int32_t(stage), &enemies)) {
            // The range test stands first, so the cast sees at most 2147483647; a stage of
            // 2147483648 is skipped without asking the level.
            continue;
        }
        // The loop runs over this action's own list, so killing or removing an enemy cannot
        // disturb the iteration.
        for (const CEntity& enemy : enemies) {
            KillOrRemove(enemy, mDisappear);
        }
    }
    SetState(eCompleted);
}

// ---------------------------------------------------------------------------
// focus_on_target

bool CScriptAction_FocusOnTarget::Load(const TStr& name, EScriptActionType type, const res::CResLock& dict,
                                       IScriptLevel& level) {
    if (!CScriptAction::Load(name, type, dict, level)) {
        return false;
    }
    mFocus.mTarget = ReadStrId(dict(TStr("target")), TStr());
    // A focus needs a target, and further down at least one character or spawn to receive it;
    // otherwise the load fails.
    if (mFocus.mTarget.IsEmpty()) {
        return false;
    }
    // -1 means that no time was given, and it stays when "time" is missing or is itself -1.
    mFocus.mValue = -1;
    const res::CResLock time = dict(TStr("time"));
    if (time.IsOk()) {
        const float seconds = ReadReal(time, -1.0f);
        // The marker is tested in seconds, before the conversion: multiplied by the tick rate, -1
        // would no longer be -1.
        if (seconds != -1.0f) {
            mFocus.mValue = IntFromReal(double(seconds * float(TICKS_PER_SECOND)), -1);
        }
    }
    mCharacters = ReadNames(dict(TStr("entities")));
    mSpawns = ReadNames(dict(TStr("spawns")));
    if (mCharacters.empty() && mSpawns.empty()) {
        return false;
    }
    const float distance = ReadReal(dict(TStr("target_player_dist")), -1.0f);
    // mTime carries the square of "target_player_dist": 5 is stored as 25. The marker has to be
    // sorted out first, since squaring -1 would turn "no distance" into a distance of 1.
    mFocus.mTime = distance != -1.0f ? distance * distance : -1.0f;
    return true;
}

void CScriptAction_FocusOnTarget::Update() {
    IScriptLevel& level = *GetLevel();
    // Characters get the order on their own intention, one by one, while spawns are passed to the
    // level by name with the same focus data.
    for (const TStr& name : mCharacters) {
        if (const CEntity character = level.FindEntity(name)) {
            character.GetIntention().AddAction(eActionFocusOnTarget).mPayload = mFocus;
        }
    }
    for (const TStr& spawn : mSpawns) {
        level.FocusSpawnOnTarget(spawn, mFocus);
    }
    SetState(eCompleted);
}

}  // namespace GR4
}  // namespace vdl
