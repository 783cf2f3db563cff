// A player entity on a recording level with a recording HUD and effects, a
// controller driven tick by tick, and each tick's intention written as one
// line: "<type>:<payload>" per action in the order posted, then the effects
// added, "fx <name>" in lower case. The controller reaches the HUD through a
// face that records what it tells the HUD ("ShowIcon 3") and passes it on.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "EntityFakes.h"
#include "logic/CLogicMap.h"
#include "entity/LogicMapTypes.h"
#include "scene/CVehicle.h"
#include "scene/controllers/CPlayerController.h"

namespace gr4test {

// The heading of a body facing +y, where the view's yaw is 0.
constexpr float kHeadingNorth = 3.14159265f;

// Rays answer through a settable function (a clear line without one).
class RayLevel : public FakeEntityLevel {
public:
    // The three hooks capture this, so a level must stay where it was built: a copy's hooks would
    // still work on the first object. They read mRay, mPickup and mEntities when called, so a test
    // may set these at any time after construction.
    RayLevel() {
        // The ray is recorded before the test's function answers, so mRays also counts rays asked
        // without one. In that case the results stay as the caller prepared them.
        mStandInRays.mTrace = [this](const vdl::GR4::TTraceRayParameters& ray, vdl::GR4::TTraceRayResults& out) {
            mRays.push_back(ray);
            if (mRay) mRay(ray, out);
            return true;
        };
        // Answers for the one id in mPickupId, and only once mPickup is set; otherwise false with
        // the output untouched.
        mStandInPickups.mWeaponInfo = [this](uint32_t id, vdl::GR4::CEntity, vdl::GR4::TPickupWeaponInfo* out) {
            if (!mPickup || out == nullptr || id != mPickupId) return false;
            mPickup(*out);
            return true;
        };
        // Finds only what is listed in mEntities, so an entity a test adds must be pushed there as
        // well. With equal ids the first wins; an unknown id gives null.
        mStandInFinds.mById = [this](uint32_t id) -> vdl::GR4::CEntityImpl* {
            for (const vdl::GR4::CEntity& e : mEntities) {
                if (e.GetId() == id) return e.GetImpl();
            }
            return nullptr;
        };
    }
    vdl::GR4::CLogicMap* GetLevelLogicMap() const override { return mLogicMap; }
    vdl::GR4::CLogicMap* mLogicMap = nullptr;
    std::function<void(const vdl::GR4::TTraceRayParameters&, vdl::GR4::TTraceRayResults&)> mRay;
    std::function<void(vdl::GR4::TPickupWeaponInfo&)> mPickup;
    uint32_t mPickupId = 0;
    // Tick does not clear this, so the rays of successive ticks add up until a test empties it.
    mutable std::vector<vdl::GR4::TTraceRayParameters> mRays;
};

class RecordingHost : public vdl::GR4::IPlayerHost {
public:
    // Every sound gets the id 7, so with several sounds registered the later play and unregister
    // lines do not tell them apart; only this line carries the file.
    int32_t RegisterSound(const char* file) override {
        mCalls.push_back(std::string("RegisterSound ") + file);
        return 7;
    }
    void UnregisterSound(int32_t id) override { mCalls.push_back("UnregisterSound " + std::to_string(id)); }
    int32_t PlaySound(int32_t id, const char* channel) override {
        mCalls.push_back("PlaySound " + std::to_string(id) + " " + channel);
        return 1;
    }
    void OnCrouchChange(bool c) override { mCalls.push_back(c ? "OnCrouchChange 1" : "OnCrouchChange 0"); }
    void OnPlayerKilledByDeathzone() override { mCalls.push_back("OnPlayerKilledByDeathzone"); }
    void NotifyCrouch() override { mCalls.push_back("NotifyCrouch"); }
    void NotifyStand() override { mCalls.push_back("NotifyStand"); }
    void NotifyAimMode(bool on) override { mCalls.push_back(on ? "NotifyAimMode 1" : "NotifyAimMode 0"); }
    void NotifyReload() override { mCalls.push_back("NotifyReload"); }
    void NotifySwapWeapon(int32_t slot) override { mCalls.push_back("NotifySwapWeapon " + std::to_string(slot)); }
    std::vector<std::string> mCalls;
};

// Four significant digits keep the lines short and steady against rounding: 3.14159265 becomes
// 3.142 and 123456 becomes 1.235e+05. Negative zero compares equal to zero and is replaced, so it
// prints as 0 and not as -0. A tiny negative number is not zero and keeps its sign.
inline std::string Num(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.4g", v == 0.0f ? 0.0f : v);
    return buffer;
}

// The HUD's face to its controller, each call that changes the HUD recorded
// as "<name> <arguments>" (icons by number, figures by Num) and passed on to
// the HUD's own face; the questions are passed on unrecorded.
class RecordingPlayerHud final : public vdl::GR4::IPlayerHud {
public:
    // Keeps a reference only, so the wrapped HUD must outlive this object.
    explicit RecordingPlayerHud(vdl::GR4::IPlayerHud& hud) : mHud(hud) {}

    // The note is made before the call is passed on, here and in the other methods, so the record
    // shows the order in which the controller asked, even if the HUD does more in response.
    void Attach(vdl::GR4::TPlayerHudState& state, vdl::GR4::IHudControls& input) override {
        Note("Attach");
        mHud.Attach(state, input);
    }
    void Detach(const vdl::GR4::TPlayerHudState& state, const vdl::GR4::IHudControls& input) override {
        Note("Detach");
        mHud.Detach(state, input);
    }
    vdl::GR4::IControlsLayout& ControlsLayout() override { return mHud.ControlsLayout(); }
    vdl::GR4::IEntityHud& EntityHud() override { return mHud.EntityHud(); }

    void ShowIcon(EIcon icon) override {
        Note("ShowIcon " + std::to_string(icon));
        mHud.ShowIcon(icon);
    }
    void HideIcon(EIcon icon) override {
        Note("HideIcon " + std::to_string(icon));
        mHud.HideIcon(icon);
    }
    void SetIconAlpha(EIcon icon, float alpha) override {
        Note("SetIconAlpha " + std::to_string(icon) + " " + Num(alpha));
        mHud.SetIconAlpha(icon, alpha);
    }
    bool IsButtonShown(EIcon icon) const override { return mHud.IsButtonShown(icon); }
    int32_t CrouchButton() const override { return mHud.CrouchButton(); }
    void SetAmmoDisplayOffset(int32_t offset) override {
        Note("SetAmmoDisplayOffset " + std::to_string(offset));
        mHud.SetAmmoDisplayOffset(offset);
    }
    float AmmoDisplayOffset() const override { return mHud.AmmoDisplayOffset(); }
    // Written as two digits, show and then locked: a shown target that is not locked reads
    // "SetAirStrikeTarget 1 0".
    void SetAirStrikeTarget(bool show, bool locked) override {
        Note(std::string("SetAirStrikeTarget ") + (show ? "1 " : "0 ") + (locked ? "1" : "0"));
        mHud.SetAirStrikeTarget(show, locked);
    }

    void AnimateIcon(EIcon icon) override {
        Note("AnimateIcon " + std::to_string(icon));
        mHud.AnimateIcon(icon);
    }
    void BlinkAmmo() override {
        Note("BlinkAmmo");
        mHud.BlinkAmmo();
    }
    void AddCrosshairNoise(float noise) override {
        Note("AddCrosshairNoise " + Num(noise));
        mHud.AddCrosshairNoise(noise);
    }
    void CheckPointReached() override {
        Note("CheckPointReached");
        mHud.CheckPointReached();
    }
    // Only the name is recorded, without area or timing. The id returned is the HUD's own, the one
    // that later shows up in the StopHighlight line.
    int32_t HighlightArea(const vdl::GVec2<float>& position, const vdl::GVec2<float>& size, EHighlightMode mode,
                          uint32_t ticks, float a, float b) override {
        Note("HighlightArea");
        return mHud.HighlightArea(position, size, mode, ticks, a, b);
    }
    // Of the arguments only the icon is recorded; a test cannot tell mode, ticks or colour from
    // the line.
    int32_t HighlightIcon(EIcon icon, EHighlightMode mode, uint32_t ticks, float a, float b,
                          const vdl::GVec3<float>& colour) override {
        Note("HighlightIcon " + std::to_string(icon));
        return mHud.HighlightIcon(icon, mode, ticks, a, b, colour);
    }
    void StopHighlight(int32_t id) override {
        Note("StopHighlight " + std::to_string(id));
        mHud.StopHighlight(id);
    }

    void SetHealthNumber(uint32_t health) override {
        Note("SetHealthNumber " + std::to_string(health));
        mHud.SetHealthNumber(health);
    }
    void SetAllyLife(float life) override {
        Note("SetAllyLife " + Num(life));
        mHud.SetAllyLife(life);
    }
    void ShowPrimarySlot(int32_t slot) override {
        Note("ShowPrimarySlot " + std::to_string(slot));
        mHud.ShowPrimarySlot(slot);
    }
    // The sprite alone is recorded; offset, flag and both times pass through unseen.
    void SetScopeFrame(int32_t sprite, const vdl::GVec2<float>& offset, bool flag, uint32_t ticksIn,
                       uint32_t ticksOut) override {
        Note("SetScopeFrame " + std::to_string(sprite));
        mHud.SetScopeFrame(sprite, offset, flag, ticksIn, ticksOut);
    }
    void UpdateMarkers(const vdl::GVec3<float>& position) override {
        Note("UpdateMarkers");
        mHud.UpdateMarkers(position);
    }

    // The calls recorded since the last Take, and none after it.
    std::vector<std::string> Take() {
        std::vector<std::string> taken;
        taken.swap(mCalls);
        return taken;
    }
    // Those of them that begin with the prefix.
    std::vector<std::string> Take(const std::string& prefix) {
        std::vector<std::string> kept;
        for (const std::string& call : Take()) {
            if (call.compare(0, prefix.size(), prefix) == 0) kept.push_back(call);
        }
        return kept;
    }

private:
    void Note(std::string call) { mCalls.push_back(std::move(call)); }

    vdl::GR4::IPlayerHud& mHud;
    std::vector<std::string> mCalls;
};

inline std::string Vec(const vdl::GVec3<float>& v) { return "(" + Num(v.x) + "," + Num(v.y) + "," + Num(v.z) + ")"; }

// Tries the payload types in turn; Get gives null for a type the action does not hold. An action
// of type 4 with the float 0.5 reads "4:0.5". One without payload, or with a type not listed here,
// ends in "-", so a new payload type needs a line of its own to be seen in the tests.
inline std::string Describe(const vdl::GR4::TAction& action) {
    using namespace vdl::GR4;
    std::string out = std::to_string(static_cast<int>(action.mType)) + ":";
    if (const auto* v = action.Get<vdl::GVec3<float>>()) return out + Vec(*v);
    if (const auto* f = action.Get<float>()) return out + Num(*f);
    if (const auto* u = action.Get<uint32_t>()) return out + std::to_string(*u);
    if (const auto* a = action.Get<TAlertnessChange>()) {
        return out + "{" + std::to_string(a->mAlertness) + "," + std::to_string(a->mCause) + "," +
               std::to_string(a->mDelay) + "}";
    }
    if (const auto* t = action.Get<TAnimationTag>()) return out + t->mTag.GetText();
    if (const auto* n = action.Get<TEntityName>()) return out + n->GetText();
    if (const auto* m = action.Get<TAnimationMode>()) {
        return out + "{" + m->mMode.GetText() + "," + (m->mOn ? "on" : "off") + "}";
    }
    if (const auto* w = action.Get<TWeaponSet>()) return out + "slot " + std::to_string(w->mValue);
    // A query for pickup 12 reads "{12,ammo}" or "{12,weapon}".
    if (const auto* q = action.Get<TPickupWeaponQuery>()) {
        return out + "{" + std::to_string(q->mPickupId) + (q->mAmmoOnly ? ",ammo}" : ",weapon}");
    }
    // A controller is written without its address, which would differ from run to run.
    if (action.Get<IEntityController*>() != nullptr) return out + "controller";
    return out + "-";
}

// The controller is not set on the player entity: Tick updates it directly, so what happens
// between two ticks is up to the test alone.
class PlayerFixture : public ::testing::Test {
protected:
    PlayerFixture() : fx(log), hud(log) {
        level.mFX = &fx;
        player.entity.SetType(vdl::GR4::eEntityPlayer);
        player.entity.SetLevel(&level);
        level.mPlayer = player.entity;
        // The player is listed among the level's entities too, so that the level's search by id
        // can find it.
        level.mEntities.push_back(player.entity);
        vdl::GR4::TPlayerServices services;
        // The controller gets the recording face and not the HUD's own, otherwise its calls would
        // go by unrecorded.
        services.mHud = &face;
        services.mHost = &host;
        controller.reset(new vdl::GR4::CPlayerController(services));
    }
    ~PlayerFixture() override {
        // A controller posted in the intention and not taken up belongs to nobody else here. Tick
        // deletes those it sees and then clears the intention, so what is left at this point has
        // not been deleted before.
        for (const vdl::GR4::TAction& a : player->mIntention.GetActions()) {
            if (auto* const* c = a.Get<vdl::GR4::IEntityController*>()) delete *c;
        }
        // The controller goes while the HUD, the host, the level and the player it works with are
        // all still there.
        controller.reset();
    }

    vdl::GR4::CEntityState& State() { return player.entity.GetState(); }
    vdl::GR4::CEntityAwareness& Awareness() { return player->mAwareness; }
    vdl::GR4::CEntityIntention& Intention() { return player->mIntention; }
    vdl::GR4::CPlayerInput& Input() { return controller->mInput; }

    // One tick: its line, and the intention emptied for the next.
    std::string Tick() {
        // Only the shared log is cleared. What the face and the host recorded stays until a test
        // takes or clears it, so their calls can span several ticks.
        log.clear();
        controller->UpdateIntention(Awareness(), Intention());
        std::string line;
        for (const vdl::GR4::TAction& a : Intention().GetActions()) {
            if (!line.empty()) line += " ";
            line += Describe(a);
            // Deleted once it has been described; the line keeps just the word, and the pointer is
            // gone with the AllDone below.
            if (auto* const* c = a.Get<vdl::GR4::IEntityController*>()) delete *c;
        }
        // Effects come after all actions, whatever the order was within the tick. Other entries of
        // the log are skipped. With the effect Smoke added, an action "4:0.5" gives the line
        // "4:0.5 fx smoke".
        for (const std::string& call : log) {
            const std::string prefix = "fx.AddLocalEffect ";
            if (call.compare(0, prefix.size(), prefix) != 0) continue;
            // Names compare without case: the name pool keeps the first spelling.
            std::string name = call.substr(prefix.size());
            // The cast matters: tolower is undefined for negative values, which a plain char can
            // hold.
            for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            line += " fx " + name;
        }
        Intention().AllDone();
        return line;
    }
    // A vehicle in reach, 1 away, its enter button's picture the sprite.
    void OfferVehicle(int32_t sprite) {
        vdl::dtl::CRefPtr<vdl::GR4::CVehicle> vehicle(new vdl::GR4::CVehicle());
        vehicle->mPickupIconSpriteId = sprite;
        vdl::GR4::TPickupVehicleInfo info;
        info.mVehicleObject = vehicle;
        info.mDistance = 1.0f;
        Awareness().SetPickupVehicle(info);
    }
    // The player as the level leaves it after its first tick: alerted.
    void Alert() { State().SetAlertness(vdl::GR4::eAlertnessAlerted, 0, -1); }
    // A weapon in a slot, made current when asked.
    vdl::GR4::CWeapon* GiveWeapon(int32_t slot, const char* name, uint32_t loaded, uint32_t spare, bool current) {
        vdl::GR4::CWeapon* w = new vdl::GR4::CWeapon();
        w->mName = vdl::GR4::TEntityName(name);
        w->mClass = w->mKind = vdl::GR4::eWeaponClassAssault;
        w->mLoadedBullets = loaded;
        w->mSpareBullets = spare;
        // A cartridge takes 30, but the loaded and spare counts are set as given and not checked
        // against it.
        w->mCartridgeCapacity = 30;
        w->mMaxCartridges = 4;
        w->mShootUsingAnimation = false;  // shots on the fire button's timing
        State().SetWeapon(slot, w);
        // Selecting names a slot, so the weapon has to be in it first.
        if (current) State().SelectWeapon(slot);
        return w;
    }

    // Declared before fx and hud because both are built with it, and members are built in the
    // order they are declared.
    TCallLog log;
    RayLevel level;
    RecordingFX fx;
    RecordingHud hud;
    // Built from the HUD's own face, so it must stay below hud.
    RecordingPlayerHud face{hud.PlayerFace()};
    RecordingHost host;
    OwnedEntity player;
    std::unique_ptr<vdl::GR4::CPlayerController> controller;
};

}  // namespace gr4test
