/*
 * Parses an accounts text into account records and wires the fake components into one loopback
 * service built on them. The constructor copies the accounts into the authentication, user session
 * and stats tables, links the components through callbacks, registers them on the service and
 * finally points the redirector at the service's port. After that all progress of the two servers
 * comes from `pump`, which runs each one and then reports and clears the requests it has read.
 */
#include "online/FakeServerStack.h"

#include <set>
#include <sstream>

namespace vexortest {

namespace {

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    // A first kept character guarantees a last one, so the length cannot underflow: in " ab " they
    // are at 1 and 2, giving 2 characters.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool IsPersonaName(const std::string& word) {
    if (word.empty() || word.size() > 64)
        return false;
    for (char c : word) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                             c == '-' || c == '.';
        if (!allowed)
            return false;
    }
    return true;
}

// The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would otherwise be
// negative and count as control bytes. A tab inside a line is refused; tabs at its ends are
// trimmed before this check.
bool HasControlByte(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

}  // namespace

// On failure `accounts` is left empty, never half filled. On success `error` is not touched, and a
// text without account lines succeeds with no accounts.
bool ReadFakeAccounts(const std::string& text, std::vector<FakeAccount>& accounts, std::string& error) {
    accounts.clear();
    std::istringstream lines(text);
    std::string line;
    std::set<std::string> emails;
    // The number also advances on skipped lines, so an error gives the line's position in the
    // text.
    for (unsigned number = 1; std::getline(lines, line); ++number) {
        const auto fail = [&](const char* reason) {
            error = "line " + std::to_string(number) + ": " + reason;
            accounts.clear();
            return false;
        };
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string content = Trimmed(line);
        if (content.empty() || content[0] == '#')
            continue;
        if (HasControlByte(content))
            return fail("control characters are not allowed");
        std::vector<std::string> fields;
        std::istringstream split(content);
        for (std::string field; std::getline(split, field, '|');)
            fields.push_back(Trimmed(field));
        // getline yields no field after a final separator. For "a@b|pw|" it gives two fields;
        // adding the empty third lets the missing persona be reported instead of a wrong field
        // count.
        if (content.back() == '|')
            fields.push_back(std::string());
        if (fields.size() != 3)
            return fail("an account is three fields: e-mail | password | persona [persona ...]");
        FakeAccount account;
        account.email = fields[0];
        account.password = fields[1];
        if (account.email.empty() || account.email.find('@') == std::string::npos ||
            account.email.find(' ') != std::string::npos)
            return fail("the e-mail must be one word with an at sign");
        // E-mails are compared byte for byte, so a difference in case makes a different account.
        if (!emails.insert(account.email).second)
            return fail("the e-mail is already used by an account above");
        if (account.password.empty())
            return fail("the password is empty");
        std::istringstream words(fields[2]);
        const size_t index = accounts.size();
        for (std::string word; words >> word;) {
            if (!IsPersonaName(word))
                return fail("a persona name is a word of letters, digits, '_', '-' and '.'");
            FakePersona persona;
            persona.displayName = word;
            // Each account has a block of 16 ids, which keeps them distinct for up to 16 personas.
            // The second persona of the third account gets 0x200000000 + 32 + 1 + 1 = 0x200000022.
            persona.personaId = 0x200000000ll + static_cast<int64_t>(index) * 16 + account.personas.size() + 1;
            // The first persona is the one last used, so a login picks it.
            persona.lastAuthenticated = account.personas.empty() ? 1300000000u : 0u;
            account.personas.push_back(persona);
        }
        if (account.personas.empty())
            return fail("an account needs at least one persona");
        // Ids follow the order of the accounts, skipped lines not counted: the first gets
        // 0x100000001 and 4242, the second 0x100000002 and 4243. Reordering the text changes them.
        account.userId = 0x100000000ll + static_cast<int64_t>(index) + 1;
        account.vexorId = 4242 + static_cast<uint32_t>(index);
        accounts.push_back(account);
    }
    return true;
}

FakeServerStack::FakeServerStack(const std::vector<FakeAccount>& accounts, uint32_t seed) : mAuthentication(seed) {
    mAuthentication.accounts = accounts;
    for (const FakeAccount& account : accounts) {
        FakeUser user;
        user.vexorId = account.vexorId;
        // Accounts can also be passed in without going through the reader, so an empty persona
        // list is handled here.
        user.name = account.personas.empty() ? std::string() : account.personas.front().displayName;
        user.accountId = account.userId;
        mUserSessions.users.push_back(user);
        mStatsLists.playerNames[account.vexorId] = user.name;
    }
    // The leaderboard ranks what the clients' game reports gave each player.
    mStatsLists.boardFromReports = true;
    // The game manager knows each signed-in client by its connection.
    mAuthentication.onPersonaSignedIn = [this](uint32_t connection, const FakeAccount& account,
                                               const FakePersona& persona) {
        // Uses the persona that actually signed in, which may differ from the first one used for
        // the tables above.
        mGameManager.usersByConnection[connection] = {account.vexorId, persona.displayName, {}};
    };
    // Clients of separate processes reach each other where their requests
    // say they listen; each game gets a tunnel key.
    mGameManager.addressFromRequests = true;
    mGameManager.uuidPrefix = "fake-tunnel-key-";
    mService.setConcurrentClients(true);
    mService.serveAuthentication(&mAuthentication);
    FakeUtilSettings util;
    // The responder must start before the settings are filled, as they carry its port. If it
    // fails, util is served with its default settings.
    mQosRunning = mQos.Start();
    if (mQosRunning) {
        util.pingSites = {{"loopback", "127.0.0.1", mQos.HttpPort()}};
        util.bandwidthSite = {"", "127.0.0.1", mQos.HttpPort()};
        util.latencyProbes = 4;
    }
    mService.serveUtil(util);
    // Passes each observed network info request to the game manager, together with the script
    // being built for its answer.
    mUserSessions.networkInfoObserver = [this](const WireFrame& request, FakeScript& script) {
        mGameManager.askToHost(request, script);
    };
    mUserSessions.serveOn(mService);
    mStatsLists.serve(mService);
    mMessaging.serve(mService);
    mPlaygroups.serve(mService);
    mRooms.serve(mService);
    mGameManager.serve(mService);
    mRedirector.setConcurrentClients(true);
    mRedirector.scriptRedirector("", 0x7F000001, mService.port(), false);
}

void FakeServerStack::report(FakeOnlineServer& server) {
    if (mObserver)
        for (const WireFrame& request : server.requests())
            mObserver(request.component, request.command);
    // Clearing makes sure each request is reported once, and it happens without an observer too,
    // so the list does not grow.
    server.clearRequests();
}

// Both servers get the same time, and the redirector runs first.
void FakeServerStack::pump(uint32_t nowMs) {
    mRedirector.pump(nowMs);
    report(mRedirector);
    mService.pump(nowMs);
    report(mService);
}

}  // namespace vexortest
