#include "CDemoScene.h"

#include <GLES/gl.h>

#include <cstdio>

#include "VdlExt/gui/CBannerButton.h"
#include "VdlExt/vdlEngine/vdlEngine.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderTargetBase.h"
#include "gal/CStateManagerBase.h"
#include "gal/OpenGL_ES/CStateManager.h"
#include "gfx/CAPI.h"
#include "gfx/CGuiObj.h"
#include "gfx/CManager.h"
#include "gfx/CScene.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnGrp.h"
#include "gfx/CScnLight.h"
#include "gfx/CWorld.h"
#include "gfx/gfxGID.h"
#include "gfx/gfxGui.h"
#include "gfx/gfxGuiSceneDrawObj.h"
#include "gfx/gfxScnCam.h"
#include "gui/CFontManager.h"
#include "gui/CGuiSystem.h"
#include "gui/CSettings.h"
#include "gui/CTranslate.h"
#include "gui/GuiConvert.h"
#include "krt/io/CFileId.h"
#include "krt/ptable/CPropTable.h"
#include "numeric/GVec4.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "res/resFileId.h"
#include "sal/display/iPhone/CDisplay.h"

namespace vdl {
namespace driver {

namespace {

using TName = krt::HashString<krt::CHStrMgrNS>;

template <class T>
void SetParam(CPropTable& params, const char* key, const T& value) {
    const uint32_t index = params.Find(TName(key), CPropTypeBuilder<T>::Type());
    if (index != CPropTable::INVALID_PROPERTY) params.SetValue(index, value);
}

// The level's "Fog", "Effects", "CullFarPlane" and "Lighting" entries: the
// drawer's fog, shadow-map and reflection switches, cull distance and light switches, and each named light's kind and ranges.
void ApplyLevelSettings(const res::CResLock& level, const gfx::CScnGrp& group, const gfxGuiSceneDrawObj& view) {
    CPropTable params = view.GetParams();
    const res::CResLock fog = level(TName("Fog"));
    if (fog.IsOk()) {
        gal::TFogParams values;
        values.mMode = uint32_t(fog(TName("Mode")).AsInt(1));
        values.mStart = fog(TName("Start")).AsFloat(values.mStart);
        values.mEnd = fog(TName("End")).AsFloat(values.mEnd);
        values.mDensity = fog(TName("Density")).AsFloat(values.mDensity);
        const GVec4<float> colour = fog(TName("Color")).AsVec4(GVec4<float>(0.0f, 0.0f, 0.0f, 0.0f));
        values.mColor[0] = colour.x;
        values.mColor[1] = colour.y;
        values.mColor[2] = colour.z;
        values.mColor[3] = colour.w;
        SetParam(params, "FogParams", values);
        SetParam(params, "FogEnabled", fog(TName("FogEnabled")).AsInt(0) != 0);
    }
    const res::CResLock effects = level(TName("Effects"));
    if (effects.IsOk()) {
        SetParam(params, "ShadowMapsEnabled", effects(TName("ShadowMapsEnabled")).AsInt(0) != 0);
        SetParam(params, "PlannarReflectorsEnabled", effects(TName("PlannarReflectorsEnabled")).AsInt(0) != 0);
    }
    const res::CResLock cullFar = level(TName("CullFarPlane"));
    if (cullFar.IsOk()) SetParam(params, "CullFarPlane", cullFar.AsFloat(0.0f));
    const res::CResLock lighting = level(TName("Lighting"));
    if (!lighting.IsOk()) return;
    SetParam(params, "LighintEnabled", lighting(TName("LighintEnabled")).AsInt(0) != 0);
    SetParam(params, "LightsPerObject", unsigned(lighting(TName("LightsPerObject")).AsInt(1)));
    const res::CResLock lights = lighting(TName("Lights"));
    for (uint32_t i = 0; i < lights.Size(); ++i) {
        auto* light = static_cast<gfx::CScnLight*>(
            group.FindKind(lights.DictKey(i).AsStrId(TName()), gfx::CScnFrame::eLight));
        if (light == nullptr) continue;
        const res::CResLock setup = lights.DictVal(i);
        light->SetLightType(setup(TName("Kind")).AsInt(gfx::CScnLight::eDirectional));
        light->mRangeBase = setup(TName("RangeBase")).AsFloat(light->mRangeBase);
        light->SetRangeMax(setup(TName("RangeMax")).AsFloat(0.0f));
    }
}

}  // namespace

// The level's "Hud" entry: cells of a sprite sheet ("Sheet", "Grid" columns and
// rows), each sprite (cell, x, y, scale) in display pixels from the top-left,
// drawn unblended and unfiltered by one sprite batch in the "LevelHud" layer over
// the scene (not the GUI's own "HUD" layer). Cells outside the grid are
// skipped. False when there is no HUD.
bool CDemoScene::StartHud(const res::CResLock& level) {
    const res::CResLock hud = level(TName("Hud"));
    const res::CResLock sheet = hud(TName("Sheet"));
    if (!hud.IsOk() || sheet.Type() != res::eFile) return false;
    gfx::CAPI* library = mEngine->mGraphics.Get();
    mHudSheet = library->GetManager()->GetTexture(sheet.AsFile(resFileId()));
    gal::CTextureBase* texture = mHudSheet.Get();
    if (texture == nullptr) return false;
    float grid[2] = {1.0f, 1.0f};
    if (!hud(TName("Grid")).ReadFloats(grid, 2)) return false;
    const unsigned columns = gui::SaturateToUnsigned(grid[0]), rows = gui::SaturateToUnsigned(grid[1]);
    if (columns == 0 || rows == 0) return false;
    const float cellWidth = float(texture->GetWidth()) / float(columns);
    const float cellHeight = float(texture->GetHeight()) / float(rows);
    gfxGui gui(library->GetGui());
    mHud = gui.CreateSpriteBatchObj("Hud");
    if (mHud.IsEmpty()) return false;
    mHudLayer = gui.CreateLayer("LevelHud", false);
    if (!mHudLayer.AddObj(mHud)) return false;
    mHud.SetMode(gfxGuiSpriteBatchObj::eBlendNone, false);
    const res::CResLock sprites = hud(TName("Sprites"));
    for (uint32_t i = 0; i < sprites.Size(); ++i) {
        const GVec4<float> s = sprites[i].AsVec4(GVec4<float>(-1.0f, 0.0f, 0.0f, 1.0f));
        if (!(s.x >= 0.0f && double(s.x) < double(columns) * double(rows))) continue;
        const unsigned cell = gui::SaturateToUnsigned(s.x);
        const gfxGuiSpriteDesc desc(galTexture(texture), float(cell % columns) * cellWidth,
                                    float(cell / columns) * cellHeight, cellWidth, cellHeight);
        gfxGuiSprite sprite = mHud.CreateSprite();
        if (!sprite.Init(GVec2<float>(s.y, s.z), desc, 0.0f, GVec4<float>(1.0f, 1.0f, 1.0f, 1.0f),
                         GVec2<float>(s.w, s.w))) {
            continue;
        }
        mHud.Add(sprite, false);
        mHudSprites.push_back(sprite);
    }
    return true;
}

namespace {

// The bottom layer's one object: clears the picture to the clear colour and,
// unless a running level holds the scene drawer, draws the moving square, in
// the display's pixels.
class CDemoBackdrop : public gfx::CGuiObj {
public:
    CDemoBackdrop(const unsigned* frames, sal::IDisplay* display, const bool* square)
        : gfx::CGuiObj(TName("DemoBackdrop")), mFrames(frames), mDisplay(display), mSquare(square) {}
    bool Render(gal::CRenderTargetBase*) override {
        const int width = mDisplay->GetWidth();
        const int height = mDisplay->GetHeight();
        glViewport(0, 0, width, height);
        glDisable(GL_SCISSOR_TEST);
        const uint8_t* colour = CDemoScene::kClearColour;
        glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, colour[3] / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (!*mSquare) {
            gal::GLES::CStateManager::ForgetGLState();
            return true;
        }
        // A square crossing the screen shows that frames advance.
        const int size = CDemoScene::kSquareSize;
        const int travel = width > size ? width - size : 1;
        glEnable(GL_SCISSOR_TEST);
        glScissor(static_cast<int>((*mFrames * 4u) % static_cast<unsigned>(travel)), height / 2, size, size);
        glClearColor(1.0f, 0.8f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        // The graphics library's record of GL state missed these calls.
        gal::GLES::CStateManager::ForgetGLState();
        return true;
    }

private:
    const unsigned* mFrames;
    sal::IDisplay* mDisplay;
    const bool* mSquare;
};

}  // namespace

void CDemoScene::Start(GR4::vdlEngine& engine, const unsigned* frames, const char* log) {
    mEngine = &engine;
    mFrames = frames;
    mLog = log;
    StartScene();
    // The tables and the fonts load through the mounted package: font 0 for
    // the menus' text, font 1 for the title's name.
    if (engine.mTranslate != nullptr) {
        engine.mTranslate->AddLanguageTable(0, krt::io::CFileId("gui/lang/english.bin"));
        engine.mTranslate->AddLanguageTable(1, krt::io::CFileId("gui/lang/french.bin"));
    }
    if (engine.mGuiSystem != nullptr) {
        if (!engine.mGuiSystem->GetFontManager()->AddFont(0, resFileId("fonts/euro14.font"))) {
            std::printf("%s: fonts/euro14.font could not be loaded: the menus show no text\n", log);
        }
        if (!engine.mGuiSystem->GetFontManager()->AddFont(1, resFileId("fonts/euro28bold.font"))) {
            std::printf("%s: fonts/euro28bold.font could not be loaded: the title shows no name\n", log);
        }
    }
    if (!engine.mGraphics.IsEmpty() && !LoadBannerTexture()) {
        std::printf("%s: sprites/banner.tex could not be loaded: no banner is shown\n", log);
    }
    // The demo screens' options on a first start: the music at half volume on
    // the first track (the chooser rests on slot centres), named as the
    // scores' best player, sound on; saved choices stay.
    if (engine.mSettings != nullptr) {
        engine.mSettings->SetDefaultTReal(gui::CSettings::TStr("sound_on"), 1.0f);
        engine.mSettings->SetDefaultTReal(gui::CSettings::TStr("music_volume"), 50.0f);
        engine.mSettings->SetDefaultTReal(gui::CSettings::TStr("music_track"), 0.5f);
        engine.mSettings->SetDefaultString(gui::CSettings::TStr("player_name"), "Ana");
    }
    // The demo screens find their content by name once the states load them.
    mProviders.Register();
}

bool CDemoScene::LoadBannerTexture() {
    // The packaged picture's size in its texture.
    static constexpr float kBannerWidth = 320.0f, kBannerHeight = 60.0f;
    gui::gBannerSprite = gfxGuiSpriteDesc();
    gfx::CAPI* library = mEngine->mGraphics.Get();
    if (library == nullptr) return false;
    const galTexture texture(library->GetManager()->GetTexture(resFileId("sprites/banner.tex")).Get());
    if (!texture) return false;
    gfxGuiSpriteDesc sprite(texture);
    if (!(sprite.mWidth >= kBannerWidth && sprite.mHeight >= kBannerHeight)) return false;
    sprite.mU1 = kBannerWidth / sprite.mWidth;
    sprite.mV1 = kBannerHeight / sprite.mHeight;
    gui::gBannerSprite = sprite;
    return true;
}

void CDemoScene::StartScene() {
    const char* log = mLog;
    gfx::CAPI* library = mEngine->mGraphics.Get();
    if (library == nullptr) return;
    gfxGui gui(library->GetGui());
    mBackdrop = gfxGuiObj(new CDemoBackdrop(mFrames, mEngine->mDisplay, &mShowSquare));
    gfxGuiLayer backdrop = gui.CreateLayer(gfxGui::TName("Backdrop"), false);
    backdrop.AddObj(mBackdrop);
    mBackdropLayer = backdrop;
    const res::CResRef desc = library->GetManager()->GetDesc(resFileId("scene/demo/level.bin"));
    gfx::CWorld* world = library->GetWorld();
    mScene = gfxScene(world->CreateScene());
    mLevel = gfxScnGrp(desc.IsNull() ? nullptr : world->CreateGroup("Demo", res::CResLock(desc), nullptr, false));
    gfx::CScnFrame* camera = mLevel.IsEmpty() ? nullptr : mLevel.Get()->FindKind("cam", gfx::CScnFrame::eCamera);
    if (camera == nullptr) {
        std::printf("%s: scene/demo/level.bin or its camera \"cam\" is missing, the level is not shown\n", log);
        mLevel = gfxScnGrp();
        gui.SendToBack(backdrop);
        return;
    }
    mScene.AddGroup(mLevel);
    // The HUD goes over the level's layer, both under the debug text and the
    // GUI, and the backdrop under them.
    const bool hud = StartHud(res::CResLock(desc));
    if (hud) gui.SendToBack(mHudLayer);
    mSceneLayer = gui.CreateLayer(gfxGui::TName("Scene"), false);
    gui.SendToBack(mSceneLayer);
    gui.SendToBack(backdrop);
    mDesc = desc;
    mCamera = gfxScnCam(static_cast<gfx::CScnCam*>(camera));
    TakeDrawer();
    std::printf("%s: scene/demo/level.bin shown through a \"Default\" scene drawer%s\n", log,
                hud ? ", HUD over it" : "");
}

void CDemoScene::TakeDrawer() {
    gfxGuiSceneDrawObj& drawer = mEngine->mSceneDrawer;
    mSceneLayer.AddObj(drawer);
    drawer.SetScene(mScene);
    drawer.SetCamera(mCamera);
    ApplyLevelSettings(res::CResLock(mDesc), *mLevel.Get(), drawer);
    mEngine->mDebugText.SetCamera(mCamera);
    gfxGuiObj(mHud).Enable(true);
    mShowSquare = true;
    mLevelRuns = false;
}

void CDemoScene::FollowLevel() {
    if (mLevel.IsEmpty()) return;
    gfx::CScene* shown = mEngine->mSceneDrawer.GetScene().Get();
    gfx::CAPI* library = mEngine->mGraphics.Get();
    // A level sends its layers to the back when it starts; one started in
    // the frame the last one ended (a restart) leaves no frame without a
    // scene in the drawer, so the backdrop's place tells it.
    const bool backdropAtBack =
        library == nullptr || gfxGui(library->GetGui()).GetLayerByIdx(0).Get() == mBackdropLayer.Get();
    if (shown != nullptr && shown != mScene.Get() && (!mLevelRuns || !backdropAtBack)) {
        // A level took the drawer: its layer draws it once, over the plain
        // clear, and the test scene's view, HUD and square stay out.
        if (!mLevelRuns) {
            mSceneLayer.RemoveObj(mEngine->mSceneDrawer);
            gfxGuiObj(mHud).Enable(false);
            mShowSquare = false;
        }
        if (library != nullptr) gfxGui(library->GetGui()).SendToBack(mBackdropLayer);
        mLevelRuns = true;
        std::printf("%s: a level holds the scene drawer, the test scene is hidden\n", mLog);
    } else if (mLevelRuns && shown == nullptr) {
        TakeDrawer();
        std::printf("%s: the level gave the scene drawer back, the test scene is shown\n", mLog);
    }
}

void CDemoScene::Update() {
    FollowLevel();
    // Frame 1 shows the level as loaded; animation time runs from then on.
    if (mScene.Get() != nullptr && !mLevelRuns) {
        mScene.Update(mSceneStarted ? 1.0f / 60.0f : 0.0f);
        mSceneStarted = true;
    }
}

void CDemoScene::End() {
    if (mEngine == nullptr) return;
    // The banner's texture goes before the graphics library does; the next
    // start shows the banner from the beginning again.
    gui::gBannerSprite = gfxGuiSpriteDesc();
    gui::gBannerReset = true;
    mEngine->mDebugText.SetCamera(gfxScnCam());
    if (gfx::CAPI* library = mEngine->mGraphics.Get()) gfxGui(library->GetGui()).RemoveAllLayers();
    mBackdrop = gfxGuiObj();
    mBackdropLayer = gfxGuiLayer();
    mSceneLayer = gfxGuiLayer();
    mCamera = gfxScnCam();
    mDesc = res::CResRef();
    mLevelRuns = false;
    mShowSquare = true;
    mHudSprites.clear();
    mHud = gfxGuiSpriteBatchObj();
    mHudLayer = gfxGuiLayer();
    mHudSheet = dtl::CRefPtr<gal::CTextureBase>();
    mEngine->mSceneDrawer.SetScene(gfxScene());
    mLevel = gfxScnGrp();
    if (mScene.Get() != nullptr) mScene.Get()->End();
    mScene = gfxScene();
    // The providers leave their registries; the objects live on (members)
    // until the screens that found them are gone.
    mProviders.Unregister();
    mEngine = nullptr;
}

}  // namespace driver
}  // namespace vdl
