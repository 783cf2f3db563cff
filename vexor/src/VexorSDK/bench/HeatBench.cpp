// Heat encoding against protobuf on equivalent messages (benchrecords.tdfs and
// benchrecords.proto): encode into a reused buffer, decode into a reused
// record. Goal: Heat within 1.5x of protobuf both ways.
#include "benchrecords.h"
#include "redirector.h"
#include "utiltypes.h"
#include "bench/benchrecords.pb.h"

#include "VexorSDK/shared/framework/protocol/heatdecoder.h"
#include "VexorSDK/shared/framework/protocol/heatencoder.h"
#include "VexorSDK/shared/framework/util/rawbuffer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

// Heap allocations through the global operator new (protobuf's, and any of
// the SDK's that bypass its allocator), so both sides of a pair count alike.
static uint64_t gNewCalls = 0;

void* operator new(std::size_t size) {
    ++gNewCalls;
    if (void* block = malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { free(block); }
void operator delete(void* block, std::size_t) noexcept { free(block); }

namespace {

// Counts the SDK's allocations so a benchmark can report them per iteration.
uint64_t gSdkAllocs = 0;

// Allocations per iteration since `sdkBefore` and `newBefore`.
benchmark::Counter allocationsPerIteration(uint64_t sdkBefore, uint64_t newBefore) {
    return benchmark::Counter(static_cast<double>((gSdkAllocs - sdkBefore) + (gNewCalls - newBefore)),
                              benchmark::Counter::kAvgIterations);
}

class MallocAllocator : public QX::Allocator::ICoreAllocator {
public:
    void* Alloc(uint32_t size, const char*, uint32_t) override {
        ++gSdkAllocs;
        return malloc(size ? size : 1);
    }
    void* Alloc(uint32_t size, const char*, uint32_t, uint32_t, uint32_t) override {
        ++gSdkAllocs;
        return malloc(size ? size : 1);
    }
    void Free(void* block, uint32_t) override { free(block); }
};

MallocAllocator gAllocator;

struct Install {
    Install() { Vexor::Allocator::setAllocator(&gAllocator); }
} gInstall;

void fillHeat(Vexor::Bench::UserIdent& user, int i) {
    user.setAccountId(1000000000000LL + i);
    user.setAccountLocale(0x656E5553);
    user.setExternalId(76561197960265728ULL + i);
    user.setPersonaId(2000000000LL + i);
    user.setName(("Player_" + std::to_string(i) + "_Nickname").c_str());
    user.setNamespace("cem_ea_id");
}

void fillProto(vexorbench::UserIdent& user, int i) {
    user.set_account_id(1000000000000LL + i);
    user.set_account_locale(0x656E5553);
    user.set_external_id(76561197960265728ULL + i);
    user.set_persona_id(2000000000LL + i);
    user.set_name("Player_" + std::to_string(i) + "_Nickname");
    user.set_namespace_name("cem_ea_id");
}

void fillHeat(Vexor::Bench::GameAttributes& game) {
    game.setGameId(123456789);
    for (int i = 0; i < 16; ++i) {
        Vexor::TdfString<33> key;
        key.set(("attribute_" + std::to_string(i)).c_str());
        game.getAttributes()[key].set(("value_of_attribute_" + std::to_string(i)).c_str());
    }
    game.getWhere().setHost("game-server-01.example.test");
}

void fillProto(vexorbench::GameAttributes& game) {
    game.set_game_id(123456789);
    for (int i = 0; i < 16; ++i)
        (*game.mutable_attributes())["attribute_" + std::to_string(i)] = "value_of_attribute_" + std::to_string(i);
    game.set_host("game-server-01.example.test");
}

template <typename Record>
void heatEncode(benchmark::State& state, Record& record) {
    std::vector<uint8_t> block(1 << 16);
    Vexor::RawBuffer buffer(block.data(), static_cast<uint32_t>(block.size()));
    Vexor::HeatEncoder encoder;
    for (auto _ : state) {
        buffer.reset();
        encoder.encode(&buffer, &record);
        benchmark::DoNotOptimize(buffer.tail());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * buffer.datasize());
}

template <typename Message>
void protoEncode(benchmark::State& state, const Message& message) {
    std::vector<uint8_t> block(1 << 16);
    size_t size = 0;
    for (auto _ : state) {
        size = message.ByteSizeLong();
        message.SerializeWithCachedSizesToArray(block.data());
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

template <typename Record>
void heatDecode(benchmark::State& state, Record& source) {
    std::vector<uint8_t> block(1 << 16);
    Vexor::RawBuffer out(block.data(), static_cast<uint32_t>(block.size()));
    Vexor::HeatEncoder encoder;
    encoder.encode(&out, &source);
    uint32_t size = out.datasize();
    Record target(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    for (auto _ : state) {
        Vexor::RawBuffer in(block.data(), size);
        in.put(size);
        Vexor::HeatDecoder decoder(nullptr, false, 0);
        decoder.decode(&in, &target);
        benchmark::DoNotOptimize(&target);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

template <typename Message>
void protoDecode(benchmark::State& state, const Message& source) {
    std::string bytes = source.SerializeAsString();
    Message target;
    for (auto _ : state) {
        target.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
        benchmark::DoNotOptimize(&target);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

void BM_HeatEncode_UserIdent(benchmark::State& state) {
    Vexor::Bench::UserIdent user(Vexor::MEM_GROUP_FRAMEWORK);
    fillHeat(user, 7);
    heatEncode(state, user);
}
void BM_ProtoEncode_UserIdent(benchmark::State& state) {
    vexorbench::UserIdent user;
    fillProto(user, 7);
    protoEncode(state, user);
}
void BM_HeatDecode_UserIdent(benchmark::State& state) {
    Vexor::Bench::UserIdent user(Vexor::MEM_GROUP_FRAMEWORK);
    fillHeat(user, 7);
    heatDecode(state, user);
}
void BM_ProtoDecode_UserIdent(benchmark::State& state) {
    vexorbench::UserIdent user;
    fillProto(user, 7);
    protoDecode(state, user);
}

void BM_HeatEncode_List100(benchmark::State& state) {
    Vexor::Bench::UserList list(Vexor::MEM_GROUP_FRAMEWORK);
    for (int i = 0; i < 100; ++i)
        fillHeat(*list.getUsers().pull_back(), i);
    heatEncode(state, list);
}
void BM_ProtoEncode_List100(benchmark::State& state) {
    vexorbench::UserList list;
    for (int i = 0; i < 100; ++i)
        fillProto(*list.add_users(), i);
    protoEncode(state, list);
}
void BM_HeatDecode_List100(benchmark::State& state) {
    Vexor::Bench::UserList list(Vexor::MEM_GROUP_FRAMEWORK);
    for (int i = 0; i < 100; ++i)
        fillHeat(*list.getUsers().pull_back(), i);
    heatDecode(state, list);
}
void BM_ProtoDecode_List100(benchmark::State& state) {
    vexorbench::UserList list;
    for (int i = 0; i < 100; ++i)
        fillProto(*list.add_users(), i);
    protoDecode(state, list);
}

void BM_HeatEncode_MapUnion(benchmark::State& state) {
    Vexor::Bench::GameAttributes game(Vexor::MEM_GROUP_FRAMEWORK);
    fillHeat(game);
    heatEncode(state, game);
}
void BM_ProtoEncode_MapUnion(benchmark::State& state) {
    vexorbench::GameAttributes game;
    fillProto(game);
    protoEncode(state, game);
}
void BM_HeatDecode_MapUnion(benchmark::State& state) {
    Vexor::Bench::GameAttributes game(Vexor::MEM_GROUP_FRAMEWORK);
    fillHeat(game);
    heatDecode(state, game);
}
void BM_ProtoDecode_MapUnion(benchmark::State& state) {
    vexorbench::GameAttributes game;
    fillProto(game);
    protoDecode(state, game);
}

}  // namespace

// Actual-mode clones of the bootstrap replies against protobuf's CopyFrom of
// equivalent messages; allocations per iteration are reported as counters.
void fillPreAuth(Vexor::Util::PreAuthResponse& reply) {
    for (int i = 0; i < 32; ++i) {
        Vexor::TdfString<65> key;
        key.set(("configurationKey" + std::to_string(i)).c_str());
        reply.getConfig().getConfig()[key].set(("value of entry " + std::to_string(i)).c_str());
    }
}

void fillInstance(Vexor::Redirector::ServerInstanceInfo& info) {
    for (int i = 0; i < 4; ++i) {
        Vexor::TdfString<1025> text;
        text.set(("redirector message number " + std::to_string(i)).c_str());
        info.getMessages().push_back(text);
    }
}

void BM_TdfClone_PreAuthResponse(benchmark::State& state) {
    Vexor::Util::PreAuthResponse reply(Vexor::MEM_GROUP_FRAMEWORK);
    fillPreAuth(reply);
    const uint64_t before = gSdkAllocs;
    const uint64_t newBefore = gNewCalls;
    for (auto _ : state) {
        Vexor::Util::PreAuthResponse* copy = reply.clone(Vexor::MEM_GROUP_FRAMEWORK, true);
        benchmark::DoNotOptimize(copy);
        Vexor::destroyInGroup(Vexor::MEM_GROUP_FRAMEWORK, copy);
    }
    state.counters["allocs"] = allocationsPerIteration(before, newBefore);
}

void BM_ProtoCopy_PreAuthResponse(benchmark::State& state) {
    vexorbench::PreAuthReply reply;
    for (int i = 0; i < 32; ++i)
        (*reply.mutable_config())["configurationKey" + std::to_string(i)] = "value of entry " + std::to_string(i);
    const uint64_t before = gSdkAllocs;
    const uint64_t newBefore = gNewCalls;
    for (auto _ : state) {
        vexorbench::PreAuthReply* copy = new vexorbench::PreAuthReply;
        copy->CopyFrom(reply);
        benchmark::DoNotOptimize(copy);
        delete copy;
    }
    state.counters["allocs"] = allocationsPerIteration(before, newBefore);
}

void BM_TdfClone_ServerInstanceInfo(benchmark::State& state) {
    Vexor::Redirector::ServerInstanceInfo info(Vexor::MEM_GROUP_FRAMEWORK);
    fillInstance(info);
    const uint64_t before = gSdkAllocs;
    const uint64_t newBefore = gNewCalls;
    for (auto _ : state) {
        Vexor::Redirector::ServerInstanceInfo* copy = info.clone(Vexor::MEM_GROUP_FRAMEWORK, true);
        benchmark::DoNotOptimize(copy);
        Vexor::destroyInGroup(Vexor::MEM_GROUP_FRAMEWORK, copy);
    }
    state.counters["allocs"] = allocationsPerIteration(before, newBefore);
}

void BM_ProtoCopy_ServerInstanceInfo(benchmark::State& state) {
    vexorbench::InstanceReply info;
    for (int i = 0; i < 4; ++i)
        info.add_messages("redirector message number " + std::to_string(i));
    const uint64_t before = gSdkAllocs;
    const uint64_t newBefore = gNewCalls;
    for (auto _ : state) {
        vexorbench::InstanceReply* copy = new vexorbench::InstanceReply;
        copy->CopyFrom(info);
        benchmark::DoNotOptimize(copy);
        delete copy;
    }
    state.counters["allocs"] = allocationsPerIteration(before, newBefore);
}

BENCHMARK(BM_TdfClone_PreAuthResponse);
BENCHMARK(BM_ProtoCopy_PreAuthResponse);
BENCHMARK(BM_TdfClone_ServerInstanceInfo);
BENCHMARK(BM_ProtoCopy_ServerInstanceInfo);
BENCHMARK(BM_HeatEncode_UserIdent);
BENCHMARK(BM_ProtoEncode_UserIdent);
BENCHMARK(BM_HeatDecode_UserIdent);
BENCHMARK(BM_ProtoDecode_UserIdent);
BENCHMARK(BM_HeatEncode_List100);
BENCHMARK(BM_ProtoEncode_List100);
BENCHMARK(BM_HeatDecode_List100);
BENCHMARK(BM_ProtoDecode_List100);
BENCHMARK(BM_HeatEncode_MapUnion);
BENCHMARK(BM_ProtoEncode_MapUnion);
BENCHMARK(BM_HeatDecode_MapUnion);
BENCHMARK(BM_ProtoDecode_MapUnion);
BENCHMARK_MAIN();
