// The receive path on arbitrary bytes: a stream cut into pieces (sizes from
// the input's first byte) goes into a receive buffer, every message read is
// handed to its handlers, and message tables found on the way are applied to
// a talker's registry, as the dispatchers do.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "krt/net/krtNetConnection.h"
#include "krt/net/krtNetMsg.h"
#include "krt/strings/CHStrMgr.h"

namespace {

using TName = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

struct Reader {
    vdl::krtNetMsgReg mTalker;
    uint32_t mSum = 0;

    // Touches every byte of what arrived; applies tables.
    void OnMessage(vdl::krtNetResponseParams* params) {
        const vdl::krtNetData& data = params->mData;
        for (int index = 0; index < data.DataSize(); ++index) mSum += data.DataPtr()[index];
        if (data.Holds<vdl::TListenerInfoMsg>()) {
            mTalker.FillMessageTable(reinterpret_cast<const vdl::TListenerInfoMsg*>(data.DataPtr()), data.ItemsCount());
        }
        if (params->mHeader != nullptr) mSum += params->mHeader->mFlags;
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vdl::krt::CHStrMgr::Holder().Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Reader reader;
    reader.mTalker.Init(vdl::eNetPeer_Talker);
    reader.mTalker.AddMsg(TName("Chat"), vdl::dtl::TypeId<int>(), 4, &vdl::krtNetDataRW_Raw);
    vdl::krtNetMsgReg listener;
    listener.Init(vdl::eNetPeer_Listener);
    listener.AddMsg(TName("Blob"), vdl::dtl::TypeId<unsigned char>(), vdl::krtNetMsgVariableSize,
                    &vdl::krtNetDataRW_Raw);
    listener.AddMsg(TName("Pair"), vdl::dtl::TypeId<int64_t>(), 8, &vdl::krtNetDataRW_Raw);
    listener.AddMsg(TName("Tick"), nullptr, 0, nullptr);
    listener.AddResponseAllMsgs(vdl::TNetResponse(&reader, &Reader::OnMessage));

    vdl::krt::CRecvBuffer buffer;
    if (!buffer.Init(64, listener)) return 0;
    const uint8_t pieces = data[0];
    size_t at = 1;
    for (int step = 0; at < size; ++step) {
        size_t piece = size_t(1 + ((pieces >> (step % 8)) & 1 ? 7 : 300));
        if (piece > size - at) piece = size - at;
        if (!buffer.SpaceNeeded(int(piece)) || buffer.FreeSize() < int(piece)) return 0;
        std::memcpy(buffer.WriteBufferPtr(), data + at, piece);
        buffer.WrittenData(int(piece));
        at += piece;
        while (buffer.NextMsgDesc().IsOk()) {
            const vdl::krtNetMsgHeader* header = nullptr;
            vdl::krtNetData message;
            if (!buffer.ReadNextMsg(&header, message)) continue;
            vdl::krt::ProcessMessage(vdl::krtNetConnection(), header, listener.GetMsgInfo(header->mMsgId), message);
        }
    }
    // The ids the table gave are the talker's online indexes.
    for (uint32_t id = 0; id < reader.mTalker.MsgsCount(); ++id) {
        if (reader.mTalker.GetMsgInfo(uint16_t(id)).MsgId() != id) __builtin_trap();
    }
    return 0;
}
