// A control with an ordered, singly linked list of children (drawn and hit
// tested first to last) and at most one focused child, which sees every
// event first. Children are not owned unless owns-children is set.
#pragma once

#include "krt/dbg/dsk/CSimpleCtrl.h"

namespace vdl {
namespace krt {
namespace dbg {
namespace dsk {

class CComplexCtrl : public CSimpleCtrl {
public:
    CComplexCtrl() = default;
    // With owns-children set, destroys and frees every child (DeleteCtrl).
    ~CComplexCtrl() override;

    bool AddChild(ICtrl* child) override;
    bool RemoveChild(ICtrl* child) override;
    ICtrl* GetFirstChild() const override;
    bool NotifyChildChange(ICtrl* child, int what) override;
    void OnFocusLost() override;
    bool OnKeyboardEvent(const input::TKeyboardEvent& event) override;
    bool OnMouseEvent(const input::TMouseEvent& event) override;
    bool Update(double elapsed) override;
    bool Draw(IGuiDebugObj* drawing) override;

    // Destroys and frees every child (each must come from NewCtrl); the list
    // ends empty and nothing is focused.
    void RemoveAndDeleteChildren();
    void Rec_Update(double elapsed);
    void Rec_Draw(IGuiDebugObj* drawing);

    ICtrl* GetFocusedChild() const { return mFocusedChild; }
    void SetOwnsChildren(bool owns) { mOwnsChildren = owns; }
    bool OwnsChildren() const { return mOwnsChildren; }

protected:
    ICtrl* mFirstChild = nullptr;
    ICtrl* mFocusedChild = nullptr;
    bool mOwnsChildren = false;
};

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
