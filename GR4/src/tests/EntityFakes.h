// Recording fakes of the entity's controller and puppeteer interfaces and of
// the level an entity asks: each call is appended to a shared log as
// "<name>.<call>", so tests can compare the order of calls across entities.
#pragma once

#include <string>
#include <vector>

#include "data/CDifficultySettings.h"
#include "data/TGameParams.h"
#include "entity/CEntityImpl.h"
#include "entity/TraceRay.h"
#include "stages/CStageMap.h"
#include "scene/CWeapon.h"
#include "scene/CWorldServices.h"
#include "NullEntityLevel.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CScnObj.h"
#include "PackageResources.h"
#include "phy/phyAPI.h"

namespace gr4test {

// An entity that deletes itself at the end of the test.
struct OwnedEntity {
    // Makes a fresh entity for each object, and the destructor deletes that same one, so the
    // entity lasts exactly as long as the test's scope.
    OwnedEntity() : entity(vdl::GR4::CEntity::New()) {}
    ~OwnedEntity() { entity.Delete(); }
    vdl::GR4::CEntity entity;
    // This operator and the arrow reach the implementation behind the handle, so a test writes
    // owned->Method() for CEntityImpl and owned.entity where a CEntity is wanted.
    vdl::GR4::CEntityImpl& operator*() const { return *entity.GetImpl(); }
    vdl::GR4::CEntityImpl* operator->() const { return entity.GetImpl(); }
};

using TCallLog = std::vector<std::string>;

// Logs a single call, UpdateIntention, and can report its own destruction through a flag, which
// lets a test check both when a controller is asked and when it is let go.
class RecordingController : public vdl::GR4::IEntityController {
public:
    // The log is held by reference and the flag by pointer, so both must outlive the controller.
    // Without a flag the destruction goes unreported.
    RecordingController(TCallLog& log, std::string name, bool* deleted = nullptr)
        : mLog(log), mName(std::move(name)), mDeleted(deleted) {}
    ~RecordingController() override {
        // The flag is only ever raised here, never lowered, so the test has to start it at false
        // for the answer to mean anything.
        if (mDeleted != nullptr) {
            *mDeleted = true;
        }
    }
    // Neither argument is read or written: the intention reaches the next step just as the caller
    // prepared it.
    void UpdateIntention(vdl::GR4::CEntityAwareness&, vdl::GR4::CEntityIntention&) override {
        mLog.push_back(mName + ".UpdateIntention");
    }
    vdl::GR4::EControllerType GetType() const override { return vdl::GR4::eControllerAI; }

private:
    TCallLog& mLog;
    std::string mName;
    bool* mDeleted;
};

// Logs the update and collision calls and leaves the states, intentions and awareness it is given
// untouched. Its type and its two collision answers are fixed at construction, so one class can
// play any kind of puppeteer in a test.
class RecordingPuppeteer : public vdl::GR4::IEntityPuppeteer {
public:
    // With the defaults the puppeteer says it does not handle collisions and refuses each one
    // offered. The two answers are independent, so a test can have it accept without handling, or
    // the reverse.
    RecordingPuppeteer(TCallLog& log, std::string name, vdl::GR4::EPuppeteerType type,
                       bool handlesCollisions = false, bool accepts = false)
        : mLog(log), mName(std::move(name)), mType(type), mHandles(handlesCollisions), mAccepts(accepts) {}

    void AfterLoad(vdl::GR4::CEntityState&) override { Note("AfterLoad"); }
    void UpdatePhysics(vdl::GR4::CEntityIntention&, vdl::GR4::CEntityState&) override { Note("UpdatePhysics"); }
    void UpdateVisuals(vdl::GR4::CEntityIntention&, vdl::GR4::CEntityState&) override { Note("UpdateVisuals"); }
    void UpdateAwareness(vdl::GR4::CEntityState&, vdl::GR4::CEntityAwareness&) override {
        Note("UpdateAwareness");
    }
    // The call is logged whether or not the collision is accepted, so the log shows who was
    // offered it and the return value shows who took it.
    bool AddCollision(const vdl::GR4::TCollisionInfo&) override {
        Note("AddCollision");
        return mAccepts;
    }
    // A plain query, left out of the log like GetType, so the number of times the entity asks does
    // not disturb the compared call order.
    bool HandlesCollisions() const override { return mHandles; }
    // Answers false even when mHandles is set; mHandles only governs what HandlesCollisions says.
    bool HandleCollisions(vdl::GR4::CEntityState&) override {
        Note("HandleCollisions");
        return false;
    }
    vdl::GR4::EPuppeteerType GetType() const override { return mType; }

private:
    // A puppeteer named "a" that gets AfterLoad adds "a.AfterLoad". Distinct names are what keep
    // several puppeteers apart in one shared log.
    void Note(const char* call) { mLog.push_back(mName + "." + call); }

    TCallLog& mLog;
    std::string mName;
    vdl::GR4::EPuppeteerType mType;
    bool mHandles;
    bool mAccepts;
};

// A scene object with its own hierarchy node, outside any scene.
inline vdl::gfxScnObj MakeSceneObject(const char* name) {
    // The object has to exist first because the node's constructor takes it; Init then hands the
    // node back to the object, which ties the two together.
    auto* object = new vdl::gfx::CScnObj();
    // Naming CScnFrame in the call runs that class's Init directly, without virtual dispatch and
    // past any Init that CScnObj might declare itself.
    object->vdl::gfx::CScnFrame::Init(name, new vdl::gfx::CHierarchyNode(object, name, nullptr));
    return vdl::gfxScnObj(object);
}

// Physics started for one test (when nobody started it), with two worlds
// the entities' shapes go into; both worlds go with the object.
class ScopedPhysics {
public:
    // Remembers whether this object did the starting. If physics was already running, mStarted is
    // false and the destructor leaves it running for whoever started it.
    ScopedPhysics() : mStarted(!vdl::phyAPI::IsOk()) {
        if (mStarted) {
            // EXPECT_TRUE rather than ASSERT_TRUE, since the ASSERT macros return from the
            // function and cannot be used in a constructor. mResources is already built here,
            // because members are constructed before the body runs.
            EXPECT_TRUE(vdl::phyAPI::Init(mResources.Resources()));
        }
        mPhysics = vdl::phyAPI::CreateUniverse(vdl::phyUniverse::TParams());
        mLogic = vdl::phyAPI::CreateUniverse(vdl::phyUniverse::TParams());
    }
    ~ScopedPhysics() {
        // The worlds go before Shutdown because they belong to the running physics. When physics
        // was started elsewhere, these two are still destroyed, since this object created them in
        // either case.
        mPhysics.Destroy();
        mLogic.Destroy();
        if (mStarted) {
            vdl::phyAPI::Shutdown();
        }
    }
    // A copy would hold the same two worlds and destroy them a second time, so copying is ruled
    // out.
    ScopedPhysics(const ScopedPhysics&) = delete;
    ScopedPhysics& operator=(const ScopedPhysics&) = delete;

    vdl::phyUniverse mPhysics;
    vdl::phyUniverse mLogic;

private:
    // Handed to phyAPI::Init, and as a member it is destroyed only after the destructor's body, so
    // it is still there while Shutdown runs.
    PackageResources mResources;
    bool mStarted;
};

// A level of a list of entities, with its game parameters and difficulty.
class FakeEntityLevel : public vdl::GR4::CNullEntityLevel {
public:
    // Every ray hits a wall while mRaysBlocked is set (a stand-in may set
    // mStandInRays' answers of its own).
    FakeEntityLevel() {
        // The lambda reads mRaysBlocked at each call, so a test can switch the wall on and off
        // between rays without installing a new answer.
        mStandInRays.mTrace = [this](const vdl::GR4::TTraceRayParameters&, vdl::GR4::TTraceRayResults& out) {
            mCalls.push_back("TraceEntityRay");
            // Only the hit flag is filled in; the other result fields keep what the caller put
            // there. The return value is true for a hit and a miss alike, so the outcome is read
            // from out.hit.
            out.hit = mRaysBlocked;
            return true;
        };
        // Goes through the member function, so a test that calls PickupWeaponInfo directly gets
        // the same answer as an entity asking through the level.
        mStandInPickups.mWeaponInfo = [this](uint32_t id, vdl::GR4::CEntity asker, vdl::GR4::TPickupWeaponInfo* out) {
            return PickupWeaponInfo(id, asker, out);
        };
        // The first of mEntities of that name.
        mStandInFinds.mByName = [this](const vdl::GR4::TEntityName& name) {
            // The search follows the order of mEntities, so with two entities of one name the one
            // added earlier is found. No match gives an empty handle.
            for (const vdl::GR4::CEntity& entity : mEntities) {
                if (entity.GetName() == name) {
                    return entity;
                }
            }
            return vdl::GR4::CEntity();
        };
    }
    // The lambdas set in the constructor capture this, and mHearing and mMatch refer to this
    // level's members. A copy would go on answering from, and logging into, the original.
    FakeEntityLevel(const FakeEntityLevel&) = delete;
    FakeEntityLevel& operator=(const FakeEntityLevel&) = delete;
    // These getters answer straight from the public fields, so a test sets up the level by
    // assigning the fields, at any time before the query.
    const vdl::GR4::TGameParams& GetGameParams() const override { return mParams; }
    const vdl::GR4::CDifficultySettings& GetDifficulty() const override { return mDifficulty; }
    bool IsMultiplayer() const override { return mMultiplayer; }
    vdl::GR4::CEntity GetPlayer() const override { return mPlayer; }
    vdl::GR4::CFXManager* GetFX() const override { return mFX; }
    // mMaker: none unless a test hands one.
    vdl::GR4::IEntityMaker* GetEntityMaker() const override { return mMaker; }
    // Time stands still unless the test changes mTicks; nothing in this class advances it.
    uint32_t GetElapsedTicks() const override { return mTicks; }

    // The controllers' and puppeteers' calls, logged as "GameOver",
    // "DropPlayerWeapons" (the match's), "RemoveGrenadeMarker <name>",
    // "RecordProjectileSound <name>" (the hearing's), "NotifyProjectileCollision <id>"
    // (the match's), "TraceEntityRay".
    // The last player-scene clear asked for: 1 on, 0 off, -1 never asked.
    void SetClearPlayerScene(bool on) override { mClearPlayerScene = on ? 1 : 0; }
    int mClearPlayerScene = -1;
    void GameOver() override { mCalls.push_back("GameOver"); }
    void RemoveGrenadeMarker(vdl::GR4::CEntity grenade) override {
        mCalls.push_back(std::string("RemoveGrenadeMarker ") + grenade.GetName().GetText());
    }
    // Impacts logged; shots unheard.
    class Hearing final : public vdl::GR4::IEntityHearing {
    public:
        // Shares the level's mCalls, so sounds fall in order among the level's other logged calls.
        explicit Hearing(std::vector<std::string>& calls) : mCalls(calls) {}
        void RecordShot(vdl::GR4::EEntityType, const vdl::GVec3<float>&, const vdl::GVec3<float>&,
                        const vdl::GR4::TEntityName&) override {}
        void RecordProjectileSound(const vdl::GR4::TEntityName& name, const vdl::GVec3<float>&, float) override {
            mCalls.push_back(std::string("RecordProjectileSound ") + name.GetText());
        }

    private:
        std::vector<std::string>& mCalls;
    };
    vdl::GR4::IEntityHearing& GetHearing() override { return mHearing; }
    // The match, answering from the level's fields below: the drops, the
    // projectiles' hits and the queries logged, the pick-ups and hits
    // between players not; no hit is spared, and the match is over while
    // mMatchOver is set.
    class Match final : public vdl::GR4::IEntityMatch {
    public:
        // Keeps the whole level rather than copies of its values, so a change to mRespawnCount,
        // mConnected or mMatchOver shows in the next answer.
        explicit Match(const FakeEntityLevel& level) : mLevel(level) {}
        void DropPlayerWeapons() override { mLevel.mCalls.push_back("DropPlayerWeapons"); }
        // Only the id is kept: a hit by projectile 7 logs "NotifyProjectileCollision 7", while its
        // pose and velocity are dropped.
        void NotifyProjectileCollision(uint32_t id, const vdl::GPosQuat<float>&, const vdl::GVec3<float>&) override {
            mLevel.mCalls.push_back("NotifyProjectileCollision " + std::to_string(id));
        }
        void NotifyWeaponPickedUp(vdl::GR4::CEntity, uint32_t, vdl::GR4::CEntity) override {}
        void NotifyDamage(uint32_t, uint32_t, float, const vdl::GVec3<float>&, const vdl::GVec3<float>&, int32_t, bool,
                          float) override {}
        bool IsFriendlyFire(uint32_t, uint32_t, int32_t) const override { return false; }
        bool IsOver() const override { return mLevel.mMatchOver; }
        // The player asked about is neither checked nor logged; a test sees that the question was
        // put, not for whom.
        int32_t GetPlayerRespawnCount(const vdl::krtNetInt64&) const override {
            mLevel.mCalls.push_back("GetPlayerRespawnCount");
            return mLevel.mRespawnCount;
        }
        bool IsPlayerConnected(const vdl::krtNetInt64&) const override {
            mLevel.mCalls.push_back("IsPlayerConnected");
            return mLevel.mConnected;
        }

    private:
        const FakeEntityLevel& mLevel;
    };
    // Both overloads give the same object, so calls made through a const level and a mutable one
    // end up in the same log.
    vdl::GR4::IEntityMatch& GetMatch() override { return mMatch; }
    const vdl::GR4::IEntityMatch& GetMatch() const override { return mMatch; }
    // The pick-up of that id among mEntities, as the state offers it (the
    // stand-in pick-ups' answer).
    bool PickupWeaponInfo(uint32_t id, vdl::GR4::CEntity asker, vdl::GR4::TPickupWeaponInfo* out) const;

    // The multiplayer layer's answers, each query logged as
    // "GetPlayerRespawnCount", "IsPlayerConnected" (the match's),
    // "CreateProjectile <template>": mRespawnCount and mConnected for every
    // player and, for a launch, mProjectile (none while empty).
    vdl::GR4::CEntity CreateProjectile(vdl::GR4::CEntity, vdl::GR4::CWeapon& weapon, const vdl::GPosQuat<float>& pose,
                                       const vdl::GVec3<float>& velocity) override {
        // The entry names the weapon's template, so index 3 logs "CreateProjectile 3". Pose and
        // velocity are kept apart from the log and overwritten at each launch, so only the last
        // launch can be inspected.
        mCalls.push_back("CreateProjectile " + std::to_string(weapon.mTemplateIndex));
        mLaunchPose = pose;
        mLaunchVelocity = velocity;
        return mProjectile;
    }
    int32_t mRespawnCount = -1;
    bool mConnected = false;
    bool mMatchOver = false;
    vdl::GR4::CEntity mProjectile;
    vdl::GPosQuat<float> mLaunchPose;
    vdl::GVec3<float> mLaunchVelocity{0.0f, 0.0f, 0.0f};

    // The level only looks entities up here and does not delete them; their owner, such as an
    // OwnedEntity in the test, has to do that.
    std::vector<vdl::GR4::CEntity> mEntities;
    vdl::GR4::CEntity mPlayer;
    vdl::GR4::TGameParams mParams;
    vdl::GR4::CDifficultySettings mDifficulty;
    bool mMultiplayer = false;
    vdl::GR4::CFXManager* mFX = nullptr;
    vdl::GR4::IEntityMaker* mMaker = nullptr;
    uint32_t mTicks = 0;
    bool mRaysBlocked = false;
    // Mutable because Match logs through a const reference, from const queries too. It must stay
    // declared above mHearing and mMatch, as members are built in declaration order and Hearing
    // binds to it.
    mutable std::vector<std::string> mCalls;
    Hearing mHearing{mCalls};
    Match mMatch{*this};
};

inline bool FakeEntityLevel::PickupWeaponInfo(uint32_t id, vdl::GR4::CEntity asker,
                                              vdl::GR4::TPickupWeaponInfo* out) const {
    for (const vdl::GR4::CEntity& entity : mEntities) {
        // A null out counts as not found: the function returns false even if the id is present.
        // With duplicate ids the first entity in the list answers.
        if (entity.GetId() == id && out != nullptr) {
            // The details come from the entity's real state code, with the asker passed as its
            // implementation pointer, so this path is exercised and not faked.
            entity.GetState().GetPickupWeaponInfo(asker.GetImpl(), *out);
            return true;
        }
    }
    return false;
}

// The world services, each call logged as "fx.OnFrame", "spawns.Update", ...
class RecordingFX : public vdl::GR4::CFXManager {
public:
    // Overrides the effect calls to log them, mostly by id or name. Positions are not logged, and
    // of the points given only the last destination is kept, in mDestination.
    explicit RecordingFX(TCallLog& log) : mLog(log) {}
    uint32_t AddLocalEffect(const vdl::GVec3<float>&, const vdl::GR4::TEntityName& name) override {
        mLog.push_back(std::string("fx.AddLocalEffect ") + name.GetText());
        // The id is not advanced, so successive effects share it unless the test changes mNextId
        // in between.
        return mNextId;
    }
    void SetEffectPosition(uint32_t id, const vdl::GVec3<float>&) override {
        mLog.push_back("fx.SetEffectPosition " + std::to_string(id));
    }
    void SetEffectDestination(uint32_t id, const vdl::GVec3<float>& to) override {
        mDestination = to;
        mLog.push_back("fx.SetEffectDestination " + std::to_string(id));
    }
    void RemoveEffect(uint32_t id) override { mLog.push_back("fx.RemoveEffect " + std::to_string(id)); }
    uint32_t AddGlobalEffect(const vdl::GR4::TEntityName& name) override {
        mLog.push_back(std::string("fx.AddGlobalEffect ") + name.GetText());
        // Global effects answer 0 whatever mNextId holds; that field serves AddLocalEffect alone.
        return 0;
    }
    void AddBlinkingToObject(const vdl::gfxScnObj&) override { mLog.push_back("fx.AddBlinkingToObject"); }
    void OnFrame(uint32_t) override { mLog.push_back("fx.OnFrame"); }
    void OnEntityDeath(vdl::GR4::CEntity entity) override {
        mLog.push_back(std::string("fx.OnEntityDeath ") + entity.GetName().GetText());
    }
    void PrepareEffects() override { mLog.push_back("fx.PrepareEffects"); }

    // What AddLocalEffect answers (0: no effect started).
    uint32_t mNextId = 0;
    vdl::GVec3<float> mDestination{0.0f, 0.0f, 0.0f};

private:
    TCallLog& mLog;
};

class RecordingStages : public vdl::GR4::CStageMap {
public:
    // Not part of RecordingServices, so a test that wants stage calls in order with the other
    // services has to pass it the same log.
    explicit RecordingStages(TCallLog& log) : mLog(log) {}
    void CheckEnterStage(const vdl::GVec3<float>&) override { mLog.push_back("stages.CheckEnterStage"); }
    void EntityAlerted(int32_t stage) override { mLog.push_back("stages.EntityAlerted " + std::to_string(stage)); }
    void ClearAliveAIInStages() override { mLog.push_back("stages.ClearAliveAIInStages"); }
    void AddAliveAIToStage(int32_t stage) override { mLog.push_back("stages.AddAliveAIToStage " + std::to_string(stage)); }

private:
    TCallLog& mLog;
};

// Spawn records tied to stages that a test adds; finishing one is recorded.
class StageSpawns : public vdl::GR4::CSpawnManager {
public:
    // A spawn is known by its index in mSpawns, which is what FindStageSpawn returns and
    // FinishSpawn takes.
    struct TSpawn {
        int32_t mStage = 0;
        bool mFinished = false;
    };
    void Load() override {}
    void Update() override {}
    void OnEntityDeath(vdl::GR4::CEntity) override {}
    void OnStageAwaken(uint32_t) override {}
    void OnStageAlerted(uint32_t) override {}
    void End() override {}
    int32_t GetStageCount() const override {
        int32_t count = 0;
        // The count is the highest stage used plus one, so gaps are included: spawns on stages 0,
        // 2 and 2 take it from 1 to 3, where it stays. Without spawns it is 0.
        for (const TSpawn& spawn : mSpawns) count = spawn.mStage + 1 > count ? spawn.mStage + 1 : count;
        return count;
    }
    int32_t FindStageSpawn(int32_t stage) const override {
        for (size_t i = 0; i < mSpawns.size(); ++i) {
            // Gives the first spawn of the stage, finished or not. With spawns on stages 0, 2 and
            // 2, asking for stage 2 gives 1 and asking for stage 1 gives -1.
            if (mSpawns[i].mStage == stage) return int32_t(i);
        }
        return -1;
    }
    void FinishSpawn(int32_t spawn) override {
        // An index out of range is ignored and leaves no record, including the -1 that
        // FindStageSpawn gives for a stage without spawns.
        if (spawn >= 0 && size_t(spawn) < mSpawns.size()) {
            mSpawns[size_t(spawn)].mFinished = true;
            // Finishing the same spawn again adds another entry here although the flag is already
            // set, so repeated calls remain visible to the test.
            mFinished.push_back(spawn);
        }
    }
    void FocusOnTarget(const vdl::GR4::TEntityName&, const vdl::GR4::TFocusOnTarget&) override {}
    void AddSpawn(int32_t stage) { mSpawns.push_back(TSpawn{stage, false}); }

    std::vector<TSpawn> mSpawns;
    // The spawns finished, in call order.
    std::vector<int32_t> mFinished;
};

// Adds logging to the calls that StageSpawns ignores and inherits its stage lookups. FinishSpawn
// is inherited as well, so finished spawns show in mFinished and not in the log.
class RecordingSpawns : public StageSpawns {
public:
    explicit RecordingSpawns(TCallLog& log) : mLog(log) {}
    void Load() override { mLog.push_back("spawns.Load"); }
    void Update() override { mLog.push_back("spawns.Update"); }
    void OnEntityDeath(vdl::GR4::CEntity entity) override {
        mLog.push_back(std::string("spawns.OnEntityDeath ") + entity.GetName().GetText());
    }
    void OnStageAwaken(uint32_t stage) override { mLog.push_back("spawns.OnStageAwaken " + std::to_string(stage)); }
    void OnStageAlerted(uint32_t stage) override { mLog.push_back("spawns.OnStageAlerted " + std::to_string(stage)); }
    void End() override { mLog.push_back("spawns.End"); }

private:
    TCallLog& mLog;
};

class RecordingObjectives : public vdl::GR4::CObjectivesMgr {
public:
    explicit RecordingObjectives(TCallLog& log) : mLog(log) {}
    // Logs the full name of the objectives file and loads nothing. The answer is false each time,
    // as it is from Update.
    bool Init(vdl::GR4::ISceneLevel*, const vdl::resFileId& file) override {
        mLog.push_back(std::string("objectives.Init ") + file.GetFullNameNoCopy());
        return false;
    }
    bool Update() override {
        mLog.push_back("objectives.Update");
        return false;
    }
    void End() override { mLog.push_back("objectives.End"); }

private:
    TCallLog& mLog;
};

class RecordingCheckpoints : public vdl::GR4::CCheckPointMgr {
public:
    explicit RecordingCheckpoints(TCallLog& log) : mLog(log) {}
    // Neither argument is read, so a test can reach this call without real checkpoint data.
    bool Load(const vdl::res::CResLock&, const vdl::GR4::CLogicMap&) override {
        mLog.push_back("checkpoints.Load");
        return false;
    }

private:
    TCallLog& mLog;
};

// Resources of the recording HUD's own, made before it and gone after it.
struct TRecordingHudResources {
    vdl::GR4::CHUDResources mOwnResources;
};

// The resources struct stands first in the base list because bases are built in that order and
// destroyed in reverse. As an ordinary member, mOwnResources would not exist yet when CHUD's
// constructor receives it.
class RecordingHud : private TRecordingHudResources, public vdl::GR4::CHUD {
public:
    explicit RecordingHud(TCallLog& log) : CHUD(mOwnResources), mLog(log) {}
    void LoadLevel(const vdl::gfxScnGrp&, vdl::gfx::CManager*) override { mLog.push_back("hud.LoadLevel"); }
    void OnTick() override { mLog.push_back("hud.OnTick"); }
    void OnEntityDeath(vdl::GR4::CEntity entity) override {
        mLog.push_back(std::string("hud.OnEntityDeath ") + entity.GetName().GetText());
    }
    void EndLevel() override { mLog.push_back("hud.EndLevel"); }

private:
    TCallLog& mLog;
};

// Every world service recording into one log.
struct RecordingServices {
    // One log for all five gives a single sequence across services, so a test can check, for
    // instance, that "fx.OnFrame" comes before or after "hud.OnTick".
    explicit RecordingServices(TCallLog& log)
        : fx(log), spawns(log), checkpoints(log), objectives(log), hud(log) {}
    // The result holds pointers to this object's members, so the object must outlive whatever uses
    // them. The pointers are matched to the fields of TWorldServices by position, so their order
    // here matters.
    vdl::GR4::TWorldServices Services() { return {&fx, &spawns, &checkpoints, &objectives, &hud}; }

    RecordingFX fx;
    RecordingSpawns spawns;
    RecordingCheckpoints checkpoints;
    RecordingObjectives objectives;
    RecordingHud hud;
};

}  // namespace gr4test
