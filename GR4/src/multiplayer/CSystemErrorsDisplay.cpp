/*
 * Keeps one timed message sprite that slides up from the bottom edge of the screen and back down.
 * ShowSystemError stores the translated text as a sprite and restarts the counter, Update turns
 * the counter into a vertical position, and Render puts the sprite into the overlay batch. The
 * three share mVisible, mCounter and mY, so a message needs no other bookkeeping. SetContext ties
 * the batch to a GUI context, and End releases it before the object frees itself.
 */
#include "multiplayer/CSystemErrorsDisplay.h"
#include "ids/GIDs.h"

#include <cstdio>

#include "core/CGameEngine.h"
#include "VdlExt/game/GameGlobals.h"
#include "gui/CContext.h"
#include "gui/CStateManager.h"
#include "gui/CTextProvider.h"
#include "gui/CTranslate.h"
#include "krt/mem/Mem.h"
#include "sal/display/ReferenceResolution.h"

namespace vdl {
namespace GR4 {

const uint32_t CSystemErrorsDisplay::ERROR_DISPLAY_TICKS = uint32_t(TICKS_PER_SECOND * 10);
const uint32_t CSystemErrorsDisplay::ERROR_ANIMATION_TICKS = uint32_t(TICKS_PER_SECOND);
namespace {

const gui::IGameModule::TStr& DisplayName() {
    // Find and GetModuleName both take the name from here, so the lookup cannot drift from the
    // registration.
    static const TGID name("SystemErrorsDisplay");
    return name;
}

}  // namespace

CSystemErrorsDisplay::CSystemErrorsDisplay(gui::CContext* context) {
    if (context == nullptr && CGameEngine::Existing() != nullptr) {
        context = CGameEngine::Existing()->mGuiContext;
    }
    SetContext(context);
}

CSystemErrorsDisplay::~CSystemErrorsDisplay() = default;

CSystemErrorsDisplay* CSystemErrorsDisplay::Find(const gui::CStateManager* states) {
    // Only this class registers a module of that name.
    return states != nullptr ? static_cast<CSystemErrorsDisplay*>(states->FindModule(DisplayName())) : nullptr;
}

void CSystemErrorsDisplay::ShowMatchError(const char* key) { ShowSystemError(TStr(key)); }

void CSystemErrorsDisplay::SetContext(gui::CContext* context) {
    mContext = context;
    mBatch.Attach(context, "SystemErrors", "GR4_SystemErrors");
}

void CSystemErrorsDisplay::ShowSystemError(const TStr& key) {
    std::printf("GR4: system error: %s\n", key.GetText());
    const int32_t height = GuiScreenHeight();
    mVisible = true;
    mCounter = 0;
    mY = float(height);
    if (mContext == nullptr || mContext->mTextProvider == nullptr) {
        return;
    }
    gui::CTranslate* translate = CGameEngine::Existing() != nullptr ? CGameEngine::Existing()->mTranslate
                                                                       : nullptr;
    const char* text = translate != nullptr ? translate->Translate(key) : key.GetText();
    // The box is 30/320 of the screen height, 60 pixels on a height of 640. The product comes
    // first because 30 / 320 alone is 0 in integers.
    const GVec2<int> box(GuiScreenWidth(), height * 30 / 320);
    mTextSprite = mContext->mTextProvider->CreateTextGen(text, box, gui::eTextAlignCenter, gui::eTextEffectStroke, nullptr)
                      .CreateSprite(mContext, false);
}

void CSystemErrorsDisplay::Update(uint32_t) {
    if (!mVisible) {
        return;
    }
    ++mCounter;
    if (mCounter >= ERROR_DISPLAY_TICKS) {
        mVisible = false;
    }
    float f = 1.0f;
    if (mCounter < ERROR_ANIMATION_TICKS) {
        f = float(mCounter) / float(ERROR_ANIMATION_TICKS);
    } else if (mCounter >= ERROR_DISPLAY_TICKS - ERROR_ANIMATION_TICKS) {
        // The same ramp runs backwards at the end: with 300 display and 30 animation ticks, tick
        // 285 gives 15 / 30 = 0.5. Tick 300 gives 0, so the update that hides the message also
        // leaves it below the edge.
        f = float(int32_t(ERROR_DISPLAY_TICKS) - int32_t(mCounter)) / float(ERROR_ANIMATION_TICKS);
    }
    const float screen = float(GuiScreenHeight());
    const float eased = f * f;
    // At eased 0 the sprite's top lies on the bottom edge; at 1 its bottom lies at 93.75% of the
    // height, 300 of 320.
    mY = eased * (0.9375f * screen - mTextSprite.mHeight) + (1.0f - eased) * screen;
}

void CSystemErrorsDisplay::Render() {
    // The batch is refilled on each call, so clearing mVisible is enough to make the message
    // disappear.
    mBatch.Clear();
    if (mVisible) {
        mBatch.Add(GVec2<float>(0.0f, mY), mTextSprite, GVec2<float>(1.0f, 1.0f), GVec4<float>(1.0f, 1.0f, 1.0f, 1.0f),
                   0.0f);
    }
}

void CSystemErrorsDisplay::End() {
    SetContext(nullptr);
    // The destructor is called by hand because the memory goes back through krt::mem::Free; no
    // member may be touched afterwards.
    this->~CSystemErrorsDisplay();
    krt::mem::Free(this);
}

const gui::IGameModule::TStr& CSystemErrorsDisplay::GetModuleName() { return DisplayName(); }

}  // namespace GR4
}  // namespace vdl
