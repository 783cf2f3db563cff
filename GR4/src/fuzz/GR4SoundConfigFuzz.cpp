// Loads arbitrary bytes as a binary resource file and starts the sound
// manager over it as its channel configuration, on its own device over the
// null output. However the counts and descriptions read, no more channels
// than the device has may be asked for, and every request must route.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sound/CSoundManager.h"
#include "ResFuzzSupport.h"
#include "res/CResLock.h"
#include "tests/TestProbes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vdl::res::CUnmanagedRes res;
    if (!gr4fuzz::LoadFuzzedRes(data, size, res)) return 0;
    using TName = vdl::GR4::CSoundManager::TName;
    {
        vdl::GR4::CSoundManager sounds;
        vdl::GR4::CSoundManagerProbe(sounds).SetConfig(vdl::res::CResLock(&res));
        const bool loaded = sounds.Init();
        const vdl::sndDevice& device = sounds.GetDevice();
        if (device.GetChannelCount() > device.GetSupportedChannelCount()) std::abort();
        if (loaded && !sounds.mGeneral.IsOk()) std::abort();
        for (const auto& entry : sounds.mSpecial) {
            if (sounds.FindPlayer(TName(), entry.first) != &entry.second) std::abort();
            for (const TName& tag : entry.second.mTags) {
                if (sounds.FindPlayer(tag, TName()) == nullptr) std::abort();
            }
        }
    }
    return 0;
}
