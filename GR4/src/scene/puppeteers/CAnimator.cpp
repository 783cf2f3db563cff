/*
 * Plays an entity's animations: at each visual step it turns requests, movement and modes into a
 * list of tags, follows at most one link of the playing entry per frame, and hands the clip this
 * chooses to the entity's meshes. GoToAnimation prepares a pending clip and ExecuteFrame delivers
 * it, so a move made outside a frame shows on the next one. The physics step reads the same frame
 * counter to switch the physics mode and to move the body by the clip's root. An animator for the
 * legs can run beside the one for the torso, with its own entry and frame. Caches of links,
 * actions and move physics hang on one version number, which PhysicsChanged must renew whenever
 * the entry or a mode changes.
 */
#include "scene/puppeteers/CAnimator.h"
#include "ids/GIDs.h"

#include <algorithm>
#include <cmath>

#include "core/CSingleton.h"
#include "entity/CEntity.h"
#include "entity/CEntityAwareness.h"
#include "entity/CEntityImpl.h"
#include "entity/CEntityIntention.h"
#include "entity/CEntityState.h"
#include "entity/LogicMapTypes.h"
#include "data/TGameParams.h"
#include "scene/CFXManager.h"
#include "scene/CFrameRotator.h"
#include "scene/ISceneEntityLevel.h"
#include "scene/CHUD.h"
#include "scene/CMaterialLibrary.h"
#include "scene/CWeapon.h"
#include "utils/GameMath.h"
#include "phy/CGeom.h"

namespace vdl {
namespace GR4 {

namespace {

// The frames running: a frame reached from within another (through a link's
// rule or a forced entry) does nothing. File-local, so the frame reads it
// without an address load.
int32_t sDepth = 0;

constexpr float kPi = 3.14159265358979323846f;
// Integer division gives 33 ms, the figure GetAnimationLength uses as well.
constexpr int32_t kFrameMs = 1000 / 30;

}  // namespace

// The tag and entry names a frame reads, made once behind one guard; static
// identifiers, interned again whenever the string manager starts.
struct TFrameNames {
    const TGID walk{"walk"}, run{"run"}, walkRight{"walk_right"}, runRight{"run_right"},
        walkLeft{"walk_left"}, runLeft{"run_left"}, walkBack{"walk_backwards"}, runBack{"run_backwards"},
        death{"death"}, next{"next"}, stop{"stop"}, idle{"idle"};
};

namespace {

// Null until MakeFrameNames has run; afterwards it points to that function's static, which lives
// to the end of the program.
const TFrameNames* sFrameNames = nullptr;

[[gnu::noinline]] const TFrameNames& MakeFrameNames() {
    static const TFrameNames names;
    sFrameNames = &names;
    return names;
}

// Read once per frame: no guard check past the first.
const TFrameNames& FrameNames() { return sFrameNames != nullptr ? *sFrameNames : MakeFrameNames(); }

// The body's pose (feet), or the state's without a body.
GPosQuat<float> BodyPose(const CEntityState& state) {
    GPosQuat<float> pose = state.GetPhyPosQuat();
    if (const phy::CGeom* geom = state.GetPhyGeom()) {
        // The geometry's pose lies GetPhy2Floor above the feet: a geometry at height 1.9 with an
        // offset of 0.9 gives feet at 1.0. PlaceBody adds the same offset back, so the two must
        // change together.
        pose.mPos = geom->mPose.mPos - GVec3<float>(0.0f, 0.0f, state.GetPhy2Floor());
        pose.mQuat = geom->mPose.mQuat;
    }
    return pose;
}

// Takes a position of the feet and keeps the orientation. With a geometry just that is moved; the
// state's own pose is written only when there is none, matching the source BodyPose reads from.
void PlaceBody(CEntityState& state, const GVec3<float>& position) {
    GPosQuat<float> pose = BodyPose(state);
    pose.mPos = position;
    if (phy::CGeom* geom = state.GetPhyGeom()) {
        phyGeom(geom->mWeak).SetPQ(GPosQuat<float>(pose.mPos + GVec3<float>(0.0f, 0.0f, state.GetPhy2Floor()),
                                                   pose.mQuat));
    } else {
        state.SetPhyPosQuat(pose);
    }
}

// The result lies in [0, 1) for negative input too: 1.25 gives 0.25 and -0.25 gives 0.75.
float Frac(float v) { return v - std::floor(v); }

}  // namespace

CAnimator::CAnimator() : mMoveTag("stop") {}

CAnimator::~CAnimator() = default;

void CAnimator::NotifyEntered(const TEntityName& name) const {
    // The legs stay silent, so a character with two animators reports the moves of its torso
    // alone. Before the first frame there is no state to report for.
    if (mState == nullptr || mIsLegs) {
        return;
    }
    const IEntityLevel* level = mState->GetLevel();
    if (const IAnimationListener* listener = level != nullptr ? SceneLevelOf(level)->GetAnimationListener() : nullptr) {
        listener->OnAnimationEntered(*mState, name);
    }
}

// Modes.

std::vector<CAnimator::TMode>::iterator CAnimator::FindMode(const TEntityName& mode) {
    // The modes are kept sorted by name, and the binary search relies on it; a mode may be added
    // only through FindOrAddMode, which inserts at the sorted place.
    const auto at = std::lower_bound(mModes.begin(), mModes.end(), mode,
                                     [](const TMode& m, const TEntityName& n) { return m.first < n; });
    return at != mModes.end() && at->first == mode ? at : mModes.end();
}

std::vector<CAnimator::TMode>::const_iterator CAnimator::FindMode(const TEntityName& mode) const {
    return const_cast<CAnimator*>(this)->FindMode(mode);
}

// The given state is used for a new mode only; one already present keeps its own. The reference
// points into the vector, so the next mode added may invalidate it.
CAnimator::TMode& CAnimator::FindOrAddMode(const TEntityName& mode, EModeState state) {
    const auto at = std::lower_bound(mModes.begin(), mModes.end(), mode,
                                     [](const TMode& m, const TEntityName& n) { return m.first < n; });
    if (at != mModes.end() && at->first == mode) {
        return *at;
    }
    return *mModes.insert(at, TMode(mode, state));
}

bool CAnimator::IsModeSet(const TEntityName& mode) const {
    const auto at = FindMode(mode);
    // A mode being left still counts as set until its leave link is taken, while one being entered
    // does not count yet.
    return at != mModes.end() && (at->second == eModeSet || at->second == eModeLeaving);
}

void CAnimator::SetMode(const TEntityName& mode, bool on) {
    // Takes effect at once, without the entering and leaving states, so no enter or leave link is
    // followed for it.
    FindOrAddMode(mode, eModeNone).second = on ? eModeSet : eModeUnset;
    PhysicsChanged();
}

void CAnimator::EnterMode(const TEntityName& mode) {
    TMode& m = FindOrAddMode(mode, eModeNone);
    // Only a mode known as unset can start entering. A name that no table declared is added as
    // eModeNone and stays that way here, so the call has no effect on the links.
    if (m.second == eModeUnset) {
        m.second = eModeEntering;
        // Tells ExecuteFrame to search the enter and leave links; without it the mode would remain
        // in its passing state.
        mModesMoving = true;
    }
}

void CAnimator::LeaveMode(const TEntityName& mode) {
    TMode& m = FindOrAddMode(mode, eModeNone);
    // A mode that is still entering is not turned back here; the request path in ExecuteFrame does
    // that.
    if (m.second == eModeSet) {
        m.second = eModeLeaving;
        mModesMoving = true;
    }
}

CAnimator::EModeState CAnimator::GetModeState(const TEntityName& mode) const {
    const auto at = FindMode(mode);
    return at != mModes.end() ? at->second : eModeNone;
}

// Tables.

void CAnimator::SetAnimationsTable(const CAnimationsTable* table, int32_t type) {
    // Null, an unknown slot and the table already held are ignored. In particular, null does not
    // empty a slot, and setting the same table again keeps the states of the modes.
    if (table == nullptr || type < 0 || type >= eAnimationsTableCount || mTables[type].Get() == table) {
        return;
    }
    mTables[type] = const_cast<CAnimationsTable*>(table);
    // The playing entry is kept, but it may no longer be what its name leads to in the new set of
    // tables, so ExecuteFrame must not treat a link to it as quiet.
    mCurrentFound = false;
    // The modes are rebuilt from the tables now held, all of them unset: whatever was set,
    // entering or leaving before is lost and has to be asked for again.
    mModes.clear();
    PhysicsChanged();
    for (const auto& t : mTables) {
        if (t) {
            for (const TEntityName& mode : t->GetModes()) {
                FindOrAddMode(mode, eModeUnset);
            }
        }
    }
    if (mLegs && mHasBipedLayer) {
        // Passes the secondary tables on to the legs, which already exist here.
        UseBipedLayer(mBipedLayer, nullptr);
    }
}

const CAnimationsTable* CAnimator::GetAnimationsTable(int32_t type) const {
    return type >= 0 && type < eAnimationsTableCount ? mTables[type].Get() : nullptr;
}

const resFileId& CAnimator::GetWeaponTable() const { return mWeaponTableFile; }

void CAnimator::SetWeaponTable(const resFileId& table) {
    mWeaponTableFile = table;
    // The entity's level; before the animator's first step, the level it was
    // made for.
    const IEntityLevel* level = mState != nullptr && mState->GetLevel() != nullptr ? mState->GetLevel() : mLevel;
    CAnimationTableLibrary* tables = level != nullptr ? SceneLevelOf(level)->GetAnimationTables() : nullptr;
    SetAnimationsTable(tables != nullptr ? tables->GetAnimationsTable(table) : nullptr, eAnimationsTableWeapon);
}

CAnimationData* CAnimator::FindEntry(const TEntityName& name, CAnimationsTable** table) const {
    // The slots are searched in order, so when two tables hold the same name the entry in the
    // lower slot wins.
    for (const auto& held : mTables) {
        if (held) {
            if (CAnimationData* entry = held->FindAnimation(name)) {
                if (table != nullptr) *table = held.Get();
                return entry;
            }
        }
    }
    if (table != nullptr) *table = nullptr;
    return nullptr;
}

void CAnimator::SetCurrent(CAnimationData* entry, CAnimationsTable* table) {
    mCurrent = entry;
    PhysicsChanged();
    mCurrentTable = entry != nullptr ? table : nullptr;
    // The generation and the name are kept beside the pointer because a reloaded table may replace
    // its entries; FindCurrentAgain then looks the name up afresh.
    mCurrentGeneration = table != nullptr ? table->GetGeneration() : 0u;
    mCurrentName = entry != nullptr ? entry->mName : TEntityName();
}

void CAnimator::FindCurrentAgain() const {
    CAnimationsTable* table = nullptr;
    // The name may have gone from the tables; the entry is then null, and the next frame starts
    // the idle animation.
    mCurrent = FindEntry(mCurrentName, &table);
    PhysicsChanged();
    mCurrentTable = table;
    mCurrentGeneration = table != nullptr ? table->GetGeneration() : 0u;
    mCurrentFound = mCurrent != nullptr;
}

// Moves.

void CAnimator::GoToAnimation(const TEntityName& name, bool keepPosition) {
    // The comparison with mCurrent below needs a pointer that is up to date after a reload of the
    // tables.
    RefreshCurrent();
    CAnimationsTable* table = nullptr;
    CAnimationData* entry = FindEntry(name, &table);
    // An unknown name leaves the playing animation alone, and so does the name already playing. To
    // play the same entry from its start, the current entry must be cleared first, as Restart
    // does.
    if (entry == nullptr || entry == mCurrent) {
        return;
    }
    // Leaving a forced animation is reported to the awareness once. Callers that force an entry
    // therefore set mForced after this call, not before it.
    if (mForced) {
        mForced = false;
        if (mState != nullptr && mState->GetEntity() != nullptr) {
            mState->GetEntity()->mAwareness.SetAnimationChanged(true);
        }
    }
    // Blending takes the consent of both sides: bit 16 in the entry being left and bit 1 in the
    // one being entered.
    const bool blend = mCurrent != nullptr && (mCurrent->mBlendMode & 16u) != 0 && (entry->mBlendMode & 1u) != 0;
    const TAnimClip clip =
        entry->GetAnimationFile(*this, mClipSelector, LogicRandom(mState != nullptr ? mState->GetLevel() : nullptr));
    // With keepPosition and the same clip, the clip runs on: frame, source and transition stay,
    // and only the entry with its links and actions changes.
    if (!(keepPosition && !clip.IsEmpty() && clip == mClip)) {
        const uint32_t oldFrame = mFrame;
        mPendingClip = clip;
        mHasPendingClip = !clip.IsEmpty();
        const uint32_t frames = clip.GetFrameCount();
        // A clip of 30 frames gives 29. Without a clip the length comes from the entry's mFrames
        // further down, and an entry that has none there gets 1.
        mLastFrame = clip.IsEmpty() ? (entry->mFrames == 0 ? 1u : 0u) : (frames > 0 ? frames - 1 : 0u);
        mSource = anmSourceInfo();
        // The old frame is taken as a share of the new clip's length: frame 15 with mLastFrame 29
        // starts at 0.5, and frame 45 also does, since only the fraction counts. The sum is made
        // in 64 bits so that it cannot wrap to a division by zero.
        mSource.start = keepPosition ? Frac(float(oldFrame) / float(uint64_t(mLastFrame) + 1u)) : 0.0f;
        mSource.speed = 1.0f;
        mSource.loop = entry->mLoop;
        mSource.smooth = entry->mLoop;
        mCrouchMode = entry->GetCrouchMode(this);
        mTargetOffset = entry->mTargetOffset;
        mTransition = blend ? anmTransitionInfo{-1.0f, 0.0f, entry->mBlendTime} : anmTransitionInfo{-1.0f, 1.0f, 0.0f};
        // The aim offset belongs to the state and is written by the next physics step.
        mTargetOffsetPending = true;
        mFrame = 0;
        // Root positions of two clips cannot be compared, so DriveBody must take a new starting
        // point before it moves the body again.
        mRootRestart = true;
    }
    // Cleared on every move, even when the clip runs on; whoever wants repeats sets the count
    // after this call.
    mRepeatCount = 0;
    SetCurrent(entry, table);
    mCurrentFound = true;
    // A length given by the entry takes precedence over that of the clip.
    if (entry->mFrames != 0) {
        mLastFrame = entry->mFrames;
    }
    NotifyEntered(entry->mName);
}

void CAnimator::Restart() {
    RefreshCurrent();
    if (mCurrent == nullptr) {
        return;
    }
    const TEntityName name = mCurrent->mName;
    // GoToAnimation ignores the entry already playing, so it is cleared first. The name was copied
    // before because it is needed after that. The clip is chosen anew and need not be the same
    // one.
    SetCurrent(nullptr, nullptr);
    GoToAnimation(name, false);
}

void CAnimator::Cancel() {
    // With a clip pending, the layers are about to be given something new, so they are not faded
    // out.
    if (mLayers.empty() || mHasPendingClip) {
        return;
    }
    for (const gfxAnimLayer& layer : mLayers) {
        layer.SetFadeOut(75);
    }
}

void CAnimator::Stop() {
    if (mState == nullptr) {
        return;
    }
    for (int32_t kind = 0; kind < eMeshCount; ++kind) {
        const gfxScnObj& object = mState->GetGfxScnObj(kind);
        const gfxAnimLayerList list = object.GetHierarchyAnim();
        if (!list.IsEmpty()) {
            // Freezes the pictures on the meshes only; mFrame goes on counting, so links and frame
            // actions still come due.
            list.GetBaseAnim().GetAnimState().SetSpeed(0.0f);
        }
    }
}

const TEntityName& CAnimator::GetCurrentAnimation() const {
    // The result is a reference, so the empty name needs an object that outlives the call. The
    // other reference points into the playing entry and should be copied before any move.
    static const TEntityName kNone;
    RefreshCurrent();
    return mCurrent != nullptr ? mCurrent->mName : kNone;
}

bool CAnimator::GetCurrentAnimationHasMark(const TEntityName& mark) const {
    RefreshCurrent();
    return mCurrent != nullptr && mCurrent->GetHasMark(mark);
}

TEntityName CAnimator::GetIdleAnimation() const {
    // The first table decides as long as it names an idle animation; the second is asked only when
    // it does not.
    if (mTables[0] && !mTables[0]->GetIdle().IsEmpty()) {
        return mTables[0]->GetIdle();
    }
    return mTables[1] ? mTables[1]->GetIdle() : TEntityName();
}

// In milliseconds: mLastFrame is the index of the last frame, so 29 means 30 frames and 990 ms.
uint32_t CAnimator::GetAnimationLength() const { return (mLastFrame + 1u) * 33u; }

// Layers.

void CAnimator::CreateLayer(const TEntityName& name, const res::CResRef& layer, const gfxScnObj& object) {
    const gfxAnimLayerList list = object.GetHierarchyAnim();
    if (list.IsEmpty()) {
        return;
    }
    // A layer already present under this name is shared instead of being made twice.
    gfxAnimLayer found = list.GetLayer(name);
    if (found.IsEmpty()) {
        found = list.CreateLayer(name, layer);
    }
    // Two is enough for the character mesh and its low-detail twin, the two objects UseBipedLayer
    // passes.
    if (!found.IsEmpty() && mLayers.size() < 2) {
        mLayers.push_back(found);
    }
    mLayerName = name;
}

void CAnimator::CopyInto(CAnimator& legs) const {
    legs.mModes = mModes;
    legs.PhysicsChanged();
    legs.mModesMoving = mModesMoving;
    for (int32_t i = 0; i < eAnimationsTableCount; ++i) legs.mTables[i] = mTables[i];
    legs.mState = mState;
    legs.mLevel = mLevel;
    legs.mIntention = mIntention;
    // Must come before the entry is copied, or the legs would inherit a pointer from before a
    // reload.
    RefreshCurrent();
    legs.mCurrent = mCurrent;
    legs.mCurrentTable = mCurrentTable;
    legs.mCurrentGeneration = mCurrentGeneration;
    legs.mCurrentName = mCurrentName;
    legs.mCurrentFound = false;
    legs.mFrame = mFrame;
    legs.mLastFrame = mLastFrame;
    legs.mTag = mTag;
    legs.mClip = mClip;
    legs.mPendingClip = mPendingClip;
    legs.mHasPendingClip = mHasPendingClip;
    legs.mSource = mSource;
    legs.mTransition = mTransition;
    legs.mStopSpeed = mStopSpeed;
    legs.mRunSpeed = mRunSpeed;
    legs.mFrameRotator = mFrameRotator;
    legs.mDirectionalMoves = mDirectionalMoves;
    legs.mRepeatCount = mRepeatCount;
    legs.mRepeatTag = mRepeatTag;
    legs.mHasRepeatTag = mHasRepeatTag;
    legs.mRepeatTagCount = mRepeatTagCount;
    // Together with the layer name this selects the legs' branch in HandClipToMeshes.
    // mHasBipedLayer is not copied, so the legs do not go on to make legs of their own.
    legs.mIsLegs = true;
    legs.mLayerName = TEntityName("legs");
}

// Takes ownership of legs, which may be null; an animator that turns out not to be needed is
// deleted. The layers need the meshes of the state, so before the first frame the request is only
// remembered, and ExecuteFrame calls this again with null once the state is known.
void CAnimator::UseBipedLayer(const res::CResRef& layer, CAnimator* legs) {
    mBipedLayer = layer;
    mHasBipedLayer = true;
    if (mState == nullptr) {
        if (legs != nullptr) {
            mPendingLegs.reset(legs);
        }
        return;
    }
    if (legs == nullptr && mPendingLegs) {
        // Takes up the legs handed over before there was a state.
        legs = mPendingLegs.release();
    }
    if (!mLegs) {
        if (legs != nullptr) {
            mLegs.reset(legs);
        } else {
            mLegs.reset(new CAnimator());
            // Without legs from the caller, they start as a copy of this animator: same entry,
            // frame, modes and pending clip.
            CopyInto(*mLegs);
        }
        CreateLayer(TEntityName("torso"), mBipedLayer, mState->GetGfxScnObj(eMeshCharacter));
        CreateLayer(TEntityName("torso"), mBipedLayer, mState->GetGfxScnObj(eMeshCharacterLow));
        mLayerName = TEntityName("torso");
    } else if (legs != nullptr && legs != mLegs.get()) {
        // The legs exist already and are kept; the ones offered are ours to free.
        delete legs;
    }
    for (int32_t type = 0; type < eAnimationsTableCount; ++type) {
        // A table without a secondary one leaves the legs with what they hold in that slot.
        if (mTables[type] && mTables[type]->GetSecondary() != nullptr) {
            mLegs->SetAnimationsTable(mTables[type]->GetSecondary(), type);
        }
    }
}

// Effects and views.

void CAnimator::MakeFootstepSound(CEntityState& state) {
    CEntityImpl* entity = state.GetEntity();
    // A rider's walk is the vehicle's.
    if (entity == nullptr || entity->mType != eEntityPlayer || state.IsInVehicle() || entity->mLevel == nullptr) {
        return;
    }
    CFXManager* fx = SceneLevelOf(entity->mLevel)->GetFX();
    if (fx == nullptr) return;
    const CMaterialLibrary* materials = CSingleton<CMaterialLibrary>::GetPointer();
    const CMaterialLibrary::TMaterialInfo* material =
        materials != nullptr ? materials->GetMaterial(state.GetGroundSurface()) : nullptr;
    if (material == nullptr || material->mFootsteps.IsEmpty()) return;
    const uint32_t id = fx->AddLocalEffect(CEntity(entity), material->mFootsteps, false);
    // An id of 0 means that no effect was started. Any crouch other than zero plays the step at
    // the crouching volume from the game's parameters.
    if (id != 0 && state.GetCrouch() != 0.0f) {
        fx->ScaleEffectVolume(id, entity->mLevel->GetGameParams().mCrouchFootstepVolume);
    }
}

CFXManager* CAnimator::FX() const {
    const IEntityLevel* level = mState != nullptr ? mState->GetLevel() : nullptr;
    return level != nullptr ? SceneLevelOf(level)->GetFX() : nullptr;
}

void CAnimator::StartLocalEffect(const TEntityName& name) {
    CFXManager* fx = FX();
    // mState needs no test of its own, since FX returns null without it.
    if (fx != nullptr && mState->GetEntity() != nullptr) {
        fx->AddLocalEffect(CEntity(mState->GetEntity()), name, false);
    }
}

void CAnimator::StartGlobalEffect(const TEntityName& name) {
    if (CFXManager* fx = FX()) {
        fx->AddGlobalEffect(name);
    }
}

CHUD* CAnimator::Hud() const { return SceneHud(mState != nullptr ? mState->GetHud() : nullptr); }

// Only an entity that draws into a HUD (the local player) has a view to
// scope: a soldier's animation saying "scope false" leaves the player's
// sight and the level's scope rendering alone.
void CAnimator::SetScopeView(bool on) {
    CHUD* hud = Hud();
    if (hud == nullptr) return;
    if (on) {
        hud->ShowIcon(CHUDIcons::eIconTargetScope);
    } else {
        hud->HideIcon(CHUDIcons::eIconTargetScope);
    }
    if (mState != nullptr && mState->GetEntity() != nullptr) {
        // The icon and the scope rendering change together; the early return above keeps both
        // untouched for an entity without a HUD.
        if (IEntityLevel* level = CEntity(mState->GetEntity()).GetLevel()) {
            level->SetScopeRenderMode(on);
        }
    }
}

void CAnimator::SetBinocularsIcon(bool on) {
    CHUD* hud = Hud();
    if (hud == nullptr) return;
    if (on) {
        // The picture shown for the binoculars is the icon named eIconAirStrike.
        hud->ShowIcon(CHUDIcons::eIconAirStrike);
    } else {
        hud->HideIcon(CHUDIcons::eIconAirStrike);
    }
}

void CAnimator::ShowDestroyedMesh() {
    if (mState != nullptr) {
        mState->ShowDestroyedMesh();
    }
}

// Awareness.

// The name last: its write calls out only for a changed name, and then as
// the step's last act, leaving the step without a frame.
void CAnimator::UpdateAwareness(CEntityState& state, CEntityAwareness& awareness) {
    if (mFootsteps) {
        // The counter runs from 0 to 9, so a moving character makes a sound on every tenth step.
        // It is not reset on standing still; the next walk goes on from where it was.
        if (mFootstepCounter == 9) {
            mFootstepCounter = 0;
            MakeFootstepSound(state);
        } else {
            ++mFootstepCounter;
        }
    }
    if (!awareness.GetWatchedAnimation().IsEmpty()) {
        awareness.SetWatchedAnimationCurrent(awareness.GetWatchedAnimation() == mTag);
    }
    awareness.SetCurrentAnimation(mTag);
}

// Frames.

void CAnimator::UpdateVisuals(CEntityIntention& intention, CEntityState& state) {
    // The frame and the rotations find the playing entry again themselves.
    if (state.GetPhysicsMode() == 0 || (!mTables[0] && !mTables[1])) {
        // Physics mode 0 stops the animator altogether, and so does having no table: neither
        // frames nor rotations run, and the legs are not stepped.
        return;
    }
    mTimeAccumulator += kFrameMs;
    while (mTimeAccumulator > kFrameMs - 1) {
        // The last argument is true when at least one more frame of 33 ms is left after this one.
        // ExecuteFrame then keeps the animation request, so that the later frame sees it too.
        ExecuteFrame(intention, state, mTimeAccumulator - kFrameMs > kFrameMs - 1);
        mTimeAccumulator -= kFrameMs;
    }
    // Done once per step, after the frames, since it depends on the entry they end with.
    ApplyAutoRotation(state);
    if (mLegs) {
        // The legs step after the torso, which leaves the mode requests in the intention for them
        // to read and clear.
        mLegs->UpdateVisuals(intention, state);
    }
}

const CAnimationLink* CAnimator::FindTagLinkAgain(const TEntityName& tag) {
    const auto found = mCurrent->mLinks.find(tag);
    // A miss is remembered as well, as null. The pointer leads into the entry's link map, so it
    // may be used only while the kept version matches.
    mLinkMemo = found != mCurrent->mLinks.end() ? &found->second : nullptr;
    mLinkMemoTag = tag;
    mLinkMemoVersion = mPhysicsVersion;
    return mLinkMemo;
}

void CAnimator::ScanFrameActions(CEntityIntention& intention) {
    // Kept as of before the actions fire: should what they start change the
    // playing entry, the kept version no longer matches.
    const uint32_t loopLength = mCurrent->mLoop ? mLastFrame + 1u : 0u;
    const uint32_t version = mPhysicsVersion;
    const uint32_t period = mWeaponFirePeriod;
    const uint32_t until = mCurrent->NextDueFrame(mFrame, loopLength, period);
    mCurrent->TriggerActions(*this, mFrame, loopLength, period, intention);
    mQuietVersion = version;
    mQuietUntil = until;
}

bool CAnimator::IsTag(const std::vector<TEntityName>& tags, const TEntityName& name) const {
    return std::find(tags.begin(), tags.end(), name) != tags.end();
}

void CAnimator::FillDestinationTagList(std::vector<TEntityName>& tags, CEntityIntention& intention) {
    // FillTags reads the playing entry. It also changes the animator, among other things the
    // repeat tag, the count of still frames and the clip selector, so this is not a mere query.
    RefreshCurrent();
    FillTags(tags, intention, FrameNames());
}

// Inline: it runs every frame of every character. The list is overwritten
// in place: a tag equal to the one already at its place takes no reference,
// so the shared list of a character doing the same as the last one costs no
// reference counting.
[[gnu::always_inline]] inline void CAnimator::FillTags(std::vector<TEntityName>& tags, CEntityIntention& intention,
                                                       const TFrameNames& names) {
    mFootsteps = false;
    // Counts the tags put so far. Their order is their rank, since ExecuteFrame follows the first
    // tag that has a link: death, then the requests, then "next", then the movement.
    size_t used = 0;
    const auto put = [&tags, &used](const TEntityName& tag) {
        if (used < tags.size()) {
            tags[used] = tag;
        } else {
            tags.push_back(tag);
        }
        ++used;
    };
    const CEntityState* state = mState;
    const float speed = state != nullptr ? state->GetMovedDistance() : 0.0f;
    const TEntityName* walk = &names.walk;
    const TEntityName* run = &names.run;
    if (mDirectionalMoves && state != nullptr && speed > 0.0f) {
        const GPosQuat<float> pose = BodyPose(*state);
        const float facing = Quat2Yaw(pose.mQuat);
        GVec3<float> delta = pose.mPos - state->GetPrevPhyPosition();
        const float length = Length(delta);
        // Without a usable direction the forward names stay; dividing by a zero length would spoil
        // the angle.
        if (length > 0.0f && std::isfinite(length)) {
            delta = delta * (1.0f / length);
            const float d = DiffAngles(facing, Direction2Yaw(delta));
            // Sideways means within 0.5 rad of a quarter turn, right on the negative side. With d
            // = 1.2 the distance to 1.571 is 0.37, so it is left; d = 0.9 stays forward, and d =
            // 2.5 is backwards.
            if (std::fabs(d + kPi / 2) < 0.5f) {
                walk = &names.walkRight, run = &names.runRight;
            } else if (std::fabs(d - kPi / 2) < 0.5f) {
                walk = &names.walkLeft, run = &names.runLeft;
            } else if (d < -kPi / 2 || d > kPi / 2) {
                walk = &names.walkBack, run = &names.runBack;
            }
        }
    }
    // Written as "not greater than zero" so that a NaN life counts as dead.
    if (state != nullptr && !(state->GetLife() > 0.0f)) {
        put(names.death);
    }
    // The repeat tag holds for the requests of this frame alone.
    if (mHasRepeatTag) {
        mRepeatTag = TEntityName();
        mHasRepeatTag = false;
    }
    const uint32_t count = intention.GetActionCount(eActionSetAnimation);
    for (uint32_t i = 0; i < count; ++i) {
        const TAction& action = intention.GetAction(eActionSetAnimation, i);
        if (const TAnimationTag* tag = action.Get<TAnimationTag>()) {
            put(tag->mTag);
            if (tag->mValue > 0) {
                // When several requests carry a count, the last one with a count above 0 wins.
                mRepeatTag = tag->mTag;
                mHasRepeatTag = !mRepeatTag.IsEmpty();
                mRepeatTagCount = tag->mValue > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(tag->mValue);
            }
        } else if (const TEntityName* name = action.Get<TEntityName>()) {
            put(*name);
        }
    }
    // The frame must have passed the last one: with mLastFrame 29, "next" first appears at frame
    // 30. Looping entries and those with repeats left do not get it.
    if (mCurrent != nullptr && mFrame > mLastFrame && !mCurrent->mLoop && mRepeatCount < 1) {
        put(names.next);
    }
    const float k = state != nullptr ? state->GetSpeedFactor() : 1.0f;
    // Both thresholds grow with the entity's speed factor: a stop speed of 0.02 and a factor of 2
    // need more than 0.04 to count as moving.
    if (speed > k * mStopSpeed) {
        mClipSelector = LogicRandom(state != nullptr ? state->GetLevel() : nullptr).Next31();
        mMoveTag = speed < k * mRunSpeed ? *walk : *run;
        put(mMoveTag);
        mStillFrames = 0;
        mFootsteps = true;
    } else if (mStillFramesLimit != 0 && mStillFrames < mStillFramesLimit) {
        // For this many frames after a movement neither a move tag nor "stop" is put, which
        // bridges short halts. A limit of 3 gives three such frames and "stop" on the fourth; a
        // limit of 0 gives "stop" at once.
        ++mStillFrames;
    } else {
        put(names.stop);
    }
    if (used < tags.size()) {
        // The list may still hold tags of an earlier, longer fill, and these must not be searched.
        tags.erase(tags.begin() + std::ptrdiff_t(used), tags.end());
    }
}

// Inline: the visual step is its only caller, once per frame of every
// character.
[[gnu::always_inline]] inline void CAnimator::ExecuteFrame(CEntityIntention& intention, CEntityState& state,
                                                           bool moreFramesFollow) {
    RefreshCurrent();
    // The counter is shared by all animators, so a frame of any one of them blocks a nested frame
    // of any other.
    if (sDepth > 0) {
        return;
    }
    // Must be matched by the decrement below; a return added in between would stop every animator
    // from then on.
    ++sDepth;
    const TFrameNames& names = FrameNames();
    // Weapon values.
    const CWeapon* weapon = SceneWeapon(state.GetCurrentWeapon());
    const uint32_t firePeriod = weapon != nullptr ? weapon->mFireInterval : 0u;
    if (firePeriod != mWeaponFirePeriod) {
        // The frames known to fire no action were known for the old period.
        mWeaponFirePeriod = firePeriod;
        mQuietUntil = 0;
    }
    if (weapon != nullptr) {
        mWeaponFovIdle = weapon->mIdleFOV;
        mWeaponFovAim = weapon->mAimFOV;
    } else {
        mWeaponFovIdle = kNoWeaponFovIdle;
        mWeaponFovAim = kNoWeaponFovAim;
    }
    if (mState == nullptr) {
        mIntention = &intention;
        mState = &state;
        if (mHasBipedLayer) {
            // The state is set by now, which UseBipedLayer needs in order to build the layers and
            // the legs.
            UseBipedLayer(mBipedLayer, nullptr);
        }
    }
    // The requests read before the tags, in one test of the intention's mask:
    // most frames have none, and nothing before their reads adds one.
    constexpr uint64_t kFrameRequests = uint64_t{1} << eActionPlayAnimation |
                                        uint64_t{1} << eActionSetAnimationSpeeds |
                                        uint64_t{1} << eActionSetAnimationMode;
    // The mask must name every action read under this flag; one left out of it would go unnoticed.
    const bool requested = (intention.GetMask() & kFrameRequests) != 0;
    // Forced animation.
    bool forced = false;
    if (requested) {
        const TAction& action = intention.GetAction(eActionPlayAnimation);
        if (action.IsValid()) {
            TEntityName tag;
            uint32_t count = 0;
            if (const TAnimationTag* t = action.Get<TAnimationTag>()) {
                tag = t->mTag;
                count = t->mValue;
            } else if (const TEntityName* n = action.Get<TEntityName>()) {
                tag = *n;
            }
            const TEntityName idle = GetIdleAnimation();
            // "idle" stands for whatever idle animation the tables name.
            if (tag == names.idle) {
                tag = idle;
            }
            mTag = tag;
            GoToAnimation(tag, false);
            // Set after GoToAnimation, which clears both the repeat count and mForced. Counts
            // beyond the range of int32_t are cut to its maximum.
            mRepeatCount = count > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(count);
            mForced = true;
            intention.Done(eActionPlayAnimation);
            if (tag == idle) {
                // Going to idle by force drops any blend GoToAnimation has chosen.
                mTransition = anmTransitionInfo{-1.0f, 1.0f, 0.0f};
            }
            forced = true;
        }
    }
    // Repeat.
    if (mCurrent != nullptr && mRepeatCount > 0 && !mCurrent->mLoop && mLastFrame - 1u <= mFrame) {
        const TEntityName name = mCurrent->mName;
        // Read before GoToAnimation sets the count to 0, then written back: a count of 3 leaves 2
        // after this restart. Clearing the entry first makes GoToAnimation accept the same name.
        const int32_t left = mRepeatCount - 1;
        SetCurrent(nullptr, nullptr);
        GoToAnimation(name, false);
        mForced = true;
        mRepeatCount = left;
        mTransition = anmTransitionInfo{-1.0f, 1.0f, 0.0f};
        forced = true;
    }
    if (requested) {
        // Gait speeds.
        if (const GVec3<float>* speeds = intention.GetAction(eActionSetAnimationSpeeds).Get<GVec3<float>>()) {
            // Speeds that are not finite are refused and the old ones kept, but the request is
            // consumed all the same.
            if (std::isfinite(speeds->x) && std::isfinite(speeds->y)) {
                mRunSpeed = speeds->x;
                mStopSpeed = speeds->y;
            }
            intention.Done(eActionSetAnimationSpeeds);
        }
        // Modes.
        if (!forced) {
            // A frame that forced an animation or repeated one skips the mode requests and leaves
            // them in the intention.
            const uint32_t count = intention.GetActionCount(eActionSetAnimationMode);
            for (uint32_t i = 0; i < count; ++i) {
                const TAnimationMode* mode = intention.GetAction(eActionSetAnimationMode, i).Get<TAnimationMode>();
                if (mode == nullptr) {
                    continue;
                }
                TMode& m = FindOrAddMode(mode->mMode, eModeUnset);
                PhysicsChanged();
                // Without the flag the mode jumps to its new state. With it the mode passes
                // through entering or leaving, so that a link of the playing entry can show the
                // change.
                if (!mode->mFlag) {
                    m.second = mode->mOn ? eModeSet : eModeUnset;
                } else if (mode->mOn) {
                    if (m.second == eModeUnset) m.second = eModeEntering, mModesMoving = true;
                    else if (m.second == eModeLeaving) m.second = eModeSet;
                } else {
                    if (m.second == eModeSet) m.second = eModeLeaving, mModesMoving = true;
                    else if (m.second == eModeEntering) m.second = eModeUnset;
                }
            }
            // Nothing to clear without a mode action.
            if (!mLegs && count != 0) {
                // With legs present the requests stay, because the legs' frame comes later and
                // reads them; having no legs of their own, they clear them.
                intention.Done(eActionSetAnimationMode);
            }
        }
    }
    // Tags.
    std::vector<TEntityName>& tags = mFrameTags;
    FillTags(tags, intention, names);
    if (mCurrent == nullptr) {
        // Happens on the first frame, and after a reload that lost the playing entry.
        const TEntityName idle = GetIdleAnimation();
        GoToAnimation(idle, false);
        mTag = idle;
    }
    // Links.
    const CAnimationLink* link = nullptr;
    bool modeLink = false;
    // The tag whose link was followed; points into `tags`, which nothing
    // changes before the repeat check below.
    const TEntityName* followed = nullptr;
    // The last frame's search again: the same one tag, the same entry and
    // set modes, none moving. It found the kept tag link, going to the
    // playing entry.
    const bool quiet = mQuietLink && !mModesMoving && mLinkMemoVersion == mPhysicsVersion && tags.size() == 1 &&
                       tags[0] == mLinkMemoTag;
    mQuietLink = quiet;
    if (quiet) {
        // Not null here: mQuietLink is set only by a frame whose tag search found a link.
        link = mLinkMemo;
        if (!link->IsEmpty()) followed = &tags[0];
    } else if (mCurrent != nullptr) {
        if (mModesMoving) {
            for (TMode& m : mModes) {
                // Links are tried in a fixed order: leaving modes, "if" links, entering modes,
                // tags, and last the "if not" links. The first hit ends the search, so at most one
                // link is followed per frame.
                if (m.second != eModeLeaving) continue;
                const auto found = mCurrent->mLeaveLinks.find(m.first);
                if (found != mCurrent->mLeaveLinks.end()) {
                    link = &found->second;
                    // The mode has left once its link is taken. Other leaving modes wait for later
                    // frames, and one without a link in this entry keeps waiting and still counts
                    // as set.
                    m.second = eModeUnset;
                    PhysicsChanged();
                    break;
                }
            }
        }
        if (link == nullptr) {
            for (const auto& entry : mCurrent->mIfLinks) {
                // The condition may name a mode or a tag of this frame; either one is enough.
                if (IsModeSet(entry.first) || IsTag(tags, entry.first)) {
                    link = &entry.second;
                    break;
                }
            }
        }
        if (link == nullptr && mModesMoving) {
            for (TMode& m : mModes) {
                if (m.second != eModeEntering) continue;
                const auto found = mCurrent->mEnterLinks.find(m.first);
                if (found != mCurrent->mEnterLinks.end()) {
                    link = &found->second;
                    // Counts as set before the link's rule runs, so an "if" in that rule already
                    // sees it.
                    m.second = eModeSet;
                    PhysicsChanged();
                    break;
                }
            }
        }
        if (mModesMoving) {
            // Modes still waiting for their link keep the search going on the next frame.
            mModesMoving = std::any_of(mModes.begin(), mModes.end(), [](const TMode& m) {
                return m.second == eModeLeaving || m.second == eModeEntering;
            });
        }
        // A link taken for a mode or an "if" has not answered the requested tags, so the animation
        // request is kept further down.
        modeLink = link != nullptr;
        if (link == nullptr) {
            for (const TEntityName& tag : tags) {
                if (const CAnimationLink* found = FindTagLink(tag)) {
                    link = found;
                    if (!link->IsEmpty()) followed = &tag;
                    // Kept for the next frame should the link go to the
                    // playing entry, found by its name in the tables held
                    // (a re-read of another table may give the name to it).
                    mQuietLink = tags.size() == 1 && mCurrentFound;
                    break;
                }
                // A tag link named "next" has been tried first; the entry's own next link is the
                // fallback and waits until the repeats are used up.
                if (tag == names.next && !mCurrent->mNextLink.GetName().IsEmpty() && mRepeatCount < 1) {
                    link = &mCurrent->mNextLink;
                    if (!link->IsEmpty()) followed = &tag;
                    break;
                }
            }
        }
        if (link == nullptr) {
            for (const auto& entry : mCurrent->mIfNotLinks) {
                // The counterpart of the "if" links: the name must be neither a set mode nor a tag
                // of this frame.
                if (!IsModeSet(entry.first) && !IsTag(tags, entry.first)) {
                    link = &entry.second;
                    break;
                }
            }
        }
    }
    if (mCurrent != nullptr) {
        bool fire = true;
        if (link != nullptr && (quiet || IsGotoCurrent(*link))) {
            // Going to the entry already playing changes nothing.
            mTag = link->GetName();
        } else if (link != nullptr) {
            // The rule is about to run and may change the entry, so the next frame has to search
            // again.
            mQuietLink = false;
            const CAnimationData* before = mCurrent;
            // The rule may free nothing, but copy: it runs on the link's cell.
            const CAnimationLink taken = *link;
            mTag = taken.GetName();
            taken.Execute(*this, intention);
            // A newly entered animation neither fires nor counts in this frame; its frame 0 comes
            // with the next one. A restart of the same entry keeps the same pointer and so does
            // fire.
            fire = !(mFrame == 0 && mCurrent != before);
        }
        if (fire && mCurrent != nullptr) {
            TriggerFrameActions(intention);
            // Stops at the largest value instead of wrapping to 0, where the actions of the first
            // frames would come due again.
            if (mFrame != 0xFFFFFFFFu) {
                ++mFrame;
            }
        }
    }
    // The request stays for another frame of this step, and also when a mode's link took
    // precedence, so that its tags get their turn later.
    if (!modeLink && intention.HasAction(eActionSetAnimation) && !moreFramesFollow) {
        intention.Done(eActionSetAnimation);
    }
    if (mHasPendingClip) {
        if (mCrouchMode != eCrouchModeNone) {
            // The stance the new entry asks for goes out together with its clip, as a request to
            // the state.
            intention.AddAction(eActionSetStateValue).mPayload = uint32_t(mCrouchMode);
        }
        HandClipToMeshes(intention, state);
        mClip = mPendingClip;
        mPendingClip = TAnimClip();
        mHasPendingClip = false;
        if (followed != nullptr && !followed->IsEmpty() && *followed == mRepeatTag) {
            // The count belongs to the tag that led here; had another tag or a mode brought the
            // new clip, the requested repeats would not apply.
            mRepeatCount = mRepeatTagCount;
        } else if (!forced) {
            mRepeatCount = 0;
        }
    }
    --sDepth;
    // Run alternates of the player's weapon table.
    if (mTables[1] && mCurrent != nullptr && state.GetEntityType() == eEntityPlayer) {
        const TAnimClip alternate = mTables[1]->GetAlternate(mClip, mMovementAtMax);
        // The clip is exchanged in place: entry and frame go on, and the new clip starts at the
        // same share of its length. Frame 10 with mLastFrame 19 starts at 0.5.
        if (alternate != mClip) {
            mClip = alternate;
            const gfxAnimLayerList list = state.GetGfxScnObj(eMeshCharacter).GetHierarchyAnim();
            if (!list.IsEmpty() && !alternate.mRef.IsNull()) {
                anmSourceInfo source;
                source.start = Frac(float(mFrame) / float(uint64_t(mLastFrame) + 1u));
                source.loop = mCurrent->mLoop;
                list.GetBaseAnim().AddTransition(alternate.mRef, source, anmTransitionInfo{-1.0f, 0.0f, 0.2f});
            }
        }
    }
}

void CAnimator::HandClipToMeshes(CEntityIntention&, CEntityState& state) {
    const res::CResRef& clip = mPendingClip.mRef;
    if (clip.IsNull()) {
        return;
    }
    anmSourceInfo rootSource;
    rootSource.loop = true;
    rootSource.smooth = true;
    // There are three cases: a whole body plays on every mesh, a torso on its layers, and legs on
    // the base animation below those layers.
    if (mLayerName.IsEmpty()) {
        const bool characterVisible = state.GetCharacterObject().IsVisible();
        for (int32_t kind = 0; kind < eMeshCount; ++kind) {
            // While the character is visible, the kinds from eMeshVehicle to
            // eMeshVehicleFirstPerson are left alone.
            if (characterVisible && kind >= eMeshVehicle && kind <= eMeshVehicleFirstPerson) {
                continue;
            }
            const gfxAnimLayerList list = state.GetGfxScnObj(kind).GetHierarchyAnim();
            if (list.IsEmpty()) {
                continue;
            }
            const gfxAnimation base = list.GetBaseAnim();
            base.GetAnimQueue().SetMaxBlendTime(200);
            base.AddTransition(clip, mSource, mTransition);
            list.SetForceSync(mCurrent != nullptr && mCurrent->mSyncRoots);
        }
        // Keeps a second instance of the clip that is not drawn through a mesh; DriveBody samples
        // it for the movement of the root.
        mRoot.SetAnimation(clip, rootSource);
    } else if (!mIsLegs) {
        // A one-shot clip on the torso fades out at its end, so the base animation shows again; a
        // looping clip gets no fade.
        const int fade = mSource.loop ? 0 : 75;
        for (const gfxAnimLayer& layer : mLayers) {
            // A finished layer has nothing to blend from, so the clip is set afresh.
            if (layer.GetAnimState().IsFinished()) {
                layer.SetAnimation(clip, mSource, 75, fade);
            } else {
                layer.AddTransition(clip, mSource, mTransition, 0, fade);
            }
        }
        mRoot.SetAnimation(clip, rootSource);
    } else {
        // mRoot is not set here, so the legs do not move the body; that is left to the torso.
        for (int32_t kind : {int32_t(eMeshCharacter), int32_t(eMeshCharacterLow)}) {
            const gfxAnimLayerList list = state.GetGfxScnObj(kind).GetHierarchyAnim();
            if (!list.IsEmpty()) {
                list.GetBaseAnim().AddTransition(clip, mSource, mTransition);
            }
        }
    }
}

// Root motion.

void CAnimator::AskMovePhysics() {
    // The answer depends on the entry and the modes, so it is kept with the version it was asked
    // for and holds until that changes.
    mMovePhysicsVersion = mPhysicsVersion;
    float start = 0.0f, end = 0.0f;
    bool cover = false, obstacles = false;
    mMovePhysicsOn = mCurrent != nullptr && mCurrent->GetMovePhysics(this, &start, &end, &cover, &obstacles);
    mMovePhysicsStart = start;
    mMovePhysicsEnd = end;
    mMovePhysicsCover = cover;
}

inline bool CAnimator::IsPhysicsQuiet(const CEntityState& state) const {
    // Quiet means there is nothing to do: no aim offset waits, the kept answer is current and says
    // no move physics, and the body is not in mode 2, which would have to be ended.
    return !mTargetOffsetPending && mMovePhysicsVersion == mPhysicsVersion && !mMovePhysicsOn &&
           state.GetPhysicsMode() != 2;
}

// The quick case makes no call: a playing entry to find again after a reload
// goes to the full step, which finds it and tests again.
void CAnimator::UpdatePhysics(CEntityIntention& intention, CEntityState& state) {
    if (!NeedsCurrentAgain() && IsPhysicsQuiet(state)) {
        // While the clip does not drive the body, its root position goes stale. Starting afresh
        // keeps the body from jumping by the difference when driving begins.
        mRootRestart = true;
        return;
    }
    StepPhysics(intention, state);
}

void CAnimator::StepPhysics(CEntityIntention& intention, CEntityState& state) {
    RefreshCurrent();
    if (IsPhysicsQuiet(state)) {
        mRootRestart = true;
        return;
    }
    if (mTargetOffsetPending) {
        mTargetOffsetPending = false;
        state.SetAimOffset(mTargetOffset);
    }
    UpdateMovePhysics();
    const float a = mMovePhysicsStart, b = mMovePhysicsEnd;
    const bool on = mMovePhysicsOn;
    const uint32_t mode = state.GetPhysicsMode();
    const uint32_t f = mFrame;
    const uint32_t L = mLastFrame;
    // Only adds a request; the local mode keeps its value, so the rest of this step acts on the
    // mode it began with.
    auto ask = [&](uint32_t value) { intention.AddAction(eActionSetPhysicsMode).mPayload = value; };
    if (!on) {
        if (mode == 2) ask(1);
    } else if (mode == 1) {
        // The window is given as shares of the length: with L = 29, a = 0.25 and b = 0.75 it runs
        // from 7.25 to 21.75, that is frames 8 to 21.
        if (float(L) * a <= float(f) && float(f) <= float(L) * b && f <= L) {
            ask(2);
        } else if (uint64_t(f) > uint64_t(L) + 60u) {
            ask(0);
        }
    } else if (mode == 2) {
        if (float(f) < float(L) * a || float(f) > float(L) * b || f > L) {
            ask(1);
        }
    }
    // Mode 2 is the one in which the clip moves the body.
    if (mode != 2 || mClip.IsEmpty()) {
        mRootRestart = true;
        return;
    }
    DriveBody(intention, state);
}

void CAnimator::DriveBody(CEntityIntention& intention, CEntityState& state) {
    const bool cover = mMovePhysicsCover;
    const uint32_t f = mFrame;
    const uint32_t L = mLastFrame;
    // Ends an animation that neither loops nor leads on, once it has stood 60 frames past its last
    // one.
    if (mCurrent != nullptr && uint64_t(f) >= uint64_t(L) + 60u && !mCurrent->mLoop &&
        mCurrent->mNextLink.GetName().IsEmpty()) {
        intention.AddAction(eActionSetPhysicsMode).mPayload = 0u;
        return;
    }
    // Holds the last frame of a one-shot clip and wraps a looping one: with L = 29, frame 65
    // samples 65 % 30 = 5.
    const uint32_t s = f < L ? f : (mCurrent != nullptr && mCurrent->mLoop ? f % (L + 1u) : L);
    const GVec3<float> r = mRoot.IsEmpty() ? GVec3<float>{0.0f, 0.0f, 0.0f} : mRoot.SetToSample(float(s)).position;
    const GPosQuat<float> pose = BodyPose(state);
    // The first driven step only records where the root is; there is no earlier sample to measure
    // a movement from.
    if (mRootRestart) {
        mRootRestart = false;
        // The clip moves the body along the entity's facing: the mesh's
        // when there is one, not the body geometry's own orientation.
        mRootRotation = state.GetPhyPosQuat().mQuat;
        // In a cover area the clip moves along the cover's depth axis.
        const TArea* area = cover && state.GetEntity() != nullptr
                                ? state.GetEntity()->mAwareness.GetCurrentArea(uint32_t(AREA_COVER))
                                : nullptr;
        if (area != nullptr) {
            mRootRotation = Direction2Quat(area->axisX);
        }
        mPrevRoot = mRootRotation.Rotate(r);
    } else {
        const GVec3<float> q = mRootRotation.Rotate(r);
        // Applies the difference between two samples, so the body may be moved by others in
        // between: a root going from 0.30 to 0.35 adds 0.05 to wherever the body stands.
        PlaceBody(state, pose.mPos + q - mPrevRoot);
        mPrevRoot = q;
    }
    // Comes after the clip's own movement, so the target is reached exactly; mPrevRoot is
    // untouched and the next step adds its difference from there.
    if (const GVec3<float>* to = intention.GetAction(eActionTeleport).Get<GVec3<float>>()) {
        PlaceBody(state, *to);
        intention.Done(eActionTeleport);
    }
    if (CEntityImpl* entity = state.GetEntity()) {
        // Reports a flat floor right under the feet, with an upward normal and no penetration, on
        // every driven step.
        TCollisionInfo ground;
        ground.mPenetration = GVec3<float>{0.0f, 0.0f, 0.0f};
        ground.mNormal = GVec3<float>{0.0f, 0.0f, 1.0f};
        ground.mMaterial = 0;
        ground.mTime = 1.0f;
        ground.mPosition = BodyPose(state).mPos;
        entity->AddCollision(ground);
    }
}

// Automatic rotations.

float CAnimator::HeadTurn(float lookAt, float target) {
    // Limits the turn to an eighth of a circle either way: looking at 0 with a target at 1.2 gives
    // 0.785.
    const float d = std::max(-kPi / 4, std::min(kPi / 4, DiffAngles(lookAt, target)));
    return lookAt + d;
}

void CAnimator::RotateAutomatically(CEntityState& state) {
    if (state.GetEntityType() == eEntityPlayer) {
        return;
    }
    RefreshCurrent();
    const GPosQuat<float> pose = BodyPose(state);
    const gfxScnFrame root = state.GetCharacterObject().GetFrame();
    static const TGID kHead("Head"), kSpine("Spine2"), kProp("Prop1");
    // Goes on after the entry stops asking for it, as long as a head frame is held, so that the
    // head returns gradually.
    if ((mCurrent != nullptr && mCurrent->mAutoHead) || !mHeadFrame.IsEmpty()) {
        if (mCurrent != nullptr && mCurrent->mAutoHead && mIntention != nullptr) {
            // The target is the requested point, else the level's player; with neither it is the
            // entity's own position.
            GVec3<float> target = pose.mPos;
            if (const GVec3<float>* head = mIntention->GetAction(eActionAutoRotateTo).Get<GVec3<float>>()) {
                target = *head;
                mIntention->Done(eActionAutoRotateTo);
            } else if (CEntityImpl* entity = state.GetEntity()) {
                if (IEntityLevel* level = CEntity(entity).GetLevel()) {
                    const CEntity player = level->GetPlayer();
                    if (player) target = player.GetState().GetPhyPosQuat().mPos;
                }
            }
            mHeadYaw = Direction2Yaw(target - pose.mPos);
            if (mHeadFrame.IsEmpty()) {
                mHeadFrame = root.FindChild(kHead, true);
            }
        }
        if (!mHeadFrame.IsEmpty()) {
            const GVec3<float> look = state.GetLookAt(true);
            // The rest pose is taken once and kept even after the frame is let go, so later turns
            // start from the same pose and not from one already turned.
            if (!mHeadRestSet) {
                mHeadRest = mHeadFrame.GetRot();
                mHeadRestYaw = Direction2Yaw(look - pose.mPos);
                mHeadRestSet = true;
            }
            const float target = ClampAngle(mHeadYaw - mHeadRestYaw);
            const float l = ClampAngle(Direction2Yaw(look - pose.mPos) - mHeadRestYaw);
            mFrameRotator->SetRotation(mHeadFrame, Yaw2Quat(HeadTurn(l, target)) * mHeadRest);
        }
        // An entry that turns the head sets the yaw anew on each step. Without one it shrinks:
        // from 1.0 it falls below 0.05 after six steps, and the frame is let go.
        mHeadYaw *= 0.6f;
        if (std::fabs(mHeadYaw) < 0.05f) {
            mHeadFrame = gfxScnFrame();
            mHeadYaw = 0.0f;
        }
    }
    if (mCurrent != nullptr && mCurrent->mAutoTorso) {
        const gfxScnFrame spine = root.FindChild(kSpine, true);
        if (mIntention != nullptr) {
            if (const GVec3<float>* aim = mIntention->GetAction(eActionAimAt).Get<GVec3<float>>()) {
                float l = Direction2Yaw(state.GetLookAt(true) - pose.mPos);
                if (state.GetEntityType() == eEntityNetworkPlayer) {
                    const gfxScnFrame prop = root.FindChild(kProp, true);
                    // For a network player the yaw is taken from the prop, if it has one, in place
                    // of the look direction.
                    if (!prop.IsEmpty()) l = Quat2Yaw(prop.GetRot());
                }
                const GVec3<float> p = pose.mPos + Yaw2Direction(l);
                const float d = DiffAngles(l, Direction2Yaw(*aim - p));
                // Smooths the aim by closing 40 percent of the gap per step: a steady difference
                // of 1 gives 0.4, 0.64, 0.784. The aim request is not marked done, so the weapon
                // block below can read it too.
                mTorsoAngle = 0.4f * d + 0.6f * mTorsoAngle;
            }
        }
        if (!spine.IsEmpty() && spine.Get() == mSpineFrame.Get()) {
            mFrameRotator->AddRotation(spine, numeric::TQuaternion<float>(0.0f, 0.0f, 0.0f, 1.0f));
        }
        mSpineFrame = spine;
        if (!mSpineFrame.IsEmpty()) {
            mFrameRotator->AddYawRotation(mSpineFrame, mTorsoAngle);
            const gfxScnFrame prop = root.FindChild(kProp, true);
            if (!prop.IsEmpty()) {
                // Turned by the same angle with the spine's position as the centre, so that the
                // prop goes along with the torso.
                mFrameRotator->AddYawRotation(prop, mSpineFrame.GetPos(), mTorsoAngle);
            }
        }
    } else if (!mSpineFrame.IsEmpty()) {
        // The entry no longer turns the torso: the angle left over shrinks to 60 percent per step
        // and the spine is let go below 0.05.
        mTorsoAngle *= 0.6f;
        mFrameRotator->AddRotation(mSpineFrame, Pitch2Quat(mTorsoAngle));
        if (std::fabs(mTorsoAngle) < 0.05f) {
            mSpineFrame = gfxScnFrame();
            mTorsoAngle = 0.0f;
        }
    }
    if (mCurrent != nullptr && mCurrent->mAutoWeaponAim && mIntention != nullptr) {
        if (const GVec3<float>* aim = mIntention->GetAction(eActionAimAt).Get<GVec3<float>>()) {
            const gfxScnFrame prop = root.FindChild(kProp, true);
            const GVec3<float> way = *aim - pose.mPos;
            const float length = Length(way);
            // A zero or infinite distance gives no direction, and the prop keeps its rotation.
            if (!prop.IsEmpty() && length > 0.0f && std::isfinite(length)) {
                // The square root of one half is the cosine of 45 degrees, so the quaternion below
                // adds a quarter turn to the direction of aim.
                const float h = std::sqrt(0.5f);
                mFrameRotator->SetRotation(prop, Direction2Quat(way * (1.0f / length)) *
                                                     numeric::TQuaternion<float>(h, 0.0f, 0.0f, h));
            }
        }
    }
}

}  // namespace GR4
}  // namespace vdl
