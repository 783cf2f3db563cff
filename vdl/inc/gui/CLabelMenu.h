// The text menu: translated text options, each rendered once into a texture
// and drawn tinted with the normal or the selected colour, with optional
// background pictures behind each option and behind the selected one. Text
// sprites are rebuilt when the language or the menu's size changes.
#pragma once

#include <vector>

#include "gfx/gfxGuiSpriteBatchObj.h"
#include "gui/CMenuBase.h"

namespace vdl {
namespace gui {

class ILabelMenuOption {
public:
    virtual ~ILabelMenuOption() = default;
    virtual const char* GetText() const = 0;
    virtual bool IsOk() const = 0;
    virtual int GetHeight() const = 0;
    virtual int GetWidth() const = 0;
    virtual gfxGuiSpriteDesc GetSprite() const = 0;
    virtual int GetTextHeight() const = 0;
    virtual int GetTextWidth() const = 0;
};

class CLabelMenu : public CMenuBase {
public:
    enum ELabelMenuProperty : uint32_t {
        PROP_FONT = PROP_MENU_COUNT,
        PROP_ALIGN,
        PROP_VALIGN,
        PROP_EFFECT,
        PROP_TEXTCOLOR,
        PROP_SELECTEDTEXTCOLOR,
        PROP_UPPERCASE,
        PROP_SCALE_BACKGROUND,
    };

    class COption : public ILabelMenuOption {
    public:
        const char* GetText() const override { return mText.GetText(); }
        bool IsOk() const override { return mText.GetText()[0] != '\0'; }
        int GetHeight() const override;
        int GetWidth() const override;
        gfxGuiSpriteDesc GetSprite() const override;
        int GetTextHeight() const override;
        int GetTextWidth() const override;

        TTextId mText;
        TStrId mTextKey;
        // A text option as written: shown as it stands where the table
        // lacks it (its key may be spelt otherwise, "english").
        TTextId mKeyText;
        TStrId mAction;
        gfxGuiSpriteDesc mSprite;
        GVec2<float> mTextSize{0.0f, 0.0f};
    };

    CLabelMenu() = default;
    ~CLabelMenu() override;

    const char* GetClassName() const override { return "CLabelMenu"; }
    void Redraw(CCanvas* canvas) override;
    void OnTick() override;
    bool Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) override;
    void RegisterProperties() override;
    GVec2<float> GetOptionSize(uint32_t index) override;
    void RenderOption(uint32_t index, bool selected, CCanvas* canvas) override;
    void LoadOption(uint32_t index, const res::CResLock& element) override;
    TStrId GetAction(uint32_t index) override;
    // Null for an index outside the options.
    virtual ILabelMenuOption* GetOption(uint32_t index);

    int GetLabelHeight() const;
    gfxGuiSpriteDesc CreateSprite(const char* text, uint32_t fontId, bool upperCase, GVec2<float>& textSize);
    void RecreateSprites();
    COption LoadText(const res::CResLock& value) const;
    uint32_t GetBuildCount() const { return mBuilds; }
    CControl* GetBackground() const { return mBackground; }
    CControl* GetSelectedBackground() const { return mSelectedBackground; }

private:
    std::vector<COption> mOptions;
    CControl* mBackground = nullptr;
    CControl* mSelectedBackground = nullptr;
    GVec2<float> mBuildSize{0.0f, 0.0f};
    uint32_t mBuildLanguage = 0;
    uint32_t mBuilds = 0;
};

CControl* CreateLabelMenu();

}  // namespace gui
}  // namespace vdl
