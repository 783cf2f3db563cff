// The first byte picks a record of the redirector, util, user-session and
// authentication schemas; the rest is decoded into it with and without a string buffer,
// printed and copied both ways. Whatever decoded must encode to bytes that
// decode to the same encoding again. The same bytes then reach the
// user-sessions proxy as notification (first byte mod 6).
#include "accountdefines.h"
#include "authentication.h"
#include "redirector.h"
#include "userdefines.h"
#include "userextendeddatatypes.h"
#include "usersessions.h"
#include "utiltypes.h"

#include "RecordFuzzSupport.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!vexorfuzz::beginInput(size))
        return 0;
    static const std::vector<const Vexor::TdfRecordInfo*> records = vexorfuzz::recordsOf(
        {&Vexor::Registry::redirectorRecords, &Vexor::Registry::utiltypesRecords, &Vexor::Registry::userdefinesRecords,
         &Vexor::Registry::userextendeddatatypesRecords, &Vexor::Registry::accountdefinesRecords,
         &Vexor::Registry::authenticationRecords});
    vexorfuzz::roundTrip(*records[data[0] % records.size()], data + 1, size - 1);
    // Its handlers are empty: decoding, logging and dropping are what is exercised.
    static Vexor::UserSessions sessions(nullptr);
    sessions.handleNotification(static_cast<uint16_t>(data[0] % 6), data + 1, static_cast<uint32_t>(size - 1));
    return 0;
}
