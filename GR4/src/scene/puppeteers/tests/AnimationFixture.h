// Animation tables written as text resources into a fresh folder and read
// through a real resource manager and the table library; an animator that
// records what rules and actions ask of it.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "entity/IAnimator.h"
#include "scene/CAnimationsTable.h"
#include "ResFolder.h"

namespace gr4test {

// Records every call as one text ("goto A", "switchto A", "fx_local E",
// "scope 1", ...); modes, frame, weapon values and repeat count are set by
// the test.
class RecordingAnimator : public vdl::GR4::IAnimator {
public:
    using TName = vdl::GR4::TEntityName;

    std::vector<std::string> mCalls;
    std::set<std::string> mModes;
    uint32_t mFrame = 0;
    uint32_t mFirePeriod = 0;
    float mFovIdle = 0.6f;
    float mFovAim = 0.3f;
    int32_t mRepeat = 0;

    bool IsModeSet(const TName& mode) const override { return mModes.count(Lower(mode.GetText())) != 0; }
    void SetMode(const TName& mode, bool on) override {
        if (on) mModes.insert(Lower(mode.GetText()));
        else mModes.erase(Lower(mode.GetText()));
    }
    const TName& GetCurrentAnimation() const override { return mNone; }
    uint32_t GetAnimationTime() const override { return 0; }
    uint32_t GetAnimationLength() const override { return 0; }
    void GoToIdleAnimation() override {}
    float GetRunSpeed() const override { return 0.0f; }
    float GetStopSpeed() const override { return 0.0f; }
    const vdl::resFileId& GetWeaponTable() const override { return mTable; }
    void SetWeaponTable(const vdl::resFileId&) override {}

    void GoToAnimation(const TName& name, bool keep) override {
        mCalls.push_back(std::string(keep ? "switchto " : "goto ") + name.GetText());
    }
    void Restart() override { mCalls.push_back("restart"); }
    void Cancel() override { mCalls.push_back("cancel"); }
    void Stop() override { mCalls.push_back("stop"); }
    uint32_t GetFrame() const override { return mFrame; }
    uint32_t GetWeaponFirePeriod() const override { return mFirePeriod; }
    float GetWeaponFovIdle() const override { return mFovIdle; }
    float GetWeaponFovAim() const override { return mFovAim; }
    int32_t GetRepeatCount() const override { return mRepeat; }
    void SetRepeatCount(int32_t count) override { mRepeat = count; }
    void StartLocalEffect(const TName& name) override { mCalls.push_back(std::string("fx_local ") + name.GetText()); }
    void StartGlobalEffect(const TName& name) override { mCalls.push_back(std::string("fx_global ") + name.GetText()); }
    void SetScopeView(bool on) override { mCalls.push_back(on ? "scope 1" : "scope 0"); }
    void SetBinocularsIcon(bool on) override { mCalls.push_back(on ? "binoculars 1" : "binoculars 0"); }
    void ShowDestroyedMesh() override { mCalls.push_back("destroyed_mesh"); }

    static std::string Lower(std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }

private:
    TName mNone;
    vdl::resFileId mTable;
};

// Table files in a fresh folder, and a table library bound to their
// resource manager.
class AnimationTablesTest : public testing::Test {
protected:
    vdl::GR4::CAnimationTableLibrary& Library() { return mLibrary; }
    vdl::resFileId Save(const std::string& name, const std::string& text) { return mFiles.Save(name, text); }
    vdl::resFileId File(const std::string& name) const { return mFiles.File(name); }
    vdl::GR4::CAnimationsTable* Load(const std::string& name, const std::string& text) {
        return Library().GetAnimationsTable(Save(name, text));
    }

    ResFolder mFiles{"anim"};
    vdl::GR4::CAnimationTableLibrary mLibrary{&mFiles.Resources()};
};

}  // namespace gr4test
