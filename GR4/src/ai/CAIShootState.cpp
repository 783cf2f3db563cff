// The shoot state's parameters, phase machine and cover handling; its aiming,
// sniping, firing, strafing and reloading phases are in CAIShootFire.cpp.
#include "ai/CAIShootState.h"

#include <cmath>
#include <cstdio>

#include "ai/AIData.h"
#include "ai/CChatterManager.h"
#include "ai/CTargetingSystem.h"
#include "core/CSingleton.h"
#include "data/TGameParams.h"
#include "entity/CEntityImpl.h"
#include "entity/IAnimator.h"
#include "logic/CLogicMap.h"
#include "scene/CWorldServices.h"
#include "scene/ISceneEntityLevel.h"
#include "utils/GameMath.h"
#include "VdlExt/util/ResReaders.h"
#include "scene/CWeapon.h"

namespace vdl {
namespace GR4 {

namespace {

// Indexed by the phase number, so the order must follow the phase enum and a new phase needs its
// name here. GetPhaseName checks the range against ePhaseReturningToCover, the last entry.
const char* const kPhaseNames[] = {"targeting", "checking_cover", "cover",    "crouching",      "aim",
                                   "sniping",   "shoot",          "strafe",   "reloading",      "returning to cover"};

struct TModeName {
    uint32_t mode;
    const char* name;
};
// Connects each mode bit with the animator's name for it. A bit without an entry here is ignored
// by SetAnimationMode.
const TModeName kModeNames[] = {
    {CAIShootState::eAnimModeCover, "mode_cover"},          {CAIShootState::eAnimModeCrouch, "mode_crouch"},
    {CAIShootState::eAnimModeWeapon2, "mode_weapon2"},      {CAIShootState::eAnimModeCornerLeft, "mode_corner_left"},
    {CAIShootState::eAnimModeCornerRight, "mode_corner_right"}, {CAIShootState::eAnimModePoleLeft, "mode_pole_left"},
    {CAIShootState::eAnimModePoleRight, "mode_pole_right"}, {CAIShootState::eAnimModeStandLeft, "mode_stand_left"},
    {CAIShootState::eAnimModeStandRight, "mode_stand_right"}, {CAIShootState::eAnimModeCrouchLeft, "mode_crouch_left"},
    {CAIShootState::eAnimModeCrouchRight, "mode_crouch_right"},
};

// The side modes in the order they are looked for.
const uint16_t kSideOrder[] = {8, 16, 32, 64, 512, 1024, 128, 256};
// The corner, pole and stand sides: a return from them teleports back.
constexpr uint16_t kOutwardSides = 8 | 16 | 32 | 64 | 128 | 256;

}  // namespace

// Reads how a volley is measured: "time" gives a burst counted in ticks, "shoot" single shots
// counted in bullets, and "time" wins if both are present. Without the dictionary, the main mode
// becomes a burst of 45 ticks and the alternate mode one single shot. False means that neither key
// was found or that the range's base is -1.
bool CAIShootState::TShootMode::Load(const res::CResLock& mode, bool alternate) {
    if (!mode.IsOk()) {
        mName = TEntityName(alternate ? "shoot" : "shootburst");
        mRange = alternate ? TRandValueInt32{1, 0} : TRandValueInt32{45, 0};
        return true;
    }
    if (mode(TEntityName("time")).IsOk()) {
        mName = TEntityName("shootburst");
        LoadAIRandValue(mode(TEntityName("time")), mRange, 45, 0, true, "time");
    } else if (mode(TEntityName("shoot")).IsOk()) {
        mName = TEntityName("shoot");
        LoadAIRandValue(mode(TEntityName("shoot")), mRange, 1, 0, false, "shoot");
    }
    return !mName.IsEmpty() && mRange.mBase != -1;
}

bool CAIShootState::TShootMode::IsBurst() const { return mName == TEntityName("shootburst"); }

const char* CAIShootState::GetPhaseName(int32_t phase) {
    return phase >= 0 && phase <= ePhaseReturningToCover ? kPhaseNames[phase] : "";
}

const char* CAIShootState::GetAnimModeName(uint32_t mode) {
    for (const TModeName& entry : kModeNames) {
        if (entry.mode == mode) {
            return entry.name;
        }
    }
    return nullptr;
}

// Gives one side only, the first in kSideOrder that is set, so a caller that clears the result
// clears a single side.
uint16_t CAIShootState::GetSideMode() const {
    for (uint16_t side : kSideOrder) {
        if ((mAnimModes & side) != 0) {
            return side;
        }
    }
    return 0;
}

// Reads the parameters; a key that is absent falls back to the default given beside it. The values
// drawn at random during play are kept as ranges, except for the number of misses, which gets its
// first draw here.
bool CAIShootState::Init(const CBehaviour* behaviour, const res::CResLock& state) {
    if (!CAIState::Init(behaviour, state)) {
        return false;
    }
    const res::CResLock params = state(TEntityName("params"));
    auto key = [&params](const char* name) { return params(TEntityName(name)); };
    LoadAIRandValue(key("aim_time"), mAimTime, 90, 0, true, "aim_time");
    LoadAIRandValue(key("cover_time"), mCoverTime, 48, 0, true, "cover_time");
    mMode.Load(key("mode"), false);
    mAltMode.Load(key("alt_mode"), true);
    LoadAIRandValue(key("misses_to_change"), mMissesToChange, -1, 0, false, "misses_to_change");
    mUseAltWeaponFirst = ReadBool(key("use_alt_weapon_first"), false);
    LoadAIRandValue(key("sniping_time"), mSnipingTime, 45, 0, true, "sniping_time");
    const res::CResLock sniping = key("sniping_params");
    if (sniping.Type() == res::eDict) {
        mSnipingParams.mAcceleration =
            ReadAIReal(sniping(TEntityName("acceleration")), 0.025f, 0.0f, 1000.0f, "acceleration");
        mSnipingParams.mFriction = ReadAIReal(sniping(TEntityName("friction")), 0.9f, 0.0f, 1.0f, "friction");
        mSnipingParams.mMaxSpeed = ReadAIReal(sniping(TEntityName("max_speed")), 0.5f, 0.0f, 1000.0f, "max_speed");
    }
    mAimModule = ReadStrId(key("aim_module"), TEntityName());
    // Covers both an absent key and an empty name.
    if (mAimModule.IsEmpty()) {
        mAimModule = TEntityName("default");
    }
    mAltWeaponMinDist = ReadAIReal(key("alt_weapon_min_dist"), 0.0f, 0.0f, 1.0e6f, "alt_weapon_min_dist");
    mUseAltWeaponAlways = ReadBool(key("use_alt_weapon_always"), false);
    mAutoReload = ReadBool(key("auto_reload"), true);
    const res::CResLock weights = key("cover_position_prob");
    const float* defaults = CSingleton<TGameParams>::Get().mCoverPositionProb;
    // The game-wide weights go in first, so an array with two numbers replaces the first two and
    // leaves the third at its default.
    for (uint32_t i = 0; i < 3; ++i) {
        mCoverPositionProb[i] = defaults[i];
    }
    if (weights.GetCell() != nullptr && weights.GetCell()->IsPlainArray()) {
        for (uint32_t i = 0; i < 3 && i < weights.Size(); ++i) {
            mCoverPositionProb[i] = ReadAIReal(weights[i], 0.0f, 0.0f, 1.0e6f, "cover_position_prob");
        }
    }
    // A base of -1 leaves the change after misses unset. Otherwise the count is at least 1,
    // because HasToChangeWeapon reads 0 as switched off.
    if (mMissesToChange.mBase != -1) {
        mRemainingMisses = uint32_t(std::max(1, mMissesToChange.GetRandValue(Random())));
    }
    return true;
}

// Prepares a new run but keeps what must outlast one: the shoot positions, the animation modes,
// the misses left, the laser point and mTargetSwitched. Runs of shooting may follow each other
// directly, and the next one builds on these.
void CAIShootState::ResetState(const TEntityName& previous, EType previousType) {
    CAIState::ResetState(previous, previousType);
    mPhase = ePhaseTargeting;
    mTimer = 0;
    mCoverType = COVER_UNKNOWN;
    mCoverArea = nullptr;
    mAnimTag = mMode.mName;
    mPhaseJustEntered = false;
    mLaserEffect = -1;
    mFirstShot = true;
    // Lets InitCover announce taking cover once, not again for each shoot state in a row.
    mEnteredFromOtherKind = previousType != eAIStateShoot;
}

// Runs one phase per call. The usual way is targeting, checking cover, cover or crouching, aim or
// sniping, shoot or strafe, perhaps reloading, and a return to cover before the finish. Phases
// change inside the functions called here, so a new one first runs on the next update.
void CAIShootState::Update(CEntityAwareness& awareness, CEntityIntention& intention) {
    CAIState::Update(awareness, intention);
    // The cover is looked up until one is found and then kept for the rest of the run, so its type
    // and area stay consistent even while the entity leans or steps out of it.
    if (mCoverArea == nullptr) {
        mCoverArea = awareness.GetCurrentArea(AREA_COVER);
        if (mCoverArea != nullptr) {
            mCoverType = CLogicMap::GetCoverType(mCoverArea);
        }
    }
    switch (mPhase) {
        case ePhaseTargeting:
            UpdateTargeting(awareness, intention);
            break;
        case ePhaseCheckingCover:
            CheckCover(awareness, intention);
            break;
        case ePhaseCover:
            UpdateCover(awareness, intention);
            break;
        case ePhaseCrouching:
            // The crouch was requested on the update before, so aiming begins one update later.
            InitAim(awareness, intention);
            break;
        case ePhaseAim:
            UpdateAim(awareness, intention);
            break;
        case ePhaseSniping:
            UpdateSniping(awareness, intention);
            break;
        case ePhaseShoot:
        case ePhaseStrafe:
            UpdateShoot(awareness, intention);
            break;
        case ePhaseReloading:
            UpdateReloading(awareness, intention);
            break;
        case ePhaseReturningToCover:
            UpdateReturningToCover(awareness, intention);
            break;
        default:
            break;
    }
    // Checked after the phase has run, so a change of target cuts any phase short. mTargetSwitched
    // survives ResetState and lets the next aim fire without its waiting time.
    if (mTargeting != nullptr && mTargeting->ChangeToTargetPlayer(awareness)) {
        mTargetSwitched = true;
        PrepareToFinish(awareness, intention);
    }
}

// Takes exactly one mode bit, as a combination has no name and is dropped. mAnimModes is updated
// together with the request, and OnFinish relies on it to know what to undo, so this state's modes
// should be changed through here only.
void CAIShootState::SetAnimationMode(uint32_t mode, bool set, CEntityIntention& intention) {
    const char* name = GetAnimModeName(mode);
    if (name == nullptr) {
        return;
    }
    const bool flag = mode == eAnimModeCover || mode == eAnimModeCrouch || mode == eAnimModeWeapon2;
    CAIState::SetAnimationMode(intention, name, set, flag);
    mAnimModes = set ? uint16_t(mAnimModes | mode) : uint16_t(mAnimModes & ~mode);
}

void CAIShootState::ClearCover(CEntityIntention& intention) {
    SetAnimationMode(eAnimModeCover, false, intention);
    if (const uint16_t side = GetSideMode()) {
        SetAnimationMode(side, false, intention);
    }
}

// Starts aiming at once if there is no cover, or if the target stands on this side of it; an ally
// in cover never takes this way. On true the phase has changed or the state is finished, so
// callers must return immediately. On false mCoverArea is certain to be set.
bool CAIShootState::AimInTheOpen(CEntityAwareness& awareness, CEntityIntention& intention) {
    if (mCoverArea != nullptr &&
        (awareness.GetEntityType() == eEntityAlly || !IsPlayerOnOurCoverSide(awareness))) {
        return false;
    }
    if (mCoverArea != nullptr && (mAnimModes & eAnimModeCover) != 0) {
        ClearCover(intention);
    }
    InitAim(awareness, intention);
    return true;
}

void CAIShootState::UpdateTargeting(CEntityAwareness& awareness, CEntityIntention& intention) {
    if (mTargeting == nullptr) {
        Finish();
        return;
    }
    // Until the first shot has been fired, the player is asked for as the next target.
    if (mUseAltWeaponFirst && mFirstShot) {
        mTargeting->TargetPlayerAtNextRefresh();
    }
    TVisibilityCheck check = mVisibilityCheck;
    // The range test relies on the corner and pole types standing next to each other in the enum,
    // from corner left to pole right.
    if (mCoverArea != nullptr && mCoverType >= COVER_CORNER_LEFT && mCoverType <= COVER_POLE_RIGHT) {
        const GVec3<float>& f = mCoverArea->axisX;
        const bool left = mCoverType == COVER_CORNER_LEFT || mCoverType == COVER_POLE_LEFT;
        // Sight is tested from beside the cover rather than from behind it. For an axis of (1, 0,
        // 0) the left types look from (0, -1, 0) and the right ones from (0, 1, 0), scaled to 1
        // for corners, 0.22 for a left pole and 0.4 for a right one.
        const GVec3<float> side = left ? GVec3<float>(f.y, -f.x, f.z) : GVec3<float>(-f.y, f.x, f.z);
        const float scale = mCoverType == COVER_POLE_LEFT ? 0.22f : mCoverType == COVER_POLE_RIGHT ? 0.4f : 1.0f;
        check.useEyePosition = true;
        check.eyePosition = awareness.GetState().GetPhyPosQuat().mPos + side * scale;
    }
    const int32_t result = mTargeting->UpdateTargeting(awareness, intention, check);
    // A seen target moves on, an unseen one ends the state, and any other result stays in this
    // phase and asks again on the next update.
    if (result == CTargetingSystem::eSeen) {
        SetAnimation(intention, "idle");
        mPhase = ePhaseCheckingCover;
    } else if (result == CTargetingSystem::eNotSeen) {
        Finish();
    } else {
        SetAnimation(intention, "targeting");
    }
}

// Picks the way of fighting from the cover type. The target is checked again because it may have
// been lost since the previous update.
void CAIShootState::CheckCover(CEntityAwareness& awareness, CEntityIntention& intention) {
    PostFloat(intention, eActionSetCrouch, 0.0f);
    intention.Done(eActionMoveTo);
    if (mTargeting == nullptr || mTargeting->GetCandidateName().IsEmpty()) {
        Finish();
        return;
    }
    if (AimInTheOpen(awareness, intention)) {
        return;
    }
    switch (mCoverType) {
        case COVER_LOW:
            // One time in five the entity crouches before firing, but not if it ended the last run
            // crouched and not if a change of weapon is due.
            if ((mAnimModesAtFinish & eAnimModeCrouch) == 0 && RandomProbability(Random()) <= 0.2f &&
                !HasToChangeWeapon(awareness)) {
                mPhase = ePhaseCrouching;
                PostFloat(intention, eActionSetCrouch, 0.75f);
                SetAnimationMode(eAnimModeCrouch, true, intention);
            } else {
                InitAim(awareness, intention);
            }
            break;
        case COVER_MIDDLE: {
            const CWeapon* weapon = SceneWeapon(awareness.GetState().GetCurrentWeapon());
            if (weapon != nullptr && weapon->mAllowsCover) {
                InitCover(awareness, intention, ChooseCoverPosition(awareness));
            } else {
                InitAim(awareness, intention);
            }
            break;
        }
        case COVER_HIGH:
            break;
        case COVER_CORNER_LEFT:
            InitCover(awareness, intention, eAnimModeCornerLeft);
            break;
        case COVER_CORNER_RIGHT:
            InitCover(awareness, intention, eAnimModeCornerRight);
            break;
        case COVER_POLE_LEFT:
            InitCover(awareness, intention, eAnimModePoleLeft);
            break;
        case COVER_POLE_RIGHT:
            InitCover(awareness, intention, eAnimModePoleRight);
            break;
        default:
            break;
    }
}

// Tells whether the target has come round the cover. The direction to it is taken from a point in
// front of the cover's centre, a quarter of the box's depth along its axis, and compared with that
// axis. A target that does not lie roughly ahead counts as being on this side.
bool CAIShootState::IsPlayerOnOurCoverSide(const CEntityAwareness& awareness) const {
    const CEntity target = awareness.GetTarget();
    if (!target || mCoverArea == nullptr) {
        return false;
    }
    const GVec3<float>& f = mCoverArea->axisX;
    const GVec3<float> front = mCoverArea->pose.mPos + f * (mCoverArea->halfExtents.x * 0.5f);
    const GVec3<float> way = target.GetState().GetPhyPosQuat().mPos - front;
    // A target exactly at that point has no direction to normalize and counts as on this side.
    if (!(Dot(way, way) > 0.0f)) {
        return true;
    }
    return !SameDirection(Normalize(way), f, 1.0471976f);
}

// Draws the next shoot position by weight: crouched in the centre, crouched at a side or standing
// at a side, leaving out sides the map does not allow. With weights 1, 2, 1 and only crouched
// sides, the total is 3; a draw of 0.5 gives 1.5, which passes the centre's 1 and leaves 0.5,
// within the 2 of the crouched side. Returns the side mode needed to get there, 0 for none.
uint16_t CAIShootState::ChooseCoverPosition(CEntityAwareness& awareness) {
    CLogicMap* map = LogicMap(awareness);
    if (mCoverArea == nullptr || map == nullptr) {
        return 0;
    }
    const uint8_t allowed = map->GetCoverShootPosFlags(mCoverArea);
    const bool crouchLeft = (allowed & SHOOT_POS_CROUCH_LEFT) != 0;
    const bool crouchRight = (allowed & SHOOT_POS_CROUCH_RIGHT) != 0;
    const bool standLeft = (allowed & SHOOT_POS_STAND_LEFT) != 0;
    const bool standRight = (allowed & SHOOT_POS_STAND_RIGHT) != 0;
    const bool crouchSide = crouchLeft || crouchRight;
    const bool standSide = standLeft || standRight;
    const float* w = mCoverPositionProb;
    const float total = w[0] + (crouchSide ? w[1] : 0.0f) + (standSide ? w[2] : 0.0f);
    float r = RandomProbability(Random()) * total;
    uint32_t choice = SHOOT_POS_NONE;
    if (r <= w[0]) {
        choice = SHOOT_POS_CROUCH_CENTER;
    } else {
        r -= w[0];
    }
    // A single allowed side is taken without a draw; with both, the choice is even.
    auto side = [this](bool left, bool right, uint32_t leftPos, uint32_t rightPos) {
        if (left && !right) {
            return leftPos;
        }
        if (right && !left) {
            return rightPos;
        }
        return RandomProbability(Random()) > 0.5f ? rightPos : leftPos;
    };
    if (choice == SHOOT_POS_NONE && crouchSide) {
        if (r <= w[1]) {
            choice = side(crouchLeft, crouchRight, SHOOT_POS_CROUCH_LEFT, SHOOT_POS_CROUCH_RIGHT);
        } else {
            r -= w[1];
        }
    }
    if (choice == SHOOT_POS_NONE && standSide && r <= w[2]) {
        choice = side(standLeft, standRight, SHOOT_POS_STAND_LEFT, SHOOT_POS_STAND_RIGHT);
    }
    // Only records the goal. UpdateCover makes the move and copies it to mCurShootPos on arrival.
    if (choice != SHOOT_POS_NONE && choice != mCurShootPos) {
        mNextShootPos = choice;
    }
    switch (choice) {
        case SHOOT_POS_CROUCH_LEFT:
            return eAnimModeCrouchLeft;
        case SHOOT_POS_CROUCH_RIGHT:
            return eAnimModeCrouchRight;
        case SHOOT_POS_STAND_LEFT:
            return eAnimModeStandLeft;
        case SHOOT_POS_STAND_RIGHT:
            return eAnimModeStandRight;
        case SHOOT_POS_CROUCH_CENTER:
            // Going back to the centre from a left position means moving right, and the other way
            // round, so the opposite crouched side is used. An entity already in the centre needs
            // no side.
            if (mCurShootPos == SHOOT_POS_CROUCH_LEFT || mCurShootPos == SHOOT_POS_STAND_LEFT) {
                return eAnimModeCrouchRight;
            }
            if (mCurShootPos == SHOOT_POS_CROUCH_RIGHT || mCurShootPos == SHOOT_POS_STAND_RIGHT) {
                return eAnimModeCrouchLeft;
            }
            return 0;
        default:
            return 0;
    }
}

void CAIShootState::InitCover(const CEntityAwareness& awareness, CEntityIntention& intention, uint16_t sideMode) {
    mPhase = ePhaseCover;
    // Five ticks of patience for the "cover" mark, as for aiming.
    mTimer = 5;
    mPhaseJustEntered = true;
    SetAnimationMode(eAnimModeCover, true, intention);
    if (sideMode != 0) {
        SetAnimationMode(sideMode, true, intention);
    }
    PostFloat(intention, eActionSetVisualBlend, 9.5f / 30.0f);
    if (mEnteredFromOtherKind) {
        CallOut(eCommTakingCover, awareness);
    }
}

// Different positions may still lie almost on the same spot, so a move needs a squared distance of
// about 0.01, which is 0.1 units: at 0.05 apart, 0.0025 is too little and no move is made.
bool CAIShootState::HasToMove(const CEntityAwareness& awareness) const {
    CLogicMap* map = LogicMap(awareness);
    if (mCoverArea == nullptr || map == nullptr || mCurShootPos == mNextShootPos) {
        return false;
    }
    const GVec3<float> d = map->GetCoverShootPosition(mCoverArea, ECoverShootPosition(mCurShootPos)) -
                           map->GetCoverShootPosition(mCoverArea, ECoverShootPosition(mNextShootPos));
    return Dot(d, d) >= 0.010000001f;
}

// Waits in cover, moves to the chosen shoot position if needed, and goes on to aim once the time
// is up and the position is reached.
void CAIShootState::UpdateCover(CEntityAwareness& awareness, CEntityIntention& intention) {
    if (AimInTheOpen(awareness, intention)) {
        return;
    }
    const GVec3<float> position = awareness.GetState().GetPhyPosQuat().mPos;
    // The area can be used without a test, because AimInTheOpen returns false only when there is
    // one.
    AddActionLookAt(position + mCoverArea->axisX, awareness, intention);
    if (awareness.GetCurrentAnimationHasMark(TEntityName("cover"))) {
        if (mPhaseJustEntered) {
            mPhaseJustEntered = false;
            mTimer = mCoverTime.GetRandValue(Random());
            if (HasToMove(awareness)) {
                // The animator's speeds are saved before the slower ones for the sidestep are
                // posted; PrepareToFinish puts them back.
                if (const IAnimator* animator = Animator(awareness)) {
                    mSavedRunSpeed = animator->GetRunSpeed();
                    mSavedStopSpeed = animator->GetStopSpeed();
                }
                PostFloat(intention, eActionSetSpeed, 0.0790476f);
                PostPoint(intention, eActionSetAnimationSpeeds, GVec3<float>(7.2f / 30.0f, 0.0553333f, 0.0f));
                if (CLogicMap* map = LogicMap(awareness)) {
                    AddActionMoveTo(map->GetCoverShootPosition(mCoverArea, ECoverShootPosition(mNextShootPos)),
                                    awareness, intention);
                }
            }
        } else if (mCurShootPos != mNextShootPos && !intention.HasAction(eActionMoveTo)) {
            // No move action left means the entity has arrived. Positions too close for a move
            // also end up here, one update later, and count as reached.
            mCurShootPos = mNextShootPos;
        }
        if (mTimer > 0 && --mTimer > 0) {
            return;
        }
    } else if (awareness.GetCurrentAnimationHasMark(TEntityName("entering_cover"))) {
        // The timer stands still while the entering animation plays, so a slow entry does not use
        // up the patience.
        if (mTimer != 0) {
            return;
        }
    } else if (mTimer > 0 && --mTimer > 0) {
        return;
    }
    // Even with the time over, aiming waits until the sidestep is complete.
    if (mCurShootPos != mNextShootPos) {
        return;
    }
    intention.Done(eActionMoveTo);
    InitAim(awareness, intention);
}

void CAIShootState::InitReturnToCover(CEntityAwareness& awareness, CEntityIntention& intention) {
    mPhase = ePhaseReturningToCover;
    mPhaseJustEntered = true;
    mTimer = 5;
    if (mCoverArea != nullptr) {
        AddActionLookAt(awareness.GetState().GetPhyPosQuat().mPos + mCoverArea->axisX, awareness, intention);
    }
    SetAnimation(intention, "cover");
}

// Holds the state open until the "cover" mark shows the entity is back. While "aim_to_cover"
// plays, the timer stands still; with neither mark, the fifth such update goes on anyway.
void CAIShootState::UpdateReturningToCover(CEntityAwareness& awareness, CEntityIntention& intention) {
    intention.Done(eActionLookAt);
    if (!awareness.GetCurrentAnimationHasMark(TEntityName("cover"))) {
        if (awareness.GetCurrentAnimationHasMark(TEntityName("aim_to_cover"))) {
            if (mTimer != 0) {
                return;
            }
        } else if (mTimer-- != 1) {
            return;
        }
    }
    // Needs both a recorded return position and an outward side, since mReturnPoint means nothing
    // without them.
    if (mReturnShootPos != SHOOT_POS_NONE && (mAnimModes & kOutwardSides) != 0) {
        PostPoint(intention, eActionTeleport, mReturnPoint);
    }
    PostFloat(intention, eActionSetVisualBlend, 28.5f / 30.0f);
    Finish();
}

// The way out for the phases. After aiming, shooting or strafing with the cover mode on, it starts
// the return to cover, and UpdateReturningToCover calls Finish later. Low cover and open ground go
// to "idle" and finish at once, as do the other phases, which leave the animation alone.
void CAIShootState::PrepareToFinish(CEntityAwareness& awareness, CEntityIntention& intention) {
    bool finish = true;
    if (mPhase == ePhaseAim || mPhase == ePhaseShoot || mPhase == ePhaseStrafe) {
        if (mCoverType == COVER_LOW) {
            SetAnimation(intention, "idle");
        } else if ((mAnimModes & eAnimModeCover) != 0) {
            InitReturnToCover(awareness, intention);
            finish = false;
        } else {
            SetAnimation(intention, "idle");
        }
    }
    // -1 marks that no speeds are saved, so they are restored once and only after a sidestep.
    if (mSavedRunSpeed != -1.0f) {
        PostPoint(intention, eActionSetAnimationSpeeds, GVec3<float>(mSavedRunSpeed, mSavedStopSpeed, 0.0f));
        mSavedRunSpeed = -1.0f;
        mSavedStopSpeed = -1.0f;
    }
    if (finish) {
        Finish();
    }
}

void CAIShootState::OnFinish(const TEntityName&, EType nextType, CEntityAwareness& awareness,
                             CEntityIntention& intention) {
    if (nextType != eAIStateShoot && mTargeting != nullptr) {
        mTargeting->ClearAnnouncedTarget();
    }
    // The beam may still be there if sniping was cut short, for instance by its timer or a change
    // of target.
    if (mLaserEffect != -1) {
        const IEntityLevel* level = Level(awareness);
        if (CFXManager* fx = level != nullptr ? SceneLevelOf(level)->GetFX() : nullptr) {
            fx->RemoveEffect(uint32_t(mLaserEffect));
        }
        mLaserEffect = -1;
    }
    // Copied before the modes are cleared below; CheckCover reads it on the next run so as not to
    // crouch twice in a row.
    mAnimModesAtFinish = mAnimModes;
    // A dead entity gets no further changes of pose.
    if (awareness.GetState().GetLife() == 0.0f) {
        return;
    }
    if ((mAnimModes & eAnimModeCover) != 0) {
        // When another shoot state follows, the entity stays in cover and only its side is
        // cleared. The announcement and the reset of the return position belong to really leaving.
        if (nextType != eAIStateShoot) {
            CallOut(eCommLeavingCover, awareness);
            SetAnimationMode(eAnimModeCover, false, intention);
            mReturnShootPos = SHOOT_POS_NONE;
        }
        if (const uint16_t side = GetSideMode()) {
            SetAnimationMode(side, false, intention);
        }
    }
    if ((mAnimModes & eAnimModeCrouch) != 0) {
        SetAnimationMode(eAnimModeCrouch, false, intention);
    }
    if ((mAnimModes & eAnimModeWeapon2) != 0) {
        SetAnimationMode(eAnimModeWeapon2, false, intention);
    }
}

int CAIShootState::GetDrawDebugText(const TEntityName& behaviour, const CEntityAwareness& awareness, char* buffer,
                                    uint32_t size) const {
    if (buffer == nullptr || size == 0 || mPhase < 0 || mPhase > ePhaseReturningToCover) {
        return 0;
    }
    const int written = std::snprintf(buffer, size, mFinished ? "[%s]%s:%s (finished):%s" : "[%s]%s:%s:%s",
                                      awareness.GetEntityName().GetText(), behaviour.GetText(), mName.GetText(),
                                      GetPhaseName(mPhase));
    // snprintf returns the length the whole text would have had, so the result is cut to what
    // fits: 20 characters for a buffer of 16 give 15.
    return written < 0 ? 0 : std::min<int>(written, int(size) - 1);
}

}  // namespace GR4
}  // namespace vdl
