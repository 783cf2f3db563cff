/*
 * Builds the tests that decide whether a link between two AI states may be taken, and runs them
 * for one entity. Create finds the key in a table, constructs the matching class and runs its Load
 * once, which turns the raw parameters into plain fields. Check then compares those fields with
 * what the awareness, its level and the current state report. Load has to succeed before Check is
 * used, because Check does not validate the fields again. A missing player, map or weapon gives a
 * plain yes or no, not an error. Instances hold only their parameters, so no result carries over
 * between checks.
 */
#include "ai/AIConditions.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "ai/AIData.h"
#include "ai/CBehaviour.h"
#include "ai/CTargetingSystem.h"
#include "entity/CEntityImpl.h"
#include "entity/IEntityFinds.h"
#include "logic/CLogicMap.h"
#include "ai/AINames.h"
#include "VdlExt/game/GameUtils.h"
#include "VdlExt/util/ResReaders.h"
#include "krt/mem/Mem.h"
#include "scene/CWeapon.h"

namespace vdl {
namespace GR4 {

namespace {

// The null test comes first because IsPlainArray is called through the cell pointer. Code that
// indexes or sizes a parameter list goes through this test beforehand.
bool IsArray(const res::CResLock& cell) { return cell.GetCell() != nullptr && cell.GetCell()->IsPlainArray(); }

// The first element of a parameter array, empty when there is none.
res::CResLock First(const res::CResLock& parameters) { return IsArray(parameters) ? parameters[0u] : res::CResLock(); }

// Lets a loader tell a real number from a cell of another type, which ReadReal alone would hide
// behind its default.
bool IsNumber(const res::CResLock& cell) {
    return cell.Type() == res::eFloat || cell.Type() == res::eInt || cell.Type() == res::eUInt;
}

// Works on the squared distance, which spares a square root; callers compare it with a squared
// limit. The 0 returned without a level or player is no distance, so `found` must be tested first,
// or a missing player would pass as a very near one.
float DistanceSqToPlayer(const CEntityAwareness& awareness, bool& found) {
    const IEntityLevel* level = awareness.GetLevel();
    const CEntity player = level != nullptr ? level->GetPlayer() : CEntity();
    found = bool(player);
    if (!found) {
        return 0.0f;
    }
    const GVec3<float> d = player.GetState().GetPhyPosQuat().mPos - awareness.GetState().GetPhyPosQuat().mPos;
    return Dot(d, d);
}

class CCheckAlertness : public IAIConditionCheck {
public:
    bool Load(const res::CResLock& parameters) override {
        const TEntityName name = ReadStrId(First(parameters), TEntityName());
        // Only one level is accepted, so nothing is stored and Check can compare with the same
        // constant directly.
        if (GetAlertnessByName(name) != eAlertnessAlerted) {
            AIReport("\"check_alertness\" takes only \"alerted\", not \"%s\"", name.GetText());
            return false;
        }
        return true;
    }
    bool Check(const TEntityName&, const CAIState&, CEntityAwareness& awareness) override {
        return awareness.GetState().GetAlertness() == eAlertnessAlerted;
    }
};

class CCheckDead : public IAIConditionCheck {
public:
    bool Load(const res::CResLock&) override { return true; }
    bool Check(const TEntityName&, const CAIState&, CEntityAwareness& awareness) override {
        // Written as a negated "greater than", so zero, negative and NaN life all count as dead.
        return !(awareness.GetState().GetLife() > 0.0f);
    }
};

class CCheckHit : public IAIConditionCheck {
public:
    bool Load(const res::CResLock&) override { return true; }
    bool Check(const TEntityName&, const CAIState&, CEntityAwareness& awareness) override {
        const TDamageReceived& damage = awareness.GetState().GetDamageReceived();
        // The damage amount counts only while the record is marked valid, and a valid hit of zero
        // damage does not satisfy the condition.
        return damage.mValid && damage.mDamage > 0.0f;
    }
};

// "check_near_player" (at most the distance) and "check_far_from_player" (at least).
class CCheckPlayerDistance : public IAIConditionCheck {
public:
    explicit CCheckPlayerDistance(bool near) : mNear(near) {}
    bool Load(const res::CResLock& parameters) override {
        const float distance = ReadReal(First(parameters), -1.0f);
        // -1 is the default handed to ReadReal, so a missing distance and a written -1 are
        // rejected alike. Infinity and NaN are refused too, since they would make the comparison
        // in Check meaningless.
        if (distance == -1.0f || !std::isfinite(distance)) {
            AIReport("\"%s\" needs a distance", mNear ? "check_near_player" : "check_far_from_player");
            return false;
        }
        // Squared once here to match DistanceSqToPlayer: a parameter of 5 is kept as 25, and a
        // player 4 away gives 16, which is near.
        mDistanceSq = distance * distance;
        return true;
    }
    bool Check(const TEntityName&, const CAIState&, CEntityAwareness& awareness) override {
        bool found = false;
        const float d = DistanceSqToPlayer(awareness, found);
        // Without a player both variants fail, so "far" is not simply the negation of "near". At
        // exactly the given distance both hold, because each comparison includes equality.
        return found && (mNear ? d <= mDistanceSq : d >= mDistanceSq);
    }

private:
    bool mNear;
    float mDistanceSq = 0.0f;
};

// "combat_engaged" and "no_combat_engaged": alerted enemies, any (-1) or
// within the distance (a positive one is kept squared).
class CCombatEngaged : public IAIConditionCheck {
public:
    explicit CCombatEngaged(bool engaged) : mEngaged(engaged) {}
    bool Load(const res::CResLock& parameters) override {
        // -1 means no distance limit and must stay unsquared: squaring would turn it into a limit
        // of 1. Only positive values are squared, so 10 becomes 100 and the marker survives for
        // Check to recognise.
        mDistance = ReadReal(First(parameters), -1.0f);
        if (mDistance > 0.0f) {
            mDistance *= mDistance;
        }
        return true;
    }
    bool Check(const TEntityName&, const CAIState&, CEntityAwareness& awareness) override {
        if (!mEngaged && mDistance == -1.0f) {
            return true;
        }
        const IEntityLevel* level = awareness.GetLevel();
        std::vector<const CEntityImpl*> alerted;
        // No level, a failed query and an empty list are all treated as no alerted enemy: the
        // engaged form fails and the opposite form holds.
        if (level == nullptr || !level->GetEntities().GetAlertedAIEntities(&alerted) || alerted.empty()) {
            return !mEngaged;
        }
        // Without a limit this starts true, and since the list is not empty here, one alerted
        // entity anywhere is enough. With a limit it starts false and the loop has to find one.
        bool near = mDistance == -1.0f;
        const GVec3<float> self = awareness.GetState().GetPhyPosQuat().mPos;
        for (const CEntityImpl* entity : alerted) {
            const GVec3<float> d = entity->mState.GetPhyPosQuat().mPos - self;
            // Both sides are squared and the comparison is strict: with a limit of 10, an entity
            // at 9 gives 81 < 100 and is near, while one at exactly 10 is not.
            near = near || Dot(d, d) < mDistance;
        }
        return mEngaged ? near : !near;
    }

private:
    bool mEngaged;
    float mDistance = -1.0f;
};

// The ally areas the logic map marks as left by the player.
const CLogicMap* AllyMap(const CEntityAwareness& awareness) {
    const IEntityLevel* level = awareness.GetLevel();
    return level != nullptr ? level->GetLevelLogicMap() : nullptr;
}

// Finds the ally area nearest to the ally and reads its left-by-player mark, so the answer comes
// from the logic map's record of the player's progress and not from comparing positions.
bool PlayerAheadOfAlly(const CEntityAwareness& awareness) {
    const IEntityLevel* level = awareness.GetLevel();
    const CEntity ally = level != nullptr ? level->GetAlly() : CEntity();
    const CLogicMap* map = AllyMap(awareness);
    // The ally handle is tested before its state is read below. The player must also be on an ally
    // area at the moment; otherwise the answer is false.
    if (!ally || map == nullptr || map->GetPlayerAllyArea() == nullptr) {
        return false;
    }
    const CLogicMap::TAllyArea* nearest = map->FindNearestAllyArea(ally.GetState().GetPhyPosQuat().mPos);
    return nearest != nullptr && nearest->leftByPlayer != 0;
}

// "check_player_ahead_of_ally" and its opposite "check_player_behind_ally".
class CPlayerAheadOfAlly : public IAIConditionCheck {
public:
    explicit CPlayerAheadOfAlly(bool ahead) : mAhead(ahead) {}
    bool Load(const res::CResLock&) override { return true; }
    bool Check(const TEntityName&, const CAIState&, CEntityAwareness& awareness) override {
        // The two keys are exact opposites. When PlayerAheadOfAlly returns false because there is
        // no ally, map or player area, "check_player_behind_ally" therefore holds.
        return PlayerAheadOfAlly(awareness) == mAhead;
    }

private:
    bool mAhead;
};

// The player is back on an ally area it had left.
class CPlayerOnPreviousAllyArea : public IAIConditionCheck {
public:
    bool Load(const res::CResLock&) override { return true; }
    bool Check(const TEntityName&, const CAIState&, CEntityAwareness& awareness) override {
        const CLogicMap* map = AllyMap(awareness);
        const CLogicMap::TAllyArea* area = map != nullptr ? map->GetPlayerAllyArea() : nullptr;
        // A player standing outside the ally areas gives a null area, and the condition fails.
        return area != nullptr && area->leftByPlayer != 0;
    }
};

class CEmptyWeapon : public IAIConditionCheck {
public:
    bool Load(const res::CResLock&) override { return true; }
    bool Check(const TEntityName&, const CAIState&, CEntityAwareness& awareness) override {
        const CWeapon* weapon = SceneWeapon(awareness.GetState().GetCurrentWeapon());
        // An entity with no current weapon in the scene is not treated as having an empty one, so
        // a link to a reload state is not taken for it.
        return weapon != nullptr && weapon->mLoadedBullets == 0;
    }
};

class CFinished : public IAIConditionCheck {
public:
    bool Load(const res::CResLock&) override { return true; }
    // The flag belongs to the state being left, so the entity itself is not consulted.
    bool Check(const TEntityName&, const CAIState& current, CEntityAwareness&) override { return current.mFinished; }
};

class CHasAnimMark : public IAIConditionCheck {
public:
    bool Load(const res::CResLock& parameters) override {
        // ReadAINames drops elements that are not names, and loading succeeds whatever remains.
        // With an empty list the loop in Check finds nothing and the condition does not hold.
        mMarks = ReadAINames(parameters, "has_anim_mark");
        return true;
    }
    bool Check(const TEntityName&, const CAIState&, CEntityAwareness& awareness) override {
        for (const TEntityName& mark : mMarks) {
            if (awareness.GetCurrentAnimationHasMark(mark)) {
                return true;
            }
        }
        return false;
    }

private:
    std::vector<TEntityName> mMarks;
};

class CInsideCover : public IAIConditionCheck {
public:
    // Translates names to cover types once, so Check compares plain enum values. One bad element
    // rejects the whole condition, but a missing or empty array is accepted and leaves a list that
    // matches no cover.
    bool Load(const res::CResLock& parameters) override {
        const uint32_t count = IsArray(parameters) ? parameters.Size() : 0;
        for (uint32_t i = 0; i < count; ++i) {
            const res::CResLock element = parameters[i];
            // The cell type is tested before AsStrId, so an element that is no name falls into the
            // same error path as an unknown cover name.
            const ECoverType type = element.Type() == res::eId
                                        ? CLogicMap::GetCoverTypeByName(element.AsStrId(TEntityName()))
                                        : COVER_UNKNOWN;
            if (type == COVER_UNKNOWN) {
                AIReport("\"inside_cover\" element %u is no cover type", i);
                return false;
            }
            mTypes.push_back(type);
        }
        return true;
    }
    bool Check(const TEntityName&, const CAIState&, CEntityAwareness& awareness) override {
        TArea* cover = awareness.GetCurrentArea(AREA_COVER);
        if (cover == nullptr) {
            return false;
        }
        const ECoverType type = CLogicMap::GetCoverType(cover);
        // A cover of unknown type matches nothing. Load keeps that value out of mTypes, so this
        // only ends the search early.
        if (type == COVER_UNKNOWN) {
            return false;
        }
        for (ECoverType wanted : mTypes) {
            if (wanted == type) {
                return true;
            }
        }
        return false;
    }

private:
    std::vector<ECoverType> mTypes;
};

class CMissedShots : public IAIConditionCheck {
public:
    bool Load(const res::CResLock& parameters) override {
        const res::CResLock cell = First(parameters);
        const float count = ReadReal(cell, 0.0f);
        // The negated comparison also catches NaN, for which "count < 1" would be false. The upper
        // bound has to be checked before the cast below, as converting an out-of-range float to an
        // integer is undefined.
        if (!IsNumber(cell) || !(count >= 1.0f) || count > float(kMaxAICount)) {
            AIReport("\"missed_shots\" needs a count of 1 to %d", kMaxAICount);
            return false;
        }
        // The fraction is dropped, so 2.9 asks for 2 misses; the lower bound of 1 keeps the stored
        // count from becoming 0.
        mCount = uint32_t(count);
        return true;
    }
    bool Check(const TEntityName&, const CAIState& current, CEntityAwareness&) override {
        // A state without targeting has no misses to count and fails. The count may pass the
        // threshold between two checks, hence "at least" and not "equal".
        return current.mTargeting != nullptr && current.mTargeting->GetMissedShots() >= mCount;
    }
    // The misses it answered are spent: the state it led to starts a new
    // series (else the link would hold again at once on the way back).
    void Taken(const CAIState& current) override {
        if (current.mTargeting != nullptr) current.mTargeting->ClearMissedShots();
    }

private:
    uint32_t mCount = 1;
};

// Holds when p >= r / 2^31 for a fresh draw r of the level's logic generator.
class CProbability : public IAIConditionCheck {
public:
    bool Load(const res::CResLock& parameters) override {
        mProbability = ReadReal(First(parameters), 1.0f);
        return true;
    }
    bool Check(const TEntityName&, const CAIState&, CEntityAwareness& awareness) override {
        // With p = 0.5 the condition holds for draws up to 1073741824, and with the default of 1
        // it holds for every draw below 2^31. Double keeps a 31-bit draw exact, which float could
        // not. Each check consumes a number from the level's generator, so adding or reordering
        // checks shifts later draws.
        return double(mProbability) >= double(LogicRandom(awareness.GetLevel()).Next31()) / 2147483648.0;
    }

private:
    float mProbability = 1.0f;
};

// The AI sounds of the names, in `out`; false (with a report) on a name of
// no sound.
bool AddSounds(const std::vector<TEntityName>& names, const char* key, std::vector<EAISound>& out) {
    // Appends to what `out` already holds. On failure the sounds added so far stay in it, so the
    // caller must discard the result, as the Load methods do by returning false.
    out.reserve(out.size() + names.size());
    for (const TEntityName& name : names) {
        const EAISound sound = GetAISoundByName(name);
        if (sound == eAISoundNone) {
            AIReport("\"%s\" names \"%s\", no AI sound", key, name.GetText());
            return false;
        }
        out.push_back(sound);
    }
    return true;
}

class CSoundHeard : public IAIConditionCheck {
public:
    bool Load(const res::CResLock& parameters) override {
        return AddSounds(ReadAINames(parameters, "sound_heard"), "sound_heard", mSounds);
    }
    bool Check(const TEntityName&, const CAIState&, CEntityAwareness& awareness) override {
        for (EAISound sound : mSounds) {
            // One heard sound is enough; a condition loaded with no names does not hold.
            if (awareness.GetState().GetSoundHeard(sound) != nullptr) {
                return true;
            }
        }
        return false;
    }

private:
    std::vector<EAISound> mSounds;
};

class CTimeFromLastActivation : public IAIConditionCheck {
public:
    bool Load(const res::CResLock& parameters) override {
        // A missing parameter reads as 0 seconds, which makes the condition hold as soon as the
        // last activation is not in the future.
        mTicks = AISecondsToTicks(ReadReal(First(parameters), 0.0f), "time_from_last_activation");
        return true;
    }
    bool Check(const TEntityName& target, const CAIState& current, CEntityAwareness& awareness) override {
        // A state the behaviour lacks counts from tick 0.
        const uint32_t known = current.mBehaviour != nullptr ? current.mBehaviour->GetStateLastActivationTick(target)
                                                             : CBehaviour::kNoStateTick;
        // The marker for "no such activation" is replaced by 0 before subtracting. At tick 300, a
        // target last active at 180 gives 120 elapsed ticks, and one with no recorded activation
        // gives 300.
        const int64_t last = known == CBehaviour::kNoStateTick ? 0 : int64_t(known);
        const IEntityLevel* level = awareness.GetLevel();
        const int64_t now = level != nullptr ? int64_t(level->GetElapsedTicks()) : 0;
        // Signed 64-bit values let a later `last` yield a negative difference; unsigned ticks
        // would wrap to a huge one and satisfy the limit.
        return now - last >= int64_t(mTicks);
    }

private:
    int32_t mTicks = 0;
};

// "sound_not_heard [ SECONDS SOUND... ]": none of the sounds heard for the
// seconds (counted from the behaviour's first update when never heard).
class CSoundNotHeard : public IAIConditionCheck {
public:
    bool Load(const res::CResLock& parameters) override {
        // The order matters: the array and its size are established before element 0 is read. A
        // number is demanded there because a forgotten duration would otherwise put the first
        // sound in its place.
        if (!IsArray(parameters) || parameters.Size() < 2 || !IsNumber(parameters[0u])) {
            AIReport("\"sound_not_heard\" wants its seconds and at least one sound");
            return false;
        }
        mTicks = AISecondsToTicks(ReadReal(parameters[0u], 0.0f), "sound_not_heard");
        std::vector<TEntityName> names;
        // Element 0 holds the seconds, so the sounds start at 1.
        for (uint32_t i = 1; i < parameters.Size(); ++i) names.push_back(ReadStrId(parameters[i], TEntityName()));
        return AddSounds(names, "sound_not_heard", mSounds);
    }
    bool Check(const TEntityName&, const CAIState& current, CEntityAwareness& awareness) override {
        if (current.mBehaviour == nullptr) {
            return false;
        }
        const IEntityLevel* level = awareness.GetLevel();
        const int64_t now = level != nullptr ? int64_t(level->GetElapsedTicks()) : 0;
        for (EAISound sound : mSounds) {
            const uint32_t heard = current.mBehaviour->GetSoundLastHeardTick(sound);
            // A single sound with no recorded tick, or heard too recently, makes the whole
            // condition fail. With a limit of 90 ticks and a sound heard at 420, it fails at tick
            // 500 (80 elapsed) and can hold from 510.
            if (heard == CBehaviour::kNoStateTick || now - int64_t(heard) < int64_t(mTicks)) {
                return false;
            }
        }
        return true;
    }

private:
    int32_t mTicks = 0;
    std::vector<EAISound> mSounds;
};

// Gives both ownership modes one construction path. With a store, the store creates the object and
// later destroys it; without one, the object is built in pool memory and must end in Destroy. A
// failed pool allocation yields null, which Create passes on.
template <class T, class... A>
IAIConditionCheck* Make(CAIBlocks* blocks, A... args) {
    if (blocks != nullptr) {
        return blocks->Make<T>(args...);
    }
    void* memory = krt::mem::Alloc(sizeof(T), krt::mem::POOL_DEFAULT);
    return memory != nullptr ? new (memory) T(args...) : nullptr;
}

}  // namespace

namespace {

// The lambdas capture nothing, so they convert to plain function pointers. Paired keys share a
// class and differ only in the flag passed to its constructor.
struct TKind {
    const char* name;
    IAIConditionCheck* (*make)(CAIBlocks* blocks);
};

// In the order Create tests the keys.
const TKind kKindTable[] = {
    {"check_dead", [](CAIBlocks* b) { return Make<CCheckDead>(b); }},
    {"finished", [](CAIBlocks* b) { return Make<CFinished>(b); }},
    {"check_hit", [](CAIBlocks* b) { return Make<CCheckHit>(b); }},
    {"check_alertness", [](CAIBlocks* b) { return Make<CCheckAlertness>(b); }},
    {"prob", [](CAIBlocks* b) { return Make<CProbability>(b); }},
    {"check_near_player", [](CAIBlocks* b) { return Make<CCheckPlayerDistance>(b, true); }},
    {"check_far_from_player", [](CAIBlocks* b) { return Make<CCheckPlayerDistance>(b, false); }},
    {"check_player_behind_ally", [](CAIBlocks* b) { return Make<CPlayerAheadOfAlly>(b, false); }},
    {"check_player_ahead_of_ally", [](CAIBlocks* b) { return Make<CPlayerAheadOfAlly>(b, true); }},
    {"combat_engaged", [](CAIBlocks* b) { return Make<CCombatEngaged>(b, true); }},
    {"no_combat_engaged", [](CAIBlocks* b) { return Make<CCombatEngaged>(b, false); }},
    {"player_on_previous_ally_area", [](CAIBlocks* b) { return Make<CPlayerOnPreviousAllyArea>(b); }},
    {"sound_heard", [](CAIBlocks* b) { return Make<CSoundHeard>(b); }},
    {"inside_cover", [](CAIBlocks* b) { return Make<CInsideCover>(b); }},
    {"has_anim_mark", [](CAIBlocks* b) { return Make<CHasAnimMark>(b); }},
    {"missed_shots", [](CAIBlocks* b) { return Make<CMissedShots>(b); }},
    {"empty_weapon", [](CAIBlocks* b) { return Make<CEmptyWeapon>(b); }},
    {"time_from_last_activation", [](CAIBlocks* b) { return Make<CTimeFromLastActivation>(b); }},
    {"sound_not_heard", [](CAIBlocks* b) { return Make<CSoundNotHeard>(b); }},
};

}  // namespace

IAIConditionCheck* IAIConditionCheck::Create(const TEntityName& kind, const res::CResLock& parameters,
                                             CAIBlocks* blocks) {
    for (const TKind& entry : kKindTable) {
        if (kind == TEntityName(entry.name)) {
            IAIConditionCheck* made = entry.make(blocks);
            if (made != nullptr && !made->Load(parameters)) {
                // A rejected object in a store is left there, since the store will destroy it;
                // destroying it here as well would run its destructor twice. Without a store
                // nobody else holds it, so it is freed at once.
                if (blocks == nullptr) {
                    Destroy(made);
                }
                return nullptr;
            }
            return made;
        }
    }
    AIReport("the condition \"%s\" is unknown", kind.GetText());
    return nullptr;
}

// Mirrors the pool branch of Make: placement new needs an explicit destructor call before the raw
// memory is returned. It must not be given a condition that was made in a store.
void IAIConditionCheck::Destroy(IAIConditionCheck* condition) {
    if (condition != nullptr) {
        condition->~IAIConditionCheck();
        krt::mem::Free(condition);
    }
}

}  // namespace GR4
}  // namespace vdl
