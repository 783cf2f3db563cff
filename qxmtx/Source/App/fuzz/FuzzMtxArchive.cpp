// The user-record archive and the record archives read from outside bytes:
// a record read back writes an archive that reads to the same archive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "QXMTX_Records.h"
#include "QXMTX_UserInfo.h"
#include "QXMTX_Util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (auto record = QXMTX_UserInfo::FromArchiveText(text)) {
        const std::string again = record->ArchiveText();
        auto copy = QXMTX_UserInfo::FromArchiveText(again);
        if (!copy || copy->ArchiveText() != again) {
            std::abort();
        }
    }
    const nlohmann::json value = qxmtx::ParseJson(text);
    if (!value.is_discarded()) {
        QXMTX_Banner::Decode(value);
        QXMTX_Ticker::Decode(value);
        QXMTX_Message::Decode(value);
    }
    return 0;
}
