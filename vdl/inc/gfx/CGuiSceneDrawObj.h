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

// The "FennickRender" service: lists of frames and objects, 128 null
// entries each, and no drawing of its own.
class CFennickRenderService : public CGuiSceneDrawObj {
public:
    explicit CFennickRenderService(const TName& name);

    std::vector<const CScnFrame*> mFrames;
    std::vector<const CScnObj*> mObjects;
    std::vector<const CScnObj*> mVisibleObjects;
};

}  // namespace gfx
}  // namespace vdl
