// The desktop keyring: the remembered login kept by the desktop's secret
// service over the session bus, one item per e-mail (schema
// "vdl.GR4.OnlineLogin", attribute "email", label "GR4 online login", in the
// default collection). Nothing is tried when no session bus is named. The
// first call that fails silences the keyring for its lifetime (the process's
// one lives as long as the process), so a missing or refusing service costs
// one attempt. Calls are synchronous on the main thread: with a locked
// collection the service may prompt and the caller waits. Nothing is logged.
#pragma once

#include "iPhone/vexorExt/PasswordKeyring.h"

#include <string>

namespace vdl {
namespace GR4 {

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

class CDesktopKeyring : public IPasswordKeyring {
public:
    explicit CDesktopKeyring(const TSecretServiceCalls& calls) : mCalls(calls) {}

    bool Store(const char* email, const char* password) override;
    bool Lookup(const char* email, std::string& password) override;
    void Forget(const char* email) override;

    // Whether a call failed, so that none is made any more.
    bool IsSilenced() const { return mSilenced; }

private:
    // A call is made only for a non-empty e-mail, with the call present
    // (`present`), a session bus named and no earlier failure.
    bool MayCall(const char* email, bool present) const;

    TSecretServiceCalls mCalls;
    bool mSilenced = false;
};

}  // namespace GR4
}  // namespace vdl
