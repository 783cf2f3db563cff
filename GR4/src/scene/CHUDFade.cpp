// The HUD's full-screen fade and letterbox bars.
#include "scene/CHUDFade.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "scene/HUDDraw.h"
#include "scene/THUDLayout.h"

namespace vdl {
namespace GR4 {

CHUDFade::CHUDFade(const THUDLayout& device) : mDeviceBarsHeight(device.barsHeight) {}

void CHUDFade::Reset() {
    mFadeActive = false;
    mFadeAlpha = 0.0f;
    mFadeDelay = 0;
    mViewCovered = false;
    mBarsAnimating = false;
    mBarsHeight = mBarsTarget = 0.0f;
}

void CHUDFade::Fade(const GVec3<float>& colour, float fromAlpha, float toAlpha, float seconds, float holdMs) {
    mFadeColor = colour;
    mFadeHold = std::isfinite(holdMs) && holdMs > 0.0f ? holdMs : 0.0f;
    mFadeActive = true;
    mFadeDelay = 5;
    if (!(std::isfinite(seconds) && seconds > 0.0f)) {
        // Over no time the end alpha holds at once; there is no rate.
        mFadeRate = 0.0f;
        mFadeAlpha = toAlpha;
        mFadeRemaining = 0.0f;
        return;
    }
    mFadeRate = (toAlpha - fromAlpha) / seconds;
    mFadeAlpha = fromAlpha;
    mFadeRemaining = seconds * 1000.0f;
}

void CHUDFade::FadeScreen(float milliseconds) {
    if (mFadeDelay > 0) {
        --mFadeDelay;
        return;
    }
    mFadeAlpha = std::min(1.0f, std::max(0.0f, mFadeAlpha + mFadeRate * 0.001f * milliseconds));
    if (mFadeHold > 0.0f) {
        mFadeHold -= milliseconds;
    } else {
        mFadeRemaining -= milliseconds;
    }
    if (mFadeRemaining < 0.0f) {
        mFadeActive = false;
    }
}

void CHUDFade::CutsceneBars(bool on) {
    mBarsAnimating = true;
    mBarsFull = mDeviceBarsHeight;
    mBarsTarget = on ? mBarsFull : 0.0f;
}

void CHUDFade::UpdateCutsceneBars() {
    if (!mBarsAnimating) {
        return;
    }
    mBarsHeight = 0.85f * mBarsHeight + 0.15f * mBarsTarget;
    if (std::abs(int32_t(mBarsHeight) - int32_t(mBarsTarget)) < 2) {
        mBarsHeight = mBarsTarget;
        mBarsAnimating = false;
    }
}

bool CHUDFade::RenderBars(IHUDPainter& painter) const {
    if (!(mBarsHeight > 0.0f)) return false;
    const float full = mBarsFull > 0.0f ? mBarsFull : mBarsHeight;
    const GVec4<float> black(0.0f, 0.0f, 0.0f, mBarsHeight / full);
    painter.NoteDrawn(eDisplayCutsceneBars);
    painter.Drawing(eElementCutsceneBars);
    painter.DrawRect(0.0f, 0.0f, painter.ScreenWidth(), mBarsHeight, black);
    painter.DrawRect(0.0f, painter.ScreenHeight() - mBarsHeight, painter.ScreenWidth(), mBarsHeight, black);
    return true;
}

void CHUDFade::RenderFade(IHUDPainter& painter, float milliseconds, bool frozen) {
    if (mFadeActive && !frozen) {
        FadeScreen(milliseconds);
    }
    mViewCovered = false;
    if (mFadeAlpha > 0.0f) {
        painter.NoteDrawn(eDisplayFade);
        painter.Drawing(eElementFade);
        mViewCovered = painter.DrawRect(0.0f, 0.0f, painter.ScreenWidth(), painter.ScreenHeight(),
                                        huddraw::Rgba(FadeColor(), mFadeAlpha)) &&
                       mFadeAlpha >= 1.0f;
    }
}

}  // namespace GR4
}  // namespace vdl
