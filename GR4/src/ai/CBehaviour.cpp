/*
 * Runs an entity's behaviour as a state machine read from a resource. Load builds the states into
 * a list sorted by name and picks the initial one; Update then, once per tick, notes sounds,
 * raises the alarm, runs the current state and follows at most one link. Links name their targets,
 * which are looked up when the link is tried. The list holds plain pointers: the states belong to
 * mBlocks and live as long as the behaviour. Load has to succeed before Update has a state to run.
 */
#include "ai/CBehaviour.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "ai/AIConditions.h"
#include "ai/AIData.h"
#include "ai/CChatterManager.h"
#include "ai/CTargetingSystem.h"
#include "entity/CEntityImpl.h"
#include "logic/CLogicMap.h"
#include "ai/AINames.h"
#include "VdlExt/util/ResReaders.h"
#include "krt/mem/Mem.h"
#include "scene/ISceneEntityLevel.h"

namespace vdl {
namespace GR4 {

// Switches the console lines about behaviours, states, links and alert sounds; the logic does not
// depend on it.
bool CBehaviour::sLogStates = true;

namespace {

// Ticks an occupied area stays marked.
constexpr uint32_t kOccupiedTicks = 10;

// Compares names alone, which lets FindState search with a null state pointer. Insertion and
// search must use this same order.
bool ByItem(const std::pair<TEntityName, CAIState*>& a, const std::pair<TEntityName, CAIState*>& b) {
    return a.first < b.first;
}

}  // namespace

// Memory comes from the engine's pool and the object is constructed in place, so it must be
// released through Delete and not with a plain delete. Returns null when the pool has no memory.
CBehaviour* CBehaviour::New(const TEntityName& name, size_t blockBytes) {
    void* memory = krt::mem::Alloc(sizeof(CBehaviour), krt::mem::POOL_DEFAULT);
    return memory != nullptr ? new (memory) CBehaviour(name, blockBytes) : nullptr;
}

void CBehaviour::Delete(CBehaviour* behaviour) {
    if (behaviour != nullptr) {
        behaviour->~CBehaviour();
        krt::mem::Free(behaviour);
    }
}

// The store destroys the states.
CBehaviour::~CBehaviour() = default;

// Binary search: lower_bound yields the first entry not below the name, which may be a different
// one, hence the equality test.
CAIState* CBehaviour::FindState(const TEntityName& name) const {
    const std::pair<TEntityName, CAIState*> key(name, nullptr);
    const auto found = std::lower_bound(mStates.begin(), mStates.end(), key, ByItem);
    return found != mStates.end() && found->first == name ? found->second : nullptr;
}

// Stops at the first error and returns false. States made up to then stay in the list and the
// store, so a behaviour that failed to load should be deleted, not loaded again: its names would
// count as duplicates.
bool CBehaviour::Load(const res::CResLock& file, CEntity entity, int32_t type, CTargetingSystem* targeting,
                      TNavInfo* navigation) {
    CAIReportPlace place("behaviour", mName.GetText());
    if (file.Type() != res::eDict || type == eBehaviourNone) {
        AIReport("the file is no dictionary");
        return false;
    }
    mType = type;
    const IEntityLevel* level = entity ? entity.GetAwareness().GetLevel() : nullptr;
    CChatterManager* chatter = level != nullptr ? SceneLevelOf(level)->GetChatterManager() : nullptr;
    const res::CResLock states = file(TEntityName("states"));
    if (states.Type() != res::eDict) {
        AIReport("\"states\" is no dictionary");
        return false;
    }
    // Checked before the reserve, so an oversized file is turned down before memory is taken for
    // it.
    if (states.Size() > kMaxAIStates) {
        AIReport("%u states, more than %u", states.Size(), kMaxAIStates);
        return false;
    }
    mStates.reserve(states.Size());
    for (uint32_t i = 0; i < states.Size(); ++i) {
        const TEntityName name = states.DictKey(i).AsStrId(TEntityName());
        CAIReportPlace statePlace("state", name.GetText());
        // An empty name is refused because it stands for "no state" in ResetState and OnFinish.
        // The duplicate test works during loading because each insertion keeps the list sorted.
        if (name.IsEmpty() || FindState(name) != nullptr) {
            AIReport(name.IsEmpty() ? "a state without a name" : "the state is named twice");
            return false;
        }
        CAIState* state = CAIState::Create(states.DictVal(i), entity, this, mBlocks);
        if (state == nullptr) {
            return false;
        }
        // Set only after Create has run the state's Init, so an Init cannot use the name,
        // targeting, navigation or chatter manager.
        state->mName = name;
        state->mTargeting = targeting;
        state->mNavInfo = navigation;
        state->mChatterMgr = chatter;
        const std::pair<TEntityName, CAIState*> entry(name, state);
        mStates.insert(std::upper_bound(mStates.begin(), mStates.end(), entry, ByItem), entry);
    }
    const TEntityName initial = ReadStrId(file(TEntityName("initial_state")), TEntityName());
    // Looked up after the loop, so the initial state may stand anywhere in the dictionary.
    mCurrent = initial.IsEmpty() ? nullptr : FindState(initial);
    if (mCurrent == nullptr) {
        if (initial.IsEmpty()) {
            AIReport("no \"initial_state\"");
        } else {
            AIReport("\"initial_state\" \"%s\" names no state", initial.GetText());
        }
        return false;
    }
    if (targeting != nullptr && !targeting->LoadFromBehaviour(file(TEntityName("targeting")))) {
        return false;
    }
    const std::vector<TEntityName> alertSounds = ReadAINames(file(TEntityName("alert_sounds")), "alert_sounds");
    mAlertSounds.reserve(alertSounds.size());
    for (const TEntityName& name : alertSounds) {
        const EAISound sound = GetAISoundByName(name);
        if (sound == eAISoundNone) {
            AIReport("the alert sound \"%s\" is no AI sound", name.GetText());
            return false;
        }
        mAlertSounds.push_back(sound);
    }
    // Comes last, since resetting a state also resets the targeting, which has just been loaded.
    // The empty name and eAIStateNone say that no state came before.
    mCurrent->ResetState(TEntityName(), CAIState::eAIStateNone);
    return true;
}

void CBehaviour::Announce(const CAIState& state, const CEntityAwareness& awareness) const {
    if (!sLogStates) {
        return;
    }
    const IEntityLevel* level = awareness.GetLevel();
    const GVec3<float>& at = awareness.GetState().GetPhyPosQuat().mPos;
    std::printf("%s: state %s at tick %u, at (%.2f, %.2f)\n", awareness.GetEntityName().GetText(),
                state.mName.GetText(), level != nullptr ? level->GetElapsedTicks() : 0u, double(at.x), double(at.y));
}

void CBehaviour::Update(CEntityAwareness& awareness, CEntityIntention& intention) {
    const CEntityState& state = awareness.GetState();
    {
        const IEntityLevel* level = awareness.GetLevel();
        const uint32_t now = level != nullptr ? level->GetElapsedTicks() : 0u;
        for (int32_t sound = 0; sound < kSoundCount; ++sound) {
            // The first update stamps all sounds with the current tick, so time since a sound
            // counts from the start of the behaviour. Starting at tick 100, a sound first heard at
            // tick 250 reads 100 until then and 250 after.
            if (mSoundHeardTick[sound] == kNoStateTick || state.GetSoundHeard(sound) != nullptr) {
                mSoundHeardTick[sound] = now;
            }
        }
    }
    // The order of the list is a priority: the first sound heard raises the alarm and ends the
    // loop, so one tick posts at most one alertness change and one radio call.
    for (int32_t sound : mAlertSounds) {
        const TSoundHeard* heard = state.GetSoundHeard(sound);
        if (heard == nullptr) {
            continue;
        }
        // Logged on every tick it raises the alarm, also for a soldier already
        // alerted: a link the sound takes is then never left unexplained.
        if (sLogStates) {
            const IEntityLevel* at = awareness.GetLevel();
            std::printf("%s: heard %s at tick %u\n", awareness.GetEntityName().GetText(),
                        GetAISoundNameByType(EAISound(heard->mSound)).GetText(), at != nullptr ? at->GetElapsedTicks() : 0u);
        }
        intention.AddAction(eActionSetAlertness).mPayload =
            TAlertnessChange{eAlertnessAlerted, eAlertCauseSoundHeard, -1};
        // A grenade or a sniper's shot is called out on the radio.
        const IEntityLevel* level = awareness.GetLevel();
        CChatterManager* chatter = level != nullptr ? SceneLevelOf(level)->GetChatterManager() : nullptr;
        if (chatter != nullptr && chatter->GetFXManager() != nullptr) {
            const CEntity self(const_cast<CEntityImpl*>(state.GetEntity()));
            if (heard->mSound == eAISoundPlayerProjectile) {
                chatter->AddComm(eCommGrenadeAlert, self);
            } else if (heard->mSound == eAISoundPlayerShoot && heard->mWeaponClass == eWeaponClassSniper) {
                chatter->AddComm(eCommSniperAlert, self);
            }
        }
        break;
    }
    if (mCurrent == nullptr) {
        return;
    }
    // Done on the first update and not in Load, because the log lines need the entity's awareness.
    if (!mAnnounced) {
        mAnnounced = true;
        if (sLogStates) {
            const IEntityLevel* level = awareness.GetLevel();
            std::printf("%s: behaviour %s (%s) at tick %u\n", awareness.GetEntityName().GetText(), mName.GetText(),
                        mType == eBehaviourSecond ? "secondary" : "primary",
                        level != nullptr ? level->GetElapsedTicks() : 0u);
        }
        Announce(*mCurrent, awareness);
    }
    if (TArea* occupied = mCurrent->GetOccupiedArea(awareness)) {
        if (CLogicMap* map = awareness.GetLevel() != nullptr ? awareness.GetLevel()->GetLevelLogicMap() : nullptr) {
            // Renewed on each update, so the mark outlasts the entity's stay by the ticks given
            // and then lapses without an explicit release.
            map->MarkOccupiedArea(occupied, kOccupiedTicks, awareness.GetEntityName());
        }
    }
    // A finished state is no longer updated, but its links are still tested below on each tick
    // until one is taken.
    if (!mCurrent->mFinished) {
        mCurrent->Update(awareness, intention);
    }
    // While the behaviour is being changed no link is followed; the current state just runs until
    // it finishes, which IsReadyToFinish waits for.
    if (mChanging) {
        return;
    }
    for (const CAIState::TLink& link : mCurrent->mLinks) {
        // A link without conditions holds at once, so links listed after it are reached only when
        // its target is missing or not ready.
        bool holds = true;
        for (IAIConditionCheck* condition : link.mConditions) {
            if (!condition->Check(link.mTarget, *mCurrent, awareness)) {
                holds = false;
                // Later conditions are not checked on this tick, so a condition cannot count on
                // being called every time.
                break;
            }
        }
        if (!holds) {
            continue;
        }
        CAIState* target = FindState(link.mTarget);
        // An unknown target or one not ready does not end the search; the next link gets its
        // chance.
        if (target == nullptr || !target->IsReadyToActivate(awareness, intention)) {
            continue;
        }
        CAIState* old = mCurrent;
        // Conditions hear of the switch only once the target is certain, and before OnFinish
        // changes the old state.
        for (IAIConditionCheck* condition : link.mConditions) condition->Taken(*old);
        // The old state must finish before the target is reset: a link may lead back to the same
        // state, and its clean-up has to see the values the reset clears.
        old->OnFinish(target->mName, target->mType, awareness, intention);
        target->ResetState(old->mName, old->mType);
        mCurrent = target;
        const IEntityLevel* level = awareness.GetLevel();
        // Stamped for a link back to the same state too, though that one is not logged. The
        // target's first Update comes on the next tick.
        target->mLastActivationTick = level != nullptr ? level->GetElapsedTicks() : 0;
        if (target != old) {
            if (sLogStates) {
                std::printf("%s: link %s -> %s at tick %u\n", awareness.GetEntityName().GetText(), old->mName.GetText(),
                            target->mName.GetText(), target->mLastActivationTick);
            }
            Announce(*target, awareness);
        }
        // The loop walks the old state's links, so it must stop once mCurrent has changed.
        break;
    }
}

// Gives the current state the same clean-up as a link would, with an empty name and eAIStateNone
// for no successor. mCurrent stays set, so a second call would run OnFinish again.
void CBehaviour::Finish(CEntityAwareness& awareness, CEntityIntention& intention) {
    if (mCurrent != nullptr) {
        mCurrent->OnFinish(TEntityName(), CAIState::eAIStateNone, awareness, intention);
    }
}

// An unknown name gives kNoStateTick, while a known state that no link has entered gives 0. That
// includes the initial state, which Load resets without stamping.
uint32_t CBehaviour::GetStateLastActivationTick(const TEntityName& name) const {
    const CAIState* state = FindState(name);
    return state != nullptr ? state->mLastActivationTick : kNoStateTick;
}

uint32_t CBehaviour::GetSoundLastHeardTick(int32_t sound) const {
    return sound >= 0 && sound < kSoundCount ? mSoundHeardTick[sound] : kNoStateTick;
}

// Ready at once unless a change is pending; then the current state must have finished, so a volley
// under way, for example, is not cut short.
bool CBehaviour::IsReadyToFinish() const { return !mChanging || (mCurrent != nullptr && mCurrent->mFinished); }

void CBehaviour::DrawDebug(const CEntityAwareness& awareness) const {
    if (mCurrent != nullptr) {
        mCurrent->DrawDebug(mName, awareness, 0);
    }
}

}  // namespace GR4
}  // namespace vdl
