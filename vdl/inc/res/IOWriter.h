// Writes 'CTX3' context blocks (see IOReader.h for the layout). The entry
// table holds the context's identifiers first, then the parts of file ids and
// the function names that are not among them, in order of first need.
#pragma once

#include <cstdint>

#include "krt/strings/HashString.h"

namespace vdl {
namespace krt {
class IOutputStream;
}
namespace res {

class CResContext;

struct IOWriter {
    using TStr = krt::HashString<krt::CHStrMgrNS>;

    // False for a null context, an identifier longer than 1023 bytes or a short write.
    bool SaveContext(const CResContext* context);
    // One entry (check word, length, lower-cased text, zero byte); its size
    // (9 + L), 0 on a short write or a text longer than 1023 bytes.
    uint32_t SaveID(const TStr& id);

    bool WriteBytes(const void* data, uint32_t length);
    bool WriteWord(uint32_t word);

    krt::IOutputStream* mStream;
};

}  // namespace res
}  // namespace vdl
