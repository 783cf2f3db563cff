#include "gal/OpenGL_ES/GatheredCalls.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <utility>

namespace vdl {
namespace gal {
namespace GLES {
namespace {

using F = sal::TGLESFunctions;

// The gatherer whose layer is published; one at a time.
CGatheredCalls* sActive = nullptr;

// A gathered call is its entry's number, then its arguments: a unit of four
// bytes for each, two for a pointer.
enum EEntry : uint32_t {
#define VDL_GATHER_NUMBER(name) kEntry##name,
    VDL_GLES_ENTRY_POINTS(VDL_GATHER_NUMBER)
#undef VDL_GATHER_NUMBER
};

template <class T>
constexpr size_t kUnitsOf = (sizeof(T) + sizeof(uint32_t) - 1) / sizeof(uint32_t);

template <class... A>
constexpr std::array<size_t, sizeof...(A) + 1> Offsets() {
    std::array<size_t, sizeof...(A) + 1> offsets{};
    size_t at = 1, i = 0;
    ((offsets[i++] = at, at += kUnitsOf<A>), ...);
    offsets[i] = at;
    return offsets;
}

template <class T>
void Put(uint32_t* at, T value) {
    static_assert(std::is_trivially_copyable<T>::value, "arguments are copied as bytes");
    std::memcpy(at, &value, sizeof value);
}

template <class T>
T Take(const uint32_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

enum class EKind {
    kThrough,  // issues the gathered calls, then goes straight through
    kValues,   // kept with its arguments
    kMatrix,   // kept with a copy of its 16 floats
};

template <class T>
struct TSignature;
template <class R, class... A>
struct TSignature<R (*F::*)(A...)> {
    static constexpr bool kValues = std::is_void<R>::value && !(std::is_pointer<A>::value || ...);
};

template <auto M>
struct TKind {
    static constexpr EKind value = TSignature<decltype(M)>::kValues ? EKind::kValues : EKind::kThrough;
};
#define VDL_GATHER_KIND(name, kind) \
    template <>                     \
    struct TKind<&F::name> {        \
        static constexpr EKind value = kind; \
    };
// Arrays the GL library reads at the draw, and a draw's indices: kept as
// pointers.
VDL_GATHER_KIND(VertexPointer, EKind::kValues)
VDL_GATHER_KIND(NormalPointer, EKind::kValues)
VDL_GATHER_KIND(ColorPointer, EKind::kValues)
VDL_GATHER_KIND(TexCoordPointer, EKind::kValues)
VDL_GATHER_KIND(DrawElements, EKind::kValues)
VDL_GATHER_KIND(LoadMatrixf, EKind::kMatrix)
// Waits for the GL library: made when asked.
VDL_GATHER_KIND(Finish, EKind::kThrough)
#undef VDL_GATHER_KIND

// The table a call that goes straight through uses, the gathered calls
// issued first. With no gatherer active (a table fetched while gathering and
// used after), the published layer's.
const F& Straight() {
    if (sActive != nullptr) {
        sActive->Issue();
        return sActive->Covered()->Functions();
    }
    static const F sNone{};
    const sal::IGLLayer* layer = sal::gAEGLLayer;
    return layer != nullptr ? layer->Functions() : sNone;
}

template <auto M, EEntry N, class T = decltype(M)>
struct TEntry;

template <auto M, EEntry N, class R, class... A>
struct TEntry<M, N, R (*F::*)(A...)> {
    static constexpr EKind kKind = TKind<M>::value;
    static constexpr std::array<size_t, sizeof...(A) + 1> kOffsets = Offsets<A...>();
    static constexpr size_t kUnits = kOffsets[sizeof...(A)];

    static R Through(A... args) {
        const F& gl = Straight();
        if (gl.*M == nullptr) return R();
        return (gl.*M)(args...);
    }

    template <size_t... I>
    static void Fill(uint32_t* units, std::index_sequence<I...>, A... args) {
        units[0] = N;
        (Put(units + kOffsets[I], args), ...);
    }
    // Out of line, so that the usual call keeps no registers.
    __attribute__((noinline)) static void Slow(A... args) {
        if (sActive == nullptr) return Through(args...);
        Fill(sActive->Reserve(kUnits), std::index_sequence_for<A...>(), args...);
    }

    static R Call(A... args) {
        if constexpr (kKind == EKind::kValues) {
            CGatheredCalls* const active = sActive;
            uint32_t* const units = active != nullptr ? active->TryReserve(kUnits) : nullptr;
            if (units == nullptr) return Slow(args...);
            Fill(units, std::index_sequence_for<A...>(), args...);
        } else {
            return Through(args...);
        }
    }

    template <size_t... I>
    static void Issue(const F& gl, [[maybe_unused]] const uint32_t* units, std::index_sequence<I...>) {
        if (gl.*M != nullptr) (gl.*M)(Take<A>(units + kOffsets[I])...);
    }
    // Issues the call at `units`; answers the units past it.
    __attribute__((always_inline)) static const uint32_t* Run(const F& gl, const uint32_t* units) {
        if constexpr (kKind == EKind::kValues) {
            Issue(gl, units, std::index_sequence_for<A...>());
            return units + kUnits;
        } else {
            return units;  // never gathered
        }
    }
};

template <>
struct TEntry<&F::LoadMatrixf, kEntryLoadMatrixf> {
    static constexpr size_t kUnits = 1 + 16;
    static void Fill(uint32_t* units, const float* matrix) {
        units[0] = kEntryLoadMatrixf;
        std::memcpy(units + 1, matrix, 16 * sizeof(float));
    }
    __attribute__((noinline)) static void Slow(const float* matrix) {
        if (matrix == nullptr || sActive == nullptr) {
            const F& gl = Straight();
            if (gl.LoadMatrixf != nullptr) gl.LoadMatrixf(matrix);
            return;
        }
        Fill(sActive->Reserve(kUnits), matrix);
    }
    static void Call(const float* matrix) {
        CGatheredCalls* const active = sActive;
        uint32_t* const units = active != nullptr && matrix != nullptr ? active->TryReserve(kUnits) : nullptr;
        if (units == nullptr) return Slow(matrix);
        Fill(units, matrix);
    }
    __attribute__((always_inline)) static const uint32_t* Run(const F& gl, const uint32_t* units) {
        if (gl.LoadMatrixf != nullptr) gl.LoadMatrixf(reinterpret_cast<const float*>(units + 1));
        return units + kUnits;
    }
};

// The vector entries (TexEnvfv, Fogfv): the floats behind the pointer are
// copied, four for the colour name `kColour`, one for any other name.
template <auto M, EEntry N, unsigned kColour, class... A>
struct TVectorEntry {
    static constexpr size_t kUnits = 1 + sizeof...(A) + 4;
    static void Fill(uint32_t* units, A... names, const float* values) {
        units[0] = N;
        size_t at = 1;
        ((units[at++] = names), ...);
        // Fixed sizes: the copies stay inline.
        if (units[sizeof...(A)] == kColour) {
            std::memcpy(units + at, values, 4 * sizeof(float));
        } else {
            std::memcpy(units + at, values, sizeof(float));
        }
    }
    __attribute__((noinline)) static void Slow(A... names, const float* values) {
        if (values == nullptr || sActive == nullptr) {
            const F& gl = Straight();
            if (gl.*M != nullptr) (gl.*M)(names..., values);
            return;
        }
        Fill(sActive->Reserve(kUnits), names..., values);
    }
    static void Call(A... names, const float* values) {
        CGatheredCalls* const active = sActive;
        uint32_t* const units = active != nullptr && values != nullptr ? active->TryReserve(kUnits) : nullptr;
        if (units == nullptr) return Slow(names..., values);
        Fill(units, names..., values);
    }
    template <size_t... I>
    static void Issue(const F& gl, const uint32_t* units, std::index_sequence<I...>) {
        (gl.*M)(units[1 + I]..., reinterpret_cast<const float*>(units + 1 + sizeof...(A)));
    }
    __attribute__((always_inline)) static const uint32_t* Run(const F& gl, const uint32_t* units) {
        if (gl.*M != nullptr) Issue(gl, units, std::index_sequence_for<A...>());
        return units + kUnits;
    }
};

template <>
struct TEntry<&F::TexEnvfv, kEntryTexEnvfv>
    : TVectorEntry<&F::TexEnvfv, kEntryTexEnvfv, 0x2201u /*TEXTURE_ENV_COLOR*/, unsigned, unsigned> {};
template <>
struct TEntry<&F::Fogfv, kEntryFogfv> : TVectorEntry<&F::Fogfv, kEntryFogfv, 0x0B66u /*FOG_COLOR*/, unsigned> {};

void Build(const F& inner, F& table) {
#define VDL_GATHER_ENTRY(name) \
    table.name = inner.name != nullptr ? &TEntry<&F::name, kEntry##name>::Call : nullptr;
    VDL_GLES_ENTRY_POINTS(VDL_GATHER_ENTRY)
#undef VDL_GATHER_ENTRY
}

}  // namespace

CGatheredCalls::CGatheredCalls() : sal::IGLLayer(&mTable), mTable(), mBuiltOver() {}

CGatheredCalls::~CGatheredCalls() {
    while (mDepth > 0) End();
}

void CGatheredCalls::Begin() {
    if (mDepth++ > 0) return;
    sal::IGLLayer* published = sal::gAEGLLayer;
    if (published == nullptr || published == this || sActive != nullptr) return;
    // The table follows from the covered entries alone: built again only
    // when they differ from those it was built over.
    const F& covered = published->Functions();
    if (std::memcmp(&covered, &mBuiltOver, sizeof covered) != 0) {
        Build(covered, mTable);
        mBuiltOver = covered;
    }
    mInner = published;
    sActive = this;
    sal::gAEGLLayer = this;
}

void CGatheredCalls::End() {
    if (mDepth == 0 || --mDepth > 0 || mInner == nullptr) return;
    Issue();
    if (sal::gAEGLLayer == this) sal::gAEGLLayer = mInner;
    mInner = nullptr;
    sActive = nullptr;
}

void CGatheredCalls::Issue() {
    if (mNext == mFirst || mInner == nullptr) return;
    const F& gl = mInner->Functions();
    const uint32_t* at = mFirst;
    const uint32_t* const end = mNext;
    // Emptied first: a call that reaches this layer again while issuing
    // (none of the GL library's does) finds nothing to issue twice.
    mNext = mFirst;
    while (at != end) {
        switch (static_cast<EEntry>(*at)) {
#define VDL_GATHER_RUN(name)                                        \
    case kEntry##name:                                              \
        at = TEntry<&F::name, kEntry##name>::Run(gl, at);           \
        break;
            VDL_GLES_ENTRY_POINTS(VDL_GATHER_RUN)
#undef VDL_GATHER_RUN
        }
    }
}

uint32_t* CGatheredCalls::Grow(size_t units) {
    const size_t used = size_t(mNext - mFirst);
    mUnits.resize(std::max({mUnits.size() * 2, used + units, size_t(16384)}));
    mFirst = mUnits.data();
    mLast = mFirst + mUnits.size();
    mNext = mFirst + used + units;
    return mFirst + used;
}

void* CGatheredCalls::CreateContext(int api) {
    Issue();
    return mInner != nullptr ? mInner->CreateContext(api) : nullptr;
}

bool CGatheredCalls::SetCurrentContext(void* context) {
    Issue();
    return mInner != nullptr && mInner->SetCurrentContext(context);
}

bool CGatheredCalls::RenderbufferStorageFromDrawable(void* context, uint32_t target) {
    Issue();
    return mInner != nullptr && mInner->RenderbufferStorageFromDrawable(context, target);
}

bool CGatheredCalls::PresentRenderbuffer(void* context, uint32_t target) {
    Issue();
    return mInner != nullptr && mInner->PresentRenderbuffer(context, target);
}

CGatheredCalls& DrawRunCalls() {
    static CGatheredCalls sCalls;
    return sCalls;
}

}  // namespace GLES
}  // namespace gal
}  // namespace vdl
