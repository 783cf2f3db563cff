// Server bytes through the playgroup API of a started hub (no connection)
// with the recording network adapter, on playgroups seeded from the fake
// service's own answers: 1 a joined voice playgroup the local user (4242)
// hosts, 2 a joined plain one with member 8, 3 one still joining (its join
// notification never came). Each input is a run of at most 32 chunks [kind,
// length (2 bytes, little-endian), payload]: kinds 0 to 8 are the nine
// playgroup notifications (50, 51, 52, 53, 54, 75, 79, 80, 85) as the proxy
// decodes them; kinds 9, 10 and 11 answer a waiting create (command 1), join
// (3) and lookup of a user in playgroups 1 and 2 (10) as the connection
// answers a reply frame (the first payload byte odd: an error reply; the rest
// the record), each asked again once answered. After every chunk each playgroup's members must agree with its
// local member and leader; then the hub shuts down and every block must come
// back.
#include "VexorSDK/componentmanager.h"
#include "VexorSDK/playgroups/playgroupapi.h"
#include "VexorSDK/usermanager.h"
#include "VexorSDK/vexorhub.h"
#include "playgroupscomponent.h"
#include "userextendeddatatypes.h"

#include "../tests/RecordingNetworkAdapter.h"
#include "FuzzHub.h"
#include "RecordFuzzSupport.h"
#include "online/FakePlaygroups.h"
#include "online/HeatWire.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace Vexor::Playgroups;

const uint16_t kNotifications[9] = {50, 51, 52, 53, 54, 75, 79, 80, 85};

struct Waiting {
    void answered(Vexor::VexorError, Playgroup*) {}
    void found(Vexor::VexorError, Vexor::JobId, const LookupPlaygroupInfoList* list) {
        if (list)
            for (const PlaygroupInfo* info : list->getPlaygroupInfoList())
                if (info == nullptr)
                    abort();
    }
    Vexor::JobId create, join, lookup;
};

// The fake service's answer to a create of this name, with or without voice.
vexortest::FakeScript FakeCreate(vexortest::FakePlaygroups& fake, const char* name, bool voice) {
    vexortest::HeatValue info;
    if (voice)
        info.i8(0x96E8B6, 1);
    info.str(0xBA1B65, name);
    vexortest::HeatValue request;
    request.add(0xC27CB0, info);
    vexortest::WireFrame frame;
    frame.component = 6;
    frame.command = 1;
    frame.payload = vexortest::EncodeHeat(request);
    return fake.answer(frame);
}

std::vector<uint8_t> WithReplyFlag(const std::vector<uint8_t>& record) {
    std::vector<uint8_t> bytes{0};
    bytes.insert(bytes.end(), record.begin(), record.end());
    return bytes;
}

void Check(const PlaygroupAPI& api) {
    for (const Playgroup* playgroup : api.getPlaygroupList()) {
        const PlaygroupMember* local = playgroup->getLocalMember();
        bool localHeld = local == nullptr;
        for (uint32_t i = 0; i < playgroup->getMemberCount(); ++i) {
            const PlaygroupMember* member = playgroup->getMemberAt(i);
            if (member == nullptr || member->getMesh() != playgroup)
                abort();
            localHeld |= member == local;
        }
        if (!localHeld)
            abort();  // the local member is one of the members
        const Vexor::MeshEndpoint* host = playgroup->getHostMeshEndpoint();
        if (host && host->getId() != playgroup->getHostId())
            abort();
        if (playgroup->getMeshEndpointByIndex(playgroup->getMeshEndpointCount()) != nullptr)
            abort();
    }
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
        // Networks come up and migrations answer inside the calls.
        VexorTest::RecordingNetworkAdapter adapter;
        adapter.createAtOnce = true;
        Vexor::VexorHub::InitParameters params;
        for (char* field : {params.ClientName, params.ClientVersion, params.ClientSkuId, params.ServiceName})
            std::strcpy(field, "fuzz");
        params.EnableQos = false;
        Vexor::VexorHub* hub = nullptr;
        if (Vexor::VexorHub::initialize(&hub, params, &allocator, &vexorfuzz::Quiet, nullptr) != Vexor::ERR_OK)
            abort();
        PlaygroupAPI::PlaygroupApiParams apiParams;
        apiParams.mNetworkAdapter = &adapter;
        PlaygroupAPI::createAPI(hub, apiParams);
        PlaygroupAPI* api = hub->getPlaygroupAPI();
        Vexor::Component* proxy = hub->getComponentManager(0)->getPlaygroupsComponent();
        if (api == nullptr || proxy == nullptr)
            abort();
        Waiting waiting;
        const PlaygroupAPI::CreatePlaygroupCb answered(&waiting, &Waiting::answered);
        auto askCreate = [&] {
            CreatePlaygroupParameters parameters("made", 8, false);
            waiting.create = api->createPlaygroup(parameters, answered);
        };
        auto askJoin = [&] { waiting.join = api->joinPlaygroupById(2, answered); };
        Vexor::UserData userData(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
        userData.getUserInfo().setVexorId(77);
        userData.getExtendedData().getVexorObjectIdList().push_back(0x0006000100000001ull);
        userData.getExtendedData().getVexorObjectIdList().push_back(0x0006000100000002ull);
        const Vexor::UserManager::User* user =
            hub->getUserManager()->acquireUser(&userData, Vexor::UserManager::User::HOLD_REFERENCE);
        auto askLookup = [&] {
            waiting.lookup =
                api->lookupPlaygroupsByUser(user, PlaygroupAPI::LookupPlaygroupsCb(&waiting, &Waiting::found));
        };

        // The seeds, from the fake service's answers.
        vexortest::FakePlaygroups fake;
        fake.vexorIdByUserIndex[0] = 4242;
        for (int seed = 0; seed < 3; ++seed) {
            vexortest::FakeScript script = FakeCreate(fake, seed == 0 ? "voice" : "plain", seed == 0);
            askCreate();
            vexorfuzz::Reply(hub, waiting.create, WithReplyFlag(script.payload));
            if (seed < 2) {
                for (const vexortest::FakePush& push : script.pushes)
                    proxy->handleNotification(push.notificationId, push.payload.data(),
                                              static_cast<uint32_t>(push.payload.size()));
            }
        }
        std::vector<uint8_t> member = vexortest::FakePlaygroups::MemberJoinedPayload(2, 8, 1);
        proxy->handleNotification(52, member.data(), static_cast<uint32_t>(member.size()));
        if (api->getPlaygroupList().size() != 3)
            abort();
        askCreate();
        askJoin();
        askLookup();

        size_t at = 0;
        for (int chunk = 0; chunk < 32 && at + 3 <= size; ++chunk) {
            uint8_t kind = data[at] % 12;
            size_t length = data[at + 1] | (size_t(data[at + 2]) << 8);
            at += 3;
            length = length < size - at ? length : size - at;
            std::vector<uint8_t> payload(data + at, data + at + length);
            at += length;
            if (kind < 9) {
                proxy->handleNotification(kNotifications[kind], payload.data(), static_cast<uint32_t>(payload.size()));
            } else if (kind == 9) {
                vexorfuzz::Reply(hub, waiting.create, payload);
                askCreate();
            } else if (kind == 10) {
                vexorfuzz::Reply(hub, waiting.join, payload);
                askJoin();
            } else {
                vexorfuzz::Reply(hub, waiting.lookup, payload);
                askLookup();
            }
            Check(*api);
        }
        hub->getUserManager()->releaseUser(user);
        Vexor::VexorHub::shutdown(hub);
    }
    if (allocator.mLive != liveBefore)
        abort();
    return 0;
}
