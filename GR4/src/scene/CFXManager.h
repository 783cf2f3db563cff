// The live effects of one level, made from the effect templates of the
// effects library: a 3-D visual placed in the level's "effects" group with
// its animations, a sound, a particle system taken from pools built per
// template, a share of a tracer, a smoke trail, child effects on a schedule,
// area damage, a camera shake, a full-screen fade and the template's script.
// Each live effect has an id (never 0, never reused while the manager
// lives); callers keep ids to move, steer or remove their effects. The level
// makes the manager in Init and destroys it in End; game code reaches it
// through its level (ISceneEntityLevel::GetFX). Besides live effects it owns the level's
// ambient sound, the blinking highlights and the placed C4 objects.
// Times are milliseconds unless named otherwise. Main thread only.
//
// The level and tests call through the virtual operations; a manager made
// with the default constructor belongs to no level (tests derive recording
// fakes from it).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "entity/CEntity.h"
#include "scene/CFXLibrary.h"
#include "VdlExt/game/CBulletTrace.h"
#include "VdlExt/game/CParticleSystem.h"
#include "VdlExt/game/CSmokeTrace.h"
#include "gfx/CScnGrp.h"
#include "gfx/CScnObj.h"
#include "gfx/gfxScnFrame.h"
#include "krt/strings/HashString.h"
#include "numeric/GVec3.h"
#include "res/CResLock.h"
#include "res/CResRef.h"

namespace vdl {
namespace GR4 {

class CEntityImpl;
class ISceneLevel;

class CFXManager {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;
    static constexpr uint32_t kNoSound = 0xFFFFFFFFu;
    // Live effects at once; a spawn past it is refused.
    static constexpr uint32_t kMaxLiveEffects = 4096;
    // Effects a script may start inside a spawn, one within another.
    static constexpr uint32_t kMaxScriptDepth = 8;
    // What the pools of one level may hold at most: particle systems and
    // their particle slots, and tracers; templates past them get none.
    static constexpr uint32_t kMaxPooledSystems = 512;
    static constexpr uint32_t kMaxPooledSlots = 1u << 18;
    static constexpr uint32_t kMaxTracers = 256;
    static constexpr uint32_t kMaxTraceSlots = 1u << 14;
    // Smoke trails alive at once; an effect spawned past it has none.
    static constexpr uint32_t kMaxSmokeTrails = 64;
    // The particles' fill budget, in views (1: every pixel of the view
    // once; see CParticleSystem::TFillBudget): what one effect's particle
    // system and all of a frame's together may cover. A blended quad costs
    // a software or tiled rasteriser per pixel it covers, and a blast seen
    // from close by stacks its quads over the whole view many times; past
    // a few layers more of them no longer change the picture much. Through
    // the player's narrow view two blasts' smoke 20 m away covers a view
    // and a half, about 2 ms of one core's software rasteriser, while its
    // faded late layers move the picture by a few levels; half a view per
    // system lets a newer effect draw beside an older one.
    static constexpr float kMaxEffectFill = 0.5f;
    static constexpr float kMaxFrameFill = 0.75f;

    // One second of game ticks: the length of the ambient cross-fades.
    static uint32_t AmbientFadeTicks();

    struct TEffectChild {
        TName mName;
        uint32_t mMinDelay = 0;
        uint32_t mMaxDelay = 0;
        uint32_t mCount = 1;
        uint32_t mNextDue = 0;    // age at which it is next due
        int32_t mSpawnsLeft = 1;  // -1 unlimited
    };

    struct TActiveEffect {
        TName mName;
        uint32_t mSound = kNoSound;
        bool mSoundLoops = false;
        TName mSoundTag;
        gfxScnObj mVisual;
        res::CResRef mHierarchyAnim;
        res::CResRef mMaterialAnim;
        GVec3<float> mPosition{0.0f, 0.0f, 0.0f};
        GVec3<float> mOffset{0.0f, 0.0f, 0.0f};
        GVec3<float> mDirection{0.0f, 0.0f, 0.0f};
        GVec3<float> mTraceOrigin{0.0f, 0.0f, 0.0f};
        GVec3<float> mTraceDestination{0.0f, 0.0f, 0.0f};
        uint32_t mAge = 0;
        uint32_t mLifeLeft = 0;  // 0xFFFFFFFF unlimited
        CEntityImpl* mEntity = nullptr;
        TName mHelper;
        GVec3<float> mFollowed{0.0f, 0.0f, 0.0f};
        CParticleSystem* mParticles = nullptr;
        CBulletTrace* mTracer = nullptr;
        int32_t mTraceSlot = -1;
        int32_t mRandomChild = -1;
        std::unique_ptr<CSmokeTrace> mSmoke;
        std::vector<TEffectChild> mChildren;
        bool mRemovable = true;
        bool mAnimLoop = false;
        bool mLocalParticles = false;
        std::vector<uint32_t> mChildIds;
        // An "ambient2" effect whose removal already brought the level
        // ambient sound back.
        bool mAmbientRestored = false;
    };

    struct TBlinkingObj {
        int32_t mState = 0;  // 0 brightening, 1 darkening, 2 pausing
        gfxScnObj mObject;
        float mIntensity = 0.5f;
        float mPauseLeft = 0.0f;  // seconds
        int32_t mPulses = 0;
    };

    explicit CFXManager(ISceneLevel& level);
    virtual ~CFXManager();
    // The templates the effects are made from: the level's; for a manager of
    // no level, an empty library of its own.
    CFXLibrary& GetLibrary() const;
    CFXManager(const CFXManager&) = delete;
    CFXManager& operator=(const CFXManager&) = delete;

    // Spawns at the position, facing the player's eye; 0 when refused.
    virtual uint32_t AddLocalEffect(const GVec3<float>& position, const TName& name);
    // Spawns with the given direction.
    virtual uint32_t AddLocalEffect(const GVec3<float>& position, const GVec3<float>& direction, const TName& name);
    // At the origin facing the player's eye, not fast-forwarded.
    virtual uint32_t AddGlobalEffect(const TName& name);
    virtual void SetEffectPosition(uint32_t id, const GVec3<float>& position);
    virtual void SetEffectDestination(uint32_t id, const GVec3<float>& point);
    // Ends the effect now, without its children.
    virtual void RemoveEffect(uint32_t id);
    // Appends the ids of the effect's children, each followed by its own.
    virtual void GetChildEffects(uint32_t id, std::vector<uint32_t>& out);
    virtual void UpdateTraceOrigins();
    virtual void AddBlinkingToObject(const gfxScnObj& object);
    virtual void RemoveBlinkingToObject(const gfxScnObj& object);
    // One frame at the level's running frame time.
    virtual void OnFrame(uint32_t now);
    virtual void OnEntityDeath(CEntity entity);
    // Rebuilds the particle and tracer pools for the library's templates.
    virtual void PrepareEffects();
    // A warm-up for a loading frame: one still particle of every pool's
    // description shown by a system of its own (no random number drawn, no
    // sound), so that the frame's warm-up render meets every particle look
    // the level's effects can take; EndWarmUp ends them. Nothing of the
    // pools or the live effects changes.
    void WarmUpParticles();
    void EndWarmUp();

    // The forms with a fast-forward flag: the effect shows its end state
    // without sound, particles, tracer, smoke, fade or area damage.
    uint32_t AddLocalEffect(const GVec3<float>& position, const TName& name, bool fastForward);
    uint32_t AddLocalEffect(const GVec3<float>& position, const GVec3<float>& direction, const TName& name,
                            bool fastForward);
    // On the entity, following it.
    uint32_t AddLocalEffect(CEntity entity, const TName& name, bool fastForward);
    // Ends the effect (and, with `withChildren`, its descendants first) now
    // when the fade time is 0, else once the fade time has passed.
    void RemoveEffect(uint32_t id, float fadeMs, bool withChildren);
    // Ends every live effect without force, in id order.
    void KillAllEffects();
    bool EffectExist(uint32_t id) const { return Find(id) != nullptr; }
    // Whether the live effect started a sound instance.
    bool EffectPlaysSound(uint32_t id) const {
        const TActiveEffect* effect = Find(id);
        return effect != nullptr && effect->mSound != kNoSound;
    }
    // Scales the volume of the sound the live effect started (nothing
    // without one).
    void ScaleEffectVolume(uint32_t id, float factor);
    void SetEffectDirection(uint32_t id, const GVec3<float>& direction);
    void SetTraceInfo(uint32_t id, const GVec3<float>& origin, const GVec3<float>& destination);
    void LinkTraceOriginTo(uint32_t id, const gfxScnFrame& frame, int32_t value);
    void SetLocalParticleSystem(uint32_t id, bool local);
    CParticleSystem* GetEffectParticleSystem(uint32_t id) const;
    // The lifetime left; 0 for an id that is not live.
    uint32_t GetTimeToLive(uint32_t id) const;
    // The first live effect whose children hold the id; -1 when none.
    int64_t FindParentActiveEffect(uint32_t id) const;
    void SetCameraParams(const GVec3<float>& position, const GVec3<float>& direction, const GVec3<float>& up);
    // The camera's vertical field of view (radians) and width over height,
    // which the fill budget measures the particles with; until it is set (or
    // with values out of range) the particles are drawn unbudgeted.
    void SetCameraProjection(float verticalFov, float aspect);

    // The effects' draws: the level's stream (IEntityLevel::GetEffectsRandom),
    // the level-less one for a manager of no level. The logic's generator is
    // never drawn from here.
    numeric::CRandomStream& GetRandom() const;

    // Scripts, ambient sound, pausing, highlights, C4.
    void PlayScript(const TName* words, uint32_t count, CEntity entity);
    void SetLevelAmbientSound(const res::CResLock& ambient);
    void LaunchLevelAmbientSound();
    void Pause();
    void UnPause();
    void AddC4Object(const gfxScnObj& object);
    void RemoveC4Objects();

    // Set just before an add: the next spawn takes it as its sound tag
    // instead of the template's. Every spawn clears it when it starts.
    TName mSoundTagOverride;
    // While clear, highlighted objects (pick-ups) stop blinking.
    bool mHighlightBlinking = true;

    // Inspection.
    bool IsPaused() const { return mPaused; }
    uint32_t GetAmbientInstance() const { return mAmbientInstance; }
    // Particle systems of the pools in use at the moment.
    uint32_t GetParticleSystemsInUse() const;

protected:
    // Its tests read the live effects, the frame's fill, the ambient sound,
    // the blinking and planted objects, the render scale timer and the next
    // id through CFXManagerProbe.
    friend struct CFXManagerProbe;

    // A manager of no level, for recording fakes.
    CFXManager();

private:
    struct TParticleSystemInstance {
        const TParticleDesc* mDesc = nullptr;
        std::vector<std::unique_ptr<CParticleSystem>> mSystems;
        std::vector<bool> mInUse;
    };
    struct TBulletTracers {
        const TBulletTraceDesc* mDesc = nullptr;
        std::unique_ptr<CBulletTrace> mTracer;
    };
    struct TWaitingToRemove {
        uint32_t mId = 0;
        float mLeft = 0.0f;
    };
    // Records by pointer: ending one shifts the list by pointers only.
    using TLive = std::pair<uint32_t, std::unique_ptr<TActiveEffect>>;

    // WarmUpParticles' own systems, one for each pool's description, made
    // apart from the pools so that nothing of a pooled system changes.
    std::vector<std::unique_ptr<CParticleSystem>> mWarmedSystems;
    uint32_t Spawn(GVec3<float> position, const GVec3<float>& direction, const TName& name, TActiveEffect& record,
                   bool fastForward);
    // The unit vector from the point to the player's eye (to the origin
    // without a player).
    GVec3<float> TowardsEye(const GVec3<float>& point) const;
    TActiveEffect* Find(uint32_t id);
    const TActiveEffect* Find(uint32_t id) const;
    // Ends one live effect (its record leaves the list).
    void End(uint32_t id, bool force);
    void EndRecord(TActiveEffect& effect, bool force);
    void FreeParticles(CParticleSystem* system);
    void ClearPools();
    void UpdateBlinking(float seconds);
    void AppendChildren(uint32_t id, std::vector<uint32_t>& out, uint32_t depth) const;
    // The level's ambient sound back from 0 to its volume.
    void RestoreAmbient();
    void ShakeCamera(uint32_t strength) const;
    gfxScnGrp SceneGroup() const;

    CParticleSystem::TPool mParticlePool;
    gfxScnGrp mGroup;
    bool mFirstFrame = true;
    uint32_t mLastFrameTime = 0;
    ISceneLevel* mLevel = nullptr;
    std::unique_ptr<CFXLibrary> mOwnLibrary;
    CFXLibrary* mLibrary = nullptr;
    std::vector<TLive> mEffects;
    uint32_t mNextId = 1;
    GVec3<float> mCameraPosition{0.0f, 0.0f, 0.0f};
    GVec3<float> mCameraRight{1.0f, 0.0f, 0.0f};
    GVec3<float> mCameraDirection{0.0f, 1.0f, 0.0f};
    GVec3<float> mCameraUp{0.0f, 0.0f, 1.0f};
    float mCameraTanHalfHeight = 0.0f;
    float mCameraAspect = 1.0f;
    float mFrameFill = 0.0f;
    std::vector<TParticleSystemInstance> mPools;
    std::vector<TBulletTracers> mTracers;
    std::vector<TBlinkingObj> mBlinking;
    std::vector<gfxScnObj> mC4Objects;
    std::vector<TWaitingToRemove> mFadingOut;
    std::vector<uint32_t> mScratch;
    bool mPaused = false;
    uint32_t mAmbientInstance = kNoSound;
    uint32_t mAmbientSound = kNoSound;
    float mAmbientVolume = 1.0f;
    float mAmbientFadeIn = 2.0f;
    uint32_t mRenderScaleTimer = 0;
    // Names of the effects being spawned, outermost first: a script cannot
    // start one of them again.
    std::vector<TName> mSpawning;
    uint32_t mSmokeTrails = 0;
};

}  // namespace GR4
}  // namespace vdl
