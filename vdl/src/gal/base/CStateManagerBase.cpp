#include "gal/CStateManagerBase.h"

#include <cstdio>

#include "gal/galPass.h"

#include "krt/stats/Stats.h"

namespace vdl {
namespace gal {
namespace {

const Geometry::TComponent kEmptyStream = {Geometry::SEM_END, nullptr, nullptr, nullptr, 0};

bool SameRange(const Geometry::TComponent& a, const Geometry::TComponent& b) {
    return a.mBegin == b.mBegin && a.mEnd == b.mEnd && a.mStride == b.mStride;
}

}  // namespace

CStateManagerBase::CStateManagerBase()
    : mBoundMask(0), mLastContents(0), mPixelMode(TPixelMode::Default()), mTarget(nullptr) {
    for (Geometry::TComponent& slot : mStreams) slot = kEmptyStream;
    // Read by nothing in the graphics layer; kept for the tools that set it.
    krt::stat_set<bool>(krt::Stats_FindOrCreate<bool>("gal_Hints", "ForceLines"), false);
}

void CStateManagerBase::SetDefaults() {
    Clear();
    mPixelMode = TPixelMode::Default();
}

void CStateManagerBase::Clear() {
    NoteStreamWrite();
    for (Geometry::TComponent& slot : mStreams) slot = kEmptyStream;
    mBoundMask = 0;
    mLastContents = 0;
}

void CStateManagerBase::BindMesh(uint32_t streamMask, const CGeometryInfo* info) {
    const uint32_t mask = info != nullptr ? streamMask & info->mMask & kAllSlots : 0u;
    // The bound slots hold these contents' arrays: only the missing ones bind.
    const bool same = info != nullptr && info->mVersion == mLastContents;
    // Set bits only, lowest first: the slots bound and left out go empty,
    // then the slots to bind take the mesh's arrays.
    const uint32_t gone = mBoundMask & ~mask & kAllSlots;
    if (gone != 0) NoteStreamWrite();
    for (uint32_t bits = gone; bits != 0; bits &= bits - 1u) mStreams[__builtin_ctz(bits)] = kEmptyStream;
    mBoundMask &= ~gone;
    const uint32_t toBind = same ? mask & ~mBoundMask : mask;
    for (uint32_t bits = toBind; bits != 0; bits &= bits - 1u) {
        const uint32_t bit = uint32_t(__builtin_ctz(bits));
        if (!SameRange(mStreams[bit], info->Slot(bit))) {
            mStreams[bit] = info->Slot(bit);
            NoteStreamWrite();
        }
    }
    mBoundMask |= toBind;
    mLastContents = info != nullptr ? info->mVersion : 0u;
}

void CStateManagerBase::Bind(uint32_t streamMask, const Geometry::TComponent* components) {
    if (components == nullptr) return;
    // The slots no longer hold one mesh's arrays: the next mesh bind rebinds all.
    mLastContents = 0;
    for (uint32_t bit = 0; bit < Geometry::kSlotCount; ++bit) {
        if ((streamMask >> bit & 1u) == 0) continue;
        mBoundMask |= 1u << bit;
        if (!SameRange(mStreams[bit], components[bit])) {
            mStreams[bit] = components[bit];
            NoteStreamWrite();
        }
    }
}

char* PropToStr(char* buffer, int size, const TFogParams& value) {
    std::snprintf(buffer, size_t(size), "mode %u, %g to %g, density %g, (%g, %g, %g, %g)", unsigned(value.mMode),
                  double(value.mStart), double(value.mEnd), double(value.mDensity), double(value.mColor[0]),
                  double(value.mColor[1]), double(value.mColor[2]), double(value.mColor[3]));
    return buffer;
}

}  // namespace gal

char* PropToStr(char* buffer, int size, const galPass& value) {
    std::snprintf(buffer, size_t(size), "%s (%d)", value.mName.GetText() != nullptr ? value.mName.GetText() : "",
                  int(value.mIndex));
    return buffer;
}

}  // namespace vdl
