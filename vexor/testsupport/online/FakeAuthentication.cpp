#include "online/FakeAuthentication.h"

#include "online/FakeUserSessions.h"
#include "online/HeatWire.h"

#include <cstdio>

namespace vexortest {

namespace {

HeatValue personaDetails(const FakePersona& persona) {
    HeatValue details;
    details.str(0x933BAD, persona.displayName)          // DisplayName
        .u32(0xB21CF4, persona.lastAuthenticated)       // LastAuthenticated
        .i64(0xC29900, persona.personaId)               // PersonaId
        .u64(0xE32966, 0)                               // AuxiliaryId
        .i32(0xE34E70, 0);                              // AuxiliaryCode
    return details;
}

FakeScript errorAnswer(Vexor::VexorError error, const std::vector<uint8_t>& payload = {}) {
    return ErrorScript(ErrorField(error), payload);
}

FakeScript replyAnswer(const HeatValue& record) { return ReplyScript(EncodeHeat(record)); }

}  // namespace

std::vector<uint8_t> FakeAuthentication::PersonaDetailsPayload(const FakePersona& persona) {
    return EncodeHeat(personaDetails(persona));
}

std::vector<uint8_t> FakeAuthentication::CreateAccountResponsePayload(const std::string& personaName, int64_t userId) {
    HeatValue record;
    record.str(0xC2E86D, personaName).i64(0xD69900, userId);
    return EncodeHeat(record);
}

std::vector<uint8_t> FakeAuthentication::FieldErrorsPayload(const std::vector<std::pair<int32_t, int32_t>>& fieldAndError) {
    HeatValue list = HeatValue::List(HEAT_STRUCT);
    for (const auto& entry : fieldAndError) {
        HeatValue error;
        error.i32(0x972C80, entry.second).i32(0x9AC900, entry.first);  // Error, Field
        list.elements.push_back(error);
    }
    HeatValue record;
    record.add(0xB29CF4, list);
    return EncodeHeat(record);
}

std::string FakeAuthentication::fresh(const char* prefix) {
    char text[48];
    std::snprintf(text, sizeof(text), "%s%08x%08x", prefix, static_cast<unsigned>(mRandom()),
                  static_cast<unsigned>(mRandom()));
    mSecrets.push_back(text);
    return text;
}

std::string FakeAuthentication::loginTos(const std::string& value) const {
    return namesTosAtLogin ? value : std::string();
}

int32_t FakeAuthentication::ageOf(const HeatValue& asked) const {
    return referenceYear - static_cast<int32_t>(asked.numberOf(0x8B9C80));  // BirthYear
}

const FakeAgeRow* FakeAuthentication::ageRow(const std::string& country) const {
    for (const FakeAgeRow& row : ageTable)
        if (row.country == country)
            return &row;
    return nullptr;
}

// CreateAccountParameters { BirthDay, BirthMonth, BirthYear, IsoCountryCode,
// DeviceId, IsGuest, IsoLanguageCode, Email, ..., Password, PersonaName, ... }
FakeScript FakeAuthentication::createAccount(const HeatValue& asked) {
    createRequests.push_back(asked);
    const std::string email = asked.textOf(0xB61A6C), password = asked.textOf(0xC21CF3);
    const bool guest = asked.numberOf(0x9E5CF4) != 0;
    std::vector<std::pair<int32_t, int32_t>> fieldErrors;  // (field, error)
    if (!email.empty() && byEmail(email) != nullptr)
        fieldErrors.push_back({2, 4});  // EMAIL, DUPLICATE_VALUE: already in use
    if (!guest && password.empty())
        fieldErrors.push_back({1, 3});  // PASSWORD, MISSING_VALUE
    if (!fieldErrors.empty())
        return errorAnswer(Vexor::AUTH_ERR_INVALID_FIELD, FieldErrorsPayload(fieldErrors));
    const FakeAgeRow* row = ageRow(asked.textOf(0x8F4CB9));
    FakeAccount account;
    account.email = email;
    account.password = password;
    account.userId = 0x100000100ll + static_cast<int64_t>(accounts.size());
    account.vexorId = 5000 + static_cast<uint32_t>(accounts.size());
    account.deviceId = guest ? asked.numberOf(0x936A64) : 0;
    account.globalOptin = static_cast<int8_t>(asked.numberOf(0xBF0D11));
    account.thirdPartyOptin = static_cast<int8_t>(asked.numberOf(0xBF0D13));
    account.pending = row != nullptr && ageOf(asked) < row->consentAge;
    // An account without address gets a persona at once, for the express login.
    std::string personaName;
    if (email.empty()) {
        personaName = "Player" + std::to_string(account.vexorId);
        account.personas.push_back({personaName, account.userId * 100 + 1, 0});
    }
    accounts.push_back(account);
    // A created account with an address is signed in on its connection, so
    // that its first persona can be created there.
    if (!guest && !account.pending && !email.empty())
        mLoggedIn = static_cast<int>(accounts.size() - 1);
    if (account.pending)
        return errorAnswer(Vexor::AUTH_ERR_PENDING, CreateAccountResponsePayload(personaName, account.userId));
    return ReplyScript(CreateAccountResponsePayload(personaName, account.userId));
}

FakeAccount* FakeAuthentication::byEmail(const std::string& email) {
    for (FakeAccount& account : accounts)
        if (account.email == email)
            return &account;
    return nullptr;
}

// A SessionInfo reply (loginPersona), or a FullLoginResponse around one
// with a fresh login token; both followed by UserAdded and an extended-data
// update of the user.
FakeScript FakeAuthentication::sessionAnswer(const FakeAccount& account, const FakePersona* persona, SessionReply form) {
    if (persona != nullptr && onPersonaSignedIn)
        onPersonaSignedIn(mConnection, account, *persona);
    FakePersona none;
    HeatValue session;
    session.u32(0x8B5A64, account.vexorId)                             // VexorUserId
        .i8(0x9B2CF4, 0)                                               // IsFirstLogin
        .str(0xAE5E40, fresh("key-"))                                  // SessionKey
        .i64(0xB2CBE7, 1300000000)                                     // LastLoginDateTime
        .str(0xB61A6C, account.email)                                  // Email
        .add(0xC24D2C, personaDetails(persona ? *persona : none))      // PersonaDetails
        .i64(0xD69900, account.userId);                                // UserId
    HeatValue reply = session;
    if (form == SessionReply::ConsoleLogin) {
        reply = HeatValue();
        reply.i8(0x867D70, 0)                                          // CanAgeUp
            .str(0xC32A76, loginTos(privacyPolicyUri))                 // PrivacyPolicyUri
            .add(0xCE5CF3, session)                                    // SessionInfo
            .i8(0xCF086D, 1)                                           // IsSpammable
            .str(0xD28CF4, loginTos(tosHost))                          // TosHost
            .str(0xD35CA9, loginTos(tosUri));                          // TosUri
    }
    if (form == SessionReply::FullLogin) {
        std::string token = fresh("tok-");
        mTokens[token] = static_cast<size_t>(&account - accounts.data());
        reply = HeatValue();
        reply.i8(0x867D70, 0)                                          // CanAgeUp
            .str(0xC23D2B, token)                                      // PCLoginToken
            .str(0xC32A76, loginTos(privacyPolicyUri))                 // PrivacyPolicyUri
            .add(0xCE5CF3, session)                                    // SessionInfo
            .i8(0xCF086D, 1)                                           // IsSpammable
            .str(0xD28CF4, loginTos(tosHost))                          // TosHost
            .str(0xD35CA9, loginTos(tosUri));                          // TosUri
    }
    FakeScript script = replyAnswer(reply);
    FakeUser user;
    user.vexorId = account.vexorId;
    user.name = persona ? persona->displayName : account.email;
    user.accountId = account.userId;
    script.pushes.push_back({0x7802, 2, EncodeHeat(UserIdentificationRecord(user))});
    script.pushes.push_back({0x7802, 1, UserSessionExtendedDataUpdatePayload(account.vexorId, {})});
    return script;
}

FakeScript FakeAuthentication::answer(const WireFrame& request) {
    mConnection = request.connection;
    HeatValue asked;
    if (!DecodeHeat(request.payload, &asked))
        return errorAnswer(Vexor::AUTH_ERR_INVALID_FIELD);
    FakeAccount* current = mLoggedIn >= 0 ? &accounts[static_cast<size_t>(mLoggedIn)] : nullptr;
    switch (request.command) {
    case 40: {  // login: LoginRequest { DeviceId, Email, Password, Token, TokenType }
        // A token issued by an earlier login stands for that account's
        // e-mail and password; any other token is ignored.
        auto issued = mTokens.find(asked.textOf(0xD2FAEE));
        const bool byToken = issued != mTokens.end();
        FakeAccount* account = byToken ? &accounts[issued->second] : byEmail(asked.textOf(0xB61A6C));
        if (account == nullptr)
            return errorAnswer(Vexor::AUTH_ERR_INVALID_USER);
        if (account->pending)
            return errorAnswer(Vexor::AUTH_ERR_PENDING, CreateAccountResponsePayload("", account->userId));
        // A device login names the account's device instead of its password.
        const bool device = account->deviceId != 0 && asked.numberOf(0x936A64) == account->deviceId;
        if (!device && !byToken && account->password != asked.textOf(0xC21CF3))
            return errorAnswer(Vexor::AUTH_ERR_INVALID_PASSWORD);
        mLoggedIn = static_cast<int>(account - accounts.data());
        std::string token = fresh("tok-");
        mTokens[token] = static_cast<size_t>(mLoggedIn);
        HeatValue personas = HeatValue::List(HEAT_STRUCT);
        for (const FakePersona& persona : account->personas)
            personas.elements.push_back(personaDetails(persona));
        HeatValue reply;
        reply.str(0xC23D2B, token)          // PCLoginToken
            .add(0xC2CCF4, personas)        // PersonaDetailsList
            .str(0xC32A76, loginTos(privacyPolicyUri))  // PrivacyPolicyUri
            .str(0xCEB979, "")              // AuxiliaryText
            .i8(0xCF086D, 1)                // IsSpammable
            .str(0xD28CF4, loginTos(tosHost))  // TosHost
            .str(0xD35CA9, loginTos(tosUri))   // TosUri
            .i64(0xD69900, account->userId);  // UserId
        return replyAnswer(reply);
    }
    case 50: {  // silentLogin: SilentLoginRequest { AuthToken, PersonaId, TokenType }
        auto issued = mTokens.find(asked.textOf(0x875D28));
        if (issued == mTokens.end() || asked.numberOf(0xD39C25) != 2)
            return errorAnswer(Vexor::AUTH_ERR_INVALID_TOKEN);
        mLoggedIn = static_cast<int>(issued->second);
        FakeAccount& account = accounts[issued->second];
        const FakePersona* persona = nullptr;
        for (const FakePersona& each : account.personas)
            if (each.personaId == static_cast<int64_t>(asked.numberOf(0xC29900)))
                persona = &each;
        return sessionAnswer(account, persona, SessionReply::FullLogin);
    }
    case 60: {  // expressLogin: ExpressLoginRequest { Email, Password, PersonaName }
        const std::string email = asked.textOf(0xB61A6C), name = asked.textOf(0xC2E86D);
        for (FakeAccount& account : accounts) {
            for (const FakePersona& persona : account.personas) {
                if ((email.empty() || account.email == email) && persona.displayName == name) {
                    if (account.password != asked.textOf(0xC21CF3))
                        return errorAnswer(Vexor::AUTH_ERR_INVALID_PASSWORD);
                    mLoggedIn = static_cast<int>(&account - accounts.data());
                    return sessionAnswer(account, &persona, SessionReply::FullLogin);
                }
            }
        }
        return errorAnswer(Vexor::AUTH_ERR_PERSONA_NOT_FOUND);
    }
    case 70:   // logout
    case 120:  // logoutPersona
        if (request.command == 70)
            mLoggedIn = -1;
        return FakeScript();
    case 80: {  // createPersona: CreatePersonaRequest { PersonaName }
        if (current == nullptr)
            return errorAnswer(Vexor::AUTH_ERR_INVALID_USER);
        FakePersona persona;
        persona.displayName = asked.textOf(0xC2E86D);
        persona.personaId = current->userId * 100 + static_cast<int64_t>(current->personas.size()) + 1;
        current->personas.push_back(persona);
        return replyAnswer(personaDetails(persona));
    }
    case 100: {  // listPersonas
        if (current == nullptr)
            return errorAnswer(Vexor::AUTH_ERR_INVALID_USER);
        HeatValue list = HeatValue::List(HEAT_STRUCT);
        for (const FakePersona& persona : current->personas)
            list.elements.push_back(personaDetails(persona));
        HeatValue reply;
        reply.add(0xC29BA6, list);
        return replyAnswer(reply);
    }
    case 110: {  // loginPersona: LoginPersonaRequest { PersonaName }
        if (current == nullptr)
            return errorAnswer(Vexor::AUTH_ERR_INVALID_USER);
        for (const FakePersona& persona : current->personas)
            if (persona.displayName == asked.textOf(0xC2E86D))
                return sessionAnswer(*current, &persona, SessionReply::Session);
        return errorAnswer(Vexor::AUTH_ERR_PERSONA_NOT_FOUND);
    }
    case 20: {  // updateAccount: the opt-ins of the logged-in account when given (not -1)
        if (current == nullptr)
            return errorAnswer(Vexor::AUTH_ERR_INVALID_USER);
        const int8_t global = static_cast<int8_t>(asked.numberOf(0xBF0D11, 0xFF));
        const int8_t thirdParty = static_cast<int8_t>(asked.numberOf(0xBF0D13, 0xFF));
        if (global != -1)
            current->globalOptin = global;
        if (thirdParty != -1)
            current->thirdPartyOptin = thirdParty;
        return FakeScript();
    }
    case 30: {  // getAccount: AccountInfo
        if (current == nullptr)
            return errorAnswer(Vexor::AUTH_ERR_INVALID_USER);
        HeatValue info;
        info.str(0x873CA3, "").str(0x8EF000, "").str(0x92F880, "").str(0x9348F2, "")
            .i8(0x9EFC34, current->globalOptin)                      // GlobalOptin
            .str(0xB21D28, "").str(0xB2E000, "")
            .str(0xB61A6C, current->email)                           // Email
            .str(0xC2DB00, "").i32(0xCA3000, 0).i32(0xCF4873, 0).str(0xD2FCF6, "")
            .i8(0xD30BF4, current->thirdPartyOptin)                  // ThirdPartyOptin
            .i64(0xD69900, current->userId);                         // UserId
        return replyAnswer(info);
    }
    case 45:  // passwordForgot: PasswordForgotRequest { Email }
        if (byEmail(asked.textOf(0xB61A6C)) == nullptr)
            return errorAnswer(Vexor::AUTH_ERR_INVALID_USER);
        reminders.push_back(asked.textOf(0xB61A6C));
        return FakeScript();
    case 141: {  // disablePersona: PersonaRequest { PersonaId }
        if (current == nullptr)
            return errorAnswer(Vexor::AUTH_ERR_INVALID_USER);
        const int64_t id = static_cast<int64_t>(asked.numberOf(0xC29900));
        for (size_t i = 0; i < current->personas.size(); ++i) {
            if (current->personas[i].personaId == id) {
                current->personas.erase(current->personas.begin() + static_cast<std::ptrdiff_t>(i));
                return FakeScript();
            }
        }
        return errorAnswer(Vexor::AUTH_ERR_PERSONA_NOT_FOUND);
    }
    case 143: {  // listDeviceAccounts: the accounts bound to DeviceId
        HeatValue list = HeatValue::List(HEAT_STRUCT);
        const uint64_t device = asked.numberOf(0x936A64);
        for (const FakeAccount& account : accounts) {
            if (device != 0 && account.deviceId == device) {
                HeatValue details;
                details.str(0xB61A6C, account.email);
                list.elements.push_back(details);
            }
        }
        if (list.elements.empty())
            return errorAnswer(Vexor::AUTH_ERR_NO_ACCOUNT);
        HeatValue reply;
        reply.add(0xD73CAC, list);
        return replyAnswer(reply);
    }
    case 300: {  // deviceLoginGuest: DeviceLoginGuestRequest { DeviceId }, the guest account bound to it
        const uint64_t device = asked.numberOf(0x936A64);
        for (FakeAccount& account : accounts) {
            if (device != 0 && account.deviceId == device && account.email.empty()) {
                mLoggedIn = static_cast<int>(&account - accounts.data());
                return sessionAnswer(account, account.personas.empty() ? nullptr : &account.personas[0],
                                     SessionReply::ConsoleLogin);
            }
        }
        return errorAnswer(Vexor::AUTH_ERR_INV_MASTER);
    }
    case 10:  // createAccount
        return createAccount(asked);
    case 28: {  // updateParentalEmail: UpdateAccountRequest { ParentalEmail, UserId }
        for (FakeAccount& account : accounts) {
            if (account.userId == static_cast<int64_t>(asked.numberOf(0xD69900))) {
                account.parentalEmail = asked.textOf(0xC32BB4);
                return FakeScript();
            }
        }
        return errorAnswer(Vexor::AUTH_ERR_INVALID_USER);
    }
    case 41:  // acceptTos: AcceptTosRequest { TosUri }
        acceptedTos.push_back(asked.textOf(0xD35CA9));
        return FakeScript();
    case 42: {  // getTosInfo: GetTosInfoResponse
        HeatValue reply;
        reply.u32(0x961B63, mayContact)           // QxMayContact
            .u32(0xC2D8C0, partnersMayContact)    // PartnersMayContact
            .str(0xC32A76, privacyPolicyUri)      // PrivacyPolicyUri
            .str(0xD28CF4, tosHost)               // TosHost
            .str(0xD35CA9, tosUri);               // TosUri
        return replyAnswer(reply);
    }
    case 51: {  // checkAgeReq: CheckAgeReqRequest { BirthDay, BirthMonth, BirthYear, IsoCountryCode }
        const FakeAgeRow* row = ageRow(asked.textOf(0x8F4CB9));
        const int32_t age = ageOf(asked);
        if (row != nullptr && age < row->minimumAge)
            return errorAnswer(Vexor::AUTH_ERR_TOO_YOUNG);
        const bool consent = row != nullptr && age < row->consentAge;
        HeatValue reply;
        reply.i8(0x86EBEE, 0)                     // MustBeAnonymous
            .u8(0xC25BA4, consent ? 1 : 0)        // PendingParentalConsent
            .u8(0xCF086D, consent ? 0 : 1);       // IsSpammable
        return replyAnswer(reply);
    }
    default: {
        FakeScript silence;
        silence.action = FakeAction::Silence;
        return silence;
    }
    }
}

void FakeOnlineServer::serveAuthentication(FakeAuthentication* authentication) {
    for (uint16_t command : {10, 20, 28, 30, 40, 41, 42, 45, 50, 51, 60, 70, 80, 100, 110, 120, 141, 143, 300})
        respond(1, command, [authentication](const WireFrame& request) { return authentication->answer(request); });
}

}  // namespace vexortest
