// The first byte picks a record of the redirector, util, user-session and
// authentication schemas; the rest is decoded into it with and without a string buffer,
// printed and copied both ways. Whatever decoded must encode to bytes that
// decode to the same encoding again. The same bytes then reach the
// user-sessions proxy as notification (first byte mod 6), whose handlers
// are the user manager's: the user cache takes what the notifications say.
#include "accountdefines.h"
#include "authentication.h"
#include "redirector.h"
#include "userdefines.h"
#include "userextendeddatatypes.h"
#include "usersessions.h"
#include "utiltypes.h"

#include "FuzzAllocator.h"
#include "VexorSDK/debug.h"
#include "VexorSDK/usermanager.h"
#include "VexorSDK/vexorhub.h"
#include "VexorSDK/shared/framework/protocol/heatdecoder.h"
#include "VexorSDK/shared/framework/protocol/heatencoder.h"
#include "VexorSDK/shared/framework/protocol/printencoder.h"
#include "VexorSDK/shared/framework/util/rawbuffer.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Registry {
    const Vexor::TdfRecordInfo* infos;
    uint32_t count;
};

std::vector<const Vexor::TdfRecordInfo*> allRecords() {
    std::vector<const Vexor::TdfRecordInfo*> all;
    const Vexor::TdfRecordInfo* (*const registries[])(uint32_t&) = {
        &Vexor::Registry::redirectorRecords, &Vexor::Registry::utiltypesRecords,
        &Vexor::Registry::userdefinesRecords, &Vexor::Registry::userextendeddatatypesRecords,
        &Vexor::Registry::accountdefinesRecords, &Vexor::Registry::authenticationRecords};
    for (auto registry : registries) {
        uint32_t count = 0;
        const Vexor::TdfRecordInfo* infos = registry(count);
        for (uint32_t i = 0; i < count; ++i)
            all.push_back(&infos[i]);
    }
    return all;
}

std::vector<uint8_t> encode(const Vexor::Tdf& record) {
    Vexor::RawBuffer buffer(256u);
    Vexor::HeatEncoder encoder;
    if (!encoder.encode(&buffer, &record))
        abort();
    return std::vector<uint8_t>(buffer.data(), buffer.tail());
}

bool decode(std::vector<uint8_t>& bytes, Vexor::Tdf& record, bool useStringBuffer) {
    Vexor::RawBuffer buffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    buffer.put(static_cast<uint32_t>(bytes.size()));
    Vexor::HeatDecoder decoder(nullptr, useStringBuffer, useStringBuffer ? static_cast<uint32_t>(bytes.size()) : 0);
    return decoder.decode(&buffer, &record);
}

void ignoreLine(const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 14)
        return 0;
    static vexorfuzz::MeasuringAllocator allocator;
    Vexor::Allocator::setAllocator(&allocator);
    Vexor::Debug::SetLoggingHook(nullptr, nullptr);  // the proxy's log lines would drown the fuzzer's
    static const std::vector<const Vexor::TdfRecordInfo*> records = allRecords();
    const Vexor::TdfRecordInfo& info = *records[data[0] % records.size()];
    const Vexor::MemoryGroupId group = Vexor::MEM_GROUP_FRAMEWORK_TEMP;
    for (bool useStringBuffer : {false, true}) {
        std::vector<uint8_t> payload(data + 1, data + size);
        Vexor::Tdf* record = info.create(group);
        if (record == nullptr)
            abort();
        if (decode(payload, *record, useStringBuffer)) {
            uint8_t block[1024];
            Vexor::RawBuffer printBuffer(block, sizeof(block));
            Vexor::PrintEncoder printer(&printBuffer, 1);
            printer.setLinePrinter(ignoreLine);
            printer.encode(&printBuffer, record);

            std::vector<uint8_t> first = encode(*record);
            for (bool onlyNeeded : {true, false}) {
                Vexor::Tdf* copy = record->clone(group, onlyNeeded);
                if (encode(*copy) != first)
                    abort();
                Vexor::destroyInGroup(group, copy);
            }
            Vexor::Tdf* again = info.create(group);
            std::vector<uint8_t> bytes = first;
            if (!decode(bytes, *again, false) || encode(*again) != first)
                abort();
            Vexor::destroyInGroup(group, again);
        }
        Vexor::destroyInGroup(group, record);
    }
    // A hub without connection for the user manager; the cache persists
    // across inputs, so it fills and evicts as a long session would.
    static Vexor::VexorHub hub(1);
    static Vexor::UserManager::UserManager users(&hub, Vexor::MEM_GROUP_FRAMEWORK);
    static Vexor::UserSessions sessions(nullptr);
    static const bool installed = [] {
        using Vexor::UserManager::UserManager;
        sessions.setUserSessionExtendedDataUpdateHandler(
            Vexor::UserSessions::UserSessionExtendedDataUpdateCb(&users, &UserManager::onExtendedDataUpdated));
        sessions.setUserAddedHandler(Vexor::UserSessions::UserAddedCb(&users, &UserManager::onUserAdded));
        sessions.setUserSessionUnsubscribedHandler(
            Vexor::UserSessions::UserSessionUnsubscribedCb(&users, &UserManager::onUserUnsubscribed));
        sessions.setUserSessionDisconnectedHandler(
            Vexor::UserSessions::UserSessionDisconnectedCb(&users, &UserManager::onUserSessionDisconnected));
        return true;
    }();
    (void)installed;
    sessions.handleNotification(static_cast<uint16_t>(data[0] % 6), data + 1, static_cast<uint32_t>(size - 1));
    return 0;
}
