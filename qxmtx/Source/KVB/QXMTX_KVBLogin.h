// The store front's guest login: once per installation a form is posted to
// "<MGServerAddr>/w5pane-rest/auth/login" (https only; an empty setting sends
// nothing). Status 200 writes the "loggedIn" flag file at once; any other
// ending leaves it unset. The password is a random per-installation secret
// kept 0600 in the Documents folder and never logged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qxmtx {

class KVBLogin {
public:
    KVBLogin();
    ~KVBLogin();
    KVBLogin(const KVBLogin&) = delete;
    KVBLogin& operator=(const KVBLogin&) = delete;

    // False when nothing was sent (already logged in, no https address, or
    // the connection could not start).
    bool sendLoginRequest(int32_t storeFrontId);
    // Writes the flag only when this login has seen status 200.
    void saveLoginFlagIfAccepted();

    static void saveLoginFlag();
    static bool loadLoginFlag();
    // The truth of an archived flag file's bytes; false for anything else.
    static bool ReadLoginFlag(const std::string& bytes);
    // The installation secret (64 hexadecimal digits), made on first use;
    // "" when it can be neither read nor made.
    static std::string installationSecret();
    // The form body with every value escaped.
    static std::string LoginBody(const std::string& socialId, const std::string& password, int32_t gameId);

    struct TConnection;

private:
    std::unique_ptr<TConnection> mConnection;
};

}  // namespace qxmtx

// The login in flight, or null.
qxmtx::KVBLogin* MTXKVB_CurrentLogin();
void MTXKVB_LoginDone();
// Archives the cached page (when the loader has finished) and the login flag
// of an accepted login in flight.
void MTXKVB_SaveData();
