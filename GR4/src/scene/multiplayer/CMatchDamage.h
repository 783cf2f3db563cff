// The host's checks of the damage records its peers send: each hit must
// follow from a shot or a blast the host took from the attacker (a shot
// credit), from where he can be, along a clear line to the victim, within
// his weapon's range and damage; a knife strikes no faster than it can. A
// hit may reach the host before its shot: it then waits here, bounded per
// attacker. It also holds the last accepted hit on each victim's life, which
// the host credits with his death. Host only; main thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "scene/controllers/NetPlayerMessages.h"
#include "scene/multiplayer/CMatchAuthority.h"
#include "scene/multiplayer/CMatchLink.h"
#include "scene/multiplayer/CMatchRoster.h"
#include "scene/multiplayer/IMatchWorld.h"

namespace vdl {
namespace GR4 {

class CMatchDamage {
public:
    static constexpr uint32_t kTicksPerSecond = CMatchAuthority::kTicksPerSecond;
    // Projectiles in flight kept per player; as many hits wait per attacker,
    // and twice as many shots and blasts are credited to him.
    static constexpr uint32_t kMaxProjectilesPerPlayer = 64;
    // A shot or blast a damage record may follow from, as long as it is this
    // many level ticks old at most; a damage record waits this long for its
    // shot (a device may send the hit before the shot).
    static constexpr uint32_t kShotCreditTicks = kTicksPerSecond;
    static constexpr uint32_t kPendingDamageTicks = kTicksPerSecond / 2;

    enum ECheck { eAccepted, eWaiting, eRefused };
    struct TPending {
        TDamageInfo info;
        krtNetConnection sender;
        uint32_t tick;
    };
    // The last accepted hit on a victim's life.
    struct TLastHit {
        uint8_t attacker;
        uint8_t weapon;
        bool headshot;
        uint32_t respawns;
    };

    CMatchDamage(CMatchLink& link, CMatchRoster& players, CMatchAuthority& authority)
        : mLink(link), mRoster(players), mAuthority(authority) {}
    CMatchDamage(const CMatchDamage&) = delete;
    CMatchDamage& operator=(const CMatchDamage&) = delete;
    // The device's world; it outlives the match.
    void Start(IMatchWorld* world) { mWorld = world; }

    // A shot the host took from `shooter` aimed at `point`, or (`blast`, its
    // weapon; -1 for a shot) a blast of his burst there.
    void AddShotCredit(uint8_t shooter, const GVec3<float>& point, int32_t blast);
    // Every tick: shots and blasts older than their window credit nothing more.
    void ExpireShotCredits();
    // Accepted spends the shot or blast it follows from (and, for a knife,
    // starts its interval); the amount is cut to its weapon's most.
    ECheck Check(TDamageInfo& info, const char*& reason);

    // A hit keeps waiting for its shot; false (refused to its sender) when
    // its attacker has as many waiting already.
    bool Hold(const TPending& pending);
    // Runs `process(pending, last)` on every waiting hit, keeping those for
    // which it returns false; with `expire`, `last` is true for a hit that
    // waited its whole window.
    template <typename TProcess>
    void ProcessPending(bool expire, TProcess process) {
        if (mWorld == nullptr || mPending.empty()) return;
        const uint32_t now = mWorld->GetElapsedTicks();
        std::vector<TPending> waiting;
        waiting.swap(mPending);
        for (TPending& pending : waiting) {
            const bool last = expire && now - pending.tick >= kPendingDamageTicks;
            if (!process(pending, last)) mPending.push_back(pending);
        }
    }

    void RecordHit(uint8_t victim, const TLastHit& hit) { mLastHits[victim] = hit; }
    // Null when no hit was accepted on the victim.
    const TLastHit* LastHit(uint8_t victim) const;

private:
    struct TShotCredit {
        uint8_t shooter;
        uint32_t tick;
        GVec3<float> point;  // the point a shot aimed at, or a blast's centre
        int32_t blast;       // the blast's weapon; -1 for a shot
        uint16_t hurt;       // a bit per victim game player id it hurt
    };

    CMatchLink& mLink;
    CMatchRoster& mRoster;
    CMatchAuthority& mAuthority;
    IMatchWorld* mWorld = nullptr;
    std::vector<TShotCredit> mShotCredits;
    std::vector<TPending> mPending;
    std::map<uint32_t, TLastHit> mLastHits;  // by victim game player id
    std::map<uint32_t, uint32_t> mKnifeHits;  // (attacker << 4 | victim) -> level tick
};

}  // namespace GR4
}  // namespace vdl
