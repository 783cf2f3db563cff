// The level's mission script: its script manager and what the script's
// actions reach of the level and the game through it (GUI settings, the
// player's bullets, the GUI state machine, the checkpoints and game mode).
#pragma once

#include <cstdint>

#include "level/CLevelPause.h"
#include "scene/script/CScriptMgr.h"
#include "scene/script/IScriptLevel.h"
#include "res/resFileId.h"

namespace vdl {
namespace gui {
class CStateManager;
}
namespace GR4 {

class CLevelAreaEffects;
class ISceneLevel;

class CLevelScriptHost : public IScriptLevel {
public:
    // What the host reaches of its level, all of which outlive it: the
    // scene's view of it (the actions' too: its engine and its settings and
    // GUI state machine, ticks, characters, logic map, world services,
    // weapons, entity maker and resources), the reader of its settings, its
    // place-bound effects (the effect triggers) and its record of the
    // checkpoint reached last.
    CLevelScriptHost(ISceneLevel& level, ILevelSettingsReader& settings, CLevelAreaEffects& areaEffects,
                     int32_t& lastCheckPoint)
        : mLevel(level), mSettings(settings), mAreaEffects(areaEffects), mLastCheckPoint(lastCheckPoint) {}
    // Withdraws the message box's answer triggers.
    ~CLevelScriptHost() override;
    CLevelScriptHost(const CLevelScriptHost&) = delete;
    CLevelScriptHost& operator=(const CLevelScriptHost&) = delete;

    // Locks the script file through the level's resource manager and starts
    // it; false (the manager uninitialised) when it does not load.
    bool Init(const resFileId& file);

    uint32_t GetElapsedTicks() const override;
    CScriptMgr& GetScriptMgr() override { return mScripts; }
    ISceneLevel* GetSceneLevel() const override;
    float GetSettingReal(const TStr& key) const override;
    void SetSettingReal(const TStr& key, float value) override;
    void HoldSetting(const TStr& key, float value) override;
    void ReleaseSetting(const TStr& key) override;
    void UpdateFromSettings() override;
    bool GetPlayerBullets(uint32_t* magazine, uint32_t* spare) const override;
    void QueueGuiAction(const char* action) override;
    // Counts the won mission in the statistics at the level's elapsed ticks.
    void OnMissionVictory() override;
    void OnMissionFailed() override;
    bool SetCurrentCheckPoint(int32_t checkpoint, bool notify) override;
    CEntity FindEntity(const TStr& name) const override;
    CEntity GetPlayerEntity() const override;
    CEntity GetAllyEntity() const override;
    CEntity FindEnemyInArea(const TStr& area) const override;
    bool GetAliveEnemiesFromStage(int32_t stage, std::vector<CEntity>* out) const override;
    const TPath* FindPath(const TStr& name, EPathType kind) const override;
    void FocusSpawnOnTarget(const TStr& spawn, const TFocusOnTarget& focus) override;
    // The level's HUD; the HUD singleton (made on first use) without one.
    CHUD& GetHud() const override;
    CFXManager* GetFXManager() const override;
    CLogicMap* GetLogicMap() const override;
    bool EnableFXTrigger(const TStr& name, bool enable) override;
    CWeaponLibrary* GetWeaponTable() const override;
    // Made by the entity factory and added to the level.
    CEntity CreateEntity(const TStr& name, const TStr& templateName, const GPosQuat<float>& pose) override;
    void SetSettingString(const TStr& key, const char* text) override;
    // Logged like the queued actions. Raising "msgbox" binds the triggers
    // the box's buttons lead to, MsgBoxYes and MsgBoxNo: they write 1 or 0
    // into "msgbox_result" and queue "MsgBox_Answered", which closes it.
    bool RaiseGuiAction(const char* action) override;
    // Logged: "script: action NAME completed at tick N" and "script: voice
    // line FILE played at tick N".
    void OnScriptActionCompleted(const CScriptAction& action) override;
    void OnVoiceLinePlayed(const char* file) override;
    void AnswerMsgBoxYes() { AnswerMsgBox(1.0f); }
    void AnswerMsgBoxNo() { AnswerMsgBox(0.0f); }

private:
    void AnswerMsgBox(float answer);

    ISceneLevel& mLevel;
    ILevelSettingsReader& mSettings;
    CLevelAreaEffects& mAreaEffects;
    int32_t& mLastCheckPoint;
    CScriptMgr mScripts;
    // The state manager the answer triggers are bound on; null when unbound.
    gui::CStateManager* mAnswerStates = nullptr;
};

}  // namespace GR4
}  // namespace vdl
