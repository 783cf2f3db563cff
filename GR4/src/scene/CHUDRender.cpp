// The HUD's drawing: the primitives that add sprites to the HUD's one sprite
// batch and the painter the parts draw through, and the frame, drawn layer
// by layer in a fixed order once per drawn frame: the HUD's own displays
// (corners, sight, hit marker, flashes, death zone, countdown, bars, fade)
// between its parts' (the crosshair and scope, the panels, the icons, the
// touch controls, the world markers, the messages and the match's).
#include <algorithm>
#include <cmath>

#include "utils/FramedBox.h"
#include "core/CSingleton.h"
#include "data/TGameParams.h"
#include "entity/CEntityState.h"
#include "entity/IEntityController.h"
#include "scene/CHUD.h"
#include "scene/HUDDraw.h"
#include "scene/ProjectileFlight.h"
#include "utils/GameMath.h"
#include "VdlExt/game/GameGlobals.h"
#include "gfx/CGuiSpriteBatchObj.h"
#include "gfx/CScnCam.h"
#include "krt/time/Clock.h"
#include "sal/display/ReferenceResolution.h"
#include "scene/THUDLayout.h"

namespace vdl {
namespace GR4 {

using namespace huddraw;

namespace {

const float kPi = 3.14159265f;

// Digits of a formatted number kept to the buffer: the field width.
int32_t FieldWidth(int32_t digits) { return digits < 0 ? 0 : (digits > 79 ? 79 : digits); }

// `value` (not negative) in decimal, led by zeros to `width` digits and cut
// to the buffer, as "%0*d" prints it: the HUD prints its counts every frame.
void PrintDecimal(char (&text)[80], int32_t value, int32_t width) {
    char reversed[10];
    int32_t count = 0;
    do {
        reversed[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    int32_t length = 0;
    for (int32_t pad = width - count; pad > 0 && length < 79; --pad) text[length++] = '0';
    while (count > 0 && length < 79) text[length++] = reversed[--count];
    text[length] = '\0';
}

int32_t ReferenceHeight() {
    return sal::ReferenceResolution::mEnabled ? sal::ReferenceResolution::mReferenceHeight
                                              : int32_t(sal::ReferenceResolution::GetDisplayHeight());
}

}  // namespace


// ---------------------------------------------------------------- primitives

bool CHUD::AddBatchSprite(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float angle,
                          const GVec4<float>& colour, const GVec2<float>& scale, bool untextured) {
    if (!desc.mTexture || !mSpriteBatch.AddSprite(position, desc, angle, colour, scale, untextured, false)) {
        return false;
    }
    mSpriteElements.push_back(uint8_t(mDrawingElement));
    return true;
}

const gfxGuiSpriteDesc* CHUD::ReadySprite(int32_t id) {
    if (id < 0 || size_t(id) >= mRegistry.mSprites.size()) {
        return nullptr;
    }
    mRegistry.PrepareForDraw(id);
    const gfxGuiSpriteDesc& desc = mRegistry.mSprites[size_t(id)].mDesc;
    return desc.mTexture ? &desc : nullptr;
}

GVec2<float> CHUD::ScreenPoint(float x, float y) const {
    return GVec2<float>(mScreenCenter.x + mScreenCenter.x * x, mScreenCenter.y - mScreenCenter.y * y);
}

bool CHUD::DrawnBoxes(std::vector<TElementBox>& boxes) const {
    boxes.clear();
    const gfx::CGuiSpriteBatchObj* batch = mSpriteBatch.Get();
    const size_t drawn = batch != nullptr ? batch->GetDrawList().size() : 0;
    if (drawn != mSpriteElements.size()) return false;
    int32_t at[eElementCount];
    std::fill(at, at + eElementCount, -1);
    const std::vector<gfx::CGuiSprite::TVertex>& vertices = drawn > 0 ? batch->GetVertices()
                                                                      : std::vector<gfx::CGuiSprite::TVertex>();
    for (size_t i = 0; i < drawn; ++i) {
        const uint32_t first = batch->GetDrawList()[i]->GetFirstVertex();
        if (mSpriteElements[i] >= eElementCount || size_t(first) + 4 > vertices.size()) continue;
        bool shown = false;
        GVec4<float> box(vertices[first].mPosition.x, vertices[first].mPosition.y, vertices[first].mPosition.x,
                         vertices[first].mPosition.y);
        for (uint32_t c = 0; c < 4; ++c) {
            const gfx::CGuiSprite::TVertex& v = vertices[first + c];
            shown = shown || v.mColor[3] != 0;
            box = GVec4<float>(std::min(box.x, v.mPosition.x), std::min(box.y, v.mPosition.y),
                               std::max(box.z, v.mPosition.x), std::max(box.w, v.mPosition.y));
        }
        if (!shown || !(box.z > box.x) || !(box.w > box.y)) continue;
        int32_t& index = at[mSpriteElements[i]];
        if (index < 0) {
            index = int32_t(boxes.size());
            boxes.push_back(TElementBox{EElement(mSpriteElements[i]), box});
        } else {
            GVec4<float>& u = boxes[size_t(index)].mBox;
            u = GVec4<float>(std::min(u.x, box.x), std::min(u.y, box.y), std::max(u.z, box.z), std::max(u.w, box.w));
        }
    }
    return true;
}

void CHUD::ClearBatches() {
    mSpriteBatch.Clear();
    mSpriteElements.clear();
    mSpriteBatch.SetMode(gfxGuiSpriteBatchObj::eBlendAlpha, false);
}

void CHUD::WarmUp() {
    ClearBatches();
    // Plain white and tinted take different looks of the GUI shader, as does
    // a flat rect.
    const GVec4<float> tint(0.5f, 0.75f, 1.0f, 0.5f);
    for (int32_t id = 0; id < int32_t(mRegistry.mSprites.size()); ++id) {
        DrawSprite(mScreenCenter, id, eAlignLeft, kWhite, 0.0f, 1.0f);
        DrawSprite(mScreenCenter, id, eAlignLeft, tint, 0.0f, 1.0f);
    }
    DrawRect(mScreenCenter.x, mScreenCenter.y, 8.0f, 8.0f, tint);
}

bool CHUD::DrawSprite(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float width, float height,
                      EAlign align, const GVec4<float>& colour, float angle) {
    // A description without a size cannot be stretched.
    if (!(desc.mWidth > 0.0f) || !(desc.mHeight > 0.0f)) {
        return false;
    }
    GVec2<float> at = position;
    if (align == eAlignRight) {
        at.x -= width;
    }
    return AddBatchSprite(at, desc, angle, colour,
                          GVec2<float>(width / desc.mWidth, height * mSpriteScaleY / desc.mHeight));
}

void CHUD::DrawSprite(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, EAlign align,
                      const GVec4<float>& colour, float angle, float scale) {
    GVec2<float> at = position;
    if (align == eAlignRight) {
        at.x -= desc.mWidth;
    }
    AddBatchSprite(at, desc, angle, colour, GVec2<float>(scale, scale * mSpriteScaleY));
}

void CHUD::DrawSprite(const GVec2<float>& position, int32_t id, float width, float height, EAlign align,
                      const GVec4<float>& colour, float angle) {
    if (const gfxGuiSpriteDesc* desc = ReadySprite(id)) {
        DrawSprite(position, *desc, width, height, align, colour, angle);
    }
}

void CHUD::DrawSprite(const GVec2<float>& position, int32_t id, EAlign align, const GVec4<float>& colour,
                      float angle, float scale) {
    if (const gfxGuiSpriteDesc* desc = ReadySprite(id)) {
        DrawSprite(position, *desc, align, colour, angle, scale);
    }
}

bool CHUD::DrawRect(float x, float y, float width, float height, const GVec4<float>& colour) {
    // The white texel stretched over the rect, in its colour alone: a full
    // view of fade is no full view of sampling.
    const gfxGuiSpriteDesc white(mWhiteTexture);
    if (!(white.mWidth > 0.0f) || !(white.mHeight > 0.0f)) {
        return false;
    }
    return AddBatchSprite(GVec2<float>(x, y), white, 0.0f, colour,
                          GVec2<float>(width / white.mWidth, height / white.mHeight), true);
}

void CHUD::DrawMessageBox(const GVec2<float>& p, const GVec2<float>& s, const GVec4<float>& border,
                          const GVec4<float>& fill) {
    DrawFramedBox([this](float x, float y, float w, float h, const GVec4<float>& c) { DrawRect(x, y, w, h, c); },
                  p, s, border, fill);
}

float CHUD::PrintNumber(int32_t font, const GVec2<float>& position, int32_t value, const GVec4<float>& colour,
                        EAlign align, int32_t digits) {
    if (value < 0 || font < 0 || font > 1) {
        return -1.0f;
    }
    PrintDecimal(mNumberText, value, FieldWidth(digits));
    float x = position.x;
    if (align == eAlignRight) {
        x -= float(NumberWidth(font, value, digits));
    }
    for (const char* c = mNumberText; *c != '\0'; ++c) {
        const int d = *c - '0';
        AddBatchSprite(GVec2<float>(x, position.y), mDigits[font][d], 0.0f, colour, GVec2<float>(1.0f, 1.0f));
        x += Layout().digitMetrics[font][d][1];
    }
    return x - position.x;
}

int32_t CHUD::NumberWidth(int32_t font, int32_t value, int32_t digits) {
    if (value < 0 || font < 0 || font > 1) {
        return 0;
    }
    PrintDecimal(mNumberWidthText, value, FieldWidth(digits));
    int32_t width = 0;
    for (const char* c = mNumberWidthText; *c != '\0'; ++c) {
        width += int32_t(Layout().digitMetrics[font][*c - '0'][1]);
    }
    return width;
}

void CHUD::PrintRealNumber(int32_t font, const GVec2<float>& position, float value, const GVec4<float>& colour,
                           EAlign align, int32_t digits, int32_t decimals) {
    // Negative and non-finite values print nothing, like negative whole numbers.
    if (!(value >= 0.0f) || value > 2147483520.0f) {
        return;
    }
    const int32_t whole = int32_t(value);
    float x = position.x + PrintNumber(font, position, whole, colour, align, digits);
    if (align == eAlignRight) {
        x -= mDecimalPoint.mWidth;
    }
    AddBatchSprite(GVec2<float>(x, position.y + Layout().decimalPointDy), mDecimalPoint, 0.0f, colour,
                   GVec2<float>(1.0f, mSpriteScaleY));
    const int32_t places = FieldWidth(decimals) > 9 ? 9 : FieldWidth(decimals);
    float power = 1.0f;
    for (int32_t i = 0; i < places; ++i) {
        power *= 10.0f;
    }
    const int32_t fraction = int32_t((value - float(whole)) * power);
    PrintNumber(font, GVec2<float>(x + Layout().fractionDx, position.y), fraction, colour, eAlignLeft, places);
}

void CHUD::RenderArrow(float seconds) {
    mCompassArrow.mCamera = mMarkers.GetCamera();
    const GVec3<float> up(0.0f, 0.0f, 1.0f);
    if (!mMarkers.mObjectiveMarkers.empty()) {
        mCompassArrow.SetEnabled(true);
        if (mArrowVisible) NoteDrawn(eDisplayCompassArrow);
        mCompassArrow.SetDestinationPoint(mMarkers.mObjectiveMarkers.front().mPosition);
        mCompassArrow.mFadeTarget = mArrowVisible ? 1.0f : 0.0f;
        mCompassArrow.Update(seconds, up, true);
    } else {
        mCompassArrow.mFadeTarget = 0.0f;
        mCompassArrow.Update(seconds * 2.0f, up, false);
    }
}

// ---------------------------------------------------------------- painter

void CHUD::TPainter::Drawing(EElement element) { mHud.Drawing(element); }
void CHUD::TPainter::NoteDrawn(EDisplay display) { mHud.NoteDrawn(display); }
bool CHUD::TPainter::AddSprite(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float angle,
                               const GVec4<float>& colour, const GVec2<float>& scale) {
    return mHud.AddBatchSprite(position, desc, angle, colour, scale);
}
void CHUD::TPainter::DrawSprite(const GVec2<float>& position, int32_t id, EAlign align, const GVec4<float>& colour,
                                float angle, float scale) {
    mHud.DrawSprite(position, id, align, colour, angle, scale);
}
bool CHUD::TPainter::DrawStretched(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float width,
                                   float height, EAlign align, const GVec4<float>& colour, float angle) {
    return mHud.DrawSprite(position, desc, width, height, align, colour, angle);
}
void CHUD::TPainter::DrawStretched(const GVec2<float>& position, int32_t id, float width, float height, EAlign align,
                                   const GVec4<float>& colour, float angle) {
    mHud.DrawSprite(position, id, width, height, align, colour, angle);
}
bool CHUD::TPainter::DrawRect(float x, float y, float width, float height, const GVec4<float>& colour) {
    return mHud.DrawRect(x, y, width, height, colour);
}
void CHUD::TPainter::DrawMessageBox(const GVec2<float>& position, const GVec2<float>& size,
                                    const GVec4<float>& border, const GVec4<float>& fill) {
    mHud.DrawMessageBox(position, size, border, fill);
}
float CHUD::TPainter::PrintNumber(int32_t font, const GVec2<float>& position, int32_t value,
                                  const GVec4<float>& colour, EAlign align, int32_t digits) {
    return mHud.PrintNumber(font, position, value, colour, align, digits);
}
const gfxGuiSpriteDesc* CHUD::TPainter::ReadySprite(int32_t id) { return mHud.ReadySprite(id); }
const gfxGuiSpriteDesc& CHUD::TPainter::FontPoint(int32_t font) const { return mHud.mFontPoints[font]; }
gfxGuiSpriteDesc CHUD::TPainter::White() const { return gfxGuiSpriteDesc(mHud.mWhiteTexture); }
GVec2<float> CHUD::TPainter::ScreenPoint(float x, float y) const { return mHud.ScreenPoint(x, y); }
const GVec2<float>& CHUD::TPainter::ScreenCenter() const { return mHud.mScreenCenter; }
float CHUD::TPainter::ScreenWidth() const { return mHud.mScreenWidth; }
float CHUD::TPainter::ScreenHeight() const { return mHud.mScreenHeight; }
float CHUD::TPainter::SpriteScaleY() const { return mHud.mSpriteScaleY; }
const THUDLayout& CHUD::TPainter::Layout() const { return mHud.Layout(); }
GVec2<float> CHUD::TPainter::ControlPoint(int32_t entry) const {
    return LayoutPoint(mHud.mControls.mLayoutPos[entry]);
}
float CHUD::TPainter::ControlScale(int32_t entry) const { return mHud.mControls.mLayoutScale[entry]; }
bool CHUD::TPainter::LeftHanded() const { return mHud.mControls.mLeftHanded; }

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
    const float W = mScreenWidth, H = mScreenHeight;

    // 2. Smoothing.
    mCrosshair.Ease(*mPlayer, s);
    const float m = Clamp01(float(dt) * 0.0075075077f);
    mIcons.mAmmoDrawOffsetShown = mIcons.mAmmoDrawOffsetShown * (1.0f - m) + mIcons.mAmmoDrawOffset * m;

    // 3. A fresh batch.
    ClearBatches();

    // 4. Corners.
    Drawing(eElementCorners);
    const GVec2<float> corners[4] = {GVec2<float>(0.0f, 0.0f), GVec2<float>(W + 1.0f, 0.0f), GVec2<float>(0.0f, H),
                                     GVec2<float>(W + 1.0f, H)};
    const float cornerAngles[4] = {0.0f, kPi / 2.0f, 3.0f * kPi / 2.0f, kPi};
    for (int i = 0; i < 4; ++i) {
        DrawSprite(corners[i], 12, eAlignLeft, kWhite, cornerAngles[i], 1.0f);
    }

    // 5. The weapon's full-screen sight.
    if (mPlayer->mAimOverlaySprite >= 0) {
        NoteDrawn(eDisplayAimOverlay);
        Drawing(eElementAimOverlay);
        DrawSprite(GVec2<float>(0.0f, 0.0f), mPlayer->mAimOverlaySprite, W, H / mSpriteScaleY, eAlignLeft, kWhite, 0.0f);
    }

    // 6. The game layers.
    if (!hideGameLayers) {
        // 7. Scope.
        if (!mHideControls && mIcons.mScopeState != 0) {
            NoteDrawn(eDisplayScope);
            Drawing(eElementScope);
            CHUDCrosshair::RenderScope(mPainter, mIcons);
        }
        // 8. Hit marker: shown in the frame its time runs out.
        if (mMarkers.mHitMarkerTime > 0.0f) {
            mMarkers.mHitMarkerTime -= s;
            NoteDrawn(eDisplayHitMarker);
            Drawing(eElementHitMarker);
            DrawSprite(mScreenCenter, 39, eAlignLeft, kWhite, 0.0f, 1.0f);
        }
        // 9. Air strike and name tags.
        if (mIcons.mAirStrikeAlpha > 0.0f && !mHideControls) {
            NoteDrawn(eDisplayAirStrike);
            Drawing(eElementAirStrike);
            CHUDPanels::RenderAirStrike(mPainter, *mPlayer, mIcons);
        }
        if (mMultiplayer) {
            Drawing(eElementNameTags);
            mMatch.RenderNames(mPainter, mMarkers.GetCamera());
        }
        // 10. Crosshair.
        mCrosshair.Follow(*mPlayer, dt);
        if (!mHideControls) {
            Drawing(eElementCrosshair);
            mCrosshair.Render(mPainter, *mPlayer);
        }
        // 11. Red flash.
        if (mMarkers.mDamageLevel > 0.0f) {
            NoteDrawn(eDisplayDamageFlash);
            Drawing(eElementDamageFlash);
            const GVec4<float> red(1.0f, 1.0f, 1.0f, Clamp01(mMarkers.mDamageLevel));
            for (int i = 0; i < 4; ++i) {
                DrawSprite(corners[i], 35, eAlignLeft, red, cornerAngles[i], 1.0f);
            }
            mMarkers.mDamageLevel += mMarkers.mDamageLevel * -0.004f * float(dt);
            if (mMarkers.mDamageLevel <= 0.000001f) {
                mMarkers.mDamageLevel = 0.0f;
            }
        }
        // 12. Blood.
        const float k = CSingleton<TGameParams>::Get().mShowBloodFraction;
        if (mPlayer->mPlayerDamage > k && !mMarkers.mHitInVehicle) {
            const float a = k < 1.0f ? Clamp01(2.0f * (mPlayer->mPlayerDamage - k) / (1.0f - k)) : 1.0f;
            NoteDrawn(eDisplayBlood);
            Drawing(eElementBlood);
            for (int i = 0; i < 4; ++i) {
                DrawSprite(corners[i], 36, eAlignLeft, GVec4<float>(1.0f, 1.0f, 1.0f, a), cornerAngles[i],
                           Layout().bloodScale);
            }
        }
        // 13. Warnings, countdown, checkpoint, damage marks.
        RenderDeathZone();
        if (mCountdownTicks >= 0) {
            NoteDrawn(eDisplayCountdown);
            Drawing(eElementCountdown);
            RenderCountdown();
        }
        if (mIcons.mCheckPointTicks != 0) {
            NoteDrawn(eDisplayCheckPoint);
            Drawing(eElementCheckPoint);
            mIcons.RenderCheckPoint(mPainter);
        }
        if (!mMarkers.mDamageMarks.empty()) {
            Drawing(eElementDamageMarks);
            mMarkers.RenderDamageMarks(mPainter);
        }
        // 14. Action buttons and touch controls.
        if (!mHideControls) {
            if (mIcons.mTankIconVisible) {
                Drawing(eElementTankPosition);
                CHUDPanels::RenderTankPosition(mPainter, *mPlayer, mMarkers.GetCamera(), mMessages.ListsRadioLine());
            }
            mIcons.RenderPickup(mPainter, *mPlayer, mPlayerInput);
            mIcons.RenderCrouch(mPainter, s);
            mIcons.RenderVehicleButtons(mPainter);
            if (mIcons.mAllyIcon.mTexture) {
                Drawing(eElementAllyHealth);
                CHUDPanels::RenderAllyHealth(mPainter, mIcons);
            }
            if (mIcons.mVehicleHealthVisible) {
                NoteDrawn(eDisplayVehicleHealth);
                Drawing(eElementVehicleHealth);
                CHUDPanels::RenderVehicleHealth(mPainter, *mPlayer, mIcons);
            }
            Drawing(eElementKnifeButton);
            mIcons.RenderKnife(mPainter, s);
            mControls.Render(mPainter, *mPlayer, mPlayerInput, mIcons.mKnifeAlpha);
        }
        if (mControls.mFireGlowFrames > 0) {
            --mControls.mFireGlowFrames;
        }
        // 15. Aim button, ammunition, world markers.
        if (!mHideControls) {
            if (mPlayer->mAimVisible) {
                mIcons.RenderAim(mPainter, s);
            }
            mPanels.RenderAmmo(mPainter, *mPlayer, mIcons, mPlayerInput);
            if (mFade.mBarsHeight <= 0.0f) {
                Drawing(eElementObjectiveMarkers);
                mMarkers.RenderObjectiveMarkers(mPainter);
            }
            Drawing(eElementGrenadeMarkers);
            mMarkers.RenderGrenadeMarkers(mPainter, mPlayerInput, dt > 0 ? uint32_t(dt) : 0u);
        }
        // 16. Area highlights.
        mIcons.RenderHighlights(mPainter);
    }

    // 17. Letterbox bars, else the compass arrow.
    if (mFade.mBarsHeight > 0.0f) {
        const float full = mFade.mBarsFull > 0.0f ? mFade.mBarsFull : mFade.mBarsHeight;
        const GVec4<float> black(0.0f, 0.0f, 0.0f, mFade.mBarsHeight / full);
        NoteDrawn(eDisplayCutsceneBars);
        Drawing(eElementCutsceneBars);
        DrawRect(0.0f, 0.0f, W, mFade.mBarsHeight, black);
        DrawRect(0.0f, H - mFade.mBarsHeight, W, mFade.mBarsHeight, black);
        mCompassArrow.SetEnabled(false);
    } else if (hideGameLayers) {
        mCompassArrow.SetEnabled(false);
    } else {
        RenderArrow(s);
    }
    // 18. Their animation.
    mFade.UpdateCutsceneBars();
    // 19. Messages.
    if (!hideGameLayers) {
        RenderMessages();
    }
    // 20. The fade: a paused level outside a cutscene freezes it.
    if (mFade.mFadeActive && !(hideGameLayers && !inCutscene)) {
        mFade.FadeScreen(float(dt));
    }
    mFade.mViewCovered = false;
    if (mFade.mFadeAlpha > 0.0f) {
        NoteDrawn(eDisplayFade);
        Drawing(eElementFade);
        mFade.mViewCovered =
            DrawRect(0.0f, 0.0f, W, H, Rgba(mFade.FadeColor(), mFade.mFadeAlpha)) && mFade.mFadeAlpha >= 1.0f;
    }
    // 21. Pause button.
    mIcons.RenderPause(mPainter);
    // 22. The match panel.
    if (mMultiplayer) {
        NoteDrawn(eDisplayMPPanel);
        Drawing(eElementMatchPanel);
        mMatch.RenderPanel(mPainter);
    }
    // 23.
    mHiddenLastFrame = hideGameLayers;
}

void CHUD::RenderCountdown() {
    const int32_t y = ReferenceHeight() * Layout().countdownY / 320;
    PrintRealNumber(0, GVec2<float>(Layout().countdownX, float(y)),
                    float(mCountdownTicks) / float(TICKS_PER_SECOND), kWhite, eAlignLeft, 2, 2);
}

void CHUD::RenderMessages() {
    const bool skip = mMessages.Render(mPainter);
    mMatch.RenderKillFeed(mPainter);
    if (skip) {
        mMessages.RenderSkipButton(mPainter);
    }
}

void CHUD::RenderDeathZone() {
    const THUDTextSprite* text = nullptr;
    float alpha = 0.0f;
    if (mPlayer->mDeathZoneValue == -1.0f) {
        if (mDeathZoneLevel <= 0.0f) {
            return;
        }
        mDeathZoneLevel -= 0.1f;
        if (mDeathZoneLevel <= 0.0f) {
            mDeathZoneLevel = 0.0f;
            return;
        }
    } else {
        const float before = mDeathZoneLevel;
        mDeathZoneLevel = std::min(mDeathZoneLevel + 0.1f, 1.0f);
        if (mPlayer->mDeathZoneValue < 0.4f) {
            mDeathZoneBlink.Start();
            text = &mTexts.mDeathZoneDanger;
            alpha = mDeathZoneBlink.mAlpha;
        } else {
            text = &mTexts.mDeathZoneWarning;
            alpha = before;
        }
    }
    NoteDrawn(eDisplayDeathZone);
    Drawing(eElementDeathZone);
    DrawSprite(GVec2<float>(0.0f, 0.0f), 40, mScreenWidth, mScreenHeight / mSpriteScaleY, eAlignLeft,
               GVec4<float>(0.0f, 0.0f, 0.0f, mDeathZoneLevel), 0.0f);
    if (text != nullptr && text->mDesc.mTexture) {
        Drawing(eElementDeathZoneText);
        AddBatchSprite(GVec2<float>(mScreenCenter.x - text->mDesc.mWidth / 2.0f,
                                    Layout().deathZoneTextY - text->mDesc.mHeight / 2.0f),
                       text->mDesc, 0.0f, GVec4<float>(1.0f, 1.0f, 1.0f, alpha), GVec2<float>(1.0f, mSpriteScaleY));
    }
}

}  // namespace GR4
}  // namespace vdl
