// vdl-game: starts the platform layer and the kernel through the real start-up
// order on a host backend, runs frames and ends them in reverse order.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CGameDriverApplication.h"
#include "CEglHeadlessLayer.h"
#include "CHeadlessBackend.h"
#include "HostOptions.h"
#include "InputScript.h"
#include "Monkey.h"
#include "SdlAudio.h"
#include "TextSprites.h"
#include "WindowBackend.h"
#include "krt/dbg/CDebugMgr_Net.h"
#include "krt/dbg/DebugMgr.h"
#include "sal/app/CAppShell.h"
#include "sal/app/iPhone/AppMain.h"
#include "sal/app/iPhone/HostDevice.h"
#include "sal/app/iPhone/IPhoneFacade.h"
#include "sal/app/iPhone/textinput.h"
#include "sal/display/iPhone/GLLayer.h"
#include "sal/init.h"
#include "sal/platform/CAudioOut.h"
#include "sal/platform/CHostSettings.h"
#include "sal/platform/InputFile.h"
#include "sal/platform/info.h"

// POSIX leaves this declaration to the program. OpenUrlOutside hands it on so that the opener
// inherits the game's environment, such as the display and session variables a browser needs.
extern char** environ;

namespace {

// A signal's number, and a request to end the run after the current frame
// (a signal or the input script's "quit").
volatile std::sig_atomic_t sStopSignal = 0;
// RequestStop sets both; PlayScript sets only this one. After the run main reads sStopSignal to
// tell a signal (exit code 128 plus its number) from a script that quit. The backend gets this
// variable's address through the run options.
volatile std::sig_atomic_t sStopRequest = 0;

// The whole lines added to the log file since the last read; the script's
// text waits read them. Standard output is flushed first, so that the lines
// of the frame just run are in the file.
class CLogTail {
public:
    // Appends to the caller's list without clearing it. The file stays open between calls, so its
    // position marks what was already read, and a call made before there is a log path just
    // returns and tries again next time.
    void Read(std::vector<std::string>& lines) {
        std::fflush(stdout);
        const char* path = vdl::sal::host::GetLogPath();
        if (mFile == nullptr && !mRefused && path != nullptr && *path != 0) {
            // The log's name may hold anything when the log was refused.
            int descriptor = -1;
            // Also serves as the mark of a lasting refusal: a failure that fills it stops further
            // attempts, one that leaves it empty is tried again at the next call.
            std::string reason;
            if (vdl::sal::OpenRegularFile(path, O_RDONLY, descriptor, reason) == vdl::sal::EFileOpen::OPENED) {
                mFile = fdopen(descriptor, "rb");
                // fdopen takes the descriptor over only when it succeeds; after a failure it has
                // to be closed here or it would leak.
                if (mFile == nullptr) close(descriptor);
            }
            mRefused = !reason.empty();
        }
        if (mFile == nullptr) return;
        char buffer[4096];
        size_t got = 0;
        // A line may span two chunks or two calls. If the file holds "ab\ncd", this call hands out
        // "ab" and keeps "cd"; when "e\n" is added later, the next call hands out "cde".
        while ((got = std::fread(buffer, 1, sizeof buffer, mFile)) > 0) {
            for (size_t i = 0; i < got; ++i) {
                if (buffer[i] == '\n') {
                    lines.push_back(mPartial);
                    mPartial.clear();
                } else if (mPartial.size() < 65536) {
                    // Bytes past 65536 in one line are dropped until its newline, so a line that
                    // never ends cannot grow the memory without bound; the line is then handed out
                    // cut to that length.
                    mPartial += buffer[i];
                }
            }
        }
        // The loop ends at the end of the file, and that state sticks to the stream. Without
        // clearing it, later reads could return nothing although the log has grown.
        std::clearerr(mFile);
    }
    // Closing the stream closes the descriptor that fdopen took over.
    ~CLogTail() {
        if (mFile != nullptr) std::fclose(mFile);
    }

private:
    std::FILE* mFile = nullptr;
    bool mRefused = false;
    // The start of a line whose newline has not been read yet, kept from one call to the next.
    std::string mPartial;
};

// The input script played between frames by the backend.
struct TScriptRun {
    vdl::host::CInputScript mScript;
    // Not owned: main points it at the headless layer or at the window's capture, whichever
    // backend is chosen, before the run starts.
    vdl::host::IFrameCapture* mCapture = nullptr;
    // The first failure, from PlayScript during the run or from Finish after it. Once it is set
    // PlayScript does nothing more, so the message main prints is the one that ended the script.
    std::string mError;
    CLogTail mLog;
    // The transcript's file, flushed line by line so that a run that ends in
    // a crash leaves what it played.
    std::FILE* mTranscript = nullptr;
    // The script's transcript callback holds this same pointer without owning it, so the file must
    // stay open for as long as the script can play.
    ~TScriptRun() {
        if (mTranscript != nullptr) std::fclose(mTranscript);
    }
};

// The backend's frame hook; context must be the TScriptRun that main registered with it.
void PlayScript(vdl::sal::app::CAppShell& shell, unsigned frame, void* context) {
    TScriptRun& run = *static_cast<TScriptRun*>(context);
    if (!run.mError.empty()) return;
    // Script time is counted in frames, not read from the wall clock, so a slow machine plays the
    // same events on the same frames. With an interval of 1/60 s, frame 0 plays up to 16.7 ms and
    // frame 59 up to 60 / 60 * 1000 = 1000 ms.
    const double clock = (frame + 1) * shell.FrameInterval() * 1000.0;
    run.mScript.Play(shell, clock, run.mCapture, run.mError);
    // A line that failed ends the run as well: nothing after it would play.
    if (!run.mError.empty()) std::printf("vdl-game: frame %u: input script stopped: %s\n", frame + 1, run.mError.c_str());
    if (run.mScript.QuitRequested() || !run.mError.empty()) sStopRequest = 1;
}

// Carries main's objects through AppMain's untyped context pointer to RunApplication. The pointers
// are borrowed from main's locals, which outlive the AppMain call.
struct TRunContext {
    vdl::sal::app::IHostBackend* mBackend;
    vdl::sal::app::CAppShell* mShell;
    vdl::sal::app::THostRunOptions mOptions;
};

int RunApplication(int argc, char** argv, void* context) {
    TRunContext& run = *static_cast<TRunContext*>(context);
    return run.mBackend->Run(*run.mShell, argc, argv, run.mOptions);
}

// The openers started and not yet reaped.
std::vector<pid_t> sOpeners;

// Opens a URL with the desktop's opener. The URL travels as one argument,
// never through a shell. The game does not wait for the opener, which may
// run a browser until it is closed; finished openers are reaped at the next
// call.
bool OpenUrlOutside(const char* url) {
    // This runs before the URL is looked at, so even a refused call reaps finished openers and
    // leaves no zombies from them.
    sOpeners.erase(std::remove_if(sOpeners.begin(), sOpeners.end(),
                                  [](pid_t child) {
                                      int status = 0;
                                      // With WNOHANG waitpid gives 0 while the child still runs,
                                      // its pid once it has ended and -1 on an error. The last two
                                      // both drop the entry, so a child that cannot be waited for
                                      // does not stay in the list.
                                      return waitpid(child, &status, WNOHANG) != 0;
                                  }),
                   sOpeners.end());
    // An argument starting with '-' would be read by the opener as an option instead of an
    // address.
    if (url == nullptr || *url == 0 || *url == '-') {
        return false;
    }
    char program[] = "xdg-open";
    // The argument array needs writable strings, hence this copy of the URL and the char array for
    // the program name.
    std::string text = url;
    char* arguments[] = {program, text.data(), nullptr};
    pid_t child = 0;
    // posix_spawnp returns an error number instead of setting errno, and 0 for success. True from
    // this function therefore means that the opener was started, not that it showed the page.
    if (posix_spawnp(&child, program, nullptr, nullptr, arguments, environ) != 0) {
        return false;
    }
    sOpeners.push_back(child);
    return true;
}

// Runs as a signal handler, so it does no more than assign to volatile sig_atomic_t variables. The
// number is stored before the request, so that a stop seen because of a signal already has its
// number.
void RequestStop(int number) {
    sStopSignal = number;
    sStopRequest = 1;
}

// SIGINT and SIGTERM end the run after the current frame, so that the
// application, the platform layer and the log end as after the last frame.
void InstallStopHandlers() {
    // The zeroed flags leave out SA_RESTART, so a blocking system call interrupted by the signal
    // may return early with EINTR, and SA_RESETHAND, so the handler stays in place for a second
    // signal.
    struct sigaction action = {};
    action.sa_handler = &RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

// Returns 2 for refused options, files or folders before the run, and for a log that could not be
// written; 1 for a failure in opening the headless layer or in the run's results; 128 plus the
// number after a signal; otherwise the application's own code. Settings held in static or global
// state are put in place before AppMain starts the application.
int main(int argc, char** argv) {
    using namespace vdl;
    host::THostOptions options;
    std::string error;
    if (!host::ParseHostOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "vdl-game: %s\n%s", error.c_str(), host::HostUsage());
        return 2;
    }
    if (options.mHelp) {
        std::fputs(host::HostUsage(), stdout);
        return 0;
    }
    // The picture tests' scene is in the test driver only.
    if (!driver::CGameDriverApplication::SetTestScene(options.mTestScene)) {
        std::fprintf(stderr, "vdl-game: --test-scene: this driver has no test scene (vdl-game-testmodes has)\n");
        return 2;
    }
    // The same seed goes to the level and the news further down, each time with the flag that
    // tells whether it was given, so that an absent seed is not taken for a seed of 0.
    if (options.mSeedGiven) {
        std::srand(options.mSeed);
    }
    // Absolute folders keep every path built from them (the log, settings,
    // the package) independent of the file system's base folder.
    if (!host::MakeFolderAbsolute(options.mWriteFolder, error) ||
        !host::MakeFolderAbsolute(options.mContentFolder, error) ||
        !host::PrepareWriteFolder(options.mWriteFolder, error)) {
        std::fprintf(stderr, "vdl-game: %s\n", error.c_str());
        return 2;
    }
    std::string warning;
    krt::dbg::RegisterRemoteConsole();
    // The result is the error itself, with an empty string for accepted options; a warning is only
    // printed and the start goes on.
    error = host::CheckRemoteConsole(options, krt::dbg::HasRemoteConsole(), warning);
    if (!error.empty()) {
        std::fprintf(stderr, "vdl-game: %s\n", error.c_str());
        return 2;
    }
    if (!warning.empty()) {
        std::fprintf(stderr, "vdl-game: warning: %s\n", warning.c_str());
    }
    if (!sal::host::SetAppFolders(options.mContentFolder.c_str(), options.mWriteFolder.c_str())) {
        std::fprintf(stderr, "vdl-game: folder paths must be non-empty and shorter than 1 KiB\n");
        return 2;
    }
    sal::app::iPhone::TDeviceProfile profile;
    if (!sal::app::iPhone::GetDeviceProfile(options.mDevice.c_str(), profile)) {
        std::fprintf(stderr, "vdl-game: unknown device '%s' (phone, phone-hd, tablet)\n",
                     options.mDevice.c_str());
        return 2;
    }
    sal::app::iPhone::host::ResetDevice(profile);
    // The name is appended without a separator, so this relies on the write path ending in a
    // slash. It also needs SetAppFolders to have run.
    const std::string settingsPath = std::string(sal::GetAppWritePath()) + "vdl_settings.txt";
    if (!sal::CHostSettings::Get().Load(settingsPath.c_str())) {
        std::fprintf(stderr, "vdl-game: %s: %s\n", settingsPath.c_str(),
                     sal::CHostSettings::Get().Error());
        return 2;
    }
    if (!options.mZeroConfFolder.empty()) {
        if (!host::MakeFolderAbsolute(options.mZeroConfFolder, error)) {
            std::fprintf(stderr, "vdl-game: %s\n", error.c_str());
            return 2;
        }
        // Set after the settings file is loaded, so that the option has the last word over the
        // file.
        sal::CHostSettings::Get().Set(sal::CHostSettings::SECTION_BUNDLE, "ZeroConfFolder",
                                      options.mZeroConfFolder.c_str());
    }
    if (!options.mRecordPath.empty() && options.mBackend != "window") {
        std::fprintf(stderr, "vdl-game: --record needs the window backend\n");
        return 2;
    }
    if (options.mPace && options.mBackend != "headless") {
        std::fprintf(stderr, "vdl-game: --pace needs the headless backend\n");
        return 2;
    }
    if (options.mDrawAll && options.mBackend != "headless") {
        std::fprintf(stderr, "vdl-game: --draw-all needs the headless backend (a window draws every frame)\n");
        return 2;
    }
    int drawableWidth = 0, drawableHeight = 0;
    host::GetDrawableSize(profile, drawableWidth, drawableHeight);

    // Two sizes are in use: the drawable's for the backend's surface, and this one for the script,
    // the monkey and the window's screen size.
    int screenWidth = 0, screenHeight = 0;
    driver::CGameDriverApplication::GetScreenSize(screenWidth, screenHeight);
    // Declared outside the branch because the backend's hook keeps its address during the run and
    // main reads its error and screenshot count afterwards. Without an input file it stays empty.
    TScriptRun script;
    if (!options.mInputPath.empty()) {
        if (!script.mScript.Load(options.mInputPath, float(screenWidth), float(screenHeight), error)) {
            std::fprintf(stderr, "vdl-game: %s\n", error.c_str());
            return 2;
        }
        script.mScript.SetOrderHandler(&driver::CGameDriverApplication::RunOrder);
        script.mScript.SetStateQuery(&driver::CGameDriverApplication::GetCurrentStateName);
        // Only a redirected log is a file that CLogTail can follow; without redirection the script
        // gets no log source.
        if (options.mLogRedirection) {
            script.mScript.SetLogSource([&script](std::vector<std::string>& lines) { script.mLog.Read(lines); });
        }
        // A frame spent waiting lets a millisecond pass, so that an online
        // service in another process answers before many frames went by.
        script.mScript.SetWaitPause([] {
            // 1000 * 1000 nanoseconds are one millisecond.
            const struct timespec pause = {0, 1000 * 1000};
            nanosleep(&pause, nullptr);
        });
        if (!options.mTranscriptPath.empty()) {
            int descriptor = -1;
            std::string reason;
            if (sal::OpenRegularFile(options.mTranscriptPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, descriptor,
                                     reason) != sal::EFileOpen::OPENED ||
                (script.mTranscript = fdopen(descriptor, "w")) == nullptr) {
                // When the open succeeded but fdopen failed, the descriptor still belongs to main.
                // The reason is then empty, which is why the message falls back to a text of its
                // own.
                if (descriptor >= 0 && script.mTranscript == nullptr) close(descriptor);
                std::fprintf(stderr, "vdl-game: %s: %s\n", options.mTranscriptPath.c_str(),
                             reason.empty() ? "cannot be written" : reason.c_str());
                return 2;
            }
            std::FILE* transcript = script.mTranscript;
            script.mScript.SetTranscript([transcript](const std::string& line) {
                std::fputs(line.c_str(), transcript);
                std::fputc('\n', transcript);
                std::fflush(transcript);
            });
        }
        // Both kinds of picture go through the chosen backend's one capture, so the combination is
        // refused before anything starts.
        for (const host::TScriptEvent& event : script.mScript.Events()) {
            if (event.mKind == host::TScriptEvent::SHOT && !options.mScreenshotPath.empty()) {
                std::fprintf(stderr, "vdl-game: %s: --screenshot cannot be combined with shot lines\n",
                             script.mScript.Where(event.mLine).c_str());
                return 2;
            }
        }
    }

    driver::CGameDriverApplication::SetLayoutLog(options.mLayoutLogPath);
    driver::CGameDriverApplication::SetLevelSeed(options.mSeedGiven, options.mSeed);
    driver::CGameDriverApplication::SetNewsSeed(options.mSeedGiven, options.mSeed);
    if (!options.mTextSpritesPath.empty()) {
        // The file is parsed before the game starts, so a bad line ends the program at once with
        // 2. A failure to render or write a sprite shows only after the run and ends it with 1.
        std::vector<driver::TTextSpriteRequest> requests;
        if (!driver::LoadTextSprites(options.mTextSpritesPath, requests, error)) {
            std::fprintf(stderr, "vdl-game: %s\n", error.c_str());
            return 2;
        }
        driver::CGameDriverApplication::SetTextSprites(std::move(requests));
    }

    std::unique_ptr<sal::app::IHostBackend> backend;
    host::CEglHeadlessLayer headlessLayer;
    // These two only observe the object that backend owns. At most one is set, and the code after
    // the run uses them to find the captured picture and the frame times.
    host::IWindowBackend* window = nullptr;
    host::CHeadlessBackend* headless = nullptr;
    if (options.mBackend == "headless") {
        if (!headlessLayer.Open(error)) {
            std::fprintf(stderr, "vdl-game: %s\n", error.c_str());
            return 1;
        }
        headlessLayer.SetDrawableSize(drawableWidth, drawableHeight);
        headlessLayer.SetKeptFramesOnly(!options.mDrawAll);
        if (!options.mScreenshotPath.empty()) {
            headlessLayer.RequestCapture(options.mScreenshotFrame);
        }
        // A global pointer to a local object: it has to be set before the application starts and
        // is cleared after AppMain returns, before the layer goes out of scope.
        sal::gAEGLLayer = &headlessLayer;
        auto created = std::make_unique<host::CHeadlessBackend>();
        created->SetPaced(options.mPace);
        if (!options.mInputPath.empty()) {
            script.mCapture = &headlessLayer;
            created->SetFrameHook(&PlayScript, &script);
        }
        // Taken before the move, which leaves created empty.
        headless = created.get();
        backend = std::move(created);
    } else if (options.mBackend == "window") {
        std::unique_ptr<host::IWindowBackend> created = host::CreateWindowBackend(error);
        if (!created) {
            std::fprintf(stderr, "vdl-game: %s\n", error.c_str());
            return 2;
        }
        // Frame 0 stands for no screenshot here.
        created->Configure(drawableWidth, drawableHeight, options.mScreenshotPath.empty()
                                                              ? 0u
                                                              : options.mScreenshotFrame);
        created->SetScreenSize(screenWidth, screenHeight);
        created->SetControlSource(&driver::CGameDriverApplication::GetTouchControls);
        created->SetTitleSource(&driver::CGameDriverApplication::GetContentTitle);
        if (!options.mRecordPath.empty() && !created->Record(options.mRecordPath, error)) {
            std::fprintf(stderr, "vdl-game: --record: %s\n", error.c_str());
            return 2;
        }
        if (!options.mInputPath.empty()) {
            script.mCapture = &created->Capture();
            created->PlayOnFrameClock(&PlayScript, &script);
        } else if (!options.mRecordPath.empty()) {
            // A recorded run replays headless only on the same clock.
            created->PlayOnFrameClock(nullptr, nullptr);
        }
        window = created.get();
        backend = std::move(created);
    } else {
        std::fprintf(stderr, "vdl-game: unknown backend '%s'\n", options.mBackend.c_str());
        return 2;
    }
    // An explicit choice wins; otherwise a window plays through SDL and a headless run is silent.
    // A value other than "sdl" leaves the audio factory as it is.
    const std::string audio = options.mAudio.empty() ? (options.mBackend == "window" ? "sdl" : "null")
                                                     : options.mAudio;
    if (audio == "sdl") {
        if (!host::SdlAudioAvailable(error)) {
            std::fprintf(stderr, "vdl-game: %s\n", error.c_str());
            return 2;
        }
        sal::SetAudioOutFactory(&host::CreateSdlAudioOut);
    }
    if (options.mOpenUrls) {
        // Without the option no launcher is registered, and OpenUrlOutside is never reached.
        sal::app::host::SetUrlLauncher(&OpenUrlOutside);
    }
    sal::host::SetLogRedirection(options.mLogRedirection);
    krt::dbg::TRemoteConsoleConfig console;
    console.mEnabled = options.mRemoteConsole;
    // Only the pointer is handed over here; the string belongs to options, which lives until main
    // returns.
    console.mListenAddress = options.mRemoteConsoleAddress.c_str();
    // A fixed token comes from the settings; otherwise each start makes one.
    console.mToken = sal::CHostSettings::Get().Find(sal::CHostSettings::SECTION_BUNDLE, "RemoteConsoleToken");
    krt::dbg::SetRemoteConsoleConfig(console);

    sal::app::CAppShell shell(&driver::CreateGameDriverApplication, &krt::app::IApplication::GetParams);
    driver::CMonkey monkey(shell, float(screenWidth), float(screenHeight));
    script.mScript.SetGenerator(&monkey);
    TRunContext run{backend.get(), &shell, {}};
    run.mOptions.mFrameCount = options.mFrames;
    run.mOptions.mStopRequest = &sStopRequest;
    // Installed only now, so a signal during the set-up above still ends the process at once, as
    // it does by default.
    InstallStopHandlers();
    const int exitCode = sal::app::iPhone::AppMain(argc, argv, &RunApplication, &run);
    sal::gAEGLLayer = nullptr;
    const char* logError = sal::host::GetLogError();
    const std::string logPath = host::CollapseSlashes(sal::host::GetLogPath());
    // True only when there is a log file worth pointing the user to: redirection was on and
    // writing it gave no error.
    const bool logKept = options.mLogRedirection && *logError == 0;
    // The player's settings before the log: what was lost comes first.
    const char* saveFailure = driver::CGameDriverApplication::GetSaveFailure();
    // Reported at once but not returned yet, so that the other results are still told; if nothing
    // else decides the exit code, the last line turns it into 1.
    if (*saveFailure != 0) {
        std::fprintf(stderr, "vdl-game: the settings could not be saved to %s: %s\n",
                     host::CollapseSlashes(saveFailure).c_str(), driver::CGameDriverApplication::GetSaveLoss());
    }
    if (options.mLogRedirection && *logError != 0) {
        std::fprintf(stderr, "vdl-game: the log %s could not be written: %s\n", logPath.c_str(), logError);
    }
    if (exitCode != 0) {
        const char* reason = driver::CGameDriverApplication::GetStartFailure();
        // Code 1 without a recorded reason gets the general text. Any other code without a reason
        // prints no start-up message, only the pointer to the log, and is passed on unchanged.
        if (*reason != 0 || exitCode == 1) {
            std::fprintf(stderr, "vdl-game: start-up failed: %s\n",
                         *reason ? reason : "the application could not be created");
        }
        if (logKept) {
            std::fprintf(stderr, "vdl-game: see the log %s\n", logPath.c_str());
        }
        return exitCode;
    }
    // A requested log that could not be written fails the run even when the game itself ended
    // well; the message was printed above.
    if (options.mLogRedirection && !logKept) {
        return 2;
    }
    const char* textFailure = driver::CGameDriverApplication::GetTextSpriteFailure();
    if (*textFailure != 0) {
        std::fprintf(stderr, "vdl-game: %s: %s\n", options.mTextSpritesPath.c_str(), textFailure);
        return 1;
    }
    const char* layoutFailure = driver::CGameDriverApplication::GetLayoutLogFailure();
    if (*layoutFailure != 0) {
        std::fprintf(stderr, "vdl-game: layout log: %s\n", layoutFailure);
        return 1;
    }
    // A signal's stop is told as such below, not as a script cut short.
    if (script.mError.empty() && !options.mInputPath.empty() && sStopSignal == 0) {
        // Finish can fill mError too, and the check below then treats it like a failure during
        // play.
        script.mScript.Finish(script.mCapture, script.mError);
    }
    if (!script.mError.empty()) {
        // The script's messages start with the file and line they are about.
        std::fprintf(stderr, "vdl-game: %s\n", script.mError.c_str());
        return 1;
    }
    if (!options.mInputPath.empty()) {
        std::fprintf(stderr, "vdl-game: %s played, %u screenshots written\n", options.mInputPath.c_str(),
                     script.mScript.ShotsWritten());
    }
    // A reference into the window or the headless layer, both of which live until main returns.
    const host::TFrameImage& image = window ? window->Captured() : headlessLayer.Captured();
    // A signal may come before the wanted frame. That is only noted, and the exit code stays the
    // signal's; without a signal the image goes to WriteImage, whose failure ends with 1.
    if (!options.mScreenshotPath.empty() && sStopSignal != 0 && image.mPixels.empty()) {
        std::fprintf(stderr, "vdl-game: no screenshot: the run stopped before frame %u\n",
                     options.mScreenshotFrame);
    } else if (!options.mScreenshotPath.empty()) {
        if (!host::WriteImage(image, options.mScreenshotPath, error)) {
            std::fprintf(stderr, "vdl-game: screenshot: %s\n", error.c_str());
            return 1;
        }
        std::fprintf(stderr, "vdl-game: screenshot of frame %u written to %s\n",
                     options.mScreenshotFrame, options.mScreenshotPath.c_str());
    }
    const char* logNote = options.mLogRedirection ? logPath.c_str() : "on standard output";
    if (sStopSignal != 0) {
        std::fprintf(stderr, "vdl-game: stopped by %s after %u frames on the %s backend; log %s\n",
                     sStopSignal == SIGINT ? "SIGINT" : "SIGTERM", shell.FrameCount(),
                     backend->GetName(), logNote);
        // The shell's convention for a process ended by a signal: SIGINT (2) gives 130, SIGTERM
        // (15) gives 143.
        return 128 + static_cast<int>(sStopSignal);
    }
    // The list must not be empty: size() - 1 below would wrap around and back() would have no
    // element to return.
    if (headless != nullptr && !headless->GetFrameMilliseconds().empty()) {
        // A copy, so that sorting leaves the backend's own record in frame order.
        std::vector<float> times = headless->GetFrameMilliseconds();
        std::sort(times.begin(), times.end());
        // Picks the nearest element of the sorted list, without interpolating. With 200 times the
        // 99th percentile is index 0.99 * 199 + 0.5 = 197.51, cut to 197, and the median index
        // 100; a single time gives index 0 for both.
        const auto at = [&times](double share) { return times[size_t(share * double(times.size() - 1) + 0.5)]; };
        std::fprintf(stderr, "vdl-game: frame time median %.2f ms, 99th percentile %.2f ms, longest %.2f ms\n",
                     double(at(0.5)), double(at(0.99)), double(times.back()));
    }
    std::fprintf(stderr, "vdl-game: ran %u frames on the %s backend; log %s\n", shell.FrameCount(),
                 backend->GetName(), logNote);
    return *saveFailure != 0 ? 1 : 0;
}
