// Arbitrary bytes as a tree shape and a descriptor: the first line gives up to
// 32 nodes, each byte a parent choice and a name from a small pool (so names
// repeat and match the descriptor's); the rest, after "\n%%\n", is descriptor
// text. The animation takes the descriptor, builds its table and checks the
// size it reserved against the size the table needs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "anm/CAPI.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CScnAnim.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/strings/CHStrMgr.h"
#include "krt/streams/Streams.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"

using namespace vdl;

namespace {
using TName = krt::HashString<krt::CHStrMgrNS>;
const char* const kNames[] = {"A", "B", "C", "D", "E", "Skeleton", "Hip", "Head"};
constexpr size_t kMaxNodes = 32;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    krt::CHStrMgr::Holder().Init();
    krt::PropRegistryInit();
    static res::CResManager manager;
    manager.Init();
    anmAPI::Create(&manager);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t split = bytes.find("\n%%\n");
    if (split == std::string::npos || split == 0) return 0;

    // Node 0 is the root; node i hangs below one of the nodes before it.
    gfx::CHierarchyRoot* root = new gfx::CHierarchyRoot(nullptr, TName(kNames[uint8_t(bytes[0]) % 8]));
    std::vector<gfx::CHierarchyNode*> nodes{root};
    for (size_t i = 1; i < split && nodes.size() < kMaxNodes; ++i) {
        const uint8_t b = uint8_t(bytes[i]);
        gfx::CHierarchyNode* node = new gfx::CHierarchyNode(nullptr, TName(kNames[b % 8]), nullptr);
        nodes[(b >> 3) % nodes.size()]->Link(node);
        nodes.push_back(node);
    }

    const std::string text = bytes.substr(split + 4);
    krt::CMemInputStream stream(text.data(), unsigned(text.size()));
    res::CUnmanagedRes descriptor;
    if (res::CTextParser::Load(&stream, descriptor, nullptr) && descriptor.IsLoaded()) {
        gfx::CHierarchyAnim anim;
        anim.AddRef();
        if (anim.Init(root)) {
            anim.SetDescriptor(res::CResRef(res::CResLock(&descriptor)));
            anim.GenerateAnimTable();
            auto table = anim.GetTable();
            const uint32_t needed = table.HasTable() ? table.GetTable()->get_value_bytes() : 0u;
            if (uint32_t(anim.GetTableSize()) != needed) abort();
            anim.Done();
        }
    }
    delete root;
    return 0;
}
