#include "sal/app/iPhone/AppMain.h"

#include "sal/app/iPhone/IPhoneFacade.h"
#include "sal/platform/CHostSettings.h"

namespace vdl {
namespace sal {
namespace app {
namespace iPhone {

static int sGlobalArgc = 0;
static char** sGlobalArgV = nullptr;

int GlobalArgc() { return sGlobalArgc; }
char** GlobalArgv() { return sGlobalArgV; }

int AppMain(int argc, char** argv, ApplicationMain applicationMain, void* context) {
    ForceLinkHack();
    sGlobalArgc = argc;
    sGlobalArgV = argv;
    // The languages are set and removed again, so that the key is absent from
    // the application's own defaults when the platform starts.
    CHostSettings& defaults = CHostSettings::Get();
    defaults.Set(CHostSettings::SECTION_DEFAULTS, "AppleLanguages", "en,es,fr,de,it,zh,ko,ja");
    defaults.Remove(CHostSettings::SECTION_DEFAULTS, "AppleLanguages");
    return applicationMain ? applicationMain(argc, argv, context) : 1;
}

}  // namespace iPhone
}  // namespace app
}  // namespace sal
}  // namespace vdl
