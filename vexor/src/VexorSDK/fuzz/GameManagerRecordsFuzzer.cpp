// The first byte picks a record of the game-manager schemas; the rest is
// decoded into it with and without a string buffer, printed, copied both
// ways and encoded again. Whatever decoded must encode to bytes that decode
// to the same encoding again, and every copy must encode alike. Bytes below
// 0xC0 pick a session record as they always did; 0xC0 and above pick the
// matchmaking, rule and game-browser records.
#include "customrules.h"
#include "gamebrowser.h"
#include "gamemanager.h"
#include "legacyrules.h"
#include "matchmaker.h"

#include "RecordFuzzSupport.h"

#include <cstdint>
#include <vector>

// Dropped list entries are logged; beginInput silences the log.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!vexorfuzz::beginInput(size))
        return 0;
    static const std::vector<const Vexor::TdfRecordInfo*> sessions =
        vexorfuzz::recordsOf({&Vexor::Registry::gamemanagerRecords});
    static const std::vector<const Vexor::TdfRecordInfo*> browsing =
        vexorfuzz::recordsOf({&Vexor::Registry::legacyrulesRecords, &Vexor::Registry::customrulesRecords,
                              &Vexor::Registry::matchmakerRecords, &Vexor::Registry::gamebrowserRecords});
    const uint8_t pick = data[0];
    const Vexor::TdfRecordInfo& record =
        pick < 0xC0 ? *sessions[pick % sessions.size()] : *browsing[(pick - 0xC0) % browsing.size()];
    vexorfuzz::roundTrip(record, data + 1, size - 1);
    return 0;
}
