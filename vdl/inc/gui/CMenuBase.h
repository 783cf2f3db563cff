// Base of option menus: a row or column of options, one selected, moved by
// keys and touch, with an action raised when an option is chosen. Subclasses
// load, measure and draw single options.
#pragma once

#include "gui/CControl.h"

namespace vdl {
namespace gui {

class CMenuBase : public CControl {
public:
    enum EMenuProperty : uint32_t {
        PROP_SELECTEDOPTION = 13,
        PROP_ONSELECT,
        PROP_HORIZONTAL,
        PROP_SEPARATION,
        PROP_MENU_COUNT,
    };

    void Redraw(CCanvas* canvas) override;
    bool OnKeyPress(EKeyCode key) override;
    bool OnKeyRelease(EKeyCode key) override;
    bool OnMouseClick(int32_t x, int32_t y) override;
    bool Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) override;
    void RegisterProperties() override;

    virtual uint32_t GetOptionCount() const { return mOptionCount; }
    virtual GVec2<float> GetOptionSize(uint32_t index) = 0;
    virtual void RenderOption(uint32_t index, bool selected, CCanvas* canvas) = 0;
    virtual void LoadOption(uint32_t index, const res::CResLock& element) = 0;
    virtual TStrId GetAction(uint32_t index);

    // Raises the action of the selected option; a selection outside the
    // options raises nothing.
    void OnSelect();
    // The target selection, saturated to an unsigned index.
    uint32_t GetSelection() const;
    bool IsSelectionPending() const { return mPendingSelection; }

protected:
    uint32_t mOptionCount = 0;
    bool mPendingSelection = false;

private:
    bool IsPreviousKey(EKeyCode key) const;
    bool IsNextKey(EKeyCode key) const;
};

}  // namespace gui
}  // namespace vdl
