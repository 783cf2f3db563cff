// A render target's stack of 16 viewport levels: each a viewport, the colour
// and depth textures it renders into (none: the display's frame buffer) and
// that target's size. Pushing copies the current level; the stack is valid
// while the current level's targets are bound and a viewport for them has
// been applied. Binding and applying are virtual: the OpenGL ES stack does
// them. Main thread only.
#pragma once

#include <cstdint>

#include "dtl/CRefPtr.h"
#include "gal/CTextureBase.h"

namespace vdl {
namespace gal {

class CRenderAPI;

class CViewportStackBase {
public:
    static constexpr uint32_t kLevelCount = 16;

    struct TLevel {
        int32_t mX = 0;
        int32_t mY = 0;  // top edge, counted from the top of the target
        uint32_t mWidth = 0;
        uint32_t mHeight = 0;
        float mDepthMin = 0.0f;
        float mDepthMax = 0.0f;
        dtl::CRefPtrConst<CTextureBase> mColorTarget;
        dtl::CRefPtrConst<CTextureBase> mDepthTarget;
        uint32_t mTargetWidth = 0;
        uint32_t mTargetHeight = 0;
    };

    explicit CViewportStackBase(CRenderAPI* api);
    virtual ~CViewportStackBase();
    CViewportStackBase(const CViewportStackBase&) = delete;
    CViewportStackBase& operator=(const CViewportStackBase&) = delete;

    // Index 0, not valid, no render API; the levels keep their targets.
    void ClearVars();

    void GetViewport(int& x, int& y, unsigned int& width, unsigned int& height, float& depthMin,
                     float& depthMax) const;
    // Stores the values in the current level.
    virtual void SetViewport(int x, int y, unsigned int width, unsigned int height, float depthMin, float depthMax);
    // toBase: index 0 first. Then the whole target of the current level.
    void ResetViewport(bool toBase);
    // Index 0 rendering to the display of this size; valid, nothing applied.
    void ResetStack(unsigned int width, unsigned int height);
    void SetColorTarget(const CTextureBase* texture);
    void SetDepthTarget(const CTextureBase* texture);
    // False (reported, nothing changed) at the top level.
    bool PushViewport();
    // False (reported, nothing changed) at level 0; false when the restored
    // targets cannot be bound.
    bool PopViewport();
    bool Validate();

    bool IsValid() const { return mValid; }
    void Invalidate() { mValid = false; }
    uint32_t GetIndex() const { return mIndex; }
    const TLevel& GetLevel(uint32_t index) const { return mLevels[index]; }
    const TLevel& Current() const { return mLevels[mIndex]; }
    CRenderAPI* GetRenderAPI() const { return mRenderAPI; }

protected:
    // SetViewport's own part: the values stored in the current level.
    void StoreViewport(int x, int y, unsigned int width, unsigned int height, float depthMin, float depthMax) {
        TLevel& level = mLevels[mIndex];
        level.mX = x;
        level.mY = y;
        level.mWidth = width;
        level.mHeight = height;
        level.mDepthMin = depthMin;
        level.mDepthMax = depthMax;
    }
    // Applies the viewport the current level holds, as SetViewport of its
    // values would after storing them; a pop restores the level below with
    // it. The base applies nothing.
    virtual void _ApplyViewport() {}
    // Binds the current level's targets. The base can only "bind" the
    // display's frame buffer.
    virtual bool _BindTargets();

private:
    // Steps 2 to 5 of Validate: bind, size the target, whole-target viewport.
    bool Rebind();

    CRenderAPI* mRenderAPI;
    bool mValid;
    TLevel mLevels[kLevelCount];
    uint32_t mIndex;
};

}  // namespace gal
}  // namespace vdl
