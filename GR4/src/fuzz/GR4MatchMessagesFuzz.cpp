// Arbitrary match and lobby records. Each record is a selector byte, a sender
// byte (the host's link or a stranger's; for the lobby also whether a client
// or the host handles it), a 16-bit length bounded by the bytes left, then
// the payload. Match records go through their decoders: what a decoder
// accepts must be finite and encode back to a record it accepts again with
// the same fields. Lobby records go to the five handlers of a client's and a
// host's configuration, of the right or a wrong item type. Nothing may crash
// or read outside the bytes given.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "../tests/OfflineClientSession.h"
#include "scene/controllers/NetPlayerTables.h"
#include "scene/multiplayer/CMatchConfig.h"
#include "scene/multiplayer/MatchMessages.h"
#include "com/comMatchMaking.h"
#include "gui/CSettings.h"
#include "tests/TestProbes.h"

using namespace vdl;
using namespace vdl::GR4;

namespace {

// Traps instead of using assert, so a broken rule stops the run even in a build with NDEBUG.
void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void CheckFinite(const float* values, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) Check(std::isfinite(values[i]));
}

// Tests finiteness only; a quaternion that is not of unit length passes.
void CheckPose(const GPosQuat<float>& pose) {
    const float values[7] = {pose.mPos.x, pose.mPos.y, pose.mPos.z, pose.mQuat.x, pose.mQuat.y, pose.mQuat.z,
                             pose.mQuat.w};
    CheckFinite(values, 7);
}

// A copy of exactly `size` bytes, so that reads past it are seen.
std::vector<uint8_t> Exact(const uint8_t* data, size_t size) { return std::vector<uint8_t>(data, data + size); }

// The caller sends selectors 0 to 127, so 12 gives case 0 and 23 the default. A decoder's refusal
// is a normal result and ends the case quietly; a trap means that bytes were accepted and then
// broke a rule.
void Match(uint32_t selector, const uint8_t* data, uint32_t size) {
    switch (selector % 12) {
        case 0: {
            TKillInfo info;
            if (!DecodePlayerKilled(data, size, info)) return;
            TKillInfo again;
            const TPlayerKilled record = EncodePlayerKilled(info);
            // Both input bytes must survive the round trip bit for bit. The memcmp also relies on
            // the decoder refusing records shorter than two bytes, since data is an exact-size
            // copy.
            Check(DecodePlayerKilled(record.mBytes, 2, again) && again.weapon == info.weapon &&
                  std::memcmp(record.mBytes, data, 2) == 0);
            return;
        }
        case 1: {
            TDamageInfo info;
            if (!DecodePlayerDamage(data, size, info)) return;
            CheckFinite(info.vector1, 3);
            CheckFinite(info.vector2, 3);
            Check(std::isfinite(info.amount) && std::isfinite(info.life));
            TDamageInfo again;
            const TPlayerDamageMsg record = EncodePlayerDamage(info);
            // Plain equality is enough for life because it was found finite above; a NaN would
            // differ even from itself.
            Check(DecodePlayerDamage(record.mBytes, 20, again) && again.respawnCount == info.respawnCount &&
                  again.life == info.life);
            return;
        }
        case 2: {
            TCreatePlayerInfo info;
            if (!DecodeCreatePlayer(data, size, info)) return;
            CheckPose(info.pose);
            TCreatePlayerInfo again;
            const TCreatePlayer record = EncodeCreatePlayer(info);
            Check(DecodeCreatePlayer(record.mBytes, 64, again) && again.entityId == info.entityId);
            return;
        }
        case 3: {
            TRespawnInfo info;
            if (DecodePlayerRespawn(data, size, info)) CheckPose(info.pose);
            return;
        }
        case 4: {
            TProjectileInfo info;
            // The same bytes are tried as both projectile records. The second decoder reuses info,
            // so its pose is looked at only when that decoder accepts.
            if (DecodeCreateProjectile(data, size, info)) {
                CheckPose(info.pose);
                CheckFinite(info.velocity, 3);
            }
            if (DecodeProjectileState(data, size, info)) CheckPose(info.pose);
            return;
        }
        case 5: {
            TPickupInfo pickup;
            if (DecodePickupResponse(data, size, pickup)) {
                const TNetworkPickupResponse record = EncodePickupResponse(pickup);
                // Only bytes 4 to 7 have to come back unchanged; the first four are left out of
                // the comparison. An accepted response must therefore hold at least eight bytes.
                Check(std::memcmp(record.mBytes + 4, data + 4, 4) == 0);
            }
            TGrenadeInfo grenade;
            if (DecodeReturnGrenadeResponse(data, size, grenade)) Check(grenade.player < 128);
            TVictoryInfo victory;
            // The result is dropped: the call is here for the reads it makes on the payload.
            DecodeVictoryConditions(data, size, victory);
            return;
        }
        case 6: {
            TShootInfo shoot;
            if (DecodePlayerShoot(data, size, shoot)) CheckFinite(shoot.target, 3);
            TStateInfo state;
            if (DecodePlayerState(data, size, state)) Check(std::isfinite(state.life));
            TPlayerByteInfo swap;
            if (DecodePlayerSwapWeapon(data, size, swap)) Check(swap.value < 9);
            vdl::krtNetInt64 id;
            vdl::krtNetInt64 idAgain;
            if (DecodeIdRecord(data, size, id)) {
                const vdl::krtNetInt64 item = EncodeIdRecord(id);
                Check(DecodeIdRecord(reinterpret_cast<const uint8_t*>(&item), 8, idAgain) && idAgain == id);
            }
            uint32_t ticks = 0;
            // Encoding must leave the tick count's numeric value as it was, so 5 has to give 5.
            if (DecodeElapsedTicks(data, size, ticks)) Check(EncodeElapsedTicks(ticks) == ticks);
            return;
        }
        case 8: {
            // The remote-player controller's reading: what the bytes lack keeps the values held.
            TMoveInfo info;
            // Cleared so that the check on ticks below can tell a value read from the payload from
            // one that was there before.
            info.ticks = 0;
            // The two-byte minimum is kept here, ahead of the decoder, so shorter payloads never
            // reach DecodePOWMoveOver.
            if (size < 2 || !DecodePOWMoveOver(data, size, info)) return;
            CheckFinite(info.values, 6);
            // A payload of exactly two bytes has no room for ticks, so the zero set above must
            // still be there.
            Check(size > 2 || info.ticks == 0);
            uint8_t out[kMoveMaxSize];
            Check(EncodePOWMove(info, out) <= kMoveMaxSize);
            return;
        }
        case 7: {
            TMoveInfo info;
            uint8_t present = 0;
            // The unrolled move table reads as the table codec does.
            TMoveInfo generic;
            const vdl::GR4::wire::TRead read = vdl::GR4::wire::Decode(nettables::kMove, data, size, &generic);
            const bool decoded = DecodePOWMove(data, size, info, present);
            // The two readers must agree on refusal as well as on content, so this comes before
            // the early return for refused records.
            Check(decoded == read.ok);
            if (decoded) {
                Check(present == read.present && info.mask == generic.mask && info.ticks == generic.ticks);
                // memcmp compares bits: 0.0 against -0.0 counts as a difference, while identical
                // NaN patterns match. Values absent from the record are compared too, so both
                // readers must leave them alike.
                Check(std::memcmp(info.values, generic.values, sizeof info.values) == 0);
            }
            if (!decoded) return;
            // Bits 2 to 7 stand for the six values, and one marked present must also be in the
            // mask. With present 0x0C and mask 0x04, bit 0x08 is left over and the check traps.
            Check((present & ~info.mask & 0xFC) == 0);
            uint32_t halves = 0;
            for (uint32_t bit = 2; bit < 8; ++bit) {
                if (present & (1u << bit)) {
                    Check(std::isfinite(info.values[bit - 2]));
                    ++halves;
                }
            }
            // Three bytes come before the values and each present value takes two. Present 0x0C
            // gives two halves, so the record needs at least 7 bytes; all six need 15.
            Check(3 + 2 * halves <= size);
            return;
        }
        case 9: {
            TScoreEntry entries[kScoreMaxEntries];
            const uint32_t count = DecodePlayerScore(data, size, entries);
            // One leading byte, then four per entry: three entries need 13 bytes. A count of zero
            // covers refused input and is not held to a size.
            Check(count <= kScoreMaxEntries && (count == 0 || 1 + 4 * count <= size));
            uint8_t out[kScoreMaxSize];
            // entries is both source and destination. That works because the encoder is an
            // argument of the outer call and has finished filling out before the decoder starts to
            // overwrite entries.
            if (count > 0) Check(DecodePlayerScore(out, EncodePlayerScore(entries, count, out), entries) == count);
            return;
        }
        case 10: {
            TWeaponPickedUpInfo info;
            if (!DecodeWeaponPickedUp(data, size, info)) return;
            uint8_t out[kWeaponPickedUpMaxSize];
            const uint32_t length = EncodeWeaponPickedUp(info, out);
            // From 12 bytes on, encoding may not make a record longer than it came in. A shorter
            // accepted record may grow.
            Check(length <= size || size < 12);
            return;
        }
        default: {
            TPickupWeaponRecord info;
            uint32_t fields = 0;
            if (!DecodeCreatePickupWeapon(data, size, info, fields)) return;
            CheckPose(info.pose);
            // A record with none of the counted fields may be shorter, but as soon as one is
            // reported the input must have at least 37 bytes.
            Check(fields <= 6 && (fields == 0 || size >= 37));
            return;
        }
    }
}

using THandler = void (CMatchConfig::*)(krtNetResponseParams*);
// Item type and item size that a well-formed block for this handler has; the size also decides
// which payload lengths are usable.
struct TLobbyHandler {
    THandler handler;
    dtl::TTypeId type;
    uint16_t size;
};
// Row order ties selectors to handlers: 0x80 is 128, and 128 % 5 picks row 3,
// Callback_PlayerNotReady. A new row also needs the modulus in the record loop changed, and
// reordering changes what stored inputs exercise.
const TLobbyHandler kLobbyHandlers[] = {
    {&CMatchConfig::Callback_MatchConfig, dtl::TypeId<TMatchConfig>(), sizeof(TMatchConfig)},
    {&CMatchConfig::Callback_PlayerConfig, dtl::TypeId<TPlayerConfig>(), sizeof(TPlayerConfig)},
    {&CMatchConfig::Callback_PlayerReady, dtl::TypeId<krtNetInt64>(), sizeof(krtNetInt64)},
    {&CMatchConfig::Callback_PlayerNotReady, dtl::TypeId<krtNetInt64>(), sizeof(krtNetInt64)},
    {&CMatchConfig::Callback_SetPlayerTeam, dtl::TypeId<int32_t>(), sizeof(int32_t)},
};

// Lives for the whole process. The one settings store serves both the client's and the host's
// configuration, while the configurations themselves are rebuilt for each input.
struct TLobbyWorld {
    gui::CSettings settings{krt::HashString<krt::CHStrMgrNS>("option")};
    comGameSession server;
};

// Creates the server without waiting for it to come up, which is why the entry point asks IsOk
// again on each input.
TLobbyWorld& Lobby() {
    static TLobbyWorld* sWorld = [] {
        gr4test::OfflineClient();
        auto* world = new TLobbyWorld();
        comMatchMaking none;
        comGameSession_CreateLocalServer(&world->server, none, "Fuzz", 4, 0, "Host", comGameSession::TResultListener());
        return world;
    }();
    return *sWorld;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gr4test::TOfflineClient& world = gr4test::OfflineClient();
    TLobbyWorld& lobby = Lobby();
    if (!world.session.IsOk()) return 0;
    const krtNetConnection senders[2] = {world.session.Get()->Connection(), world.stranger};
    std::unique_ptr<CMatchConfig> client(new CMatchConfig(nullptr, world.session, &lobby.settings));
    client->Init();
    // Stays null while the lobby server is not ready; records meant for the host then go to the
    // client.
    std::unique_ptr<CMatchConfig> host;
    if (lobby.server.IsOk()) {
        host.reset(new CMatchConfig(nullptr, lobby.server, &lobby.settings));
        host->Init();
    }

    size_t at = 0;
    for (int record = 0; record < 64 && at + 4 <= size; ++record) {
        const uint32_t selector = data[at];
        const uint8_t flags = data[at + 1];
        // Low byte first: 0x10, 0x01 means 272. A length beyond the end is cut to what is left,
        // which makes that record the last.
        size_t length = size_t(data[at + 2]) | size_t(data[at + 3]) << 8;
        at += 4;
        if (length > size - at) length = size - at;
        const std::vector<uint8_t> payload = Exact(data + at, length);
        at += length;
        if (selector < 0x80) {
            // For an empty payload data() may be null, so the decoders must look at the size
            // before they read.
            Match(selector, payload.data(), uint32_t(payload.size()));
            continue;
        }
        const TLobbyHandler& handler = kLobbyHandlers[selector % 5];
        const bool rightType = (flags & 2u) == 0;
        // Blocks hold whole items only. The position has already moved past the payload, so
        // skipping here keeps the next record aligned. Length zero passes and gives the handler a
        // block with nothing written.
        if (length % handler.size != 0) continue;
        // The wrong type keeps the right item size, so a handler has to notice the type itself.
        krtNetData block(rightType ? handler.type : dtl::TypeId<float>(), handler.size);
        if (length > 0 && (!block.BeginWriting(int(length / handler.size)) ||
                           !block.WriteRaw(payload.data(), int(length)))) {
            continue;
        }
        krtNetResponseParams params{senders[flags & 1u], nullptr, block, krtNetMsgDesc()};
        // Flag bit 0 picks the sender, bit 1 the wrong item type and bit 2 the host; 5 is a
        // stranger's record handled by the host.
        CMatchConfig* target = (flags & 4u) != 0 && host ? host.get() : client.get();
        (target->*handler.handler)(&params);
        // The results of these calls are ignored; they walk whatever the handler has just stored,
        // so bad state shows at the record that caused it.
        target->UpdateAllPlayersReadyFlag();
        target->GetPlayerCharacter(target->GetMyPlayerId());
        target->GetPlayerWeaponIndex(target->GetMyPlayerId());
        // An input has at most 64 records, so the bound leaves room for one new entry per record
        // and one besides.
        Check(CMatchConfigProbe(*target).GetPlayerConfigCount() <= 64 + 1);
    }
    // Both configurations are destroyed before the queues are pumped, so work still pending runs
    // within this input and does not spill into the next.
    client.reset();
    host.reset();
    for (int frame = 0; frame < 4; ++frame) krt::QueueManagerUpdate();
    return 0;
}
