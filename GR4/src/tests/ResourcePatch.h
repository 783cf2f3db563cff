// Values the text form cannot write (infinities, not-a-number) put into a
// parsed resource: every real cell holding the marker value gets the new one.
#pragma once

#include <cstdint>
#include <cstring>

#include "GuiResFixture.h"
#include "res/CResData.h"

namespace gr4test {

// The number of cells changed.
inline int ReplaceReal(guitest::TextRes& text, float marker, float value) {
    vdl::res::CUnmanagedRes& res = text.Res();
    auto* cells = const_cast<vdl::res::CResData*>(res.mRoot);
    uint32_t markerBits = 0, valueBits = 0;
    std::memcpy(&markerBits, &marker, sizeof(markerBits));
    std::memcpy(&valueBits, &value, sizeof(valueBits));
    int changed = 0;
    for (uint32_t i = 0; cells != nullptr && i < res.mCellCount; ++i) {
        if ((cells[i].mHeader & vdl::res::CResData::kTypeMask) == vdl::res::eFloat && cells[i].mValue == markerBits) {
            cells[i].mValue = valueBits;
            ++changed;
        }
    }
    return changed;
}

}  // namespace gr4test
