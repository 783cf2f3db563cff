// The AI controller's choice of target, shared by the states of its
// behaviours: a list of candidate names, the current target and its
// visibility answer, the last target announced on the radio, a count of
// consecutive misses from one cover area and the aim dispersions by name.
// Until allies and spawned enemies take part, an enemy's only candidate is
// the level's player, seen through the level's visibility checks.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "GR4/ai/TAimDispersion.h"
#include "GR4/entity/CEntityAwareness.h"
#include "GR4/entity/CEntityIntention.h"
#include "numeric/GVec3.h"
#include "res/CResLock.h"

namespace vdl {
namespace GR4 {

struct TArea;

// Ticks of focus on the player after which it counts as seen at once: the
// player focus default (150) less the ally focus default (30).
inline int32_t TargetingPlayerThresholdTime() {
    return DEFAULT_TICKS_FOCUSED_ON_PLAYER - DEFAULT_TICKS_FOCUSED_ON_ALLY;
}

class CTargetingSystem {
public:
    enum EState : int32_t { eNoAnswer = 0, eSeen = 1, eNotSeen = 2 };

    // Forgets the target and the candidates and asks for a new list.
    void Reset();
    // The "targeting" dictionary of a behaviour; without one a default burst
    // dispersion "default". False on a bad dispersion or a "targeting"
    // without "aim_dispersion".
    bool LoadFromBehaviour(const res::CResLock& targeting);
    // 1 a target is seen, 2 there is none left, 0 no answer yet.
    int32_t UpdateTargeting(CEntityAwareness& awareness, CEntityIntention& intention, const TVisibilityCheck& check);
    // 0 pending, 1 visible, 2 not visible; posts the request when it is not
    // the one pending or answered.
    int32_t VisibilityCheck(const TEntityName& name, CEntityAwareness& awareness, CEntityIntention& intention,
                            const TVisibilityCheck& check);
    void RefreshTargetsList(CEntityAwareness& awareness);
    // Takes a pending focus order (eActionFocusOnTarget).
    void Update(CEntityAwareness& awareness, CEntityIntention& intention);
    // True (and the player becomes the target) when the player is not the
    // target and the focus order's distance holds it, or without an order
    // when the entity is focused on the player.
    bool ChangeToTargetPlayer(CEntityAwareness& awareness);
    // The player is the target of the next refresh.
    void TargetPlayerAtNextRefresh() { mPlayerNext = true; }
    void PreShoot(const TEntityName& dispersion, CEntityAwareness& awareness);
    void PostShoot(const TEntityName& dispersion, CEntityAwareness& awareness);
    void UpdateTargetPosition(const TEntityName& dispersion, CEntityAwareness& awareness, GVec3<float>& point);
    // 1 a miss, 2 a hit: consecutive misses from one cover area are counted.
    void SetShootResult(int32_t result, const TArea* cover);

    const TEntityName& GetTargetName() const { return mTarget; }
    int32_t GetState() const { return mState; }
    bool IsTargetEngaged() const { return mState == eSeen; }
    // The burst is over: no target, no answer.
    void ClearTarget();
    void ClearAnnouncedTarget() { mAnnounced = TEntityName(); }
    const TEntityName& GetAnnouncedTarget() const { return mAnnounced; }
    uint32_t GetMissedShots() const { return mMisses; }
    TAimDispersion* FindDispersion(const TEntityName& name) const;
    const std::vector<TEntityName>& GetCandidates() const { return mCandidates; }

private:
    std::vector<TEntityName> mCandidates;
    TEntityName mTarget;
    int32_t mState = eNoAnswer;
    TEntityName mAnnounced;
    bool mRebuild = true;
    bool mPlayerNext = false;
    uint32_t mMisses = 0;
    const TArea* mMissArea = nullptr;
    // Every model hears of the target taken or lost.
    void TargetAcquired(const TEntityName& name);
    void TargetLost(const TEntityName& name);

    std::vector<std::pair<TEntityName, std::unique_ptr<TAimDispersion>>> mDispersions;
    TFocusOnTarget mFocus;
    bool mFocusActive = false;
    GVec3<float> mPlayerSeenAt{0.0f, 0.0f, 0.0f};
};

}  // namespace GR4
}  // namespace vdl
