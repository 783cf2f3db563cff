// Where the online login's remembered password is kept between runs: a
// keyring outside the settings file, holding one password per e-mail. The
// host implements it and hands one in (CApplication::SetPasswordKeyring,
// GR4/Game.h; the desktop driver's is the desktop's secret service); without
// one only the e-mail is kept.
// Callers own the texts they pass and receive; a keyring keeps no pointer.
// Calls are synchronous and made on the main thread only; a keyring that
// does not answer keeps nothing and reports it, and logs nothing.
#pragma once

#include <string>

namespace vdl {
namespace GR4 {

class IPasswordKeyring {
public:
    virtual ~IPasswordKeyring() = default;
    // Keeps `password` for `email`, replacing a password kept for it before;
    // false when nothing was kept.
    virtual bool Store(const char* email, const char* password) = 0;
    // The password kept for `email` into `password` (emptied first); false,
    // with `password` empty, when none is kept or the keyring does not answer.
    // The caller wipes `password` when done with it.
    virtual bool Lookup(const char* email, std::string& password) = 0;
    // Removes the password kept for `email`, if any.
    virtual void Forget(const char* email) = 0;
};

}  // namespace GR4
}  // namespace vdl
