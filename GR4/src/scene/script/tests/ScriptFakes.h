// A recording script level for the script tests, fuzz target and benchmark:
// a tick counter, real settings in a map, the player's bullets and every
// game call logged with its tick ("victory@3", "checkpoint 2 1@4", ...).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "GR4/scene/script/CScriptMgr.h"
#include "GR4/scene/script/IScriptLevel.h"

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

    // One logic tick: the clock moves on, then the script updates.
    void Tick() {
        ++mTicks;
        mScripts.Update();
    }
    void Log(const std::string& call) { mCalls.push_back(call + "@" + std::to_string(mTicks)); }

    uint32_t mTicks = 0;
    std::map<std::string, float> mSettings;
    std::map<std::string, std::string> mStrings;
    bool mTakeGuiActions = true;
    uint32_t mMagazine = 0, mSpare = 0;
    bool mHasPlayer = true;
    bool mCheckpointsReady = true;
    std::vector<std::string> mCalls;
    vdl::GR4::CScriptMgr mScripts;
};

}  // namespace scripttest
