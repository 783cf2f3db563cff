// The first byte picks a record of the playgroups (6), messaging (15) and
// rooms (21) components; the rest is decoded into it, printed, copied both
// ways and encoded again (RecordFuzzSupport.h). The same bytes then reach the
// picked component's proxy as one of its notification ids or an unknown one.
#include "messagingcomponent.h"
#include "messagingtypes.h"
#include "playgroups.h"
#include "playgroupscomponent.h"
#include "rooms.h"
#include "roomscomponent.h"

#include "RecordFuzzSupport.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!vexorfuzz::beginInput(size))
        return 0;
    static const std::vector<const Vexor::TdfRecordInfo*> records =
        vexorfuzz::recordsOf({&Vexor::Registry::messagingtypesRecords, &Vexor::Registry::playgroupsRecords,
                              &Vexor::Registry::roomsRecords});
    vexorfuzz::roundTrip(*records[data[0] % records.size()], data + 1, size - 1);

    // Their handlers are empty: decoding, logging and dropping are what is exercised.
    static Vexor::Messaging::MessagingComponent messaging(nullptr);
    static Vexor::Playgroups::PlaygroupsComponent playgroups(nullptr);
    static Vexor::Rooms::RoomsComponent rooms(nullptr);
    static const uint16_t kPlaygroupIds[] = {50, 51, 52, 53, 54, 75, 79, 80, 85, 86, 55};
    static const uint16_t kRoomIds[] = {10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 50, 51, 52, 60, 70, 80, 13};
    const uint32_t length = static_cast<uint32_t>(size - 1);
    switch (data[0] % 3) {
    case 0:
        messaging.handleNotification(static_cast<uint16_t>(1 + (data[0] & 8) / 8), data + 1, length);
        break;
    case 1:
        playgroups.handleNotification(kPlaygroupIds[data[0] % 11], data + 1, length);
        break;
    default:
        rooms.handleNotification(kRoomIds[data[0] % 17], data + 1, length);
        break;
    }
    return 0;
}
