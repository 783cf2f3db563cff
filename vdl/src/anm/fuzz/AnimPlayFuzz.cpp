// Loads arbitrary bytes as an animation resource and plays it (smooth and
// stepped, several positions, with a root player): every read is bounded
// whatever the file holds.
#include <cstddef>
#include <cstdint>

#include "../tests/AnmPlayHarness.h"
#include "anm/CAPI.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CResManager.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vdl::krt::CHStrMgr::Holder().Init();
    vdl::krt::PropRegistryInit();
    static vdl::res::CResManager manager;
    manager.Init();
    vdl::anmAPI::Create(&manager);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    volatile float sink = anmtest::PlayBytes(data, size);
    (void)sink;
    return 0;
}
