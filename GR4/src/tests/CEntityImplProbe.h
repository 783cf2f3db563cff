// The CEntityImpl fields that only its tests read.
#pragma once

#include "entity/CEntityImpl.h"

namespace vdl {
namespace GR4 {

struct CEntityImplProbe {
    explicit CEntityImplProbe(const CEntityImpl& object) : mObject(object) {}
    uint32_t GetPuppeteerCount() const { return mObject.mPuppeteerCount; }
    static uint32_t GetEntityCounter() { return CEntityImpl::sEntityCounter; }

    const CEntityImpl& mObject;
};

}  // namespace GR4
}  // namespace vdl
