// Animation tables: entries (clips per animation mode, stance, move physics,
// rules, marks, frame actions), the rules run in place over the table's
// resource cells, the loaded tables and the library that loads each table
// file once. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "entity/EntityTypes.h"
#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "numeric/CAdditiveRandom.h"
#include "numeric/GVec3.h"
#include "res/CResLock.h"
#include "res/CResRef.h"
#include "res/resFileId.h"

namespace vdl {
namespace res {
class CResManager;
}
namespace GR4 {

class CEntityIntention;
class IAnimator;
class CAnimationTableLibrary;

enum ECrouchMode : uint32_t {
    eCrouchModeNone = 0,
    eCrouchModeStand = 1,
    eCrouchModePartial = 2,
    eCrouchModeCrouch = 3,
};

// An animation clip: its file and the animation resource (empty without the
// animation library). Clips are the same when their resources are, or
// without resources when their files are. The resource comes first: the
// comparisons read only its pointer while it is set.
struct TAnimClip {
    res::CResRef mRef;
    resFileId mFile;

    bool IsEmpty() const { return mRef.IsNull() && mFile.IsEmpty(); }
    bool operator==(const TAnimClip& o) const {
        return (mRef.IsNull() && o.mRef.IsNull()) ? mFile == o.mFile : mRef.GetRes() == o.mRef.GetRes();
    }
    bool operator!=(const TAnimClip& o) const { return !(*this == o); }
    // The clip a file reference names; empty for any other cell.
    static TAnimClip FromCell(const res::CResLock& cell);
    // Frames of the clip's resource; 0 without one.
    uint32_t GetFrameCount() const;
};

// One named rule: a cell of the table resource, run in place.
class CAnimationLink {
public:
    // Rules nested deeper than this are skipped.
    static constexpr uint32_t kMaxDepth = 64;

    CAnimationLink() = default;
    CAnimationLink(const TEntityName& name, const res::CResLock& rule);

    void Execute(IAnimator& animator, CEntityIntention& intention) const;
    static void Execute(const res::CResLock& rule, IAnimator& animator, CEntityIntention& intention);

    const TEntityName& GetName() const { return mName; }
    bool IsEmpty() const { return !mRule.IsOk(); }
    // Whether the rule is a bare entry name, and that name (read once, when
    // the link is made).
    bool IsBareName() const { return mIsBareName; }
    const TEntityName& GetBareName() const { return mBareName; }

private:
    friend struct CAnimationLinkProbe;
    static void Run(const res::CResLock& rule, IAnimator& animator, CEntityIntention& intention, uint32_t depth);

    TEntityName mName;
    res::CResLock mRule;
    TEntityName mBareName;
    bool mIsBareName = false;
};

class CAnimationData {
public:
    using TLinks = std::map<TEntityName, CAnimationLink>;

    enum EModeFlags : uint8_t { eSingleClip = 1, eRandomList = 2, ePhysicsGiven = 4, eStanceGiven = 8 };

    struct TModeSettings {
        int32_t mPriority = -1;
        uint8_t mFlags = 0;
        std::vector<TAnimClip> mFiles;
        bool mMovePhysics = false;
        bool mUseCoverOrientation = false;
        bool mOverObstacles = false;
        float mPhysicsStart = 0.0f;
        float mPhysicsEnd = 0.35f;
        ECrouchMode mCrouchMode = eCrouchModeNone;

        // A random list's file by the selector, or by a draw of `random`
        // for selector 0.
        TAnimClip GetAnimationFile(uint32_t selector, numeric::CAdditiveRandom& random) const;
        static bool SortByPriorityLevel(const TModeSettings* a, const TModeSettings* b) {
            return a->mPriority < b->mPriority;
        }
    };

    enum EActionClass : int32_t {
        eActionClassIntention = 0,
        eActionClassLocalEffect = 1,
        eActionClassGlobalEffect = 2,
        eActionClassDestroyedMesh = 3,
        eActionClassScope = 4,
        eActionClassWeaponFovIdle = 5,
        eActionClassWeaponFovAim = 6,
    };
    enum ETriggerMode : int32_t {
        eTriggerFrame = 0,
        eTriggerEach = 1,
        eTriggerFrames = 2,
        eTriggerFireRate = 3,
        // No timing key: never fires.
        eTriggerNever = 4,
    };

    struct TAction {
        EActionClass mClass = eActionClassIntention;
        int32_t mType = 50;
        float mValue = 0.0f;
        int32_t mWeaponSlot = -1;
        GVec3<float> mPoint{0.0f, 0.0f, 0.0f};
        TEntityName mName;
        ETriggerMode mTrigger = eTriggerNever;
        uint32_t mTriggerFrame = 0;
        std::vector<uint32_t> mTriggerFrames;

        bool IsDue(uint32_t frame, uint32_t loopLength, uint32_t firePeriod) const {
            switch (mTrigger) {
                case eTriggerFrame:
                    return (loopLength != 0 ? frame % loopLength : frame) == mTriggerFrame;
                case eTriggerEach:
                    return mTriggerFrame != 0 && frame % mTriggerFrame == 0;
                case eTriggerFrames:
                    return IsDueInFrames(frame);
                case eTriggerFireRate:
                    return firePeriod != 0 && frame % firePeriod == 0;
                default:
                    return false;
            }
        }
        bool IsDueInFrames(uint32_t frame) const;
        // The first frame past `frame` at which IsDue may hold (2^32 and
        // above for none).
        uint64_t NextDueFrame(uint32_t frame, uint32_t loopLength, uint32_t firePeriod) const;
    };

    TEntityName mName;
    resFileId mSourceFile;
    std::vector<TEntityName> mMarks;
    TLinks mLinks;
    TLinks mIfLinks;
    TLinks mIfNotLinks;
    TLinks mEnterLinks;
    TLinks mLeaveLinks;
    CAnimationLink mNextLink;
    std::map<TEntityName, TModeSettings> mModeSettings;
    GVec3<float> mTargetOffset{0.0f, 0.0f, 0.0f};
    bool mLoop = false;
    uint32_t mBlendMode = 17;
    float mBlendTime = 0.2f;
    TEntityName mInherits;
    uint32_t mFrames = 0;
    bool mAutoTorso = false;
    bool mAutoWeaponAim = false;
    bool mAutoHead = false;
    bool mSyncRoots = false;
    std::vector<TAction> mActions;

    explicit CAnimationData(const TEntityName& name = TEntityName()) : mName(name) {}

    void LoadFrom(const res::CResLock& entry);
    TModeSettings& FindOrCreateModeSettings(const TEntityName& mode);
    void Inherit(const CAnimationData* parent);
    void FillAvailableModes(std::vector<TEntityName>* modes) const;

    // Not const: the queries create the "default" mode when it is absent.
    TAnimClip GetAnimationFile(const IAnimator& animator, uint32_t selector, numeric::CAdditiveRandom& random);
    ECrouchMode GetCrouchMode(const IAnimator* animator);
    bool GetMovePhysics(const IAnimator* animator, float* start, float* end, bool* useCoverOrientation,
                        bool* overObstacles);
    bool GetHasMark(const TEntityName& mark) const;
    void TriggerActions(IAnimator& animator, uint32_t frame, uint32_t loopLength, CEntityIntention& intention) const;
    // The same with the weapon's fire period already read (no action changes it).
    void TriggerActions(IAnimator& animator, uint32_t frame, uint32_t loopLength, uint32_t firePeriod,
                        CEntityIntention& intention) const {
        // Most frames fire nothing: the scan for the first due action is inline.
        for (size_t i = 0; i < mActions.size(); ++i) {
            if (mActions[i].IsDue(frame, loopLength, firePeriod)) {
                TriggerDueActions(animator, i, frame, loopLength, firePeriod, intention);
                return;
            }
        }
    }
    // The first frame past `frame` at which an action may be due, under that
    // loop length and fire period; 0xFFFFFFFF when none before it.
    uint32_t NextDueFrame(uint32_t frame, uint32_t loopLength, uint32_t firePeriod) const;

    void ParseOverride(const TEntityName& word);

private:
    void ParseFiles(const res::CResLock& cell);
    void ParseMovePhysics(const res::CResLock& cell);
    void ParseCrouchMode(const res::CResLock& cell);
    void ParseBlendOptions(const res::CResLock& cell);
    void ParseMarks(const res::CResLock& cell);
    void ParseActions(const res::CResLock& cell);
    bool ParseAction(const TEntityName& key, const res::CResLock& description, TAction& action) const;
    // Applies one per-mode value: to "default", or to each mode of a dictionary.
    template <class F>
    void ForEachMode(const res::CResLock& cell, F&& apply);
    // Fires the due actions from the `first`, which is due.
    void TriggerDueActions(IAnimator& animator, size_t first, uint32_t frame, uint32_t loopLength,
                           uint32_t firePeriod, CEntityIntention& intention) const;
    // The mode a walk of the set modes answers for `flag`, or "default".
    TModeSettings& FindSetMode(const IAnimator* animator, uint8_t flag);
};

class CAnimationsTable : public dtl::CRefCount {
public:
    struct TAlternate {
        TAnimClip mClip;
        TAnimClip mAlternate;
    };

    CAnimationsTable() = default;
    ~CAnimationsTable() override;
    CAnimationsTable(const CAnimationsTable&) = delete;
    CAnimationsTable& operator=(const CAnimationsTable&) = delete;

    // Reads the file, and the files it inherits and its secondary table,
    // through `library`.
    void LoadFrom(const resFileId& file, CAnimationTableLibrary& library);
    CAnimationData* FindAnimation(const TEntityName& name, bool unused = false) const;
    TAnimClip GetAlternate(const TAnimClip& clip, bool toAlternate) const;
    void Inherit(CAnimationData* entry);
    void AddModes(const std::vector<TEntityName>& modes);
    void End();
    void Reload(CAnimationTableLibrary& library);

    const TEntityName& GetIdle() const { return mIdle; }
    const std::vector<TEntityName>& GetModes() const { return mModes; }
    CAnimationsTable* GetSecondary() const { return mSecondary.Get(); }
    // Counts the `End`s: an entry found before the count changed is freed
    // (a holder finds it again by its name).
    uint32_t GetGeneration() const { return mGeneration; }

private:
    friend struct CAnimationsTableProbe;
    void LoadFile(const resFileId& file, std::vector<resFileId>& chain, CAnimationTableLibrary& library);
    void Inherit(CAnimationData* entry, std::vector<CAnimationData*>& chain);

    resFileId mFileId;
    std::map<TEntityName, CAnimationData*> mAnimations;
    TEntityName mIdle;
    std::vector<TEntityName> mModes;  // sorted by identity
    dtl::CRefPtr<CAnimationsTable> mSecondary;
    std::vector<TAlternate> mAlternates;
    // The table files read, kept loaded while rules point into them.
    std::vector<res::CResLock> mSources;
    uint32_t mGeneration = 0;
};

// The animation tables read through one resource manager, each file read
// once and kept until EndLevel. The tables hold the files they were read
// from, so a library serves only what its owner reads through it: each
// level owns one, bound to its resource manager between its factory's bind
// and unbind, and hands it to its entities (ISceneEntityLevel).
class CAnimationTableLibrary {
public:
    // Tables are read through `resources` (not owned; it outlives the
    // library); without one, through the loader alone (none: every table
    // is empty).
    CAnimationTableLibrary() = default;
    explicit CAnimationTableLibrary(res::CResManager* resources) : mResources(resources) {}
    ~CAnimationTableLibrary() { EndLevel(); }
    CAnimationTableLibrary(const CAnimationTableLibrary&) = delete;
    CAnimationTableLibrary& operator=(const CAnimationTableLibrary&) = delete;

    // Reads a table file instead of the resource manager (tests and fuzzing;
    // null: the resource manager).
    using TLoader = res::CResLock (*)(void* context, const resFileId& file);
    void SetLoader(TLoader loader, void* context) {
        mLoader = loader;
        mLoaderContext = context;
    }

    CAnimationsTable* GetAnimationsTable(const resFileId& file);
    void EndLevel();
    void ReloadAnimations();

    // The root of a table file, loaded or found in the cache; empty when
    // the file cannot be read.
    res::CResLock LoadResource(const resFileId& file) const;

private:
    using TEntry = std::pair<resFileId, dtl::CRefPtr<CAnimationsTable>>;
    static bool Less(const resFileId& a, const resFileId& b);

    std::vector<TEntry> mTables;
    // Files whose table is being loaded: a request for one of them again is
    // a cycle of "secondary" references.
    std::vector<resFileId> mLoading;
    res::CResManager* const mResources = nullptr;
    TLoader mLoader = nullptr;
    void* mLoaderContext = nullptr;
};

}  // namespace GR4
}  // namespace vdl
