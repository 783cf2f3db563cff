// The level's scene settings: its visibility, the view distance, the sky
// dome and the drawers' modes.
#include <cmath>

#include "core/CGameEngine.h"
#include "level/CLevelImpl.h"
#include "gfx/CScnCam.h"
#include "krt/stats/Stats.h"
#include "sal/display/ReferenceResolution.h"

namespace vdl {
namespace GR4 {

// Hiding stops after the three flags. Showing goes on to ShowScene with the player's position, or
// null when the level has no player.
void CLevelImpl::SetSceneVisibility(bool visible) {
    mVisibility.SetSceneVisible(visible);
    mLevelGroup.SetVisible(visible);
    mSkydomeGroup.SetVisible(visible);
    if (!visible) {
        return;
    }
    const GVec3<float> player = PlayerPosition();
    mVisibility.ShowScene(mPlayer != nullptr ? &player : nullptr);
}

void CLevelImpl::SetMaximumViewDistance(float distance) {
    // NaN and infinity are turned away too. The distance must exceed the 0.05 passed just before
    // it to the projection: 0.05 is refused and the old distance kept, 0.06 is taken.
    if (!std::isfinite(distance) || distance <= 0.05f) {
        return;
    }
    // Kept even when there is no camera to apply it to.
    mSettings.viewDistance = distance;
    if (gfx::CScnCam* camera = mCamera.Get()) {
        const float ratio = sal::ReferenceResolution::GetDisplayRatio();
        camera->SetProjectionFOV(0.6f, ratio > 0.0f ? ratio : 1.5f, 0.05f, distance, true);
    }
}

void CLevelImpl::SetSkyDome(const gfxScnObj& object, float speed) {
    if (object.Get() == nullptr) {
        return;
    }
    gfxScnGrp scene = mScene.FindGroup(TStr("Scene"));
    if (scene.IsEmpty()) {
        return;
    }
    // The object leaves the Scene group before it joins the sky dome's, so that both don't hold
    // it.
    scene.ReleaseObject(object);
    mSkydomeGroup.AddObject(object);
    mSkydomeGroup.SetVisible(true);
    mSkydomeGroup.SetCullable(false);
    mSkydome = object;
    mSkydomeSpeed = speed;
}

void CLevelImpl::SetClearPlayerScene(bool on) {
    if (mEngine != nullptr) mEngine->mClearPlayerScene = on;
}

void CLevelImpl::SetScopeRenderMode(bool on) {
    static const uint32_t hint = krt::Stats_FindOrCreate<bool>("RenderService_Hints", "EnableContribution");
    // Leaving scope mode can't turn contribution on against the settings.
    krt::stat_set<bool>(hint, mSettings.contributionEnabled && !on);
}

}  // namespace GR4
}  // namespace vdl
