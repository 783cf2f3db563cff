// The character animator: plays the entries of its entity table and its
// weapon table one 33 ms frame per tick, choosing links from the frame's
// destination tags and the animation modes, firing the entries' frame
// actions, handing new clips to the meshes, driving the body from the
// clip's root motion while the entry asks for it, and turning the head, the
// torso and the weapon of non-player characters toward their targets.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "entity/IAnimator.h"
#include "entity/IEntityPuppeteer.h"
#include "scene/CAnimationsTable.h"
#include "anm/CRootPlayer.h"
#include "anm/anmTypes.h"
#include "gfx/CAnimLayer.h"
#include "gfx/gfxScnFrame.h"
#include "numeric/TQuaternion.h"

namespace vdl {
namespace GR4 {

class CEntityAwareness;
class CEntityIntention;
class CEntityState;
class IEntityLevel;
class CFrameRotator;
class CFXManager;
class CHUD;
struct TFrameNames;

enum EAnimationsTableType : int32_t {
    eAnimationsTableEntity = 0,
    eAnimationsTableWeapon = 1,
    eAnimationsTableCount = 2,
};

constexpr float DEFAULT_STOP_SPEED = 0.75f / 30.0f;
constexpr float DEFAULT_RUN_SPEED = 7.2f / 30.0f;

// The animator interface comes first: the members then start in the tail
// padding of the puppeteer base, right after its reference count, and what
// the awareness and physics steps read fits the object's first line with
// both vtable pointers.
class CAnimator : public IAnimator, public IEntityPuppeteer {
    // The first line: the tag and footstep counter the awareness step reads,
    // the playing entry and what the physics step's quick case reads.
    uint32_t mFootstepCounter = 0;
    // The generation of `mCurrentTable` when the playing entry was found.
    mutable uint32_t mCurrentGeneration = 0;
    // Counts the changes of the playing entry and of which modes are set.
    mutable uint32_t mPhysicsVersion = 1;
    // The playing entry's move physics, as of `mMovePhysicsVersion`.
    uint32_t mMovePhysicsVersion = 0;
    bool mFootsteps = true;
    bool mMovePhysicsOn = false;
    bool mTargetOffsetPending = false;
    bool mRootRestart = true;
    TEntityName mTag;
    // The playing entry, and the table that holds it (kept alive while the
    // entry plays).
    mutable CAnimationData* mCurrent = nullptr;
    mutable dtl::CRefPtr<CAnimationsTable> mCurrentTable;

public:
    enum EModeState : int32_t {
        eModeNone = 0,
        eModeSet = 1,
        eModeLeaving = 2,
        eModeUnset = 3,
        eModeEntering = 4,
    };
    CAnimator();
    // Read by every tick of every character: each object starts a cache line.
    static void* operator new(std::size_t size) noexcept { return dtl::CRefCount::AllocateOnLine(size); }
    static void operator delete(void* object) noexcept { dtl::CRefCount::FreeOnLine(object); }
    ~CAnimator() override;
    CAnimator(const CAnimator&) = delete;
    CAnimator& operator=(const CAnimator&) = delete;

    // Setup.
    void SetAnimationsTable(const CAnimationsTable* table, int32_t type);
    // The level the animator is made for (not owned; it outlives the
    // animator), whose tables the weapon tables are read from until the
    // entity has a level.
    void SetLevel(const IEntityLevel* level) { mLevel = level; }
    const CAnimationsTable* GetAnimationsTable(int32_t type) const;
    void UseBipedLayer(const res::CResRef& layer, CAnimator* legs);
    void CreateLayer(const TEntityName& name, const res::CResRef& layer, const gfxScnObj& object);
    CFrameRotator* mFrameRotator = nullptr;
    bool mDirectionalMoves = false;
    // Whether the player's movement input is at its maximum (run alternates).
    bool mMovementAtMax = false;

    // Modes.
    bool IsModeSet(const TEntityName& mode) const override;
    void SetMode(const TEntityName& mode, bool on) override;
    void EnterMode(const TEntityName& mode);
    void LeaveMode(const TEntityName& mode);
    EModeState GetModeState(const TEntityName& mode) const;

    // Moves.
    void GoToAnimation(const TEntityName& name, bool keepPosition) override;
    void Restart() override;
    void Cancel() override;
    void Stop() override;
    const TEntityName& GetCurrentAnimation() const override;
    bool GetCurrentAnimationHasMark(const TEntityName& mark) const;
    TEntityName GetIdleAnimation() const;
    void GoToIdleAnimation() override { GoToAnimation(GetIdleAnimation(), false); }

    // The puppeteer steps.
    void UpdateAwareness(CEntityState& state, CEntityAwareness& awareness) override;
    void UpdatePhysics(CEntityIntention& intention, CEntityState& state) override;
    void UpdateVisuals(CEntityIntention& intention, CEntityState& state) override;
    void FillDestinationTagList(std::vector<TEntityName>& tags, CEntityIntention& intention);
    // Turns the head, the torso and the weapon of a non-player character
    // with a frame rotator; most characters have none.
    void ApplyAutoRotation(CEntityState& state) {
        if (mFrameRotator != nullptr) {
            RotateAutomatically(state);
        }
    }
    EPuppeteerType GetType() const override { return ePuppeteerAnimator; }
    bool IsAnimator() const override { return true; }
    bool CurrentAnimationHasMark(const TEntityName& mark) const override { return GetCurrentAnimationHasMark(mark); }
    IAnimator* GetAnimatorInterface() override { return this; }

    // What the rules and actions read.
    uint32_t GetFrame() const override { return mFrame; }
    uint32_t GetWeaponFirePeriod() const override { return mWeaponFirePeriod; }
    float GetWeaponFovIdle() const override { return mWeaponFovIdle; }
    float GetWeaponFovAim() const override { return mWeaponFovAim; }
    int32_t GetRepeatCount() const override { return mRepeatCount; }
    void SetRepeatCount(int32_t count) override { mRepeatCount = count; }
    // A step of the player on a surface of the material library plays that
    // material's footstep effect on him, its sound scaled by the game's
    // crouch footstep volume while he crouches; nothing for other entities
    // nor for him riding a vehicle.
    static void MakeFootstepSound(CEntityState& state);
    void StartLocalEffect(const TEntityName& name) override;
    void StartGlobalEffect(const TEntityName& name) override;
    void SetScopeView(bool on) override;
    void SetBinocularsIcon(bool on) override;
    void ShowDestroyedMesh() override;

    // The rest of the animator seam.
    uint32_t GetAnimationTime() const override { return mFrame * 33u; }
    uint32_t GetAnimationLength() const override;
    float GetRunSpeed() const override { return mRunSpeed; }
    float GetStopSpeed() const override { return mStopSpeed; }
    const resFileId& GetWeaponTable() const override;
    void SetWeaponTable(const resFileId& table) override;

    // The head's turn from its rest yaw: toward the look-at point l, limited
    // to a quarter of pi on either side of it toward the target a (both
    // relative to the rest yaw).
    static float HeadTurn(float lookAt, float target);
    // The weapon values before a weapon is read.
    static constexpr float kNoWeaponFovIdle = 0.6f;
    static constexpr float kNoWeaponFovAim = 0.3f;

private:
    // Its tests and benchmarks read the last frame, the tag, the clip and the
    // legs' animator through CAnimatorProbe.
    friend struct CAnimatorProbe;

    // The HUD the entity's state draws into (the player's); null for others.
    CHUD* Hud() const;
    // The effects of the entity's level; null without one.
    CFXManager* FX() const;
    using TMode = std::pair<TEntityName, EModeState>;
    std::vector<TMode>::iterator FindMode(const TEntityName& mode);
    std::vector<TMode>::const_iterator FindMode(const TEntityName& mode) const;
    TMode& FindOrAddMode(const TEntityName& mode, EModeState state);
    // The entry of that name in the tables held, and the table it is in.
    CAnimationData* FindEntry(const TEntityName& name, CAnimationsTable** table = nullptr) const;
    void SetCurrent(CAnimationData* entry, CAnimationsTable* table);
    // Finds the playing entry again by its name once its table has freed
    // its entries (a reload); none when the tables no longer have the name.
    // Every entry point that reads `mCurrent` calls it first.
    void RefreshCurrent() const {
        if (NeedsCurrentAgain()) {
            FindCurrentAgain();
        }
    }
    bool NeedsCurrentAgain() const {
        return mCurrent != nullptr && mCurrentTable->GetGeneration() != mCurrentGeneration;
    }
    void FindCurrentAgain() const;
    // Whether the link's rule is a bare name whose entry is the one playing
    // (its goto then does nothing).
    // Entries are filed under their own names: another name finds another
    // entry or none, and the name of an entry found in the tables still held
    // finds it again. The frame has found the playing entry again.
    bool IsGotoCurrent(const CAnimationLink& link) const {
        return mCurrent != nullptr && link.IsBareName() && link.GetBareName() == mCurrent->mName &&
               (mCurrentFound || FindEntry(link.GetBareName()) == mCurrent);
    }
    bool IsTag(const std::vector<TEntityName>& tags, const TEntityName& name) const;
    // The playing entry's link filed under the tag, or null. The last answer
    // is kept until the playing entry (found again after a reload too) or
    // the set modes change, or another tag is asked for.
    const CAnimationLink* FindTagLink(const TEntityName& tag) {
        return mLinkMemoVersion == mPhysicsVersion && mLinkMemoTag == tag ? mLinkMemo : FindTagLinkAgain(tag);
    }
    const CAnimationLink* FindTagLinkAgain(const TEntityName& tag);
    // Fires the playing entry's actions due at this frame, unless the frame
    // is known to fire none.
    void TriggerFrameActions(CEntityIntention& intention) {
        if (mQuietVersion != mPhysicsVersion || mFrame >= mQuietUntil) {
            ScanFrameActions(intention);
        }
    }
    [[gnu::noinline]] void ScanFrameActions(CEntityIntention& intention);
    // One 33 ms frame, of those the visual step runs.
    void ExecuteFrame(CEntityIntention& intention, CEntityState& state, bool moreFramesFollow);
    // The frame's tags, with the playing entry already found again.
    void FillTags(std::vector<TEntityName>& tags, CEntityIntention& intention, const TFrameNames& names);
    // Copies what a legs animator takes over from this one.
    void CopyInto(CAnimator& legs) const;
    void HandClipToMeshes(CEntityIntention& intention, CEntityState& state);
    // Tells the entity's level's animation listener.
    void NotifyEntered(const TEntityName& name) const;
    // The playing entry or the set modes may have changed: the move physics
    // are asked of the entry again.
    void PhysicsChanged() const { ++mPhysicsVersion; }
    // Asks the playing entry for its move physics under the modes set now,
    // once per change of either.
    void UpdateMovePhysics() {
        if (mMovePhysicsVersion != mPhysicsVersion) {
            AskMovePhysics();
        }
    }
    void AskMovePhysics();
    [[gnu::noinline]] void RotateAutomatically(CEntityState& state);
    // The physics step past its quick case: finds the playing entry again,
    // then hands the state the entry's aim offset, asks for the physics
    // mode the entry's move window gives, and drives the body in mode 2.
    [[gnu::noinline]] void StepPhysics(CEntityIntention& intention, CEntityState& state);
    // Nothing to hand the state, move physics known to be off and a body the
    // clip does not drive: no mode to ask for, and the root starts again.
    bool IsPhysicsQuiet(const CEntityState& state) const;
    // Physics mode 2 with a clip: the clip's root samples move the body (or
    // the mode ends 60 frames after a finished one-shot entry).
    void DriveBody(CEntityIntention& intention, CEntityState& state);

    // What a frame of a character walking on reads besides the first line
    // (at the top of the class), in the two lines after it: with many
    // characters the animators no longer fit the first cache level, and each
    // step over them fetches again what it touches.
    // Whether a mode may be entering or leaving: without, a frame does not
    // look for enter and leave links.
    bool mModesMoving = false;
    bool mHasPendingClip = false;
    // The last frame's only tag was `mLinkMemoTag` and its link, `mLinkMemo`
    // as of `mLinkMemoVersion`, went to the playing entry with no mode
    // moving and the entry found by its name in the tables held.
    bool mQuietLink = false;
    // Whether `mRepeatTag` is set.
    bool mHasRepeatTag = false;
    uint32_t mFrame = 0;
    uint32_t mLastFrame = 0;
    dtl::CRefPtr<CAnimationsTable> mTables[eAnimationsTableCount];
    CEntityState* mState = nullptr;
    std::unique_ptr<CAnimator> mLegs;
    int32_t mTimeAccumulator = 0;
    int32_t mRepeatCount = 0;
    TEntityName mMoveTag;
    float mStopSpeed = DEFAULT_STOP_SPEED;
    float mRunSpeed = DEFAULT_RUN_SPEED;
    uint32_t mClipSelector = 0;
    uint32_t mWeaponFirePeriod = 0;
    float mWeaponFovIdle = kNoWeaponFovIdle;
    float mWeaponFovAim = kNoWeaponFovAim;
    uint32_t mStillFrames = 0;
    // The playing entry's frames after the last scan up to `mQuietUntil`
    // fire no action, as of `mQuietVersion` and of the fire period then (a
    // change of the period clears `mQuietUntil`). The frame counts up within
    // one version, and the loop length changes only with the playing entry.
    uint32_t mQuietVersion = 0;
    uint32_t mQuietUntil = 0;
    // The last tag link found, as of `mLinkMemoVersion`.
    uint32_t mLinkMemoVersion = 0;
    TEntityName mLinkMemoTag;
    const CAnimationLink* mLinkMemo = nullptr;
    // Read by the frames that stand still, change entries or modes, and by
    // the physics step past its quick case.
    uint32_t mStillFramesLimit = 5;
    TEntityName mRepeatTag;
    std::vector<TMode> mModes;
    float mMovePhysicsStart = 0.0f;
    float mMovePhysicsEnd = 0.0f;
    bool mMovePhysicsCover = false;
    // Whether mCurrent was found by its name in the tables held now.
    mutable bool mCurrentFound = false;
    bool mForced = false;
    bool mIsLegs = false;
    // The rest: read when an entry changes, in physics mode 2, or with the
    // automatic rotations on. The clip handed to the meshes is read by its
    // players, not by the steps.
    TAnimClip mClip;
    TEntityName mCurrentName;
    CEntityIntention* mIntention = nullptr;
    anmRoot mRoot;
    TAnimClip mPendingClip;
    anmSourceInfo mSource;
    anmTransitionInfo mTransition;
    ECrouchMode mCrouchMode = eCrouchModeNone;
    GVec3<float> mTargetOffset{0.0f, 0.0f, 0.0f};
    numeric::TQuaternion<float> mRootRotation{0.0f, 0.0f, 0.0f, 1.0f};
    GVec3<float> mPrevRoot{0.0f, 0.0f, 0.0f};
    float mTorsoAngle = 0.0f;
    gfxScnFrame mSpineFrame;
    float mHeadYaw = 0.0f;
    gfxScnFrame mHeadFrame;
    bool mHeadRestSet = false;
    numeric::TQuaternion<float> mHeadRest{0.0f, 0.0f, 0.0f, 1.0f};
    float mHeadRestYaw = 0.0f;
    TEntityName mLayerName;
    std::vector<gfxAnimLayer> mLayers;
    // The frame's destination tags, filled anew by each frame; kept for its
    // storage.
    std::vector<TEntityName> mFrameTags;
    std::unique_ptr<CAnimator> mPendingLegs;
    res::CResRef mBipedLayer;
    bool mHasBipedLayer = false;
    int32_t mRepeatTagCount = 0;
    resFileId mWeaponTableFile;
    const IEntityLevel* mLevel = nullptr;
};

}  // namespace GR4
}  // namespace vdl
