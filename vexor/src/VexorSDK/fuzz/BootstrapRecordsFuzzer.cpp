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

#include "RecordFuzzSupport.h"
#include "VexorSDK/usermanager.h"
#include "VexorSDK/vexorhub.h"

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
