// The playgroup and room records against protobuf on equivalent messages
// (componentrecords.proto): a notification decoded and handed to its handler
// through the proxy against a parse and a call, goal within 1.5x; both copies
// of a room with 16 attributes against CopyFrom, time and allocations, goal
// within 2x.
#include "playgroupscomponent.h"
#include "roomscomponent.h"
#include "bench/componentrecords.pb.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/shared/framework/protocol/heatencoder.h"
#include "VexorSDK/shared/framework/util/rawbuffer.h"

#include "BenchAllocations.h"

#include <string>
#include <vector>

namespace {

// Encodes the record and copies out the bytes from the buffer's data to its tail, so the result
// outlives the local buffer.
std::vector<uint8_t> heat(const Vexor::Tdf& record) {
    Vexor::RawBuffer buffer(256u);
    Vexor::HeatEncoder encoder;
    encoder.encode(&buffer, &record);
    return std::vector<uint8_t>(buffer.data(), buffer.tail());
}

// The key is first put in a TdfString<33>, which the map is indexed by; the text is then set in
// place on the entry. A template, so that playgroup, member and room attributes can share it.
template <typename Map>
void addText(Map& map, const std::string& key, const std::string& text) {
    Vexor::TdfString<33> name;
    name.set(key.c_str());
    map[name].set(text.c_str());
}

// The proxies' log lines would dominate what is measured.
struct Quiet {
    // gQuiet is constructed before main runs, so the null hook is in place before the first
    // benchmark starts.
    Quiet() { Vexor::Debug::SetLoggingHook(nullptr, nullptr); }
} gQuiet;

// Receives the decoded records. Both handlers add a collection's size to one running total, the
// same small work the protobuf benchmarks do after a parse. The total is never reset, so it says
// nothing about a single run.
struct Seen {
    uint64_t count = 0;
    void onJoin(const Vexor::Playgroups::NotifyJoinPlaygroup* join) { count += join->getPlaygroupMemberInfos().size(); }
    void onPopulation(const Vexor::Rooms::RoomsPopulationUpdate* update) { count += update->getPopulation().size(); }
} gSeen;

// Encoded once, on the first call, and shared by reference afterwards. The field values mirror
// protoJoinPayload(), so a change to one belongs in the other too, or the two benchmarks no longer
// decode equivalent messages.
const std::vector<uint8_t>& joinPayload() {
    static const std::vector<uint8_t> bytes = [] {
        Vexor::Playgroups::NotifyJoinPlaygroup join(Vexor::MEM_GROUP_FRAMEWORK);
        join.getPlaygroupInfo().setId(9);
        join.getPlaygroupInfo().setName("Saturday league");
        addText(join.getPlaygroupInfo().getPlaygroupAttributes(), "mode", "ranked");
        for (int i = 0; i < 50; ++i) {
            Vexor::Playgroups::PlaygroupMemberInfo* member = join.getPlaygroupMemberInfos().pull_back();
            member->setSlotId(static_cast<uint8_t>(i));
            // Only member 0 gets permission bits; the other 49 carry 0.
            member->getPermissions().setBits(i == 0 ? 0x1F : 0);
            member->getUser().setVexorId(1000 + i);
            member->getUser().setName(("Player_" + std::to_string(i)).c_str());
            addText(member->getMemberAttributes(), "team", i % 2 ? "red" : "blue");
            addText(member->getMemberAttributes(), "rank", std::to_string(i));
        }
        // The id of member 0, as ids run from 1000 to 1049.
        join.setJoiningVexorId(1000);
        return heat(join);
    }();
    return bytes;
}

// The protobuf counterpart of joinPayload(): the same 50 members, texts and ids, with two
// attributes per member.
std::string protoJoinPayload() {
    vexorbench::PlaygroupJoin join;
    join.mutable_info()->set_id(9);
    join.mutable_info()->set_name("Saturday league");
    (*join.mutable_info()->mutable_attributes())["mode"] = "ranked";
    for (int i = 0; i < 50; ++i) {
        vexorbench::PlaygroupMember* member = join.add_members();
        member->set_slot_id(i);
        member->set_permissions(i == 0 ? 0x1F : 0);
        member->set_vexor_id(1000 + i);
        member->set_name("Player_" + std::to_string(i));
        (*member->mutable_member_attributes())["team"] = i % 2 ? "red" : "blue";
        (*member->mutable_member_attributes())["rank"] = std::to_string(i);
    }
    join.set_joining_vexor_id(1000);
    return join.SerializeAsString();
}

// Measures the whole path from bytes to handler: the proxy decodes the payload into a record and
// calls Seen::onJoin. The payload is fetched before the counted loop, so encoding it is not part
// of the result.
void BM_HeatDispatch_NotifyJoinPlaygroup50(benchmark::State& state) {
    Vexor::Playgroups::PlaygroupsComponent proxy(nullptr);
    proxy.setNotifyJoinPlaygroupHandler(
        Vexor::Playgroups::PlaygroupsComponent::NotifyJoinPlaygroupCb(&gSeen, &Seen::onJoin));
    const std::vector<uint8_t>& bytes = joinPayload();
    // 51 has to be the notification whose handler is set above, or onJoin would not be reached.
    runCounting(state, [&] { proxy.handleNotification(51, bytes.data(), static_cast<uint32_t>(bytes.size())); });
}

void BM_ProtoDispatch_NotifyJoinPlaygroup50(benchmark::State& state) {
    const std::string bytes = protoJoinPayload();
    runCounting(state, [&] {
        // A new message in each iteration: a reused protobuf message keeps memory from the last
        // parse, which would hide allocations.
        vexorbench::PlaygroupJoin join;
        join.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
        gSeen.count += join.members_size();
    });
}

void BM_HeatDispatch_PopulationUpdate1000(benchmark::State& state) {
    Vexor::Rooms::RoomsPopulationUpdate update(Vexor::MEM_GROUP_FRAMEWORK);
    // Ids rise in steps of 7, from 100000 to 106993, and populations cycle through 0 to 63: room
    // 64 gives id 100448 with population 0.
    for (uint32_t room = 0; room < 1000; ++room)
        update.getPopulation()[100000 + room * 7] = room % 64;
    const std::vector<uint8_t> bytes = heat(update);
    Vexor::Rooms::RoomsComponent proxy(nullptr);
    proxy.setRoomPopulationUpdatedHandler(Vexor::Rooms::RoomsComponent::RoomPopulationUpdatedCb(&gSeen, &Seen::onPopulation));
    runCounting(state, [&] { proxy.handleNotification(40, bytes.data(), static_cast<uint32_t>(bytes.size())); });
}

void BM_ProtoDispatch_PopulationUpdate1000(benchmark::State& state) {
    vexorbench::PopulationUpdate update;
    // The same 1000 pairs as in the dispatch benchmark above, though protobuf does not promise to
    // serialize map entries in any particular order.
    for (uint32_t room = 0; room < 1000; ++room)
        (*update.mutable_population())[100000 + room * 7] = room % 64;
    const std::string bytes = update.SerializeAsString();
    runCounting(state, [&] {
        vexorbench::PopulationUpdate parsed;
        parsed.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
        gSeen.count += parsed.population_size();
    });
}

// BM_ProtoCopy_RoomData16 repeats these values by hand; keep the two alike.
void fillRoom(Vexor::Rooms::RoomData& room) {
    room.setRoomId(77);
    room.setCategoryId(7);
    room.setName("Hall of the mountain king");
    room.setHostPersonaName("Vandrel");
    room.setHostUserId(1001);
    for (int i = 0; i < 16; ++i)
        addText(room.getAttributes(), "attribute" + std::to_string(i), "value of attribute " + std::to_string(i));
}

// exact: 1 copies texts by their length, 0 by their capacity.
void BM_TdfClone_RoomData16(benchmark::State& state) {
    // The source room is filled once, outside the counted loop, so only the copies made from it
    // are measured.
    Vexor::Rooms::RoomData room(Vexor::MEM_GROUP_FRAMEWORK);
    fillRoom(room);
    const bool exact = state.range(0) != 0;
    runCounting(state, [&] {
        Vexor::Rooms::RoomData* copy = room.clone(Vexor::MEM_GROUP_FRAMEWORK, exact);
        benchmark::DoNotOptimize(copy);
        // Destroyed in the group it was cloned into. This happens inside the loop, so the time
        // covers freeing the copy as well as making it.
        Vexor::destroyInGroup(Vexor::MEM_GROUP_FRAMEWORK, copy);
    });
}

void BM_ProtoCopy_RoomData16(benchmark::State& state) {
    vexorbench::Room room;
    room.set_room_id(77);
    room.set_category_id(7);
    room.set_name("Hall of the mountain king");
    room.set_host_persona_name("Vandrel");
    room.set_host_user_id(1001);
    for (int i = 0; i < 16; ++i)
        (*room.mutable_attributes())["attribute" + std::to_string(i)] = "value of attribute " + std::to_string(i);
    runCounting(state, [&] {
        // Made on the heap and deleted in each iteration to match the clone and destroy of the
        // record benchmark.
        vexorbench::Room* copy = new vexorbench::Room;
        copy->CopyFrom(room);
        // Keeps the compiler from dropping a copy that nothing reads.
        benchmark::DoNotOptimize(copy);
        delete copy;
    });
}

}  // namespace

BENCHMARK(BM_HeatDispatch_NotifyJoinPlaygroup50);
BENCHMARK(BM_ProtoDispatch_NotifyJoinPlaygroup50);
BENCHMARK(BM_HeatDispatch_PopulationUpdate1000);
BENCHMARK(BM_ProtoDispatch_PopulationUpdate1000);
// Runs twice: first copying texts by length, then by capacity.
BENCHMARK(BM_TdfClone_RoomData16)->Arg(1)->Arg(0);
BENCHMARK(BM_ProtoCopy_RoomData16);
BENCHMARK_MAIN();
