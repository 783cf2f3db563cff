// Server bytes through the rooms API of a started hub (no connection), on a
// replica seeded with view 1, category 2 (room 5 joined with members 4242
// and 8, room 6 not joined) and pseudo category 3 with its placeholder.
// Each input is a run of at most 32 chunks [kind, length (2 bytes,
// little-endian), payload]: kinds 0 to 15 are the sixteen rooms
// notifications (10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 50, 51, 52, 60, 70,
// 80) as the proxy decodes them; kind 16 answers a waiting join (command 20)
// and kind 17 a waiting create (102) as the connection answers a reply frame
// (the first payload byte odd: an error reply; the rest the record), each
// asked again once answered. Then the hub shuts down; every block must come
// back.
#include "VexorSDK/componentmanager.h"
#include "VexorSDK/rooms/roomsapi.h"
#include "VexorSDK/vexorhub.h"
#include "roomscomponent.h"

#include "FuzzHub.h"
#include "RecordFuzzSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace Vexor::Rooms;

const Vexor::MemoryGroupId kTemp = Vexor::MEM_GROUP_FRAMEWORK_TEMP;
const uint16_t kNotifications[16] = {10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 50, 51, 52, 60, 70, 80};

struct Waiting {
    void joined(Vexor::VexorError, Vexor::JobId, uint32_t) {}
    void created(Vexor::VexorError, Vexor::JobId, uint32_t, uint32_t) {}
    void pseudo(const RoomCategory*, char* buffer, uint32_t size) { std::snprintf(buffer, size, "blue"); }
    Vexor::JobId join, create;
};

void Seed(RoomsAPI& api) {
    RoomViewData view(kTemp);
    view.setViewId(1);
    api.onRoomViewAddedNotification(&view);
    for (uint32_t id : {2u, 3u}) {
        RoomCategoryData category(kTemp);
        category.setCategoryId(id);
        category.setViewId(1);
        if (id == 3)
            category.getFlags().setPseudo();
        api.onRoomCategoryAddedNotification(&category);
    }
    JoinRoomResponse reply(kTemp);
    reply.getViewData().setViewId(1);
    reply.getCategoryData().setCategoryId(2);
    reply.getCategoryData().setViewId(1);
    reply.getRoomData().setRoomId(5);
    reply.getRoomData().setCategoryId(2);
    reply.getMemberData().setRoomId(5);
    reply.getMemberData().setVexorId(4242);
    api.joinRoomDone(&reply, Vexor::ERR_OK, Vexor::JobId(), RoomsAPI::JoinRoomCb());
    RoomMemberData member(kTemp);
    member.setRoomId(5);
    member.setVexorId(8);
    api.onRoomMemberJoinedNotification(&member);
    RoomData room(kTemp);
    room.setRoomId(6);
    room.setCategoryId(2);
    api.onRoomAddedNotification(&room);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 14))
        return 0;
    static vexorfuzz::MeasuringAllocator allocator;
    allocator.mMaxBlock = 1u << 20;
    vexorfuzz::installOfflineNetwork();
    int64_t liveBefore = allocator.mLive;
    {
        Vexor::VexorHub::InitParameters params;
        for (char* field : {params.ClientName, params.ClientVersion, params.ClientSkuId, params.ServiceName})
            std::strcpy(field, "fuzz");
        params.EnableQos = false;
        Vexor::VexorHub* hub = nullptr;
        if (Vexor::VexorHub::initialize(&hub, params, &allocator, &vexorfuzz::Quiet, nullptr) != Vexor::ERR_OK)
            abort();
        RoomsAPI::createAPI(hub, nullptr);
        RoomsAPI* api = static_cast<RoomsAPI*>(hub->getAPI(RoomsAPI::API_ID));
        Vexor::Component* proxy = hub->getComponentManager(0)->getRoomsComponent();
        if (api == nullptr || proxy == nullptr)
            abort();
        Waiting waiting;
        api->setPseudoValFunctor(RoomsAPI::PseudoValueFunctor(&waiting, &Waiting::pseudo));
        Seed(*api);
        auto askJoin = [&] {
            waiting.join = api->joinRoom(6, 2, "", 0, RoomsAPI::JoinRoomCb(&waiting, &Waiting::joined));
        };
        auto askCreate = [&] {
            waiting.create =
                api->createRoom(2, "made", "", nullptr, nullptr, RoomsAPI::CreateRoomCb(&waiting, &Waiting::created));
        };
        askJoin();
        askCreate();

        size_t at = 0;
        for (int chunk = 0; chunk < 32 && at + 3 <= size; ++chunk) {
            uint8_t kind = data[at] % 18;
            size_t length = data[at + 1] | (size_t(data[at + 2]) << 8);
            at += 3;
            length = length < size - at ? length : size - at;
            std::vector<uint8_t> payload(data + at, data + at + length);
            at += length;
            if (kind < 16) {
                proxy->handleNotification(kNotifications[kind], payload.data(), static_cast<uint32_t>(payload.size()));
            } else if (kind == 16) {
                vexorfuzz::Reply(hub, waiting.join, payload);
                askJoin();
            } else {
                vexorfuzz::Reply(hub, waiting.create, payload);
                askCreate();
            }
        }
        Vexor::VexorHub::shutdown(hub);
    }
    if (allocator.mLive != liveBefore)
        abort();
    return 0;
}
