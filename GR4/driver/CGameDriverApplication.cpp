#include "CGameDriverApplication.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <utility>

#include "HostPasswordKeyring.h"
#include "QXMTX_Main.h"
#include "VdlExt/vdlEngine/vdlEngine.h"
#include "gui/CContext.h"
#include "gui/CGuiSystem.h"
#include "gui/CStateManager.h"
#include "krt/io/CFileId.h"
#include "krt/io/CPackagerFileSystem.h"
#include "krt/mem/Mem.h"
#include "krt/time/Clock.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"
#include "res/resFileId.h"
#include "sal/display/iPhone/CDisplay.h"
#include "sal/display/iPhone/GLLayer.h"
#include "sal/libc/libc.h"
#include "sal/platform/CHostSettings.h"
#include "sal/platform/InputFile.h"
#include "sal/platform/info.h"
#include "sal/audio/CAudioOutIPhone.h"

#include <string>

namespace vdl {
namespace driver {

static char sStartFailure[1200] = "";
// The UI state the last frame left, for the input script's waits.
static std::string sCurrentState;

// The texts to render after the first frame, and why that failed.
static std::vector<TTextSpriteRequest> sTextSprites;
static bool sTestScene = false;
static CGameDriverApplication::TTestSceneMaker sTestSceneMaker = nullptr;
static std::string sTextSpriteFailure;
static bool sLevelSeedGiven = false;
static unsigned sLevelSeed = 1;
static std::string sContentTitle;
// The application between its Init and its End.
static CGameDriverApplication* sRunning = nullptr;
// The layout log, open from the first frame on, and why it failed.
static std::string sLayoutLogPath;
static std::FILE* sLayoutLog = nullptr;
static std::string sLayoutLogFailure;

const char* CGameDriverApplication::GetStartFailure() { return sStartFailure; }
const char* CGameDriverApplication::GetSaveFailure() { return CApplication::GetSaveFailure(); }

const char* CGameDriverApplication::GetSaveLoss() { return CApplication::GetSaveLoss(); }

void CGameDriverApplication::SetTextSprites(std::vector<TTextSpriteRequest> requests) {
    sTextSprites = std::move(requests);
    sTextSpriteFailure.clear();
}

bool CGameDriverApplication::SetTestScene(bool testScene) {
    sTestScene = testScene && sTestSceneMaker != nullptr;
    return sTestScene == testScene;
}

void CGameDriverApplication::InstallTestScene(TTestSceneMaker maker) { sTestSceneMaker = maker; }

void CGameDriverApplication::SetLevelSeed(bool given, unsigned seed) {
    sLevelSeedGiven = given;
    sLevelSeed = seed;
}

namespace {

std::mt19937 sNewsEntropy;

int64_t NewsWallClock() {
    constexpr int64_t kFirstDay2026 = 1767225600;
    return kFirstDay2026 + int64_t(krt::time::GetCurrentSec());
}

uint32_t NewsEntropyWord() { return uint32_t(sNewsEntropy()); }

}  // namespace

void CGameDriverApplication::SetNewsSeed(bool given, unsigned seed) {
    sNewsEntropy.seed(seed);
    qxmtx::host::SetWallClock(given ? &NewsWallClock : nullptr);
    qxmtx::host::SetEntropySource(given ? &NewsEntropyWord : nullptr);
}

const char* CGameDriverApplication::GetTextSpriteFailure() { return sTextSpriteFailure.c_str(); }

void CGameDriverApplication::SetLayoutLog(const std::string& path) {
    sLayoutLogPath = path;
    sLayoutLogFailure.clear();
}

const char* CGameDriverApplication::GetLayoutLogFailure() { return sLayoutLogFailure.c_str(); }

namespace {

// The package's damage reports go to the log; the first of a start check is
// kept for its failure message.
struct TDamageLog {
    const char* mApplication;
    const char* mPackage;
    char mFirst[1100];
};

void LogPackageDamage(const krt::io::CFileId& fileId, const char* reason, void* context) {
    TDamageLog& log = *static_cast<TDamageLog*>(context);
    const krt::io::HStringCS fullName = fileId.GetFullName();
    const char* name = fullName.GetText();
    std::printf("%s: %s: %s cannot be read: %s\n", log.mApplication, log.mPackage, name, reason);
    if (log.mFirst[0] == 0) sal::SPrintf(log.mFirst, sizeof log.mFirst, "%s: %s", name, reason);
}

TDamageLog sDamageLog = {"", "", ""};

// The frame being run, counted from 1, for the multiplayer lines.
unsigned sFrame = 0;

void LogMultiplayerLine(const char* line) { std::printf("GR4: frame %u: mp: %s\n", sFrame, line); }

// Beside the state lines: "GR4: frame N: level loaded NAME", "... objective
// NAME completed", "... checkpoint N reached".
void LogGameLine(const char* line) { std::printf("GR4: frame %u: %s\n", sFrame, line); }

}  // namespace

bool CGameDriverApplication::Init() {
    sStartFailure[0] = 0;
    sFrame = 0;
    SetLogSinks(&LogGameLine, &LogMultiplayerLine);
    // The online login's remembered password goes to the desktop's keyring.
    static CHostPasswordKeyring sKeyring(host::DesktopKeyring());
    SetPasswordKeyring(&sKeyring);
    const char* name = GetApplicationName();
    char dataPath[1100];
    sal::SPrintf(dataPath, sizeof dataPath, "%s", GetDataPath());
    std::printf("%s: starting, data folder %s\n", name, dataPath);
    if (sLevelSeedGiven) SetRunSeed(sLevelSeed);
    if (!CApplication::Init()) {
        // The application has ended and destroyed itself: only statics remain.
        sal::SPrintf(sStartFailure, sizeof sStartFailure,
                     "the engine could not start: the file system cannot be rooted at %s", dataPath);
        std::printf("%s: %s\n", name, sStartFailure);
        return false;
    }
    sRunning = this;
    GR4::vdlEngine& engine = GetEngine();
    if (!CheckContent()) {
        std::printf("%s: %s\n", name, sStartFailure);
        End();
        return false;
    }
    // Without a drawable layer the engine runs without a picture.
    if (engine.mGuiSystem == nullptr || (sal::gAEGLLayer != nullptr && engine.mGraphics.IsEmpty())) {
        sal::SPrintf(sStartFailure, sizeof sStartFailure,
                     engine.mGuiSystem != nullptr ? "the display could not start an OpenGL ES 1.1 surface"
                                                  : "the engine's resource system or physics could not start");
        std::printf("%s: %s\n", name, sStartFailure);
        End();
        return false;
    }
    if (engine.mDisplay != nullptr && !engine.mGraphics.IsEmpty()) {
        std::printf("%s: display %d x %d (oriented %d x %d)\n", name, engine.mDisplay->GetWidth(),
                    engine.mDisplay->GetHeight(), engine.mDisplay->GetOrientedWidth(),
                    engine.mDisplay->GetOrientedHeight());
    }
    if (sTestScene) {
        EndMenuBackdrop();
        mScene = sTestSceneMaker();
        mScene->Start(engine, &mFrames, name);
    }
    mStarted = true;
    std::printf("%s: engine started\n", name);
    return true;
}

bool CGameDriverApplication::CheckContent() {
    auto* package = static_cast<krt::io::CPackagerFileSystem*>(GetPackage());
    const char* packageName = GetPackageName();
    if (package == nullptr || !package->IsHeaderValid()) {
        // What stands at the header's name may be no file at all (the write
        // folder is shared when file sharing is on): named as it is.
        const std::string header = std::string(GetDataPath()) + packageName + "h";
        int descriptor = -1;
        std::string reason;
        const sal::EFileOpen opened = sal::OpenRegularFile(header.c_str(), O_RDONLY, descriptor, reason);
        if (opened == sal::EFileOpen::OPENED) {
            struct stat info;
            const bool large =
                fstat(descriptor, &info) == 0 && uint64_t(info.st_size) > krt::io::CPackagerFileSystem::kMaxHeaderBytes;
            reason =
                large ? "is larger than " + std::to_string(krt::io::CPackagerFileSystem::kMaxHeaderBytes >> 20) + " MiB"
                      : "is damaged";
            close(descriptor);
        }
        if (opened == sal::EFileOpen::ABSENT) {
            sal::SPrintf(sStartFailure, sizeof sStartFailure, "no content package: %s is missing", header.c_str());
        } else {
            sal::SPrintf(sStartFailure, sizeof sStartFailure, "the content package %s %s", header.c_str(),
                         reason.c_str());
        }
        return false;
    }
    sDamageLog.mApplication = GetApplicationName();
    sDamageLog.mPackage = packageName;
    sDamageLog.mFirst[0] = 0;
    package->SetDamageReporter(&LogPackageDamage, &sDamageLog);
    std::printf("%s: mounted %s%s (base folder iphone, %u folders, %u stored contents)\n",
                GetApplicationName(), GetDataPath(), packageName, package->GetFolderCount(),
                package->GetDataFilesManager().GetEntryCount());
    // The package's header can be whole while its data file is gone or cut:
    // the game's information is read through it to tell.
    res::CUnmanagedRes info;
    if (!res::LoadRes(resFileId("data/game_info.bin"), info)) {
        sal::SPrintf(sStartFailure, sizeof sStartFailure,
                     "the content package %s%s is damaged: data/game_info.bin cannot be read from it",
                     GetDataPath(), packageName);
        return false;
    }
    // Every file the game can reach is read whole once, so that damaged
    // content stops the start instead of showing as missing pictures or text.
    dtl::vector<krt::io::CFileId> files;
    package->GetFiles(files);
    for (const krt::io::CFileId& file : files) {
        if (!package->CheckFile(file)) {
            const krt::io::HStringCS name = file.GetFullName();
            sal::SPrintf(sStartFailure, sizeof sStartFailure, "the content package %s%s is damaged: %s",
                         GetDataPath(), packageName, sDamageLog.mFirst[0] ? sDamageLog.mFirst : name.GetText());
            return false;
        }
    }
    std::printf("%s: checked %u files of the package\n", GetApplicationName(), unsigned(files.size()));
    // Without its UI state machine the game shows nothing and takes no input:
    // the run is refused, naming the file, instead of staying in no state.
    const char* states = StateMachineFile();
    res::CUnmanagedRes machine;
    if (!res::LoadRes(resFileId(states), machine) || res::CResLock(&machine).Type() != res::eDict) {
        sal::SPrintf(sStartFailure, sizeof sStartFailure,
                     "the content package %s%s has no UI state machine: %s is missing or damaged", GetDataPath(),
                     packageName, states);
        return false;
    }
    using TStr = krt::HashString<krt::CHStrMgrNS>;
    const res::CResLock root(&info);
    sContentTitle = root(TStr("title")).AsChar("");
    std::printf("%s: data/game_info.bin: title \"%s\", version %u, %u screens\n", GetApplicationName(),
                sContentTitle.c_str(), root(TStr("version")).AsUnsigned(0), root(TStr("screens")).Size());
    return true;
}

std::string CGameDriverApplication::GetContentTitle() { return sContentTitle; }

namespace {

host::TScreenBox BoxOf(const CApplication::TScreenRect& rect) {
    host::TScreenBox box;
    box.mX = rect.mX;
    box.mY = rect.mY;
    box.mWidth = rect.mWidth;
    box.mHeight = rect.mHeight;
    return box;
}

}  // namespace

bool CGameDriverApplication::GetTouchControls(host::TTouchControls& controls) {
    // Only the states whose level takes the player's touches.
    if (strcasecmp(sCurrentState.c_str(), "InGame") != 0 && strcasecmp(sCurrentState.c_str(), "MultiplayerInGame") != 0) {
        return false;
    }
    TTouchLayout layout;
    if (!GetTouchLayout(layout) || !layout.mPlayer) return false;
    controls.mMethod = layout.mMethod;
    controls.mStickX = layout.mStickX;
    controls.mStickY = layout.mStickY;
    controls.mStickRadius = layout.mStickRadius;
    controls.mLook = BoxOf(layout.mLook);
    controls.mFire = BoxOf(layout.mFire);
    controls.mReload = BoxOf(layout.mReload);
    controls.mGrenade = BoxOf(layout.mGrenade);
    controls.mCrouch = BoxOf(layout.mCrouch);
    controls.mAim = BoxOf(layout.mAim);
    controls.mPause = BoxOf(layout.mPause);
    controls.mContext = BoxOf(layout.mContext);
    controls.mLeave = BoxOf(layout.mLeave);
    controls.mThrowBack = BoxOf(layout.mThrowBack);
    controls.mSwap = BoxOf(layout.mSwap);
    controls.mMessage = BoxOf(layout.mMessage);
    return true;
}

bool CGameDriverApplication::RunOrder(const std::vector<std::string>& words, std::string& error) {
    return RunLevelOrder(words, error);
}

void CGameDriverApplication::GetScreenSize(int& width, int& height) {
    // The bundle key the game's start reads to pick its reference screen.
    bool pad = false;
    pad = sal::CHostSettings::Get().FindBool(sal::CHostSettings::SECTION_BUNDLE, "iPad", pad) && pad;
    width = pad ? 1024 : 480;
    height = pad ? 768 : 320;
}

std::string CGameDriverApplication::GetCurrentStateName() { return sCurrentState; }

gui::CGuiSystem* CGameDriverApplication::GetGuiSystem() { return GetEngine().mGuiSystem; }

GR4::vdlEngine* CGameDriverApplication::GetRunningEngine() { return sRunning != nullptr ? &sRunning->GetEngine() : nullptr; }

bool CGameDriverApplication::Update() {
    if (mScene != nullptr) mScene->Update();
    sFrame = mFrames + 1;
    const bool result = CApplication::Update();
    // The engine's sound device mixes the music; an output without a thread
    // of its own is pulled here.
    sal::PumpAudioFrame(60);
    ++mFrames;
    gui::CStateManager* states = GetEngine().mStateManager;
    const gui::CStateManager::TStr state = states != nullptr ? states->GetCurrentStateName() : gui::CStateManager::TStr();
    if (mFrames == 1 && states != nullptr) {
        std::printf("%s: GUI started, state \"Start\" of gui/game.states.bin (%u layouts)\n", GetApplicationName(),
                    GetEngine().mGuiSystem->GetLayoutCount());
    }
    if (mFrames == 1 && !sTextSprites.empty()) {
        gui::CContext* context = GetEngine().mGuiContext;
        if (context == nullptr || context->mTextProvider == nullptr) {
            sTextSpriteFailure = "the GUI has no text provider";
        } else if (WriteTextSprites(sTextSprites, *context->mTextProvider, GetEngine().mTranslate,
                                    sTextSpriteFailure)) {
            std::printf("%s: %u text sprites written\n", GetApplicationName(), unsigned(sTextSprites.size()));
        }
        if (!sTextSpriteFailure.empty()) std::printf("%s: text sprites: %s\n", GetApplicationName(),
                                                     sTextSpriteFailure.c_str());
        sTextSprites.clear();
    }
    if (states != mObservedStates) {
        // States entered and left within one frame, which the frame's
        // state line never names, are logged as passed through.
        if (states != nullptr) {
            states->SetEnteredObserver(
                [this](const gui::CStateManager::TStr& entered) { mEnteredStates.push_back(entered); });
        }
        mObservedStates = states;
    }
    // A state left and entered again within the frame is entered anew: its
    // state line is logged though the frame ends where the last one did.
    const bool reentered = !mEnteredStates.empty() && mEnteredStates.back() == state;
    if (reentered) mEnteredStates.pop_back();
    for (const gui::CStateManager::TStr& passed : mEnteredStates) {
        std::printf("%s: frame %u: passed through %s\n", GetApplicationName(), mFrames, passed.GetText());
    }
    mEnteredStates.clear();
    if (!(state == mLastState) || reentered) {
        std::printf("%s: frame %u: state %s\n", GetApplicationName(), mFrames,
                    state.IsEmpty() ? "(none)" : state.GetText());
        mLastState = state;
        sCurrentState = state.IsEmpty() ? "" : state.GetText();
        if (sLevelSeedGiven && (sCurrentState == "levelloading" || sCurrentState == "continuing" ||
                                sCurrentState == "restarting")) {
            std::srand(sLevelSeed);
        }
    }
    if (!sLayoutLogPath.empty() && sLayoutLogFailure.empty()) WriteLayout();
    return result;
}

void CGameDriverApplication::WriteLayout() {
    std::vector<TDrawnBox> boxes;
    std::string error;
    if (!CollectFrameLayout(boxes, error)) {
        sLayoutLogFailure = error;
        std::printf("%s: frame %u: layout log: %s\n", GetApplicationName(), mFrames, error.c_str());
        return;
    }
    static const char* const kSources[] = {"hud", "notice", "screen"};
    std::string block;
    char line[600];
    for (const TDrawnBox& box : boxes) {
        std::snprintf(line, sizeof line, "%s %s %s %.0f %.0f %.0f %.0f\n", kSources[box.mSource], box.mName.c_str(),
                      box.mKind.empty() ? "-" : box.mKind.c_str(), double(std::floor(box.mLeft)),
                      double(std::floor(box.mTop)), double(std::ceil(box.mRight)), double(std::ceil(box.mBottom)));
        block += line;
    }
    if (block == mLastLayout && mFrames > 1) return;
    mLastLayout = block;
    if (sLayoutLog == nullptr) sLayoutLog = std::fopen(sLayoutLogPath.c_str(), "w");
    if (sLayoutLog == nullptr || std::fprintf(sLayoutLog, "frame %u state %s\n%s", mFrames,
                                              sCurrentState.empty() ? "-" : sCurrentState.c_str(),
                                              block.c_str()) < 0) {
        sLayoutLogFailure = sLayoutLogPath + " cannot be written";
    }
}

void CGameDriverApplication::End() {
    if (mStarted) {
        std::printf("%s: ending after %u frames\n", GetApplicationName(), mFrames);
    }
    if (mScene != nullptr) mScene->End();
    SetLogSinks(nullptr, nullptr);
    mLastState = krt::HashString<krt::CHStrMgrNS>();
    sCurrentState.clear();
    if (sLayoutLog != nullptr && std::fclose(sLayoutLog) != 0 && sLayoutLogFailure.empty()) {
        sLayoutLogFailure = sLayoutLogPath + " cannot be written";
    }
    sLayoutLog = nullptr;
    sRunning = nullptr;
    CApplication::End();
}

krt::app::IApplication* CreateGameDriverApplication(int, char**) {
    // As the game's own application factory: the publisher libraries start
    // before the application object.
    CApplication::StartPublisherLibraries();
    void* memory = krt::mem::Alloc(sizeof(CGameDriverApplication), krt::mem::POOL_DEFAULT);
    return memory ? new (memory) CGameDriverApplication() : nullptr;
}

}  // namespace driver
}  // namespace vdl
