// One HTTP request of the module on a URL connection. When the connection
// ends it hands exactly one response record to the controller, which handles
// it at a later tick; a cancelled request hands none.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "QXMTX_UrlConnection.h"

class QXMTX_Controller;

struct QXMTX_ResponseRecord {
    int32_t state = 0;
    int32_t returnState = 0;
    int32_t requestId = 0;
    bool ownsId = false;
    int32_t moduleId = 0;
    int32_t moduleState = 0;
    int32_t itemSellId = 0;
    std::string response;
    bool hasResponse = false;
    bool download = false;
    bool error = false;
    std::string itemIdentifier;
    bool hasItemIdentifier = false;
    uint64_t serial = 0;  // the network object that made it; 0 for none
    std::vector<int64_t> postedRows;
};

class QXMTX_Network : public qxmtx::IUrlConnectionDelegate {
public:
    int32_t startingByteIdx = 0;
    int32_t endingByteIdx = 0;
    bool resumingDownload = false;
    int32_t noofAttempts = 0;
    int32_t networkState = 0;
    int32_t returnState = 0;
    int32_t requestId = 0;
    bool ownsId = false;
    int32_t itemSellId = 0;
    int32_t moduleId = 0;
    int32_t moduleState = 0;
    std::string itemIdentifier;
    bool hasItemIdentifier = false;
    uint64_t serial = 0;
    std::vector<int64_t> postedRows;

    explicit QXMTX_Network(QXMTX_Controller& controller) : mController(controller) {}

    bool NetworkingURLPostRequest(const std::string& url, const std::string& body,
                                  const std::vector<std::pair<std::string, std::string>>& headers);
    bool NetworkingURLRequest(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
                              const std::string& method);
    // Stops the connection; no response record follows.
    void CancelRequest();
    bool Active() const { return mConnection != nullptr; }

    void OnResponse(long status, const std::string& contentType) override;
    void OnData(const char* bytes, size_t size) override;
    void OnFinish(long status) override;
    void OnFail(const std::string& reason) override;
    // As OnFail, without the connection error's warning: the request was
    // never sent since no service is configured.
    void FailUnsent();

private:
    bool Send(const qxmtx::TUrlRequest& request);
    QXMTX_ResponseRecord MakeRecord() const;

    QXMTX_Controller& mController;
    std::unique_ptr<qxmtx::CUrlConnection> mConnection;
    std::string mReceivedData;
    std::string mReturnContentType;
    bool mHasContentType = false;
    std::string mLastRequestURL;
};
