// The game's password keyring over the host's desktop keyring: what the
// driver hands the game (CApplication::SetPasswordKeyring) for the online
// login's remembered password.
#pragma once

#include "DesktopKeyring.h"
#include "GR4/PasswordKeyring.h"

#include <string>

namespace vdl {
namespace driver {

class CHostPasswordKeyring : public GR4::IPasswordKeyring {
public:
    explicit CHostPasswordKeyring(host::CDesktopKeyring& keyring) : mKeyring(keyring) {}

    bool Store(const char* email, const char* password) override { return mKeyring.Store(email, password); }
    bool Lookup(const char* email, std::string& password) override { return mKeyring.Lookup(email, password); }
    void Forget(const char* email) override { mKeyring.Forget(email); }

private:
    host::CDesktopKeyring& mKeyring;
};

}  // namespace driver
}  // namespace vdl
