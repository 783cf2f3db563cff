#include "StandInServices.h"

#include <cmath>

#include "VdlExt/util/ResReaders.h"
#include "krt/mem/Mem.h"

namespace vdl {
namespace GR4 {

void CStandInModule::End() {
    this->~CStandInModule();
    krt::mem::Free(this);
}

void CFXLibrary::ParseEffectsTable(const res::CResLock& table, gfx::CManager*, bool perLevel) {
    Load(table);
    if (table.Type() != res::eDict) {
        return;
    }
    for (uint32_t i = 0; i < table.Size(); ++i) {
        const res::CResLock definition = table.DictVal(i);
        if (definition.Type() != res::eDict) {
            continue;
        }
        TEffect effect;
        effect.mName = table.DictKey(i).AsStrId(TEntityName());
        const double launches = double(ReadReal(definition(TEntityName("maxlaunchtimes")), 0.0f));
        effect.mMaxLaunches =
            std::isfinite(launches) && launches >= 1.0 ? uint32_t(std::min(launches, 4294967295.0)) : UINT32_MAX;
        effect.mPerLevel = perLevel;
        mEffects.push_back(effect);
    }
}

void CFXLibrary::RemoveLevelEffects() {
    mEffects.erase(std::remove_if(mEffects.begin(), mEffects.end(), [](const TEffect& e) { return e.mPerLevel; }),
                   mEffects.end());
}

const CFXLibrary::TEffect* CFXLibrary::GetEffect(const TEntityName& name) const {
    for (const TEffect& effect : mEffects) {
        if (effect.mName == name) {
            return &effect;
        }
    }
    return nullptr;
}

CSystemErrorsDisplay* CSystemErrorsDisplay::gInstance = nullptr;

CSystemErrorsDisplay::CSystemErrorsDisplay() : CStandInModule("SystemErrorsDisplay") { gInstance = this; }

CSystemErrorsDisplay::~CSystemErrorsDisplay() {
    if (gInstance == this) {
        gInstance = nullptr;
    }
}

}  // namespace GR4
}  // namespace vdl
