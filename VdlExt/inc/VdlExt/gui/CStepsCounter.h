// A centred row of equal step marks with one highlighted: option k rests at
// "selectedoption" k + 0.5, and between resting positions the highlight fades
// out of one mark and into the next. Touches do nothing.
#pragma once

#include "gui/CControl.h"
#include "gui/CanvasTarget.h"

namespace vdl {
namespace gui {

class CStepsCounter : public CControl {
public:
    enum EStepsCounterProperty : uint32_t {
        PROP_SELECTEDOPTION = PROP_BASE_COUNT,
        PROP_OPTIONSCOUNT,
        PROP_FILE,
        PROP_HIGHLIGHTFILE,
        PROP_MARGIN,
    };

    const char* GetClassName() const override { return "CStepsCounter"; }
    bool Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) override;
    void RegisterProperties() override;
    void Redraw(CCanvas* canvas) override;

private:
    void GenerateSprites();

    TSpriteDesc mStepSprite;
    TSpriteDesc mHighlightSprite;
    bool mDirty = true;
};

CControl* CreateStepsCounter();

}  // namespace gui
}  // namespace vdl
