// Every state's answer handler on outside answers. The first byte picks the
// state; the rest is the answer text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "QXMTX_Controller.h"
#include "QXMTX_Globals.h"
#include "QXMTX_Main.h"
#include "QXMTX_UserInfo.h"
#include "FuzzMtxModule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = FuzzMtxStartModule();
    (void)started;
    if (size == 0) {
        return 0;
    }
    static const int32_t kStates[] = {1, 3, 4, 6, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20};
    const int32_t state = kStates[data[0] % (sizeof kStates / sizeof kStates[0])];
    const std::string answer(reinterpret_cast<const char*>(data + 1), size - 1);
    QXMTX_Controller& controller = *qxmtx::gMtx.controller;
    controller.iReturnState = (data[0] >> 4) & 1 ? 16 : 0;
    qxmtx::NetworkHandler_CallBack(state, answer, 1, 0x10000, 0, nullptr);
    qxmtx::NetworkHandler_DownloadCallBack(state, answer, 1, 0, 0, nullptr);
    qxmtx::NetworkHandler_ErrorCallBack(state, 1, 0, 0);
    // Keep the state small between inputs.
    controller.requestsQ.clear();
    controller.networkRequests.clear();
    qxmtx::CheckMTXUserInfo().m_Messages.clear();
    qxmtx::CheckMTXUserInfo().m_ExcludedMessageIds.clear();
    return 0;
}
