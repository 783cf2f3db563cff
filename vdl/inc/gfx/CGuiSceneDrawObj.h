// A GUI object that draws a 3D scene: the base of the render services. It
// holds one reference each to its scene, cull camera, render camera and
// parameter table; the base itself draws nothing.
#pragma once

#include <vector>

#include "dtl/CRefPtr.h"
#include "gfx/CGuiObj.h"
#include "krt/ptable/CPropTable.h"

namespace vdl {

namespace gfx {

class CScene;
class CScnCam;
class CScnFrame;
class CScnObj;

class CGuiSceneDrawObj : public CGuiObj {
public:
    // No table, no scene, no cameras, the null debug mode.
    explicit CGuiSceneDrawObj(const TName& name);
    // Releases debug mode, render camera, cull camera, scene, then the table.
    ~CGuiSceneDrawObj() override;

    // Draws nothing; false.
    bool Render(gal::CRenderTargetBase* target) override;

    CPropTable mParams;
    dtl::CRefPtr<CScene> mScene;
    dtl::CRefPtr<CScnCam> mCullCamera;
    dtl::CRefPtr<CScnCam> mRenderCamera;
    TName mDebugMode;
};

// The "FennickRender" service: one block of the "Diffuse" pass with the
// visible objects in the render camera's frustum, those without sort data
// first, then those with a gfxSortUserData by descending key. Its lists start
// with 128 null entries each; every render empties them first.
class CFennickRenderService : public CGuiSceneDrawObj {
public:
    explicit CFennickRenderService(const TName& name);

    // False without a scene, a render camera or a target, or when the
    // "Diffuse" block cannot begin.
    bool Render(gal::CRenderTargetBase* target) override;

    std::vector<const CScnFrame*> mFrames;
    std::vector<CScnObj*> mObjects;
    std::vector<CScnObj*> mSortedObjects;
};

}  // namespace gfx
}  // namespace vdl
