// A recording script level for the script tests, fuzz target and benchmark:
// a tick counter, real settings in a map, the player's bullets and every
// game call logged with its tick ("victory@3", "checkpoint 2 1@4", ...). It
// has no scene, characters, paths, effects or weapons: those queries answer
// null handles, null pointers and false; its HUD is one of its own, made on first use.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/CSingleton.h"
#include "scene/CHUD.h"
#include "scene/script/CScriptMgr.h"
#include "scene/script/IScriptLevel.h"

namespace scripttest {

class FakeScriptLevel : public vdl::GR4::IScriptLevel {
public:
    uint32_t GetElapsedTicks() const override { return mTicks; }
    vdl::GR4::CScriptMgr& GetScriptMgr() override { return mScripts; }
    float GetSettingReal(const TStr& key) const override {
        const auto it = mSettings.find(key.GetText());
        return it != mSettings.end() ? it->second : 0.0f;
    }
    void SetSettingReal(const TStr& key, float value) override {
        mSettings[key.GetText()] = value;
        Log(std::string("set ") + key.GetText());
    }
    void HoldSetting(const TStr& key, float value) override {
        if (mOwn.count(key.GetText()) == 0) mOwn[key.GetText()] = GetSettingReal(key);
        mSettings[key.GetText()] = value;
        Log(std::string("hold ") + key.GetText());
    }
    void ReleaseSetting(const TStr& key) override {
        const auto own = mOwn.find(key.GetText());
        if (own != mOwn.end()) {
            mSettings[key.GetText()] = own->second;
            mOwn.erase(own);
        }
        Log(std::string("release ") + key.GetText());
    }
    void UpdateFromSettings() override { Log("UpdateFromSettings"); }
    bool GetPlayerBullets(uint32_t* magazine, uint32_t* spare) const override {
        *magazine = mMagazine;
        *spare = mSpare;
        return mHasPlayer;
    }
    void QueueGuiAction(const char* action) override { Log(action); }
    void SetSettingString(const TStr& key, const char* text) override {
        mStrings[key.GetText()] = text;
        Log(std::string("text ") + key.GetText());
    }
    bool RaiseGuiAction(const char* action) override {
        Log(std::string("raise ") + action);
        return mTakeGuiActions;
    }
    void OnMissionVictory() override { Log("OnMissionVictory"); }
    void OnMissionFailed() override { Log("OnMissionFailed"); }
    bool SetCurrentCheckPoint(int32_t checkpoint, bool notify) override {
        Log("checkpoint " + std::to_string(checkpoint) + " " + std::to_string(int(notify)));
        return mCheckpointsReady;
    }
    vdl::GR4::ISceneLevel* GetSceneLevel() const override { return nullptr; }
    vdl::GR4::CEntity FindEntity(const TStr&) const override { return vdl::GR4::CEntity(); }
    vdl::GR4::CEntity GetPlayerEntity() const override { return vdl::GR4::CEntity(); }
    vdl::GR4::CEntity GetAllyEntity() const override { return vdl::GR4::CEntity(); }
    vdl::GR4::CEntity FindEnemyInArea(const TStr&) const override { return vdl::GR4::CEntity(); }
    bool GetAliveEnemiesFromStage(int32_t, std::vector<vdl::GR4::CEntity>*) const override { return false; }
    const vdl::GR4::TPath* FindPath(const TStr&, vdl::GR4::EPathType) const override { return nullptr; }
    void FocusSpawnOnTarget(const TStr&, const vdl::GR4::TFocusOnTarget&) override {}
    vdl::GR4::CHUD& GetHud() const override {
        if (mHud == nullptr) {
            mHudResources = std::make_unique<vdl::GR4::CHUDResources>();
            mHud = std::make_unique<vdl::GR4::CHUD>(*mHudResources);
        }
        return *mHud;
    }
    vdl::GR4::CFXManager* GetFXManager() const override { return nullptr; }
    vdl::GR4::CLogicMap* GetLogicMap() const override { return nullptr; }
    bool EnableFXTrigger(const TStr&, bool) override { return false; }
    vdl::GR4::CWeaponLibrary* GetWeaponTable() const override { return nullptr; }
    vdl::GR4::CEntity CreateEntity(const TStr&, const TStr&, const vdl::GPosQuat<float>&) override {
        return vdl::GR4::CEntity();
    }
    void OnScriptActionCompleted(const vdl::GR4::CScriptAction&) override {}
    void OnVoiceLinePlayed(const char*) override {}

    // One logic tick: the clock moves on, then the script updates.
    void Tick() {
        ++mTicks;
        mScripts.Update();
    }
    void Log(const std::string& call) { mCalls.push_back(call + "@" + std::to_string(mTicks)); }

    uint32_t mTicks = 0;
    std::map<std::string, float> mSettings;
    // The own values of the held settings.
    std::map<std::string, float> mOwn;
    std::map<std::string, std::string> mStrings;
    bool mTakeGuiActions = true;
    uint32_t mMagazine = 0, mSpare = 0;
    bool mHasPlayer = true;
    bool mCheckpointsReady = true;
    std::vector<std::string> mCalls;
    // Before the scripts, which may reach it while they end.
    mutable std::unique_ptr<vdl::GR4::CHUDResources> mHudResources;
    mutable std::unique_ptr<vdl::GR4::CHUD> mHud;
    vdl::GR4::CScriptMgr mScripts;
};

}  // namespace scripttest
