// Values the text form cannot write (infinities, not-a-number, bytes that are
// not UTF-8) put into a parsed resource.
#pragma once

#include <cstdint>
#include <cstring>

#include "GuiResFixture.h"
#include "res/CResContext.h"
#include "res/CResData.h"

namespace gr4test {

// Every real cell holding the marker value gets the new one; the number of
// cells changed.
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

// Every text (strings and identifiers) equal to the marker becomes the
// replacement, which is no longer than the marker; the number changed.
inline int ReplaceText(guitest::TextRes& text, const char* marker, const char* replacement) {
    vdl::res::CUnmanagedRes& res = text.Res();
    const size_t length = std::strlen(replacement);
    if (length > std::strlen(marker)) return 0;
    int changed = 0;
    for (uint32_t i = 0; i < res.mStringTableSize; ++i) {
        char* stored = res.mStringTable[i];
        if (stored == nullptr || std::strcmp(stored, marker) != 0) continue;
        std::memcpy(stored, replacement, length + 1);
        ++changed;
    }
    // Identifiers live in the resource's context, shared by every cell.
    vdl::res::CResContext* context = res.mContext;
    const auto* cells = res.mRoot;
    for (uint32_t i = 0; context != nullptr && cells != nullptr && i < res.mCellCount; ++i) {
        if ((cells[i].mHeader & vdl::res::CResData::kTypeMask) != vdl::res::eId) continue;
        auto* id = const_cast<vdl::res::CResContext::TStr*>(context->GetID(cells[i].mValue));
        if (id == nullptr || std::strcmp(id->GetText(), marker) != 0) continue;
        *id = vdl::res::CResContext::TStr(replacement);
        ++changed;
    }
    return changed;
}

}  // namespace gr4test
