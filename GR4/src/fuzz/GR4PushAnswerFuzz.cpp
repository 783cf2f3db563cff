// Arbitrary back-end answers to an invitation: the reader must return one of
// its rows, RESULT_OK only with "Inivitation Sent", and never throw.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "online/community/PushNotification.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > vdl::GR4::PushNotification::MAX_ANSWER_BYTES)
        return 0;
    const vdl::GR4::TPushAnswer answer =
        vdl::GR4::ReadPushAnswer(std::string(reinterpret_cast<const char*>(data), size));
    static const char* const kTexts[] = {"Inivitation Sent", "Error, user not found", "User hasn't played the App yet",
                                         "Invalid uid", "User not found", "Error sending invitation"};
    bool known = false;
    for (const char* text : kTexts)
        known = known || (answer.text != nullptr && std::strcmp(answer.text, text) == 0);
    const bool ok = answer.result == vdl::GR4::IPushNotificationListener::RESULT_OK;
    if (!known || ok != (std::strcmp(answer.text, kTexts[0]) == 0))
        std::abort();
    return 0;
}
