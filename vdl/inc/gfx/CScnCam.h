// A camera: a scene frame carrying a perspective projection, placed in the
// world by its hierarchy node. Camera space looks along -z with y up; clip
// space is OpenGL's. The placement is the node's global transform.
#pragma once

#include "gfx/CScnFrame.h"
#include "numeric/GMat3x4.h"
#include "numeric/GMat4x4.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"

namespace vdl {
namespace res {
class CResRef;
}
namespace gfx {

// The main display's oriented width over height; 1.5 without a main display.
float GetDisplayAspectRatio();

class CScnAnim;

class CScnCam : public CScnFrame {
public:
    CScnCam();
    ~CScnCam() override;

    // Makes the camera's root node (linked below `parent` when given), places
    // it from the resource and reads "properties" → "fov", "near", "far",
    // "aspectratio". Without all three of fov, near and far as floats the
    // projection stays the identity.
    bool Init(const TName& frameName, const TName& nodeName, const res::CResRef& ref, CHierarchyNode* parent,
              CWorld* world, bool flag);

    void SetProjectionFOV(float fov, float aspect, float zNear, float zFar, bool vertical);
    // Only the field of view changes: the aspect ratio and the planes stay. A
    // camera without a projection yet keeps none and only notes the angle.
    void SetFOV(float fov, bool vertical);
    // A quarter turn of the picture after projection; four give the identity.
    void FlipRight();
    float GetFOV(bool vertical) const;
    void GetProj(GMat4x4<float>& out) const { out = mProjection; }
    const GMat4x4<float>& GetProj() const { return mProjection; }
    float GetAspect() const { return mAspect; }
    float GetNear() const { return mNear; }
    float GetFar() const { return mFar; }
    bool IsVertical() const { return mVertical; }

    void SetView(const GVec3<float>& eye, const GVec3<float>& target, const GVec3<float>& up);
    void SetEye(const GVec3<float>& eye);
    void SetUp(const GVec3<float>& up);
    // Looks at a point (GetLookAt returns a direction).
    void SetLookAt(const GVec3<float>& target);
    // Turns about the camera's own x, y and z axes, in that order.
    void Rotate(float aboutX, float aboutY, float aboutZ);
    // Moves the eye by a camera-space offset.
    void Strafe(const GVec3<float>& offset);

    void GetEye(GVec3<float>& out) const;
    void GetUp(GVec3<float>& out) const;
    void GetRight(GVec3<float>& out) const;
    void GetLookAt(GVec3<float>& out) const;
    void GetView(GMat4x4<float>& out) const;
    void GetWorld2Cam(GMat3x4<float>& out) const;
    void GetWorld2View(GMat4x4<float>& out) const;

    GVec4<float> Project(const GVec4<float>& point) const;
    // World point to normalised device coordinates, and back.
    GVec3<float> Project(const GVec3<float>& point) const;
    GVec3<float> UnProject(const GVec3<float>& device) const;
    // Pixel (0, 0) is the top left of the main display; without a main
    // display the result is (0, 0, 0) and the ray outputs stay untouched.
    GVec3<float> UnProjectFromScreen(unsigned int px, unsigned int py) const;
    void CreateRayParams(float x, float y, GVec3<float>& origin, GVec3<float>& direction) const;
    void CreateRayParams(unsigned int px, unsigned int py, GVec3<float>& origin, GVec3<float>& direction) const;

    // Animations: a hierarchy animation placing the camera's node and a
    // property animation of "fov" and "aspectratio", each created on first
    // use and held with one reference.
    void Update(float seconds) override;
    void AddAnimProps(CPropRange& range) override;
    void OnAnimUpdate(CPropRange& range) override;
    CScnAnim* CreateHierarchyAnim();
    CScnAnim* CreatePropAnim();
    // Drops the slot's animation and takes `anim` over from the camera whose
    // same slot holds it; any other animation leaves the slot empty.
    void SetHierarchyAnim(CScnAnim* anim);
    void SetPropAnim(CScnAnim* anim);
    CScnAnim* GetHierarchyAnimSlot() const { return mHierarchyAnim; }
    CScnAnim* GetPropAnimSlot() const { return mPropAnim; }
    // True: an animated field of view over the animated aspect is vertical.
    void SetVerticalFovAnimation(bool vertical) { mVerticalFovAnim = vertical; }
    bool IsVerticalFovAnimation() const { return mVerticalFovAnim; }

private:
    void MoveAnim(CScnAnim* CScnCam::*slot, CScnAnim* anim);
    void DropAnims();
    GMat3x4<float> Placement() const;
    void Place(const GMat3x4<float>& cameraToWorld);

    ECoordSystemType mCoordSystem;
    GMat4x4<float> mProjection;
    GMat4x4<float> mOrientation;
    float mFov;
    float mAspect;
    float mNear;
    float mFar;
    bool mVertical;
    bool mVerticalFovAnim;
    CScnAnim* mHierarchyAnim;  // counted
    CScnAnim* mPropAnim;       // counted
};

// General 4x4 inverse by the adjugate; a singular matrix gives non-finite
// elements.
GMat4x4<float> FullInverse(const GMat4x4<float>& m);

}  // namespace gfx
}  // namespace vdl
