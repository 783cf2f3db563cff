/*
 * Posts the guest login form and remembers success in a flag file, after which later calls send
 * nothing. MTXKVB_SendLogin creates the one KVBLogin, and sendLoginRequest checks flag, address
 * and secret before starting the connection. The callbacks arrive in TConnection, which writes the
 * flag on status 200 and ends by calling MTXKVB_LoginDone, which destroys the login together with
 * its connection.
 */
#include "QXMTX_KVBLogin.h"

#include <sys/random.h>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "QXMTX_Globals.h"
#include "QXMTX_StoreFront.h"
#include "QXMTX_UrlConnection.h"
#include "QXMTX_UserInfo.h"
#include "QXMTX_Util.h"
#include "sal/platform/CHostSettings.h"

namespace qxmtx {

namespace {

const char kLoginFlagFile[] = "loggedIn";
const char kSecretFile[] = "kvbsecret";

std::unique_ptr<KVBLogin> gpKVBLogin;

bool IsHexSecret(const std::string& text) {
    if (text.size() != 64) {
        return false;
    }
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

}  // namespace

struct KVBLogin::TConnection : IUrlConnectionDelegate {
    std::unique_ptr<CUrlConnection> connection;
    std::string receivedData;
    bool accepted = false;

    void OnResponse(long status, const std::string&) override {
        DebugLog("KVBLogin: Http Response Code: %ld", status);
        // The flag is written as soon as the status is known, so a connection that fails later,
        // while the body arrives, does not undo the login.
        if (status == 200) {
            accepted = true;
            KVBLogin::saveLoginFlag();
        }
        receivedData.clear();
    }
    void OnData(const char* bytes, size_t size) override { receivedData.append(bytes, size); }
    void OnFinish(long) override {
        DebugLog("KVBLogin: Done Connection: %s", receivedData.c_str());
        MTXKVB_LoginDone();  // destroys this object: nothing may follow
    }
    void OnFail(const std::string& reason) override {
        DebugLog("KVBLogin: Connection Fail -- %s", reason.c_str());
        // Destroys this object too, so it has to stay the last statement.
        MTXKVB_LoginDone();
    }
};

KVBLogin::KVBLogin() = default;

KVBLogin::~KVBLogin() = default;

std::string KVBLogin::LoginBody(const std::string& socialId, const std::string& password, int32_t gameId) {
    return "socialid=" + EscapeQueryValue(socialId) + "&password=" + EscapeQueryValue(password) +
           "&networkname=apple&screenname=guest&gameid=" + std::to_string(gameId) + "&clienttype=iphone";
}

std::string KVBLogin::installationSecret() {
    const std::string path = DocumentsPath(kSecretFile);
    std::string text;
    if (ReadWholeFile(path, text) && IsHexSecret(text)) {
        return text;
    }
    unsigned char bytes[32];
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked for, so the loop goes on until all 32 are
    // there; an error gives up with "" rather than a partly filled secret.
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0) {
            return "";
        }
        got += static_cast<size_t>(n);
    }
    static const char kHex[] = "0123456789abcdef";
    text.clear();
    for (unsigned char byte : bytes) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    // A secret that could not be stored is not returned, since the next call would make a
    // different one and the password would change.
    return WriteFileAtomically(path, text) ? text : "";  // 0600
}

void KVBLogin::saveLoginFlag() {
    // The archive of the text "1".
    WriteFileAtomically(DocumentsPath(kLoginFlagFile), DumpJson(TextOrNull("1")));
}

bool KVBLogin::loadLoginFlag() {
    std::string bytes;
    if (!ReadWholeFile(DocumentsPath(kLoginFlagFile), bytes) || bytes.empty()) {
        return false;
    }
    return ReadLoginFlag(bytes);
}

bool KVBLogin::ReadLoginFlag(const std::string& bytes) {
    const nlohmann::json archive = ParseJson(bytes);
    // The flag file holds a JSON string: "1" with its quotes is true, while a bare 1 is not a
    // string and counts as not logged in.
    return archive.is_string() && LeadingInt(archive.get<std::string>()) != 0;
}

bool KVBLogin::sendLoginRequest(int32_t storeFrontId) {
    if (loadLoginFlag()) {
        return false;
    }
    const char* server = vdl::sal::CHostSettings::Get().Find(vdl::sal::CHostSettings::SECTION_BUNDLE, "MGServerAddr");
    if (server == nullptr || std::string(server).compare(0, 8, "https://") != 0) {
        return false;
    }
    const std::string secret = installationSecret();
    if (secret.empty()) {
        WarningLog("KVBLogin: no installation secret");
        return false;
    }
    TUrlRequest request;
    request.url = std::string(server) + "/w5pane-rest/auth/login";
    request.method = "POST";
    request.timeoutSeconds = 120;
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    request.body = LoginBody(UniqueDeviceIdentifier(), secret, storeFrontId);
    request.hasBody = true;
    DebugLog("KVBLogin: URL: %s", UrlForLog(request.url).c_str());
    mConnection = std::make_unique<TConnection>();
    mConnection->connection = CUrlConnection::Start(request, mConnection.get());
    if (!mConnection->connection) {
        mConnection.reset();
        return false;
    }
    return true;
}

void KVBLogin::saveLoginFlagIfAccepted() {
    if (mConnection && mConnection->accepted) {
        saveLoginFlag();
    }
}

}  // namespace qxmtx

qxmtx::KVBLogin* MTXKVB_CurrentLogin() { return qxmtx::gpKVBLogin.get(); }

void MTXKVB_LoginDone() { qxmtx::gpKVBLogin.reset(); }

void MTXKVB_SendLogin(int32_t storeFrontId) {
    if (qxmtx::gpKVBLogin) {
        return;  // one login at a time
    }
    qxmtx::gpKVBLogin = std::make_unique<qxmtx::KVBLogin>();
    // Nothing is in flight after false, so the object is released; left in place, it would block
    // later logins through the test above.
    if (!qxmtx::gpKVBLogin->sendLoginRequest(storeFrontId)) {
        MTXKVB_LoginDone();
    }
}
