/*
 * Spawns, updates and ends the live effects, and owns the pools their particles and tracers come
 * from. PrepareEffects builds those pools from the library's templates and has to run before Spawn
 * can give an effect particles or a tracer. The Add functions hand Spawn a fresh record, which it
 * fills from the template, numbers and appends to the list. OnFrame then spawns due children,
 * follows entities, counts lifetimes down and updates the moving parts, using the camera values
 * set beforehand. End takes a record off the list and releases its parts, either at once or after
 * a fade queued by RemoveEffect.
 */
#include "scene/CFXManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/CSingleton.h"
#include "entity/CEntityImpl.h"
#include "core/CGameEngine.h"
#include "sound/CSoundManager.h"
#include "scene/ILevelBlasts.h"
#include "scene/ISceneLevel.h"
#include "scene/CWorldServices.h"
#include "scene/CHUD.h"
#include "scene/CWeaponLibrary.h"
#include "scene/ICameraController.h"
#include "telemetry/Telemetry.h"
#include "utils/GameMath.h"
#include "progress/CStatsProvider.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/game/GameUtils.h"
#include "anm/anmTypes.h"
#include "gfx/CAnimLayer.h"
#include "gfx/CScene.h"
#include "gfx/CScnAnim.h"
#include "gfx/CWorld.h"
#include "sal/display/ReferenceResolution.h"

namespace vdl {
namespace GR4 {

namespace {

using TName = CFXManager::TName;
// A lifetime with this value is never counted down in OnFrame, so such an effect stays until
// something removes it.
constexpr uint32_t kUnlimited = 0xFFFFFFFFu;
constexpr uint32_t kRenderScaleTime = 3000;

// May be null when no sound manager exists, so callers test the result before using it.
CSoundManager* Sounds() { return CSingleton<CSoundManager>::GetPointer(); }

bool IsZero(const GVec3<float>& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// A 31-bit draw scaled by 2^-30: 0 to 2.
float RandomUnit2(numeric::CRandomStream& random) { return float(random.Next31()) * (1.0f / 1073741824.0f); }

// A delay between the two bounds, whichever is the larger.
uint32_t RandomDelay(numeric::CRandomStream& random, uint32_t a, uint32_t b) {
    return RandomUnsigned(random, std::min(a, b), std::max(a, b));
}

}  // namespace


namespace {

// Managers of levels alive: the shared rotation tables of the particle
// systems go with the last.
int sLevelManagers = 0;

}  // namespace

numeric::CRandomStream& CFXManager::GetRandom() const { return EffectsRandom(mLevel); }

// One second's worth of ticks, or 30 when no tick rate is set.
uint32_t CFXManager::AmbientFadeTicks() { return TICKS_PER_SECOND > 0 ? uint32_t(TICKS_PER_SECOND) : 30u; }

// Without a level the manager uses an empty library of its own and has no scene group, so Spawn
// creates no visuals, smoke trails or area damage.
CFXManager::CFXManager() : mOwnLibrary(new CFXLibrary()), mLibrary(mOwnLibrary.get()) {
    mParticlePool.Init(1024, "Particles pool", 0);
}

CFXManager::CFXManager(ISceneLevel& level) : mLevel(&level), mLibrary(&level.GetEffectsLibrary()) {
    mParticlePool.Init(1024, "Particles pool", 0);
    gfxScene scene = level.GetGfxScene();
    if (!scene.IsEmpty()) {
        mGroup = scene.CreateGroup(TName("effects"), res::CResRef(), true);
    }
    // The destructor takes this count back under its own test for a level, so managers built
    // without one never touch it.
    ++sLevelManagers;
    if (CSoundManager* sounds = Sounds()) {
        sounds->ResumeInGameChannels();
    }
}

CFXManager::~CFXManager() {
    // The systems have to end before the shared rotation tables do, and those go just below when
    // this is the last level's manager.
    ClearPools();
    if (mLevel != nullptr && --sLevelManagers == 0) {
        CParticleSystem::EndRotationTables();
        CParticleSystem::mFillBudget = CParticleSystem::TFillBudget();
    }
    if (CSoundManager* sounds = Sounds()) {
        // The playing instance is removed before the sound it plays is unregistered.
        if (mAmbientInstance != kNoSound) {
            sounds->RemoveSound(mAmbientInstance);
        }
        if (mAmbientSound != kNoSound) {
            sounds->UnregisterSound(mAmbientSound);
        }
        if (mLevel != nullptr) {
            sounds->StopInGameChannels();
        }
    }
    mAmbientInstance = mAmbientSound = kNoSound;
    // The pools are already gone, so the particle and tracer pointers in these records dangle.
    // That is why the parts are released by hand here and not through End, which would follow
    // those pointers.
    for (TLive& live : mEffects) {
        if (!live.second->mVisual.IsEmpty()) {
            mGroup.ReleaseObject(live.second->mVisual);
        }
        if (live.second->mSmoke != nullptr) {
            live.second->mSmoke->End();
        }
    }
    mEffects.clear();
    mTracers.clear();
    // Dropped after the visuals and trails have been taken out of it.
    mGroup = gfxScnGrp();
    mLevel = nullptr;
}

// ---------------------------------------------------------------- look-ups

CFXManager::TActiveEffect* CFXManager::Find(uint32_t id) {
    // 0 is what Spawn returns for a refused effect, so callers may pass its result on without a
    // test.
    if (id == 0) {
        return nullptr;
    }
    // The list is sorted without ever being sorted explicitly: ids come from a rising counter, and
    // new records are added at the end.
    const auto at = std::lower_bound(mEffects.begin(), mEffects.end(), id,
                                     [](const TLive& live, uint32_t key) { return live.first < key; });
    return at != mEffects.end() && at->first == id ? at->second.get() : nullptr;
}

const CFXManager::TActiveEffect* CFXManager::Find(uint32_t id) const {
    // Shares the search above; the cast is harmless because Find changes nothing.
    return const_cast<CFXManager*>(this)->Find(id);
}

GVec3<float> CFXManager::TowardsEye(const GVec3<float>& point) const {
    const CEntityImpl* player = mLevel != nullptr ? mLevel->GetPlayerEntity() : nullptr;
    // With no level or no player, the world origin stands in for the eye.
    const GVec3<float> eye = player != nullptr ? player->mState.GetEye() : GVec3<float>(0.0f, 0.0f, 0.0f);
    return Normalize(eye - point);
}

gfxScnGrp CFXManager::SceneGroup() const {
    return mLevel != nullptr ? mLevel->GetGfxScene().FindGroup(TName("Scene")) : gfxScnGrp();
}

uint32_t CFXManager::GetParticleSystemsInUse() const {
    uint32_t count = 0;
    for (const TParticleSystemInstance& pool : mPools) {
        // Counts pool places handed out to effects. Warm-up systems are kept apart from the pools
        // and are not included.
        count += uint32_t(std::count(pool.mInUse.begin(), pool.mInUse.end(), true));
    }
    return count;
}

// ---------------------------------------------------------------- spawning

uint32_t CFXManager::AddLocalEffect(const GVec3<float>& position, const TName& name) {
    return AddLocalEffect(position, name, false);
}

uint32_t CFXManager::AddLocalEffect(const GVec3<float>& position, const GVec3<float>& direction, const TName& name) {
    return AddLocalEffect(position, direction, name, false);
}

uint32_t CFXManager::AddLocalEffect(const GVec3<float>& position, const TName& name, bool fastForward) {
    TActiveEffect record;
    return Spawn(position, TowardsEye(position), name, record, fastForward);
}

uint32_t CFXManager::AddLocalEffect(const GVec3<float>& position, const GVec3<float>& direction, const TName& name,
                                    bool fastForward) {
    TActiveEffect record;
    return Spawn(position, direction, name, record, fastForward);
}

uint32_t CFXManager::AddLocalEffect(CEntity entity, const TName& name, bool fastForward) {
    TActiveEffect record;
    GVec3<float> position(0.0f, 0.0f, 0.0f);
    if (entity) {
        position = entity.GetState().GetPhyPosQuat().mPos;
        // The entity is held as a plain pointer; OnEntityDeath has to clear it before the entity
        // goes, because OnFrame reads through it.
        record.mEntity = entity.GetImpl();
        // OnFrame compares the helper's position with this point, so an effect whose helper sits
        // away from the entity's own position is moved on the first frame after the spawn.
        record.mFollowed = position;
    }
    return Spawn(position, TowardsEye(position), name, record, fastForward);
}

uint32_t CFXManager::AddGlobalEffect(const TName& name) {
    TActiveEffect record;
    const GVec3<float> origin(0.0f, 0.0f, 0.0f);
    return Spawn(origin, TowardsEye(origin), name, record, false);
}

// Fills the record in steps and returns its id, or 0 when the effect is refused: an unknown name,
// a full list, or too many alive of that name. All refusals come before the first outward step, so
// a refused spawn leaves no visual, sound or damage behind, though it has drawn random numbers.
uint32_t CFXManager::Spawn(GVec3<float> position, const GVec3<float>& direction, const TName& name,
                           TActiveEffect& record, bool fastForward) {
    // The override belongs to this spawn whatever becomes of it, so a refused
    // or fast-forwarded spawn cannot pass it on to an unrelated sound.
    const TName tagOverride = mSoundTagOverride;
    // Taken over and cleared before the look-up, so the early returns below can't leave it set for
    // the next spawn.
    mSoundTagOverride = TName();
    float yaw = Direction2Yaw(direction);
    numeric::CRandomStream& draws = GetRandom();
    GVec3<float> random;
    // x and y range from -1 to 1 but z from 0 to 2, so dispersion scatters sideways in both
    // directions and only ever lifts the visual. These three draws happen even for an unknown
    // name, so moving them would shift all later draws of the stream.
    random.x = RandomUnit2(draws) - 1.0f;
    random.y = RandomUnit2(draws) - 1.0f;
    random.z = RandomUnit2(draws);
    record.mParticles = nullptr;
    record.mTracer = nullptr;
    record.mTraceSlot = -1;
    record.mSmoke.reset();
    record.mAge = 0;
    record.mLocalParticles = false;
    record.mSoundLoops = false;
    record.mTraceOrigin = record.mTraceDestination = GVec3<float>(0.0f, 0.0f, 0.0f);
    record.mDirection = direction;

    CFXLibrary::TKnownEffect* effect = GetLibrary().GetEffect(name);
    if (effect == nullptr) {
        return 0;
    }
    record.mHelper = effect->mHelperNode;
    record.mRemovable = effect->mRemovable;
    record.mAnimLoop = effect->mAnimLoop;
    // A global effect is tied to no place: the entity is dropped, so OnFrame has nothing to
    // follow. Other effects start at the named helper when the template and the caller supply
    // both.
    if (effect->mGlobal) {
        position = GVec3<float>(0.0f, 0.0f, 0.0f);
        yaw = 0.0f;
        record.mEntity = nullptr;
    } else if (!record.mHelper.IsEmpty() && record.mEntity != nullptr) {
        position = record.mEntity->mState.GetHelperPosition(record.mHelper.GetText());
    }
    const size_t childCount = effect->mChildren.size();
    // The choice is made once per spawn and holds for the effect's life; -1 lets all children run.
    record.mRandomChild =
        effect->mRandomChild && childCount > 0 ? int32_t(RandomUnsigned(draws, 0, uint32_t(childCount) - 1)) : -1;
    record.mChildren.clear();
    for (const CFXLibrary::TEffectChild& child : effect->mChildren) {
        TEffectChild scheduled;
        scheduled.mName = child.mName;
        scheduled.mMinDelay = child.mMinDelay;
        scheduled.mMaxDelay = child.mMaxDelay;
        scheduled.mCount = child.mCount;
        // Due times are measured on the parent's own age, so the first delay counts from the
        // parent's spawn.
        scheduled.mNextDue = RandomDelay(draws, child.mMinDelay, child.mMaxDelay);
        // 0 means finished, -1 unlimited. A table count of 3 gives 3, a count of 0 gives -1, and a
        // child that leads back gets 0, which keeps a looping chain from spawning for ever. The
        // cap keeps large counts from turning negative and reading as unlimited.
        scheduled.mSpawnsLeft = child.mLeadsBack ? 0 : (child.mCount == 0 ? -1 : int32_t(std::min<uint32_t>(child.mCount, 0x7FFFFFFFu)));
        record.mChildren.push_back(scheduled);
    }
    // The template's own position applies when the effect would otherwise sit exactly at the
    // origin, which is true of global effects.
    if (effect->mHasPosition && IsZero(position)) {
        position = effect->mPosition;
    }
    if (mEffects.size() >= kMaxLiveEffects) {
        return 0;
    }
    if (effect->mMaxCount != 0) {
        uint32_t live = 0;
        for (const TLive& other : mEffects) {
            // The comparison uses the template's name, so effects started by other effects count
            // towards the limit too.
            live += other.second->mName == effect->mName ? 1u : 0u;
        }
        if (live >= effect->mMaxCount) {
            return 0;
        }
    }
    record.mName = effect->mName;

    // Visual.
    bool removedTransform = false;
    GPosQuat<float> removedPose;
    if (!effect->mRemoveVisual.IsEmpty()) {
        gfxScnGrp scene = SceneGroup();
        const gfxScnObj removed = scene.FindObject(effect->mRemoveVisual);
        if (!removed.IsEmpty()) {
            // The pose has to be read before the object is released, since the new visual takes
            // its place. The object is released even if no new visual can be created.
            removedPose = removed.GetFrame().GetPosRot();
            removedTransform = true;
            scene.ReleaseObject(removed);
        }
    }
    gfx::CWorld* world = mLevel != nullptr ? mLevel->GetGfxWorld() : nullptr;
    if (!effect->mVisualDesc.IsNull() && world != nullptr && !mGroup.IsEmpty()) {
        record.mVisual = gfxWorld(world).CreateObject(effect->mName, effect->mVisualDesc, false);
        if (!record.mVisual.IsEmpty()) {
            record.mVisual.SetCullable(effect->mCullable, true);
            record.mVisual.SetTransparentLayer(14, true);
            // A global effect's visual keeps the frame it was created with.
            if (!effect->mGlobal) {
                gfxScnFrame frame = record.mVisual.GetFrame();
                if (removedTransform) {
                    frame.SetPosRot(removedPose);
                } else {
                    // A direction of length 1 moves the visual one unit along it. At the default
                    // dispersion of 0.1 the scatter adds up to 0.1 either way in x and y, and up
                    // to 0.2 in z.
                    frame.SetPosRot(position + direction + random * effect->mDispersion, Yaw2Quat(yaw));
                }
                frame.SetAnimable(false, false);
            }
            mGroup.AddObject(record.mVisual);
            anmSourceInfo source;
            // A fast-forwarded effect starts its animations at 1.0 rather than at the beginning.
            source.start = fastForward ? 1.0f : 0.0f;
            source.speed = 1.0f;
            source.loop = record.mAnimLoop;
            if (!effect->mHierarchyAnim.IsNull()) {
                record.mHierarchyAnim = effect->mHierarchyAnim;
                record.mVisual.GetHierarchyAnim().GetBaseAnim().SetAnimation(record.mHierarchyAnim, source);
            }
            if (!effect->mMaterialAnim.IsNull()) {
                record.mMaterialAnim = effect->mMaterialAnim;
                record.mVisual.GetPropAnim().SetAnimation(record.mMaterialAnim, source);
            }
        }
    }

    // Script: another effect it starts may not be one being spawned.
    if (!effect->mScript.empty()) {
        // The name stays on this stack for the length of the script, so nested spawns add to it
        // and names come off in reverse order. The record being filled is not in mEffects yet, so
        // effects started here can grow that list without disturbing it, and they take smaller ids
        // than this one.
        mSpawning.push_back(effect->mName);
        PlayScript(effect->mScript.data(), uint32_t(effect->mScript.size()), CEntity(record.mEntity));
        mSpawning.pop_back();
    }

    if (effect->mVibrate) {
        const GVec3<float> offset = mCameraPosition - position;
        // Both sides are squared: with the default 25, an effect 4 units from the camera (16)
        // shakes it and one at 6 units (36) doesn't. The camera position is the one last given to
        // SetCameraParams.
        if (Dot(offset, offset) < effect->mVibrationDistanceSq) {
            Vibrate();
            if (sal::ReferenceResolution::mDoubleResolutionSprites || gIpadVersion) {
                // Restarts the dip in render scale from its lowest point; OnFrame brings it back
                // up over the following 3000 ms.
                mRenderScaleTimer = kRenderScaleTime;
            }
            ShakeCamera(3);
        }
    }

    // A fast-forwarded effect skips everything in this block, from the sound to the area damage,
    // but it has already placed its visual, played its script and shaken the camera.
    if (!fastForward) {
        // Sound.
        const uint32_t sound = effect->GetSound(draws);
        record.mSoundLoops = effect->mSoundLoop;
        // A tag set for this one spawn outranks the template's. The tag also decides below, and
        // again when the effect ends, whether the sound replaces the level's ambient one.
        record.mSoundTag = !tagOverride.IsEmpty() ? tagOverride : effect->mSoundTag;
        CSoundManager* sounds = Sounds();
        if (sound != CFXLibrary::kNoSound && sounds != nullptr) {
            if (const CEntityImpl* player = mLevel != nullptr ? mLevel->GetPlayerEntity() : nullptr) {
                sounds->UpdateListenerParameters(player->mState.GetPhyPosQuat());
            }
            record.mSound = sounds->PlaySound(sound, record.mSoundTag, TName(), 0.0f);
            // The driver's log of what a level's effects make heard.
            if (mLevel != nullptr) {
                const resFileId* file = sounds->GetSoundFile(sound);
                std::printf("effect %s: sound %s %s as %s at tick %u\n", effect->mName.GetText(),
                            file != nullptr ? file->GetFullNameNoCopy() : "?",
                            record.mSound != kNoSound ? "played" : "not played", record.mSoundTag.GetText(),
                            mLevel->GetElapsedTicks());
            }
            if (record.mSound != kNoSound) {
                sounds->SetSoundPosition(record.mSound, position);
                if (record.mSoundLoops) {
                    sounds->SetSoundLoop(record.mSound, true);
                }
                // An "ambient2" sound takes the place of the level's ambient sound: one fades out
                // while the other fades in over the same number of ticks. RemoveEffect or
                // EndRecord later brings the first one back, guarded by mAmbientRestored so that
                // it happens once.
                if (record.mSoundTag == TName("ambient2") && record.mSound != mAmbientInstance) {
                    sounds->SetSoundVolumeFade(mAmbientInstance, sounds->GetSoundVolume(mAmbientInstance), 0.0f,
                                               AmbientFadeTicks());
                    sounds->SetSoundVolumeFade(record.mSound, 0.0f, effect->mVolume, AmbientFadeTicks());
                } else {
                    sounds->SetSoundVolume(record.mSound, effect->mVolume);
                }
            }
        }
        // Full-screen fade.
        if (effect->mFadeScreen) {
            CHUD* hud = mLevel != nullptr ? mLevel->GetWorldServices().mHud : nullptr;
            if (hud != nullptr) {
                hud->Fades().Fade(effect->mFadeColor, effect->mFadeStartAlpha, effect->mFadeEndAlpha, effect->mFadeTime, 0.0f);
            }
        }
        // Particles: the first free instance of the descriptor's pools.
        if (effect->mParticles != nullptr) {
            for (TParticleSystemInstance& pool : mPools) {
                // Pools are matched by the descriptor's address, so a pool serves exactly the
                // template it was built from.
                if (pool.mDesc != effect->mParticles.get()) {
                    continue;
                }
                for (size_t i = 0; i < pool.mSystems.size() && record.mParticles == nullptr; ++i) {
                    if (!pool.mInUse[i]) {
                        pool.mInUse[i] = true;
                        record.mParticles = pool.mSystems[i].get();
                    }
                }
                if (record.mParticles != nullptr) {
                    break;
                }
            }
            // When all instances are taken, or the template has no pool, the effect lives on
            // without particles; hence the null tests wherever mParticles is used.
            if (record.mParticles != nullptr) {
                record.mParticles->InitInstance();
                record.mParticles->mEmitterPosition = position;
                record.mParticles->mEmitterDirection = record.mDirection;
            }
        }
        // Tracer.
        if (effect->mTrace != nullptr) {
            // The tracer is shared by all effects of this template and is not owned by the record.
            // The record has no trace in it until SetTraceInfo or the child handling in OnFrame
            // adds one.
            for (TBulletTracers& tracer : mTracers) {
                if (tracer.mDesc == effect->mTrace.get()) {
                    record.mTracer = tracer.mTracer.get();
                    break;
                }
            }
        }
        // Smoke trail.
        if (effect->mSmoke != nullptr && mLevel != nullptr && mSmokeTrails < kMaxSmokeTrails) {
            // The counter must follow mSmoke exactly. EndRecord and OnEntityDeath lower it when
            // they drop a trail; a missed step would use up the limit for good.
            ++mSmokeTrails;
            record.mSmoke.reset(new CSmokeTrace());
            record.mSmoke->Init(*effect->mSmoke, mGroup, mLevel->GetGfxManager());
            record.mSmoke->mEmitterPosition = position;
        }
        // Area damage, and the statistics of what it killed.
        if (effect->mAreaDamage != nullptr && mLevel != nullptr) {
            // Works on a copy, so the centre and direction of this spawn don't stay behind in the
            // template.
            TAreaDamage blast = effect->mAreaDamage->mDamage;
            blast.centre = position;
            blast.direction = record.mDirection;
            const uint32_t killed = mLevel->GetBlasts().ApplyAreaDamage(blast, nullptr);
            const CWeaponLibrary* weapons = mLevel->GetWeaponTable();
            const int32_t index = effect->mAreaDamage->mWeapon;
            const dtl::CRefPtr<CWeapon> weapon = weapons != nullptr ? weapons->GetWeaponTemplate(index)
                                                                    : dtl::CRefPtr<CWeapon>();
            if (weapon) {
                CStatsProvider& stats = CSingleton<CStatsProvider>::Get();
                // An air strike reports its result as a shot as well as through the kill count
                // below, which covers all credited weapons.
                if (weapon->mClass == eWeaponClassAirStrike) {
                    stats.OnPlayerShootResult(weapon->mTemplateIndex, killed, eWeaponClassAirStrike, 0);
                }
                stats.OnEntitiesKilled(eEntityExplosive, weapon->mTemplateIndex, killed);
            }
        }
    }

    // A table value of 0 means no limit and becomes the marker that OnFrame leaves alone.
    record.mLifeLeft = effect->mLifeTime != 0 ? effect->mLifeTime : kUnlimited;
    record.mPosition = position;
    record.mOffset = GVec3<float>(0.0f, 0.0f, 0.0f);
    // Taking the number and appending must stay together and come last: effects started by the
    // script are already in the list, and the list has to remain in rising order of ids for Find.
    const uint32_t id = mNextId++;
    mEffects.emplace_back(id, std::unique_ptr<TActiveEffect>(new TActiveEffect(std::move(record))));
    return id;
}

void CFXManager::ShakeCamera(uint32_t strength) const {
    if (ICameraController* camera = mLevel != nullptr ? mLevel->GetGameCamera() : nullptr) {
        camera->Shake(strength);
    }
}

// ---------------------------------------------------------------- ending

void CFXManager::FreeParticles(CParticleSystem* system) {
    if (system == nullptr) {
        return;
    }
    // The system object stays in its pool. Clearing its flag is what lets Spawn hand it out again,
    // so the instance has to end first.
    system->EndInstance();
    for (TParticleSystemInstance& pool : mPools) {
        for (size_t i = 0; i < pool.mSystems.size(); ++i) {
            if (pool.mSystems[i].get() == system) {
                pool.mInUse[i] = false;
                return;
            }
        }
    }
}

void CFXManager::RestoreAmbient() {
    CSoundManager* sounds = Sounds();
    if (sounds != nullptr && mAmbientInstance != kNoSound) {
        sounds->SetSoundVolumeFade(mAmbientInstance, 0.0f, mAmbientVolume, AmbientFadeTicks());
    }
}

void CFXManager::EndRecord(TActiveEffect& effect, bool force) {
    if (!effect.mVisual.IsEmpty()) {
        // Released from the group and unlinked from its parent frame, and then the handle is
        // emptied so that a second call finds nothing to do.
        mGroup.ReleaseObject(effect.mVisual);
        effect.mVisual.GetFrame().UnLink();
        effect.mVisual = gfxScnObj();
    }
    CSoundManager* sounds = Sounds();
    // However it ends, an ambient replacement gives the level ambient sound back.
    if (effect.mSoundTag == TName("ambient2") && !effect.mAmbientRestored && effect.mSound != mAmbientInstance) {
        // Set before the fade starts and also by RemoveEffect, so an effect that was faded out
        // earlier doesn't restart the ambient fade when it finally ends.
        effect.mAmbientRestored = true;
        RestoreAmbient();
    }
    // Unforced, only looping sounds are cut, as they would never stop by themselves, and a
    // one-shot sound plays on to its end. Forced, any sound stops at once.
    if (effect.mSound != kNoSound && sounds != nullptr && (force || effect.mSoundLoops)) {
        sounds->StopSound(effect.mSound);
        sounds->RemoveSound(effect.mSound);
    }
    effect.mSound = kNoSound;
    // FreeParticles accepts null, so effects without particles need no test here.
    FreeParticles(effect.mParticles);
    effect.mParticles = nullptr;
    if (effect.mSmoke != nullptr) {
        effect.mSmoke->End();
        effect.mSmoke.reset();
        --mSmokeTrails;
    }
}

void CFXManager::End(uint32_t id, bool force) {
    const auto at = std::lower_bound(mEffects.begin(), mEffects.end(), id,
                                     [](const TLive& live, uint32_t key) { return live.first < key; });
    if (at == mEffects.end() || at->first != id) {
        return;
    }
    // The record leaves the list before its parts go, so nothing reached from
    // ending it finds it half ended.
    const std::unique_ptr<TActiveEffect> owned = std::move(at->second);
    // Moves later records down one place, so loops by index must not advance after an End.
    mEffects.erase(at);
    TActiveEffect& effect = *owned;
    EndRecord(effect, force);
    if (effect.mTracer != nullptr) {
        // Slot and id are the pair that AddTrace returned and received, so the tracer is told
        // which trace is meant and whose it was.
        effect.mTracer->RemoveTrace(effect.mTraceSlot, int32_t(id));
        effect.mTracer = nullptr;
    }
}

void CFXManager::RemoveEffect(uint32_t id) { RemoveEffect(id, 0.0f, false); }

void CFXManager::RemoveEffect(uint32_t id, float fadeMs, bool withChildren) {
    mScratch.clear();
    if (withChildren && Find(id) != nullptr) {
        // Descendants go in ahead of the effect itself, so children are ended before their parent.
        GetChildEffects(id, mScratch);
    }
    mScratch.push_back(id);
    // Negative, infinite and NaN times all count as 0, which means removal at once.
    const float fade = std::isfinite(fadeMs) && fadeMs > 0.0f ? fadeMs : 0.0f;
    // The loop runs over a copy because mScratch is a member that another RemoveEffect call would
    // clear.
    const std::vector<uint32_t> ids = mScratch;
    for (const uint32_t each : ids) {
        // An effect already fading keeps its remaining time; asking again neither restarts nor
        // shortens the fade.
        const bool fading = std::any_of(mFadingOut.begin(), mFadingOut.end(),
                                        [each](const TWaitingToRemove& w) { return w.mId == each; });
        TActiveEffect* effect = Find(each);
        if (fading || effect == nullptr) {
            continue;
        }
        if (effect->mParticles != nullptr) {
            // Emission stops at once, while OnFrame goes on updating the particles already in the
            // air until the fade time is over.
            effect->mParticles->DisableParticleEmission();
        }
        float time = fade;
        if (effect->mSoundTag == TName("ambient2")) {
            CSoundManager* sounds = Sounds();
            if (effect->mSound != mAmbientInstance && sounds != nullptr) {
                sounds->SetSoundVolumeFade(effect->mSound, sounds->GetSoundVolume(effect->mSound), 0.0f,
                                           AmbientFadeTicks());
                effect->mAmbientRestored = true;
                RestoreAmbient();
            }
            if (effect->mSound != kNoSound) {
                const int32_t rate = TICKS_PER_SECOND > 0 ? TICKS_PER_SECOND : 30;
                // Replaces the requested time so the record outlives its sound's fade. Both values
                // come from the same tick rate, so the result is one second: 30 ticks * 1000 / 30
                // = 1000 ms.
                time = float(AmbientFadeTicks()) * 1000.0f / float(rate);
            }
        }
        // Immediate removal also silences one-shot sounds. The queued way ends unforced from
        // OnFrame, where they may play out.
        if (time == 0.0f) {
            End(each, true);
        } else {
            mFadingOut.push_back(TWaitingToRemove{each, time});
        }
    }
}

void CFXManager::KillAllEffects() {
    // End erases the front record each time, so the loop asks the list again and holds no
    // iterator. The fade queue is emptied afterwards because its ids no longer lead anywhere.
    while (!mEffects.empty()) {
        End(mEffects.front().first, false);
    }
    mFadingOut.clear();
}

// ---------------------------------------------------------------- children

void CFXManager::AppendChildren(uint32_t id, std::vector<uint32_t>& out, uint32_t depth) const {
    const TActiveEffect* effect = Find(id);
    if (effect == nullptr || depth > kMaxLiveEffects) {
        return;
    }
    for (const uint32_t child : effect->mChildIds) {
        // The id is added before it is looked up, so the list may name children that have already
        // ended. RemoveEffect passes over those when Find returns null.
        out.push_back(child);
        AppendChildren(child, out, depth + 1);
    }
}

// A child's id is larger than its parent's, so the walk cannot come back to
// an effect it passed.
void CFXManager::GetChildEffects(uint32_t id, std::vector<uint32_t>& out) { AppendChildren(id, out, 0); }

// A 64-bit result leaves -1 free for "no parent" beside the whole range of 32-bit ids.
int64_t CFXManager::FindParentActiveEffect(uint32_t id) const {
    for (const TLive& live : mEffects) {
        if (std::find(live.second->mChildIds.begin(), live.second->mChildIds.end(), id) != live.second->mChildIds.end()) {
            return int64_t(live.first);
        }
    }
    return -1;
}

// ---------------------------------------------------------------- setters

void CFXManager::SetEffectPosition(uint32_t id, const GVec3<float>& position) {
    TActiveEffect* effect = Find(id);
    if (effect == nullptr) {
        return;
    }
    // The visual's frame is not moved here. For an effect that follows an entity, this position
    // holds until the helper next moves, when OnFrame replaces it.
    effect->mPosition = position;
    if (effect->mParticles != nullptr) {
        effect->mParticles->mEmitterPosition = position;
    }
    if (effect->mTracer != nullptr) {
        effect->mTracer->SetPosition(effect->mTraceSlot, position);
    }
}

void CFXManager::SetEffectDestination(uint32_t id, const GVec3<float>& point) {
    TActiveEffect* effect = Find(id);
    if (effect == nullptr) {
        return;
    }
    // Besides the far end of the trace, this moves the effect's own position, which OnFrame uses
    // for particles, smoke and new children.
    effect->mPosition = point;
    if (effect->mTracer != nullptr) {
        effect->mTracer->SetDestination(effect->mTraceSlot, point);
    }
}

void CFXManager::SetEffectDirection(uint32_t id, const GVec3<float>& direction) {
    TActiveEffect* effect = Find(id);
    if (effect == nullptr) {
        return;
    }
    // Also handed on to children spawned after this, unless it is the zero vector.
    effect->mDirection = direction;
    if (effect->mParticles != nullptr) {
        effect->mParticles->mEmitterDirection = direction;
    }
}

void CFXManager::SetTraceInfo(uint32_t id, const GVec3<float>& origin, const GVec3<float>& destination) {
    TActiveEffect* effect = Find(id);
    if (effect == nullptr) {
        return;
    }
    // Kept even when the effect has no tracer, because children spawned later take over both
    // points and may have one.
    effect->mTraceOrigin = origin;
    effect->mTraceDestination = destination;
    effect->mTraceSlot =
        effect->mTracer != nullptr ? effect->mTracer->AddTrace(origin, destination, int32_t(id)) : -1;
}

void CFXManager::LinkTraceOriginTo(uint32_t id, const gfxScnFrame& frame, int32_t value) {
    TActiveEffect* effect = Find(id);
    // Needs the slot that SetTraceInfo stored, so that call has to come first.
    if (effect != nullptr && effect->mTracer != nullptr) {
        effect->mTracer->LinkOriginTo(effect->mTraceSlot, frame, value);
    }
}

void CFXManager::UpdateTraceOrigins() {
    for (TBulletTracers& tracer : mTracers) {
        tracer.mTracer->UpdateTraceOrigin();
    }
}

void CFXManager::SetLocalParticleSystem(uint32_t id, bool local) {
    if (TActiveEffect* effect = Find(id)) {
        // Takes effect in the next OnFrame, which then chooses between moving the system and
        // moving its emitter.
        effect->mLocalParticles = local;
    }
}

void CFXManager::ScaleEffectVolume(uint32_t id, float factor) {
    const TActiveEffect* effect = Find(id);
    CSoundManager* sounds = Sounds();
    if (effect == nullptr || effect->mSound == kNoSound || sounds == nullptr) return;
    // Scales the volume the sound has now, so calls multiply: 0.5 twice leaves a quarter.
    sounds->SetSoundVolume(effect->mSound, sounds->GetSoundVolume(effect->mSound) * factor);
}

CParticleSystem* CFXManager::GetEffectParticleSystem(uint32_t id) const {
    const TActiveEffect* effect = Find(id);
    return effect != nullptr ? effect->mParticles : nullptr;
}

uint32_t CFXManager::GetTimeToLive(uint32_t id) const {
    const TActiveEffect* effect = Find(id);
    // 0 stands for an effect that is gone, 0xFFFFFFFF for one without a limit, and other values
    // are milliseconds.
    return effect != nullptr ? effect->mLifeLeft : 0u;
}

void CFXManager::SetCameraParams(const GVec3<float>& position, const GVec3<float>& direction,
                                 const GVec3<float>& up) {
    mCameraPosition = position;
    mCameraDirection = direction;
    mCameraUp = up;
    // Direction crossed with up, so +y and +z give +x. It is not brought to length 1, so unit
    // vectors at right angles are needed for a unit result.
    mCameraRight = Cross(direction, up);
}

void CFXManager::SetCameraProjection(float verticalFov, float aspect) {
    // The limit lies just below pi, where the tangent of the half angle grows without bound. A
    // field of view of pi / 2 gives 1, and NaN fails the comparisons and falls back to 0 with
    // aspect 1.
    const bool usable = verticalFov > 0.0f && verticalFov < 3.1f && aspect > 0.0f && std::isfinite(aspect);
    mCameraTanHalfHeight = usable ? std::tan(0.5f * verticalFov) : 0.0f;
    mCameraAspect = usable ? aspect : 1.0f;
}

void CFXManager::OnEntityDeath(CEntity entity) {
    CEntityImpl* gone = entity.GetImpl();
    if (gone == nullptr) {
        return;
    }
    for (TLive& live : mEffects) {
        TActiveEffect& effect = *live.second;
        if (effect.mEntity != gone) {
            continue;
        }
        // The effect outlives its entity and stays where it last was. The pointer must go now, or
        // the next OnFrame would read through it; emission and smoke stop, and the lifetime runs
        // on.
        effect.mEntity = nullptr;
        if (effect.mParticles != nullptr) {
            effect.mParticles->DisableParticleEmission();
        }
        if (effect.mSmoke != nullptr) {
            effect.mSmoke->End();
            effect.mSmoke.reset();
            --mSmokeTrails;
        }
    }
}

// ---------------------------------------------------------------- frame

void CFXManager::OnFrame(uint32_t now) {
    // The view and the fill budget are static members shared by all particle systems, so they are
    // set before any system updates in this frame.
    CParticleSystem::mViewPosition = mCameraPosition;
    CParticleSystem::SetViewDirection(mCameraRight, mCameraUp);
    CParticleSystem::TFillBudget& budget = CParticleSystem::mFillBudget;
    budget.tanHalfHeight = mCameraTanHalfHeight;
    budget.aspect = mCameraAspect;
    budget.perSystem = kMaxEffectFill;
    budget.frameLeft = kMaxFrameFill;
    mFrameFill = 0.0f;
    // The first call has no earlier time to compare with, so its step is 0 and not the whole clock
    // value.
    if (mFirstFrame) {
        mFirstFrame = false;
        mLastFrameTime = now;
    }
    // Unsigned subtraction carries over a wrap of the clock: now 5 after 0xFFFFFFFB gives 10.
    const uint32_t dt = now - mLastFrameTime;
    mLastFrameTime = now;
    const float seconds = float(dt) * 0.001f;

    if (mLevel != nullptr) {
        if (mRenderScaleTimer != 0) {
            // Climbs in a straight line from a quarter to full scale: 0.25 with 3000 ms left,
            // 0.625 with 1500, and 1 at the end.
            mLevel->GetEngine().SetRenderScale(0.25f + 0.75f * (1.0f - float(mRenderScaleTimer) / float(kRenderScaleTime)));
            mRenderScaleTimer = dt > mRenderScaleTimer ? 0 : mRenderScaleTimer - dt;
        } else {
            mLevel->GetEngine().SetRenderScale(1.0f);
        }
    }

    for (size_t i = 0; i < mFadingOut.size();) {
        mFadingOut[i].mLeft -= float(dt);
        if (mFadingOut[i].mLeft <= 0.0f) {
            const uint32_t id = mFadingOut[i].mId;
            // Taken off the queue before End runs, and i stays put because the next entry has
            // moved into its place.
            mFadingOut.erase(mFadingOut.begin() + std::ptrdiff_t(i));
            End(id, false);
        } else {
            ++i;
        }
    }

    // Children of the effects live at the start of the frame; a spawn may
    // move the list, so each effect is looked up again after it.
    const size_t parents = mEffects.size();
    // The count is fixed before any spawning, and new effects are appended, so an effect born in
    // this frame waits for the next one before its own children are considered.
    for (size_t p = 0; p < parents && p < mEffects.size(); ++p) {
        const uint32_t parentId = mEffects[p].first;
        size_t childCount = mEffects[p].second->mChildren.size();
        const int32_t only = mEffects[p].second->mRandomChild;
        // With a random child chosen, the loop starts at that child and leaves after it.
        for (size_t c = only >= 0 ? size_t(only) : 0; c < childCount; ++c) {
            TActiveEffect* parent = Find(parentId);
            if (parent == nullptr) {
                break;
            }
            TEffectChild& child = parent->mChildren[c];
            const uint32_t age = parent->mAge;
            // The frame covers the half-open span from age to age + dt, so a due time falls in one
            // frame and not in two: at age 100 with a step of 33, 120 is due and 133 waits. The
            // sum is 64 bits wide so that it can't wrap.
            const bool due = child.mSpawnsLeft != 0 && child.mNextDue >= age && uint64_t(child.mNextDue) < uint64_t(age) + dt;
            if (due) {
                // What the spawn needs is copied out beforehand, since the parent may be gone once
                // it returns; hence also the second look-up.
                const TName name = child.mName;
                CEntityImpl* entity = parent->mEntity;
                const GVec3<float> at = parent->mPosition;
                const uint32_t childId =
                    entity != nullptr ? AddLocalEffect(CEntity(entity), name, false) : AddLocalEffect(at, name, false);
                parent = Find(parentId);
                if (parent == nullptr) {
                    break;
                }
                if (childId != 0) {
                    // This link is what GetChildEffects and FindParentActiveEffect follow.
                    parent->mChildIds.push_back(childId);
                    TActiveEffect* spawned = Find(childId);
                    // Spawn aimed the child at the eye; a parent with a direction of its own
                    // overrides that for the record and its particles. The visual has been placed
                    // by then and stays as it is.
                    if (!IsZero(parent->mDirection)) {
                        spawned->mDirection = parent->mDirection;
                        if (spawned->mParticles != nullptr) {
                            spawned->mParticles->mEmitterDirection = parent->mDirection;
                        }
                    }
                    // The child's tracer has no trace for it yet, so the parent's end points are
                    // used to add one under the child's own id.
                    if (!IsZero(parent->mTraceOrigin) || !IsZero(parent->mTraceDestination)) {
                        spawned->mTraceOrigin = parent->mTraceOrigin;
                        spawned->mTraceDestination = parent->mTraceDestination;
                        spawned->mTraceSlot =
                            spawned->mTracer != nullptr
                                ? spawned->mTracer->AddTrace(spawned->mTraceOrigin, spawned->mTraceDestination,
                                                             int32_t(childId))
                                : -1;
                    }
                }
                TEffectChild& again = parent->mChildren[c];
                // Unlimited children hold -1 and are not counted down. A spawn that was refused
                // still uses up one of a limited count.
                if (again.mSpawnsLeft > 0) {
                    --again.mSpawnsLeft;
                }
                if (again.mSpawnsLeft != 0) {
                    uint64_t next = uint64_t(again.mNextDue) + RandomDelay(GetRandom(), again.mMinDelay, again.mMaxDelay);
                    const uint64_t floor = uint64_t(parent->mAge) + dt;
                    // Moves the next due time to the start of the next frame at the earliest, or
                    // it would lie in the past and never match again. At age 100 with a step of
                    // 33, due at 120 with a delay of 5, it becomes 133 and not 125. A child thus
                    // spawns at most once per frame.
                    next = next < floor ? floor : next;
                    again.mNextDue = next > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(next);
                }
                childCount = parent->mChildren.size();
            }
            if (only >= 0) {
                break;
            }
        }
        if (TActiveEffect* parent = Find(parentId)) {
            // The age stops at the largest value instead of wrapping to 0, where old due times
            // would match again. It advances after the children, which are judged by the age at
            // the start of the frame.
            parent->mAge = parent->mAge + dt < parent->mAge ? 0xFFFFFFFFu : parent->mAge + dt;
        }
    }

    for (size_t i = 0; i < mEffects.size();) {
        const uint32_t id = mEffects[i].first;
        TActiveEffect& effect = *mEffects[i].second;
        if (effect.mEntity != nullptr) {
            const GVec3<float> helper = effect.mEntity->mState.GetHelperPosition(effect.mHelper.GetText());
            // Nothing is touched while the helper stands still, which is why a position set from
            // outside can last.
            if (!(helper == effect.mFollowed)) {
                if (!effect.mVisual.IsEmpty()) {
                    gfxScnFrame frame = effect.mVisual.GetFrame();
                    const GVec3<float> previous = frame.GetPos();
                    frame.SetPos(helper);
                    effect.mPosition = previous + (helper - effect.mFollowed);
                } else {
                    effect.mPosition = helper;
                }
                if (effect.mSound != kNoSound) {
                    if (CSoundManager* sounds = Sounds()) {
                        sounds->SetSoundPosition(effect.mSound, helper);
                    }
                }
                effect.mFollowed = helper;
            }
        }
        if (effect.mLifeLeft != kUnlimited) {
            // Compared before subtracting, because the unsigned remainder would wrap. An expired
            // effect is not updated any more in this frame, and i stays because End closes the
            // gap.
            if (dt >= effect.mLifeLeft) {
                End(id, false);
                continue;
            }
            effect.mLifeLeft -= dt;
        }
        if (effect.mParticles != nullptr) {
            // A local system carries the effect's place in its global position and emits around
            // its own origin. Otherwise the emitter itself moves through the world.
            if (effect.mLocalParticles) {
                effect.mParticles->SetGlobalPosition(effect.mPosition + effect.mOffset);
                effect.mParticles->mEmitterPosition = GVec3<float>(0.0f, 0.0f, 0.0f);
            } else {
                effect.mParticles->mEmitterPosition = effect.mPosition + effect.mOffset;
            }
            effect.mParticles->Update(seconds);
            // Summed after each update; the total starts again from 0 at the top of the frame.
            mFrameFill += effect.mParticles->GetDrawnFill();
        }
        if (effect.mSmoke != nullptr) {
            effect.mSmoke->mEmitterPosition = effect.mPosition + effect.mOffset;
            effect.mSmoke->Update(seconds, mCameraPosition);
        }
        ++i;
    }

    for (TBulletTracers& tracer : mTracers) {
        // Runs after the records, so traces of effects that ended in this frame are already
        // removed.
        tracer.mTracer->Update(seconds, mCameraPosition);
    }
    if (mHighlightBlinking) {
        UpdateBlinking(seconds);
    }
}

// ---------------------------------------------------------------- pools

void CFXManager::ClearPools() {
    // Live records point into the pools and tracers destroyed here, so a caller that goes on using
    // its effects has to end them first, as PrepareEffects does.
    EndWarmUp();
    for (TParticleSystemInstance& pool : mPools) {
        for (std::unique_ptr<CParticleSystem>& system : pool.mSystems) {
            system->End();
        }
    }
    mPools.clear();
    for (TBulletTracers& tracer : mTracers) {
        tracer.mTracer->End();
    }
    mTracers.clear();
}

void CFXManager::WarmUpParticles() {
    EndWarmUp();
    gfx::CManager* manager = mLevel != nullptr ? mLevel->GetGfxManager() : nullptr;
    for (const TParticleSystemInstance& pool : mPools) {
        std::unique_ptr<CParticleSystem> system(new CParticleSystem());
        // One extra system per pool, kept outside mPools so that Spawn can't hand it out. A system
        // that fails to start or to show is dropped on the spot.
        if (system->Init(*pool.mDesc, mGroup, manager, &mParticlePool) && system->ShowForWarmUp()) {
            mWarmedSystems.push_back(std::move(system));
        }
    }
}

void CFXManager::EndWarmUp() {
    for (const std::unique_ptr<CParticleSystem>& system : mWarmedSystems) system->End();
    mWarmedSystems.clear();
}

CFXLibrary& CFXManager::GetLibrary() const {
    return *mLibrary;
}

void CFXManager::PrepareEffects() {
    EndWarmUp();
    // Must come before ClearPools: ending an effect gives its system back and removes its trace,
    // and both have to exist still.
    KillAllEffects();
    ClearPools();
    const CFXLibrary::TEntry* first = nullptr;
    const CFXLibrary::TEntry* last = nullptr;
    GetLibrary().GetEffects(&first, &last);
    gfx::CManager* manager = mLevel != nullptr ? mLevel->GetGfxManager() : nullptr;
    uint32_t systems = 0;
    uint64_t slots = 0;
    uint32_t traceSlots = 0;
    for (const CFXLibrary::TEntry* entry = first; entry != last; ++entry) {
        const CFXLibrary::TKnownEffect& effect = *entry->second;
        const uint64_t perSystem = effect.mParticles != nullptr && effect.mParticles->maxParticles > 0
                                       ? uint64_t(effect.mParticles->maxParticles)
                                       : 0u;
        // An effect whose instances would break a limit gets no pool at all, not a smaller one,
        // and later effects that fit are still taken. The slot sum is 64-bit, so a large particle
        // count times the instances can't wrap past the test.
        if (effect.mParticleInstances > 0 && effect.mParticles != nullptr &&
            systems + effect.mParticleInstances <= kMaxPooledSystems &&
            slots + perSystem * effect.mParticleInstances <= kMaxPooledSlots) {
            systems += effect.mParticleInstances;
            slots += perSystem * effect.mParticleInstances;
            TParticleSystemInstance pool;
            // A plain pointer into the template: the library has to keep its templates for as long
            // as these pools stand.
            pool.mDesc = effect.mParticles.get();
            for (uint32_t i = 0; i < effect.mParticleInstances; ++i) {
                pool.mSystems.emplace_back(new CParticleSystem());
                pool.mSystems.back()->Init(*effect.mParticles, mGroup, manager, &mParticlePool);
                // Systems and tracers get their seeds from the effects' stream in map order, so
                // adding or dropping a pooled effect changes the seeds of those after it.
                pool.mSystems.back()->mRandom.Seed(GetRandom().Next32());
                pool.mInUse.push_back(false);
            }
            mPools.push_back(std::move(pool));
        }
        const uint32_t traces = effect.mTrace != nullptr && effect.mTrace->max_traces > 0
                                    ? uint32_t(effect.mTrace->max_traces)
                                    : 0u;
        // A descriptor with no positive trace count adds nothing to the slot total but still takes
        // one of the limited tracer places.
        if (effect.mTrace != nullptr && mTracers.size() < kMaxTracers && traceSlots + traces <= kMaxTraceSlots) {
            traceSlots += traces;
            TBulletTracers tracer;
            tracer.mDesc = effect.mTrace.get();
            tracer.mTracer.reset(new CBulletTrace());
            tracer.mTracer->Init(*effect.mTrace, mGroup, manager);
            tracer.mTracer->mRandom.Seed(GetRandom().Next32());
            mTracers.push_back(std::move(tracer));
        }
    }
}

}  // namespace GR4
}  // namespace vdl
