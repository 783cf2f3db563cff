// The HUD's frame, drawn layer by layer in a fixed order once per drawn
// frame through the painter over its batch: the overlays (corners, sight,
// hit marker, damage), the crosshair and scope, the panels, the warnings,
// the icons, the touch controls, the world markers, the bars or compass
// arrow, the messages and the match's, and the fade.
#include "scene/CHUD.h"
#include "scene/CHUDOverlays.h"
#include "scene/HUDDraw.h"
#include "krt/time/Clock.h"

namespace vdl {
namespace GR4 {

using namespace huddraw;

// ---------------------------------------------------------------- frame

void CHUD::Render(bool hideGameLayers, bool inCutscene) {
    // 1. The frame time.
    if (mLastRenderTime == 0) {
        mLastRenderTime = krt::time::GetCurrentMili();
    }
    const uint32_t now = krt::time::GetCurrentMili();
    const int32_t dt = int32_t(now - mLastRenderTime);
    mLastRenderTime = now;
    mRegistry.NextFrame();
    const float s = float(dt) * 0.001f;
    IHUDPainter& painter = mBatch;

    // 2. Smoothing.
    mCrosshair.Ease(*mPlayer, s);
    const float m = Clamp01(float(dt) * 0.0075075077f);
    mIcons.mAmmoDrawOffsetShown = mIcons.mAmmoDrawOffsetShown * (1.0f - m) + mIcons.mAmmoDrawOffset * m;

    // 3. A fresh batch.
    mBatch.Clear();

    // 4. Corners. 5. The weapon's full-screen sight.
    CHUDOverlays::RenderCorners(painter);
    CHUDOverlays::RenderSight(painter, *mPlayer);

    // 6. The game layers.
    if (!hideGameLayers) {
        // 7. Scope.
        if (!mHideControls && mIcons.mScopeState != 0) {
            painter.NoteDrawn(eDisplayScope);
            painter.Drawing(eElementScope);
            CHUDCrosshair::RenderScope(painter, mIcons);
        }
        // 8. Hit marker.
        CHUDOverlays::RenderHitMarker(painter, mMarkers, s);
        // 9. Air strike and name tags.
        if (mIcons.mAirStrikeAlpha > 0.0f && !mHideControls) {
            painter.NoteDrawn(eDisplayAirStrike);
            painter.Drawing(eElementAirStrike);
            CHUDPanels::RenderAirStrike(painter, *mPlayer, mIcons);
        }
        if (mMultiplayer) {
            painter.Drawing(eElementNameTags);
            mMatch.RenderNames(painter, mMarkers.GetCamera());
        }
        // 10. Crosshair.
        mCrosshair.Follow(*mPlayer, dt);
        if (!mHideControls) {
            painter.Drawing(eElementCrosshair);
            mCrosshair.Render(painter, *mPlayer);
        }
        // 11. Red flash. 12. Blood.
        CHUDOverlays::RenderDamage(painter, *mPlayer, mMarkers, dt);
        // 13. Warnings, countdown, checkpoint, damage marks.
        mWarnings.RenderDeathZone(painter, *mPlayer, mTexts);
        mWarnings.RenderCountdown(painter);
        if (mIcons.mCheckPointTicks != 0) {
            painter.NoteDrawn(eDisplayCheckPoint);
            painter.Drawing(eElementCheckPoint);
            mIcons.RenderCheckPoint(painter);
        }
        if (!mMarkers.mDamageMarks.empty()) {
            painter.Drawing(eElementDamageMarks);
            mMarkers.RenderDamageMarks(painter);
        }
        // 14. Action buttons and touch controls.
        if (!mHideControls) {
            if (mIcons.mTankIconVisible) {
                painter.Drawing(eElementTankPosition);
                CHUDPanels::RenderTankPosition(painter, *mPlayer, mMarkers.GetCamera(), mMessages.ListsRadioLine());
            }
            mIcons.RenderPickup(painter, *mPlayer, mPlayerInput);
            mIcons.RenderCrouch(painter, s);
            mIcons.RenderVehicleButtons(painter);
            if (mIcons.mAllyIcon.mTexture) {
                painter.Drawing(eElementAllyHealth);
                CHUDPanels::RenderAllyHealth(painter, mIcons);
            }
            if (mIcons.mVehicleHealthVisible) {
                painter.NoteDrawn(eDisplayVehicleHealth);
                painter.Drawing(eElementVehicleHealth);
                CHUDPanels::RenderVehicleHealth(painter, *mPlayer, mIcons);
            }
            painter.Drawing(eElementKnifeButton);
            mIcons.RenderKnife(painter, s);
            mControls.Render(painter, *mPlayer, mPlayerInput, mIcons.mKnifeAlpha);
        }
        if (mControls.mFireGlowFrames > 0) {
            --mControls.mFireGlowFrames;
        }
        // 15. Aim button, ammunition, world markers.
        if (!mHideControls) {
            if (mPlayer->mAimVisible) {
                mIcons.RenderAim(painter, s);
            }
            mPanels.RenderAmmo(painter, *mPlayer, mIcons, mPlayerInput);
            if (mFade.mBarsHeight <= 0.0f) {
                painter.Drawing(eElementObjectiveMarkers);
                mMarkers.RenderObjectiveMarkers(painter);
            }
            painter.Drawing(eElementGrenadeMarkers);
            mMarkers.RenderGrenadeMarkers(painter, mPlayerInput, dt > 0 ? uint32_t(dt) : 0u);
        }
        // 16. Area highlights.
        mIcons.RenderHighlights(painter);
    }

    // 17. Letterbox bars, else the compass arrow.
    if (mFade.RenderBars(painter) || hideGameLayers) {
        mCompass.Hide();
    } else {
        mCompass.Update(painter, mMarkers, s);
    }
    // 18. Their animation.
    mFade.UpdateCutsceneBars();
    // 19. Messages.
    if (!hideGameLayers) {
        RenderMessages();
    }
    // 20. The fade: a paused level outside a cutscene freezes it.
    mFade.RenderFade(painter, float(dt), hideGameLayers && !inCutscene);
    // 21. Pause button.
    mIcons.RenderPause(painter);
    // 22. The match panel.
    if (mMultiplayer) {
        painter.NoteDrawn(eDisplayMPPanel);
        painter.Drawing(eElementMatchPanel);
        mMatch.RenderPanel(painter);
    }
    // 23.
    mHiddenLastFrame = hideGameLayers;
}

void CHUD::RenderMessages() {
    const bool skip = mMessages.Render(mBatch);
    mMatch.RenderKillFeed(mBatch);
    if (skip) {
        mMessages.RenderSkipButton(mBatch);
    }
}

}  // namespace GR4
}  // namespace vdl
