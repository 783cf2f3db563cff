/*
 * Carries out what the mission script asks for by passing each request on to the level, its engine
 * or its world services. Init starts the script manager with this object as its host, and the
 * running script then calls back through the overrides here. Services are looked up through the
 * level at each call; only the state manager that holds the message box's answer triggers is
 * remembered. Many requests print a line with the elapsed tick, so a run can be followed in the
 * log.
 */
#include "level/CLevelScriptHost.h"

#include <cstdio>

#include "core/CSingleton.h"
#include "entity/CEntityImpl.h"
#include "entity/CEntityState.h"
#include "core/CGameEngine.h"
#include "level/CLevelAreaEffects.h"
#include "logic/CLogicMap.h"
#include "scene/CCheckPointMgr.h"
#include "scene/CWorldServices.h"
#include "scene/IEntityMaker.h"
#include "scene/ISceneLevel.h"
#include "scene/CHUD.h"
#include "progress/CStatsProvider.h"
#include "gui/CSettings.h"
#include "gui/CStateManager.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"

namespace vdl {
namespace GR4 {

bool CLevelScriptHost::Init(const resFileId& file) {
    res::CResManager* resources = mLevel.GetResManager();
    if (resources == nullptr) {
        // With no resource manager there is nothing to load from. Ending the manager keeps a
        // script of an earlier Init from running on, as the level's tick updates only an
        // initialised manager.
        mScripts.End();
        return false;
    }
    const res::CResRef ref = res::CResIdQNT<res::CBinRes>(file, resources).Load();
    const bool ok = mScripts.Init(this, res::CResLock(ref));
    std::printf("script %s: %s\n", file.GetFullNameNoCopy(), ok ? "running" : "refused");
    return ok;
}

ISceneLevel* CLevelScriptHost::GetSceneLevel() const { return &mLevel; }

uint32_t CLevelScriptHost::GetElapsedTicks() const { return mLevel.GetElapsedTicks(); }

float CLevelScriptHost::GetSettingReal(const TStr& key) const {
    gui::CSettings* settings = mLevel.GetEngine().mSettings;
    return settings != nullptr ? settings->GetTReal(key) : 0.0f;
}

void CLevelScriptHost::SetSettingReal(const TStr& key, float value) {
    if (gui::CSettings* settings = mLevel.GetEngine().mSettings) {
        settings->SetTReal(key, value);
        std::printf("script: setting %s = %g at tick %u\n", key.GetText(), double(value), GetElapsedTicks());
    }
}

// Goes through the engine and not straight into the settings as SetSettingReal does, because the
// engine is what ReleaseSetting later asks to lift the hold.
void CLevelScriptHost::HoldSetting(const TStr& key, float value) {
    mLevel.GetEngine().HoldSetting(key.GetText(), value);
    std::printf("script: setting %s held at %g at tick %u\n", key.GetText(), double(value), GetElapsedTicks());
}

void CLevelScriptHost::ReleaseSetting(const TStr& key) {
    mLevel.GetEngine().ReleaseSetting(key.GetText());
    // Read after the release, so the line shows the value now in force, or 0 without settings.
    std::printf("script: setting %s back to %g at tick %u\n", key.GetText(), double(GetSettingReal(key)),
                GetElapsedTicks());
}

void CLevelScriptHost::UpdateFromSettings() { mSettings.UpdateFromSettings(); }

// BulletsLeft counts the loaded rounds too, so they are taken off for the spare: 90 left with 30
// loaded gives a magazine of 30 and a spare of 60. Without a valid player the result is false and
// both outputs keep their old values.
bool CLevelScriptHost::GetPlayerBullets(uint32_t* magazine, uint32_t* spare) const {
    const CEntity player(mLevel.GetPlayerEntity());
    if (!player.IsValid()) {
        return false;
    }
    const CEntityState& state = player.GetState();
    *magazine = state.GetLoadedBullets();
    *spare = state.BulletsLeft() - state.GetLoadedBullets();
    return true;
}

void CLevelScriptHost::OnScriptActionCompleted(const CScriptAction& action) {
    std::printf("script: action %s completed at tick %u\n", action.GetName().GetText(), GetElapsedTicks());
}

void CLevelScriptHost::OnVoiceLinePlayed(const char* file) {
    std::printf("script: voice line %s played at tick %u\n", file, GetElapsedTicks());
}

void CLevelScriptHost::QueueGuiAction(const char* action) {
    std::printf("script: GUI action %s queued at tick %u\n", action, GetElapsedTicks());
    if (gui::CStateManager* states = mLevel.GetEngine().mStateManager) {
        states->QueueAction(gui::CStateManager::TStr(action));
    }
}

void CLevelScriptHost::OnMissionVictory() {
    CSingleton<CStatsProvider>::Get().OnMissionVictory(GetElapsedTicks());
    // The Victory pop-up tells the mission's end: the objectives panel goes,
    // leaving its place to the notices the victory brings.
    if (CHUD* hud = mLevel.GetWorldServices().mHud) hud->Messages().ClearObjectives();
}

void CLevelScriptHost::OnMissionFailed() { mLevel.GameOver(); }

bool CLevelScriptHost::SetCurrentCheckPoint(int32_t checkpoint, bool notify) {
    CCheckPointMgr* checkpoints = mLevel.GetWorldServices().mCheckpoints;
    if (checkpoints == nullptr || !checkpoints->IsLoaded()) {
        return false;
    }
    // Written through the reference to the level's own record, and before the manager runs, so
    // whatever the manager does with the level already finds the new number. A refusal above
    // leaves the record as it was.
    mLastCheckPoint = checkpoint;
    checkpoints->SetCurrentCheckPoint(checkpoint, mLevel, notify);
    return true;
}

CEntity CLevelScriptHost::FindEntity(const TStr& name) const { return mLevel.GetEntities().Find(name); }

CEntity CLevelScriptHost::GetPlayerEntity() const { return CEntity(mLevel.GetPlayerEntity()); }

CEntity CLevelScriptHost::GetAllyEntity() const { return CEntity(mLevel.GetAllyEntity()); }

CEntity CLevelScriptHost::FindEnemyInArea(const TStr& area) const { return mLevel.GetEntities().FindEnemyInArea(area); }

bool CLevelScriptHost::GetAliveEnemiesFromStage(int32_t stage, std::vector<CEntity>* out) const {
    return mLevel.GetEntities().GetAliveEnemiesFromStage(stage, out);
}

const TPath* CLevelScriptHost::FindPath(const TStr& name, EPathType kind) const {
    return mLevel.GetLogicMap().FindPath(name, kind);
}

void CLevelScriptHost::FocusSpawnOnTarget(const TStr& spawn, const TFocusOnTarget& focus) {
    if (CSpawnManager* spawns = mLevel.GetWorldServices().mSpawns) {
        spawns->FocusOnTarget(spawn, focus);
    }
}

// The level names its HUD in its services from its Init on, before any script runs.
CHUD& CLevelScriptHost::GetHud() const { return *mLevel.GetWorldServices().mHud; }

CFXManager* CLevelScriptHost::GetFXManager() const { return mLevel.GetFX(); }

CLogicMap* CLevelScriptHost::GetLogicMap() const { return &mLevel.GetLogicMap(); }

bool CLevelScriptHost::EnableFXTrigger(const TStr& name, bool enable) {
    return mAreaEffects.EnableTriggers(mLevel.GetLogicMap(), name, enable);
}

CWeaponLibrary* CLevelScriptHost::GetWeaponTable() const { return mLevel.GetWeaponTable(); }

CEntity CLevelScriptHost::CreateEntity(const TStr& name, const TStr& templateName, const GPosQuat<float>& pose) {
    IEntityMaker* maker = mLevel.GetEntityMaker();
    CEntity entity = maker != nullptr ? maker->CreateEntity(name, templateName, pose, nullptr) : CEntity();
    // A made entity joins the level only once it is adopted. One the level refuses is deleted
    // here, and the caller gets an empty handle, the same as when there is no maker.
    if (entity && !mLevel.AdoptEntity(entity)) {
        entity.Delete();
        return CEntity();
    }
    return entity;
}

void CLevelScriptHost::SetSettingString(const TStr& key, const char* text) {
    if (gui::CSettings* settings = mLevel.GetEngine().mSettings) {
        settings->SetString(key, text);
    }
}

CLevelScriptHost::~CLevelScriptHost() {
    // The triggers hold a pointer to this host, so leaving them bound would let a later button
    // press call into a destroyed object. They are removed from the manager they were added to,
    // which must therefore still exist here.
    if (mAnswerStates != nullptr) {
        mAnswerStates->RemoveTrigger(gui::CStateManager::TStr("MsgBoxYes"));
        mAnswerStates->RemoveTrigger(gui::CStateManager::TStr("MsgBoxNo"));
    }
}

void CLevelScriptHost::AnswerMsgBox(float answer) {
    // The answer is stored before the closing action is queued, so whatever reacts to that action
    // reads the new result.
    SetSettingReal(TStr("msgbox_result"), answer);
    if (mAnswerStates != nullptr) {
        mAnswerStates->QueueAction(gui::CStateManager::TStr("MsgBox_Answered"));
    }
}

bool CLevelScriptHost::RaiseGuiAction(const char* action) {
    gui::CStateManager* states = mLevel.GetEngine().mStateManager;
    // Bound before the action is raised, so the buttons have their triggers by the time the box
    // can show. mAnswerStates stays set until the destructor, so a second msgbox adds no
    // duplicates.
    if (states != nullptr && mAnswerStates == nullptr && TStr(action) == TStr("msgbox")) {
        mAnswerStates = states;
        states->AddTrigger(gui::CStateManager::TStr("MsgBoxYes"),
                           gui::CStateManager::TTrigger(this, &CLevelScriptHost::AnswerMsgBoxYes));
        states->AddTrigger(gui::CStateManager::TStr("MsgBoxNo"),
                           gui::CStateManager::TTrigger(this, &CLevelScriptHost::AnswerMsgBoxNo));
    }
    // False without a state manager or when it does not take the action; only a taken action is
    // logged.
    const bool taken = states != nullptr && states->RaiseAction(gui::CStateManager::TStr(action));
    if (taken) {
        std::printf("script: GUI action %s raised at tick %u\n", action, GetElapsedTicks());
    }
    return taken;
}

}  // namespace GR4
}  // namespace vdl
