/*
 * Filters for the cover an AI may move to next. Create turns a name into an evaluator, places it
 * in the given store or the memory pool through Make, and lets Load read its parameters; after
 * that Eval answers for one candidate at a time and changes none of the evaluator's fields.
 * Several names tell what is turned away, not what is accepted: near_target rejects covers near
 * the target, and further_from_target those further from it. Evaluators that need the target get
 * it through TargetPosition, and they differ in what they answer when there is none.
 */
#include "ai/TEvalDstArea.h"

#include <new>

#include "ai/AIData.h"
#include "entity/CEntityImpl.h"
#include "logic/CLogicMap.h"
#include "utils/GameMath.h"
#include "VdlExt/util/ResReaders.h"
#include "krt/mem/Mem.h"
#include "scene/CWeapon.h"

namespace vdl {
namespace GR4 {

namespace {

bool IsArray(const res::CResLock& cell) { return cell.GetCell() != nullptr && cell.GetCell()->IsPlainArray(); }

// The awareness's target, else the level's player; false without either.
bool TargetPosition(const CEntityAwareness& awareness, GVec3<float>& out) {
    CEntity target = awareness.GetTarget();
    if (!target) {
        const IEntityLevel* level = awareness.GetLevel();
        target = level != nullptr ? level->GetPlayer() : CEntity();
    }
    if (!target) {
        return false;
    }
    out = target.GetState().GetPhyPosQuat().mPos;
    return true;
}

// Squared, so callers compare it with a squared limit and need no root.
float DistanceSq(const GVec3<float>& a, const GVec3<float>& b) {
    const GVec3<float> d = a - b;
    return Dot(d, d);
}

struct TEvalOccupiedArea : TEvalDstArea {
    int32_t Eval(const TArea* candidate, const TArea*, const TArea*, CLogicMap& map,
                 CEntityAwareness& awareness) override {
        return map.IsCoverAreaAvailable(candidate, awareness.GetEntityName()) ? kAccept : kReject;
    }
};

// Compares addresses, so the origin must be the same area object. Without an origin every
// candidate passes.
struct TEvalOriginArea : TEvalDstArea {
    int32_t Eval(const TArea* candidate, const TArea* origin, const TArea*, CLogicMap&, CEntityAwareness&) override {
        return origin != nullptr && candidate == origin ? kReject : kAccept;
    }
};

// A low cover passes whatever its direction. Another type must pass SameDirection against the
// current area, so without a current area it is rejected.
struct TEvalFacingOpposite : TEvalDstArea {
    int32_t Eval(const TArea* candidate, const TArea*, const TArea* current, CLogicMap&, CEntityAwareness&) override {
        if (CLogicMap::GetCoverType(const_cast<TArea*>(candidate)) == COVER_LOW) {
            return kAccept;
        }
        return current != nullptr && SameDirection(current->axisX, candidate->axisX, 2.0943952f) ? kAccept : kReject;
    }
};

// Keeps candidates at a distance: with the default of 3 the squared limit is 9, so one 2 away (4)
// is rejected and one exactly 3 away is accepted. Without a target the answer is a rejection.
struct TEvalNearTarget : TEvalDstArea {
    float mDistance = 3.0f;
    bool Load(const res::CResLock& parameters) override {
        if (IsArray(parameters)) {
            mDistance = ReadAIReal(parameters[0u], mDistance, 0.0f, 1.0e6f, "near_target");
        }
        return true;
    }
    int32_t Eval(const TArea* candidate, const TArea*, const TArea*, CLogicMap&,
                 CEntityAwareness& awareness) override {
        GVec3<float> target;
        if (!TargetPosition(awareness, target)) {
            return kReject;
        }
        return DistanceSq(candidate->pose.mPos, target) >= mDistance * mDistance ? kAccept : kReject;
    }
};

// A low cover is accepted before the target is looked up, so it passes even with no target.
struct TEvalTargetFacing : TEvalDstArea {
    int32_t Eval(const TArea* candidate, const TArea*, const TArea*, CLogicMap&,
                 CEntityAwareness& awareness) override {
        if (CLogicMap::GetCoverType(const_cast<TArea*>(candidate)) == COVER_LOW) {
            return kAccept;
        }
        GVec3<float> target;
        if (!TargetPosition(awareness, target)) {
            return kReject;
        }
        const GVec3<float> way = target - candidate->pose.mPos;
        // A candidate at the target's own position gives no direction to normalise.
        if (!(Dot(way, way) > 0.0f)) {
            return kReject;
        }
        return SameDirection(candidate->axisX, Normalize(way), 1.5707964f) ? kAccept : kReject;
    }
};

// Has two modes. By default it compares straight distances to the target, and accepts when the
// target or the current area is missing. With "adv" first in the parameters it compares the map's
// distances to the player's cover, and rejects when a cover or its index is missing. Equal
// distances are rejected in both.
struct TEvalFurtherFromTarget : TEvalDstArea {
    bool mAdvance = false;
    bool Load(const res::CResLock& parameters) override {
        if (IsArray(parameters)) {
            mAdvance = ReadStrId(parameters[0u], TEntityName()) == TEntityName("adv");
        }
        return true;
    }
    int32_t Eval(const TArea* candidate, const TArea*, const TArea* current, CLogicMap& map,
                 CEntityAwareness& awareness) override {
        if (!mAdvance) {
            GVec3<float> target;
            if (!TargetPosition(awareness, target) || current == nullptr) {
                return kAccept;
            }
            return DistanceSq(candidate->pose.mPos, target) < DistanceSq(current->pose.mPos, target) ? kAccept
                                                                                                     : kReject;
        }
        const TArea* cover = map.GetPlayerCover();
        // Negative indices must be stopped here, since the casts below would turn them into huge
        // unsigned ones.
        if (cover == nullptr || cover->coverIndex < 0 || current == nullptr || current->coverIndex < 0 ||
            candidate->coverIndex < 0) {
            return kReject;
        }
        // Must come before the distance test, which turns down a distance of 0.
        if (candidate == cover) {
            return kAccept;
        }
        const float fromCurrent = map.GetDistanceBetweenCovers(uint32_t(current->coverIndex), uint32_t(cover->coverIndex));
        const float fromCandidate =
            map.GetDistanceBetweenCovers(uint32_t(candidate->coverIndex), uint32_t(cover->coverIndex));
        return fromCurrent > 0.0f && fromCandidate > 0.0f && fromCandidate < fromCurrent ? kAccept : kReject;
    }
};

// Names that give COVER_UNKNOWN are dropped, and a list left empty rejects every candidate.
struct TEvalCoverType : TEvalDstArea {
    std::vector<ECoverType> mTypes;
    bool Load(const res::CResLock& parameters) override {
        const std::vector<TEntityName> names = ReadAINames(parameters, "cover_type");
        mTypes.reserve(names.size());
        for (const TEntityName& name : names) {
            const ECoverType type = CLogicMap::GetCoverTypeByName(name);
            if (type != COVER_UNKNOWN) {
                mTypes.push_back(type);
            }
        }
        return true;
    }
    int32_t Eval(const TArea* candidate, const TArea*, const TArea*, CLogicMap&, CEntityAwareness&) override {
        const ECoverType type = CLogicMap::GetCoverType(const_cast<TArea*>(candidate));
        for (ECoverType wanted : mTypes) {
            if (wanted == type) {
                return kAccept;
            }
        }
        return kReject;
    }
};

// The range is exclusive: with a maximum of 20, a target 19 away passes (400 against 361) and one
// exactly 20 away does not. Without a weapon or a target the candidate is rejected.
struct TEvalTargetWithinWeaponRange : TEvalDstArea {
    int32_t Eval(const TArea* candidate, const TArea*, const TArea*, CLogicMap&,
                 CEntityAwareness& awareness) override {
        const CWeapon* weapon = SceneWeapon(awareness.GetState().GetCurrentWeapon());
        GVec3<float> target;
        if (weapon == nullptr || !TargetPosition(awareness, target)) {
            return kReject;
        }
        return weapon->mMaxDistance * weapon->mMaxDistance > DistanceSq(candidate->pose.mPos, target) ? kAccept
                                                                                                       : kReject;
    }
};

// Keeps an area closed for a while after its mark: marked at tick 100 with a wait of 60 ticks, it
// is accepted from tick 160. A negative mark means no wait.
struct TTimeFromLastAIDeath : TEvalDstArea {
    int32_t mTicks = 0;
    bool Load(const res::CResLock& parameters) override {
        if (IsArray(parameters)) {
            mTicks = AISecondsToTicks(ReadReal(parameters[0u], 0.0f), "time_from_last_AI_death");
        }
        return true;
    }
    int32_t Eval(const TArea* candidate, const TArea*, const TArea*, CLogicMap&,
                 CEntityAwareness& awareness) override {
        if (candidate->deathMark < 0) {
            return kAccept;
        }
        const IEntityLevel* level = awareness.GetLevel();
        const int64_t now = level != nullptr ? int64_t(level->GetElapsedTicks()) : 0;
        return now - int64_t(candidate->deathMark) >= int64_t(mTicks) ? kAccept : kReject;
    }
};

// The two routes differ in ownership: the store destroys what is made in it, while a piece from
// the pool must go back through Destroy. Null when the pool gives no memory.
template <class T>
TEvalDstArea* Make(CAIBlocks* blocks) {
    if (blocks != nullptr) {
        return blocks->Make<T>();
    }
    void* memory = krt::mem::Alloc(sizeof(T), krt::mem::POOL_DEFAULT);
    return memory != nullptr ? new (memory) T() : nullptr;
}

}  // namespace

// Kept by hand beside the chain in Create, so a new evaluator needs an entry in both.
const char* const TEvalDstArea::kNames[] = {
    "area_occupied", "same_as_origin", "facing_opposite_dir", "near_target", "facing_opposite_target",
    "further_from_target", "cover_type", "target_within_weapon_range", "time_from_last_AI_death",
};
// Defined here because the header declares the array without a size, so sizeof can't count it
// there.
const uint32_t TEvalDstArea::kNameCount = sizeof(kNames) / sizeof(kNames[0]);

TEvalDstArea* TEvalDstArea::Create(const TEntityName& name, const res::CResLock& parameters, CAIBlocks* blocks) {
    TEvalDstArea* made = nullptr;
    if (name == TEntityName("area_occupied")) {
        made = Make<TEvalOccupiedArea>(blocks);
    } else if (name == TEntityName("same_as_origin")) {
        made = Make<TEvalOriginArea>(blocks);
    } else if (name == TEntityName("facing_opposite_dir")) {
        made = Make<TEvalFacingOpposite>(blocks);
    } else if (name == TEntityName("near_target")) {
        made = Make<TEvalNearTarget>(blocks);
    } else if (name == TEntityName("facing_opposite_target")) {
        made = Make<TEvalTargetFacing>(blocks);
    } else if (name == TEntityName("further_from_target")) {
        made = Make<TEvalFurtherFromTarget>(blocks);
    } else if (name == TEntityName("cover_type")) {
        made = Make<TEvalCoverType>(blocks);
    } else if (name == TEntityName("target_within_weapon_range")) {
        made = Make<TEvalTargetWithinWeaponRange>(blocks);
    } else if (name == TEntityName("time_from_last_AI_death")) {
        made = Make<TTimeFromLastAIDeath>(blocks);
    } else {
        AIReport("the destination evaluator \"%s\" is unknown", name.GetText());
        return nullptr;
    }
    // A rejected piece in the store is left for the store to destroy; calling Destroy on it would
    // free memory the store owns.
    if (made != nullptr && !made->Load(parameters)) {
        if (blocks == nullptr) {
            Destroy(made);
        }
        return nullptr;
    }
    return made;
}

// Undoes Make without a store. The object was built by placement new on a pool allocation, so the
// destructor is called by hand and a plain delete would not match. The destructor also releases
// what a field owns, such as the list in TEvalCoverType.
void TEvalDstArea::Destroy(TEvalDstArea* evaluator) {
    if (evaluator != nullptr) {
        evaluator->~TEvalDstArea();
        krt::mem::Free(evaluator);
    }
}

}  // namespace GR4
}  // namespace vdl
