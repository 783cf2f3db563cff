// A light: a frame carrying the parameters of the light phase, with a spatial
// entry enclosing the space it reaches.
#pragma once

#include <cstdint>

#include "gal/TColor.h"
#include "gfx/CScnFrame.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace res {
class CResRef;
}
namespace gfx {

class CScnLight : public CScnFrame {
public:
    // Kinds: 0 directional (reaches everything), 1 and 2 spheres of mRangeMax
    // around the light (2 is the point light of the light phase).
    enum ELightType : int32_t { eDirectional = 0, eSpot = 1, ePoint = 2 };

    CScnLight();

    // Fails (false) without a world. Makes the light's root node, places it,
    // becomes visible, and reads "Properties" → "Direction" and "Color"
    // (alpha 1).
    bool Init(const TName& name, const TName& nodeName, const res::CResRef& ref, CHierarchyNode* parent,
              CWorld* world, bool flag);
    void UpdateSpatial(bool force) override;
    // "Direction", animated; a changed value is taken back and marks the
    // spatial entry.
    void AddAnimProps(CPropRange& range) override;
    void OnAnimUpdate(CPropRange& range) override;

    // Setters of values that shape the spatial entry mark it for refresh.
    void SetLightType(int32_t type);
    void SetRangeMax(float range);
    void SetOuterAngle(float angle);
    void SetDirection(const GVec3<float>& direction);

    int32_t mLightType;
    bool mEnabled;
    gal::TColor mDiffuse;
    gal::TColor mSpecular;
    gal::TColor mAmbient;
    float mIntensity;
    float mRangeBase;
    float mRangeMax;
    GVec3<float> mDirection;
    float mOuterAngle;
    float mInnerAngle;
};

}  // namespace gfx
}  // namespace vdl
