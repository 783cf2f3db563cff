/*
 * Sends one HTTP request and turns its outcome into a response record for the controller. Both
 * request methods build a description and pass it to Send, which starts a connection with this
 * object as delegate. The connection then reports through OnResponse and OnData, which gather
 * content type and body, and ends in OnFinish or OnFail. Either ending copies the request's
 * identity into the record, drops the connection and moves the record to the controller.
 */
#include "QXMTX_Network.h"

#include <nlohmann/json.hpp>

#include "QXMTX_Controller.h"
#include "QXMTX_Util.h"
#include "QXStdC/UTF8.h"

namespace {

// Blank-only text gives an empty string. For "\r\n{}\n" first is 2 and last is 3, so two
// characters are kept.
std::string Trimmed(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return std::string();
    }
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

}  // namespace

bool QXMTX_Network::NetworkingURLPostRequest(const std::string& url, const std::string& body,
                                             const std::vector<std::pair<std::string, std::string>>& headers) {
    qxmtx::TUrlRequest request;
    request.url = qxmtx::EscapeUrlText(url);
    request.method = "POST";
    request.headers = headers;
    request.body = body;
    // Set even for an empty body, so the request still counts as one that carries a body.
    request.hasBody = true;
    qxmtx::DebugLog("Sending Request: POST %s (request id %d, %zu body bytes)",
                    qxmtx::UrlForLog(request.url).c_str(), requestId, body.size());
    return Send(request);
}

bool QXMTX_Network::NetworkingURLRequest(const std::string& url,
                                         const std::vector<std::pair<std::string, std::string>>& headers,
                                         const std::string& method) {
    mLastRequestURL = url;
    qxmtx::TUrlRequest request;
    request.url = qxmtx::EscapeUrlText(url);
    request.method = method.empty() ? "GET" : method;
    request.headers = headers;
    // A start of 100 and an end of 199 give "bytes=100-199", with both ends included. At start 0
    // no header is sent and the end index is ignored.
    if (startingByteIdx > 0) {
        request.headers.emplace_back("Range", "bytes=" + qxmtx::DecimalText(startingByteIdx) + "-" +
                                                  qxmtx::DecimalText(endingByteIdx));
    }
    qxmtx::DebugLog("Sending Request: %s %s (request id %d)", request.method.c_str(),
                    qxmtx::UrlForLog(request.url).c_str(), requestId);
    return Send(request);
}

// The controller is told before the connection starts, so it has counted the request even when
// this returns false.
bool QXMTX_Network::Send(const qxmtx::TUrlRequest& request) {
    mController.OnRequestStarted();
    mReceivedData.clear();
    mConnection = qxmtx::CUrlConnection::Start(request, this);
    return mConnection != nullptr;
}

// Destroying the connection ends the transfer. The request's ids and posted rows stay set.
void QXMTX_Network::CancelRequest() {
    mConnection.reset();
    mReceivedData.clear();
}

void QXMTX_Network::OnResponse(long status, const std::string& contentType) {
    qxmtx::DebugLog("Request ID: %d, Response MIME Type: %s", requestId, contentType.c_str());
    mController.bReceivedResponse = true;
    mReturnContentType = contentType;
    mHasContentType = !contentType.empty();
    // Body bytes gathered before this response are dropped, so the record holds only what follows
    // it.
    mReceivedData.clear();
}

void QXMTX_Network::OnData(const char* bytes, size_t size) { mReceivedData.append(bytes, size); }

// Copies the identity by value, so the record can outlive this object. The response, download and
// error fields keep their defaults for the caller to fill.
QXMTX_ResponseRecord QXMTX_Network::MakeRecord() const {
    QXMTX_ResponseRecord record;
    record.state = networkState;
    record.returnState = returnState;
    record.requestId = requestId;
    record.ownsId = ownsId;
    record.moduleId = moduleId;
    record.moduleState = moduleState;
    record.itemSellId = itemSellId;
    record.itemIdentifier = itemIdentifier;
    record.hasItemIdentifier = hasItemIdentifier;
    record.serial = serial;
    record.postedRows = postedRows;
    return record;
}

void QXMTX_Network::OnFinish(long status) {
    QXMTX_ResponseRecord record = MakeRecord();
    const bool success = status >= 200 && status < 300;
    // Only a 2xx answer in state 11 with a known type other than JSON is a download. Its bytes are
    // moved untrimmed, since blanks at either end may belong to the content.
    if (networkState == 11 && mHasContentType && mReturnContentType != "application/json" && success) {
        record.response = std::move(mReceivedData);
        record.hasResponse = true;
        record.download = true;
        noofAttempts = 0;
    } else {
        const std::string text = Trimmed(mReceivedData);
        // A failed status whose body is no JSON answer of the back end (a
        // proxy's error page) is a connection error, not a result of 0.
        if (!success && qxmtx::ParseJson(text).is_discarded()) {
            qxmtx::WarningLog("Warning!!!!!!Connection error. Please check network settings and server address.");
            record.error = true;
        } else if (QX::StdC::UTF8Validate(text.data(), text.size())) {
            // A failed status with a JSON body also arrives here and passes as an ordinary
            // response. Text that is not valid UTF-8 leaves both hasResponse and error false.
            record.response = text;
            record.hasResponse = true;
        }
    }
    mReceivedData.clear();
    QXMTX_Controller& controller = mController;
    mConnection.reset();  // may not touch members after the controller takes the record
    controller.OnResponseQueued(std::move(record));
}

void QXMTX_Network::OnFail(const std::string&) {
    qxmtx::WarningLog("Warning!!!!!!Connection error. Please check network settings and server address.");
    FailUnsent();
}

void QXMTX_Network::FailUnsent() {
    noofAttempts = 0;
    // No OnResponse may have come before a failure, so the flag is set here too.
    mController.bReceivedResponse = true;
    QXMTX_ResponseRecord record = MakeRecord();
    record.error = true;
    mReceivedData.clear();
    QXMTX_Controller& controller = mController;
    mConnection.reset();
    controller.OnResponseQueued(std::move(record));
}
