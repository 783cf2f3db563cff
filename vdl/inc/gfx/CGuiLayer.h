// A named GUI layer: an ordered list of GUI objects, index 0 drawn first.
// Each entry holds a counted reference; the GUI pointer is a plain back
// pointer, kept when the layer leaves its GUI.
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "gfx/CGuiObj.h"

namespace vdl {
namespace gfx {

class CGui;

class CGuiLayer : public dtl::CRefCount {
public:
    using TName = CGuiObj::TName;
    using TObjPtr = dtl::CRefPtr<CGuiObj>;

    CGuiLayer() : mGui(nullptr) {}
    // Releases every entry, clearing each object's layer.
    ~CGuiLayer() override;

    // Stores the GUI and the name; true when the GUI is not null.
    bool Init(CGui* gui, const TName& name);

    // Appends the object, taking it out of another layer first. True when
    // the object was in no layer before (the add happens either way). An
    // object already in this layer is not added a second time (false).
    bool AddObj(const TObjPtr& object);
    // Removes every entry of the object; false when it is not in this layer.
    bool RemoveObj(const TObjPtr& object);
    bool SendToTop(const TObjPtr& object);
    bool SendToBack(const TObjPtr& object);
    bool MoveUp(const TObjPtr& object);
    bool MoveDown(const TObjPtr& object);
    TObjPtr FindObject(const TName& name) const;
    uint32_t GetNumObject() const { return static_cast<uint32_t>(mObjects.size()); }
    // Empty at or past the count.
    TObjPtr GetObjectByIdx(uint32_t index) const;
    // Draws the enabled objects in order into the main render target; true
    // when every one succeeded. A failure does not stop the others.
    bool Render();
    void RemoveAllObjs();
    void Done() { RemoveAllObjs(); }

    CGui* GetGui() const { return mGui; }
    const TName& GetName() const { return mName; }

private:
    int Find(const CGuiObj* object) const;

    CGui* mGui;
    TName mName;
    std::vector<TObjPtr> mObjects;
};

}  // namespace gfx
}  // namespace vdl
