// Unwraps arbitrary bytes as the behalf item of a bridged message, names it,
// and wraps what came out again: the unwrapped message must rebuild to the
// same inner bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "krt/net/krtNetMsg.h"
#include "krt/strings/CHStrMgr.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vdl::krt::CHStrMgr::Holder().Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFF) size = 0xFFFF;
    vdl::krtNetMsgReg registry;
    registry.Init(vdl::eNetPeer_Listener);
    registry.AddMsg(vdl::krt::HashString<vdl::krt::CHStrMgrNS>("Blob"), vdl::dtl::TypeId<unsigned char>(),
                    vdl::krtNetMsgVariableSize, &vdl::krtNetDataRW_Raw);
    vdl::krtNetData behalf(vdl::dtl::TypeId<unsigned char>(), uint16_t(size));
    if (size > 0 && (!behalf.BeginWriting(1) || !behalf.WriteRaw(data, int(size)))) return 0;
    vdl::krt::CRecvBuffer buffer;
    vdl::krtNetMsgDesc desc;
    const vdl::krtNetMsgHeader* header = nullptr;
    vdl::krtNetData inner;
    vdl::krtNetInt64 id;
    vdl::krt::GetBehalfMessageName(behalf, registry);
    if (!vdl::krt::UnwrapBehalfMessage(buffer, desc, &header, inner, id, behalf, registry)) return 0;
    vdl::krtNetData again;
    if (!vdl::krt::WrapBehalfMessage(again, desc, inner, id, header->mFlags)) return 0;
    // The rewrapped message has the inner message's header and payload.
    const int innerLength = 12 + inner.DataSize();
    if (again.DataSize() != 12 + innerLength || std::memcmp(again.DataPtr(), data, 8) != 0) __builtin_trap();
    return 0;
}
