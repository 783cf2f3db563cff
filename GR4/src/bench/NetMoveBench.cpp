// A remote player's move messages (position and yaw in halves, the tick
// count) decoded over the values held, as the match decodes them, handed to
// the copy's controller and applied at the next tick: µs per message over
// 10,000 (the time of one iteration / 10,000), on the process's own client
// session.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "../tests/OfflineClientSession.h"
#include "entity/CEntity.h"
#include "entity/CEntityIntention.h"
#include "scene/controllers/CNetPlayerController.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;

constexpr int kMessages = 10000;

void BM_NetMoveDecodedAndApplied(benchmark::State& state) {
    gr4test::TOfflineClient& client = gr4test::OfflineClient();
    if (!client.session.IsOk()) {
        state.SkipWithError("no client session");
        return;
    }
    CEntity body = CEntity::New();
    auto* controller = new CNetPlayerController();
    body.SetController(controller);
    controller->ConfigureNetwork(krtNetInt64(7), client.session);
    controller->mGamePlayerId = 2;
    std::vector<krtNetData> moves;
    for (int i = 0; i < kMessages; ++i) {
        float values[4] = {float(i % 50) * 0.1f, float(i % 37) * 0.1f, 0.0f, float(i % 63) * 0.1f};
        uint16_t halves[4];
        Float2Half(halves, values, 4);
        uint8_t bytes[3 + 8] = {2, 0x03 | 0x0C | 0x80, 1};
        std::memcpy(bytes + 3, halves, 4);
        std::memcpy(bytes + 7, &halves[3], 2);
        krtNetData data(dtl::TypeId<unsigned char>(), 1);
        data.BeginWriting(9);
        data.WriteRaw(bytes, 9);
        moves.push_back(data);
    }
    TMoveInfo held;
    for (auto _ : state) {
        for (krtNetData& move : moves) {
            TMoveInfo decoded = held;
            decoded.ticks = 0;
            if (DecodePOWMoveOver(move.DataPtr(), uint32_t(move.DataSize()), decoded)) held = decoded;
            controller->OnMove(held);
            body.GetIntention().AllDone();
            controller->UpdateIntention(body.GetAwareness(), body.GetIntention());
        }
    }
    if (!body.GetIntention().HasAction(eActionMoveTo) && !body.GetIntention().HasAction(eActionTeleport)) {
        state.SkipWithError("the moves were not applied");
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    comGameSession none;
    controller->ConfigureNetwork(krtNetInt64(7), none);
    body.Delete();
}
BENCHMARK(BM_NetMoveDecodedAndApplied)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
