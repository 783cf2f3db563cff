// The AI controller's choice of target, shared by the states of its
// behaviours. It keeps a list of candidates (the last examined first), asks
// the level whether the candidate is visible, remembers where the player was
// last seen, counts consecutive missed shots from one area, honours a focus
// order and keeps the aim dispersions by name. An enemy chooses between the
// player and the player's ally; an ally among the alerted enemies.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ai/TAimDispersion.h"
#include "entity/CEntityAwareness.h"
#include "entity/CEntityIntention.h"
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
    // Why the candidate's answer is what it is, beside the awareness's own
    // reasons: asked, heard firing, nothing can be seen, seen where last.
    enum EReason : int32_t { eReasonAsked = 0, eReasonHeard = 7, eReasonBlind = 8, eReasonLastSeen = 9 };

    struct TTarget {
        TEntityName mName;
        float mDistance = 0.0f;
    };

    // Forgets the search and asks for a new list.
    void Reset();
    // The "targeting" dictionary of a behaviour; without one (or with an
    // empty "aim_dispersion") a burst dispersion "default". False on a bad
    // or unnamed dispersion or a "targeting" without "aim_dispersion".
    bool LoadFromBehaviour(const res::CResLock& targeting);
    // Takes a pending focus order (eActionFocusOnTarget: its mValue the
    // ticks, -1 without limit; its mTime the squared player distance, -1
    // none) and counts it down; true while one is active.
    bool Update(CEntityAwareness& awareness, CEntityIntention& intention);
    // 1 the candidate is seen (it becomes the target), 2 no candidate left,
    // 0 searching or waiting for an answer.
    int32_t UpdateTargeting(CEntityAwareness& awareness, CEntityIntention& intention, const TVisibilityCheck& check);
    // 0 pending, 1 visible, 2 not visible. The player counts as seen near
    // where it was last seen; a soldier that sees it is alerted.
    int32_t VisibilityCheck(const TEntityName& name, CEntityAwareness& awareness, CEntityIntention& intention,
                            const TVisibilityCheck& check);
    void RefreshTargetsList(CEntityAwareness& awareness);
    // An enemy's list: the player, the ally or both in examination order.
    void RefreshAITargets(CEntityAwareness& awareness);
    // Whether the soldier should switch to the player: the focus order's
    // distance holds it, or without one the player was heard firing.
    bool ChangeToTargetPlayer(CEntityAwareness& awareness) const;
    // An enemy considers only the player at the next rebuild.
    void TargetPlayerAtNextRefresh() { mForcePlayer = true; }
    void PreShoot(const TEntityName& dispersion, CEntityAwareness& awareness);
    void PostShoot(const TEntityName& dispersion, CEntityAwareness& awareness);
    void UpdateTargetPosition(const TEntityName& dispersion, CEntityAwareness& awareness, GVec3<float>& point);
    // 1 a miss, 2 a hit: consecutive misses from one area are counted.
    void SetShootResult(int32_t result, const TArea* area);
    // Farthest first, so the nearest is examined first.
    static bool SortTargetByDistance(const TTarget& a, const TTarget& b) { return a.mDistance > b.mDistance; }

    // The candidate being examined or engaged.
    const TEntityName& GetCandidateName() const { return mCandidate; }
    int32_t GetState() const { return mCheckResult; }
    bool IsTargetEngaged() const { return mCheckResult == eSeen && !mCandidate.IsEmpty(); }
    // The engagement is over: the next candidate is examined.
    void ClearTarget();
    // Forgets the last target acquired, which a loss announces on the radio.
    void ClearAnnouncedTarget() { mTarget = TEntityName(); }
    uint32_t GetMissedShots() const { return mMissedShots; }
    // A new series of shots: none missed yet.
    void ClearMissedShots() { mMissedShots = 0; }
    TAimDispersion* FindDispersion(const TEntityName& name) const;

private:
    // Its tests read the check's reason, the candidates, the focus and the
    // player's last position through CTargetingSystemProbe.
    friend struct CTargetingSystemProbe;

    bool FocusActive() const { return !mFocus.mTarget.IsEmpty() && (mFocus.mValue > 0 || mFocus.mValue == -1); }
    // Every model hears of the target taken or lost.
    void TargetAcquired(const TEntityName& name);
    void TargetLost(const TEntityName& name);

    TEntityName mPendingCheck;
    TEntityName mCandidate;
    TEntityName mTarget;
    std::vector<TTarget> mTargets;
    bool mRefreshList = true;
    bool mForcePlayer = false;
    int32_t mCheckResult = eNoAnswer;
    int32_t mCheckReason = eReasonAsked;
    TFocusOnTarget mFocus;
    std::vector<std::pair<TEntityName, std::unique_ptr<TAimDispersion>>> mDispersions;
    GVec3<float> mLastPlayerPos{1.0e8f, 1.0e8f, 1.0e8f};
    const TArea* mShootArea = nullptr;
    uint32_t mMissedShots = 0;
};

}  // namespace GR4
}  // namespace vdl
