// The CFonts fields that only its tests read.
#pragma once

#include "GR4/data/CFonts.h"

namespace vdl {
namespace GR4 {

struct CFontsProbe {
    explicit CFontsProbe(const CFonts& object) : mObject(object) {}
    int32_t GetLoadedClass() const { return mObject.mLoadedClass; }

    const CFonts& mObject;
};

}  // namespace GR4
}  // namespace vdl
