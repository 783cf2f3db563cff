// A leaf control: stores its rectangle, colour, flags and state, routes input
// to five hooks and draws its rectangle.
#pragma once

#include <cstdint>

#include "krt/dbg/dsk/ICtrl.h"
#include "krt/input/EKeyCode.h"

namespace vdl {
namespace krt {
namespace dbg {
namespace dsk {

class CSimpleCtrl : public ICtrl {
public:
    enum : int {
        FLAG_FOCUS_FRAME = 1,  // draw a white frame while focused
        FLAG_HIT_TEST = 2,     // a mouse event inside the rectangle counts as handled
    };
    enum : uint32_t { STATE_VISIBLE = 1u, STATE_ACTIVE = 2u };

    CSimpleCtrl() = default;
    CSimpleCtrl(const CSimpleCtrl&) = delete;
    CSimpleCtrl& operator=(const CSimpleCtrl&) = delete;

    bool SetFlags(int flags) override;
    bool SetPosRel(const TVector2& position) override;
    bool SetSizes(const TVector2& sizes) override;
    void SetColor(const TColor& colour) override;
    int GetFlags() const override;
    TVector2 GetPosRel() const override;
    TVector2 GetPosAbs() const override;
    TVector2 GetSizes() const override;
    TVector2 GetNaturalSizes() const override;
    TColor GetColor() const override;
    bool SetParent(ICtrl* parent) override;
    bool AddChild(ICtrl* child) override;
    bool RemoveChild(ICtrl* child) override;
    bool SetNextSibling(ICtrl* sibling) override;
    ICtrl* GetParent() const override;
    ICtrl* GetFirstChild() const override;
    ICtrl* GetNextSibling() const override;
    bool UnlinkParentAndSibling() override;
    bool NotifyChildChange(ICtrl* child, int what) override;
    bool OnFocusGained() override;
    void OnFocusLost() override;
    bool HasFocus() const override;
    bool IsVisible() const override;
    void SetVisible(bool visible) override;
    bool IsActive() const override;
    void SetActive(bool active) override;
    bool OnKeyboardEvent(const input::TKeyboardEvent& event) override;
    bool OnMouseEvent(const input::TMouseEvent& event) override;
    bool Update(double elapsed) override;
    bool Draw(IGuiDebugObj* drawing) override;

    // Input hooks; each returns whether it handled the event. The position is
    // the event's absolute pixel position; buttons its button mask. They run
    // for every event an active control is given, inside its rectangle or not.
    virtual bool OnKeyPressed(input::EKeyCode key, const input::TKeyboardEvent& event);
    virtual bool OnKeyReleased(input::EKeyCode key, const input::TKeyboardEvent& event);
    virtual bool OnMouseButtonPressed(const TVector2& position, int buttons, const input::TMouseEvent& event);
    virtual bool OnMouseButtonReleased(const TVector2& position, int buttons, const input::TMouseEvent& event);
    virtual bool OnMouseMove(const TVector2& position, const input::TMouseEvent& event);

protected:
    int mFlags = FLAG_HIT_TEST;
    TVector2 mPosRel{0.0f, 0.0f};
    TVector2 mSizes{0.0f, 0.0f};
    TColor mColor{1.0f, 1.0f, 1.0f, 1.0f};
    bool mHasFocus = false;
    uint32_t mState = STATE_VISIBLE | STATE_ACTIVE;
    ICtrl* mParent = nullptr;
    ICtrl* mNextSibling = nullptr;
};

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
