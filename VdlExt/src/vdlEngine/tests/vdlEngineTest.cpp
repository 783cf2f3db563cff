// The engine object on Mesa's OpenGL ES 1.1 through the recording GL table:
// start-up and its failures, the frame's depth-and-stencil clears, a failed
// BeginRender, the render scale, the Wi-Fi test and texture files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "EngineFixture.h"
#include "MesaTextureFixture.h"
#include "VdlExt/vdlEngine/vdlEngine.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gal/CTextureBase.h"
#include "gfx/CGui.h"
#include "gfx/gfxGui.h"
#include "gui/CGameDataManager.h"
#include "gui/CGuiSystem.h"
#include "krt/dbg/Debug.h"
#include "krt/io/CFileSystem.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/stats/Stats.h"
#include "phy/phyAPI.h"
#include "res/CEditResFactory.h"
#include "res/CQNTFactory.h"
#include "res/CQNTTextFactory.h"
#include "res/CResManager.h"
#include "sal/net/CNetReachability.h"
#include "sal/platform/CHostSettings.h"
#include "vdltest/GLSeam.h"
#include "vdltest/MesaDisplay.h"
#include "vdltest/TempDir.h"

namespace {

using EngineObject = enginetest::EngineFixture;
using vdl::GR4::vdlEngine;
using vdltest::gl::CRecorder;
using enginetest::kDepthStencilClear;

TEST_F(EngineObject, StartsEverythingAndEndsItAgain) {
    ASSERT_TRUE(Start());
    ASSERT_NE(mEngine.mRenderAPI, nullptr);
    EXPECT_TRUE(mEngine.mRenderAPI->IsUsable()) << "a render API on the engine's own display";
    EXPECT_FALSE(mEngine.mGraphics.IsEmpty());
    ASSERT_NE(mEngine.mGuiSystem, nullptr);
    EXPECT_EQ(mEngine.mGuiContext, mEngine.mGuiSystem->GetContext());
    EXPECT_NE(mEngine.mStateManager, nullptr);
    EXPECT_NE(mEngine.mTranslate, nullptr);
    EXPECT_EQ(mEngine.mGameDataManager->GetProviderCount(), 3u) << "translations, settings and formatter";
    EXPECT_NE(mEngine.mGameDataManager->FindProvider(vdl::gui::CGameDataManager::TStr("option")), nullptr);
    EXPECT_TRUE(mEngine.mClearPlayerScene);
    EXPECT_TRUE(vdl::sal::CNetReachability::IsRunning());
    EXPECT_EQ(vdl::krt::dbg::GetFirstGuiDebugObj(), &mEngine.mDebugText) << "the kernel's debug text target";
    EXPECT_NE(mEngine.mResManager.FindFactory(vdl::dtl::TypeId<vdl::res::CEditResFactory>()), nullptr);
    EXPECT_NE(mEngine.mResManager.FindFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>()), nullptr);
    EXPECT_NE(mEngine.mResManager.FindFactory(vdl::dtl::TypeId<vdl::res::CQNTTextFactory>()), nullptr);
    EXPECT_TRUE(vdl::phyAPI::IsOk());

    const vdl::gal::CTextureBase* white = mEngine.mWhiteTexture.GetConst();
    ASSERT_NE(white, nullptr) << "the white texture was made";
    EXPECT_EQ(white->GetWidth(), 1u);
    EXPECT_EQ(guitest::ReadTexture(mEngine.mWhiteTexture), std::vector<uint8_t>(4, 255)) << "opaque white";

    const std::vector<std::string> names = LayerNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "Debug") << "the debug layer comes before the GUI system's";
    EXPECT_NE(std::find(names.begin(), names.end(), "16"), names.end()) << "the GUI system's screen layers";

    mEngine.End();
    EXPECT_EQ(mEngine.mRenderAPI, nullptr);
    EXPECT_EQ(mEngine.mDisplay, nullptr);
    EXPECT_EQ(mEngine.mGuiSystem, nullptr);
    EXPECT_TRUE(mEngine.mGraphics.IsEmpty());
    EXPECT_FALSE(vdl::phyAPI::IsOk()) << "physics shut down";
    EXPECT_FALSE(vdl::sal::CNetReachability::IsRunning());
    EXPECT_EQ(vdl::krt::dbg::GetFirstGuiDebugObj(), nullptr) << "no dangling debug text target";
    mEngine.End();  // a second End finds nothing to release
}

TEST_F(EngineObject, DepthAndStencilClearsPerFrame) {
    struct TCase {
        float scale;
        bool clearPlayerScene;
        bool playerLayer;
        bool perLayer;  // one more clear before every layer
        size_t extra;   // clears beyond the frame's first (and the per-layer ones)
    };
    const TCase cases[] = {
        {1.0f, false, false, false, 0}, {1.0f, true, false, false, 0}, {1.0f, true, true, false, 1},
        {1.0f, false, true, false, 0},  {0.5f, false, false, true, 0}, {0.5f, true, true, true, 0},
    };
    ASSERT_TRUE(Start());
    vdl::gfxGui gui(mEngine.mGraphics.Get()->GetGui());
    for (const TCase& row : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << row.scale << ", clear player scene " << row.clearPlayerScene
                                        << ", player layer " << row.playerLayer);
        vdl::gfxGuiLayer player = gui.FindLayer(vdl::gfxGui::TName("PlayerGfxScene"));
        if (row.playerLayer && player.IsEmpty()) gui.CreateLayer(vdl::gfxGui::TName("PlayerGfxScene"), false);
        if (!row.playerLayer && !player.IsEmpty()) gui.RemoveLayer(player);
        mEngine.mClearPlayerScene = row.clearPlayerScene;
        mEngine.SetRenderScale(row.scale);
        EXPECT_EQ(mEngine.GetRenderScale(), row.scale);
        const size_t expected = 1 + (row.perLayer ? gui.GetNumLayers() : 0) + row.extra;
        EXPECT_EQ(ClearsOfOneFrame(), expected);
        EXPECT_EQ(ClearsOfOneFrame(), expected) << "the same again in the next frame";
        EXPECT_EQ(CRecorder::Get().CountOf("Clear(") - CRecorder::Get().CountOf(kDepthStencilClear), 0u)
            << "the colour buffer is never cleared by the engine";
    }
}

TEST_F(EngineObject, RenderScaleWithoutTheParameterIsOne) {
    ASSERT_TRUE(Start());
    mEngine.SetRenderScale(0.25f);
    EXPECT_EQ(mEngine.GetRenderScale(), 0.25f);
    mEngine.mSceneDrawer = vdl::gfxGuiSceneDrawObj();
    EXPECT_EQ(mEngine.GetRenderScale(), 1.0f) << "no scene drawer, no parameter";
    mEngine.SetRenderScale(0.5f);
    EXPECT_EQ(mEngine.GetRenderScale(), 1.0f) << "setting it has no effect";
    EXPECT_EQ(ClearsOfOneFrame(), 1u);
}

TEST_F(EngineObject, FailedBeginRenderPresentsNothing) {
    ASSERT_TRUE(Start());
    mEngine.Update(0.0);
    const unsigned presents = mLayer->Presents();
    EXPECT_GE(presents, 1u) << "a normal frame presents";

    // A colour target whose frame buffer the injected table calls incomplete
    // makes BeginRender fail.
    vdl::gal::CRenderTargetBase* target = mEngine.mRenderAPI->GetMainTarget();
    vdl::gal::CRenderManager* manager = mEngine.mRenderAPI->GetRenderManager();
    const vdl::gal::CTextureBase* colour =
        manager->GetTarget(64, 64, "R8G8B8A8", vdl::gal::FILTER_NEAREST, vdl::gal::FILTER_NEAREST,
                           vdl::gal::WRAP_CLAMP, vdl::gal::WRAP_CLAMP);
    ASSERT_NE(colour, nullptr);
    vdltest::gl::TInjection injection;
    injection.framebufferStatus = 0;
    CRecorder::Get().Stop();
    CRecorder::Get().Start(&vdltest::gl::InjectingTable(&vdltest::MesaLayer()->Functions(), injection));
    target->SetColorTarget(colour);
    CRecorder::Get().Clear();
    mEngine.Update(0.0);
    EXPECT_EQ(mLayer->Presents(), presents) << "nothing presented";
    EXPECT_EQ(CRecorder::Get().CountOf(kDepthStencilClear), 0u) << "nothing drawn";
    EXPECT_EQ(CRecorder::Get().CountOf("DrawElements("), 0u);

    CRecorder::Get().Stop();
    CRecorder::Get().Start(&vdltest::MesaLayer()->Functions());
    target->SetColorTarget(nullptr);
    manager->ReleaseTarget(colour);
    EXPECT_EQ(ClearsOfOneFrame(), 1u) << "frames run again";
    EXPECT_EQ(mLayer->Presents(), presents + 1);
}

// Fails every allocation of one factory's size while armed.
uint32_t sFailSize = 0;
vdl::krt::mem::TAllocDescr sPreviousAllocator;
void* FailOneSize(uint32_t size, int pool) {
    return size == sFailSize ? nullptr : sPreviousAllocator.mAlloc(size, pool);
}

uint32_t EngineBlocks() { return vdl::krt::mem::GetMemoryStatistics(vdl::krt::mem::GLOBAL_STATS).mBlockCount; }

TEST_F(EngineObject, FailedStartStopsAndEndReleasesOnlyWhatExists) {
    // Warm the process-wide caches once.
    ASSERT_TRUE(Start());
    mEngine.Update(0.0);
    mEngine.End();
    const uint32_t blocks = EngineBlocks();

    struct TCase {
        const char* what;
        uint32_t failSize;  // 0: none
        bool physicsTaken;  // physics already runs on another resource manager
    };
    const TCase cases[] = {
        {"editable-resource factory", uint32_t(sizeof(vdl::res::CEditResFactory)), false},
        {"binary factory", uint32_t(sizeof(vdl::res::CQNTFactory)), false},
        {"text factory", uint32_t(sizeof(vdl::res::CQNTTextFactory)), false},
        {"physics", 0, true},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.what);
        vdl::res::CResManager other;
        if (row.physicsTaken) {
            other.Init();
            ASSERT_TRUE(vdl::phyAPI::Init(&other));
        }
        sPreviousAllocator = vdl::krt::mem::SetAllocator(vdl::krt::mem::TAllocDescr{});
        if (row.failSize != 0) {
            vdl::krt::mem::TAllocDescr failing = sPreviousAllocator;
            failing.mAlloc = &FailOneSize;
            sFailSize = row.failSize;
            vdl::krt::mem::SetAllocator(failing);
        } else {
            vdl::krt::mem::SetAllocator(sPreviousAllocator);
        }
        const bool started = Start();
        vdl::krt::mem::SetAllocator(sPreviousAllocator);
        sFailSize = 0;
        EXPECT_FALSE(started) << "Init reports the failed start";
        EXPECT_EQ(mEngine.mDisplay, nullptr) << "nothing after the failed step";
        EXPECT_EQ(mEngine.mRenderAPI, nullptr);
        EXPECT_TRUE(mEngine.mGraphics.IsEmpty());
        EXPECT_EQ(mEngine.mGuiSystem, nullptr);
        mEngine.Update(0.0);  // a frame of a half-started engine does nothing
        mEngine.End();
        if (row.physicsTaken) {
            EXPECT_TRUE(vdl::phyAPI::IsOk()) << "the other owner's physics stays up";
            EXPECT_EQ(vdl::phyAPI::GetResManager(), &other);
            vdl::phyAPI::Shutdown();
            other.Done();
        }
        EXPECT_EQ(EngineBlocks(), blocks) << "every engine block made by the failed start is freed";
    }
    // And a whole start and end again leaves nothing behind.
    ASSERT_TRUE(Start());
    mEngine.Update(0.0);
    mEngine.End();
    EXPECT_EQ(EngineBlocks(), blocks);
}

// An engine destroyed without End ends what it started: physics does not
// stay up over its freed resource manager, and the next engine starts.
TEST_F(EngineObject, AnEngineGoneWithoutEndLeavesNothingRunning) {
    ASSERT_TRUE(Start());
    mEngine.End();
    const uint32_t blocks = EngineBlocks();
    {
        vdlEngine gone;
        ASSERT_TRUE(gone.Init(vdl::GVec2<int>(480, 320)));
        gone.Update(0.0);
        ASSERT_EQ(vdl::phyAPI::GetResManager(), &gone.mResManager);
    }
    EXPECT_FALSE(vdl::phyAPI::IsOk()) << "physics ended with its engine";
    EXPECT_EQ(EngineBlocks(), blocks) << "the engine's blocks are freed";
    ASSERT_TRUE(Start()) << "a later engine starts";
    EXPECT_EQ(vdl::phyAPI::GetResManager(), &mEngine.mResManager);
}

TEST_F(EngineObject, NetworkAvailabilityFollowsTheReachabilityStatus) {
    const struct {
        vdl::sal::ENetStatus status;
        bool available;
    } cases[] = {{vdl::sal::NET_STATUS_UNKNOWN, false},
                 {vdl::sal::NET_STATUS_NOT_REACHABLE, false},
                 {vdl::sal::NET_STATUS_MOBILE, true},
                 {vdl::sal::NET_STATUS_WIFI, true}};
    for (const auto& row : cases) {
        vdl::sal::CNetReachability::mLocalStatus = row.status;
        EXPECT_EQ(mEngine.IsNetworkAvailable(), row.available) << "status " << row.status;
    }
    vdl::sal::CNetReachability::mLocalStatus = vdl::sal::NET_STATUS_UNKNOWN;
}

}  // namespace
