// The data of the login in progress (credentials, device, terms, personas,
// birth date, flags from the server) and the token a later silent login
// presents. Every text setter copies at most size - 1 characters and always
// terminates; a null source empties the text. The password and the token
// are secrets: never logged, wiped when cleared or no longer needed.
#pragma once

#include "VexorSDK/vexorerrors.h"
#include "accountdefines.h"
#include "authentication.h"

#include <cstdint>

namespace Vexor {
namespace LoginManager {

enum LoginFlowType { LOGIN_FLOW_NONE = 0, LOGIN_FLOW_INTERACTIVE = 1, LOGIN_FLOW_SILENT = 2, LOGIN_FLOW_DEVICE = 3 };

// Overwrites a buffer so that no copy of a secret stays behind.
void WipeSecret(char* text, uint32_t size);

struct PersistedLoginInfo {
    char EncryptedLoginInfo[1024] = {};
    Authentication::TOKENTYPE TokenType = Authentication::UNKNOWN;
    int64_t PersonaId = 0;
};

class LoginData {
public:
    // Sizes of the record members the texts go into, terminator included.
    enum {
        ISO_COUNTRY_SIZE = 4,
        TOS_SIZE = 129,
        PLATFORM_SIZE = 20,
        EMAIL_SIZE = 257,
        PASSWORD_SIZE = 65,
        TOKEN_SIZE = 1025,
    };

    explicit LoginData(MemoryGroupId memGroupId);
    ~LoginData();
    LoginData(const LoginData&) = delete;
    LoginData& operator=(const LoginData&) = delete;

    // Back to the initial values; the password and token are wiped. The
    // account-creation request stays, but its password is wiped too.
    void clear();
    // Frees the downloaded texts and empties their host and URIs.
    void clearTos();
    // Wipes the password of the login and of the account request once the
    // server has answered.
    void wipePasswords();

    LoginFlowType getLoginFlowType() const { return mLoginFlowType; }
    void setLoginFlowType(LoginFlowType type) { mLoginFlowType = type; }
    Authentication::TOKENTYPE getTokenType() const { return mTokenType; }
    void setTokenType(Authentication::TOKENTYPE type) { mTokenType = type; }
    const TdfStructVector<Authentication::PersonaDetails>& getPersonaDetailsList() const { return mPersonaDetailsList; }
    void setPersonaDetailsList(const TdfStructVector<Authentication::PersonaDetails>* list);
    void addPersona(const Authentication::PersonaDetails* persona);
    void removePersona(int64_t personaId);
    // The last persona of that display name, or null.
    const Authentication::PersonaDetails* getPersona(const char* displayName) const;
    TdfStructVector<Authentication::UserDetails>* getUserDetailsList() { return &mUserDetailsList; }
    void setUserDetailsList(const TdfStructVector<Authentication::UserDetails>* list);

    const char* getIsoCountryCode() const { return mIsoCountryCode; }
    void setIsoCountryCode(const char* text);
    const char* getTermsOfService() const { return mTermsOfService; }
    const char* getPrivacyPolicy() const { return mPrivacyPolicy; }
    // The data takes the text, allocated from the framework group, and frees
    // the one it held.
    void setTermsOfService(char* text);
    void setPrivacyPolicy(char* text);
    // Frees both downloaded texts; host and URIs stay.
    void freeTosTexts();
    const char* getTosVersion() const { return mTosVersion; }
    void setTosVersion(const char* text);
    const char* getPrivacyPolicyVersion() const { return mPrivacyPolicyVersion; }
    void setPrivacyPolicyVersion(const char* text);
    const char* getTosHost() const { return mTosHost; }
    void setTosHost(const char* text);
    const char* getPlatform() const { return mPlatform; }
    void setPlatform(const char* text);
    const char* getEmail() const { return mEmail; }
    void setEmail(const char* text);
    const char* getParentEmail() const { return mParentEmail; }
    const char* getPassword() const { return mPassword; }
    void setPassword(const char* text);
    const char* getToken() const { return mToken; }
    // A null token clears the stored one.
    void setToken(const char* text);
    uint64_t getDeviceId() const { return mDeviceId; }
    void setDeviceId(uint64_t id) { mDeviceId = id; }
    VexorError getLastLoginError() const { return mLastLoginError; }
    void setLastLoginError(VexorError error) { mLastLoginError = error; }
    uint8_t getIsSpammable() const { return mIsSpammable; }
    void setIsSpammable(uint8_t value) { mIsSpammable = value; }
    uint8_t getRequiresParentalApproval() const { return mRequiresParentalApproval; }
    void setRequiresParentalApproval(uint8_t value) { mRequiresParentalApproval = value; }
    int32_t getBirthDay() const { return mBirthDay; }
    int32_t getBirthMonth() const { return mBirthMonth; }
    int32_t getBirthYear() const { return mBirthYear; }
    void setBirthDate(int32_t day, int32_t month, int32_t year) {
        mBirthDay = day;
        mBirthMonth = month;
        mBirthYear = year;
    }
    uint8_t getXb360CheckMultiplayerPrivilege() const { return mXb360CheckMultiplayerPrivilege; }
    void setXb360CheckMultiplayerPrivilege(uint8_t value) { mXb360CheckMultiplayerPrivilege = value; }
    uint8_t getPs3MinimumAgeForContent() const { return mPs3MinimumAgeForContent; }
    void setPs3MinimumAgeForContent(uint8_t value) { mPs3MinimumAgeForContent = value; }
    void getSpammable(bool& global, bool& thirdParty) const {
        global = mGlobalOptin;
        thirdParty = mThirdPartyOptin;
    }
    void setSpammable(bool global, bool thirdParty) {
        mGlobalOptin = global;
        mThirdPartyOptin = thirdParty;
    }
    bool getIsAutoDeviceLogin() const { return mIsAutoDeviceLogin; }
    void setIsAutoDeviceLogin(bool value) { mIsAutoDeviceLogin = value; }
    bool getCanAgeUp() const { return mCanAgeUp; }
    void setCanAgeUp(bool value) { mCanAgeUp = value; }
    bool getMustBeAnonymous() const { return mMustBeAnonymous; }
    void setMustBeAnonymous(bool value) { mMustBeAnonymous = value; }
    bool getIsGuest() const { return mIsGuest; }
    void setIsGuest(bool value) { mIsGuest = value; }
    bool getIsAnonymous() const { return mEmail[0] == 0; }
    Authentication::ConsoleCreateAccountRequest& getConsoleCreateAccountRequest() { return mConsoleRequest; }
    Authentication::CreateAccountParameters& getCreateAccountParameters() {
        return mConsoleRequest.getCreateAccountParameters();
    }
    // Copies the game's record into the stored one; the stored record itself
    // is accepted and left as it is.
    void setCreateAccountParameters(const Authentication::CreateAccountParameters& parameters);

private:
    MemoryGroupId mMemGroupId;
    LoginFlowType mLoginFlowType = LOGIN_FLOW_NONE;
    Authentication::TOKENTYPE mTokenType = Authentication::UNKNOWN;
    TdfStructVector<Authentication::PersonaDetails> mPersonaDetailsList;
    TdfStructVector<Authentication::UserDetails> mUserDetailsList;
    char mIsoCountryCode[ISO_COUNTRY_SIZE] = {};
    char* mTermsOfService = nullptr;
    char* mPrivacyPolicy = nullptr;
    char mTosVersion[TOS_SIZE] = {};
    char mPrivacyPolicyVersion[TOS_SIZE] = {};
    char mTosHost[TOS_SIZE] = {};
    char mPlatform[PLATFORM_SIZE] = {};
    char mEmail[EMAIL_SIZE] = {};
    char mParentEmail[EMAIL_SIZE] = {};
    char mPassword[PASSWORD_SIZE] = {};
    char mToken[TOKEN_SIZE] = {};
    uint64_t mDeviceId = 0;
    int32_t mBirthDay = 0;
    int32_t mBirthMonth = 0;
    int32_t mBirthYear = 0;
    VexorError mLastLoginError = ERR_OK;
    uint8_t mIsSpammable = 0;
    uint8_t mRequiresParentalApproval = 1;
    uint8_t mXb360CheckMultiplayerPrivilege = 1;
    uint8_t mPs3MinimumAgeForContent = 0;
    bool mGlobalOptin = false;
    bool mThirdPartyOptin = false;
    bool mIsAutoDeviceLogin = false;
    bool mCanAgeUp = false;
    bool mMustBeAnonymous = false;
    bool mIsGuest = false;
    Authentication::ConsoleCreateAccountRequest mConsoleRequest;
};

}  // namespace LoginManager
}  // namespace Vexor
