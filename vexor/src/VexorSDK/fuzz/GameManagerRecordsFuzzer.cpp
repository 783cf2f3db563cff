// The first byte picks a record of the game-manager schema; the rest is
// decoded into it with and without a string buffer, printed, copied both
// ways and encoded again. Whatever decoded must encode to bytes that decode
// to the same encoding again, and every copy must encode alike.
#include "gamemanager.h"

#include "RecordFuzzSupport.h"

#include <cstdint>
#include <vector>

// Dropped list entries are logged; beginInput silences the log.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!vexorfuzz::beginInput(size))
        return 0;
    static const std::vector<const Vexor::TdfRecordInfo*> records =
        vexorfuzz::recordsOf({&Vexor::Registry::gamemanagerRecords});
    vexorfuzz::roundTrip(*records[data[0] % records.size()], data + 1, size - 1);
    return 0;
}
