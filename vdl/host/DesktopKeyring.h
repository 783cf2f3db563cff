// The desktop keyring, the host's backend for the game's remembered online
// login: the desktop's secret service over the session bus (libsecret-1 when
// the host is built with it), one item per e-mail (schema
// "vdl.GR4.OnlineLogin", attribute "email", label "GR4 online login", in the
// default collection). Nothing is tried when no session bus is named. The
// first call that fails silences the keyring for its lifetime (the process's
// one lives as long as the process), so a missing or refusing service costs
// one attempt. Calls are synchronous on the main thread: with a locked
// collection the service may prompt and the caller waits. Nothing is logged.
// Callers own the texts they pass and receive; the keyring keeps no pointer.
#pragma once

#include <string>

namespace vdl {
namespace host {

// What the desktop keyring calls. Each service call is false when the service
// did not answer or reported an error; `lookup` answers true with an empty
// `password` when no item matches, and `clear` true when none did.
struct TSecretServiceCalls {
    // The session bus address, null or empty when none is named.
    const char* (*sessionBusAddress)() = nullptr;
    bool (*store)(const char* email, const char* password) = nullptr;
    bool (*lookup)(const char* email, std::string& password) = nullptr;
    bool (*clear)(const char* email) = nullptr;
};

// The secret service client library's calls and the environment's
// DBUS_SESSION_BUS_ADDRESS; without the library the service calls are null
// and nothing is ever tried.
TSecretServiceCalls SecretServiceCalls();

class CDesktopKeyring {
public:
    explicit CDesktopKeyring(const TSecretServiceCalls& calls) : mCalls(calls) {}

    // Keeps `password` for `email`, replacing a password kept for it before;
    // false when nothing was kept.
    bool Store(const char* email, const char* password);
    // The password kept for `email` into `password` (emptied first); false,
    // with `password` empty, when none is kept or the service does not
    // answer. The caller wipes `password` when done with it.
    bool Lookup(const char* email, std::string& password);
    // Removes the password kept for `email`, if any.
    void Forget(const char* email);

    // Whether a call failed, so that none is made any more.
    bool IsSilenced() const { return mSilenced; }

private:
    // A call is made only for a non-empty e-mail, with the call present
    // (`present`), a session bus named and no earlier failure.
    bool MayCall(const char* email, bool present) const;

    TSecretServiceCalls mCalls;
    bool mSilenced = false;
};

// The process's desktop keyring over SecretServiceCalls().
CDesktopKeyring& DesktopKeyring();

}  // namespace host
}  // namespace vdl
