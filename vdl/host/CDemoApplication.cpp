#include "CDemoApplication.h"

#include <GLES/gl.h>

#include <cstdio>
#include <new>
#include <vector>

#include "gal/CRenderAPI.h"
#include "gal/CRenderTargetBase.h"
#include "gfx/CAPI.h"
#include "gfx/CManager.h"
#include "gfx/CScene.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnGrp.h"
#include "gfx/CScnLight.h"
#include "gal/CStateManagerBase.h"
#include "krt/ptable/CPropTable.h"
#include "numeric/GVec4.h"
#include "gfx/CWorld.h"
#include "gfx/gfxGID.h"
#include "gfx/gfxGui.h"
#include "gfx/gfxScnCam.h"
#include "krt/dbg/Debug.h"
#include "gfx/gfxGuiSceneDrawObj.h"
#include "gfx/gfxGuiSpriteBatchObj.h"
#include "gfx/gfxScnCam.h"
#include "gui/CGameDataManager.h"
#include "gui/CGuiSystem.h"
#include "gui/CFormat.h"
#include "gui/CSettings.h"
#include "gui/CStateManager.h"
#include "gui/CFontManager.h"
#include "gui/CTranslate.h"
#include "gui/GuiConvert.h"
#include "krt/app/KernelServices.h"
#include "krt/input/CKeyboard.h"
#include "krt/input/CMouse.h"
#include "krt/input/input.h"
#include "krt/io/CFileId.h"
#include "krt/io/CFileSystem.h"
#include "krt/io/CPackagerFileSystem.h"
#include "krt/mem/Mem.h"
#include "krt/stats/Stats.h"
#include "res/CQNTFactory.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"
#include "res/resFileId.h"
#include "sal/display/iPhone/CDisplay.h"
#include "sal/display/iPhone/GLLayer.h"
#include "sal/libc/libc.h"
#include "sal/platform/info.h"
#include "sal/audio/CAudioOutIPhone.h"

namespace vdl {
namespace host {

static char sStartFailure[1200] = "";

// The scene library's part of the demo: its root, the level in a scene and
// the GUI layer drawing it.
struct TDemoScene {
    gfxAPI mLibrary;
    gfxScene mScene;
    gfxScnGrp mLevel;
    gfxGuiSceneDrawObj mView;
    gfxGuiDebugObj mDebug;
    dtl::CRefPtr<gal::CTextureBase> mHudSheet;
    gfxGuiSpriteBatchObj mHud;
    std::vector<gfxGuiSprite> mHudSprites;
    bool mStarted = false;  // the first frame went without animation time
};

const char* CDemoApplication::GetStartFailure() { return sStartFailure; }

const char* CDemoApplication::GetDataPath() const { return sal::GetAppReadPath(); }

bool CDemoApplication::Init() {
    sStartFailure[0] = 0;
    std::printf("%s: starting, data folder %s\n", GetApplicationName(), GetDataPath());
    if (!CApplicationBase::Init()) {
        sal::SPrintf(sStartFailure, sizeof sStartFailure,
                     "the engine could not start: the file system cannot be rooted at %s",
                     GetDataPath());
        std::printf("%s: %s\n", GetApplicationName(), sStartFailure);
        End();
        return false;
    }
    krt::input::Init(true, true, false);
    if (!MountContent()) {
        std::printf("%s: %s\n", GetApplicationName(), sStartFailure);
        End();
        return false;
    }
    // Without a drawable layer the engine runs without a picture.
    if (sal::gAEGLLayer != nullptr) {
        mDisplay = sal::CreateDisplay();
        if (mDisplay == nullptr || !mDisplay->InitGL(1, 1)) {
            sal::SPrintf(sStartFailure, sizeof sStartFailure,
                         "the display could not start an OpenGL ES 1.1 surface");
            std::printf("%s: %s\n", GetApplicationName(), sStartFailure);
            End();
            return false;
        }
        std::printf("%s: display %d x %d (oriented %d x %d)\n", GetApplicationName(),
                    mDisplay->GetWidth(), mDisplay->GetHeight(), mDisplay->GetOrientedWidth(),
                    mDisplay->GetOrientedHeight());
    }
    StartSound();
    StartGui();
    StartScene();
    ShowTitle();
    std::printf("%s: engine started\n", GetApplicationName());
    return true;
}

bool CDemoApplication::MountContent() {
    char packageName[1100];
    sal::SPrintf(packageName, sizeof packageName, "%score.pak", GetDataPath());
    krt::io::CFileId packageId;
    packageId.SetFullName(packageName);
    mPackage = krt::io::CreatePackagerFilesystemForReading(packageId, krt::io::CPath("iphone"));
    auto* package = static_cast<krt::io::CPackagerFileSystem*>(mPackage);
    if (package == nullptr || !package->IsHeaderValid()) {
        sal::SPrintf(sStartFailure, sizeof sStartFailure,
                     package == nullptr ? "no content package: %score.pakh is missing"
                                        : "the content package %score.pakh is damaged",
                     GetDataPath());
        krt::io::DestroyPackagerFilesystem(mPackage);
        mPackage = nullptr;
        return false;
    }
    krt::io::CFileSystem::GetInstance()->AddFileSystem(mPackage);
    std::printf("%s: mounted %s (base folder iphone, %u folders, %u stored contents)\n",
                GetApplicationName(), packageName, package->GetFolderCount(),
                package->GetDataFilesManager().GetEntryCount());
    // The package's header can be whole while its data file is gone or cut:
    // the game's information is read through it to tell.
    res::CUnmanagedRes info;
    if (!res::LoadRes(resFileId("data/game_info.bin"), info)) {
        sal::SPrintf(sStartFailure, sizeof sStartFailure,
                     "the content package %score.pak is damaged: data/game_info.bin cannot be read "
                     "from it",
                     GetDataPath());
        return false;
    }
    using TStr = krt::HashString<krt::CHStrMgrNS>;
    const res::CResLock root(&info);
    std::printf("%s: data/game_info.bin: title \"%s\", version %u, %u screens\n", GetApplicationName(),
                root(TStr("title")).AsChar(""), root(TStr("version")).AsUnsigned(0),
                root(TStr("screens")).Size());
    return true;
}

void CDemoApplication::StartSound() {
    mSoundApi.Create();
    mSoundDevice = mSoundApi.GetDevice(0);
    if (!mSoundDevice.IsOk()) {
        std::printf("%s: no sound device, running silent\n", GetApplicationName());
        return;
    }
    mSounds = mSoundApi.GetMediaLibrary(mSoundDevice);
    const sndSound music = mSounds.RegisterSound(krt::io::CFileId("sounds/music/Stats_16kHz.wav"));
    mMusicChannel = mSoundDevice.GetChannel();
    mMusicChannel.SetAs2D();
    if (music.IsOk()) {
        mMusic = mMusicChannel.Play(music, sndChannel::eChannelQueue, 0.0f);
        std::printf("%s: sound device open, music %.2f s\n", GetApplicationName(), music.GetDuration());
    } else {
        std::printf("%s: sound device open, sounds/music/Stats_16kHz.wav not found\n", GetApplicationName());
    }
}

void CDemoApplication::EndSound() {
    mMusic = sndInstance();
    mMusicChannel = sndChannel();
    mSounds = sndMediaLibrary();
    mSoundDevice = sndDevice();
    mSoundApi = sndAPI();
}

void CDemoApplication::StartGui() {
    mResources = new res::CResManager();
    mResources->Init();
    mResources->AddFactory(dtl::TypeId<res::CQNTFactory>(),
                           new (krt::mem::Alloc(sizeof(res::CQNTFactory))) res::CQNTFactory());
    mGameData = new gui::CGameDataManager();
    mGameData->SetResManager(mResources);
    mSettings = new gui::CSettings(gui::CSettings::TStr("option"));
    mFormat = new gui::CFormat();
    mGameData->AddProvider(mSettings);
    mGameData->AddProvider(mFormat);
    mTranslations = new gui::CTranslate(mGameData);
    mGameData->AddProvider(mTranslations);
    mGui = new gui::CGuiSystem();
}

void CDemoApplication::ShowTitle() {
    if (mGui == nullptr) return;
    const gfxAPI graphics = mScene != nullptr ? mScene->mLibrary : gfxAPI();
    // The tables load through the mounted package, so only once it is there.
    mTranslations->AddLanguageTable(0, krt::io::CFileId("gui/lang/english.bin"));
    mTranslations->AddLanguageTable(1, krt::io::CFileId("gui/lang/french.bin"));
    mGui->Init(graphics, mRenderApi, mResources, mGameData);
    if (!mGui->GetFontManager()->AddFont(0, resFileId("fonts/euro14.font"))) {
        std::printf("%s: fonts/euro14.font could not be loaded: the menus show no text\n", GetApplicationName());
    }
    const bool shown = mGui->LoadUI(krt::io::CFileId("gui/ui/title.bin"));
    std::printf("%s: GUI started, gui/ui/title.bin %s (%u layouts)\n", GetApplicationName(),
                shown ? "shown" : "could not be loaded", mGui->GetLayoutCount());
}

namespace {

using TName = krt::HashString<krt::CHStrMgrNS>;

template <class T>
void SetParam(CPropTable& params, const char* key, const T& value) {
    const uint32_t index = params.Find(TName(key), CPropTypeBuilder<T>::Type());
    if (index != CPropTable::INVALID_PROPERTY) params.SetValue(index, value);
}

// The level's "Fog", "CullFarPlane" and "Lighting" entries: the drawer's fog,
// cull distance and light switches, and each named light's kind and ranges.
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

// The level's "Hud" entry: cells of a sprite sheet ("Sheet", "Grid" columns and
// rows), each sprite (cell, x, y, scale) in display pixels from the top-left,
// drawn unblended and unfiltered by one sprite batch in the "Hud" layer over
// the scene. Cells outside the grid are skipped. False when there is no HUD.
bool StartHud(TDemoScene& scene, const res::CResLock& level) {
    const res::CResLock hud = level(TName("Hud"));
    const res::CResLock sheet = hud(TName("Sheet"));
    if (!hud.IsOk() || sheet.Type() != res::eFile) return false;
    scene.mHudSheet = scene.mLibrary.Get()->GetManager()->GetTexture(sheet.AsFile(resFileId()));
    gal::CTextureBase* texture = scene.mHudSheet.Get();
    if (texture == nullptr) return false;
    float grid[2] = {1.0f, 1.0f};
    if (!hud(TName("Grid")).ReadFloats(grid, 2)) return false;
    const unsigned columns = gui::SaturateToUnsigned(grid[0]), rows = gui::SaturateToUnsigned(grid[1]);
    if (columns == 0 || rows == 0) return false;
    const float cellWidth = float(texture->GetWidth()) / float(columns);
    const float cellHeight = float(texture->GetHeight()) / float(rows);
    gfxGui gui(scene.mLibrary.Get()->GetGui());
    scene.mHud = gui.CreateSpriteBatchObj("Hud");
    if (scene.mHud.IsEmpty() || !gui.CreateLayer("Hud", false).AddObj(scene.mHud)) return false;
    scene.mHud.SetMode(gfxGuiSpriteBatchObj::eBlendNone, false);
    const res::CResLock sprites = hud(TName("Sprites"));
    for (uint32_t i = 0; i < sprites.Size(); ++i) {
        const GVec4<float> s = sprites[i].AsVec4(GVec4<float>(-1.0f, 0.0f, 0.0f, 1.0f));
        if (!(s.x >= 0.0f && double(s.x) < double(columns) * double(rows))) continue;
        const unsigned cell = gui::SaturateToUnsigned(s.x);
        const gfxGuiSpriteDesc desc(galTexture(texture), float(cell % columns) * cellWidth,
                                    float(cell / columns) * cellHeight, cellWidth, cellHeight);
        gfxGuiSprite sprite = scene.mHud.CreateSprite();
        if (!sprite.Init(GVec2<float>(s.y, s.z), desc, 0.0f, GVec4<float>(1.0f, 1.0f, 1.0f, 1.0f),
                         GVec2<float>(s.w, s.w))) {
            continue;
        }
        scene.mHud.Add(sprite, false);
        scene.mHudSprites.push_back(sprite);
    }
    return true;
}

void EndHud(TDemoScene& scene) {
    scene.mHudSprites.clear();
    scene.mHud = gfxGuiSpriteBatchObj();
    scene.mHudSheet = dtl::CRefPtr<gal::CTextureBase>();
}

// The debug drawing object: built-in 8x13 font with a black outline, its own
// "Debug" layer over the scene, registered for krt::dbg::GetFirstGuiDebugObj
// and looking through the level camera. Reset after each frame's GUI layers.
void StartDebugDrawing(TDemoScene& scene, gfx::CScnFrame* camera) {
    gfxGui gui(scene.mLibrary.Get()->GetGui());
    scene.mDebug = gui.CreateDebugObj(gfxGui::TName());
    scene.mDebug.InitText(scene.mLibrary, 0u, GVec4<float>(0, 0, 0, 1), 1u);
    gui.CreateLayer("Debug", false).AddObj(scene.mDebug);
    krt::dbg::AddGuiDebug(&scene.mDebug);
    scene.mDebug.SetCamera(gfxScnCam(static_cast<gfx::CScnCam*>(camera)));
}

void EndDebugDrawing(TDemoScene& scene) {
    if (krt::dbg::GetFirstGuiDebugObj() == &scene.mDebug) krt::dbg::AddGuiDebug(nullptr);
    scene.mDebug.SetCamera(gfxScnCam());
    scene.mDebug = gfxGuiDebugObj();
}

}  // namespace

void CDemoApplication::StartScene() {
    if (mDisplay == nullptr || mResources == nullptr) return;
    mRenderApi = new gal::CRenderAPI(mDisplay);
    if (!mRenderApi->IsUsable()) {
        std::printf("%s: no render API over the display, the level is not shown\n", GetApplicationName());
        return;
    }
    mScene = new TDemoScene();
    mScene->mLibrary = gfxAPI::Create(mRenderApi, mResources);
    gfx::CAPI* library = mScene->mLibrary.Get();
    if (library == nullptr) {
        std::printf("%s: the scene library did not start, the level is not shown\n", GetApplicationName());
        return;
    }
    const res::CResRef desc = library->GetManager()->GetDesc(resFileId("scene/demo/level.bin"));
    gfx::CWorld* world = library->GetWorld();
    mScene->mScene = gfxScene(world->CreateScene());
    mScene->mLevel = gfxScnGrp(desc.IsNull() ? nullptr : world->CreateGroup("Demo", res::CResLock(desc), nullptr, false));
    gfx::CScnFrame* camera =
        mScene->mLevel.IsEmpty() ? nullptr : mScene->mLevel.Get()->FindKind("cam", gfx::CScnFrame::eCamera);
    if (camera == nullptr) {
        std::printf("%s: scene/demo/level.bin or its camera \"cam\" is missing, the level is not shown\n",
                    GetApplicationName());
        mScene->mLevel = gfxScnGrp();
        return;
    }
    mScene->mScene.AddGroup(mScene->mLevel);
    gfxGui gui(library->GetGui());
    gfxGuiLayer layer = gui.CreateLayer("Scene", false);
    mScene->mView = gui.CreateSceneDrawObj("SceneDrawer", gfx::gid_Default);
    layer.AddObj(mScene->mView);
    mScene->mView.SetScene(mScene->mScene);
    mScene->mView.SetCamera(gfxScnCam(static_cast<gfx::CScnCam*>(camera)));
    ApplyLevelSettings(res::CResLock(desc), *mScene->mLevel.Get(), mScene->mView);
    const bool hud = StartHud(*mScene, res::CResLock(desc));
    StartDebugDrawing(*mScene, camera);
    std::printf("%s: scene/demo/level.bin shown through a \"Default\" scene drawer%s\n", GetApplicationName(),
                hud ? ", HUD over it" : "");
}

void CDemoApplication::EndScene() {
    if (mScene != nullptr) {
        EndDebugDrawing(*mScene);
        EndHud(*mScene);
        if (gfx::CAPI* library = mScene->mLibrary.Get()) gfxGui(library->GetGui()).RemoveAllLayers();
        mScene->mView = gfxGuiSceneDrawObj();
        mScene->mLevel = gfxScnGrp();
        if (mScene->mScene.Get() != nullptr) mScene->mScene.Get()->End();
        mScene->mScene = gfxScene();
        mScene->mLibrary = gfxAPI();
        delete mScene;
        mScene = nullptr;
    }
    delete mRenderApi;
    mRenderApi = nullptr;
}

void CDemoApplication::EndTitle() {
    if (mGui != nullptr) mGui->KillLeaving();
    delete mGui;
    mGui = nullptr;
}

void CDemoApplication::EndGui() {
    if (mGui != nullptr) {
        mGui->SetStateManager(nullptr);
        mGui->KillLeaving();
    }
    delete mStates;
    mStates = nullptr;
    delete mGui;
    mGui = nullptr;
    delete mGameData;
    mGameData = nullptr;
    delete mFormat;
    mFormat = nullptr;
    delete mTranslations;
    mTranslations = nullptr;
    delete mSettings;
    mSettings = nullptr;
    if (mResources != nullptr) {
        mResources->Done();
    }
    delete mResources;
    mResources = nullptr;
}

void CDemoApplication::PassInput() {
    const krt::input::TKeyboardEvent* keys = nullptr;
    const uint32_t keyCount = krt::input::Keyboard::GetEvents(&keys);
    for (uint32_t i = 0; i < keyCount; ++i) {
        krt::input::TInputEvent event(keys[i]);
        mGui->OnInputEvent(event);
    }
    const krt::input::TMouseEvent* touches = nullptr;
    const uint32_t touchCount = krt::input::Mouse::GetEvents(&touches);
    for (uint32_t i = 0; i < touchCount; ++i) {
        krt::input::TInputEvent event(touches[i]);
        mGui->OnInputEvent(event);
    }
}

void CDemoApplication::Render() {
    gal::CRenderTargetBase* target =
        mScene != nullptr && mRenderApi != nullptr ? mRenderApi->GetMainTarget() : nullptr;
    mDisplay->SetDefaultFBO();
    if (target != nullptr) {
        target->BeginRender();
    } else {
        mDisplay->BeginRender();
    }
    const int width = mDisplay->GetWidth();
    const int height = mDisplay->GetHeight();
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(kClearColour[0] / 255.0f, kClearColour[1] / 255.0f, kClearColour[2] / 255.0f,
                 kClearColour[3] / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (mGui != nullptr) {
        mGui->PreRender();
    }
    // A square crossing the screen shows that frames advance.
    const int travel = width > kSquareSize ? width - kSquareSize : 1;
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<int>((mFrames * 4u) % static_cast<unsigned>(travel)), height / 2,
              kSquareSize, kSquareSize);
    glClearColor(1.0f, 0.8f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    if (target != nullptr) {
        // Frame 1 shows the level as loaded; animation time runs from then on.
        mScene->mScene.Update(mScene->mStarted ? 1.0f / 60.0f : 0.0f);
        mScene->mStarted = true;
        gfxGui(mScene->mLibrary.Get()->GetGui()).Render();
        mScene->mDebug.Reset();
        target->EndRender(nullptr);
    } else {
        mDisplay->EndRender();
    }
}

bool CDemoApplication::Update() {
    krt::Stats_ResetFrame();
    const bool result = CApplicationBase::Update();
    krt::input::Update(krt::KernelServices().CurrentMilli ? krt::KernelServices().CurrentMilli() : 0u);
    if (mGui != nullptr && mStates == nullptr) {
        mStates = new gui::CStateManager(mGui);
        mStates->SetResManager(mResources);
        mGui->SetStateManager(mStates);
        mStates->Load(krt::io::CFileId("gui/game.states.bin"));
        mStates->SetState(gui::CStateManager::TStr("Start"));
    }
    if (mGui != nullptr) {
        PassInput();
        mGui->Update();
        mGui->OnRender();
        const gui::CStateManager::TStr state = mStates->GetCurrentStateName();
        if (!(state == mLastState)) {
            std::printf("%s: frame %u: state %s\n", GetApplicationName(), mFrames + 1,
                        state.IsEmpty() ? "(none)" : state.GetText());
            mLastState = state;
        }
    }
    if (mDisplay != nullptr) {
        Render();
    }
    sal::PumpAudioFrame(60);
    mSoundDevice.Update();
    ++mFrames;
    return result;
}

void CDemoApplication::End() {
    std::printf("%s: ending after %u frames\n", GetApplicationName(), mFrames);
    if (mMusic.GetState() == sndInstance::eInstancePlaying) {
        std::printf("%s: music at %.2f s\n", GetApplicationName(), mMusic.GetCurrentTime());
    }
    EndTitle();
    EndScene();
    EndGui();
    EndSound();
    sal::DestroyDisplay(mDisplay);
    mDisplay = nullptr;
    krt::io::DestroyPackagerFilesystem(mPackage);
    mPackage = nullptr;
    krt::input::End();
    CApplicationBase::End();
    this->~CDemoApplication();
    krt::mem::Free(this);
}

krt::app::IApplication* CreateDemoApplication(int, char**) {
    void* memory = krt::mem::Alloc(sizeof(CDemoApplication), krt::mem::POOL_DEFAULT);
    return memory ? new (memory) CDemoApplication() : nullptr;
}

void GetDemoApplicationParams(bool& defaultLogger, bool& defaultProfiler) {
    defaultLogger = false;
    defaultProfiler = false;
}

}  // namespace host
}  // namespace vdl
