/*
 * Turns requests for call-outs into effects attached to their speakers. AddComm filters a request
 * and puts a pool record on the pending list. The next Update first clears ended call-outs from
 * the playing list, then takes the pending records in priority order, and Launch decides for each
 * whether it moves to the playing list or is released. Records go back to the pool through
 * Release, which also stops an effect still marked as running. Init has to set up the pool before
 * AddComm accepts anything.
 */
#include "ai/CChatterManager.h"

#include <cstdio>
#include <new>

#include "ai/CBehaviour.h"
#include "core/CSingleton.h"
#include "entity/CEntityImpl.h"
#include "sound/CSoundManager.h"
#include "scene/CFXLibrary.h"
#include "scene/CFXManager.h"

namespace vdl {
namespace GR4 {

namespace {

// Indexed by ECommType, so the order must follow the enum. Launch and LogSaid index it with mType
// unchecked and rely on the range test in AddComm.
const char* const kChatterFx[eCommCount] = {
    "ChatterFX_TakingCover", "ChatterFX_LeavingCover", "ChatterFX_Reloading", "ChatterFX_TargetLost",
    "ChatterFX_GrenadeAlert", "ChatterFX_SniperAlert", "ChatterFX_IdlePatrol", "ChatterFX_LaunchGrenade",
};

bool IsAlive(const CEntity& speaker) { return speaker && speaker.GetState().GetLife() > 0.0f; }

// The AI's log line of a call-out that starts playing.
void LogSaid(const CChatterManager::TChatter& chatter) {
    if (!CBehaviour::sLogStates) {
        return;
    }
    const IEntityLevel* level = chatter.mSpeaker.GetLevel();
    std::printf("%s: says %s at tick %u\n", chatter.mSpeaker.GetName().GetText(), kChatterFx[chatter.mType],
                level != nullptr ? level->GetElapsedTicks() : 0u);
}

}  // namespace

CChatterManager::~CChatterManager() { End(); }

const char* CChatterManager::GetChatterFxFromType(int32_t type) {
    return type >= 0 && type < eCommCount ? kChatterFx[type] : "unknown";
}

int CChatterManager::SortByPriority(const TChatter& a, const TChatter& b) {
    return a.mType > b.mType ? -1 : (a.mType < b.mType ? 1 : 0);
}

bool CChatterManager::Init(CFXManager* fx) {
    if (fx == nullptr) {
        return false;
    }
    mFX = fx;
    // The pool is made once and outlives End, so a later Init only replaces the effects manager.
    if (!mPoolReady) {
        // The page header comes on top of the records.
        mPoolReady = mPool.Init(kRecordsPerPage * uint32_t(sizeof(TChatter)) + 64, "Chatter FX Pool", 0);
    }
    CFXLibrary& library = fx->GetLibrary();
    for (int32_t type = 0; type < eCommCount; ++type) {
        library.GetEffect(CFXManager::TName(kChatterFx[type]));
    }
    return true;
}

void CChatterManager::Release(TChatter* chatter) {
    if (chatter->mEffect != 0 && mFX != nullptr) {
        mFX->RemoveEffect(chatter->mEffect);
    }
    // The list links are part of the record, so it must leave its list before it is destroyed and
    // its slot is freed.
    dtl::dlList<TChatter>::remove(chatter);
    chatter->~TChatter();
    mPool.Free(chatter);
}

void CChatterManager::ReleaseAll(dtl::dlList<TChatter>& list) {
    while (TChatter* chatter = list.front()) {
        Release(chatter);
    }
}

void CChatterManager::End() {
    // The effects manager may already be gone: stop nothing through it.
    mFX = nullptr;
    ReleaseAll(mPlaying);
    ReleaseAll(mPending);
}

uint32_t CChatterManager::AddComm(int32_t type, CEntity speaker) {
    if (!speaker || type < 0 || type >= eCommCount || speaker.GetType() == eEntityAlly || !mPoolReady) {
        return 0;
    }
    // Enemies keep quiet while an ally talks.
    if (const CSoundManager* sounds = CSingleton<CSoundManager>::GetPointer()) {
        const CSoundManager::TName none;
        if (sounds->IsChannelPlaying(CSoundManager::TName("ally_chatter"), none) ||
            sounds->IsChannelPlaying(CSoundManager::TName("ally_chatter_02"), none)) {
            return 0;
        }
    }
    const IEntityLevel* level = speaker.GetLevel();
    const uint32_t now = level != nullptr ? level->GetElapsedTicks() : 0;
    // With the last accepted call-out of a kind at tick 300, a request at tick 419 is refused and
    // one at 420 is taken. Each refusal, a full pool included, returns before mLastTick is
    // written, so it does not restart the wait.
    if (now - mLastTick[type] < TICKS_BETWEEN_SAME_TYPE_COMMS) {
        return 0;
    }
    void* slot = mPool.Alloc();
    if (slot == nullptr) {
        return 0;
    }
    TChatter* chatter = new (slot) TChatter();
    chatter->mId = mNextId;
    chatter->mType = type;
    chatter->mSpeaker = speaker;
    mPending.push_back(chatter);
    mLastTick[type] = now;
    ++mNextId;
    return chatter->mId;
}

bool CChatterManager::Launch(TChatter* chatter) {
    if (!IsAlive(chatter->mSpeaker) || mFX == nullptr) {
        return false;
    }
    // A speaker's running call-out gives way only to a higher kind: a grenade alert (4) stops a
    // reloading call (2), while a reloading call during a grenade alert is refused. The next
    // record is read first because Release destroys the current one.
    for (TChatter* playing = mPlaying.front(); playing != nullptr;) {
        TChatter* next = mPlaying.next(playing);
        if (playing->mSpeaker == chatter->mSpeaker) {
            if (playing->mType >= chatter->mType) {
                return false;
            }
            Release(playing);
        }
        playing = next;
    }
    chatter->mEffect = mFX->AddLocalEffect(chatter->mSpeaker, CFXManager::TName(kChatterFx[chatter->mType]), false);
    return chatter->mEffect != 0;
}

void CChatterManager::Update() {
    for (TChatter* chatter = mPlaying.front(); chatter != nullptr;) {
        TChatter* next = mPlaying.next(chatter);
        if (!IsAlive(chatter->mSpeaker)) {
            Release(chatter);
        } else if (mFX == nullptr || !mFX->EffectExist(chatter->mEffect)) {
            // The effect is already gone, so its identifier is cleared to keep Release from
            // removing it again. A dead speaker's effect, above, is left set so that Release does
            // stop it.
            chatter->mEffect = 0;
            Release(chatter);
        }
        chatter = next;
    }
    if (mPending.empty()) {
        return;
    }
    // Sorting first means that when one speaker asks twice in a tick, the higher kind starts and
    // the lower one is then refused by Launch.
    mPending.sort(&SortByPriority);
    while (TChatter* chatter = mPending.pop_front()) {
        // The record joins mPlaying only after Launch, which would otherwise find it there as a
        // call-out of equal kind and refuse it.
        if (Launch(chatter)) {
            mPlaying.push_back(chatter);
            LogSaid(*chatter);
        } else {
            chatter->mEffect = 0;
            Release(chatter);
        }
    }
}

void CChatterManager::RemoveComm(uint32_t id) {
    for (dtl::dlList<TChatter>* list : {&mPlaying, &mPending}) {
        for (TChatter& chatter : *list) {
            if (chatter.mId == id) {
                Release(&chatter);
                // The loop cannot go on from a released record, and identifiers are handed out one
                // by one, so the search ends here.
                return;
            }
        }
    }
}

void CChatterManager::OnEntityDeath(CEntity speaker) {
    for (dtl::dlList<TChatter>* list : {&mPlaying, &mPending}) {
        for (TChatter* chatter = list->front(); chatter != nullptr;) {
            TChatter* next = list->next(chatter);
            if (chatter->mSpeaker == speaker) {
                Release(chatter);
            }
            chatter = next;
        }
    }
}

}  // namespace GR4
}  // namespace vdl
