/*
 * Brings up the display's GL context and owns the two objects built on it, the render manager and
 * the main render target. The constructor builds the context, video mode, manager and target in
 * that order, and a failure leaves mDisplay null, which the other methods test. EndContext and
 * InitContext take the context down and up again while the manager keeps its resource objects, so
 * they can be reloaded.
 */
#include "gal/CRenderAPI.h"

#include <new>

#include "gal/CRenderManager.h"
#include "gal/OpenGL_ES/GatheredCalls.h"
#include "gal/CRenderTargetBase.h"
#include "gal/Shaders.h"
#include "krt/mem/Mem.h"
#include "krt/stats/Stats.h"

namespace vdl {
namespace gal {
namespace {

struct THintIds {
    uint32_t mStateSort;
    uint32_t mEnableBatches;
    uint32_t mDelaySwap;
    uint32_t mDrawCall;
};

// The statistic ids are looked up on the first call only, while the values are set again on each
// call.
void PublishHints() {
    krt::Stats_SetGroupHold(krt::Stats_AddGroup("gal"), true);
    krt::Stats_SetGroupHold(krt::Stats_AddGroup("gal_Hints"), true);
    static const THintIds sIds = {krt::Stats_FindOrCreate<bool>("gal_Hints", "StateSort"),
                                  krt::Stats_FindOrCreate<bool>("gal_Hints", "EnableBatches"),
                                  krt::Stats_FindOrCreate<bool>("gal_Hints", "DelaySwap"),
                                  krt::Stats_FindOrCreate<int>("gal_Hints", "DrawCall")};
    krt::stat_set<bool>(sIds.mStateSort, true);
    krt::stat_set<bool>(sIds.mEnableBatches, true);
    krt::stat_set<bool>(sIds.mDelaySwap, false);
    krt::stat_set<int>(sIds.mDrawCall, -1);
}

}  // namespace

// The state lives behind GLES::DrawRunCalls(), not in this object, which is why both methods can
// be const. GatherGLCalls opens the run that IssueGLCalls closes.
void CRenderAPI::GatherGLCalls() const { GLES::DrawRunCalls().Begin(); }

void CRenderAPI::IssueGLCalls() const { GLES::DrawRunCalls().End(); }

CRenderAPI::CRenderAPI(sal::IDisplay* display)
    : mDisplay(display),
      mRenderManager(nullptr),
      mMainTarget(nullptr),
      mVideoMode(-1),
      mStatDrawCalls(krt::Stats_FindOrCreate<int>("RenderAPI", "PolyDCalls")) {
    PublishHints();
    if (mDisplay == nullptr) return;
    mDisplay->InitGL(1, 1);
    // Starts from the size the display currently has and accepts any pixel format. A negative
    // result means that no mode matched.
    mVideoMode = mDisplay->FindVideoMode(static_cast<unsigned>(mDisplay->GetWidth()),
                                         static_cast<unsigned>(mDisplay->GetHeight()), sal::IDisplay::PIXEL_FORMAT_ANY);
    bool ok = mVideoMode >= 0 && mDisplay->SetVideoMode(mVideoMode);
    if (ok) {
        // The manager is built by placement new in memory from krt::mem, so it must be taken down
        // by an explicit destructor call and krt::mem::Free, as DestroyParts does.
        void* memory = krt::mem::Alloc(sizeof(CRenderManager), 2);
        if (memory != nullptr) mRenderManager = new (memory) CRenderManager(this);
        mMainTarget = CRenderTargetBase::Create(this);
        // The manager's constructor stores its API pointer only when it gets past its own checks,
        // so comparing GetRenderAPI() with this detects a manager that gave up early.
        ok = mRenderManager != nullptr && mRenderManager->GetRenderAPI() == this && mMainTarget != nullptr &&
             mMainTarget->GetRenderAPI() == this && mMainTarget->SetVideoMode(static_cast<unsigned>(mVideoMode));
    }
    if (!ok) {
        DestroyParts();
        mDisplay = nullptr;
        return;
    }
    RegisterBuiltInShaders(mRenderManager);
}

CRenderAPI::~CRenderAPI() {
    if (mDisplay != nullptr) mDisplay->ReleaseGL();
    DestroyParts();
    mDisplay = nullptr;
    mVideoMode = -1;
}

// The target goes first, while the manager still exists. Both pointers end up null, so a second
// call does nothing.
void CRenderAPI::DestroyParts() {
    if (mMainTarget != nullptr) {
        mMainTarget->~CRenderTargetBase();
        krt::mem::Free(mMainTarget);
        mMainTarget = nullptr;
    }
    if (mRenderManager != nullptr) {
        // Resources released while the manager goes still find it here.
        mRenderManager->~CRenderManager();
        krt::mem::Free(mRenderManager);
        mRenderManager = nullptr;
    }
}

// Compares the display's size with that of the selected mode and marks a differing dimension with
// -1. With a mode of 1280 x 720 and a display of 1280 x 700, it gives width 1280, height -1 and
// returns false.
bool CRenderAPI::Validate(int& width, int& height) {
    int modeWidth = -1;
    int modeHeight = -1;
    sal::IDisplay::EPixelFormat format = sal::IDisplay::PIXEL_FORMAT_ANY;
    if (mDisplay == nullptr || !mDisplay->GetVideoModeInfo(mVideoMode, modeWidth, modeHeight, format)) {
        width = -1;
        height = -1;
        return false;
    }
    width = mDisplay->GetWidth() == modeWidth ? modeWidth : -1;
    height = mDisplay->GetHeight() == modeHeight ? modeHeight : -1;
    return width != -1 && height != -1;
}

bool CRenderAPI::SetCustomVideoMode(unsigned int width, unsigned int height, sal::IDisplay::EPixelFormat format) {
    if (mDisplay == nullptr) return false;
    const int mode = mDisplay->FindVideoMode(width, height, format);
    if (mode < 0) return false;
    mVideoMode = mode;
    return mDisplay->SetVideoMode(mode);
}

bool CRenderAPI::InitContext() {
    // An existing main target is taken as the sign that the context is up, so nothing is reloaded
    // in that case.
    if (mMainTarget != nullptr) return true;
    if (mDisplay == nullptr || mRenderManager == nullptr) return false;
    const bool display = mDisplay->InitGL(1, 1);
    mMainTarget = CRenderTargetBase::Create(this);
    if (!display) return false;
    return mRenderManager->ReloadResources();
}

bool CRenderAPI::EndContext() {
    if (mRenderManager == nullptr || mDisplay == nullptr) return false;
    // Resources are unloaded while the context still exists. If geometry infos remain referenced,
    // the call returns false before the target and the context are touched.
    if (!mRenderManager->UnloadResources()) return false;
    if (mMainTarget != nullptr) {
        mMainTarget->~CRenderTargetBase();
        krt::mem::Free(mMainTarget);
        mMainTarget = nullptr;
    }
    return mDisplay->ReleaseGL();
}

}  // namespace gal
}  // namespace vdl
