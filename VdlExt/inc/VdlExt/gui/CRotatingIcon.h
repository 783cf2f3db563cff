// One picture stretched over the control, spinning about its centre at
// 3 × "speed" radians per second of the engine clock. The angle comes from
// the clock at each tick, so icons of one speed turn in step.
#pragma once

#include "gui/CControl.h"
#include "gui/CanvasTarget.h"

namespace vdl {
namespace gui {

class CRotatingIcon : public CControl {
public:
    enum ERotatingIconProperty : uint32_t {
        PROP_FILE = PROP_BASE_COUNT,
        PROP_COLOR,
        PROP_SPEED,
    };

    const char* GetClassName() const override { return "CRotatingIcon"; }
    bool Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) override;
    void RegisterProperties() override;
    void Redraw(CCanvas* canvas) override;
    void OnTick() override;
    void GenerateSprites();

    float GetAngle() const { return mAngle; }

private:
    TSpriteDesc mSprite;
    bool mDirty = true;
    float mAngle = 0.0f;
};

CControl* CreateRotatingIcon();

}  // namespace gui
}  // namespace vdl
