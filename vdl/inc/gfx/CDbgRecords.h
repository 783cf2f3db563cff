// Debug records that the inspectors show for frames, visuals and scene
// animations. No inspector runs in this engine: the records only remember
// what they are bound to, so the hooks that make and drop them keep their
// ownership rules.
#pragma once

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace gfx {

class CScnFrame;
class CScnAnim;
class CVisual;

// Counted view of a frame's properties; frames hold one reference.
class CFrameDbgInfo : public dtl::CRefCount {
public:
    CFrameDbgInfo() : mFrame(nullptr) {}
    void Init(CScnFrame* frame) { mFrame = frame; }
    void End() { mFrame = nullptr; }
    CScnFrame* GetFrame() const { return mFrame; }

private:
    CScnFrame* mFrame;
};

// Tree view of a frame's children; owned by the frame.
class CFrameDbgInspector {
public:
    CFrameDbgInspector() : mFrame(nullptr) {}
    ~CFrameDbgInspector() { mFrame = nullptr; }
    void Init(CScnFrame* frame) { mFrame = frame; }
    CScnFrame* GetFrame() const { return mFrame; }

private:
    CScnFrame* mFrame;
};

// Counted record of a visual under a name.
class CVisualDbgInfo : public dtl::CRefCount {
public:
    CVisualDbgInfo(const krt::HashString<krt::CHStrMgrNS>& name, CVisual* visual) : mName(name), mVisual(visual) {}
    const krt::HashString<krt::CHStrMgrNS>& GetName() const { return mName; }
    CVisual* GetVisual() const { return mVisual; }

private:
    krt::HashString<krt::CHStrMgrNS> mName;
    CVisual* mVisual;
};

// Record of a scene animation; destroying it forgets the animation.
class CAnimDbgInfo {
public:
    CAnimDbgInfo() : mAnim(nullptr) {}
    ~CAnimDbgInfo() { mAnim = nullptr; }
    void Init(CScnAnim* anim) { mAnim = anim; }
    CScnAnim* GetAnim() const { return mAnim; }

private:
    CScnAnim* mAnim;
};

}  // namespace gfx

// Counted handle of a frame's debug record; empty for none.
class gfxFrameDbgInfo {
public:
    gfxFrameDbgInfo() = default;
    explicit gfxFrameDbgInfo(gfx::CFrameDbgInfo* info) : mInfo(info) {}
    gfx::CFrameDbgInfo* Get() const { return mInfo.Get(); }
    bool IsEmpty() const { return mInfo.Get() == nullptr; }

private:
    dtl::CRefPtr<gfx::CFrameDbgInfo> mInfo;
};

}  // namespace vdl
