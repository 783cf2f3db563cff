// Handles of render passes and render globals as the render manager hands
// them out: an index of -1 means "not registered".
#pragma once

#include <cstdint>

#include "krt/strings/HashString.h"

namespace vdl {

struct galPass {
    krt::HashString<krt::CHStrMgrNS> mName;
    int32_t mIndex = -1;

    galPass() = default;
    galPass(const krt::HashString<krt::CHStrMgrNS>& name, int32_t index) : mName(name), mIndex(index) {}
    bool IsValid() const { return mIndex != -1; }
    bool operator==(const galPass& o) const { return mName == o.mName && mIndex == o.mIndex; }
    bool operator!=(const galPass& o) const { return !(*this == o); }
};

// Text form for property tables: "name (index)".
char* PropToStr(char* buffer, int size, const galPass& value);

struct galGlobal {
    int32_t mIndex = -1;  // entry of the render manager's global parameter table
    uint16_t mId = 0;     // CPropDef id of the global

    galGlobal() = default;
    galGlobal(int32_t index, uint16_t id) : mIndex(index), mId(id) {}
    bool IsValid() const { return mIndex != -1; }
};

}  // namespace vdl
