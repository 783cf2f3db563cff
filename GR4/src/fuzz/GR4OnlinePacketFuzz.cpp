// Arbitrary bytes as a received typed packet: the first byte is the type,
// the rest the delivered form (sender id, payload). The packet goes through
// the session's queue to the diagnostic listener, and a second reader walks
// the same bytes with reads chosen by the bytes themselves. No read may leave
// the reader's copy or move the position past the length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "online/client/NetworkSession.h"
#include "tests/OnlineProbes.h"

using vdl::GR4::GamePacketHandler;
using vdl::GR4::NetworkSession;
using vdl::GR4::PacketReader;
using vdl::GR4::PacketReaderProbe;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 8192)
        return 0;
    const uint8_t type = data[0];
    PacketReader packet(data + 1, int32_t(size - 1));
    NetworkSession* session = NetworkSession::get();
    session->registerPacketHandler(GamePacketHandler::get());
    session->setState(1);
    session->handlePacket(type, packet);
    session->update();
    if (session->queuedCount() != 0)
        std::abort();

    PacketReader walk(data + 1, int32_t(size - 1));
    for (size_t i = 0; i < size && walk.remaining() > 0; ++i) {
        switch (data[i] & 3) {
        case 0: walk.readByte(); break;
        case 1: walk.readBoolean(); break;
        case 2: walk.readInt32(); break;
        default: walk.readInt64(); break;
        }
        if (PacketReaderProbe(walk).GetPosition() < 0 || PacketReaderProbe(walk).GetPosition() > walk.getLength())
            std::abort();
    }
    NetworkSession::destroy();
    return 0;
}
