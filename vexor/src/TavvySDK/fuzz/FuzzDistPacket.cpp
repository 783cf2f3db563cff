// Feeds arbitrary game-link records of the distribution kinds to an input
// distribution at slot 1 of four players, with a stream open: every record
// is decoded on update and every released frame is read. Every third input
// runs the server role, whose drop function merges received inputs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "TavvySDK/game/netgamedist.h"
#include "TavvySDK/tavvysock/tavvylib.h"

namespace {

const uint8_t* g_fuzzAt = nullptr;
size_t g_fuzzLeft = 0;

// Each record: kind byte, two-byte big-endian length, then its payload.
int32_t FuzzRecv(NetGameLinkRefT*, void* buffer, int32_t length, int32_t) {
    if (g_fuzzLeft < 3)
        return 0;
    const int32_t size = static_cast<int32_t>(sizeof(GamePacketRecord));
    if (length == 1)
        return size;
    size_t payload = (static_cast<size_t>(g_fuzzAt[1]) << 8) | g_fuzzAt[2];
    if (payload > g_fuzzLeft - 3)
        payload = g_fuzzLeft - 3;
    if (payload > GAME_PACKET_MAX)
        payload = GAME_PACKET_MAX;
    auto* record = static_cast<GamePacketRecord*>(buffer);
    record->size = size;
    record->kind = g_fuzzAt[0];
    record->length = static_cast<uint16_t>(payload);
    std::memcpy(record->payload, g_fuzzAt + 3, payload);
    g_fuzzAt += 3 + payload;
    g_fuzzLeft -= 3 + payload;
    return size;
}

int32_t FuzzSend(NetGameLinkRefT*, GamePacketRecord*, int32_t) {
    return 1;
}

NetGameLinkStatT* FuzzStat(NetGameLinkRefT*) {
    static NetGameLinkStatT stats;
    return &stats;
}

void FuzzStream(NetGameDistStreamT*, int32_t, int32_t, const void*, int32_t) {}

// Reads both inputs whole; merges when the new one starts with an odd byte.
int32_t FuzzDrop(NetGameDistRefT*, const uint8_t* previous, int32_t previousLength, uint8_t previousType,
                 const uint8_t* next, int32_t nextLength, uint8_t nextType) {
    if (previousLength < 0 || nextLength < 0 || previousType > 15 || nextType > 15)
        abort();
    uint32_t sum = 0;
    for (int32_t at = 0; at < previousLength; ++at)
        sum += previous[at];
    for (int32_t at = 0; at < nextLength; ++at)
        sum += next[at];
    return nextLength > 0 && (next[0] & 1) != 0 ? static_cast<int32_t>(sum | 1) : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536)
        return 0;
    NetGameDistRefT* dist = NetGameDistCreate(nullptr, FuzzStat, FuzzSend, FuzzRecv, 2048, 2048);
    if (dist == nullptr)
        abort();
    NetGameDistMultiSetup(dist, 1, 4);
    NetGameDistControl(dist, TavvyFourCC("crcs"), size % 2 == 0 ? 1 : 0);
    NetGameDistStreamT* stream = NetGameDistCreateStream(dist, 4, TavvyFourCC("str0"), 1024, 1024, 1024, FuzzStream);
    for (int frame = 0; frame < 8; ++frame) {
        const int32_t type = 2;
        const void* input = "in";
        const int32_t length = 2;
        NetGameDistInputLocalMulti(dist, &type, &input, &length, 0);
    }
    if (size % 3 == 0) {
        NetGameDistSetServer(dist, 1);
        NetGameDistSetDropProc(dist, FuzzDrop);
    }
    g_fuzzAt = data;
    g_fuzzLeft = size;
    static char buffers[4][NETGAMEDIST_INPUT_MAX];
    void* pointers[4] = {buffers[0], buffers[1], buffers[2], buffers[3]};
    int32_t types[4];
    int32_t lengths[4];
    for (int round = 0; round < 256 && g_fuzzLeft >= 3; ++round) {
        NetGameDistUpdate(dist);
        while (NetGameDistInputQueryMulti(dist, types, pointers, lengths) > 0) {
            for (int slot = 0; slot < 4; ++slot) {
                if (lengths[slot] < 0 || lengths[slot] > NETGAMEDIST_INPUT_MAX)
                    abort();
            }
        }
    }
    NetGameDistDestroyStream(dist, stream);
    NetGameDistDestroy(dist);
    return 0;
}
