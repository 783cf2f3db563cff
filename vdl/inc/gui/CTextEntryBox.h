// The text entry box: a translucent white box showing one line of text in
// black. A tap opens the platform's text field over it through the text input
// bridge; while the field is open the layout is shifted by "offset_on_active"
// and every tick copies the field's text. The text is published in "text"
// (so a bound game-data value receives it) and "nonempty" tells whether it
// holds anything but spaces. OK and the left soft key raise "Done".
//
// In "password" mode the box shows one '*' per byte, and the game-data value
// bound to "text" is marked secret with its provider (kept in memory only).
#pragma once

#include <cstdint>
#include <string>

#include "gal/galHandles.h"
#include "gfx/gfxGuiSpriteBatchObj.h"
#include "gui/CControl.h"
#include "gui/CTextInput.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace gui {

class CTextEntryBox : public CControl {
public:
    enum EEntryProperty : uint32_t {
        PROP_TEXT = 13,
        PROP_MAXCHARS,
        PROP_QUERY,
        PROP_OFFSET_ON_ACTIVE,
        PROP_BORDERSIZE,
        PROP_MODE,
        PROP_NONEMPTY,
        PROP_ENTRY_COUNT,
    };
    // Height of the box the text is generated in, and the generated width.
    static constexpr int32_t kTextBoxHeight = 32;
    static constexpr int32_t kTextBoxWidth = 512;

    CTextEntryBox();
    // Ends an open query before the bridge goes.
    ~CTextEntryBox() override;

    const char* GetClassName() const override { return "CTextEntryBox"; }
    bool Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) override;
    void RegisterProperties() override;
    void DefaultValues() override;
    void Redraw(CCanvas* canvas) override;
    void OnTick() override;
    bool OnKeyPress(EKeyCode key) override;
    bool OnKeyRelease(EKeyCode key) override;
    bool OnChar(uint32_t character) override;
    bool OnMouseClick(int32_t x, int32_t y) override;

    const CTextInput& GetInput() const { return mInput; }
    CTextInput& GetInput() { return mInput; }
    const std::string& GetCurrentText() const { return mCurrentText; }
    uint32_t GetMaxLength() const { return mMaxLength; }
    int32_t GetCursorIndex() const { return mCursorIndex; }
    const GVec2<int>& GetCursorPosition() const { return mCursorPosition; }
    bool IsQueryOpen() const { return mQueryOpen; }
    bool IsCursorShown() const { return mCursorShown; }
    const gfxGuiSpriteDesc& GetTextSprite() const { return mSprite; }
    uint32_t GetGenerationCount() const { return mGenerations; }

private:
    bool IsPasswordMode() const;
    // Tells the provider of a bound "text" that its value is secret.
    void ProtectBoundText();
    // The text as shown: itself, or one '*' per byte in password mode.
    std::string Displayed(const std::string& text) const;

    CTextInput mInput;
    galTexture mTexture;
    gfxGuiSpriteDesc mSprite;
    int32_t mCursorIndex = 0;
    uint32_t mMaxLength = 0;
    GVec2<int> mCursorPosition{0, 0};
    int32_t mBlinkStart = 0;
    bool mCursorShown = true;
    std::string mCurrentText;
    std::string mShownText;
    int32_t mShownWidth = 0;
    int32_t mShownBoxHeight = 0;
    bool mQueryOpen = false;
    uint32_t mGenerations = 0;
};

CControl* CreateEntryBox();

}  // namespace gui
}  // namespace vdl
