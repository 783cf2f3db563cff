// Remote console start and stop. The console is off unless the settings turn it
// on; when on, it listens on loopback unless the settings name another address.
// The debug layer registers the console implementation; without one the
// console cannot start.
#pragma once

namespace vdl {
namespace krt {

class CApplicationBase;

namespace dbg {

struct TRemoteConsoleConfig {
    bool mEnabled = false;
    // Address to listen on; "127.0.0.1" unless a setting names another.
    const char* mListenAddress = "127.0.0.1";
    // Access token of the clients; null or empty: a new random one each start.
    const char* mToken = nullptr;
};

struct TDebugMgrHooks {
    // Creates the network debug manager under `name` listening on `address`.
    bool (*Start)(const char* name, const char* address);
    void (*Stop)();
};

void SetRemoteConsoleConfig(const TRemoteConsoleConfig& config);
const TRemoteConsoleConfig& GetRemoteConsoleConfig();
void SetDebugMgrHooks(const TDebugMgrHooks& hooks);
// Whether a console implementation is registered, so that turning the console
// on can start one.
bool HasRemoteConsole();

// False without starting anything when the application is null, has no name,
// is named "TCPConsole", the console is off, or no console is registered.
bool krtDebugMgrInit(CApplicationBase* application);
void krtDebugMgrEnd();

}  // namespace dbg
}  // namespace krt
}  // namespace vdl
