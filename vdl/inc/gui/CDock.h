// The icon carousel: a horizontal strip of picture icons, the selected one in
// the middle at full size and its neighbours smaller and fading with their
// distance. Dragging sideways or the left and right keys move the selection,
// which glides to the nearest icon on release. The result is the
// "selectedoption" property; the dock raises no action.
#pragma once

#include <vector>

#include "gui/CControl.h"
#include "gui/CanvasTarget.h"

namespace vdl {
namespace gui {

class CDock : public CControl {
public:
    enum EDockProperty : uint32_t {
        PROP_SELECTEDOPTION = 13,
        PROP_SEPARATION,
        PROP_WRAPAROUND,
        PROP_SMALLSIZE,
        PROP_VALIGN,
        PROP_ALPHA_MULTIPLIER,
    };

    // A slot of the strip at rest; offset is the signed slot count from the
    // centre slot (negative to the left).
    struct TTableItem {
        float x, y, width, height, scale;
        int32_t offset;
        float alpha;
        bool operator<(const TTableItem& other) const { return x < other.x; }
    };
    // An icon placed for the current frame.
    struct TRenderItem {
        float x, y, width, height, scale;
        int32_t option;
        float alpha;
        bool operator<(const TRenderItem& other) const { return scale < other.scale; }
    };

    // Rings beyond this many are not built: icons and gaps too small to see
    // would otherwise make the table as large as the width allows.
    static constexpr int32_t kMaxRings = 256;
    // A release this far (units, either side) from the press is a drag.
    static constexpr float kTapDistance = 5.0f;

    const char* GetClassName() const override { return "CDock"; }
    void Redraw(CCanvas* canvas) override;
    bool OnKeyPress(EKeyCode key) override;
    bool OnKeyRelease(EKeyCode key) override;
    bool OnMouseRelease(int32_t x, int32_t y) override;
    bool OnMouseMove(int32_t x, int32_t y) override;
    bool OnMouseClick(int32_t x, int32_t y) override;
    bool Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) override;
    void RegisterProperties() override;

    virtual void RenderOption(uint32_t index, CCanvas* canvas, GVec2<float> size, float alpha);
    // The size of the icon at WrapToIconSize(index); zero without icons.
    virtual GVec2<float> GetOptionSize(uint32_t index);
    // One icon per element of the list, each a picture file reference; an
    // element that is no file reference, or names no picture, gives an empty
    // icon of size 0 so that the indices still follow the list.
    virtual void LoadOptions(const res::CResLock& list);
    // One icon per file id.
    void Init(const std::vector<resFileId>& files);

    // `index` modulo the icon count, made non-negative; 0 without icons.
    uint32_t WrapToIconSize(int64_t index) const;
    void UpdateTable();
    void UpdateRenderList();

    uint32_t GetOptionCount() const { return uint32_t(mOptions.size()); }
    // The icon's sprite; an empty one past the icons.
    TSpriteDesc GetOption(uint32_t index) const { return index < mOptions.size() ? mOptions[index] : TSpriteDesc(); }
    const std::vector<TTableItem>& GetTable() const { return mTable; }
    const std::vector<TRenderItem>& GetRenderList() const { return mRenderList; }

private:
    void AddOption(const char* file);
    bool Wraps() const { return GetPropertyBool(PROP_WRAPAROUND); }
    // Moves the target by `step` unless that leaves the icons without wrap-around.
    void Step(float step);

    std::vector<TSpriteDesc> mOptions;
    std::vector<TTableItem> mTable;
    GVec2<float> mTableSize{-1.0f, -1.0f};
    std::vector<TRenderItem> mRenderList;
};

CControl* CreateDock();

}  // namespace gui
}  // namespace vdl
