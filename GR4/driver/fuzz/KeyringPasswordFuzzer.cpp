// The password the desktop keyring gives back is outside input (anything on
// the session bus may have stored it under the game's schema): the input is
// the service's answer, its first byte the call's result (odd: answered) and
// the rest the password, read back by the host's keyring for the online
// login's prepared form. The form takes it whole or leaves its box empty:
// a password with a zero byte (cut short by the settings' text) or longer
// than the module keeps is never filled in; a failed call silences the
// keyring, so that no later call is made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "DesktopKeyring.h"
#include "HostPasswordKeyring.h"
#include "gui/CSettings.h"
#include "krt/strings/CHStrMgr.h"
#include "online/community/CCommunityGameModule_vexor.h"

namespace {

using TStr = vdl::gui::CSettings::TStr;

bool gAnswered = false;
std::string gStored;
int gCalls = 0;

const char* FuzzBus() { return "unix:path=/nonexistent/fuzz-bus"; }
bool FuzzStore(const char*, const char*) { return ++gCalls, true; }
bool FuzzClear(const char*) { return ++gCalls, true; }
bool FuzzLookup(const char*, std::string& password) {
    ++gCalls;
    password = gStored;
    return gAnswered;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 8192) return 0;
    static const bool started = [] {
        vdl::krt::CHStrMgr::Holder().Init();
        return true;
    }();
    (void)started;
    gAnswered = (data[0] & 1) != 0;
    gStored.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    gCalls = 0;
    vdl::host::TSecretServiceCalls calls;
    calls.sessionBusAddress = &FuzzBus;
    calls.store = &FuzzStore;
    calls.lookup = &FuzzLookup;
    calls.clear = &FuzzClear;
    vdl::host::CDesktopKeyring desktop(calls);
    vdl::driver::CHostPasswordKeyring keyring(desktop);
    vdl::gui::CSettings settings(TStr("option"));
    settings.SetString(TStr("LoginEmail"), "player@example.test");
    settings.SetTReal(TStr("remember_login"), 1.0f);
    settings.SetTReal(TStr("last_login_success"), 1.0f);
    vdl::GR4::CCommunityGameModule_vexor::TCreateInfo info;
    info.settings = &settings;
    info.keyring = &keyring;
    vdl::GR4::CCommunityGameModule_vexor* module = vdl::GR4::CCommunityGameModule_vexor::Create(info);
    if (module == nullptr) std::abort();
    module->OnSetupOnlineLogin();
    const std::string filled = settings.GetString(TStr("LoginPassword"));
    const bool takes = gAnswered && !gStored.empty() && gStored.find('\0') == std::string::npos &&
                       gStored.size() <= vdl::GR4::CCommunityGameModule_vexor::kMaxRememberedPassword;
    if (filled != (takes ? gStored : std::string())) std::abort();
    if (desktop.IsSilenced() != !gAnswered) std::abort();
    // A silenced keyring calls the service no more.
    const int before = gCalls;
    std::string again;
    desktop.Lookup("player@example.test", again);
    if (!gAnswered && gCalls != before) std::abort();
    module->End();
    return 0;
}
