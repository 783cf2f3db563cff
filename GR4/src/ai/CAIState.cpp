/*
 * Builds AI states from resource dictionaries and holds the behaviour they share. Create matches
 * the "type" string to a kind, makes the object in the given blocks and runs Init, which reads the
 * common parameters and then the links with their conditions; a failure in these steps makes
 * Create return null. At run time Update posts actions into the intention and drives the targeting
 * system if there is one, while ResetState prepares the state for another run. The remaining
 * functions are helpers for derived states: posting actions with their payloads, and reaching the
 * animator, logic map, player and chatter through pointers that may be null.
 */
#include "ai/CAIState.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "ai/AIConditions.h"
#include "ai/AIData.h"
#include "ai/CAIChangeStates.h"
#include "ai/CAICorpseState.h"
#include "ai/CAIFollowPathState.h"
#include "ai/CAIIdleState.h"
#include "ai/CAIReactionStates.h"
#include "ai/CAIReloadState.h"
#include "ai/CAIShootState.h"
#include "ai/CAIVehicleShootState.h"
#include "ai/CBehaviour.h"
#include "ai/CChatterManager.h"
#include "ai/CTargetingSystem.h"
#include "entity/CEntityImpl.h"
#include "logic/CLogicMap.h"
#include "ai/AINames.h"
#include "VdlExt/util/ResReaders.h"
#include "krt/dbg/Debug.h"
#include "krt/dbg/IGuiDebugObj.h"

namespace vdl {
namespace GR4 {

namespace {

// The index of a key is its EType value: Create turns the matching index into the type and
// GetTypeKey goes the other way. The order must therefore follow the enum; swapping two entries
// would build the wrong class for both keys without an error.
const char* const kTypeKeys[CAIState::eAIStateCount] = {
    "idle", "change_behaviour", "corpse", "hit", "follow_path", "shoot",
    "blank", "vehicle_shoot", "alerted", "change_weapon", "reload", "search",
};

// The blank kind: the base alone.
class CAIBlankState : public CAIState {};

template <class T>
CAIState* Make(CAIBlocks& blocks) {
    return blocks.Make<T>();
}

// A new kind needs a case here as well as its key in kTypeKeys. With the key alone, Create
// recognises the type but gets null from the default branch and gives up without a report.
CAIState* MakeKind(CAIState::EType type, CAIBlocks& blocks) {
    switch (type) {
        case CAIState::eAIStateIdle:
            return Make<CAIIdleState>(blocks);
        case CAIState::eAIStateChangeBehaviour:
            return Make<CAIChangeBehaviourState>(blocks);
        case CAIState::eAIStateCorpse:
            return Make<CAICorpseState>(blocks);
        case CAIState::eAIStateHit:
            return Make<CAIHitState>(blocks);
        case CAIState::eAIStateFollowPath:
            return Make<CAIFollowPathState>(blocks);
        case CAIState::eAIStateShoot:
            return Make<CAIShootState>(blocks);
        case CAIState::eAIStateBlank:
            return Make<CAIBlankState>(blocks);
        case CAIState::eAIStateVehicleShoot:
            return Make<CAIVehicleShootState>(blocks);
        case CAIState::eAIStateAlerted:
            return Make<CAIAlertedState>(blocks);
        case CAIState::eAIStateChangeWeapon:
            return Make<CAIChangeWeaponState>(blocks);
        case CAIState::eAIStateReload:
            return Make<CAIReloadState>(blocks);
        case CAIState::eAIStateSearch:
            return Make<CAISearchState>(blocks);
        default:
            return nullptr;
    }
}

// Shared by every state's DrawDebug.
char sDebugText[256];

}  // namespace

// Each dictionary entry is one condition: the key names it and the value holds its parameters. The
// count is checked against the limit first, then room for all entries is reserved once, so the
// loop adds exactly as many as were reserved. One condition that can't be created fails the whole
// link, and LoadLinks and Init pass that false on; conditions added before it stay in the list.
bool CAIState::TLink::LoadConditions(const res::CResLock& conditions, CAIBlocks& blocks) {
    if (conditions.Type() != res::eDict) {
        AIReport("the conditions of the link to \"%s\" are no dictionary", mTarget.GetText());
        return false;
    }
    if (conditions.Size() > kMaxAIConditions) {
        AIReport("the link to \"%s\" has %u conditions, more than %u", mTarget.GetText(), conditions.Size(),
                 kMaxAIConditions);
        return false;
    }
    if (!mConditions.Reserve(blocks, conditions.Size())) {
        return false;
    }
    for (uint32_t i = 0; i < conditions.Size(); ++i) {
        IAIConditionCheck* condition =
            IAIConditionCheck::Create(conditions.DictKey(i).AsStrId(TEntityName()), conditions.DictVal(i), &blocks);
        if (condition == nullptr) {
            return false;
        }
        mConditions.Add() = condition;
    }
    return true;
}

CAIState::~CAIState() = default;

// An out-of-range type, such as a negative one, gives an empty string rather than null, so the
// result can be printed directly.
const char* CAIState::GetTypeKey(EType type) {
    return type >= 0 && type < eAIStateCount ? kTypeKeys[type] : "";
}

// Returns null on any failure, so callers must check the result. The entity may be empty: the
// state is then made without a level.
CAIState* CAIState::Create(const res::CResLock& state, CEntity entity, const CBehaviour* behaviour,
                           CAIBlocks& blocks) {
    if (state.GetRes() == nullptr || state.Type() != res::eDict) {
        AIReport("is no dictionary");
        return nullptr;
    }
    const TEntityName key = ReadStrId(state(TEntityName("type")), TEntityName());
    EType type = eAIStateNone;
    // The loop runs on after a match, which does no harm because the keys are all different. With
    // no match the type stays eAIStateNone, and the report tells a missing key from an unknown
    // one.
    for (int32_t t = 0; t < eAIStateCount; ++t) {
        if (key == TEntityName(kTypeKeys[t])) {
            type = EType(t);
        }
    }
    if (type == eAIStateNone) {
        if (key.IsEmpty()) {
            AIReport("has no \"type\"");
        } else {
            AIReport("has the unknown type \"%s\"", key.GetText());
        }
        return nullptr;
    }
    CAIState* made = MakeKind(type, blocks);
    if (made == nullptr) {
        return nullptr;
    }
    // These members must be set before Init: LoadLinks takes its memory from mBlocks and fails
    // when that is null.
    made->mType = type;
    made->mRandom = &LogicRandom(entity ? entity.GetAwareness().GetLevel() : nullptr);
    made->mBlocks = &blocks;
    if (!made->Init(behaviour, state)) {
        return nullptr;
    }
    // The cast relies on MakeKind having made a CAIFollowPathState for this type. The map is
    // assigned after Init, so that class can't use mLogicMap while it loads; it stays null if the
    // entity has no level.
    if (type == eAIStateFollowPath && entity) {
        const IEntityLevel* level = entity.GetAwareness().GetLevel();
        static_cast<CAIFollowPathState*>(made)->mLogicMap = level != nullptr ? level->GetLevelLogicMap() : nullptr;
    }
    return made;
}

// Both "params" and "links" are optional, and a state without them loads successfully. A section
// that is present but malformed fails the state, as does a null behaviour.
bool CAIState::Init(const CBehaviour* behaviour, const res::CResLock& state) {
    mBehaviour = behaviour;
    if (behaviour == nullptr) {
        return false;
    }
    const res::CResLock params = state(TEntityName("params"));
    if (params.IsOk() && !LoadCommonParams(params)) {
        return false;
    }
    const res::CResLock links = state(TEntityName("links"));
    return links.IsOk() ? LoadLinks(links) : true;
}

bool CAIState::LoadCommonParams(const res::CResLock& params) {
    if (params.Type() != res::eDict) {
        AIReport("\"params\" is no dictionary");
        return false;
    }
    // A "visibility" entry that is absent or no dictionary is skipped without an error, leaving
    // the check as it was. Inside it, the present values are handed to the readers as fallbacks.
    const res::CResLock visibility = params(TEntityName("visibility"));
    if (visibility.Type() == res::eDict) {
        mVisibilityCheck.nearDistance = ReadAIReal(visibility(TEntityName("min_distance")),
                                                   mVisibilityCheck.nearDistance, 0.0f, 1.0e6f, "min_distance");
        mVisibilityCheck.maxDistance = ReadAIReal(visibility(TEntityName("max_distance")),
                                                  mVisibilityCheck.maxDistance, 0.0f, 1.0e6f, "max_distance");
        mVisibilityCheck.checkFieldOfView =
            ReadBool(visibility(TEntityName("view_cone")), mVisibilityCheck.checkFieldOfView);
    }
    const TEntityName alertness = ReadStrId(params(TEntityName("alertness")), TEntityName());
    if (!alertness.IsEmpty()) {
        mAlertness = GetAlertnessByName(alertness);
        // Zero doubles as "no alertness requested" in Update, so an unknown name has to fail here;
        // otherwise the state would load and silently never change the alertness.
        if (mAlertness == 0) {
            AIReport("\"alertness\" \"%s\" is none of sleeping, awake, alerted", alertness.GetText());
            return false;
        }
    }
    return true;
}

// The array is flat and alternates target and conditions: [target, conditions, target, conditions]
// has 4 elements and gives 2 links. An odd size means the last target lacks its conditions and is
// refused. The checks come before Reserve, so the number of reserved links is never above
// kMaxAILinks.
bool CAIState::LoadLinks(const res::CResLock& links) {
    if (links.GetCell() == nullptr || !links.GetCell()->IsPlainArray()) {
        AIReport("\"links\" is no array");
        return false;
    }
    if (links.Size() % 2 != 0) {
        AIReport("\"links\" has %u elements: a target without conditions", links.Size());
        return false;
    }
    if (links.Size() / 2 > kMaxAILinks) {
        AIReport("\"links\" holds %u links, more than %u", links.Size() / 2, kMaxAILinks);
        return false;
    }
    if (mBlocks == nullptr || !mLinks.Reserve(*mBlocks, links.Size() / 2)) {
        return false;
    }
    for (uint32_t i = 0; i + 1 < links.Size(); i += 2) {
        TLink& link = mLinks.Add();
        link.mTarget = ReadStrId(links[i], TEntityName());
        if (!link.LoadConditions(links[i + 1], *mBlocks)) {
            return false;
        }
    }
    return true;
}

// The alertness request comes first, so it is posted even on ticks that the impact cooldown cuts
// short. It is repeated each tick until the entity's state reports the wanted value.
void CAIState::Update(CEntityAwareness& awareness, CEntityIntention& intention) {
    const CEntityState& state = awareness.GetState();
    if (mAlertness != 0 && mAlertness != state.GetAlertness()) {
        intention.AddAction(eActionSetAlertness).mPayload = TAlertnessChange{mAlertness, eAlertCauseAIParam, -1};
    }
    const TDamageReceived& damage = state.GetDamageReceived();
    if (damage.mValid && damage.mDamage > 0.0f && mReactsToImpacts) {
        // The cooldown counts only ticks that carry damage. The first hit sets it to 10, posts the
        // reaction and still updates targeting; the next nine damaged ticks bring it from 9 to 1
        // and return early; the tenth reaches 0 and updates targeting again, and the hit after
        // that reacts anew. The return leaves only this base function, so an override that calls
        // it carries on and isn't told.
        if (mImpactCooldown > 0) {
            if (--mImpactCooldown > 0) {
                return;
            }
        } else {
            mImpactCooldown = 10;
            intention.Done(eActionMoveTo);
            SetAnimation(intention, "receive_impact");
        }
    }
    if (mTargeting != nullptr) {
        mTargeting->Update(awareness, intention);
    }
}

// Clears the finished mark so that the same object can run again; the targeting system, if
// present, starts over too.
void CAIState::ResetState(const TEntityName&, EType) {
    if (mTargeting != nullptr) {
        mTargeting->Reset();
    }
    mFinished = false;
}

int CAIState::GetDrawDebugText(const TEntityName& behaviour, const CEntityAwareness& awareness, char* buffer,
                               uint32_t size) const {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    // snprintf returns the length the full text would have had, not what fitted. The result is cut
    // to size - 1: a 300-character text in a 256-byte buffer gives 255. An encoding error,
    // reported as a negative number, becomes 0.
    const int written = std::snprintf(buffer, size, mFinished ? "[%s]%s:%s (finished)" : "[%s]%s:%s",
                                      awareness.GetEntityName().GetText(), behaviour.GetText(), mName.GetText());
    return written < 0 ? 0 : std::min<int>(written, int(size) - 1);
}

void CAIState::DrawDebug(const TEntityName& behaviour, const CEntityAwareness& awareness, uint32_t line) const {
    GetDrawDebugText(behaviour, awareness, sDebugText, sizeof(sDebugText));
    krt::dbg::IGuiDebugObj* debug = krt::dbg::GetFirstGuiDebugObj();
    if (debug != nullptr) {
        const GVec3<float> at =
            awareness.GetState().GetPhyPosQuat().mPos + GVec3<float>(0.0f, 0.0f, float(line) * 0.5f);
        debug->DrawText(at, sDebugText, false, true, GVec4<float>(1.0f, 1.0f, 1.0f, 1.0f), 1.0f);
    }
}

bool CAIState::IsReadyToActivate(CEntityAwareness&, CEntityIntention&) { return true; }

// The area kind depends on whether the entity is in a vehicle at the time of the call, so the
// answer can change when it gets in or out.
TArea* CAIState::GetOccupiedArea(const CEntityAwareness& awareness) const {
    return awareness.GetCurrentArea(awareness.GetState().IsInVehicle() ? AREA_MOTOR : AREA_COVER);
}

void CAIState::OnFinish(const TEntityName&, EType, CEntityAwareness&, CEntityIntention&) {}

// Picks the vehicle or the on-foot action from the entity's current state, so derived states can
// pass a point without caring which applies. AddActionLookAt makes the same choice.
void CAIState::AddActionMoveTo(const GVec3<float>& point, CEntityAwareness& awareness, CEntityIntention& intention) {
    const EActionType type = awareness.GetState().IsInVehicle() ? eActionVehicleMoveTo : eActionMoveTo;
    intention.AddAction(type).mPayload = point;
}

void CAIState::AddActionLookAt(const GVec3<float>& point, CEntityAwareness& awareness, CEntityIntention& intention) {
    const EActionType type = awareness.GetState().IsInVehicle() ? eActionVehicleLookAt : eActionLookAt;
    intention.AddAction(type).mPayload = point;
}

// Null when the entity, its puppeteer or the interface is missing, so callers must test the result
// before use.
IAnimator* CAIState::Animator(const CEntityAwareness& awareness) {
    const CEntityImpl* entity = awareness.GetState().GetEntity();
    IEntityPuppeteer* animator = entity != nullptr ? entity->GetAnimator() : nullptr;
    return animator != nullptr ? animator->GetAnimatorInterface() : nullptr;
}

CLogicMap* CAIState::LogicMap(const CEntityAwareness& awareness) {
    const IEntityLevel* level = awareness.GetLevel();
    return level != nullptr ? level->GetLevelLogicMap() : nullptr;
}

// Without a level this returns an empty entity, which callers should test for before using it.
CEntity CAIState::Player(const CEntityAwareness& awareness) {
    const IEntityLevel* level = awareness.GetLevel();
    return level != nullptr ? level->GetPlayer() : CEntity();
}

void CAIState::SetAnimation(CEntityIntention& intention, const char* name) {
    intention.AddAction(eActionSetAnimation).mPayload = TEntityName(name);
}

void CAIState::SetAnimation(CEntityIntention& intention, const TEntityName& name) {
    intention.AddAction(eActionSetAnimation).mPayload = name;
}

void CAIState::PlayAnimation(CEntityIntention& intention, const TEntityName& name) {
    intention.AddAction(eActionPlayAnimation).mPayload = name;
}

void CAIState::SetAnimationMode(CEntityIntention& intention, const char* mode, bool on, bool flag) {
    intention.AddAction(eActionSetAnimationMode).mPayload = TAnimationMode{TEntityName(mode), on, flag};
}

// The payload is stored as a float whatever the action type is; nothing here checks that the two
// belong together, so the caller must choose a type that takes a float. The same holds for
// PostPoint and its point.
void CAIState::PostFloat(CEntityIntention& intention, EActionType type, float value) {
    intention.AddAction(type).mPayload = value;
}

void CAIState::PostPoint(CEntityIntention& intention, EActionType type, const GVec3<float>& point) {
    intention.AddAction(type).mPayload = point;
}

// Returns 0 when no chatter manager is set; otherwise the result is whatever AddComm gives. The
// const_cast is needed because the awareness hands out a const entity while the CEntity handle is
// built from a non-const pointer.
uint32_t CAIState::CallOut(int32_t kind, const CEntityAwareness& awareness) const {
    if (mChatterMgr == nullptr) {
        return 0;
    }
    const CEntityImpl* entity = awareness.GetState().GetEntity();
    return mChatterMgr->AddComm(kind, CEntity(const_cast<CEntityImpl*>(entity)));
}

}  // namespace GR4
}  // namespace vdl
