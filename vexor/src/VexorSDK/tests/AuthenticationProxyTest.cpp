// The authentication proxy over a real loopback connection: every sending
// operation on reply, error (with its record where the command has one) and
// time-out, carried values handed back unchanged, and requests that the
// fake server's own reader takes apart and writes back to the same bytes.
#include "authenticationcomponent.h"

#include "ConnectionTestSupport.h"
#include "online/FakeAuthentication.h"
#include "online/HeatWire.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Vexor::Authentication;
using Vexor::JobId;
using Vexor::VexorError;
using vexortest::FakeAction;
using vexortest::FakeScript;

// One callback call flattened into plain values, so nothing refers to a record once the callback
// has returned. Carried arguments are kept as text, which lets pointers, flags and numbers share
// one comparison; the text stays empty for callbacks that carry nothing.
struct AuthOutcome {
    bool hasReply = false;
    bool hasErrorRecord = false;
    VexorError error = 0;
    std::string carried;
    int64_t pendingUserId = 0;
    size_t fieldErrors = 0;
};

// Offers one handler for each callback shape the proxy uses. A handler does no checking itself: it
// appends an AuthOutcome to mAuth, and the test drives the connection until an entry appears, then
// compares it with the table.
class AuthenticationProxyTest : public VexorTest::ConnectionTest {
public:
    // Creates the proxy on demand, so it can be called before each operation: repeated creation
    // keeps the existing proxy. The result belongs to the current connection's manager, so it has
    // to be fetched again after makeConnection.
    AuthenticationComponent* auth() {
        Vexor::ComponentManager* manager = mConnection->getComponentManager(0);
        AuthenticationComponent::createComponent(manager);
        return static_cast<AuthenticationComponent*>(manager->getAuthenticationComponent());
    }

    // For commands with both a reply and an error record. Presence is judged by the pointers
    // alone, and the noteError overload is picked by the static type Error, so it is called for
    // null records too.
    template <typename Reply, typename Error>
    void onBoth(const Reply* reply, const Error* errorRecord, VexorError error, JobId) {
        AuthOutcome outcome;
        outcome.hasReply = reply != nullptr;
        outcome.hasErrorRecord = errorRecord != nullptr;
        outcome.error = error;
        noteError(errorRecord, &outcome);
        mAuth.push_back(outcome);
    }
    // For commands whose callback has a reply but no error record; hasErrorRecord then keeps its
    // default of false.
    template <typename Reply>
    void onReply(const Reply* reply, VexorError error, JobId) {
        AuthOutcome outcome;
        outcome.hasReply = reply != nullptr;
        outcome.error = error;
        mAuth.push_back(outcome);
    }
    void onNone(VexorError error, JobId) {
        AuthOutcome outcome;
        outcome.error = error;
        mAuth.push_back(outcome);
    }
    // Records the two addresses, not the texts, so a match proves that the very pointers given to
    // the call came back and not equal copies of the strings.
    void onTexts(VexorError error, JobId, const char* email, const char* password) {
        AuthOutcome outcome;
        outcome.error = error;
        outcome.carried = std::to_string(reinterpret_cast<uintptr_t>(email)) + "/" +
                          std::to_string(reinterpret_cast<uintptr_t>(password));
        mAuth.push_back(outcome);
    }
    // Order matters in the text: global true and thirdParty false give "10", while swapped
    // arguments would give "01".
    void onBools(VexorError error, JobId, bool global, bool thirdParty) {
        AuthOutcome outcome;
        outcome.error = error;
        outcome.carried = std::string(global ? "1" : "0") + (thirdParty ? "1" : "0");
        mAuth.push_back(outcome);
    }
    // The carried key follows the job id, after the reply and the error, and is written in decimal
    // for comparison with the table.
    void onAccount(const AccountInfo* reply, VexorError error, JobId, uint32_t key) {
        AuthOutcome outcome;
        outcome.hasReply = reply != nullptr;
        outcome.error = error;
        outcome.carried = std::to_string(key);
        mAuth.push_back(outcome);
    }
    // Keeps the address without reading the persona, as the carried pointer is all that is under
    // test.
    void onDisable(VexorError error, JobId, const PersonaDetails* persona) {
        AuthOutcome outcome;
        outcome.error = error;
        outcome.carried = std::to_string(reinterpret_cast<uintptr_t>(persona));
        mAuth.push_back(outcome);
    }

    // Filled by the handlers and emptied before each send, so entry 0 belongs to the operation
    // just started.
    std::vector<AuthOutcome> mAuth;

private:
    // Copies the one figure worth checking out of the record. Null is normal here, since replies
    // and time-outs reach onBoth without an error record.
    static void noteError(const CreateAccountResponse* record, AuthOutcome* outcome) {
        if (record != nullptr)
            outcome->pendingUserId = record->getUserId();
    }
    // Counts the list entries only; the two pairs the server sends should give 2.
    static void noteError(const FieldValidateErrorList* record, AuthOutcome* outcome) {
        if (record != nullptr)
            outcome->fieldErrors = record->getList().size();
    }
    // Notes nothing, yet has to exist: onBoth calls noteError for whatever Error type it is
    // instantiated with, and deviceLoginGuest uses this one.
    static void noteError(const ConsoleCreateAccountRequest*, AuthOutcome*) {}
};

// A reply record with its defaults, whole as the service writes it.
template <typename Record>
std::vector<uint8_t> wholeRecord() {
    // Encoding happens when the function is called, so the table can hold its address and build
    // the payload in the pass that needs it.
    return VexorTest::heat(Record(Vexor::MEM_GROUP_FRAMEWORK_TEMP));
}

}  // namespace

// Runs 20 table rows through three outcomes, 60 passes in all. Each pass scripts the fake server,
// sends, inspects the frame that arrived, and then compares the single callback with what the row
// predicts. A new operation needs only a new row.
TEST_F(AuthenticationProxyTest, EverySendingOperationOnReplyErrorAndTimeOut) {
    typedef AuthenticationProxyTest T;
    // Named arrays, because the expectation below is built from their addresses; two equal string
    // literals need not share one.
    static const char kEmail[] = "new@example.test";
    static const char kPassword[] = "n3w-secret";
    // Only its address travels with disablePersona, so it has to outlive all the passes.
    PersonaDetails persona(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    const std::string emailAndPassword = std::to_string(reinterpret_cast<uintptr_t>(kEmail)) + "/" +
                                         std::to_string(reinterpret_cast<uintptr_t>(kPassword));
    const std::string personaPointer = std::to_string(reinterpret_cast<uintptr_t>(&persona));
    // Selects the record an error reply brings: FIELDS a FieldValidateErrorList, PENDING a
    // CreateAccountResponse, CONSOLE a ConsoleCreateAccountRequest. NONE leaves the error payload
    // empty.
    enum ErrorRecord { NONE, FIELDS, PENDING, CONSOLE };
    // Describes both the stimulus and the expectation. command is what the server is scripted for
    // and what the frame must show; reply supplies the payload and also decides whether the
    // callback should see a reply.
    struct Operation {
        const char* name;
        uint16_t command;
        bool hasRequest;
        std::function<std::vector<uint8_t>()> reply;  // a whole reply record, or none
        ErrorRecord errorRecord;
        std::string carried;
        std::function<void(T&)> send;
    };
    // An empty std::function converts to false, which the loop reads as a success without a
    // record.
    const std::function<std::vector<uint8_t>()> noReply;
    const Operation operations[] = {
        {"createAccount", 10, true, &wholeRecord<CreateAccountResponse>, FIELDS, "",
         [](T& t) {
             // The request is a local that is gone when the lambda returns, before the test waits
             // for the frame, so the proxy has to encode or copy it within the call. The same
             // holds for the other rows with a request.
             CreateAccountParameters request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setEmail("new@example.test");
             request.setPassword("n3w-secret");
             t.auth()->createAccount(request, AuthenticationComponent::CreateAccountCb(
                                                  &t, &T::onBoth<CreateAccountResponse, FieldValidateErrorList>));
         }},
        {"updateAccount with two texts", 20, true, noReply, NONE, emailAndPassword,
         [&](T& t) {
             UpdateAccountRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setEmail(kEmail);
             request.setPassword(kPassword);
             // The two void arguments stand for no reply record and no error record. The two
             // carried types have to match the template arguments of the call and the tail of
             // onTexts.
             typedef Vexor::RpcJob2<void, void, const char*, const char*>::FunctorType Callback;
             t.auth()->updateAccount<const char*, const char*>(request, Callback(&t, &T::onTexts), kEmail, kPassword);
         }},
        {"updateAccount with two flags", 20, true, noReply, NONE, "10",
         [](T& t) {
             // Same command as the row before; what differs is the type of the carried values,
             // bool in place of pointers.
             UpdateAccountRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setGlobalOptin(1);
             request.setThirdPartyOptin(0);
             typedef Vexor::RpcJob2<void, void, bool, bool>::FunctorType Callback;
             t.auth()->updateAccount<bool, bool>(request, Callback(&t, &T::onBools), true, false);
         }},
        {"updateParentalEmail", 28, true, noReply, NONE, "",
         [](T& t) {
             UpdateAccountRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setParentalEmail("parent@example.test");
             t.auth()->updateParentalEmail(request, AuthenticationComponent::UpdateParentalEmailCb(&t, &T::onNone));
         }},
        {"getAccount", 30, false, &wholeRecord<AccountInfo>, NONE, "4000000000",
         [](T& t) {
             typedef Vexor::RpcJob1<AccountInfo, void, uint32_t>::FunctorType Callback;
             // 4000000000 does not fit a signed 32-bit integer; a trip through one would come back
             // as -294967296 and fail the comparison.
             t.auth()->getAccount<uint32_t>(Callback(&t, &T::onAccount), 4000000000u);
         }},
        {"login", 40, true, &wholeRecord<LoginResponse>, PENDING, "",
         [](T& t) {
             LoginRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setEmail("player@example.test");
             request.setPassword("hunter2");
             request.setTokenType(UNKNOWN);
             t.auth()->login(request, AuthenticationComponent::LoginCb(&t, &T::onBoth<LoginResponse, CreateAccountResponse>));
         }},
        {"acceptTos", 41, true, noReply, NONE, "",
         [](T& t) {
             AcceptTosRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setTosUri("/tos/2");
             t.auth()->acceptTos(request, AuthenticationComponent::AcceptTosCb(&t, &T::onNone));
         }},
        {"getTosInfo", 42, true, &wholeRecord<GetTosInfoResponse>, NONE, "",
         [](T& t) {
             GetTosInfoRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setPlatform("pc");
             t.auth()->getTosInfo(request, AuthenticationComponent::GetTosInfoCb(&t, &T::onReply<GetTosInfoResponse>));
         }},
        {"passwordForgot", 45, true, noReply, NONE, "",
         [](T& t) {
             PasswordForgotRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setEmail("player@example.test");
             t.auth()->passwordForgot(request, AuthenticationComponent::PasswordForgotCb(&t, &T::onNone));
         }},
        {"silentLogin", 50, true, &wholeRecord<FullLoginResponse>, NONE, "",
         [](T& t) {
             SilentLoginRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setAuthToken("tok");
             request.setTokenType(PCLOGINTOKEN);
             t.auth()->silentLogin(request,
                                   AuthenticationComponent::SilentLoginCb(&t, &T::onReply<FullLoginResponse>));
         }},
        {"checkAgeReq", 51, true, &wholeRecord<CheckAgeReqResponse>, FIELDS, "",
         [](T& t) {
             CheckAgeReqRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setBirthYear(1990);
             t.auth()->checkAgeReq(request, AuthenticationComponent::CheckAgeReqCb(
                                                &t, &T::onBoth<CheckAgeReqResponse, FieldValidateErrorList>));
         }},
        {"expressLogin", 60, true, &wholeRecord<FullLoginResponse>, NONE, "",
         [](T& t) {
             ExpressLoginRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setPassword("hunter2");
             request.setPersonaName("Vandrel");
             t.auth()->expressLogin(request,
                                    AuthenticationComponent::ExpressLoginCb(&t, &T::onReply<FullLoginResponse>));
         }},
        {"logout", 70, false, noReply, NONE, "",
         [](T& t) { t.auth()->logout(AuthenticationComponent::LogoutCb(&t, &T::onNone)); }},
        {"createPersona", 80, true, &wholeRecord<PersonaDetails>, FIELDS, "",
         [](T& t) {
             CreatePersonaRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setPersonaName("Third");
             t.auth()->createPersona(request, AuthenticationComponent::CreatePersonaCb(
                                                  &t, &T::onBoth<PersonaDetails, FieldValidateErrorList>));
         }},
        {"listPersonas", 100, false, &wholeRecord<ListPersonasResponse>, NONE, "",
         [](T& t) {
             t.auth()->listPersonas(AuthenticationComponent::ListPersonasCb(&t, &T::onReply<ListPersonasResponse>));
         }},
        {"loginPersona", 110, true, &wholeRecord<SessionInfo>, NONE, "",
         [](T& t) {
             LoginPersonaRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setPersonaName("Vandrel");
             t.auth()->loginPersona(request, AuthenticationComponent::LoginPersonaCb(&t, &T::onReply<SessionInfo>));
         }},
        {"logoutPersona", 120, false, noReply, NONE, "",
         [](T& t) { t.auth()->logoutPersona(AuthenticationComponent::LogoutPersonaCb(&t, &T::onNone)); }},
        {"disablePersona", 141, true, noReply, NONE, personaPointer,
         [&](T& t) {
             PersonaRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             // A negative id puts the sign bit on the wire, so the server's decode and re-encode
             // below also covers a signed value.
             request.setPersonaId(-5);
             typedef Vexor::RpcJob1<void, void, const PersonaDetails*>::FunctorType Callback;
             t.auth()->disablePersona<const PersonaDetails*>(request, Callback(&t, &T::onDisable), &persona);
         }},
        {"listDeviceAccounts", 143, true, &wholeRecord<ListDeviceAccountsResponse>, NONE, "",
         [](T& t) {
             ListDeviceAccountsRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             // 2^64 - 16 has its top bit set, which exercises an unsigned id that a signed 64-bit
             // type could not hold as the same number.
             request.setDeviceId(0xFFFFFFFFFFFFFFF0ull);
             t.auth()->listDeviceAccounts(
                 request, AuthenticationComponent::ListDeviceAccountsCb(&t, &T::onReply<ListDeviceAccountsResponse>));
         }},
        {"deviceLoginGuest", 300, true, &wholeRecord<ConsoleLoginResponse>, CONSOLE, "",
         [](T& t) {
             DeviceLoginGuestRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
             request.setDeviceId(77);
             t.auth()->deviceLoginGuest(request, AuthenticationComponent::DeviceLoginGuestCb(
                                                     &t, &T::onBoth<ConsoleLoginResponse, ConsoleCreateAccountRequest>));
         }},
    };
    // The trace prints these as numbers: 0 is the reply, 1 the error and 2 the time-out.
    enum Outcome { REPLY, ERROR, TIMEOUT };
    for (const Operation& op : operations) {
        for (Outcome outcome : {REPLY, ERROR, TIMEOUT}) {
            SCOPED_TRACE(std::string(op.name) + " outcome " + std::to_string(outcome));
            // A fresh connection for each pass keeps a job that timed out, or an error, from
            // affecting the next outcome.
            makeConnection(0, 0);
            // mServer stays in use across connections. Frames left from the previous pass would
            // satisfy the wait below at once, and requests()[0] would be the wrong one.
            mServer.clearRequests();
            mAuth.clear();
            connect();
            FakeScript script;
            script.action = outcome == TIMEOUT ? FakeAction::Silence
                            : outcome == ERROR ? FakeAction::ErrorReply
                                               : FakeAction::Reply;
            // Rows without a reply record get a successful reply with an empty payload.
            if (outcome == REPLY && op.reply)
                script.payload = op.reply();
            if (outcome == ERROR) {
                // Login is the one row with PENDING and so gets its own code. The others share
                // AUTH_ERR_INVALID_FIELD, including those that expect no error record.
                script.errorCode = op.errorRecord == PENDING ? vexortest::ErrorField(Vexor::AUTH_ERR_PENDING)
                                                             : vexortest::ErrorField(Vexor::AUTH_ERR_INVALID_FIELD);
                if (op.errorRecord == FIELDS)
                    script.payload = vexortest::FakeAuthentication::FieldErrorsPayload({{2, 7}, {1, 8}});
                // The user id needs more than 32 bits; cut to its low half it would read 1.
                if (op.errorRecord == PENDING)
                    script.payload = vexortest::FakeAuthentication::CreateAccountResponsePayload("", 0x7000000000000001ll);
                if (op.errorRecord == CONSOLE)
                    script.payload = VexorTest::heat(ConsoleCreateAccountRequest(Vexor::MEM_GROUP_FRAMEWORK_TEMP));
            }
            // Has to be in place before the send, so that the server already knows how to answer
            // when the request arrives.
            mServer.script(1, op.command, script);
            op.send(*this);
            EXPECT_TRUE(mAuth.empty()) << "never within the sending call";
            // Waiting for the frame first also matters for the time-out pass: the clock may move
            // only once the request is out.
            ASSERT_TRUE(passUntil([&] { return !mServer.requests().empty(); }));
            const vexortest::WireFrame& sent = mServer.requests()[0];
            EXPECT_EQ(sent.component, 1);
            EXPECT_EQ(sent.command, op.command);
            if (op.hasRequest) {
                // Decoding alone would accept bytes that merely make sense. Writing the decoded
                // value back and comparing also checks that the client's form is the one the
                // server itself would produce.
                vexortest::HeatValue decoded;
                ASSERT_TRUE(vexortest::DecodeHeat(sent.payload, &decoded)) << "the server reads the request";
                EXPECT_EQ(vexortest::EncodeHeat(decoded), sent.payload)
                    << "the server's own writer gives back the client's bytes";
            } else {
                EXPECT_TRUE(sent.payload.empty()) << "a command without request sends a frame without record";
            }
            // The server stays silent, so moving the test's clock past the limit is what ends the
            // job, without any real waiting.
            if (outcome == TIMEOUT)
                mClock.advance(10001);
            ASSERT_TRUE(passUntil([&] { return !mAuth.empty(); }));
            // One operation gives one callback; a second entry would mean the job was completed
            // twice.
            ASSERT_EQ(mAuth.size(), 1u);
            const AuthOutcome& got = mAuth[0];
            // Starts from the error codes, which the other two outcomes then replace. Both codes
            // end in 0001, matching the component number checked above.
            VexorError expected = op.errorRecord == PENDING ? 0x002A0001u : 0x00150001u;
            if (outcome == REPLY)
                expected = Vexor::ERR_OK;
            if (outcome == TIMEOUT)
                expected = Vexor::SDK_ERR_RPC_TIMEOUT;
            EXPECT_EQ(got.error, expected);
            // A successful command without a reply record counts as no reply, so success has to be
            // read from the error value and not from the pointer.
            EXPECT_EQ(got.hasReply, outcome == REPLY && static_cast<bool>(op.reply));
            EXPECT_EQ(got.hasErrorRecord, outcome == ERROR && op.errorRecord != NONE);
            EXPECT_EQ(got.carried, op.carried) << "carried values come back unchanged";
            if (outcome == ERROR && op.errorRecord == PENDING) {
                EXPECT_EQ(got.pendingUserId, 0x7000000000000001ll) << "AUTH_ERR_PENDING brings the account's user id";
            }
            if (outcome == ERROR && op.errorRecord == FIELDS) {
                EXPECT_EQ(got.fieldErrors, 2u) << "the decoded field errors";
            }
        }
    }
}

// Two decoding failures with opposite results. A broken reply turns the success into ERR_SYSTEM,
// because there is no data to hand over; a broken error record leaves the server's code in force
// and costs only the details.
TEST_F(AuthenticationProxyTest, RefusedReplyIsASystemErrorAndRefusedErrorRecordIsLeftOut) {
    connect();
    // A LoginResponse whose persona list promises five entries where one follows.
    FakeScript promised;
    promised.payload = vexortest::FakeAuthentication::PersonaDetailsPayload({"Only", 1, 0});
    // The fifth byte is the entry count, 5 here. The single persona built above is appended as the
    // one entry that really follows.
    std::vector<uint8_t> list = VexorTest::hexBytes("C2 CC F4 A1 05 00");
    list.insert(list.end(), promised.payload.begin(), promised.payload.end());
    // Closes the one persona, so the entry itself is complete and just the promised count is
    // wrong.
    list.push_back(0);
    promised.payload = list;
    mServer.script(1, 40, promised);
    typedef AuthenticationProxyTest T;
    LoginRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    auth()->login(request, AuthenticationComponent::LoginCb(this, &T::onBoth<LoginResponse, CreateAccountResponse>));
    ASSERT_TRUE(passUntil([&] { return !mAuth.empty(); }));
    EXPECT_EQ(mAuth[0].error, Vexor::ERR_SYSTEM) << "a reply the decoder refuses is no success";
    EXPECT_FALSE(mAuth[0].hasReply);

    // An error reply whose FieldValidateErrorList is cut inside its first element.
    mAuth.clear();
    FakeScript refused;
    refused.action = FakeAction::ErrorReply;
    refused.errorCode = vexortest::ErrorField(Vexor::AUTH_ERR_INVALID_FIELD);
    refused.payload = VexorTest::hexBytes("B2 9C F4 A1 7F 00 97 2C 80 64 00");
    mServer.script(1, 80, refused);
    CreatePersonaRequest persona(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    auth()->createPersona(persona, AuthenticationComponent::CreatePersonaCb(
                                       this, &T::onBoth<PersonaDetails, FieldValidateErrorList>));
    ASSERT_TRUE(passUntil([&] { return !mAuth.empty(); }));
    EXPECT_EQ(mAuth[0].error, 0x00150001u) << "the server's error stands";
    EXPECT_FALSE(mAuth[0].hasErrorRecord) << "without the record the decoder refused";
    // The numbers are component 1 and command 80 in hexadecimal. The log line is how a dropped
    // record becomes visible, since the callback sees the same null as when none was sent.
    EXPECT_TRUE(logHas("RpcJob: the error record of AuthenticationComponent::createPersona [0x0001::0x0050] does not "
                       "decode; it is dropped.\n"));
}

TEST_F(AuthenticationProxyTest, NotificationsAreOnlyLoggedAndCreationKeepsTheFirstProxy) {
    AuthenticationComponent* first = auth();
    EXPECT_EQ(auth(), first) << "a second createComponent keeps the first proxy";
    // Removes lines logged during setup, so the comparison below can demand exactly one line.
    mLog.clear();
    // Called directly with no payload: an unknown type has to be reported without reading the
    // data.
    first->handleNotification(1, nullptr, 0);
    EXPECT_EQ(mLog, std::vector<std::string>{"AuthenticationComponent could not handle unknown notification type 1.\n"});
    EXPECT_STREQ(Vexor::ComponentManager::getCommandName(1, 300), "deviceLoginGuest");
    EXPECT_STREQ(Vexor::ComponentManager::getCommandName(1, 230), "createWalUserSession");
    // Ids without a command give an empty string, not null, so callers can print the result
    // directly. 11 lies between the known ids 10 and 20, and 301 is one past deviceLoginGuest.
    for (uint16_t id : {0, 11, 301})
        EXPECT_STREQ(Vexor::ComponentManager::getCommandName(1, id), "") << id;
}
