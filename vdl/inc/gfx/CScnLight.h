// A light: a frame carrying the parameters of the light phase, with a spatial
// entry enclosing the space it reaches.
#pragma once

#include <cstdint>

#include "dtl/CRefPtr.h"
#include "gal/TColor.h"
#include "gfx/CScnFrame.h"
#include "gfx/gfxScnFrame.h"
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

class gfxScnGrp;

// Counted handle of a light. On an empty handle getters return 0, false,
// the zero colour or vector, the null name or an empty handle; setters do
// nothing. Setters of the kind, the far range, the outer angle and the
// direction mark the spatial entry for refresh.
class gfxScnLight {
public:
    using ELightType = gfx::CScnLight::ELightType;
    gfxScnLight() = default;
    explicit gfxScnLight(gfx::CScnLight* light) : mLight(light) {}
    gfx::CScnLight* Get() const { return mLight.Get(); }
    bool IsEmpty() const { return mLight.Get() == nullptr; }

    ELightType GetLightType() const { return mLight ? ELightType(mLight->mLightType) : gfx::CScnLight::eDirectional; }
    void SetLightType(ELightType type) { if (mLight) mLight->SetLightType(type); }
    bool IsEnabled() const { return mLight && mLight->mEnabled; }
    void SetEnabled(bool value) { if (mLight) mLight->mEnabled = value; }
    gal::TColor GetDiffuse() const { return mLight ? mLight->mDiffuse : gal::TColor(); }
    void SetDiffuse(const gal::TColor& color) { if (mLight) mLight->mDiffuse = color; }
    gal::TColor GetSpecular() const { return mLight ? mLight->mSpecular : gal::TColor(); }
    void SetSpecular(const gal::TColor& color) { if (mLight) mLight->mSpecular = color; }
    gal::TColor GetAmbient() const { return mLight ? mLight->mAmbient : gal::TColor(); }
    void SetAmbient(const gal::TColor& color) { if (mLight) mLight->mAmbient = color; }
    float GetIntensity() const { return mLight ? mLight->mIntensity : 0.0f; }
    void SetIntensity(float value) { if (mLight) mLight->mIntensity = value; }
    float GetRangeBase() const { return mLight ? mLight->mRangeBase : 0.0f; }
    void SetRangeBase(float value) { if (mLight) mLight->mRangeBase = value; }
    float GetRangeMax() const { return mLight ? mLight->mRangeMax : 0.0f; }
    void SetRangeMax(float value) { if (mLight) mLight->SetRangeMax(value); }
    float GetOuterAngle() const { return mLight ? mLight->mOuterAngle : 0.0f; }
    void SetOuterAngle(float value) { if (mLight) mLight->SetOuterAngle(value); }
    float GetInnerAngle() const { return mLight ? mLight->mInnerAngle : 0.0f; }
    void SetInnerAngle(float value) { if (mLight) mLight->mInnerAngle = value; }
    GVec3<float> GetDirection() const { return mLight ? mLight->mDirection : GVec3<float>(); }
    void SetDirection(const GVec3<float>& direction) { if (mLight) mLight->SetDirection(direction); }
    bool IsShadowCast() const { return mLight && (mLight->mFlags & gfx::CScnFrame::kShadowCaster) != 0; }
    void SetShadowCast(bool value) {
        if (mLight) mLight->mFlags = (mLight->mFlags & ~gfx::CScnFrame::kShadowCaster) | (value ? gfx::CScnFrame::kShadowCaster : 0u);
    }
    gfxScnFrame::TName GetName() const { return mLight ? mLight->mName : gfxScnFrame::TName(); }
    gfxScnGrp GetParentGroup() const;
    gfxScnFrame GetFrame() const { return gfxScnFrame(mLight.Get()); }

private:
    dtl::CRefPtr<gfx::CScnLight> mLight;
};

}  // namespace vdl
