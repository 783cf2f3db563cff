// Scene-draw objects through their handle: empty handles, the base drawing
// nothing, disabled objects not called, camera setters, the shared parameter
// table, and held scenes and cameras outliving the game's handles.
#include <gtest/gtest.h>

#include "gfx/CScene.h"
#include "gfx/CScnCam.h"
#include "gfx/CWorld.h"
#include "gfx/gfxGuiSceneDrawObj.h"
#include "gfx/gfxScnCam.h"
#include "res/CResLock.h"

using namespace vdl;
using TName = gfx::CGuiObj::TName;

namespace {

// Counts how often the handle really reaches the object's Render. It returns true, so a false seen
// through the handle must come from the handle's own checks. The counter belongs to the test and
// has to outlive the object.
class CCountingService : public gfx::CGuiSceneDrawObj {
public:
    explicit CCountingService(int* calls) : gfx::CGuiSceneDrawObj(TName("counting")), mCalls(calls) {}
    bool Render(gal::CRenderTargetBase*) override {
        ++*mCalls;
        return true;
    }
    int* mCalls;
};

// CreateCamera returns a more general type, so the result is cast down before the handle takes it.
// The returned handle is what the tests use to keep the camera.
gfxScnCam Camera(gfx::CWorld& world, const char* name) {
    return gfxScnCam(static_cast<gfx::CScnCam*>(world.CreateCamera(name, res::CResLock(), nullptr, false)));
}

// The setters are given a real scene and camera, so the empty results afterwards can only come
// from the handle having no object, not from empty arguments.
TEST(CGuiSceneDrawObj, EmptyHandleDoesNothing) {
    gfx::CWorld world;
    gfxGuiSceneDrawObj empty;
    empty.SetScene(gfxScene(world.CreateScene()));
    empty.SetCamera(Camera(world, "cam"));
    empty.SetDebugMode(TName("Wire"));
    EXPECT_TRUE(empty.GetScene().IsEmpty());
    EXPECT_TRUE(empty.GetCullCamera().IsEmpty() && empty.GetRenderCamera().IsEmpty());
    EXPECT_FALSE(empty.GetParams().HasTable()) << "no table";
    EXPECT_TRUE(empty.GetDebugMode() == TName()) << "the null string";
    EXPECT_FALSE(empty.Render(nullptr));
    EXPECT_TRUE(gfxGuiObj(empty).IsEmpty());
}

TEST(CGuiSceneDrawObj, BaseDrawsNothingAndDisabledIsNotCalled) {
    gfxGuiSceneDrawObj plain(new gfx::CGuiSceneDrawObj(TName("plain")));
    EXPECT_FALSE(plain.Render(nullptr)) << "the base draws nothing and returns false";
    int calls = 0;
    gfxGuiSceneDrawObj service(new CCountingService(&calls));
    EXPECT_TRUE(service.Render(nullptr));
    // Enabling belongs to the general GUI handle, so the object is reached through a temporary
    // gfxGuiObj that shares it. The change is seen by the next Render on service.
    gfxGuiObj(service).Enable(false);
    EXPECT_FALSE(service.Render(nullptr)) << "disabled";
    EXPECT_EQ(calls, 1) << "a disabled object is not called";
}

// The culling and rendering cameras are separate slots: each can be set alone, and SetCamera
// writes both.
TEST(CGuiSceneDrawObj, CamerasSceneDebugModeAndParams) {
    gfx::CWorld world;
    gfxGuiSceneDrawObj object(new gfx::CGuiSceneDrawObj(TName("view")));
    gfxScnCam cull = Camera(world, "cull"), render = Camera(world, "render");
    object.SetCullCamera(cull);
    object.SetRenderCamera(render);
    EXPECT_EQ(object.GetCullCamera().Get(), cull.Get());
    EXPECT_EQ(object.GetRenderCamera().Get(), render.Get());
    object.SetCamera(cull);
    EXPECT_EQ(object.GetRenderCamera().Get(), cull.Get()) << "SetCamera sets both";
    object.SetCamera(gfxScnCam());
    EXPECT_TRUE(object.GetCullCamera().IsEmpty() && object.GetRenderCamera().IsEmpty()) << "an empty camera clears both";
    object.SetDebugMode(TName("Overdraw"));
    // Setting the same mode again must leave it as it is. The comparison below also shows that
    // names match without regard to case.
    object.SetDebugMode(TName("Overdraw"));
    EXPECT_TRUE(object.GetDebugMode() == TName("overdraw"));
    object = object;
    EXPECT_FALSE(object.IsEmpty()) << "self-assignment keeps the object";
    ASSERT_TRUE(object.Get()->mParams.EnsureTable());
    // Never read, but it has to stay: its reference is the second one counted in the next line.
    CPropTable params = object.GetParams();
    EXPECT_EQ(object.Get()->mParams.GetRefCount(), 2u) << "the handle shares the object's table";
}

// The object holds counted references to its scene and cameras, so they stay valid when the
// caller's handles go. The world adds no counted reference to the scene, as the count of 2 inside
// the block shows.
TEST(CGuiSceneDrawObj, HeldSceneAndCameraOutliveTheGameHandles) {
    gfx::CWorld world;
    gfxGuiSceneDrawObj object(new gfx::CGuiSceneDrawObj(TName("view")));
    {
        gfxScene scene(world.CreateScene());
        gfxScnCam camera = Camera(world, "held");
        object.SetScene(scene);
        object.SetCamera(camera);
        EXPECT_EQ(scene.Get()->GetRefCount(), 2u) << "the game's handle and the object's";
    }
    ASSERT_FALSE(object.GetScene().IsEmpty());
    EXPECT_EQ(object.GetScene().Get()->GetRefCount(), 2u) << "the object's reference and this temporary";
    // SetCamera stored the camera in both the culling and the rendering slot, which makes two
    // references. The getter returns a handle by value, and that one lasts until the end of the
    // statement.
    EXPECT_EQ(object.GetRenderCamera().Get()->GetRefCount(), 3u) << "two slots of the object and this temporary";
    EXPECT_TRUE(object.GetRenderCamera().Get()->GetName() == TName("held")) << "the camera is still alive";
    object.SetScene(gfxScene());
    EXPECT_TRUE(object.GetScene().IsEmpty());
}

}  // namespace
