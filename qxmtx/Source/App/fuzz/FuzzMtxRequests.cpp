// Request building from outside texts (languages, owners, categories, asset
// identifiers, push tokens): every URL built stays one line without blanks,
// and every header is free of line breaks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "QXMTX_Controller.h"
#include "QXMTX_Globals.h"
#include "QXMTX_Main.h"
#include "QXMTX_UserInfo.h"
#include "FuzzMtxModule.h"

namespace {
// Sets a user id and a hardware id before the first input, so the requests are built with known
// ids.
bool StartModule() {
    FuzzMtxStartModule();
    qxmtx::CheckMTXUserInfo().m_iQXUID = 5;
    qxmtx::CheckMTXUserInfo().m_iHWID = 7;
    return true;
}

// Cuts the input at zero bytes and fills up to four parts, because the caller reads parts 0 to 3:
// a, zero, b gives a, b and two empty texts. No part contains a zero byte, so c_str() passes each
// one whole.
std::vector<std::string> SplitAtNul(const uint8_t* data, size_t size) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            parts.emplace_back();
        } else {
            parts.back() += static_cast<char>(data[i]);
        }
    }
    while (parts.size() < 4) {
        parts.emplace_back();
    }
    return parts;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A static initialiser runs once per process, so all inputs share one module.
    static const bool started = StartModule();
    (void)started;
    const std::vector<std::string> parts = SplitAtNul(data, size);
    MTX_GetBanner(parts[0].c_str(), 1);
    MTX_GetUserFeeds(parts[1].c_str(), parts[2].c_str(), true, parts[0].c_str(), 1, 2, nullptr);
    MTX_DownloadGameAsset(parts[3].c_str());
    MTX_RegisterDeviceToken(reinterpret_cast<const uint8_t*>(parts[3].data()), parts[3].size(), parts[0].c_str());
    MTX_GetMessage(parts[2].c_str(), 3, false);
    QXMTX_Controller& controller = *qxmtx::gMtx.controller;
    for (const QXMTX_RequestRecord& record : controller.requestsQ) {
        for (unsigned char c : record.url) {
            if (c <= 0x20 || c >= 0x7F) {
                std::abort();
            }
        }
        for (const auto& header : record.requestHeaders) {
            if (header.second.find_first_of("\r\n") != std::string::npos) {
                std::abort();
            }
        }
    }
    // Without clearing, the queue would grow from input to input and old requests would be checked
    // again.
    controller.requestsQ.clear();
    controller.networkRequests.clear();
    return 0;
}
