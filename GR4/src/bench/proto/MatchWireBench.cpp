// One tick of a 10-player match's movement records, encoded and decoded:
// the match's own records (halves, only the fields present) against
// protobuf 3.21 messages of the same fields. Each player's record is its own
// message in both, as each travels alone. Every player moves and turns: the
// mask holds moving, the position and the yaw.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "scene/multiplayer/MatchMessages.h"
#include "bench/matchmove.pb.h"

namespace {

using namespace vdl::GR4;

constexpr int kPlayers = 10;
// The bits add up to 0x9D. They have to agree with the values that Move() fills in: a bit without
// its value would send a default, and a value without its bit would not count as present.
constexpr uint8_t kMask = 0x01 | 0x04 | 0x08 | 0x10 | 0x80;  // moving, x, y, z, angle y

// Makes the same record for a given player each time, so all four benchmarks work on equal data.
// Player numbers on the wire run from 1 to 10. values[3] keeps its default, and Fill() does not
// copy it either.
TMoveInfo Move(int player) {
    TMoveInfo info;
    info.player = uint8_t(player + 1);
    info.mask = kMask;
    info.values[0] = 1.25f + float(player);
    info.values[1] = -3.5f + 0.5f * float(player);
    info.values[2] = 0.75f;
    info.values[4] = 0.1f * float(player);
    return info;
}

// Sets the same seven fields on each call, so one message can be reused for player after player
// without a Clear(): nothing of the previous player survives.
void Fill(gr4bench::Move& message, const TMoveInfo& info) {
    message.set_player(info.player);
    message.set_mask(info.mask);
    message.set_ticks(info.ticks);
    message.set_x(info.values[0]);
    message.set_y(info.values[1]);
    message.set_z(info.values[2]);
    message.set_angle_y(info.values[4]);
}

void BM_MatchMoveEncodeTick10(benchmark::State& state) {
    std::vector<TMoveInfo> moves;
    for (int player = 0; player < kPlayers; ++player) moves.push_back(Move(player));
    uint8_t out[kPlayers][kMoveMaxSize];
    for (auto _ : state) {
        uint32_t bytes = 0;
        for (int player = 0; player < kPlayers; ++player) bytes += EncodePOWMove(moves[size_t(player)], out[player]);
        // The byte count and the clobber make the compiler treat the encoded buffers as used, so
        // the writes cannot be dropped as dead.
        benchmark::DoNotOptimize(bytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatchMoveEncodeTick10);

void BM_ProtoMoveEncodeTick10(benchmark::State& state) {
    std::vector<TMoveInfo> moves;
    for (int player = 0; player < kPlayers; ++player) moves.push_back(Move(player));
    gr4bench::Move message;
    uint8_t out[kPlayers][64];
    for (auto _ : state) {
        size_t bytes = 0;
        for (int player = 0; player < kPlayers; ++player) {
            // Copying into the message is timed on purpose of comparison: both encoders start from
            // a TMoveInfo and end with bytes.
            Fill(message, moves[size_t(player)]);
            // ByteSizeLong() must come before the serialisation, because it stores the sizes that
            // SerializeWithCachedSizesToArray() relies on. That call does not check the room in
            // the buffer, so a field added to the message must still fit in the 64 bytes of each
            // row.
            const size_t size = message.ByteSizeLong();
            message.SerializeWithCachedSizesToArray(out[player]);
            bytes += size;
        }
        benchmark::DoNotOptimize(bytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ProtoMoveEncodeTick10);

void BM_MatchMoveDecodeTick10(benchmark::State& state) {
    uint8_t in[kPlayers][kMoveMaxSize];
    uint32_t sizes[kPlayers];
    // Encoding is done once, outside the timing. Each length is kept because the decoder is told
    // how many bytes its record has.
    for (int player = 0; player < kPlayers; ++player) sizes[player] = EncodePOWMove(Move(player), in[player]);
    TMoveInfo decoded[kPlayers];
    for (auto _ : state) {
        uint32_t present = 0;
        for (int player = 0; player < kPlayers; ++player) {
            uint8_t fields = 0;
            // A record that fails to decode adds nothing to the sum, which otherwise only keeps
            // the decoded results in use.
            if (DecodePOWMove(in[player], sizes[player], decoded[player], fields)) present += fields;
        }
        benchmark::DoNotOptimize(present);
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_MatchMoveDecodeTick10);

void BM_ProtoMoveDecodeTick10(benchmark::State& state) {
    std::vector<std::vector<uint8_t>> in;
    for (int player = 0; player < kPlayers; ++player) {
        gr4bench::Move message;
        Fill(message, Move(player));
        std::vector<uint8_t> bytes(message.ByteSizeLong());
        // The vector has exactly the size of the message, and its length is passed on as the
        // limit.
        message.SerializeToArray(bytes.data(), int(bytes.size()));
        in.push_back(bytes);
    }
    // The messages are reused over all iterations. ParseFromArray() clears its target first, so no
    // field carries over from the tick before.
    gr4bench::Move decoded[kPlayers];
    for (auto _ : state) {
        uint32_t present = 0;
        for (int player = 0; player < kPlayers; ++player) {
            if (decoded[player].ParseFromArray(in[size_t(player)].data(), int(in[size_t(player)].size()))) {
                // Both fields are set in each message, so a record adds 2 and a full tick 20.
                // Presence is tracked apart from the value, so player 0's yaw of 0 counts too.
                present += decoded[player].has_x() + decoded[player].has_angle_y();
            }
        }
        benchmark::DoNotOptimize(present);
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_ProtoMoveDecodeTick10);

}  // namespace

BENCHMARK_MAIN();
