// What covers the HUD's view: the full-screen fade in one colour and the
// cutscenes' letterbox bars. The level, the effects, the cutscenes and the
// scripts start them; the HUD's frame advances and draws them through its
// painter. Alphas are
// 0 to 1; the fade's rate is alpha a second, its hold milliseconds; the
// bars' heights reference pixels.
#pragma once

#include <cstdint>

#include "numeric/GVec3.h"
#include "scene/IHUDPainter.h"

namespace vdl {
namespace GR4 {

struct THUDLayout;

class CHUDFade : public THUDDrawKinds {
public:
    explicit CHUDFade(const THUDLayout& device);

    // What a level's start puts back: no fade, no bars.
    void Reset();

    // A fade from one alpha to another over the seconds given, held first
    // for holdMs (none when not positive), starting 5 frames later; over no
    // time the end alpha holds at once.
    void Fade(const GVec3<float>& colour, float fromAlpha, float toAlpha, float seconds, float holdMs);
    // One drawn frame's advance of the fade.
    void FadeScreen(float milliseconds);
    bool IsFading() const { return mFadeActive; }
    const GVec3<float>& FadeColor() const { return mFadeColor; }
    // The bars slide in to the device's height or out.
    void CutsceneBars(bool on);
    // One drawn frame's step of the bars' slide.
    void UpdateCutsceneBars();
    bool BarsMoving() const { return mBarsAnimating; }
    // Whether the last drawn frame ended in an opaque fade over the whole
    // view: nothing drawn under it shows.
    bool CoversView() const { return mViewCovered; }

    // The bars over the top and bottom of the view, noted as drawn, while
    // they show; whether they do.
    bool RenderBars(IHUDPainter& painter) const;
    // A drawn frame's fade: advanced by its milliseconds unless `frozen`,
    // and drawn over the view, noted as drawn, while it shows (CoversView).
    void RenderFade(IHUDPainter& painter, float milliseconds, bool frozen);

    float mFadeAlpha = 0.0f;
    bool mFadeActive = false;
    int32_t mFadeDelay = 0;
    // Set by the frame that draws the fade.
    bool mViewCovered = false;
    float mBarsHeight = 0.0f;
    float mBarsTarget = 0.0f;
    float mBarsFull = 0.0f;

private:
    friend struct CHUDFadeProbe;
    float mDeviceBarsHeight;
    bool mBarsAnimating = false;
    float mFadeRate = 0.0f;
    GVec3<float> mFadeColor{0.0f, 0.0f, 0.0f};
    float mFadeHold = 0.0f;
    // The fade's time left.
    float mFadeRemaining = 0.0f;
};

}  // namespace GR4
}  // namespace vdl
