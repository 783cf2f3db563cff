// The effect templates by name. The game's library (a singleton) holds the
// global table "data/effects_table.bin", read once at start-up; each level
// owns a library of its own over it, which holds the tables the level names
// under "level_effects", read while it loads and gone with the level (a level
// template hides a global one of the same name meanwhile). Each entry of a table's root
// dictionary is one effect; "load_on_demand" entries are set aside and never
// registered. Tables may come from the user's folder, so what they drive is
// bounded: file references stay inside the content, counts are capped, radii
// are finite and not negative, and a child that leads back to its own effect
// is marked so that it never spawns. A game singleton; main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "sense/AreaDamage.h"
#include "VdlExt/game/CBulletTrace.h"
#include "VdlExt/game/CParticleSystem.h"
#include "VdlExt/game/CSmokeTrace.h"
#include "gfx/CScnObj.h"
#include "krt/strings/HashString.h"
#include "numeric/GVec3.h"
#include "res/CResLock.h"
#include "res/CResRef.h"

namespace vdl {
namespace gfx {
class CManager;
}
namespace GR4 {

class CWeaponLibrary;

class CFXLibrary {
public:
    static constexpr const char* kSingletonName = "CFXLibrary";
    using TName = krt::HashString<krt::CHStrMgrNS>;
    // Bounds of what one effect may ask for.
    static constexpr uint32_t kMaxChildren = 16;
    static constexpr uint32_t kMaxSounds = 16;
    static constexpr uint32_t kMaxScriptWords = 64;
    static constexpr uint32_t kMaxParticleInstances = 64;
    // Effects read from one table at most; later entries are dropped.
    static constexpr uint32_t kMaxTableEntries = 2048;
    // No sound.
    static constexpr uint32_t kNoSound = 0xFFFFFFFFu;

    struct TEffectChild {
        TName mName;
        uint32_t mMinDelay = 0;  // milliseconds, as the table gives them
        uint32_t mMaxDelay = 0;
        uint32_t mCount = 1;     // 0: unlimited
        // The child's own children, followed through the library, reach the
        // effect that holds this entry: the child never spawns.
        bool mLeadsBack = false;
    };

    // The damage an effect deals around itself when it spawns.
    struct TEffectDamage {
        TAreaDamage mDamage;
        // The weapon template credited ("weapon"); -1 when unknown.
        int32_t mWeapon = -1;
    };

    struct TKnownEffect {
        TKnownEffect() = default;
        // Unregisters the sounds when the sound manager still exists.
        ~TKnownEffect();
        TKnownEffect(const TKnownEffect&) = delete;
        TKnownEffect& operator=(const TKnownEffect&) = delete;

        // The next sound: in list order round robin when sequential, else a
        // random one drawn from `random` (the effects' stream); kNoSound
        // without sounds.
        uint32_t GetSound(numeric::CRandomStream& random);

        TName mName;
        bool mGlobal = false;
        TName mHelperNode;
        uint32_t mLifeTime = 400;  // milliseconds; 0 unlimited
        uint32_t mParticleInstances = 0;
        TName mRemoveVisual;
        res::CResRef mVisualDesc;
        gfxScnObj mPreloaded;
        bool mCullable = true;
        res::CResRef mHierarchyAnim;
        res::CResRef mMaterialAnim;
        bool mRemovable = true;
        bool mAnimLoop = false;
        int32_t mMaxLaunchTimes = -1;  // -1 unlimited
        bool mFadeScreen = false;
        GVec3<float> mFadeColor{0.0f, 0.0f, 0.0f};
        float mFadeStartAlpha = 0.0f;
        float mFadeEndAlpha = 0.0f;
        float mFadeTime = 1.0f;  // seconds
        std::vector<uint32_t> mSounds;
        TName mSoundTag;
        bool mSequential = false;
        uint32_t mNextSound = 0;
        bool mSoundLoop = false;
        float mVolume = 1.0f;
        float mRefDistance = 0.0f;
        uint32_t mMaxCount = 0;  // live effects of this name at once; 0 no limit
        float mDispersion = 0.1f;
        std::unique_ptr<TParticleDesc> mParticles;
        std::unique_ptr<TBulletTraceDesc> mTrace;
        std::unique_ptr<TParticleSmokeDesc> mSmoke;
        std::vector<TEffectChild> mChildren;
        bool mRandomChild = false;
        std::vector<TName> mScript;
        bool mHasPosition = false;
        GVec3<float> mPosition{0.0f, 0.0f, 0.0f};
        std::unique_ptr<TEffectDamage> mAreaDamage;
        bool mVibrate = false;
        float mVibrationDistanceSq = 25.0f;
    };

    using TEntry = std::pair<TName, TKnownEffect*>;

    // The game's library.
    CFXLibrary() = default;
    // A level's, over the game's `global` (which outlives it and reads no
    // table meanwhile): its map holds the global templates and its own.
    explicit CFXLibrary(CFXLibrary& global);
    // A level's library gives the global templates back the loop marks of
    // the global map.
    ~CFXLibrary();
    CFXLibrary(const CFXLibrary&) = delete;
    CFXLibrary& operator=(const CFXLibrary&) = delete;

    // Registers every entry of the table into the library's own list (the
    // global one of the game's library, the level one of a level's), then
    // rebuilds the map. The manager may be null (no visuals then); `weapons`
    // names the templates an area damage credits (null: none).
    void ParseEffectsTable(const res::CResLock& table, gfx::CManager* manager,
                           const CWeaponLibrary* weapons = nullptr);
    // One template from an effect dictionary, appended to the own list; the
    // map is not rebuilt.
    void RegisterEffect(const TName& name, const res::CResLock& effect, gfx::CManager* manager,
                        const CWeaponLibrary* weapons = nullptr);
    // The template of that name, null when none (a set-aside entry is none).
    TKnownEffect* GetEffect(const TName& name) const;
    // The map's pairs in map order (sorted by name handle).
    void GetEffects(const TEntry** first, const TEntry** last) const;
    // The set-aside "load_on_demand" entry of that name, a level's own before
    // the global one (an empty lock when none).
    res::CResLock GetOnDemandEffect(const TName& name) const;

private:
    friend struct CFXLibraryProbe;

    using TList = std::vector<std::unique_ptr<TKnownEffect>>;
    const TList& Global() const { return mGlobalLibrary != nullptr ? mGlobalLibrary->mGlobal : mGlobal; }
    void RebuildMap();
    // Marks each child whose chain through the map reaches its holder.
    void MarkLoops();

    // The game's library, in a level's; null in the game's.
    CFXLibrary* mGlobalLibrary = nullptr;
    // Templates are held by pointer, so the map's pointers stay valid while
    // either list grows. A level's library leaves mGlobal empty, the game's
    // mLevel.
    TList mGlobal;
    TList mLevel;
    // Sorted by name handle.
    std::vector<std::pair<TName, res::CResLock>> mOnDemand;
    std::vector<TEntry> mMap;
};

}  // namespace GR4
}  // namespace vdl
