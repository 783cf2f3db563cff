// The interface of every debug desktop control. Positions and sizes are pixels
// of the input events' space (origin top-left, y down); a control's position
// is relative to its parent's absolute position. Colours are RGBA 0..1.
// Controls hold plain, non-owning parent and sibling pointers: a control is in
// at most one container's list at a time. Main thread only.
#pragma once

#include "numeric/GVec4.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace krt {
namespace input {
struct TKeyboardEvent;
struct TMouseEvent;
}  // namespace input
namespace dbg {
class IGuiDebugObj;
namespace dsk {

class ICtrl {
public:
    using TVector2 = GVec2<float>;
    using TColor = GVec4<float>;

    // Child-change notices given to NotifyChildChange.
    enum : int { CHANGE_POSITION = 2, CHANGE_SIZE = 4 };

    virtual ~ICtrl() = default;

    // The operations below keep this order: it is the interface's slot order.
    virtual bool SetFlags(int flags) = 0;
    virtual bool SetPosRel(const TVector2& position) = 0;
    virtual bool SetSizes(const TVector2& sizes) = 0;
    virtual void SetColor(const TColor& colour) = 0;
    virtual int GetFlags() const = 0;
    virtual TVector2 GetPosRel() const = 0;
    virtual TVector2 GetPosAbs() const = 0;
    virtual TVector2 GetSizes() const = 0;
    virtual TVector2 GetNaturalSizes() const = 0;
    virtual TColor GetColor() const = 0;
    virtual bool SetParent(ICtrl* parent) = 0;
    // A container appends an unlinked control; leaves refuse.
    virtual bool AddChild(ICtrl* child) = 0;
    // Detaches the child (it lives on); false when it is not a child.
    virtual bool RemoveChild(ICtrl* child) = 0;
    virtual bool SetNextSibling(ICtrl* sibling) = 0;
    virtual ICtrl* GetParent() const = 0;
    virtual ICtrl* GetFirstChild() const = 0;
    virtual ICtrl* GetNextSibling() const = 0;
    virtual bool UnlinkParentAndSibling() = 0;
    virtual bool NotifyChildChange(ICtrl* child, int what) = 0;
    virtual bool OnFocusGained() = 0;
    virtual void OnFocusLost() = 0;
    virtual bool HasFocus() const = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool IsActive() const = 0;
    virtual void SetActive(bool active) = 0;
    // Each returns whether the event was handled.
    virtual bool OnKeyboardEvent(const input::TKeyboardEvent& event) = 0;
    virtual bool OnMouseEvent(const input::TMouseEvent& event) = 0;
    // elapsed: seconds since the previous update.
    virtual bool Update(double elapsed) = 0;
    virtual bool Draw(IGuiDebugObj* drawing) = 0;
};

// Inclusive hit test against the control's absolute rectangle.
bool IsInsideCtrl(const ICtrl& ctrl, const ICtrl::TVector2& point);

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
