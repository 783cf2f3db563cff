/*
 * Keeps a fixed stack of levels, each holding a colour and a depth target, the target size and a
 * viewport. Setting a target stores it and clears mValid; the binding waits until Validate or
 * PopViewport calls Rebind, which also takes the size from the targets or, without them, from the
 * render API. PushViewport copies the current level upward, so PopViewport can compare the two to
 * see what must be applied again. The methods share mIndex, the level in use, and mValid, which
 * tells whether its targets are bound.
 */
#include "gal/CViewportStackBase.h"

#include "gal/CRenderAPI.h"
#include "krt/dbg/Notify.h"

namespace vdl {
namespace gal {

CViewportStackBase::CViewportStackBase(CRenderAPI* api) : mRenderAPI(api), mValid(false), mIndex(0) {}

CViewportStackBase::~CViewportStackBase() {
    // ClearVars leaves the levels' references alone, so the loop releases them at every level,
    // including those above mIndex left behind by earlier pushes.
    ClearVars();
    for (TLevel& level : mLevels) {
        level.mColorTarget.Reset();
        level.mDepthTarget.Reset();
    }
}

void CViewportStackBase::ClearVars() {
    mIndex = 0;
    mValid = false;
    mRenderAPI = nullptr;
}

void CViewportStackBase::GetViewport(int& x, int& y, unsigned int& width, unsigned int& height, float& depthMin,
                                     float& depthMax) const {
    const TLevel& level = mLevels[mIndex];
    x = level.mX;
    y = level.mY;
    width = level.mWidth;
    height = level.mHeight;
    depthMin = level.mDepthMin;
    depthMax = level.mDepthMax;
}

void CViewportStackBase::SetViewport(int x, int y, unsigned int width, unsigned int height, float depthMin,
                                     float depthMax) {
    StoreViewport(x, y, width, height, depthMin, depthMax);
}

void CViewportStackBase::ResetViewport(bool toBase) {
    if (toBase) mIndex = 0;
    const TLevel& level = mLevels[mIndex];
    // The size is the one the level got from ResetStack, Rebind or the push that copied it: a 480
    // by 320 target gives the rectangle 0, 0, 480, 320 with depth 0 to 1.
    SetViewport(0, 0, level.mTargetWidth, level.mTargetHeight, 0.0f, 1.0f);
}

void CViewportStackBase::ResetStack(unsigned int width, unsigned int height) {
    mIndex = 0;
    TLevel& level = mLevels[0];
    level.mTargetWidth = width;
    level.mTargetHeight = height;
    level.mColorTarget.Reset();
    level.mDepthTarget.Reset();
    level.mX = 0;
    level.mY = 0;
    level.mWidth = width;
    level.mHeight = height;
    level.mDepthMin = 0.0f;
    level.mDepthMax = 1.0f;
    // Marked valid without a bind, so Validate returns at once until a target is changed.
    mValid = true;
}

void CViewportStackBase::SetColorTarget(const CTextureBase* texture) {
    TLevel& level = mLevels[mIndex];
    // Setting the target already held must leave mValid alone; clearing it would force a rebind,
    // which also sets the viewport again.
    if (level.mColorTarget.Get() == texture) return;
    mValid = false;
    level.mColorTarget = texture;
}

void CViewportStackBase::SetDepthTarget(const CTextureBase* texture) {
    TLevel& level = mLevels[mIndex];
    if (level.mDepthTarget.Get() == texture) return;
    mValid = false;
    level.mDepthTarget = texture;
}

// The refusals, reported off the push and pop paths.
__attribute__((noinline, cold)) static void ViewportStackReportFull(uint32_t index) {
    VDL_NOTIFY(krt::dbg::LIB_GAL, "viewport stack full: push at level %u refused", index);
}

__attribute__((noinline, cold)) static void ViewportStackReportEmpty() {
    VDL_NOTIFY(krt::dbg::LIB_GAL, "viewport stack empty: pop at level 0 refused");
}

bool CViewportStackBase::PushViewport() {
    // The last usable index is kLevelCount - 1. A refused push changes nothing, so the caller must
    // not match it with a pop, which would leave a level it did not enter.
    if (mIndex + 1 >= kLevelCount) {
        ViewportStackReportFull(mIndex);
        return false;
    }
    // A target the level above already holds keeps its reference (the
    // counted pointer skips an assignment of the same object).
    mLevels[mIndex + 1] = mLevels[mIndex];
    ++mIndex;
    return true;
}

bool CViewportStackBase::PopViewport() {
    if (mIndex == 0) {
        ViewportStackReportEmpty();
        return false;
    }
    const TLevel& below = mLevels[mIndex - 1];
    const TLevel& level = mLevels[mIndex];
    if (level.mColorTarget.Get() != below.mColorTarget.Get() ||
        level.mDepthTarget.Get() != below.mDepthTarget.Get()) {
        // These calls still work on the level being left. Their lasting effect is the cleared
        // mValid, which sends the code below to Rebind; a target that is equal on both levels
        // returns early.
        SetColorTarget(below.mColorTarget.Get());
        SetDepthTarget(below.mDepthTarget.Get());
    }
    --mIndex;
    if (mValid) {
        // The level below holds its viewport already: only applied again,
        // and not at all when the level left kept it as it was pushed (the
        // graphics API holds it then; a level that set another applied it).
        const TLevel& left = mLevels[mIndex + 1];
        const TLevel& restored = mLevels[mIndex];
        if (left.mX != restored.mX || left.mY != restored.mY || left.mWidth != restored.mWidth ||
            left.mHeight != restored.mHeight || left.mDepthMin != restored.mDepthMin ||
            left.mDepthMax != restored.mDepthMax || left.mTargetHeight != restored.mTargetHeight) {
            _ApplyViewport();
        }
        return true;
    }
    if (!Rebind()) return false;
    const TLevel& restored = mLevels[mIndex];
    SetViewport(restored.mX, restored.mY, restored.mWidth, restored.mHeight, restored.mDepthMin, restored.mDepthMax);
    return true;
}

bool CViewportStackBase::Validate() {
    if (mValid) return true;
    return Rebind();
}

bool CViewportStackBase::Rebind() {
    mValid = _BindTargets();
    if (!mValid) return false;
    TLevel& level = mLevels[mIndex];
    if (level.mColorTarget) {
        level.mTargetWidth = level.mColorTarget->GetWidth();
        level.mTargetHeight = level.mColorTarget->GetHeight();
    } else if (level.mDepthTarget) {
        level.mTargetWidth = level.mDepthTarget->GetWidth();
        level.mTargetHeight = level.mDepthTarget->GetHeight();
    } else {
        int width = -1;
        int height = -1;
        // Without targets the render API supplies the size. The casts below run only after it
        // succeeds, so the -1 start values never become huge unsigned sizes.
        mValid = mRenderAPI != nullptr && mRenderAPI->Validate(width, height);
        if (mValid) {
            level.mTargetWidth = static_cast<uint32_t>(width);
            level.mTargetHeight = static_cast<uint32_t>(height);
        }
    }
    if (!mValid) return false;
    // A new binding starts with a viewport over the whole target, so a caller who wants a smaller
    // one sets it after Validate.
    SetViewport(0, 0, level.mTargetWidth, level.mTargetHeight, 0.0f, 1.0f);
    return mValid;
}

bool CViewportStackBase::_BindTargets() {
    const TLevel& level = mLevels[mIndex];
    // Accepts only a level with neither target, the case in which Rebind asks the render API for
    // the size.
    return !level.mColorTarget && !level.mDepthTarget;
}

}  // namespace gal
}  // namespace vdl
