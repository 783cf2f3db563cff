// One AI behaviour of an entity: its states by name (made in the order of the
// file's "states" dictionary), the current one and the links between them,
// the alert sounds and the behaviour's slot in its controller. Once a tick
// Update runs the current state and follows the first link that fires.
// Behaviours come from the default memory pool (New, Delete); their states,
// links and conditions from the behaviour's own store.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ai/CAIState.h"

namespace vdl {
namespace GR4 {

enum EBehaviourType : int32_t {
    eBehaviourNone = -1,
    eBehaviourMain = 0,
    eBehaviourSecond = 1,
};

class CBehaviour {
public:
    // The initial state and every other state entered are logged
    // ("<entity>: state <name> at tick <t>, at (<x>, <y>)"; a state restarted
    // by a link to itself is not), with each link taken, each alarm sound
    // heard ("<entity>: heard <sound> at tick <t>") and each call-out the
    // level's chatter starts ("<entity>: says <effect> at tick <t>"), unless
    // cleared.
    static bool sLogStates;

    // The store's first block holds `blockBytes` (what a behaviour of the
    // name took before, so that one block is enough).
    static CBehaviour* New(const TEntityName& name, size_t blockBytes = 0);
    static void Delete(CBehaviour* behaviour);

    // Fails (with a report) for a lock that is no dictionary, type -1, a state
    // that cannot be made, an empty or unknown "initial_state", a bad
    // "targeting" or an unknown alert sound.
    bool Load(const res::CResLock& file, CEntity entity, int32_t type, CTargetingSystem* targeting,
              TNavInfo* navigation);
    void Update(CEntityAwareness& awareness, CEntityIntention& intention);
    // The current state's OnFinish with the empty name and type -1.
    void Finish(CEntityAwareness& awareness, CEntityIntention& intention);
    // What GetStateLastActivationTick gives for a name the behaviour lacks.
    static constexpr uint32_t kNoStateTick = 0xFFFFFFFFu;
    // The level tick the state last became current: 0 when never activated,
    // kNoStateTick when there is no such state.
    uint32_t GetStateLastActivationTick(const TEntityName& name) const;
    // The level tick the entity last heard the AI sound (EAISound), else the
    // tick of the behaviour's first update; kNoStateTick before that or for
    // no such sound.
    uint32_t GetSoundLastHeardTick(int32_t sound) const;
    bool IsReadyToFinish() const;

    int32_t GetType() const { return mType; }
    CAIState* FindState(const TEntityName& name) const;
    void SetChanging(bool changing) { mChanging = changing; }
    // Bytes the states, links and conditions take in the behaviour's store.
    size_t GetStoreBytes() const { return mBlocks.GetTakenBytes(); }
    void DrawDebug(const CEntityAwareness& awareness) const;

private:
    // Its tests and benchmarks read the name, the states, the alert sounds
    // and the changing flag through CBehaviourProbe.
    friend struct CBehaviourProbe;

    CBehaviour(const TEntityName& name, size_t blockBytes) : mName(name), mBlocks(blockBytes) {}
    ~CBehaviour();
    CBehaviour(const CBehaviour&) = delete;
    CBehaviour& operator=(const CBehaviour&) = delete;

    // Logs the state entered.
    void Announce(const CAIState& state, const CEntityAwareness& awareness) const;

    TEntityName mName;
    CAIBlocks mBlocks;
    // Sorted by the names' interned items: lookups by binary search.
    std::vector<std::pair<TEntityName, CAIState*>> mStates;
    CAIState* mCurrent = nullptr;
    int32_t mType = eBehaviourNone;
    std::vector<int32_t> mAlertSounds;
    bool mChanging = false;
    bool mAnnounced = false;
    // Indexed by EAISound; kNoStateTick until the first update.
    static constexpr int32_t kSoundCount = eAISoundAllyShoot + 1;
    uint32_t mSoundHeardTick[kSoundCount] = {kNoStateTick, kNoStateTick, kNoStateTick, kNoStateTick, kNoStateTick};
};

}  // namespace GR4
}  // namespace vdl
