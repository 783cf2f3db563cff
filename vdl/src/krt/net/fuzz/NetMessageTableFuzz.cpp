// Applies arbitrary bytes as message-table entries to a talker's registry
// that holds messages of its own: names are read within their fields, and
// every online descriptor keeps its index as its id.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "krt/net/krtNetMsgReg.h"
#include "krt/strings/CHStrMgr.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vdl::krt::CHStrMgr::Holder().Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using TName = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;
    vdl::krtNetMsgReg talker;
    talker.Init(vdl::eNetPeer_Talker);
    for (const char* name : {"Chat", "A", "AAAA", "Shout"}) {
        talker.AddMsg(TName(name), vdl::dtl::TypeId<int>(), 4, &vdl::krtNetDataRW_Raw);
    }
    const size_t count = size / sizeof(vdl::TListenerInfoMsg);
    std::vector<vdl::TListenerInfoMsg> entries(count);
    if (count > 0) std::memcpy(entries.data(), data, count * sizeof(vdl::TListenerInfoMsg));
    const int online = talker.FillMessageTable(entries.data(), int(count));
    if (online != int(talker.MsgsCount())) __builtin_trap();
    for (uint32_t id = 0; id < talker.MsgsCount(); ++id) {
        if (talker.GetMsgInfo(uint16_t(id)).MsgId() != id) __builtin_trap();
    }
    // The rest applies twice: nothing moves the second time.
    talker.FillMessageTable(entries.data(), int(count));
    if (int(talker.MsgsCount()) != online) __builtin_trap();
    return 0;
}
