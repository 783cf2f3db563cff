#include "VexorSDK/logindata.h"

#include "VexorSDK/shared/framework/util/vexorstring.h"

#include <cstring>

namespace Vexor {
namespace LoginManager {

namespace {

template <size_t N>
void copyText(char (&target)[N], const char* source) {
    vexor_strnzcpy(target, source ? source : "", N);
}

}  // namespace

void WipeSecret(char* text, uint32_t size) {
    volatile char* bytes = text;
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = 0;
}

LoginData::LoginData(MemoryGroupId memGroupId)
    : mMemGroupId(memGroupId),
      mPersonaDetailsList(Allocator::getAllocator(memGroupId), memGroupId, "LoginData::mPersonaDetailsList"),
      mUserDetailsList(Allocator::getAllocator(memGroupId), memGroupId, "LoginData::mUserDetailsList"),
      mConsoleRequest(memGroupId) {}

LoginData::~LoginData() {
    clearTos();
    wipePasswords();
    WipeSecret(mToken, sizeof(mToken));
}

void LoginData::clear() {
    mLoginFlowType = LOGIN_FLOW_NONE;
    mTokenType = Authentication::UNKNOWN;
    mIsoCountryCode[0] = 0;
    mPlatform[0] = 0;
    mEmail[0] = 0;
    mParentEmail[0] = 0;
    wipePasswords();
    WipeSecret(mToken, sizeof(mToken));
    mDeviceId = 0;
    mBirthDay = mBirthMonth = mBirthYear = 0;
    mLastLoginError = ERR_OK;
    mIsSpammable = 0;
    mRequiresParentalApproval = 1;
    clearTos();
    mXb360CheckMultiplayerPrivilege = 1;
    mPs3MinimumAgeForContent = 0;
    mGlobalOptin = mThirdPartyOptin = false;
    mIsAutoDeviceLogin = mCanAgeUp = mMustBeAnonymous = mIsGuest = false;
    mPersonaDetailsList.clear();
    mUserDetailsList.clear();
}

void LoginData::wipePasswords() {
    WipeSecret(mPassword, sizeof(mPassword));
    Authentication::CreateAccountParameters& account = mConsoleRequest.getCreateAccountParameters();
    const char* stored = account.getPassword();
    // The record's own text buffer is overwritten before it is emptied.
    if (stored != nullptr && stored[0] != 0)
        WipeSecret(const_cast<char*>(stored), static_cast<uint32_t>(std::strlen(stored)));
    account.setPassword("");
}

namespace {

void freeText(char*& text) {
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(MEM_GROUP_FRAMEWORK);
    if (text != nullptr && allocator != nullptr)
        allocator->Free(text, 0);
    text = nullptr;
}

}  // namespace

void LoginData::setTermsOfService(char* text) {
    if (text != mTermsOfService)
        freeText(mTermsOfService);
    mTermsOfService = text;
}

void LoginData::setPrivacyPolicy(char* text) {
    if (text != mPrivacyPolicy)
        freeText(mPrivacyPolicy);
    mPrivacyPolicy = text;
}

void LoginData::freeTosTexts() {
    freeText(mTermsOfService);
    freeText(mPrivacyPolicy);
}

void LoginData::setCreateAccountParameters(const Authentication::CreateAccountParameters& parameters) {
    Authentication::CreateAccountParameters& stored = mConsoleRequest.getCreateAccountParameters();
    if (&parameters != &stored)
        parameters.copyInto(stored, false);
}

void LoginData::clearTos() {
    freeTosTexts();
    mTosVersion[0] = 0;
    mPrivacyPolicyVersion[0] = 0;
    mTosHost[0] = 0;
}

void LoginData::setPersonaDetailsList(const TdfStructVector<Authentication::PersonaDetails>* list) {
    mPersonaDetailsList.clear();
    if (list != nullptr)
        mPersonaDetailsList = *list;
}

void LoginData::addPersona(const Authentication::PersonaDetails* persona) {
    if (persona == nullptr)
        return;
    if (Authentication::PersonaDetails* element = mPersonaDetailsList.pull_back())
        persona->copyInto(*element, false);
}

void LoginData::removePersona(int64_t personaId) {
    for (uint32_t i = 0; i < mPersonaDetailsList.size(); ++i) {
        if (mPersonaDetailsList[i]->getPersonaId() == personaId) {
            // Rebuilt without the element: the list owns its elements' storage.
            TdfStructVector<Authentication::PersonaDetails> kept(Allocator::getAllocator(mMemGroupId), mMemGroupId,
                                                                 "LoginData::mPersonaDetailsList");
            for (uint32_t j = 0; j < mPersonaDetailsList.size(); ++j) {
                if (j == i)
                    continue;
                if (Authentication::PersonaDetails* element = kept.pull_back())
                    mPersonaDetailsList[j]->copyInto(*element, false);
            }
            mPersonaDetailsList.clear();
            mPersonaDetailsList = kept;
            return;
        }
    }
}

const Authentication::PersonaDetails* LoginData::getPersona(const char* displayName) const {
    const Authentication::PersonaDetails* found = nullptr;
    for (uint32_t i = 0; displayName != nullptr && i < mPersonaDetailsList.size(); ++i) {
        if (std::strcmp(mPersonaDetailsList[i]->getDisplayName(), displayName) == 0)
            found = mPersonaDetailsList[i];
    }
    return found;
}

void LoginData::setUserDetailsList(const TdfStructVector<Authentication::UserDetails>* list) {
    mUserDetailsList.clear();
    if (list != nullptr)
        mUserDetailsList = *list;
}

void LoginData::setIsoCountryCode(const char* text) { copyText(mIsoCountryCode, text); }
void LoginData::setTosVersion(const char* text) { copyText(mTosVersion, text); }
void LoginData::setPrivacyPolicyVersion(const char* text) { copyText(mPrivacyPolicyVersion, text); }
void LoginData::setTosHost(const char* text) { copyText(mTosHost, text); }
void LoginData::setPlatform(const char* text) { copyText(mPlatform, text); }
void LoginData::setEmail(const char* text) { copyText(mEmail, text); }
void LoginData::setPassword(const char* text) {
    WipeSecret(mPassword, sizeof(mPassword));
    copyText(mPassword, text);
}
void LoginData::setToken(const char* text) {
    WipeSecret(mToken, sizeof(mToken));
    copyText(mToken, text);
}

}  // namespace LoginManager
}  // namespace Vexor
