// A soldier run tick by tick without a level: a fake level (logic map,
// player, elapsed ticks, recording chatter and effects, an answer for rays),
// the scripted animator and the stand-in walker as puppeteers, and the
// visibility answers the level would give. Each tick the run answers the
// pending visibility question, calls the behaviour (or the controller), notes
// the state and the actions pending after it as one trace line, and lets the
// puppeteers and the event step take them. A trace is compared with its
// golden file under traces/ (GR4_UPDATE_AI_TRACES=1 writes it instead).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "EntityFakes.h"
#include "KinematicWalker.h"
#include "ai/CAIController.h"
#include "ai/CAICorpseState.h"
#include "ai/CAIFollowPathState.h"
#include "ai/CAIReactionStates.h"
#include "ai/CAIReloadState.h"
#include "ai/CAIShootState.h"
#include "ai/CAIVehicleShootState.h"
#include "ai/CBehaviour.h"
#include "ai/CChatterManager.h"
#include "entity/CEntityImpl.h"
#include "logic/CLogicMap.h"
#include "entity/TraceRay.h"
#include "utils/GameMath.h"
#include "scene/CVehicle.h"
#include "GuiResFixture.h"
#include "ScriptedAnimator.h"
#include "TestProbes.h"

namespace aitest {

using namespace vdl;
using namespace vdl::GR4;

inline GPosQuat<float> At(float x, float y, float z = 0.0f, float yaw = 0.0f) {
    return GPosQuat<float>(GVec3<float>(x, y, z), Yaw2Quat(yaw));
}

// Small negative values would print as "-0.00": -0.004 becomes "0.00" here, so that a change of
// sign in rounding noise doesn't alter a trace.
inline std::string Num(float v) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", double(v));
    return std::string(std::strcmp(text, "-0.00") == 0 ? "0.00" : text);
}

inline std::string Vec(const GVec3<float>& v) { return Num(v.x) + "," + Num(v.y) + "," + Num(v.z); }

// The chatter requests, noted in the log.
class RecordingChatter : public CChatterManager {
public:
    explicit RecordingChatter(gr4test::TCallLog& log) : mLog(log) {}
    // Ids count up from 1, and chatter.remove logs the same id, so a trace shows which request was
    // withdrawn. The entity is not noted.
    uint32_t AddComm(int32_t kind, CEntity) override {
        mLog.push_back("chatter " + std::to_string(kind));
        return ++mIds;
    }
    void RemoveComm(uint32_t id) override { mLog.push_back("chatter.remove " + std::to_string(id)); }

private:
    gr4test::TCallLog& mLog;
    uint32_t mIds = 0;
};

// Stands in for the level towards the soldier and its AI. Time, areas, ray answers and the ally
// are plain members that a test sets directly, while chatter, effects and adoptions are written to
// one shared log that AIRun::Note empties into the trace.
class FakeAILevel : public gr4test::FakeEntityLevel {
public:
    // Rays answer through mRays (no world without it).
    FakeAILevel() : mChatter(mLog), mFX(mLog) {
        mFX.mNextId = 7;
        // The two lambdas capture this, so the level must stay at its address once built; AIRun,
        // which holds it, can't be copied.
        mStandInRays.mTrace = [this](const TTraceRayParameters& params, TTraceRayResults& out) {
            // Without an mRays function the trace reports no answer and leaves the results
            // untouched.
            if (!mRays) {
                return false;
            }
            out = mRays(params);
            return true;
        };
        // The living enemies with alertness 3, as the level lists them.
        mStandInFinds.mAlerted = [this](std::vector<const CEntityImpl*>* out) {
            if (out == nullptr) {
                return false;
            }
            for (const CEntity& entity : mEntities) {
                const CEntityState& state = entity.GetState();
                // Enemies alone count, and dead or less alert ones are passed over. The soldier
                // itself is listed too when it meets the conditions, being one of mEntities.
                if (state.GetEntityType() == eEntityEnemy && state.GetLife() > 0.0f &&
                    state.GetAlertness() == eAlertnessAlerted) {
                    out->push_back(entity.GetImpl());
                }
            }
            return !out->empty();
        };
    }
    // The level's interface is const but hands out objects the AI changes, hence the casts. What
    // is returned stays a member of this level and isn't the caller's to delete.
    CLogicMap* GetLevelLogicMap() const override { return const_cast<CLogicMap*>(&mMap); }
    uint32_t GetElapsedTicks() const override { return mTicks; }
    CChatterManager* GetChatterManager() const override { return const_cast<RecordingChatter*>(&mChatter); }
    IShotListener* GetShotListener() const override { return nullptr; }
    CFXManager* GetFX() const override { return const_cast<gr4test::RecordingFX*>(&mFX); }
    CEntity GetAlly() const override { return mAlly; }
    // The handle is kept so that AIRun's destructor can delete the entity, which NewEntity never
    // listed.
    bool AdoptEntity(CEntity entity) override {
        mLog.push_back(std::string("level.adopt ") + entity.GetName().GetText());
        mAdopted.push_back(entity);
        return true;
    }

    CLogicMap mMap;
    CEntity mAlly;
    uint32_t mTicks = 0;
    // Declared ahead of mChatter and mFX, which hold references to it, so that it is built before
    // them and destroyed after them.
    gr4test::TCallLog mLog;
    RecordingChatter mChatter;
    gr4test::RecordingFX mFX;
    std::function<TTraceRayResults(const TTraceRayParameters&)> mRays;
    std::vector<CEntity> mAdopted;
};

// The names are looked up by the enum's value, so their order must follow EActionType. Unused29
// and Unused46 hold their places at 29 and 46; leaving one out would shift the names behind it and
// change the golden traces.
inline const char* ActionName(EActionType type) {
    static const char* const kNames[] = {
        "MoveTo", "SetPhysicsMode", "PhysicsRadius", "SetAlertness", "SetSpeed", "SetLadder", "SetVisualBlend",
        "LookAt", "AutoRotateTo", "AimAt", "SetViewAngles", "SetCameraOffset", "SetFov", "SetCameraZoom",
        "SetCameraHeightOffset", "SetThirdPerson", "Destroy", "SetCrouch", "VehicleMoving", "Shoot", "Reload",
        "SetWeapon", "SetController", "PickupWeapon", "PickupVehicle", "LeaveVehicle", "SetStateValue",
        "ChangeBehaviour", "Teleport", "Unused29", "SwapWeapon", "AlertNextStage", "SetPickupEnabled",
        "ShowAIDebug", "FocusOnTarget", "PickupWeaponQuery", "PickupWeaponAnswer", "ReturnGrenadeQuery",
        "ReturnGrenadeAnswer", "SetAnimation", "SetAnimationMode", "SetAnimationSpeeds", "PlayAnimation",
        "AllyOrder", "AllyArrived", "AllyMissed", "Unused46", "VehicleMoveTo", "VehicleLookAt", "SetVehicleSpeed",
    };
    return type >= 0 && type < eActionCount ? kNames[type] : "Invalid";
}

// Tries the payload types in turn, Get returning null for a type the action doesn't hold. A
// payload of a type not tried here, or an empty name, leaves the bare action name. The formats are
// part of the golden files and of the tests' searches: a float speed of 0.18 reads
// SetSpeed(0.1800).
inline std::string FormatAction(const TAction& action) {
    std::string text = ActionName(action.mType);
    std::string payload;
    if (const GVec3<float>* v = action.Get<GVec3<float>>()) {
        payload = Vec(*v);
    } else if (const TEntityName* name = action.Get<TEntityName>()) {
        payload = name->GetText();
    } else if (const float* f = action.Get<float>()) {
        char value[32];
        std::snprintf(value, sizeof(value), "%.4f", double(*f));
        payload = value;
    } else if (const uint32_t* u = action.Get<uint32_t>()) {
        char value[16];
        std::snprintf(value, sizeof(value), "0x%x", *u);
        payload = value;
    } else if (const TAlertnessChange* change = action.Get<TAlertnessChange>()) {
        payload = std::to_string(change->mAlertness) + "/" + std::to_string(change->mCause);
    } else if (const TAnimationMode* mode = action.Get<TAnimationMode>()) {
        // A mode switched on ends in "+", one switched off in "-", and an apostrophe follows when
        // mFlag is not set.
        payload = std::string(mode->mMode.GetText()) + (mode->mOn ? "+" : "-") + (mode->mFlag ? "" : "'");
    } else if (const TBehaviourChange* change = action.Get<TBehaviourChange>()) {
        payload = std::string(change->mBehaviour.GetText()) + "/" + std::to_string(change->mValue);
    } else if (const TWeaponSet* set = action.Get<TWeaponSet>()) {
        payload = std::string(set->mSlotGiven ? "slot " : "code ") + std::to_string(set->mValue);
    }
    return payload.empty() ? text : text + "(" + payload + ")";
}

// The state's kind and phase as the trace shows them.
inline std::string Describe(const CAIState* state) {
    if (state == nullptr) {
        return "-";
    }
    std::string text = state->mName.GetText();
    // Kinds with phases add them after a colon, by name for the two shooting kinds and by number
    // for the rest, as in "run:2 (finished)". Other kinds show their name alone.
    if (const auto* shoot = dynamic_cast<const CAIShootState*>(state)) {
        text += std::string(":") + CAIShootState::GetPhaseName(shoot->mPhase);
    } else if (const auto* vehicle = dynamic_cast<const CAIVehicleShootState*>(state)) {
        text += std::string(":") + CAIVehicleShootState::GetPhaseName(vehicle->mPhase);
    } else if (const auto* follow = dynamic_cast<const CAIFollowPathState*>(state)) {
        text += ":" + std::to_string(follow->mPhase);
    } else if (const auto* reload = dynamic_cast<const CAIReloadState*>(state)) {
        text += ":" + std::to_string(reload->mPhase);
    } else if (const auto* corpse = dynamic_cast<const CAICorpseState*>(state)) {
        text += ":" + std::to_string(corpse->mPhase);
    } else if (const auto* alerted = dynamic_cast<const CAIAlertedState*>(state)) {
        text += ":" + std::to_string(alerted->mPhase);
    }
    return state->mFinished ? text + " (finished)" : text;
}

// Holds one soldier's whole run. A test calls Soldier first, then Player and the areas it needs,
// then Load or a controller, and then Run; Tick dereferences the animator and the behaviour, so
// neither step can be left out. Afterwards the trace is compared or searched.
class AIRun {
public:
    AIRun() {
        CBehaviour::sLogStates = false;
        // A fixed seed makes the AI's random choices repeat from run to run; another seed, or an
        // extra draw, may change the golden traces.
        LogicRandom(nullptr).Seed(57);
    }
    ~AIRun() {
        // Behaviours go before the entities, since Load bound them to the soldier. Their parsed
        // texts are members and so are released only after this body, when no behaviour is left to
        // read them.
        if (mController == nullptr) {
            CBehaviour::Delete(mBehaviour);
        }
        for (CBehaviour* retired : mRetired) {
            CBehaviour::Delete(retired);
        }
        // mSoldier and mPlayer are further handles to entities in this list, so they are not
        // deleted again on their own.
        for (CEntity& entity : mLevel.mEntities) {
            entity.Delete();
        }
        for (CEntity& entity : mLevel.mAdopted) {
            entity.Delete();
        }
        // The flag is static and shared by the whole test program, so it is switched back on for
        // the tests that follow.
        CBehaviour::sLogStates = true;
    }
    AIRun(const AIRun&) = delete;
    AIRun& operator=(const AIRun&) = delete;

    // A weapon of that class with its cartridge full, shot while running,
    // strafing and in cover as the table's defaults allow.
    static dtl::CRefPtr<CWeapon> Weapon(int32_t weaponClass, uint32_t capacity = 30, const char* name = "rifle") {
        dtl::CRefPtr<CWeapon> weapon(new CWeapon());
        weapon->mShootWhileRunning = weapon->mAllowsStrafing = weapon->mAllowsCover = true;
        weapon->mName = TEntityName(name);
        weapon->mClass = weaponClass;
        weapon->mCartridgeCapacity = capacity;
        weapon->mMaxCartridges = 3;
        // The defaults give 30 bullets loaded and 60 spare.
        weapon->mLoadedBullets = capacity;
        weapon->mSpareBullets = capacity * 2;
        weapon->mMaxDistance = 60.0f;
        return weapon;
    }

    // Makes the soldier a Tick needs: awake, with a full assault weapon selected, and with the
    // walker and the animator attached as puppeteers. Both are also kept as members so that tests
    // can script them and Tick can advance the animator.
    CEntity& Soldier(const GPosQuat<float>& pose, EEntityType type = eEntityEnemy, const char* name = "soldier") {
        mSoldier = NewEntity(type, name, pose);
        CEntityState& state = mSoldier.GetState();
        state.SetPhysicsMode(1);
        state.SetAlertness(eAlertnessAwake, eAlertCauseStage, -1);
        state.SetWeapon(eWeaponPrimary0, Weapon(eWeaponClassAssault).Get());
        state.SelectWeapon(eWeaponPrimary0);
        mAnimator = dtl::CRefPtr<gr4test::ScriptedAnimator>(new gr4test::ScriptedAnimator());
        mWalker = dtl::CRefPtr<gr4test::KinematicWalker>(new gr4test::KinematicWalker());
        mSoldier.AddPuppeteer(mWalker.Get());
        mSoldier.AddPuppeteer(mAnimator.Get());
        return mSoldier;
    }
    CEntity& Player(const GPosQuat<float>& pose) {
        mPlayer = NewEntity(eEntityPlayer, "player", pose);
        // The level gets its own handle, which is how the AI finds the player; a test that skips
        // this call runs without one.
        mLevel.mPlayer = mPlayer;
        return mPlayer;
    }
    CEntity NewEntity(EEntityType type, const char* name, const GPosQuat<float>& pose) {
        CEntity entity = CEntity::New();
        entity.SetType(type);
        entity.SetName(TEntityName(name));
        entity.SetLevel(&mLevel);
        entity.GetState().SetPhyPosQuat(pose);
        entity.GetState().RecordPhyPose(pose);
        // Being listed here makes the entity visible to the level's search for alerted enemies and
        // has it deleted at the end of the run.
        mLevel.mEntities.push_back(entity);
        return entity;
    }

    // The behaviour of the text, for the soldier, in place of one loaded
    // before (kept, as its text is, until the run ends: what it marked runs
    // down by the ticks alone).
    void Load(const std::string& text) {
        // The old text is moved out before mText is reset; otherwise the reset would destroy it
        // while the retired behaviour still exists.
        if (mBehaviour != nullptr) {
            mRetired.push_back(mBehaviour);
            mRetiredTexts.push_back(std::move(mText));
        }
        mText.reset(new guitest::TextRes(text));
        mBehaviour = CBehaviour::New(TEntityName("test"));
        // The targeting and the navigation are the run's own and are passed to each behaviour
        // loaded, so a later one starts with the path the earlier one left. A failed load ends
        // only this function, not the calling test.
        ASSERT_TRUE(mBehaviour->Load(mText->Root(), mSoldier, eBehaviourMain, &mTargeting, &mNav));
    }
    // The soldier runs the controller instead (its behaviours from the AI table).
    void UseController(CAIController* controller) {
        // From here on Tick updates the controller and Current reads its main behaviour;
        // mBehaviour is no longer run.
        mController = controller;
        mSoldier.SetController(controller);
    }
    // A controller of the definition's text, run by the soldier; null when
    // it does not load.
    CAIController* LoadController(const char* definition) {
        guitest::TextRes text(definition);
        CAIController* controller = new CAIController(mSoldier);
        // A controller that fails to load is deleted before the soldier has been given it, so
        // nothing is left pointing to it.
        if (!controller->Load(text.Root())) {
            delete controller;
            return nullptr;
        }
        UseController(controller);
        return controller;
    }
    // Null before anything is loaded, which the trace shows as "-". The probe is there to reach
    // the current state from a test.
    CAIState* Current() const {
        const CBehaviour* behaviour = mController != nullptr ? mController->GetBehaviour(eBehaviourMain) : mBehaviour;
        return behaviour != nullptr ? CBehaviourProbe(*behaviour).GetCurrentState() : nullptr;
    }
    // Looks in mBehaviour only, so it needs a Load before it, even in a run with a controller. The
    // result is null when the state is of another kind than T.
    template <class T>
    T* State(const char* name) const {
        return dynamic_cast<T*>(mBehaviour->FindState(TEntityName(name)));
    }

    // One frame in a fixed order: time, animation, areas, the answer about sight, the test's hook,
    // the AI, the trace line, then the puppeteers and events. Changing the order shifts actions by
    // a tick and breaks the golden traces. Time is raised first, so the first tick is 1.
    void Tick() {
        ++mLevel.mTicks;
        mAnimator->Advance();
        CEntityImpl* soldier = mSoldier.GetImpl();
        soldier->OnStartFrame();
        std::vector<const TArea*> inside;
        mLevel.mMap.CheckPointInsideAreas(mSoldier.GetState().GetPhyPosQuat().mPos, 0xFFFFFFFFu, inside);
        std::vector<TArea*>& areas = mSoldier.GetAwareness().GetCurrentAreas();
        // The list is rebuilt from the position the last tick ended at, so an area the soldier has
        // left drops out before the AI looks.
        areas.clear();
        for (const TArea* area : inside) {
            areas.push_back(const_cast<TArea*>(area));
        }
        CEntityAwareness& awareness = mSoldier.GetAwareness();
        // A question the AI asks in tick n is answered here in tick n + 1, which is the extra tick
        // for the sight that tests count.
        if (awareness.GetVisibilityStatus() == eVisibilityPending) {
            awareness.SetVisibilityResult(mVisible ? eVisibilityVisible : eVisibilityNotVisible, eVisibilityClear);
        }
        // Runs after areas and sight are refreshed but before the AI, so an order posted by the
        // hook is seen by the AI in the same tick.
        if (mBefore) {
            mBefore(mLevel.mTicks);
        }
        CEntityIntention& intention = mSoldier.GetIntention();
        if (mController != nullptr) {
            mController->UpdateIntention(awareness, intention);
        } else {
            mBehaviour->Update(awareness, intention);
        }
        // Must come before Consume, which finishes most of the actions. Calls logged during
        // Consume therefore appear in the next tick's line.
        Note();
        Consume();
    }
    void Run(uint32_t ticks) {
        for (uint32_t i = 0; i < ticks; ++i) {
            Tick();
        }
    }

    // The golden trace of this case.
    void ExpectTrace(const char* name) const {
        const std::string path = std::string(VDL_TEST_SOURCE_DIR) + "/ai/tests/traces/" + name + ".trace";
        std::ostringstream text;
        for (const std::string& line : mTrace) {
            text << line << "\n";
        }
        // In this mode the file is written and nothing is compared, so the check passes whatever
        // the run did.
        if (std::getenv("GR4_UPDATE_AI_TRACES") != nullptr) {
            std::ofstream(path) << text.str();
            return;
        }
        std::ifstream in(path);
        ASSERT_TRUE(in.good()) << "no golden trace " << path;
        std::string line;
        size_t index = 0;
        while (std::getline(in, line)) {
            ASSERT_LT(index, mTrace.size()) << name << ": the run ends before golden line " << index + 1;
            ASSERT_EQ(mTrace[index], line) << name << ": line " << index + 1;
            ++index;
        }
        EXPECT_EQ(index, mTrace.size()) << name << ": the run goes on past the golden trace";
    }
    // The trace lines whose text holds `part`.
    size_t Count(const std::string& part) const {
        // Counts lines, so two matches in one tick count once. The match is on any part of the
        // text: "LookAt" also finds VehicleLookAt.
        size_t n = 0;
        for (const std::string& line : mTrace) {
            n += line.find(part) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    // The first tick whose line holds `part`; 0 when none.
    uint32_t FirstTick(const std::string& part) const {
        for (size_t i = 0; i < mTrace.size(); ++i) {
            if (mTrace[i].find(part) != std::string::npos) {
                // Note prints the tick right-aligned in five places, so the first five characters
                // hold it and stoul skips the blanks: "   17" gives 17. This holds up to tick
                // 99999. Ticks start at 1, which leaves 0 free to mean none.
                return uint32_t(std::stoul(mTrace[i].substr(0, 5)));
            }
        }
        return 0;
    }

    FakeAILevel mLevel;
    CEntity mSoldier;
    CEntity mPlayer;
    dtl::CRefPtr<gr4test::ScriptedAnimator> mAnimator;
    dtl::CRefPtr<gr4test::KinematicWalker> mWalker;
    CTargetingSystem mTargeting;
    TNavInfo mNav;
    CBehaviour* mBehaviour = nullptr;
    std::vector<CBehaviour*> mRetired;  // behaviours a later Load replaced
    std::vector<std::unique_ptr<guitest::TextRes>> mRetiredTexts;
    CAIController* mController = nullptr;
    std::unique_ptr<guitest::TextRes> mText;
    // The answer to each pending question about sight, whoever is asked about; a test may change
    // it between runs or from mBefore.
    bool mVisible = true;
    // An aim posted is a shot fired (as the firing animation's event would).
    bool mFireOnAim = false;
    // Distance per tick, not per second.
    float mVehicleSpeed = 0.3f;
    // Called each tick before the AI, with the tick.
    std::function<void(uint32_t)> mBefore;
    std::vector<std::string> mTrace;

private:
    // Builds a line such as "   17 run:2 | SetSpeed(0.1800) {chatter 3}": tick, state after the
    // update, pending actions, then the calls logged since the last line. Clearing the log keeps a
    // call from being noted twice.
    void Note() {
        char head[16];
        std::snprintf(head, sizeof(head), "%5u ", mLevel.mTicks);
        std::string line = head + Describe(Current()) + " |";
        for (const TAction& action : mSoldier.GetIntention().GetActions()) {
            line += " " + FormatAction(action);
        }
        for (const std::string& call : mLevel.mLog) {
            line += " {" + call + "}";
        }
        mLevel.mLog.clear();
        mTrace.push_back(line);
    }
    void Consume() {
        CEntityImpl* soldier = mSoldier.GetImpl();
        CEntityIntention& intention = soldier->mIntention;
        CEntityState& state = soldier->mState;
        // What the AI left pending; what the puppeteers post stays for the next tick.
        const uint64_t posted = intention.GetMask();
        if (CVehicle* vehicle = SceneVehicle(state.IsInVehicle() ? state.GetVehicle() : nullptr)) {
            if (const GVec3<float>* look = intention.GetAction(eActionVehicleLookAt).Get<GVec3<float>>()) {
                vehicle->LookAt(*look);
            }
        }
        // Applied before the physics and event steps, which thus run with the new alertness
        // already in the state.
        if (const TAlertnessChange* change = intention.GetAction(eActionSetAlertness).Get<TAlertnessChange>()) {
            state.SetAlertness(change->mAlertness, change->mCause, change->mDelay);
        }
        const GPosQuat<float> before = state.GetPhyPosQuat();
        soldier->UpdatePhysics();
        GPosQuat<float> after = state.GetPhyPosQuat();
        // The ridden vehicle drives at mVehicleSpeed towards its move point.
        if (const GVec3<float>* to = intention.GetAction(eActionVehicleMoveTo).Get<GVec3<float>>()) {
            // From 6 units away the vehicle moves 0.3, a twentieth of the way; from 0.2 away it
            // lands on the point. A distance of zero also takes the first branch, which keeps it
            // out of the division.
            const GVec3<float> way = *to - after.mPos;
            const float distance = Length(way);
            after.mPos = distance <= mVehicleSpeed ? *to : after.mPos + way * (mVehicleSpeed / distance);
            intention.Done(eActionVehicleMoveTo);
        }
        // The physics step has already moved the pose, so the old one is put back before the new
        // one is recorded. The recorded step then runs from before to after and includes the
        // vehicle's drive.
        state.SetPhyPosQuat(before);
        state.RecordPhyPose(after);
        // The firing animation's shot: every aimed tick fires.
        if (mFireOnAim && intention.HasAction(eActionAimAt)) {
            // Added before GenerateEvents so that this tick's event step finds the shot. It is not
            // in the mask taken earlier, so the loop below doesn't finish it unless the AI had
            // posted a shot itself.
            intention.AddAction(eActionShoot);
        }
        soldier->GenerateEvents();
        for (int32_t type = 0; type < eActionCount; ++type) {
            // The shift is done in 64 bits because action values pass 31, VehicleMoveTo being 47.
            // MoveTo, Destroy and ChangeBehaviour are not finished here, and VehicleMoveTo was
            // finished above when it had a point.
            if ((posted & (uint64_t{1} << type)) != 0 && type != eActionMoveTo && type != eActionVehicleMoveTo &&
                type != eActionDestroy && type != eActionChangeBehaviour) {
                intention.Done(EActionType(type));
            }
        }
    }
};

}  // namespace aitest
