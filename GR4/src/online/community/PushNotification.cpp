/*
 * Posts JSON bodies to two endpoints and turns what comes back into listener calls. setSolvaneURLs
 * has to run first, since both endpoints start out empty. A send fills a TRequest and opens its
 * connection; the connection's callbacks gather the answer there, and OnRequestEnded closes the
 * connection and queues a TReport if it was an invitation. Update drives the connections and then
 * empties the queue, so a listener is called from Update and not from inside a send or a
 * connection callback. What an answer means is decided by its result code alone, not by the HTTP
 * status.
 */
#include "online/community/PushNotification.h"

#include "telemetry/Telemetry.h"
#include "QXMTX_Main.h"
#include "QXMTX_UrlConnection.h"
#include "QXMTX_Util.h"
#include "online/client/LoginAndAccountCreation.h"
#include "online/client/BundleSettings.h"
#include "online/community/VexorController.h"
#include "krt/strings/CMD5.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>

namespace vdl {
namespace GR4 {

int32_t gInvitationGameId = 0;
char gInvitationInviter[64] = {};

namespace {

constexpr int32_t kEventInvitationSent = 50011;
const char* const kSendError = "Error sending invitation";
// Deeper nesting than this is no answer of the back end's.
constexpr size_t kMaxAnswerDepth = 64;

struct TResultRow {
    int64_t code;
    IPushNotificationListener::EResult result;
    const char* text;
};
// Only code 0 is a success. A code without a row, say -7, ends as kSendError in ReadPushAnswer.
const TResultRow kResultRows[] = {
    {0, IPushNotificationListener::RESULT_OK, "Inivitation Sent"},
    {-51001, IPushNotificationListener::RESULT_ERROR, "Error, user not found"},
    {-51005, IPushNotificationListener::RESULT_ERROR, "User hasn't played the App yet"},
    {-3000, IPushNotificationListener::RESULT_ERROR, "Invalid uid"},
    {-4, IPushNotificationListener::RESULT_ERROR, "User not found"},
};

// Finds the top-level "resultCode" without building a document; stops at the
// first syntax error or at a nesting deeper than kMaxAnswerDepth.
class CAnswerReader : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return Value(false, 0); }
    bool boolean(bool) override { return Value(false, 0); }
    bool number_integer(number_integer_t value) override { return Value(true, value); }
    // The parser reports non-negative integers here and negative ones to number_integer, so a
    // plain 0 arrives by this path. A value above INT64_MAX does not fit mCode and is noted as a
    // non-integer instead of wrapping to a negative code.
    bool number_unsigned(number_unsigned_t value) override {
        const bool fits = value <= static_cast<number_unsigned_t>(INT64_MAX);
        return Value(fits, fits ? static_cast<int64_t>(value) : 0);
    }
    bool number_float(number_float_t, const string_t&) override { return Value(false, 0); }
    bool string(string_t&) override { return Value(false, 0); }
    bool binary(binary_t&) override { return Value(false, 0); }
    // The outermost object is the one value allowed at depth 0. A nested one is itself the value
    // of the key before it, so it passes through Value before the depth grows. The 64th level is
    // still accepted; the 65th ends the parse.
    bool start_object(std::size_t) override {
        if (mDepth == 0)
            mTopIsObject = true;
        else if (!Value(false, 0))
            return false;
        return ++mDepth <= kMaxAnswerDepth;
    }
    bool end_object() override {
        --mDepth;
        return true;
    }
    bool start_array(std::size_t) override {
        if (mDepth == 0 || !Value(false, 0))
            return false;
        return ++mDepth <= kMaxAnswerDepth;
    }
    bool end_array() override {
        --mDepth;
        return true;
    }
    // Keys count at depth 1 only: in {"data":{"resultCode":0}} the inner key is passed over and no
    // code is found.
    bool key(string_t& name) override {
        if (mDepth == 1)
            mKeyIsCode = name == "resultCode";
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    // One "resultCode", an integer: its value.
    bool Code(int64_t& code) const {
        // A count of exactly one rejects an answer without the key as well as one that repeats it,
        // where the last value would otherwise win. For {"resultCode":-4} the count is 1 and code
        // becomes -4.
        code = mCode;
        return mTopIsObject && mCodeCount == 1 && mCodeIsInteger;
    }

private:
    // A value at the top only ends the reading (no object); in the object
    // the one after "resultCode" is noted.
    bool Value(bool integer, int64_t value) {
        if (mDepth == 0)
            return false;
        if (mDepth == 1 && mKeyIsCode) {
            ++mCodeCount;
            mCodeIsInteger = integer;
            mCode = value;
        }
        mKeyIsCode = false;
        return true;
    }

    size_t mDepth = 0;
    bool mTopIsObject = false;
    bool mKeyIsCode = false;
    int mCodeCount = 0;
    bool mCodeIsInteger = false;
    int64_t mCode = 0;
};

// Server text in a log line: control bytes shown as '?', so an answer cannot
// forge log lines.
std::string Printable(const std::string& text) {
    std::string shown = text;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return shown;
}

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

// sax_parse returns false for malformed text, for text after the object and when the reader stops
// it; these cases and an unknown code all reach the last line. For {"resultCode":-51001} the
// second row matches and gives "Error, user not found".
TPushAnswer ReadPushAnswer(const std::string& answer) {
    CAnswerReader reader;
    int64_t code = 0;
    if (nlohmann::json::sax_parse(answer.begin(), answer.end(), &reader) && reader.Code(code))
        for (const TResultRow& row : kResultRows)
            if (row.code == code)
                return {row.result, row.text};
    return {IPushNotificationListener::RESULT_ERROR, kSendError};
}

// The state of one request and the delegate of its connection. PushNotification keeps two of these
// for its whole life and reuses them; a non-null mConnection is what marks one as in flight.
struct PushNotification::TRequest : qxmtx::IUrlConnectionDelegate {
    TRequest(PushNotification& owner, const char* name) : mOwner(owner), mName(name) {}

    void OnResponse(long status, const std::string&) override {
        VexorController::logOutput("Response Code: %d", static_cast<int>(status));
        mAnswer.clear();
        mOverflow = false;
    }
    void OnData(const char* bytes, size_t size) override {
        VexorController::logOutput("Connection didReceiveData");
        // mAnswer never grows past MAX_ANSWER_BYTES, so the subtraction cannot wrap. With 65000
        // bytes held and 1000 arriving, room is 536: that many are kept for the log, and mOverflow
        // makes OnRequestEnded treat the answer as missing.
        const size_t room = MAX_ANSWER_BYTES - mAnswer.size();
        if (size > room) {
            mOverflow = true;
            size = room;
        }
        mAnswer.append(bytes, size);
    }
    void OnFinish(long) override { mOwner.OnRequestEnded(*this, true); }
    void OnFail(const std::string& reason) override {
        VexorController::logOutput("%s: connection failed: %s", mName, reason.c_str());
        mOwner.OnRequestEnded(*this, false);
    }

    PushNotification& mOwner;
    const char* mName;
    std::unique_ptr<qxmtx::CUrlConnection> mConnection;
    std::string mAnswer;
    bool mOverflow = false;
    // Copied from the owner when an invitation is posted, so a later change of the owner's
    // mListener does not redirect this result. It stays null for the registration.
    IPushNotificationListener* mListener = nullptr;
};

// An invitation's outcome waiting for Update. It holds its own copy of the answer because the
// request's buffer is cleared as soon as the request ends.
struct PushNotification::TReport {
    IPushNotificationListener* listener;
    bool answered;  // false: the invitation never got an answer
    std::string answer;
};

PushNotification::PushNotification()
    : mRegistration(new TRequest(*this, "registerKernovaId")),
      mInvitation(new TRequest(*this, "sendPushNotificationTemplate")) {}

PushNotification::~PushNotification() { DropRequests(); }

void PushNotification::DropRequests() {
    mRegistration->mConnection.reset();
    mInvitation->mConnection.reset();
    mReports.clear();
}

int32_t PushNotification::requestState() const { return mInvitation->mConnection != nullptr ? 1 : 0; }

int32_t PushNotification::action() const { return requestState() != 0 || !mReports.empty() ? 1 : 0; }

bool PushNotification::registrationInFlight() const { return mRegistration->mConnection != nullptr; }

void PushNotification::setSolvaneURLs() {
    const char* environment = VexorEnvironment();
    if (environment == nullptr || *environment == 0) {
        VexorController::logOutput(
            "WARNING: ServerEnvironment is not specified in the info.plist file. SDK is connecting to live server.");
        environment = "live";
    }
    const char* store;
    const char* send;
    // The names are matched exactly; any other name, like a missing one, selects the live
    // endpoints.
    if (std::strcmp(environment, "dev") == 0) {
        store = VexorKernovaIdURL_dev();
        send = VexorSendPushNotificationURL_dev();
    } else if (std::strcmp(environment, "int") == 0) {
        store = VexorKernovaIdURL_int();
        send = VexorSendPushNotificationURL_int();
    } else if (std::strcmp(environment, "stage") == 0) {
        store = VexorKernovaIdURL_stage();
        send = VexorSendPushNotificationURL_stage();
    } else {
        store = VexorKernovaIdURL_live();
        send = VexorSendPushNotificationURL_live();
    }
    // A missing key leaves the endpoint empty: its requests fail at once.
    mStoreKernovaIdURL = OrEmpty(store);
    mSendPushNotificationTemplateURL = OrEmpty(send);
    // Logged without query or user information, which may hold a key.
    VexorController::logOutput("Using %s Solvane environment, URLs are:\n%s\n%s", environment,
                               qxmtx::UrlForLog(mStoreKernovaIdURL).c_str(),
                               qxmtx::UrlForLog(mSendPushNotificationTemplateURL).c_str());
}

void PushNotification::registerKernovaId() {
    SampleUser* user = VexorController::getLoggedInUser();
    if (user == nullptr || user->mKernovaId == nullptr) {
        VexorController::logOutput("registerKernovaId: no player is signed in");
        return;
    }
    VexorController::logOutput("String Value: %s", user->mKernovaId);
    VexorController::logOutput(">>> registerKernovaId <<<");
    nlohmann::json body = nlohmann::json::object();
    body["myQXMUserID"] = GetQXMobileUId();
    body["myKernovaID"] = user->mKernovaId;
    if (!NetworkingURLPostRequest(*mRegistration, mStoreKernovaIdURL, qxmtx::DumpJson(body)))
        VexorController::logOutput("registerKernovaId: the request cannot start");
}

void PushNotification::sendPushNotificationTemplate() {
    // Unlike a registration, an invitation in flight is not replaced. The refusal is queued and
    // not reported here, so the listener is not called back from inside its own send.
    if (mInvitation->mConnection != nullptr) {
        VexorController::logOutput("sendPushNotificationTemplate: dropped, an invitation is in flight");
        mReports.push_back({mListener, false, std::string()});
        return;
    }
    VexorController::logOutput("String Value: %s", targetKernovaId.c_str());
    VexorController::logOutput(">>> sendPushNotificationTemplate <<<");
    const std::string sellId = std::to_string(GetSellId());
    const std::string mobileId = GetQXMobileUId();
    // 96 bytes hold the longest value: 11 characters of number, a tab, 63 of name and the
    // terminator, 76 in all. The precision bounds the read of the name even when the array has no
    // terminator. Game 1234 from Ann gives 1234, a tab and Ann.
    char customValue[96];
    std::snprintf(customValue, sizeof customValue, "%d\t%.*s", static_cast<int>(gInvitationGameId),
                  static_cast<int>(strnlen(gInvitationInviter, sizeof gInvitationInviter - 1)), gInvitationInviter);
    nlohmann::json body = nlohmann::json::object();
    body["uid"] = mobileId;
    body["sellId"] = sellId;
    body["language"] = "en";
    body["templateId"] = "1";
    body["targetUserId"] = targetKernovaId;
    body["targetUserNamespace"] = "KernovaID";
    // The digest runs over the three texts joined in this order without separators, the same
    // values as in the body: 12, 345 and 678 are hashed as 12345678.
    body["verificationCode"] = md5(sellId + mobileId + targetKernovaId);
    // A braced list of pairs that each begin with a string becomes a JSON object, so this is one
    // object with the members name and value, not an array.
    body["customMessages"] = {{"name", "gameId"}, {"value", customValue}};
    mInvitation->mListener = mListener;
    if (!NetworkingURLPostRequest(*mInvitation, mSendPushNotificationTemplateURL, qxmtx::DumpJson(body))) {
        VexorController::logOutput("sendPushNotificationTemplate: the request cannot start");
        mReports.push_back({mListener, false, std::string()});
    }
    LogQXServer(kEventInvitationSent, 0, nullptr, 0, nullptr);
}

void PushNotification::Update() {
    qxmtx::urlconnections::Perform();
    if (mReports.empty())
        return;
    // A listener may send the next invitation: its outcome waits for the next frame.
    std::vector<TReport> reports;
    // The swap also keeps the loop valid: a listener that sends again can push to mReports, which
    // might reallocate the vector while it is being walked.
    reports.swap(mReports);
    for (const TReport& report : reports) {
        TPushAnswer outcome = {IPushNotificationListener::RESULT_ERROR, kSendError};
        if (report.answered) {
            VexorController::logOutput("Result!: %s", Printable(report.answer).c_str());
            outcome = ReadPushAnswer(report.answer);
        }
        if (report.listener != nullptr)
            report.listener->OnPushNotificationResult(outcome.result, outcome.text);
    }
}

std::string PushNotification::md5(const std::string& text) {
    krt::CMD5 digest;
    digest.AddData(text.data(), static_cast<unsigned>(text.size()));
    uint8_t bytes[16];
    digest.GetHash(bytes);
    // Each snprintf writes two digits and a terminator that the next one overwrites; the last
    // terminator lands in hex[32], hence 33 bytes.
    char hex[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02X", bytes[i]);
    return std::string(hex, 32);
}

bool PushNotification::NetworkingURLPostRequest(TRequest& request, const std::string& url, const std::string& body) {
    // The old connection goes before the buffer is cleared, so nothing from a replaced request can
    // be added to the new answer.
    request.mConnection.reset();
    request.mAnswer.clear();
    request.mOverflow = false;
    qxmtx::TUrlRequest post;
    post.url = qxmtx::EscapeUrlText(url);
    VexorController::logOutput("Before Connection URL is: %s", qxmtx::UrlForLog(post.url).c_str());
    VexorController::logOutput("Posting Data: %s", body.c_str());
    post.method = "POST";
    post.headers.emplace_back("Content-Type", "application/json");
    post.body = body;
    post.hasBody = true;
    post.timeoutSeconds = TIMEOUT_SECONDS;
    request.mConnection = qxmtx::CUrlConnection::Start(post, &request);
    return request.mConnection != nullptr;
}

void PushNotification::OnRequestEnded(TRequest& request, bool finished) {
    // A cut-off answer is not judged: with mOverflow set, the invitation is reported as one that
    // got no answer.
    const bool answered = finished && !request.mOverflow;
    if (finished)
        VexorController::logOutput("Result: %s", Printable(request.mAnswer).c_str());
    // Called from inside the connection's report; nothing of it is used after.
    request.mConnection.reset();
    // The connection is already gone here, so by the time Update calls the listener the next
    // invitation can be posted.
    if (&request == mInvitation.get())
        mReports.push_back({request.mListener, answered, answered ? request.mAnswer : std::string()});
    request.mAnswer.clear();
}

PushNotification& ThePushNotification() {
    static PushNotification* sPushNotification = new PushNotification;
    return *sPushNotification;
}

void InitPushNotifications() { ThePushNotification().setSolvaneURLs(); }

void UpdatePushNotification() { ThePushNotification().Update(); }

void RegisterKernovaId() { ThePushNotification().registerKernovaId(); }

void SendPushNotification(const char* targetKernovaId, IPushNotificationListener* listener) {
    PushNotification& push = ThePushNotification();
    push.mListener = listener;
    push.targetKernovaId = OrEmpty(targetKernovaId);
    push.sendPushNotificationTemplate();
}

void DropPushNotifications() { ThePushNotification().DropRequests(); }

}  // namespace GR4
}  // namespace vdl
