/*
 * Lists the rectangles of what the current frame shows, gathered from three independent places:
 * the HUD's sprite batch, the notices that slide over the picture, and the controls of the GUI's
 * layouts. CollectFrameLayout runs the three collectors in that order and each appends to the same
 * list, tagging its boxes with their source. The HUD's and the invitation's boxes come from what
 * their batches hold, while the achievement's are computed from its positions and sizes. Only the
 * HUD part can fail, and the other two are still collected then.
 */
#include "frontend/FrameLayout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/CSingleton.h"
#include "frontend/CEngine.h"
#include "scene/CHUD.h"
#include "game/CAchievementsDisplay.h"
#include "gfx/CGuiSpriteBatchObj.h"
#include "gui/CControl.h"
#include "gui/CGuiSystem.h"
#include "gui/CLayout.h"
#include "gui/CStateManager.h"
#include "multiplayer/CInvitationDisplay.h"

namespace vdl {
namespace GR4 {

namespace {

// `into` must already hold a real box: growing a zero one would pull the origin into the result.
void Grow(TDrawnBox& into, const TDrawnBox& box) {
    into.mLeft = std::min(into.mLeft, box.mLeft);
    into.mTop = std::min(into.mTop, box.mTop);
    into.mRight = std::max(into.mRight, box.mRight);
    into.mBottom = std::max(into.mBottom, box.mBottom);
}

// Takes edges, not sizes; callers that have a width and height add them to the position first.
TDrawnBox Box(TDrawnBox::ESource source, const char* name, const char* kind, float left, float top, float right,
              float bottom) {
    TDrawnBox box;
    box.mSource = source;
    box.mName = name;
    box.mKind = kind;
    box.mLeft = left;
    box.mTop = top;
    box.mRight = right;
    box.mBottom = bottom;
    return box;
}

// One box per element, in the order the elements were first drawn.
bool HudBoxes(const CHUD& hud, std::vector<TDrawnBox>& boxes, std::string& error) {
    std::vector<CHUDBatch::TElementBox> drawn;
    // The batch refuses when its sprites cannot be matched to elements; the two counts go into the
    // error text and no HUD box is added.
    if (!hud.Batch().DrawnBoxes(drawn)) {
        char text[120];
        const gfx::CGuiSpriteBatchObj* batch = hud.Batch().mSpriteBatch.Get();
        std::snprintf(text, sizeof text, "the HUD's batch holds %zu sprites, its element record %zu",
                      batch != nullptr ? batch->GetDrawList().size() : size_t(0), hud.Batch().SpriteElements().size());
        error = text;
        return false;
    }
    for (const CHUDBatch::TElementBox& element : drawn) {
        const GVec4<float>& b = element.mBox;
        boxes.push_back(Box(TDrawnBox::eHud, CHUDBatch::GetElementName(element.mElement), "", b.x, b.y, b.z, b.w));
    }
    GVec4<float> arrow;
    // The arrow gets a box of its own after the elements, and is asked for only when the HUD drew
    // something.
    if (!drawn.empty() && hud.mCompass.Box(hud.Batch(), arrow)) {
        boxes.push_back(Box(TDrawnBox::eHud, "compass_arrow", "", arrow.x, arrow.y, arrow.z, arrow.w));
    }
    return true;
}

void NoticeBoxes(const CEngine& engine, std::vector<TDrawnBox>& boxes) {
    gui::IGameModule* module = engine.mStateManager != nullptr
                                   ? engine.mStateManager->FindModule(gui::CStateManager::TStr("AchievementsDisplay"))
                                   : nullptr;
    // The cast gives null for a null module as well as for one of another class, so a missing
    // state manager needs no separate test.
    if (const auto* achievements = dynamic_cast<const CAchievementsDisplay*>(module)) {
        if (achievements->IsUp()) {
            // Any state other than eShowing counts as moving, so its box holds for this frame
            // only.
            const char* kind = achievements->GetCurrent().mState == CAchievementsDisplay::eShowing ? "" : "moving";
            const gfxGuiSpriteDesc& icon = achievements->GetCurrent().mIcon;
            const GVec2<float> iconAt = achievements->IconPositionNow(), boxAt = achievements->BoxPositionNow();
            const GVec2<int>& size = achievements->GetBoxSize();
            boxes.push_back(Box(TDrawnBox::eNotice, "achievement_icon", kind, iconAt.x, iconAt.y,
                                iconAt.x + icon.mWidth, iconAt.y + icon.mHeight));
            // A box at (100, 20) of size 300 by 80 is listed as 100, 20, 400, 100.
            boxes.push_back(Box(TDrawnBox::eNotice, "achievement_box", kind, boxAt.x, boxAt.y,
                                boxAt.x + float(size.x), boxAt.y + float(size.y)));
        }
    }
    if (CInvitationDisplay* invitation = CInvitationDisplay::sInstance) {
        const gfx::CGuiSpriteBatchObj* batch = invitation->GetBatch().Get();
        const bool moving = invitation->GetState() == CInvitationDisplay::eSlidingIn ||
                            invitation->GetState() == CInvitationDisplay::eSlidingOut;
        // The zero edges are placeholders until the first visible corner replaces them; `any`
        // tells whether that has happened.
        TDrawnBox notice = Box(TDrawnBox::eNotice, "invitation", moving ? "moving" : "", 0.0f, 0.0f, 0.0f, 0.0f);
        bool any = false;
        const std::vector<gfx::CGuiSprite::TVertex>* vertices = batch != nullptr ? &batch->GetVertices() : nullptr;
        // `vertices` is null exactly when the batch is, and it is tested first, so the batch is
        // not dereferenced without one.
        for (size_t i = 0; vertices != nullptr && i < batch->GetDrawList().size(); ++i) {
            const uint32_t first = batch->GetDrawList()[i]->GetFirstVertex();
            // Each sprite has four consecutive vertices, taken all or not at all: with first = 8,
            // a list of 12 is enough, while one of 11 skips the sprite.
            for (uint32_t c = 0; c < 4 && size_t(first) + 4 <= vertices->size(); ++c) {
                const gfx::CGuiSprite::TVertex& v = (*vertices)[first + c];
                // Corners with a zero fourth colour component do not count, so a fully faded
                // sprite does not widen the box.
                if (v.mColor[3] == 0) continue;
                const TDrawnBox corner = Box(TDrawnBox::eNotice, "", "", v.mPosition.x, v.mPosition.y, v.mPosition.x,
                                             v.mPosition.y);
                if (any) {
                    Grow(notice, corner);
                } else {
                    // The first corner is copied, not grown into: for a notice starting at (200,
                    // 50), growing would leave the left and top edges at 0.
                    notice.mLeft = corner.mLeft, notice.mTop = corner.mTop;
                    notice.mRight = corner.mRight, notice.mBottom = corner.mBottom;
                    any = true;
                }
            }
        }
        // A notice with no visible corner, or without width or height, is left out.
        if (any && notice.mRight > notice.mLeft && notice.mBottom > notice.mTop) boxes.push_back(notice);
    }
}

void ScreenBoxes(const gui::CGuiSystem& system, std::vector<TDrawnBox>& boxes) {
    std::vector<gui::CGuiSystem::TShownControl> shown;
    system.GetShownControls(shown);
    for (const gui::CGuiSystem::TShownControl& item : shown) {
        const char* kind = item.mControl->GetClassName();
        // Focus is tested before the class, so a focusable text label is a "button"; a control
        // that is neither keeps its class name as kind.
        if (item.mControl->IsFocusable()) {
            kind = "button";
        } else if (std::strcmp(kind, "CTextLabel") == 0) {
            kind = "text";
        }
        const char* file = item.mLayout->mFile.GetFullNameNoCopy();
        const gui::CControl::TStrId name = item.mControl->GetName();
        // The name is the layout's file, a slash and the control's name, with "-" for an unnamed
        // control; unnamed controls of one layout therefore share a name.
        const std::string full = std::string(file != nullptr ? file : "") + "/" +
                                 (name.IsEmpty() ? std::string("-") : std::string(name.GetText()));
        boxes.push_back(Box(TDrawnBox::eScreen, full.c_str(), kind, item.mMin.x, item.mMin.y, item.mMax.x, item.mMax.y));
    }
}

}  // namespace

// `error` is written only when the result is false and is not cleared otherwise, so the caller
// must go by the result. Without a HUD the result is true.
bool CollectFrameLayout(const CEngine& engine, std::vector<TDrawnBox>& boxes, std::string& error) {
    boxes.clear();
    bool matched = true;
    if (const CHUD* hud = engine.GetHud()) {
        matched = HudBoxes(*hud, boxes, error);
    }
    NoticeBoxes(engine, boxes);
    if (engine.mGuiSystem != nullptr) ScreenBoxes(*engine.mGuiSystem, boxes);
    return matched;
}

}  // namespace GR4
}  // namespace vdl
