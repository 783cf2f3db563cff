// A planar reflector: a flat mirror-like surface given in the node's own
// coordinates by a centre, a normal, a tangent frame and a size. It draws
// nothing; the reflection phase renders what it mirrors.
#pragma once

#include "gfx/CScnFrame.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"

namespace vdl {
namespace res {
class CResRef;
}
namespace gfx {

class CScnReflector : public CScnFrame {
public:
    CScnReflector();

    // Makes the reflector's root node (linked below `parent` when given),
    // places it from the resource and reads "Properties" → "Normal",
    // "Tangent", "Bitangent", "Center", "Width", "Height".
    bool Init(const TName& name, const TName& nodeName, const res::CResRef& ref, CHierarchyNode* parent,
              CWorld* world, bool flag);

    // The centre carried by the node's whole world transform: the centre of
    // the spatial sphere and of the world plane of the reflection.
    GVec3<float> GetWorldCenter() const;
    // Sphere around the world centre with radius half the diagonal.
    void UpdateSpatial(bool force) override;

    GVec4<float> mPlane;  // (normal, -normal . centre), node space
    GVec3<float> mCenter;
    GVec3<float> mNormal;
    GVec3<float> mTangent;
    GVec3<float> mBitangent;
    float mWidth;
    float mHeight;
};

}  // namespace gfx

// Counted handle of a reflector; an empty handle returns zero vectors.
class gfxScnReflector {
public:
    gfxScnReflector() : mReflector(nullptr) {}
    explicit gfxScnReflector(gfx::CScnReflector* reflector) : mReflector(reflector) {
        if (mReflector) mReflector->AddRef();
    }
    gfxScnReflector(const gfxScnReflector& other) : gfxScnReflector(other.mReflector) {}
    gfxScnReflector& operator=(const gfxScnReflector& other) {
        if (other.mReflector) other.mReflector->AddRef();
        if (mReflector) mReflector->Release();
        mReflector = other.mReflector;
        return *this;
    }
    ~gfxScnReflector() { if (mReflector) mReflector->Release(); }

    GVec4<float> GetPlane() const { return mReflector ? mReflector->mPlane : GVec4<float>(); }
    GVec3<float> GetCenter() const { return mReflector ? mReflector->mCenter : GVec3<float>(); }
    GVec3<float> GetNormal() const { return mReflector ? mReflector->mNormal : GVec3<float>(); }
    GVec3<float> GetTangent() const { return mReflector ? mReflector->mTangent : GVec3<float>(); }
    GVec3<float> GetBitangent() const { return mReflector ? mReflector->mBitangent : GVec3<float>(); }
    gfx::CScnReflector* Get() const { return mReflector; }

private:
    gfx::CScnReflector* mReflector;
};

}  // namespace vdl
