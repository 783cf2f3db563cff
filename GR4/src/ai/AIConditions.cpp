#include "GR4/ai/AIConditions.h"

#include <cmath>
#include <new>

#include "GR4/ai/AIData.h"
#include "GR4/ai/CBehaviour.h"
#include "GR4/ai/CTargetingSystem.h"
#include "GR4/entity/CEntityImpl.h"
#include "GR4/logic/CLogicMap.h"
#include "GR4/utils/AINames.h"
#include "VdlExt/game/GameUtils.h"
#include "VdlExt/util/ResReaders.h"
#include "krt/mem/Mem.h"

namespace vdl {
namespace GR4 {

namespace {

bool IsArray(const res::CResLock& cell) { return cell.GetCell() != nullptr && cell.GetCell()->IsPlainArray(); }

// The first element of a parameter array, empty when there is none.
res::CResLock First(const res::CResLock& parameters) { return IsArray(parameters) ? parameters[0u] : res::CResLock(); }

bool IsNumber(const res::CResLock& cell) {
    return cell.Type() == res::eFloat || cell.Type() == res::eInt || cell.Type() == res::eUInt;
}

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
        return !(awareness.GetState().GetLife() > 0.0f);
    }
};

class CCheckHit : public IAIConditionCheck {
public:
    bool Load(const res::CResLock&) override { return true; }
    bool Check(const TEntityName&, const CAIState&, CEntityAwareness& awareness) override {
        const TDamageReceived& damage = awareness.GetState().GetDamageReceived();
        return damage.mValid && damage.mDamage > 0.0f;
    }
};

// "check_near_player" (at most the distance) and "check_far_from_player" (at least).
class CCheckPlayerDistance : public IAIConditionCheck {
public:
    explicit CCheckPlayerDistance(bool near) : mNear(near) {}
    bool Load(const res::CResLock& parameters) override {
        const res::CResLock cell = First(parameters);
        if (!IsNumber(cell)) {
            AIReport("\"%s\" needs a distance", mNear ? "check_near_player" : "check_far_from_player");
            return false;
        }
        const float distance = ReadAIReal(cell, 0.0f, 0.0f, 1.0e6f, "distance");
        mDistanceSq = distance * distance;
        return true;
    }
    bool Check(const TEntityName&, const CAIState&, CEntityAwareness& awareness) override {
        bool found = false;
        const float d = DistanceSqToPlayer(awareness, found);
        return found && (mNear ? d <= mDistanceSq : d >= mDistanceSq);
    }

private:
    bool mNear;
    float mDistanceSq = 0.0f;
};

// "combat_engaged" and "no_combat_engaged": alerted AI entities, any or
// within the distance.
class CCombatEngaged : public IAIConditionCheck {
public:
    explicit CCombatEngaged(bool engaged) : mEngaged(engaged) {}
    bool Load(const res::CResLock& parameters) override {
        mDistance = ReadAIReal(First(parameters), -1.0f, -1.0f, 1.0e6f, "distance");
        return true;
    }
    bool Check(const TEntityName&, const CAIState&, CEntityAwareness& awareness) override {
        const IEntityLevel* level = awareness.GetLevel();
        if (mDistance < 0.0f) {
            if (!mEngaged) {
                return true;
            }
            std::vector<const CEntityImpl*> alerted;
            return level != nullptr && level->GetAlertedAIEntities(&alerted);
        }
        bool near = false;
        std::vector<const CEntityImpl*> alerted;
        if (level != nullptr && level->GetAlertedAIEntities(&alerted)) {
            const GVec3<float> self = awareness.GetState().GetPhyPosQuat().mPos;
            for (const CEntityImpl* entity : alerted) {
                const GVec3<float> d = entity->mState.GetPhyPosQuat().mPos - self;
                near = near || Dot(d, d) < mDistance * mDistance;
            }
        }
        return mEngaged ? near : !near;
    }

private:
    bool mEngaged;
    float mDistance = -1.0f;
};

class CEmptyWeapon : public IAIConditionCheck {
public:
    bool Load(const res::CResLock&) override { return true; }
    bool Check(const TEntityName&, const CAIState&, CEntityAwareness& awareness) override {
        const CWeapon* weapon = awareness.GetState().GetCurrentWeapon();
        return weapon != nullptr && weapon->mLoadedBullets == 0;
    }
};

class CFinished : public IAIConditionCheck {
public:
    bool Load(const res::CResLock&) override { return true; }
    bool Check(const TEntityName&, const CAIState& current, CEntityAwareness&) override { return current.mFinished; }
};

class CHasAnimMark : public IAIConditionCheck {
public:
    bool Load(const res::CResLock& parameters) override {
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
    bool Load(const res::CResLock& parameters) override {
        for (const TEntityName& name : ReadAINames(parameters, "inside_cover")) {
            const ECoverType type = CLogicMap::GetCoverTypeByName(name);
            if (type != COVER_UNKNOWN) {
                mTypes.push_back(type);
            }
        }
        return true;
    }
    bool Check(const TEntityName&, const CAIState&, CEntityAwareness& awareness) override {
        TArea* cover = awareness.GetCurrentArea(AREA_COVER);
        if (cover == nullptr) {
            return false;
        }
        const ECoverType type = CLogicMap::GetCoverType(cover);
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
        if (!IsNumber(cell) || !(count >= 1.0f) || count > float(kMaxAICount)) {
            AIReport("\"missed_shots\" needs a count of 1 to %d", kMaxAICount);
            return false;
        }
        mCount = uint32_t(count);
        return true;
    }
    bool Check(const TEntityName&, const CAIState& current, CEntityAwareness&) override {
        return current.mTargeting != nullptr && current.mTargeting->GetMissedShots() >= mCount;
    }

private:
    uint32_t mCount = 1;
};

class CProbability : public IAIConditionCheck {
public:
    bool Load(const res::CResLock& parameters) override {
        mProbability = ReadAIReal(First(parameters), 1.0f, 0.0f, 1.0f, "prob");
        return true;
    }
    bool Check(const TEntityName&, const CAIState&, CEntityAwareness&) override {
        return RandomProbability() <= mProbability;
    }

private:
    float mProbability = 1.0f;
};

class CSoundHeard : public IAIConditionCheck {
public:
    bool Load(const res::CResLock& parameters) override {
        for (const TEntityName& name : ReadAINames(parameters, "sound_heard")) {
            const EAISound sound = GetAISoundByName(name);
            if (sound == eAISoundNone) {
                AIReport("\"sound_heard\" names \"%s\", no AI sound", name.GetText());
                return false;
            }
            mSounds.push_back(sound);
        }
        return true;
    }
    bool Check(const TEntityName&, const CAIState&, CEntityAwareness& awareness) override {
        for (EAISound sound : mSounds) {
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
        mTicks = AISecondsToTicks(ReadReal(First(parameters), 0.0f), "time_from_last_activation");
        return true;
    }
    bool Check(const TEntityName& target, const CAIState& current, CEntityAwareness& awareness) override {
        if (current.mBehaviour == nullptr) {
            return false;
        }
        const int64_t last = current.mBehaviour->GetStateLastActivationTick(target);
        if (last < 0) {
            return false;
        }
        const IEntityLevel* level = awareness.GetLevel();
        const int64_t now = level != nullptr ? int64_t(level->GetElapsedTicks()) : 0;
        return now - last >= int64_t(mTicks);
    }

private:
    int32_t mTicks = 0;
};

template <class T, class... A>
IAIConditionCheck* Make(A... args) {
    void* memory = krt::mem::Alloc(sizeof(T), krt::mem::POOL_DEFAULT);
    return memory != nullptr ? new (memory) T(args...) : nullptr;
}

}  // namespace

const char* const IAIConditionCheck::kKinds[] = {
    "check_alertness",   "check_dead",         "check_far_from_player", "check_hit",
    "check_near_player", "combat_engaged",     "empty_weapon",          "finished",
    "has_anim_mark",     "inside_cover",       "missed_shots",          "no_combat_engaged",
    "prob",              "sound_heard",        "time_from_last_activation",
};
const uint32_t IAIConditionCheck::kKindCount = sizeof(kKinds) / sizeof(kKinds[0]);

IAIConditionCheck* IAIConditionCheck::Create(const TEntityName& kind, const res::CResLock& parameters) {
    IAIConditionCheck* made = nullptr;
    if (kind == TEntityName("check_alertness")) {
        made = Make<CCheckAlertness>();
    } else if (kind == TEntityName("check_dead")) {
        made = Make<CCheckDead>();
    } else if (kind == TEntityName("check_far_from_player")) {
        made = Make<CCheckPlayerDistance>(false);
    } else if (kind == TEntityName("check_hit")) {
        made = Make<CCheckHit>();
    } else if (kind == TEntityName("check_near_player")) {
        made = Make<CCheckPlayerDistance>(true);
    } else if (kind == TEntityName("combat_engaged")) {
        made = Make<CCombatEngaged>(true);
    } else if (kind == TEntityName("empty_weapon")) {
        made = Make<CEmptyWeapon>();
    } else if (kind == TEntityName("finished")) {
        made = Make<CFinished>();
    } else if (kind == TEntityName("has_anim_mark")) {
        made = Make<CHasAnimMark>();
    } else if (kind == TEntityName("inside_cover")) {
        made = Make<CInsideCover>();
    } else if (kind == TEntityName("missed_shots")) {
        made = Make<CMissedShots>();
    } else if (kind == TEntityName("no_combat_engaged")) {
        made = Make<CCombatEngaged>(false);
    } else if (kind == TEntityName("prob")) {
        made = Make<CProbability>();
    } else if (kind == TEntityName("sound_heard")) {
        made = Make<CSoundHeard>();
    } else if (kind == TEntityName("time_from_last_activation")) {
        made = Make<CTimeFromLastActivation>();
    } else if (kind == TEntityName("check_player_ahead_of_ally") || kind == TEntityName("check_player_behind_ally") ||
               kind == TEntityName("player_on_previous_ally_area")) {
        AIReport("the condition \"%s\" needs the allies' route, which this build lacks", kind.GetText());
        return nullptr;
    } else {
        AIReport("the condition \"%s\" is unknown", kind.GetText());
        return nullptr;
    }
    if (made != nullptr && !made->Load(parameters)) {
        Destroy(made);
        return nullptr;
    }
    return made;
}

void IAIConditionCheck::Destroy(IAIConditionCheck* condition) {
    if (condition != nullptr) {
        condition->~IAIConditionCheck();
        krt::mem::Free(condition);
    }
}

}  // namespace GR4
}  // namespace vdl
