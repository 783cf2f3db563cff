/*
 * Starts the engine on a content package, runs it frame by frame and takes it down again. Init
 * mounts and checks the package before it creates the engine, because the level, fonts, textures
 * and GUI tables load through the mounted file system. Update then passes input, advances the
 * engine, pumps the sound and counts the frame; the engine reads that counter through a pointer.
 * End takes down the engine, then the sound, then the package, and is also the way out of a failed
 * Init, so failure texts live in static buffers that outlast the object.
 */
#include "CDemoApplication.h"

#include "CDemoEngine.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/gui/CBannerButton.h"
#include "VdlExt/gui/GameWidgets.h"
#include "VdlExt/vdlEngine/vdlEngine.h"

#include <GLES/gl.h>

#include <cstdio>
#include <new>

#include "gal/CRenderAPI.h"
#include "gal/CRenderTargetBase.h"
#include "gfx/CAPI.h"
#include "gfx/CManager.h"
#include "gfx/CScene.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnGrp.h"
#include "gfx/CScnLight.h"
#include "gal/CStateManagerBase.h"
#include "gal/OpenGL_ES/CStateManager.h"
#include "krt/ptable/CPropTable.h"
#include "numeric/GVec4.h"
#include "gfx/CWorld.h"
#include "gfx/gfxGID.h"
#include "gfx/CGuiObj.h"
#include "gfx/gfxGui.h"
#include "gfx/gfxScnCam.h"
#include "krt/dbg/Debug.h"
#include "gfx/gfxGuiSceneDrawObj.h"
#include "gfx/gfxScnCam.h"
#include "gui/CGameDataManager.h"
#include "gui/CGuiSystem.h"
#include "gui/CFormat.h"
#include "gui/CSettings.h"
#include "gui/CStateManager.h"
#include "gui/CTranslate.h"
#include "gui/CFontManager.h"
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
#include "sal/app/iPhone/IPhoneFacade.h"
#include "sal/libc/libc.h"
#include "sal/platform/info.h"
#include "sal/platform/iPhone/info.h"
#include "sal/audio/CAudioOutIPhone.h"

namespace vdl {
namespace host {

// Static because End frees the application object, and the host still asks for the reason
// afterwards. Init empties it first, so a text left by an earlier start does not survive into the
// next one.
static char sStartFailure[1200] = "";
// Written by CDemoEngine::End and read through the application. It holds the bare path of the
// file, with no message around it.
static char sSaveFailure[1100] = "";

const char* CDemoApplication::GetStartFailure() { return sStartFailure; }
const char* CDemoApplication::GetSaveFailure() { return sSaveFailure; }

// Callers append a file name straight to this text ("%score.pak"), so the folder has to end in its
// separator.
const char* CDemoApplication::GetDataPath() const {
    return sal::UseDocumentsFolder() ? sal::GetAppWritePath() : sal::GetAppReadPath();
}

namespace {

// The package's damage reports go to the log; the first of a start check is
// kept for its failure message.
struct TDamageLog {
    // Borrowed, not copied. GetApplicationName returns a literal, so the pointer stays good after
    // the application object is gone.
    const char* mApplication;
    char mFirst[1100];
};

// Callback for the package's damage reporter; context must be the TDamageLog that was handed over
// together with it.
void LogPackageDamage(const krt::io::CFileId& fileId, const char* reason, void* context) {
    TDamageLog& log = *static_cast<TDamageLog*>(context);
    const krt::io::HStringCS fullName = fileId.GetFullName();
    const char* name = fullName.GetText();
    std::printf("%s: core.pak: %s cannot be read: %s\n", log.mApplication, name, reason);
    // An empty first character means that nothing is kept yet. Later reports are still printed but
    // do not replace the first one, which names the first damage met.
    if (log.mFirst[0] == 0) sal::SPrintf(log.mFirst, sizeof log.mFirst, "%s: %s", name, reason);
}

// At namespace scope because the package is given its address and can still report damage long
// after MountContent has returned.
TDamageLog sDamageLog = {"", ""};

// Takes a mounted file system out of the routing for its scope (null: none).
class CUnmountedFileSystem {
public:
    // A file system that could not be removed is recorded as null, so the destructor adds back
    // just what this scope really took out.
    explicit CUnmountedFileSystem(krt::io::IFileSystem* fileSystem)
        : mFileSystem(fileSystem != nullptr && krt::io::CFileSystem::GetInstance()->RemoveFileSystem(fileSystem)
                          ? fileSystem
                          : nullptr) {}
    // Restores the routing on every way out of the scope, so that later loads find the package
    // again.
    ~CUnmountedFileSystem() {
        if (mFileSystem != nullptr) krt::io::CFileSystem::GetInstance()->AddFileSystem(mFileSystem);
    }
    // A copy would add the same file system back a second time.
    CUnmountedFileSystem(const CUnmountedFileSystem&) = delete;
    CUnmountedFileSystem& operator=(const CUnmountedFileSystem&) = delete;

private:
    krt::io::IFileSystem* mFileSystem;
};

}  // namespace

// Each failing branch prints its reason, calls End and returns false. End destroys and frees this
// object, so after a false result the caller must not touch it any more, and no code here may use
// a member after End. The reason is then read through the static GetStartFailure.
bool CDemoApplication::Init() {
    sStartFailure[0] = 0;
    std::printf("%s: starting, data folder %s\n", GetApplicationName(), GetDataPath());
    if (!CApplicationBase::Init()) {
        // The text is built before End, since GetDataPath and GetApplicationName are calls on the
        // object that End frees.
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
    gIpadVersion = sal::app::iPhone::IsIPadDevice();
    // The engine keeps the address of mFrames. That holds because End deletes the engine before
    // this object is destroyed.
    mEngine = new CDemoEngine(&mFrames);
    // Set before StartGame, which already reads the settings with this package unmounted. When the
    // two folders differ the pointer stays null, and settings.dat is reached without touching the
    // routing.
    if (sal::StrCompare(GetDataPath(), sal::GetAppWritePath(), -1) == 0) mEngine->mWriteFolderPackage = mPackage;
    // Three results are told apart below. A failed engine start ends the run; a drawable layer
    // without a graphics library ends it too, with the other message; no layer at all is accepted,
    // and HasPicture then stays false.
    const bool started = mEngine->Init(GVec2<int>(kScreenWidth, kScreenHeight));
    // Without a drawable layer the engine runs without a picture.
    if (!started || (sal::gAEGLLayer != nullptr && !mEngine->HasPicture())) {
        sal::SPrintf(sStartFailure, sizeof sStartFailure,
                     started ? "the display could not start an OpenGL ES 1.1 surface"
                             : "the engine's resource system or physics could not start");
        std::printf("%s: %s\n", GetApplicationName(), sStartFailure);
        End();
        return false;
    }
    if (mEngine->mDisplay != nullptr && mEngine->HasPicture()) {
        std::printf("%s: display %d x %d (oriented %d x %d)\n", GetApplicationName(), mEngine->mDisplay->GetWidth(),
                    mEngine->mDisplay->GetHeight(), mEngine->mDisplay->GetOrientedWidth(),
                    mEngine->mDisplay->GetOrientedHeight());
    }
    StartSound();
    mEngine->StartGame(GetApplicationName());
    std::printf("%s: engine started\n", GetApplicationName());
    return true;
}

// Works from cheap to costly checks: the header, a trial read of one resource, then a full read of
// each file. When a check after the mount fails, the package stays in mPackage, and the End call
// in Init destroys it.
bool CDemoApplication::MountContent() {
    char packageName[1100];
    // A data folder "/data/" gives "/data/core.pak". The messages about the header add an "h" to
    // the same name, as the header is a file of its own.
    sal::SPrintf(packageName, sizeof packageName, "%score.pak", GetDataPath());
    krt::io::CFileId packageId;
    packageId.SetFullName(packageName);
    mPackage = krt::io::CreatePackagerFilesystemForReading(packageId, krt::io::CPath("iphone"));
    // Casting a null pointer gives null again, so the next test covers a package that could not be
    // created as well as one with a bad header.
    auto* package = static_cast<krt::io::CPackagerFileSystem*>(mPackage);
    if (package == nullptr || !package->IsHeaderValid()) {
        sal::SPrintf(sStartFailure, sizeof sStartFailure,
                     package == nullptr ? "no content package: %score.pakh is missing"
                                        : "the content package %score.pakh is damaged",
                     GetDataPath());
        krt::io::DestroyPackagerFilesystem(mPackage);
        // Cleared at once, because Init calls End after this failure and End destroys whatever
        // mPackage points to.
        mPackage = nullptr;
        return false;
    }
    // Filled in before the reporter is installed, since the reads below may report at once.
    // Emptying mFirst keeps damage from an earlier start out of this start's message.
    sDamageLog.mApplication = GetApplicationName();
    sDamageLog.mFirst[0] = 0;
    package->SetDamageReporter(&LogPackageDamage, &sDamageLog);
    // From here on names such as data/game_info.bin are looked up in the package too; the trial
    // read below relies on that.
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
    // Every file the game can reach is read whole once, so that damaged
    // content stops the start instead of showing as missing pictures or text.
    dtl::vector<krt::io::CFileId> files;
    package->GetFiles(files);
    for (const krt::io::CFileId& file : files) {
        if (!package->CheckFile(file)) {
            const krt::io::HStringCS name = file.GetFullName();
            // The reporter's text is preferred, as it gives both name and reason. If nothing was
            // reported, the name of the file that failed the check stands in for it. The first bad
            // file ends the loop.
            sal::SPrintf(sStartFailure, sizeof sStartFailure, "the content package %score.pak is damaged: %s",
                         GetDataPath(), sDamageLog.mFirst[0] ? sDamageLog.mFirst : name.GetText());
            return false;
        }
    }
    std::printf("%s: checked %u files of the package\n", GetApplicationName(), unsigned(files.size()));
    using TStr = krt::HashString<krt::CHStrMgrNS>;
    // root reads out of info, so info has to stay alive as long as root is used.
    const res::CResLock root(&info);
    std::printf("%s: data/game_info.bin: title \"%s\", version %u, %u screens\n", GetApplicationName(),
                root(TStr("title")).AsChar(""), root(TStr("version")).AsUnsigned(0),
                root(TStr("screens")).Size());
    return true;
}

// Each handle is obtained from the one before it: API, device, media library, channel, playing
// instance. Missing sound does not fail the start. The return without a device leaves the later
// handles empty, and Update and End still call into them in that state.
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
        // The instance is kept for End, which asks it whether the music still plays and how far it
        // has come.
        mMusic = mMusicChannel.Play(music, sndChannel::eChannelQueue, 0.0f);
        std::printf("%s: sound device open, music %.2f s\n", GetApplicationName(), music.GetDuration());
    } else {
        std::printf("%s: sound device open, sounds/music/Stats_16kHz.wav not found\n", GetApplicationName());
    }
}

// Lets go of the handles in the reverse order of StartSound. Left to the members' destructors,
// this would happen after CApplicationBase::End, when the kernel has already been ended.
void CDemoApplication::EndSound() {
    mMusic = sndInstance();
    mMusicChannel = sndChannel();
    mSounds = sndMediaLibrary();
    mSoundDevice = sndDevice();
    mSoundApi = sndAPI();
}

namespace {

using TName = krt::HashString<krt::CHStrMgrNS>;

// The lookup takes the name together with the property type of T, so the C++ type of the argument
// is part of the key. That is why callers write "!= 0" for switches and unsigned(...) for a count.
// A property that is not found is skipped without a message.
template <class T>
void SetParam(CPropTable& params, const char* key, const T& value) {
    const uint32_t index = params.Find(TName(key), CPropTypeBuilder<T>::Type());
    if (index != CPropTable::INVALID_PROPERTY) params.SetValue(index, value);
}

// The level's "Fog", "Effects", "CullFarPlane" and "Lighting" entries: the
// drawer's fog, shadow-map and reflection switches, cull distance and light switches, and each named light's kind and ranges.
void ApplyLevelSettings(const res::CResLock& level, const gfx::CScnGrp& group, const gfxGuiSceneDrawObj& view) {
    // The four sections are independent and optional: one that the level lacks leaves the drawer's
    // present values alone.
    CPropTable params = view.GetParams();
    const res::CResLock fog = level(TName("Fog"));
    if (fog.IsOk()) {
        gal::TFogParams values;
        // Start, End and Density keep the defaults of TFogParams when the level leaves them out;
        // the mode falls back to 1 and the colour to four zeros.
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
        // A Fog section without this entry stores its values but switches the fog off.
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
    // This return leaves the whole function, so a further section that does not depend on lighting
    // has to go above it.
    if (!lighting.IsOk()) return;
    // The key is matched by its exact spelling, in the level and in the drawer's table. Changed on
    // one side alone, the lookup misses and the switch is lost silently.
    SetParam(params, "LighintEnabled", lighting(TName("LighintEnabled")).AsInt(0) != 0);
    SetParam(params, "LightsPerObject", unsigned(lighting(TName("LightsPerObject")).AsInt(1)));
    const res::CResLock lights = lighting(TName("Lights"));
    for (uint32_t i = 0; i < lights.Size(); ++i) {
        // The dictionary's key is the light's name in the group. Asking for the kind eLight is
        // what permits the cast; a name with no such light is passed over.
        auto* light = static_cast<gfx::CScnLight*>(
            group.FindKind(lights.DictKey(i).AsStrId(TName()), gfx::CScnFrame::eLight));
        if (light == nullptr) continue;
        const res::CResLock setup = lights.DictVal(i);
        light->SetLightType(setup(TName("Kind")).AsInt(gfx::CScnLight::eDirectional));
        // The two ranges treat a missing entry differently: the base keeps the light's own value,
        // the maximum becomes 0.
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
bool CDemoEngine::StartHud(const res::CResLock& level) {
    // The result tells StartScene whether mHudLayer may be placed among the layers. After a false
    // result, members that were already filled stay as they are until End drops them.
    const res::CResLock hud = level(TName("Hud"));
    const res::CResLock sheet = hud(TName("Sheet"));
    if (!hud.IsOk() || sheet.Type() != res::eFile) return false;
    gfx::CAPI* library = mGraphics.Get();
    mHudSheet = library->GetManager()->GetTexture(sheet.AsFile(resFileId()));
    // Borrowed from mHudSheet, which holds the texture until End.
    gal::CTextureBase* texture = mHudSheet.Get();
    if (texture == nullptr) return false;
    float grid[2] = {1.0f, 1.0f};
    if (!hud(TName("Grid")).ReadFloats(grid, 2)) return false;
    const unsigned columns = gui::SaturateToUnsigned(grid[0]), rows = gui::SaturateToUnsigned(grid[1]);
    // Zero has to stop here: columns is also the divisor in "cell % columns" and "cell / columns"
    // below.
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
        // An entry that is not a four-part vector falls back to cell -1, which the next test
        // skips.
        const GVec4<float> s = sprites[i].AsVec4(GVec4<float>(-1.0f, 0.0f, 0.0f, 1.0f));
        // Written as a negated "inside" test so that a NaN cell is skipped as well. The product is
        // taken in double because in unsigned it could wrap for a huge grid. With 8 columns and 4
        // rows, cell 31 passes and 32 does not.
        if (!(s.x >= 0.0f && double(s.x) < double(columns) * double(rows))) continue;
        const unsigned cell = gui::SaturateToUnsigned(s.x);
        // Cells count along the rows. On a 256 x 128 sheet with 8 columns and 4 rows a cell is 32
        // x 32, and cell 10 is column 2, row 1, so its corner lies at (64, 32).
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

// The bottom layer's one object: clears the picture to the clear colour and
// draws the moving square, in the display's pixels.
class CDemoBackdrop : public gfx::CGuiObj {
public:
    // Both pointers are borrowed, the counter from the application and the display from the
    // engine. CDemoEngine::End drops the backdrop before the base engine ends.
    CDemoBackdrop(const unsigned* frames, sal::IDisplay* display)
        : gfx::CGuiObj(TName("DemoBackdrop")), mFrames(frames), mDisplay(display) {}
    // Both parts of the picture are plain clears, one over the whole surface and one cut down by
    // the scissor box, so no vertex, texture or blend state is needed. The target argument is not
    // used.
    bool Render(gal::CRenderTargetBase*) override {
        const int width = mDisplay->GetWidth();
        const int height = mDisplay->GetHeight();
        glViewport(0, 0, width, height);
        // glClear obeys the scissor box, so a box left on by earlier drawing would leave part of
        // the picture uncleared.
        glDisable(GL_SCISSOR_TEST);
        const uint8_t* colour = CDemoApplication::kClearColour;
        // Turns bytes into GL's 0 to 1 range: 51, 102, 204 and 255 become 0.2, 0.4, 0.8 and 1.
        glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, colour[3] / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // A square crossing the screen shows that frames advance.
        const int size = CDemoApplication::kSquareSize;
        // A display 480 wide leaves 448 pixels of travel; at 4 pixels a frame the square starts
        // again after 112 frames. The fallback of 1 keeps the modulo below from dividing by zero
        // on a display no wider than the square, which then stays at the left edge.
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
};

}  // namespace

CDemoEngine::CDemoEngine(const unsigned* frames) : mFrames(frames) {}

bool CDemoEngine::HasPicture() const { return !mGraphics.IsEmpty(); }

// The widgets need mGuiSystem, which is there once the base Init has succeeded. They must be
// registered before StartGame loads the states that use them.
bool CDemoEngine::Init(const GVec2<int>& screenSize) {
    if (!vdlEngine::Init(screenSize)) return false;
    gui::RegisterGameWidgets(*mGuiSystem);
    return true;
}

void CDemoEngine::StartGame(const char* log) {
    // The pointer is kept for later log lines, so the text has to outlive the engine.
    mLog = log;
    StartScene(log);
    // The tables and the fonts load through the mounted package: font 0 for
    // the menus' text, font 1 for the title's name.
    mTranslate->AddLanguageTable(0, krt::io::CFileId("gui/lang/english.bin"));
    mTranslate->AddLanguageTable(1, krt::io::CFileId("gui/lang/french.bin"));
    // Missing fonts, banner or level are logged and the start goes on without them; damage to the
    // package has already been ruled out by then.
    if (!mGuiSystem->GetFontManager()->AddFont(0, resFileId("fonts/euro14.font"))) {
        std::printf("%s: fonts/euro14.font could not be loaded: the menus show no text\n", log);
    }
    if (!mGuiSystem->GetFontManager()->AddFont(1, resFileId("fonts/euro28bold.font"))) {
        std::printf("%s: fonts/euro28bold.font could not be loaded: the title shows no name\n", log);
    }
    // Without a graphics library the load would fail as well, and the message would wrongly blame
    // the texture.
    if (HasPicture() && !LoadBannerTexture()) {
        std::printf("%s: sprites/banner.tex could not be loaded: no banner is shown\n", log);
    }
    const krt::io::CFileId settings = SettingsFile();
    {
        // The block ends this object before gui/game.states.bin is loaded, which needs the package
        // mounted again.
        const CUnmountedFileSystem reachSettings(mWriteFolderPackage);
        if (krt::io::CFileSystem::GetInstance()->FileExists(settings)) {
            std::printf("%s: settings.dat %s\n", log, mGameDataManager->Load(settings) ? "loaded" : "refused");
        }
    }
    // A first start plays with sound at normal difficulty, the music at half
    // volume on the first track (the chooser rests on slot centres), named as
    // the scores' best player; saved choices stay.
    if (mSettings != nullptr) {
        mSettings->SetDefaultTReal(gui::CSettings::TStr("sound_on"), 1.0f);
        mSettings->SetDefaultTReal(gui::CSettings::TStr("difficulty"), 1.0f);
        mSettings->SetDefaultTReal(gui::CSettings::TStr("music_volume"), 0.5f);
        mSettings->SetDefaultTReal(gui::CSettings::TStr("music_track"), 0.5f);
        mSettings->SetDefaultString(gui::CSettings::TStr("player_name"), "Ana");
    }
    // The demo screens find their content by name once the states load them.
    mProviders.Register();
    mStateManager->Load(krt::io::CFileId("gui/game.states.bin"));
    mStateManager->SetState(gui::CStateManager::TStr("Start"));
    std::printf("%s: GUI started, state \"Start\" of gui/game.states.bin (%u layouts)\n", log,
                mGuiSystem->GetLayoutCount());
}

bool CDemoEngine::LoadBannerTexture() {
    // The packaged picture's size in its texture.
    static constexpr float kBannerWidth = 320.0f, kBannerHeight = 60.0f;
    // Emptied first and filled in the last step, so each early return leaves no banner.
    gui::gBannerSprite = gfxGuiSpriteDesc();
    gfx::CAPI* library = mGraphics.Get();
    if (library == nullptr) return false;
    const galTexture texture(library->GetManager()->GetTexture(resFileId("sprites/banner.tex")).Get());
    if (!texture) return false;
    gfxGuiSpriteDesc sprite(texture);
    // A texture smaller than the picture would give fractions above 1. A 512 x 64 texture gives
    // 320 / 512 = 0.625 and 60 / 64 = 0.9375.
    if (!(sprite.mWidth >= kBannerWidth && sprite.mHeight >= kBannerHeight)) return false;
    sprite.mU1 = kBannerWidth / sprite.mWidth;
    sprite.mV1 = kBannerHeight / sprite.mHeight;
    gui::gBannerSprite = sprite;
    return true;
}

// Built on the write folder even when the content comes from the read folder, so that loading and
// saving meet at the same file.
krt::io::CFileId CDemoEngine::SettingsFile() {
    char path[1100];
    sal::SPrintf(path, sizeof path, "%ssettings.dat", sal::GetAppWritePath());
    return krt::io::CFileId(path);
}

// Without a graphics library nothing is built. Without the level or its camera, the backdrop alone
// remains.
void CDemoEngine::StartScene(const char* log) {
    gfx::CAPI* library = mGraphics.Get();
    if (library == nullptr) return;
    gfxGui gui(library->GetGui());
    mBackdrop = gfxGuiObj(new CDemoBackdrop(mFrames, mDisplay));
    gfxGuiLayer backdrop = gui.CreateLayer(gfxGui::TName("Backdrop"), false);
    backdrop.AddObj(mBackdrop);
    const res::CResRef desc = library->GetManager()->GetDesc(resFileId("scene/demo/level.bin"));
    gfx::CWorld* world = library->GetWorld();
    mScene = gfxScene(world->CreateScene());
    // A level file that did not load gives an empty group and thereby a null camera, so both
    // failures end in the one branch below.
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
    // Each layer sent to the back goes under those sent before it, so these calls list the picture
    // from top to bottom: HUD, scene, backdrop.
    if (hud) gui.SendToBack(mHudLayer);
    gfxGuiLayer layer = gui.CreateLayer(gfxGui::TName("Scene"), false);
    layer.AddObj(mSceneDrawer);
    gui.SendToBack(layer);
    gui.SendToBack(backdrop);
    mSceneDrawer.SetScene(mScene);
    mSceneDrawer.SetCamera(gfxScnCam(static_cast<gfx::CScnCam*>(camera)));
    ApplyLevelSettings(res::CResLock(desc), *mLevel.Get(), mSceneDrawer);
    // The debug text shares the level's camera, which is why End hands it an empty one before the
    // level goes.
    mDebugText.SetCamera(gfxScnCam(static_cast<gfx::CScnCam*>(camera)));
    std::printf("%s: scene/demo/level.bin shown through a \"Default\" scene drawer%s\n", log,
                hud ? ", HUD over it" : "");
}

void CDemoEngine::Update(double elapsed) {
    // Frame 1 shows the level as loaded; animation time runs from then on.
    if (mScene.Get() != nullptr) {
        // The level advances by a fixed 1/60 s per call; elapsed goes to the base engine alone.
        mScene.Update(mSceneStarted ? 1.0f / 60.0f : 0.0f);
        mSceneStarted = true;
    }
    vdlEngine::Update(elapsed);
    // Read after the engine's frame, so a change made during this frame is logged with it.
    const gui::CStateManager::TStr state =
        mStateManager != nullptr ? mStateManager->GetCurrentStateName() : gui::CStateManager::TStr();
    if (!(state == mLastState)) {
        // The application raises its counter after this call, hence the + 1: the first frame is
        // logged as 1.
        std::printf("%s: frame %u: state %s\n", mLog, *mFrames + 1, state.IsEmpty() ? "(none)" : state.GetText());
        mLastState = state;
    }
}

// Saves first, while the game data manager still exists, then drops everything that refers to the
// graphics library, and ends the base engine last.
void CDemoEngine::End() {
    sSaveFailure[0] = 0;
    {
        const CUnmountedFileSystem reachSettings(mWriteFolderPackage);
        if (mGameDataManager != nullptr && !mGameDataManager->Save(SettingsFile())) {
            const krt::io::HStringCS path = SettingsFile().GetFullName();
            sal::SPrintf(sSaveFailure, sizeof sSaveFailure, "%s", path.GetText());
            std::printf("settings.dat could not be saved to %s\n", sal::GetAppWritePath());
        }
    }
    // The banner's texture goes before the graphics library does; the next
    // start shows the banner from the beginning again.
    gui::gBannerSprite = gfxGuiSpriteDesc();
    gui::gBannerReset = true;
    mDebugText.SetCamera(gfxScnCam());
    // The layers go before the objects they show, so none of them is left holding an object that
    // the next lines release.
    if (gfx::CAPI* library = mGraphics.Get()) gfxGui(library->GetGui()).RemoveAllLayers();
    mBackdrop = gfxGuiObj();
    // Sprites go before the batch that made them, and the sheet goes last because their
    // descriptions were built on its texture.
    mHudSprites.clear();
    mHud = gfxGuiSpriteBatchObj();
    mHudLayer = gfxGuiLayer();
    mHudSheet = dtl::CRefPtr<gal::CTextureBase>();
    // The drawer lets go of the scene before the scene itself is ended below.
    mSceneDrawer.SetScene(gfxScene());
    mLevel = gfxScnGrp();
    if (mScene.Get() != nullptr) mScene.Get()->End();
    mScene = gfxScene();
    mLastState = gui::CStateManager::TStr();
    // The providers leave their registries; the objects live on (members)
    // until the screens that found them are gone.
    mProviders.Unregister();
    vdlEngine::End();
}

gui::CGuiSystem* CDemoApplication::GetGuiSystem() const {
    return mEngine != nullptr ? mEngine->mGuiSystem : nullptr;
}

// Keyboard events go in before touches, whatever their order within the frame was. The arrays
// belong to the input system and are read on the spot, not kept.
void CDemoApplication::PassInput() {
    gui::CGuiSystem* gui = mEngine != nullptr ? mEngine->mGuiSystem : nullptr;
    if (gui == nullptr) return;
    const krt::input::TKeyboardEvent* keys = nullptr;
    const uint32_t keyCount = krt::input::Keyboard::GetEvents(&keys);
    for (uint32_t i = 0; i < keyCount; ++i) {
        krt::input::TInputEvent event(keys[i]);
        gui->OnInputEvent(event);
    }
    const krt::input::TMouseEvent* touches = nullptr;
    const uint32_t touchCount = krt::input::Mouse::GetEvents(&touches);
    for (uint32_t i = 0; i < touchCount; ++i) {
        krt::input::TInputEvent event(touches[i]);
        gui->OnInputEvent(event);
    }
}

// Input is refreshed and handed over before the engine's frame, so the GUI reacts in the same
// frame. The base's answer is returned only after the whole frame has run.
bool CDemoApplication::Update() {
    krt::Stats_ResetFrame();
    const bool result = CApplicationBase::Update();
    // The kernel's clock is an optional function pointer; without one the input system is given
    // time 0.
    krt::input::Update(krt::KernelServices().CurrentMilli ? krt::KernelServices().CurrentMilli() : 0u);
    PassInput();
    if (mEngine != nullptr) mEngine->Update(1.0 / 60.0);
    sal::PumpAudioFrame(60);
    mSoundDevice.Update();
    ++mFrames;
    return result;
}

// Has to cope with being called from any failing step of Init, when the engine, package or sound
// may not exist yet. The object must come from CreateDemoApplication, since its memory is returned
// here.
void CDemoApplication::End() {
    std::printf("%s: ending after %u frames\n", GetApplicationName(), mFrames);
    // Asked before EndSound replaces the instance with an empty one.
    if (mMusic.GetState() == sndInstance::eInstancePlaying) {
        std::printf("%s: music at %.2f s\n", GetApplicationName(), mMusic.GetCurrentTime());
    }
    if (mEngine != nullptr) {
        // Comes before the package is destroyed: the engine's mWriteFolderPackage may be the same
        // pointer, and saving the settings still uses it.
        mEngine->End();
        delete mEngine;
        mEngine = nullptr;
    }
    EndSound();
    krt::io::DestroyPackagerFilesystem(mPackage);
    mPackage = nullptr;
    krt::input::End();
    CApplicationBase::End();
    // The counterpart of the placement new in CreateDemoApplication: destructor first, then the
    // raw memory. Nothing may use the object after this, not even the caller.
    this->~CDemoApplication();
    krt::mem::Free(this);
}

krt::app::IApplication* CreateDemoApplication(int, char**) {
    void* memory = krt::mem::Alloc(sizeof(CDemoApplication), krt::mem::POOL_DEFAULT);
    // Returns null when the allocation fails, without running a constructor.
    return memory ? new (memory) CDemoApplication() : nullptr;
}

void GetDemoApplicationParams(bool& defaultLogger, bool& defaultProfiler) {
    defaultLogger = false;
    defaultProfiler = false;
}

}  // namespace host
}  // namespace vdl
