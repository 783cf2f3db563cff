/*
 * Pausing and resuming run the effects, the cutscenes and one flag together, then tell the UI
 * state machine through an action that is dropped while there is no engine or state manager.
 */
#include "level/CLevelPause.h"

#include "core/CGameEngine.h"
#include "entity/CEntityImpl.h"
#include "scene/CFXManager.h"
#include "scene/CWorldServices.h"
#include "scene/cutscenes/CCutScenesMgr.h"
#include "gui/CStateManager.h"

namespace vdl {
namespace GR4 {

void CLevelPause::RaiseAction(const char* action) const {
    if (mEngine != nullptr && mEngine->mStateManager != nullptr) {
        mEngine->mStateManager->RaiseAction(gui::CStateManager::TStr(action));
    }
}

void CLevelPause::Pause(uint32_t /*nowMs*/) {
    if (mServices.mFX != nullptr) {
        mServices.mFX->Pause();
    }
    mCutscenes.Pause();
    mPaused = true;
    RaiseAction(mCutscenes.IsHolding() ? "cutscene_paused" : "paused");
}

bool CLevelPause::HoldsDeadCampaignPlayer() const {
    // The negated comparison counts a life of exactly 0, below 0 or not-a-number as dead.
    return mLoadType != eLoadMultiplayer && mPlayer != nullptr && !(mPlayer->mState.GetLife() > 0.0f);
}

void CLevelPause::UnPause(uint32_t /*nowMs*/) {
    // Leaves before anything is touched, so effects, cutscenes and the flag stay as Pause left
    // them.
    if (HoldsDeadCampaignPlayer()) return;
    mCutscenes.UnPause();
    mPaused = false;
    RaiseAction("unpaused");
    mSettings.UpdateFromSettings();
    if (mServices.mFX != nullptr) {
        mServices.mFX->UnPause();
    }
}

}  // namespace GR4
}  // namespace vdl
