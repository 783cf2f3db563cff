// What the sound manager's tests ask of it beyond its callers: whether an
// id is registered and loaded, and the fades stepped without a frame.
#pragma once

#include <cstdint>

#include "sound/CSoundManager.h"

namespace vdl {
namespace GR4 {

struct CSoundManagerProbe {
    explicit CSoundManagerProbe(CSoundManager& manager) : mManager(manager) {}
    bool IsRegistered(uint32_t sound) const {
        return sound != CSoundManager::kNone && mManager.FindSound(sound) != nullptr;
    }
    bool IsLoaded(uint32_t sound) const {
        const CSoundManager::TSound* record = mManager.FindSound(sound);
        return record != nullptr && !record->mSound.IsEmpty();
    }
    // Runs the fade step `steps` times.
    void AdvanceFades(uint32_t steps) {
        for (uint32_t i = 0; i < steps && !mManager.mFades.empty(); ++i) mManager.FadeStep();
    }

    CSoundManager& mManager;
};

}  // namespace GR4
}  // namespace vdl
