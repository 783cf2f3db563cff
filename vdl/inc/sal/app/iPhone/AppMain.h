// Process entry of the shell: stores the arguments for the application's
// factory, prepares the user defaults and runs the host's application loop
// (the stand-in for the platform's application main).
#pragma once

namespace vdl {
namespace sal {
namespace app {
namespace iPhone {

using ApplicationMain = int (*)(int argc, char** argv, void* context);

int AppMain(int argc, char** argv, ApplicationMain applicationMain, void* context);

// The arguments stored by AppMain.
int GlobalArgc();
char** GlobalArgv();

}  // namespace iPhone
}  // namespace app
}  // namespace sal
}  // namespace vdl
