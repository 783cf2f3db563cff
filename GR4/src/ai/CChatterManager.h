// The level's radio chatter. AI states and the targeting system ask for
// call-outs (taking cover, reloading, a lost target, ...) during a tick; the
// manager limits how often each kind is heard (once per 120 ticks), lets one
// call-out play per speaker and starts them, higher kinds first, as effects
// on the speaker. A request lives for one update: what cannot start then is
// dropped. Methods are virtual so tests can record the requests. Main
// thread only.
#pragma once

#include <cstdint>

#include "entity/CEntity.h"
#include "dtl/dlList.h"
#include "dtl/objectPool.h"

namespace vdl {
namespace GR4 {

class CFXManager;

enum ECommType : int32_t {
    eCommTakingCover = 0,
    eCommLeavingCover = 1,
    eCommReloading = 2,
    eCommTargetLost = 3,
    eCommGrenadeAlert = 4,
    eCommSniperAlert = 5,
    eCommIdlePatrol = 6,
    eCommLaunchingGrenade = 7,
    eCommCount = 8,
};

// Ticks that must pass between two accepted call-outs of one kind.
constexpr uint32_t TICKS_BETWEEN_SAME_TYPE_COMMS = 4 * 30;

class CChatterManager {
public:
    // One call-out; its kind is also its priority (higher first).
    struct TChatter : dtl::dlNode {
        uint32_t mId = 0;
        uint32_t mEffect = 0;  // 0: not playing
        int32_t mType = 0;
        CEntity mSpeaker;
    };
    // Records per pool page.
    static constexpr uint32_t kRecordsPerPage = 10;

    CChatterManager() = default;
    virtual ~CChatterManager();
    CChatterManager(const CChatterManager&) = delete;
    CChatterManager& operator=(const CChatterManager&) = delete;

    // False for a null manager. Loads the eight chatter effects.
    virtual bool Init(CFXManager* fx);
    // Once per tick: ends what finished or lost its speaker, then starts
    // this tick's requests by priority and drops the rest.
    virtual void Update();
    // Cancels every call-out of the speaker.
    virtual void OnEntityDeath(CEntity speaker);
    // Forgets everything and drops the effects manager.
    virtual void End();
    // The identifier of the queued call-out; 0: none queued.
    virtual uint32_t AddComm(int32_t type, CEntity speaker);
    // Cancels a call-out, playing or pending.
    virtual void RemoveComm(uint32_t id);

    // The effect a kind plays ("unknown" past the last kind).
    static const char* GetChatterFxFromType(int32_t type);
    // The pending order: higher kinds first, equal kinds as requested.
    static int SortByPriority(const TChatter& a, const TChatter& b);

    // Null until Init and after End.
    CFXManager* GetFXManager() const { return mFX; }

private:
    friend struct CChatterManagerProbe;
    bool Launch(TChatter* chatter);
    // Stops its effect (if any), unlinks it and returns the record.
    void Release(TChatter* chatter);
    void ReleaseAll(dtl::dlList<TChatter>& list);

    CFXManager* mFX = nullptr;
    dtl::objectPool<TChatter> mPool;
    bool mPoolReady = false;
    dtl::dlList<TChatter> mPlaying;
    dtl::dlList<TChatter> mPending;
    uint32_t mNextId = 1;
    uint32_t mLastTick[eCommCount] = {};
};

}  // namespace GR4
}  // namespace vdl
