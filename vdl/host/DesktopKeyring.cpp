/*
 * Carries the keyring's Store, Lookup and Forget to a table of service calls, filled with the
 * libsecret functions when the build has them and left null otherwise. Each request first passes
 * MayCall, which refuses without touching the service. A service call that returns false sets
 * mSilenced, and MayCall then refuses from there on. Passwords held in a caller's string are
 * overwritten before they are dropped.
 */
#include "DesktopKeyring.h"

#include <cstdlib>

#if defined(VDL_HOST_HAVE_LIBSECRET)
#include <libsecret/secret.h>
#endif

namespace vdl {
namespace host {

namespace {

const char* EnvironmentSessionBus() { return std::getenv("DBUS_SESSION_BUS_ADDRESS"); }

// Empties a text that may hold a password, overwriting its bytes first.
void WipeText(std::string& text) {
    // Writes through a volatile pointer must be carried out, though clear() follows; plain writes
    // could be optimised away. The loop runs before clear() because it needs the old size.
    volatile char* bytes = &text[0];
    for (size_t i = 0; i < text.size(); ++i)
        bytes[i] = 0;
    text.clear();
}

#if defined(VDL_HOST_HAVE_LIBSECRET)

const SecretSchema* LoginSchema() {
    // Built once and static, so the returned pointer stays valid. The zeroed remainder leaves the
    // next attribute's name null, which ends the list.
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = "vdl.GR4.OnlineLogin";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0].name = "email";
        made.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return made;
    }();
    return &schema;
}

// The error's text may name the service's objects; it is dropped unread.
bool Answered(GError* error) {
    if (error == nullptr)
        return true;
    g_error_free(error);
    return false;
}

bool LibsecretStore(const char* email, const char* password) {
    GError* error = nullptr;
    gboolean stored = secret_password_store_sync(LoginSchema(), SECRET_COLLECTION_DEFAULT, "GR4 online login",
                                                 password, nullptr, &error, "email", email,
                                                 static_cast<void*>(nullptr));
    // Answered comes first so that the error is freed whatever `stored` says.
    return Answered(error) && stored;
}

bool LibsecretLookup(const char* email, std::string& password) {
    GError* error = nullptr;
    gchar* found =
        secret_password_lookup_sync(LoginSchema(), nullptr, &error, "email", email, static_cast<void*>(nullptr));
    if (!Answered(error)) {
        secret_password_free(found);
        return false;
    }
    // Null without an error means no item matched: `password` stays as Lookup emptied it, and the
    // answer is still true.
    if (found != nullptr)
        password.assign(found);
    // Wipes the service's copy before freeing it.
    secret_password_free(found);
    return true;
}

bool LibsecretClear(const char* email) {
    GError* error = nullptr;
    // The returned flag is ignored because it is also false when nothing matched; only an error
    // counts as failure.
    secret_password_clear_sync(LoginSchema(), nullptr, &error, "email", email, static_cast<void*>(nullptr));
    return Answered(error);
}

#endif

}  // namespace

TSecretServiceCalls SecretServiceCalls() {
    TSecretServiceCalls calls;
    calls.sessionBusAddress = &EnvironmentSessionBus;
#if defined(VDL_HOST_HAVE_LIBSECRET)
    calls.store = &LibsecretStore;
    calls.lookup = &LibsecretLookup;
    calls.clear = &LibsecretClear;
#endif
    return calls;
}

bool CDesktopKeyring::MayCall(const char* email, bool present) const {
    if (mSilenced || !present || email == nullptr || *email == 0 || mCalls.sessionBusAddress == nullptr)
        return false;
    // Without a named bus the client library would look for one on its own
    // (and might start one): nothing is tried.
    const char* bus = mCalls.sessionBusAddress();
    return bus != nullptr && *bus != 0;
}

bool CDesktopKeyring::Store(const char* email, const char* password) {
    if (password == nullptr || *password == 0 || !MayCall(email, mCalls.store != nullptr))
        return false;
    if (mCalls.store(email, password))
        return true;
    mSilenced = true;
    return false;
}

bool CDesktopKeyring::Lookup(const char* email, std::string& password) {
    WipeText(password);
    if (!MayCall(email, mCalls.lookup != nullptr))
        return false;
    if (!mCalls.lookup(email, password)) {
        // A failed call may have left text behind, and the caller is promised an empty one.
        WipeText(password);
        mSilenced = true;
        return false;
    }
    // An empty answer means nothing is kept, which does not silence the keyring.
    return !password.empty();
}

void CDesktopKeyring::Forget(const char* email) {
    if (MayCall(email, mCalls.clear != nullptr) && !mCalls.clear(email))
        mSilenced = true;
}

CDesktopKeyring& DesktopKeyring() {
    static CDesktopKeyring keyring(SecretServiceCalls());
    return keyring;
}

}  // namespace host
}  // namespace vdl
