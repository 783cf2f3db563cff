// vdl-game: starts the platform layer and the kernel through the real start-up
// order on a host backend, runs frames and ends them in reverse order.
#include <cstdio>
#include <memory>
#include <string>

#include "CDemoApplication.h"
#include "CHeadlessBackend.h"
#include "HostOptions.h"
#include "krt/dbg/DebugMgr.h"
#include "sal/app/CAppShell.h"
#include "sal/init.h"
#include "sal/platform/info.h"

namespace vdl {
namespace krt {
namespace app {
// The bodies of the kernel interface's two static functions live here, which makes the demo the
// application this program runs; main passes both to the shell as pointers and calls neither
// itself.
IApplication* IApplication::Create(int argc, char** argv) {
    return host::CreateDemoApplication(argc, argv);
}
void IApplication::GetParams(bool& defaultLogger, bool& defaultProfiler) {
    host::GetDemoApplicationParams(defaultLogger, defaultProfiler);
}
}  // namespace app
}  // namespace krt
}  // namespace vdl

int main(int argc, char** argv) {
    using namespace vdl;
    host::THostOptions options;
    std::string error;
    // Mistakes in the arguments, the folders or the backend's name return 2 before the shell
    // exists; a failed run returns the backend's own code instead.
    if (!host::ParseHostOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "vdl-game: %s\n%s", error.c_str(), host::HostUsage());
        return 2;
    }
    if (options.mHelp) {
        std::fputs(host::HostUsage(), stdout);
        return 0;
    }
    if (!sal::host::SetAppFolders(options.mContentFolder.c_str(), options.mWriteFolder.c_str())) {
        std::fprintf(stderr, "vdl-game: folder paths must be non-empty and shorter than 1 KiB\n");
        return 2;
    }
    std::unique_ptr<sal::app::IHostBackend> backend;
    if (options.mBackend == "headless") {
        backend = std::make_unique<host::CHeadlessBackend>();
    } else {
        std::fprintf(stderr, "vdl-game: unknown backend '%s'\n", options.mBackend.c_str());
        return 2;
    }
    sal::host::SetLogRedirection(options.mLogRedirection);
    krt::dbg::TRemoteConsoleConfig console;
    console.mEnabled = options.mRemoteConsole;
    // The address points into options, which must therefore stay unchanged while it is in use;
    // options is declared before the shell and so outlives it.
    console.mListenAddress = options.mRemoteConsoleAddress.c_str();
    krt::dbg::SetRemoteConsoleConfig(console);

    // The shell is built once the folders, log redirection and console settings are in place.
    // Declared after the backend, it is destroyed before it.
    sal::app::CAppShell shell(&krt::app::IApplication::Create, &krt::app::IApplication::GetParams);
    sal::app::THostRunOptions runOptions;
    runOptions.mFrameCount = options.mFrames;
    const int exitCode = backend->Run(shell, argc, argv, runOptions);
    if (exitCode != 0) {
        const char* reason = host::CDemoApplication::GetStartFailure();
        // The reason is read through its pointer, so it must not be null; an empty string means
        // none was recorded and the general text is printed.
        std::fprintf(stderr, "vdl-game: start-up failed: %s\n",
                     *reason ? reason : "the application could not be created");
        std::fprintf(stderr, "vdl-game: see the log %s\n", sal::host::GetLogPath());
        return exitCode;
    }
    std::fprintf(stderr, "vdl-game: ran %u frames on the %s backend; log %s\n", shell.FrameCount(),
                 backend->GetName(), sal::host::GetLogPath());
    return 0;
}
