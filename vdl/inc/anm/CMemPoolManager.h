// The six object pools of the animation library (CAPI::mPools).
#pragma once

#include "anm/CAnimMixer.h"
#include "anm/CAnimPlayer.h"
#include "anm/CFadeQueue.h"
#include "anm/CRootPlayer.h"
#include "dtl/objectPool.h"

namespace vdl {
namespace anm {

// Pages hold eight items of their class (the root base players' pages are
// sized for eight root players). Objects still taken when the pools end are
// abandoned with their pages.
class CMemPoolManager {
public:
    CMemPoolManager();
    ~CMemPoolManager();

    dtl::objectPool<CAnimPlayer> mAnimPlayers;
    dtl::objectPool<CFadePlayer> mFadePlayers;
    dtl::objectPool<CRootPlayer> mRootPlayers;
    dtl::objectPool<CRootPlayerBase> mRootBasePlayers;
    dtl::objectPool<CAnimMixer> mMixers;
    dtl::objectPool<CAnimState> mStates;
};

}  // namespace anm
}  // namespace vdl
