// The authentication component (1) as the fake online service answers it,
// over an account table the test sets. Payloads are written and read with
// the server's own Heat code (HeatWire), every member present as the
// service sends them. Tokens and session keys come from a seeded source, so
// a run is repeatable; nothing here is logged.
#pragma once

#include "online/FakeOnlineServer.h"
#include "online/HeatWire.h"

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace vexortest {

struct FakePersona {
    std::string displayName;
    int64_t personaId = 0;
    uint32_t lastAuthenticated = 0;
};

struct FakeAccount {
    std::string email;
    std::string password;
    int64_t userId = 0;
    uint32_t vexorId = 0;
    std::vector<FakePersona> personas;
    uint64_t deviceId = 0;  // the device the account is bound to; 0 none
    int8_t globalOptin = 0;
    int8_t thirdPartyOptin = 0;
    // Awaiting a parent's consent: login answers AUTH_ERR_PENDING.
    bool pending = false;
    std::string parentalEmail;
};

// One row of the age table: users of `country` younger than `minimumAge`
// are refused (AUTH_ERR_TOO_YOUNG), those younger than `consentAge` need a
// parent's consent and their new account is created pending.
struct FakeAgeRow {
    std::string country;
    int32_t minimumAge = 0;
    int32_t consentAge = 0;
};

class FakeAuthentication {
public:
    explicit FakeAuthentication(uint32_t seed = 7) : mRandom(seed) {}

    std::vector<FakeAccount> accounts;

    // Password reminders asked for (command 45), by e-mail address.
    std::vector<std::string> reminders;

    // Where the terms live (getTosInfo, 42); with namesTosAtLogin the login,
    // express, silent and guest login answers name them too.
    std::string tosHost;
    std::string tosUri;
    std::string privacyPolicyUri;
    uint32_t mayContact = 1;
    uint32_t partnersMayContact = 0;
    bool namesTosAtLogin = false;
    // Terms URIs accepted (acceptTos, 41), in order.
    std::vector<std::string> acceptedTos;

    // checkAgeReq (51): ages are counted in whole years from `referenceYear`.
    std::vector<FakeAgeRow> ageTable;
    int32_t referenceYear = 2026;
    // createAccount (10): an e-mail address already taken, or an empty
    // password for an account with an address, answers a field-error list.
    // Every request as received, for tests that check what was sent.
    std::vector<HeatValue> createRequests;

    // The answer to an authentication request; Silence for the commands it
    // does not serve (scripts answer those). loginPersona's and
    // silentLogin's answers push UserAdded (2) and an extended-data update
    // (1) of component 0x7802 after the reply.
    FakeScript answer(const WireFrame& request);

    // Told of each sign-in to a persona, with the server's number of the
    // connection it came on.
    std::function<void(uint32_t connection, const FakeAccount& account, const FakePersona& persona)> onPersonaSignedIn;

    // Tokens and keys handed out so far, for tests that look for them in logs.
    const std::vector<std::string>& issuedSecrets() const { return mSecrets; }

    // Payload writers, also for tests that script commands by hand.
    static std::vector<uint8_t> PersonaDetailsPayload(const FakePersona& persona);
    static std::vector<uint8_t> CreateAccountResponsePayload(const std::string& personaName, int64_t userId);
    static std::vector<uint8_t> FieldErrorsPayload(const std::vector<std::pair<int32_t, int32_t>>& fieldAndError);

private:
    std::string fresh(const char* prefix);
    enum class SessionReply { Session, FullLogin, ConsoleLogin };
    FakeScript sessionAnswer(const FakeAccount& account, const FakePersona* persona, SessionReply form);
    FakeAccount* byEmail(const std::string& email);
    FakeScript createAccount(const HeatValue& asked);
    std::string loginTos(const std::string& value) const;
    int32_t ageOf(const HeatValue& asked) const;
    const FakeAgeRow* ageRow(const std::string& country) const;

    std::mt19937 mRandom;
    std::vector<std::string> mSecrets;
    std::map<std::string, size_t> mTokens;  // issued login token -> account index
    int mLoggedIn = -1;                     // account index of the logged-in user
    uint32_t mConnection = 0;               // the connection of the request being answered
};

}  // namespace vexortest
