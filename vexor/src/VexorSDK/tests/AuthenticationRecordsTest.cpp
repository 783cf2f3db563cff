// The authentication component's records and codes: golden bytes written by
// hand from the member tables, hand-written replies decoded, string-buffer
// figures, the enums' names, and secrets kept out of every printout.
#include "accountdefines.h"
#include "authentication.h"
#include "kernovacodes.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/shared/framework/protocol/printencoder.h"
#include "VexorSDK/vexorconnection.h"

#include "HeatTestSupport.h"
#include "LeakCheckedTest.h"
#include "RecordingVisitor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

using namespace Vexor;
using namespace Vexor::Authentication;
using VexorTest::decodeBytes;
using VexorTest::textHex;

namespace {

// Adds nothing of its own beyond a suite name for the tests below.
class AuthenticationRecordsTest : public VexorTest::LeakCheckedTest {};

// zeros(2) gives "00 00 " with a trailing space, so the result can be joined directly to the hex
// text that follows.
std::string zeros(int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += "00 ";
    return out;
}

}  // namespace

// Guards the wire form against silent change: each case builds a request through its setters and
// compares the encoded bytes with text composed by hand. Members appear in ascending tag order,
// whatever order the setters were called in, and unset members are written with their defaults.
TEST_F(AuthenticationRecordsTest, RequestGoldenBytes) {
    struct Case {
        const char* name;
        std::function<std::string()> encode;
        std::string expected;
    };
    // Three bytes of tag come first, then a byte holding type and length. Text length includes the
    // closing zero: "tok" gives 14 for 3 + 1, and empty text gives 11 00. A length that does not
    // fit the low half byte follows an F, so the 19-letter e-mail address is written 1F 14, 0x14
    // being 20.
    const Case cases[] = {
        {"the game's login: e-mail and password, no token, type 0",
         [] {
             LoginRequest request(MEM_GROUP_FRAMEWORK_TEMP);
             request.setEmail("player@example.test");
             request.setPassword("hunter2");
             // An empty token gives the same bytes as one never set, as the device login case
             // shows.
             request.setToken("");
             // Needed for type 0, because a new LoginRequest starts with type 1; the next case
             // leaves it untouched and expects 1.
             request.setTokenType(UNKNOWN);
             return VexorTest::encodeHex(request);
         },
         "93 6A 64 98 " + zeros(8) +                          // DeviceId 0
             "B6 1A 6C 1F 14 " + textHex("player@example.test") +
             "C2 1C F3 18 " + textHex("hunter2") +            // Password
             "D2 FA EE 11 00 "                                // Token empty
             "D3 9C 25 64 00 00 00 00"},                      // TokenType UNKNOWN
        {"device login: type 1 by default, DeviceId above 2^63",
         [] {
             LoginRequest request(MEM_GROUP_FRAMEWORK_TEMP);
             // 2^63 + 5 sets the top bit, and the id has to go out as the plain unsigned bytes 80
             // to 05.
             request.setDeviceId(0x8000000000000005ull);
             request.setEmail("dev@example.test");
             return VexorTest::encodeHex(request);
         },
         "93 6A 64 98 80 00 00 00 00 00 00 05 "
         "B6 1A 6C 1F 11 " + textHex("dev@example.test") +
             "C2 1C F3 11 00 D2 FA EE 11 00 "
             "D3 9C 25 64 00 00 00 01"},
        {"silent login: persona 0, type 2",
         [] {
             // The persona id is left alone on purpose: its zero default still takes up eight
             // bytes in the message.
             SilentLoginRequest request(MEM_GROUP_FRAMEWORK_TEMP);
             request.setAuthToken("tok");
             request.setTokenType(PCLOGINTOKEN);
             return VexorTest::encodeHex(request);
         },
         "87 5D 28 14 " + textHex("tok") + "C2 99 00 88 " + zeros(8) + "D3 9C 25 64 00 00 00 02"},
        {"express login with an empty e-mail",
         [] {
             ExpressLoginRequest request(MEM_GROUP_FRAMEWORK_TEMP);
             // No e-mail is set, yet its tag is expected with an empty text, so a reader finds the
             // member in each message.
             request.setPassword("pw");
             request.setPersonaName("Vandrel");
             return VexorTest::encodeHex(request);
         },
         "B6 1A 6C 11 00 C2 1C F3 13 " + textHex("pw") + "C2 E8 6D 18 " + textHex("Vandrel")},
        {"account creation",
         [] {
             // 1990 is 0x07C6 and goes out high byte first. The nested UserProfileInfo is never
             // touched here but still appears, opened after its tag and closed by its own zero
             // byte before TosVersion follows.
             CreateAccountParameters request(MEM_GROUP_FRAMEWORK_TEMP);
             request.setBirthDay(14);
             request.setBirthMonth(2);
             request.setBirthYear(1990);
             request.setIsoCountryCode("US");
             request.setIsoLanguageCode("en");
             request.setEmail("a@b.c");
             // Sets one of the two mail consents, so the expected bytes 01 and 00 show that they
             // are not swapped.
             request.setQxEmailAllowed(1);
             request.setPassword("pw");
             request.setTosVersion("/tos/1");
             return VexorTest::encodeHex(request);
         },
         "8A 48 79 64 00 00 00 0E "                              // BirthDay
         "8A DB EE 64 00 00 00 02 "                              // BirthMonth
         "8B 9C 80 64 00 00 07 C6 "                              // BirthYear
         "8F 4C B9 13 " + textHex("US") +
             "93 6A 64 98 " + zeros(8) +                         // DeviceId
             "9E 5C F4 21 00 "                                   // IsGuest
             "B2 1B A7 13 " + textHex("en") +
             "B6 1A 6C 16 " + textHex("a@b.c") +
             "BF 0D 11 31 01 BF 0D 13 31 00 "                    // the two mail consents
             "C2 1C F3 13 " + textHex("pw") +
             "C2 E8 6D 11 00 C3 2B B4 11 00 "                    // PersonaName, ParentalEmail
             "C3 2B E6 00 "                                      // UserProfileInfo, all defaults
             "8E 9D 39 11 00 8F 4C B9 11 00 9E E9 32 64 00 00 00 00 CF 48 74 11 00 CF 4C B4 11 00 EA 9C 00 11 00 "
             "00 "
             "D2 FC F6 17 " + textHex("/tos/1")},
        {"a new account update: opt-ins -1",
         [] {
             // Both opt-ins start at -1, one signed byte FF. That keeps an untouched choice
             // distinct from the 0 and 1 that a caller sets.
             UpdateAccountRequest request(MEM_GROUP_FRAMEWORK_TEMP);
             return VexorTest::encodeHex(request);
         },
         "8F 4C B9 11 00 92 F8 80 11 00 B2 1B A7 11 00 B6 1A 6C 11 00 "
         "BF 0D 11 21 FF BF 0D 13 21 FF "
         "C2 1C F3 11 00 C3 2B B4 11 00 D6 99 00 88 " + zeros(8)},
        {"terms for the pc platform",
         [] {
             GetTosInfoRequest request(MEM_GROUP_FRAMEWORK_TEMP);
             request.setPlatform("pc");
             return VexorTest::encodeHex(request);
         },
         "8F 4C B9 11 00 C3 49 AD 13 " + textHex("pc")},
    };
    for (const Case& c : cases) {
        // Encoding happens inside the loop, so a failure is reported with the name of its case.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.encode(), VexorTest::expect(c.expected));
    }
}

// Covers the opposite direction with bytes that the encoder did not produce, so a mistake shared
// by encoder and decoder cannot hide. Plain lists, nested records and a list with missing entries
// are tried in turn.
TEST_F(AuthenticationRecordsTest, HandWrittenLoginRepliesDecode) {
    // Both halves of the persona id are non-zero (1 and 2), so a decoder that dropped or swapped a
    // half would miss 0x100000002. The last 00 closes the record, which lets the same text serve
    // as a list entry and as a nested record.
    const std::string personaA = "93 3B AD 12 " + textHex("A") + "B2 1C F4 74 00 00 00 07 "
                                 "C2 99 00 88 00 00 00 01 00 00 00 02 E3 29 66 98 " + zeros(7) + "09 "
                                 "E3 4E 70 64 00 00 00 03 00 ";
    // The id bytes FF to FE are -2 when read as signed 64-bit, and would be a huge positive number
    // if read as unsigned.
    const std::string personaB = "93 3B AD 12 " + textHex("B") + "B2 1C F4 74 00 00 00 00 "
                                 "C2 99 00 88 FF FF FF FF FF FF FF FE E3 29 66 98 " + zeros(8) +
                                 "E3 4E 70 64 00 00 00 00 00 ";
    std::vector<uint8_t> login = VexorTest::hexBytes(
        "C2 3D 2B 14 " + textHex("tok") +                        // PCLoginToken
        "C2 CC F4 A1 02 00 " + personaA + personaB +             // two personas
        "C3 2A 76 11 00 "                                        // PrivacyPolicyUri
        "CE B9 79 14 " + textHex("aux") +                        // AuxiliaryText
        "CF 08 6D 21 01 "                                        // IsSpammable
        "D2 8C F4 12 " + textHex("h") + "D3 5C A9 12 " + textHex("t") +
        "D6 99 00 88 00 00 00 01 00 00 00 05");                  // UserId
    LoginResponse reply(MEM_GROUP_FRAMEWORK_TEMP);
    ASSERT_TRUE(decodeBytes(login, reply));
    EXPECT_STREQ(reply.getPCLoginToken(), "tok");
    // Fatal on purpose, as the lines below index entries 0 and 1.
    ASSERT_EQ(reply.getPersonaDetailsList().size(), 2u);
    // Refers into the list held by reply, so it is valid no longer than reply itself.
    const PersonaDetails& first = *reply.getPersonaDetailsList()[0];
    EXPECT_STREQ(first.getDisplayName(), "A");
    EXPECT_EQ(first.getLastAuthenticated(), 7u);
    EXPECT_EQ(first.getPersonaId(), 0x100000002ll);
    EXPECT_STREQ(reply.getPersonaDetailsList()[1]->getDisplayName(), "B");
    EXPECT_EQ(reply.getPersonaDetailsList()[1]->getPersonaId(), -2) << "persona ids are signed 64-bit";
    EXPECT_EQ(reply.getIsSpammable(), 1);
    EXPECT_STREQ(reply.getTosHost(), "h");
    EXPECT_STREQ(reply.getTosUri(), "t");
    EXPECT_EQ(reply.getUserId(), 0x100000005ll);

    // Two levels of nesting: the zero at the end of personaA closes PersonaDetails, the separate
    // one after UserId closes SessionInfo, and IsSpammable is again a member of the outer record.
    // One missing zero would assign the rest to the wrong level.
    std::vector<uint8_t> full = VexorTest::hexBytes(
        "86 7D 70 21 01 "                                        // CanAgeUp
        "C2 3D 2B 14 " + textHex("tok") +
        "C3 2A 76 11 00 "
        "CE 5C F3 00 "                                           // SessionInfo
        "8B 5A 64 74 00 00 10 92 "                               //   VexorUserId 4242
        "9B 2C F4 21 01 "                                        //   IsFirstLogin
        "AE 5E 40 14 " + textHex("key") +                        //   SessionKey
        "B2 CB E7 88 00 00 00 00 4D 7C 6D 00 "                   //   LastLoginDateTime
        "B6 1A 6C 12 " + textHex("e") +
        "C2 4D 2C 00 " + personaA +                              //   PersonaDetails
        "D6 99 00 88 00 00 00 01 00 00 00 05 "
        "00 "
        "CF 08 6D 21 00 D2 8C F4 11 00 D3 5C A9 11 00");
    FullLoginResponse fullReply(MEM_GROUP_FRAMEWORK_TEMP);
    ASSERT_TRUE(decodeBytes(full, fullReply));
    EXPECT_EQ(fullReply.getCanAgeUp(), 1);
    const SessionInfo& session = fullReply.getSessionInfo();
    EXPECT_EQ(session.getVexorUserId(), 4242u);
    EXPECT_EQ(session.getIsFirstLogin(), 1);
    EXPECT_STREQ(session.getSessionKey(), "key");
    EXPECT_EQ(session.getLastLoginDateTime(), 0x4D7C6D00ll);
    EXPECT_STREQ(session.getEmail(), "e");
    EXPECT_STREQ(session.getPersonaDetails().getDisplayName(), "A");
    EXPECT_EQ(session.getUserId(), 0x100000005ll);

    // The data ends after the first persona. Accepting it would leave the caller with a count of
    // five and no content for four of them.
    std::vector<uint8_t> promised = VexorTest::hexBytes("C2 3D 2B 14 " + textHex("tok") + "C2 CC F4 A1 05 00 " + personaA);
    LoginResponse cut(MEM_GROUP_FRAMEWORK_TEMP);
    EXPECT_FALSE(decodeBytes(promised, cut)) << "a list promising five personas where one follows is refused";
}

// Asks each record for two sizes: with true, the bytes its texts take now, closing zeros included;
// with false, the room its texts may take at most. An empty text still counts 1 in the first mode,
// so a new record's figure equals its number of strings.
TEST_F(AuthenticationRecordsTest, StringBufferFigures) {
    struct Case {
        const char* name;
        std::function<uint32_t(bool)> size;
        uint32_t actual;
        uint32_t capacity;
    };
    // Returns a size function for the given number of personas, so that both list cases share one
    // builder. The count is captured by value because the function runs after this lambda has
    // returned.
    auto deviceAccounts = [](uint32_t personas) {
        return [personas](bool onlyNeeded) {
            ListDeviceAccountsResponse reply(MEM_GROUP_FRAMEWORK_TEMP);
            // Two accounts, each with `personas` personas, filled through visit.
            struct Lists : VexorTest::RecordingVisitor {
                uint32_t personas;
                int level = 0;
                explicit Lists(uint32_t n) : personas(n) {}
                // Gives the outer list two entries and a list met inside an entry the requested
                // number. level is raised around visitMembers so that nested lists know their
                // depth, and lowered afterwards so that the second account is treated like the
                // first. With five personas this makes 2 + 2 * 5 = 12 empty strings.
                bool visit(Tdf& root, Tdf& parent, uint32_t tag, TdfVectorBase& value, const TdfVectorBase&) override {
                    value.initVector(level == 0 ? 2 : personas);
                    ++level;
                    value.visitMembers(*this, root, parent, tag, value);
                    --level;
                    return true;
                }
                using VexorTest::RecordingVisitor::visit;
            } fill(personas);
            reply.visit(fill, reply);
            return reply.getRequiredStringBufferSize(onlyNeeded);
        };
    };
    // CreateAccountParameters shows that nested records count: seven strings of its own and five
    // in UserProfileInfo make 12. Two accounts give a capacity of 2 * 257 = 514 whether or not
    // they hold personas.
    const Case cases[] = {
        {"GetPersonaResponse", [](bool o) { return GetPersonaResponse(MEM_GROUP_FRAMEWORK_TEMP).getRequiredStringBufferSize(o); },
         3, 323},
        {"ConsoleLoginResponse",
         [](bool o) { return ConsoleLoginResponse(MEM_GROUP_FRAMEWORK_TEMP).getRequiredStringBufferSize(o); }, 6, 966},
        {"ConsoleCreateAccountRequest",
         [](bool o) { return ConsoleCreateAccountRequest(MEM_GROUP_FRAMEWORK_TEMP).getRequiredStringBufferSize(o); },
         13, 1413},
        {"ListDeviceAccountsResponse, two accounts without personas", deviceAccounts(0), 2, 514},
        {"ListDeviceAccountsResponse, two accounts of five personas", deviceAccounts(5), 12, 514},
        {"CreateAccountParameters",
         [](bool o) { return CreateAccountParameters(MEM_GROUP_FRAMEWORK_TEMP).getRequiredStringBufferSize(o); }, 12,
         1156},
        {"UpdateAccountRequest with a five-letter e-mail",
         [](bool o) {
             // Six strings, five of them empty: 5 * 1 plus five letters and a closing zero gives
             // 11.
             UpdateAccountRequest request(MEM_GROUP_FRAMEWORK_TEMP);
             request.setEmail("a@b.c");
             return request.getRequiredStringBufferSize(o);
         },
         11, 622},
        {"GetTosInfoResponse",
         [](bool o) { return GetTosInfoResponse(MEM_GROUP_FRAMEWORK_TEMP).getRequiredStringBufferSize(o); }, 3, 387},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.size(true), c.actual) << "actual mode";
        EXPECT_EQ(c.size(false), c.capacity) << "capacity mode: lists inside list elements are not counted";
    }
}

// Names and values are checked in both directions. Parsing ignores case but wants the whole name,
// and a value without a name prints as UNKNOWN instead of null. Since UNKNOWN is also a real entry
// in some enums, 0 in TOKENTYPE and 1 in EmailStatus, the printed name alone does not tell the two
// apart.
TEST_F(AuthenticationRecordsTest, EnumNamesAndCodes) {
    struct Case {
        const char* name;
        std::function<std::string()> result;
        std::string expected;
    };
    // The start value is what makes a failed parse testable: "PC_LOGINTOKEN" from 1 must give
    // "false 1", so the output is left untouched when no name matches.
    auto parse = [](auto parser, const char* text, int32_t start) {
        return [parser, text, start] {
            int32_t value = start;
            bool found = parser(text, value);
            return std::string(found ? "true " : "false ") + std::to_string(value);
        };
    };
    // Adapts the typed output to the int32_t that parse works with. The value is copied back after
    // a failure too, or an unwanted change would go unnoticed.
    auto tokenParse = [](const char* text, int32_t& value) {
        TOKENTYPE type = static_cast<TOKENTYPE>(value);
        bool found = ParseTOKENTYPE(text, type);
        value = type;
        return found;
    };
// Does the same as tokenParse for the enums wrapped in their own scope, which all offer Code and
// ParseCode.
#define CODE_PARSER(Enum)                                                 \
    [](const char* text, int32_t& value) {                                \
        Enum::Code code = static_cast<Enum::Code>(value);                 \
        bool found = Enum::ParseCode(text, code);                         \
        value = code;                                                     \
        return found;                                                     \
    }
    // Equal names carry different numbers in different enums: PASSWORD is 1 in KernovaField and 3
    // in AccountField, and TOKEN_EXPIRED exists in KernovaCause but not in ValidationError.
    // Passing a number from one enum to another therefore gives a wrong name without any error.
    const Case cases[] = {
        {"TOKENTYPE of 7", [] { return std::string(TOKENTYPEToString(static_cast<TOKENTYPE>(7))); }, "UNKNOWN"},
        {"TOKENTYPE of 0", [] { return std::string(TOKENTYPEToString(UNKNOWN)); }, "UNKNOWN"},
        {"TOKENTYPE lower-case", parse(tokenParse, "pclogintoken", 1), "true 2"},
        {"TOKENTYPE with an underscore", parse(tokenParse, "PC_LOGINTOKEN", 1), "false 1"},
        {"TOKENTYPE of no text", parse(tokenParse, nullptr, 3), "false 3"},
        {"EmailStatus of 1", [] { return std::string(EmailStatus::CodeToString(EmailStatus::UNKNOWN)); }, "UNKNOWN"},
        {"EmailStatus of 5", [] { return std::string(EmailStatus::CodeToString(static_cast<EmailStatus::Code>(5))); },
         "UNKNOWN"},
        {"EmailStatus UNKNOWN is 1", parse(CODE_PARSER(EmailStatus), "UNKNOWN", 0), "true 1"},
        {"KernovaCause TOKEN_EXPIRED", parse(CODE_PARSER(KernovaCause), "TOKEN_EXPIRED", 0), "true 14"},
        {"ValidationError lacks TOKEN_EXPIRED", parse(CODE_PARSER(ValidationError), "TOKEN_EXPIRED", 4), "false 4"},
        {"KernovaField PASSWORD", parse(CODE_PARSER(KernovaField), "PASSWORD", 0), "true 1"},
        {"AccountField PASSWORD", parse(CODE_PARSER(AccountField), "PASSWORD", 0), "true 3"},
        {"KernovaCode of 10", [] { return std::string(KernovaCode::CodeToString(KernovaCode::PARSE_EXCEPTION)); },
         "PARSE_EXCEPTION"},
        {"KernovaCode gap at 8", [] { return std::string(KernovaCode::CodeToString(static_cast<KernovaCode::Code>(8))); },
         "UNKNOWN"},
        {"StatusReason lower-case 19", parse(CODE_PARSER(StatusReason), "banned", 0), "true 19"},
        {"KernovaField of 20", [] { return std::string(KernovaField::CodeToString(static_cast<KernovaField::Code>(20))); },
         "UNKNOWN"},
        {"CreateResult lower-case",
         [] {
             // Starts from a different enumerator, so the expected 2 has to come from the parse.
             ConsoleCreateAccountResponse::CreateResult result = ConsoleCreateAccountResponse::CREATED;
             bool found = ConsoleCreateAccountResponse::ParseCreateResult("activated", result);
             return std::string(found ? "true " : "false ") + std::to_string(result);
         },
         "true 2"},
        {"CreateResult of 3",
         [] {
             // 3 has no entry in the table, so the lookup must stop before it and give the
             // fallback name.
             return std::string(ConsoleCreateAccountResponse::CreateResultToString(
                 static_cast<ConsoleCreateAccountResponse::CreateResult>(3)));
         },
         "UNKNOWN"},
        {"CreateResult table name", [] { return std::string(sConsoleCreateAccountResponse_CreateResult_EnumInfo[2].mName); },
         "ACTIVATED"},
    };
#undef CODE_PARSER
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result(), c.expected);
    }
}

TEST_F(AuthenticationRecordsTest, DefaultsOfTheTables) {
    AccountInfo account(MEM_GROUP_FRAMEWORK_TEMP);
    // An opt-in that the service never sent has to read as -1, not as a refusal of 0.
    EXPECT_EQ(account.getGlobalOptin(), -1);
    EXPECT_EQ(account.getThirdPartyOptin(), -1);
    EXPECT_STREQ(NAMESPACE_XBOX, "XBOX");
    EXPECT_STREQ(NAMESPACE_PS3, "PS3");
    EXPECT_STREQ(DEFAULT_EXPIRATION_DATE_PCLOGIN, "2020-01-01T01:01Z");
    CreatePersonaRequest persona(MEM_GROUP_FRAMEWORK_TEMP);
    // A false return does not mean that the old text stayed: of 300 letters the first 256 are
    // kept, and with the closing zero they make the 257 bytes checked next.
    EXPECT_FALSE(persona.setPersonaName(std::string(300, 'p').c_str())) << "the text does not fit";
    EXPECT_EQ(persona.getRequiredStringBufferSize(true), 257u) << "cut to its first 256 characters";
}

namespace {

// Filled by the hook below and emptied before each record is dumped, so a find covers just that
// record.
std::vector<std::string> gAuthLog;
// Copies the text, as the pointer need not outlast the call; the hook's data is not used.
void captureAuthLog(const char* text, void*) { gAuthLog.push_back(text); }

// Sets every string of a record tree to a marker of its own and notes, per
// marker, whether its member is a secret of its record.
class MarkingVisitor : public VexorTest::RecordingVisitor {
public:
    // secret is decided while the string is visited, when its parent record is still known. The
    // dump later offers nothing but text.
    struct Marker {
        std::string text;
        bool secret;
    };
    // Kept in visiting order; the current size also numbers the next marker.
    std::vector<Marker> markers;

    // One entry per list is enough to reach the strings inside list elements, which an empty list
    // would leave unmarked. The entry has to exist before visitMembers walks into it.
    bool visit(Tdf& root, Tdf& parent, uint32_t tag, TdfVectorBase& value, const TdfVectorBase&) override {
        value.initVector(1);
        value.visitMembers(*this, root, parent, tag, value);
        return true;
    }
    bool visit(Tdf&, Tdf& parent, uint32_t tagWord, TdfStringBase& value, const TdfStringBase&, const char*) override {
        // Three characters fit the smallest capacity (4); the printout quotes them.
        static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        // Two base-36 digits number the markers: the first is Q00 and number 37 is Q11. They stay
        // distinct up to 1296 strings in one record; beyond that a repeated marker could be taken
        // for another member.
        std::string text = std::string("Q") + kDigits[(markers.size() / 36) % 36] + kDigits[markers.size() % 36];
        value.set(text.c_str());
        // The tag sits in the upper three bytes of the word, so shifting by 8 gives the 24-bit
        // form that isSecret compares.
        markers.push_back({text, isSecret(parent, tagWord >> 8)});
        return true;
    }
    using VexorTest::RecordingVisitor::visit;

private:
    template <typename T>
    static bool is(const Tdf& parent) {
        // Compares the exact dynamic type, so a record derived from T would not match.
        return typeid(parent) == typeid(T);
    }
    // The secrets the tables mark, per record: a tag is secret only in these.
    static bool isSecret(const Tdf& parent, uint32_t tag) {
        // The record has to be checked along with the tag, because tags are reused: 0xCEB979 is a
        // secret in one record and printable text in others. A new secret member needs an entry
        // here, otherwise the test demands that it be shown.
        switch (tag) {
        case 0xC21CF3:  // Password
            return is<LoginRequest>(parent) || is<ExpressLoginRequest>(parent) ||
                   is<CreateAccountParameters>(parent) || is<UpdateAccountRequest>(parent) ||
                   is<ConsoleAssociateAccountRequest>(parent);
        case 0xD2FAEE:  // Token
            return is<LoginRequest>(parent);
        case 0x875D28:  // AuthToken
            return is<SilentLoginRequest>(parent) || is<GetAuthTokenResponse>(parent);
        case 0xC23D2B:  // PCLoginToken
            return is<LoginResponse>(parent) || is<FullLoginResponse>(parent);
        case 0xAE5E40:  // SessionKey of SessionInfo
            return is<SessionInfo>(parent);
        case 0xCEB979:  // SessionKey of ValidateSessionKeyRequest; AuxiliaryText elsewhere
            return is<ValidateSessionKeyRequest>(parent);
        case 0xA2F9A6:  // HandoffToken
            return is<GetHandoffTokenResponse>(parent);
        // Everything not listed is expected to be readable in the dump.
        default:
            return false;
        }
    }
};

}  // namespace

// Walks all records of both registries, fills their strings with markers, dumps them through the
// connection's message log and looks for the markers. Records added to a registry are covered
// without any change here.
TEST_F(AuthenticationRecordsTest, NoSecretInPrintoutsOrMessageDumps) {
    Debug::SetLoggingHook(&captureAuthLog, nullptr);
    // A static switch like the log hook, so both are set back at the end to keep later tests free
    // of dumps.
    VexorConnection::setRecordDumps(true);
    uint32_t secrets = 0;
    for (auto registry : {&Registry::accountdefinesRecords, &Registry::authenticationRecords}) {
        uint32_t count = 0;
        // The call returns the table and writes its length into count, so it has to come before
        // the loop reads count.
        const TdfRecordInfo* infos = registry(count);
        for (uint32_t i = 0; i < count; ++i) {
            SCOPED_TRACE(infos[i].name);
            // Owned by this loop and released with destroyInGroup, which has to name the same
            // memory group.
            Tdf* record = infos[i].create(MEM_GROUP_FRAMEWORK_TEMP);
            MarkingVisitor marking;
            record->visit(marking, *record);
            gAuthLog.clear();
            VexorConnection::logMessage(false, false, "req", record, 1, 1, 40, 0);
            // A dump may arrive in several log calls, so the pieces are joined before searching.
            std::string dumped;
            for (const std::string& line : gAuthLog)
                dumped += line;
            for (const MarkingVisitor::Marker& marker : marking.markers) {
                // Searching with the quotes matches a whole printed string and not a chance piece
                // of other text. Both directions are checked: a dump that printed nothing would
                // hide the secrets but fail on the ordinary members.
                bool shown = dumped.find("\"" + marker.text + "\"") != std::string::npos;
                EXPECT_EQ(shown, !marker.secret)
                    << marker.text << (marker.secret ? " is a secret and must not be shown" : " must be shown") << "\n"
                    << dumped;
                secrets += marker.secret ? 1 : 0;
            }
            destroyInGroup(MEM_GROUP_FRAMEWORK_TEMP, record);
        }
    }
    VexorConnection::setRecordDumps(false);
    Debug::SetLoggingHook(&DefaultLogFunction, nullptr);
    // Guards against passing without having met a secret. isSecret knows 13 pairs of record and
    // member; a record nested in another, as SessionInfo is in FullLoginResponse, can be met
    // again, so the total may exceed that.
    EXPECT_GE(secrets, 14u) << "every secret of the tables was met";
}
