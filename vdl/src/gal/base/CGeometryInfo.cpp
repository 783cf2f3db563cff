/*
 * Keeps mesh geometry as a table of component slots, one per kind bit, which either point at the
 * caller's memory or at an interleaved block the object owns. Init and UpdateComponents fill the
 * slots from a list ended by SEM_END, while the appending paths go through _Append, which converts
 * elements to the object's format and rebases indices. These paths finish in Changed(), which
 * takes a new version, recounts the skin matrices and lets the GLES subclass drop its buffers.
 * Mesh resources are validated first, then described as such a list and copied in as floats.
 */
#include "gal/CGeometry.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "gal/OpenGL_ES/GLES.h"
#include "gal/galGID.h"
#include "krt/mem/Mem.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"
#include "numeric/TFixedPoint.h"
#include "res/CRes.h"
#include "res/CResLock.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace gal {

using namespace Geometry;

namespace {

using TFix16 = numeric::TFixedPoint<16u, int>;
using TFix13 = numeric::TFixedPoint<13u, short>;
using TFix7 = numeric::TFixedPoint<7u, unsigned char>;

// SEM_END serves both as list terminator and as the mark of an unused slot; the null range makes
// Count() return 0.
const TComponent kEmptySlot = {SEM_END, nullptr, nullptr, nullptr, 0};

// Shared by every geometry object, so two objects do not carry the same version until the count
// wraps. Relaxed order is enough because only the number itself matters and no other data is
// published through it.
std::atomic<uint32_t> sContents{0};

// The next value of the contents count, 0 passed over.
uint32_t NextVersion() {
    // fetch_add returns the old value, hence the + 1. When the old value is 0xFFFFFFFF the sum
    // wraps to 0 and the loop draws again, giving 1.
    uint32_t version = sContents.fetch_add(1, std::memory_order_relaxed) + 1u;
    while (version == 0) version = sContents.fetch_add(1, std::memory_order_relaxed) + 1u;
    return version;
}

// Element sizes by kind bit 1..9 (0: none).
const uint32_t kFloatSizes[kSlotCount] = {2, 12, 12, 12, 12, 4, 8, 8, 4, 16, 36};
// Sizes follow the fixed types in ElementType: bit 1 is three 32-bit scalars (12 bytes), bits 2 to
// 4 three 16-bit ones (6), bits 6 and 7 two 16-bit ones (4), bit 9 four bytes. Keep both tables in
// step with that function.
const uint32_t kFixedSizes[kSlotCount] = {2, 12, 6, 6, 6, 4, 4, 4, 4, 4, 0};

// Number of float (or fixed) scalars of the converted kinds.
uint32_t ScalarCount(uint32_t bit) {
    switch (bit) {
        case 1: case 2: case 3: case 4: return 3;
        case 6: case 7: return 2;
        case 9: return 4;
        // Bits 5 and 8 land here too; _Append copies them as raw bytes and never asks for their
        // scalars.
        default: return 0;
    }
}

// Fraction bits of the fixed form of a converted kind.
uint32_t FractionBits(uint32_t bit) { return bit == 1 ? 16u : bit == 9 ? 7u : 13u; }

const uint8_t* Bytes(const void* p) { return static_cast<const uint8_t*>(p); }

// One scalar of a fixed-format element, as a float.
float ReadFixed(uint32_t bit, const uint8_t* element, uint32_t i) {
    // Elements are read with memcpy because a packed layout gives no alignment promise. With 16
    // fraction bits, raw 98304 reads as 1.5.
    if (bit == 1) {
        int32_t raw;
        std::memcpy(&raw, element + 4 * i, 4);
        return float(raw) * (1.0f / 65536.0f);
    }
    // Unsigned with 7 fraction bits: 128 reads as 1.0 and the largest value, 255, as 1.9921875.
    if (bit == 9) return float(element[i]) * (1.0f / 128.0f);
    // Signed with 13 fraction bits, so the range is -4 up to just below 4; raw 4096 reads as 0.5.
    int16_t raw;
    std::memcpy(&raw, element + 2 * i, 2);
    return float(raw) * (1.0f / 8192.0f);
}

// One float stored in a fixed-format element: the product truncated toward
// zero, kept in the element's width.
void WriteFixed(uint32_t bit, uint8_t* element, uint32_t i, float value) {
    // Scaling in double keeps a large float from overflowing to infinity before the range test
    // below.
    const double scaled = double(value) * double(1u << FractionBits(bit));
    // Converting NaN or an out-of-range double to an integer is undefined in C++, so NaN becomes 0
    // and huge values are pinned to the 64-bit limits first.
    const int64_t truncated = scaled != scaled ? 0 : scaled >= 9.2e18 ? INT64_MAX : scaled <= -9.2e18 ? INT64_MIN
                                                                                    : int64_t(scaled);
    if (bit == 1) {
        const int32_t raw = int32_t(uint32_t(uint64_t(truncated)));
        std::memcpy(element + 4 * i, &raw, 4);
    } else if (bit == 9) {
        // Narrowing keeps the low bits and does not saturate: 1.0 is stored as 128, but 2.0 scales
        // to 256 and is stored as 0.
        element[i] = uint8_t(uint64_t(truncated));
    } else {
        // Going through uint16_t keeps the low 16 bits: -0.5 scales to -4096 and is stored as
        // such, while 4.0 scales to 32768 and wraps to -32768.
        const int16_t raw = int16_t(uint16_t(uint64_t(truncated)));
        std::memcpy(element + 2 * i, &raw, 2);
    }
}

}  // namespace

namespace Geometry {

// Counts whole strides between begin and end, so 100 bytes at stride 32 give 3. Null, reversed or
// zero-stride ranges give 0, which lets callers loop over an empty slot without testing it.
uint32_t TComponent::Count() const {
    if (mBegin == nullptr || mEnd == nullptr || mStride == 0) return 0;
    const uintptr_t b = reinterpret_cast<uintptr_t>(mBegin);
    const uintptr_t e = reinterpret_cast<uintptr_t>(mEnd);
    if (e <= b) return 0;
    const uint64_t count = uint64_t(e - b) / mStride;
    return count > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(count);
}

// Returns 0 for a bit past the tables or an unknown format, so such kinds add nothing to a stride
// or an offset.
uint32_t ElementSize(uint32_t bit, EFormat format) {
    if (bit >= kSlotCount) return 0;
    if (format == FORMAT_FLOAT) return kFloatSizes[bit];
    if (format == FORMAT_FIXED) return kFixedSizes[bit];
    return 0;
}

// The returned ids are compared with a slot's mType to decide whether its bytes may be read as
// that type. Bits 5 and 8 have one type for both formats; bits from 10 up have none.
dtl::TTypeId ElementType(uint32_t bit, EFormat format) {
    const bool fixed = format == FORMAT_FIXED;
    switch (bit) {
        case 0: return dtl::TypeId<unsigned short>();
        case 1: return fixed ? dtl::TypeId<GVec3<TFix16>>() : dtl::TypeId<GVec3<float>>();
        case 2: case 3: case 4: return fixed ? dtl::TypeId<GVec3<TFix13>>() : dtl::TypeId<GVec3<float>>();
        case 5: return dtl::TypeId<unsigned int>();
        case 6: case 7: return fixed ? dtl::TypeId<GVec2<TFix13>>() : dtl::TypeId<GVec2<float>>();
        case 8: return dtl::TypeId<GVec4<unsigned char>>();
        case 9: return fixed ? dtl::TypeId<GVec4<TFix7>>() : dtl::TypeId<GVec4<float>>();
        default: return nullptr;
    }
}

// Bit 1 is counted whether or not the mask names it, so the stride is never smaller than the
// packed layout. In float, bits 1 and 6 give 12 + 8 = 20.
uint32_t VertexStride(uint32_t mask, EFormat format) {
    if (format != FORMAT_FLOAT && format != FORMAT_FIXED) return 0;
    uint32_t stride = ElementSize(1, format);
    for (uint32_t bit = 2; bit <= 9; ++bit) {
        if ((mask & (1u << bit)) != 0) stride += ElementSize(bit, format);
    }
    return stride;
}

// Components are packed in rising bit order: in float, with bits 1, 2 and 6 present, bit 6 starts
// at 12 + 12 = 24. Passing bit 10 yields the packed size of all masked components, which
// ValidateResource uses.
uint32_t LayoutOffset(uint32_t mask, EFormat format, uint32_t bit) {
    uint32_t offset = 0;
    for (uint32_t b = 1; b < bit && b <= 9; ++b) {
        if ((mask & (1u << b)) != 0) offset += ElementSize(b, format);
    }
    return offset;
}

}  // namespace Geometry

namespace GLES {

// The OpenGL ES form: buffer objects follow every change of contents by
// being dropped (drawing uses client arrays; nothing here creates them).
class CGeometryInfo : public gal::CGeometryInfo {
public:
    using gal::CGeometryInfo::CGeometryInfo;
    ~CGeometryInfo() override { DropBuffers(); }
    bool _UpdateBuffers() override {
        DropBuffers();
        return true;
    }
    // Create builds the object with placement new in memory from krt::mem::Alloc, so a plain
    // delete would not match. The object must not be touched after this call.
    void DeleteMe() override {
        this->~CGeometryInfo();
        krt::mem::Free(this);
    }
    // 0 means no buffer, for this name and the index one.
    uint32_t mVertexBuffer = 0;
    uint32_t mIndexBuffer = 0;

private:
    void DropBuffers();
};

}  // namespace GLES

// Zeroing the names makes repeated calls harmless, as when an update is followed by destruction;
// otherwise the same name would be deleted twice.
void GLES::CGeometryInfo::DropBuffers() {
    if (mVertexBuffer != 0) VDL_GL(DeleteBuffers, 1, &mVertexBuffer);
    if (mIndexBuffer != 0) VDL_GL(DeleteBuffers, 1, &mIndexBuffer);
    mVertexBuffer = 0;
    mIndexBuffer = 0;
}

// Returns an empty pointer when the allocation fails, so callers must test the result.
dtl::CRefPtr<CGeometryInfo> CGeometryInfo::Create(uint32_t mask, EPrimitiveType primitive, EFormat format) {
    void* memory = krt::mem::Alloc(sizeof(GLES::CGeometryInfo), 0);
    if (memory == nullptr) return dtl::CRefPtr<CGeometryInfo>();
    return dtl::CRefPtr<CGeometryInfo>(new (memory) GLES::CGeometryInfo(mask, primitive, format));
}

// Changed() would not do here: during base construction its virtual _UpdateBuffers call cannot
// reach the GLES override. The version is therefore taken directly.
CGeometryInfo::CGeometryInfo(uint32_t mask, EPrimitiveType primitive, EFormat format)
    : mFormat(format), mVersion(NextVersion()), mMask(mask), mPrimitive(primitive) {
    for (TComponent& slot : mComponents) slot = kEmptySlot;
    ComputeStrides();
}

CGeometryInfo::~CGeometryInfo() = default;

void CGeometryInfo::ComputeStrides() {
    mVertexStride = VertexStride(mMask, mFormat);
    // Rounds up to a multiple of 32: a stride of 44 becomes 64, and 32 stays 32. This is the
    // vertex spacing of the owned block.
    mPaddedStride = (mVertexStride + 31u) & ~31u;
}

// Replaces all subsets with one reaching to the current counts, so the counts must be set before
// the call. Its empty palette makes ComputeSkinMatrices read bone bytes as matrix numbers.
void CGeometryInfo::SetSingleSubset() {
    mSubsets.clear();
    CSubSet subset;
    subset.mIndexEnd = mIndexCount;
    subset.mVertexEnd = mVertexCount;
    mSubsets.push_back(std::move(subset));
}

// Sets mSkinMatrices to the highest matrix number used plus one. Bone bytes go through the
// subset's palette if it has one: with palette {4, 9} and bones 0 and 1 in use, the result is 10.
// Weights are not consulted, so a bone with zero weight still counts.
void CGeometryInfo::ComputeSkinMatrices() {
    mSkinMatrices = 0;
    const TComponent& bones = mComponents[8];
    if ((mMask & SEM_BONE) == 0 || bones.mType != dtl::TypeId<GVec4<unsigned char>>() || bones.mBegin == nullptr) {
        return;
    }
    const uint32_t count = bones.Count();
    const auto boneAt = [&](uint32_t v, uint32_t k) {
        return static_cast<const uint8_t*>(bones.mBegin)[size_t(v) * bones.mStride + k];
    };
    // Set when at least one subset has no palette, or there are no subsets, so bone bytes must
    // also be taken as matrix numbers.
    bool direct = mSubsets.empty();
    for (const CSubSet& subset : mSubsets) {
        if (subset.mPalette.empty()) {
            direct = true;
            continue;
        }
        // Subset ranges are stored apart from the bone data, so the end is cut to the elements
        // that exist.
        const uint32_t end = subset.mVertexEnd < count ? subset.mVertexEnd : count;
        for (uint32_t v = subset.mVertexBegin; v < end; ++v) {
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t b = boneAt(v, k);
                // A bone byte past the palette has no matrix. The whole geometry is marked
                // kBadSkin and the scan stops, as the lookup below would read out of bounds.
                if (b >= subset.mPalette.size()) {
                    mSkinMatrices = kBadSkin;
                    return;
                }
                if (subset.mPalette[b] + 1u > mSkinMatrices) mSkinMatrices = subset.mPalette[b] + 1u;
            }
        }
    }
    // The direct scan covers every vertex, not just those of palette-free subsets, and can only
    // raise the count found above.
    if (!direct) return;
    for (uint32_t v = 0; v < count; ++v) {
        for (uint32_t k = 0; k < 4; ++k) {
            if (boneAt(v, k) + 1u > mSkinMatrices) mSkinMatrices = boneAt(v, k) + 1u;
        }
    }
}

// Call this once slots, counts and subsets are in place, since the skin count is derived from
// them.
void CGeometryInfo::Changed() {
    mVersion = NextVersion();
    ComputeSkinMatrices();
    _UpdateBuffers();
}

// With append false the slots keep the caller's pointers, so that memory must outlive their use.
// With append true the data is copied into the owned block as floats, and format describes only
// the source. A null list leaves an empty geometry.
bool CGeometryInfo::Init(EPrimitiveType primitive, const TComponent* list, EFormat format, bool append) {
    mMask = 0;
    mIndexCount = 0;
    mVertexCount = 0;
    mVertexStride = 0;
    mPaddedStride = 0;
    mPrimitive = primitive;
    mFormat = append ? FORMAT_FLOAT : format;
    bool ok = true;
    if (list == nullptr) {
        for (TComponent& slot : mComponents) slot = kEmptySlot;
    } else {
        // Entries are staged in a local table because _Append resets mComponents while it still
        // needs the source ranges.
        TComponent table[kSlotCount];
        for (TComponent& slot : table) slot = kEmptySlot;
        uint32_t indices = 0;
        uint32_t vertices = 0;
        for (const TComponent* entry = list; entry->mSemantic != SEM_END; ++entry) {
            const uint32_t kind = entry->mSemantic;
            // Accepts exactly one kind bit. The zero test also protects __builtin_ctz, whose
            // result is undefined for 0. A repeated kind replaces the earlier entry.
            if (kind == 0 || kind >= SEM_END || (kind & (kind - 1)) != 0) continue;
            const uint32_t bit = uint32_t(__builtin_ctz(kind));
            table[bit] = *entry;
            mMask |= kind;
            if (kind == SEM_INDICES) {
                indices = entry->Count();
            } else if (vertices == 0) {
                vertices = entry->Count();
            }
        }
        // Must precede _Append, which sizes its block by mPaddedStride.
        ComputeStrides();
        if (!append) {
            std::copy(table, table + kSlotCount, mComponents);
            mIndexCount = indices;
            mVertexCount = vertices;
            _SearchDuplicates();
        } else {
            // Emptying the arrays first makes the resize in _Append zero-fill everything, so no
            // bytes of earlier contents remain.
            mIndexData.clear();
            mVertexData.clear();
            ok = _Append(table, format, indices, vertices);
        }
    }
    SetSingleSubset();
    // On the append path _Append has already run Changed() against the previous subsets; this pass
    // recounts the skin matrices for the new single subset.
    Changed();
    return ok;
}

// Points existing slots at new ranges without copying, so the caller keeps ownership of the
// memory. The mask is fixed: a kind outside it ends the update with false and both counts at 0.
bool CGeometryInfo::UpdateComponents(const TComponent* list) {
    mIndexCount = 0;
    mVertexCount = 0;
    if (list != nullptr) {
        for (const TComponent* entry = list; entry->mSemantic != SEM_END; ++entry) {
            const uint32_t kind = entry->mSemantic;
            if (kind == 0 || kind >= SEM_END || (kind & (kind - 1)) != 0) continue;
            if ((mMask & kind) == 0) {
                mIndexCount = 0;
                mVertexCount = 0;
                return false;
            }
            mComponents[__builtin_ctz(kind)] = *entry;
            if (kind == SEM_INDICES) {
                mIndexCount = entry->Count();
            } else if (mVertexCount == 0) {
                mVertexCount = entry->Count();
            }
        }
    }
    ComputeStrides();
    SetSingleSubset();
    _SearchDuplicates();
    Changed();
    return true;
}

bool CGeometryInfo::_Append(const TComponent* table, EFormat source, uint32_t indices, uint32_t vertices) {
    // New vertices can only follow existing ones laid out at the padded stride; slots borrowed at
    // another spacing are refused before anything changes.
    if (mVertexCount != 0 && mPaddedStride != mComponents[1].mStride) return false;
    // Indices are 16-bit: past 65536 vertices they would wrap.
    if (uint64_t(mVertexCount) + vertices > kMaxVertices) return false;
    // The old totals mark where the new vertices and indices start.
    const uint32_t v0 = mVertexCount;
    const uint32_t i0 = mIndexCount;
    mVertexCount += vertices;
    mIndexCount += indices;
    mIndexData.resize(mIndexCount, 0);
    // Resizing may move the block, so the slots are rebuilt below. New bytes are zero, which is
    // what a component absent from the source will read as.
    mVertexData.resize(size_t(mVertexCount) * mPaddedStride, 0);

    // Component table over the own block.
    for (TComponent& slot : mComponents) slot = kEmptySlot;
    if ((mMask & SEM_INDICES) != 0 || mIndexCount != 0) {
        mComponents[0] = {SEM_INDICES, dtl::TypeId<unsigned short>(), mIndexData.data(),
                          mIndexData.data() + mIndexCount, 2};
    }
    uint8_t* block = mVertexData.data();
    for (uint32_t bit = 1; bit <= 9; ++bit) {
        if ((mMask & (1u << bit)) == 0) continue;
        // Without vertices the component is an empty range.
        uint8_t* begin = block != nullptr ? block + LayoutOffset(mMask, mFormat, bit) : nullptr;
        // The end is begin plus whole strides, so Count() gives mVertexCount for each component
        // whatever its offset.
        mComponents[bit] = {1u << bit, ElementType(bit, mFormat), begin,
                            begin != nullptr ? begin + size_t(mVertexCount) * mPaddedStride : nullptr, mPaddedStride};
    }

    // With an unknown source format only bits 5 and 8 are copied; the other components keep their
    // zeros.
    const bool sourceKnown = source == FORMAT_FLOAT || source == FORMAT_FIXED;
    for (uint32_t bit = 1; bit <= 9; ++bit) {
        // No vertex block (nothing appended to an empty geometry): nothing to copy.
        if ((mMask & (1u << bit)) == 0 || table == nullptr || block == nullptr) continue;
        const TComponent& from = table[bit];
        // An empty slot carries SEM_END and so fails this test.
        if (from.mSemantic != (1u << bit) || from.mBegin == nullptr) continue;
        // A short component fills only its own part: with 100 vertices and 60 elements, the last
        // 40 stay zero.
        const uint32_t n = std::min(vertices, from.Count());
        uint8_t* to = block + size_t(v0) * mPaddedStride + LayoutOffset(mMask, mFormat, bit);
        const uint32_t size = ElementSize(bit, mFormat);
        if (bit == 5 || bit == 8) {
            // Colours and bones are bytes in both formats.
            for (uint32_t v = 0; v < n; ++v) {
                std::memcpy(to + size_t(v) * mPaddedStride, Bytes(from.mBegin) + size_t(v) * from.mStride, 4);
            }
            continue;
        }
        if (!sourceKnown) continue;
        if (source == mFormat) {
            // Equal formats allow a byte copy, but only if the element type is the one this kind
            // expects.
            if (from.mType != ElementType(bit, mFormat)) continue;
            for (uint32_t v = 0; v < n; ++v) {
                std::memcpy(to + size_t(v) * mPaddedStride, Bytes(from.mBegin) + size_t(v) * from.mStride, size);
            }
            continue;
        }
        // The formats differ from here on, so each scalar is converted: a fixed 8192 in bit 2
        // becomes 1.0f, and the reverse when the destination is fixed.
        const uint32_t scalars = ScalarCount(bit);
        for (uint32_t v = 0; v < n; ++v) {
            const uint8_t* in = Bytes(from.mBegin) + size_t(v) * from.mStride;
            uint8_t* out = to + size_t(v) * mPaddedStride;
            for (uint32_t i = 0; i < scalars; ++i) {
                if (mFormat == FORMAT_FLOAT) {
                    const float value = ReadFixed(bit, in, i);
                    std::memcpy(out + 4 * i, &value, 4);
                } else {
                    float value;
                    std::memcpy(&value, in + 4 * i, 4);
                    WriteFixed(bit, out, i, value);
                }
            }
        }
    }
    if ((mMask & SEM_INDICES) != 0 && table != nullptr && table[0].mBegin != nullptr) {
        const uint32_t n = std::min(indices, table[0].Count());
        for (uint32_t k = 0; k < n; ++k) {
            uint16_t index;
            std::memcpy(&index, Bytes(table[0].mBegin) + size_t(k) * table[0].mStride, 2);
            // Rebases onto the vertices already present: with v0 = 100, index 2 becomes 102. For
            // an index below the appended vertex count the sum fits 16 bits, thanks to the limit
            // checked at the top.
            mIndexData[i0 + k] = uint16_t(index + v0);
        }
    }
    // Covers the whole geometry again, since a new vertex may share its position with an old one.
    _SearchDuplicates();
    Changed();
    return true;
}

// Mask and primitive must match, but the formats may differ because _Append converts.
bool CGeometryInfo::Append(const CGeometryInfo& other) {
    if (other.mMask != mMask || other.mPrimitive != mPrimitive) return false;
    if (mVertexCount != 0 && mPaddedStride != mComponents[1].mStride) return false;
    // Growing the arrays could move the very memory the source slots point at.
    if (&other == this) return false;
    // Saved before _Append raises the counts; the copied subsets are shifted by these. A vertex
    // range 0..50 appended after 100 vertices becomes 100..150.
    const uint32_t indexBase = mIndexCount;
    const uint32_t vertexBase = mVertexCount;
    if (!_Append(other.mComponents, other.mFormat, other.mIndexCount, other.mVertexCount)) return false;
    for (const CSubSet& from : other.mSubsets) {
        CSubSet subset = from;
        subset.mIndexBegin += indexBase;
        subset.mIndexEnd += indexBase;
        subset.mVertexBegin += vertexBase;
        subset.mVertexEnd += vertexBase;
        mSubsets.push_back(std::move(subset));
    }
    return true;
}

// For geometry with both bones and weights, maps each vertex to a lower-numbered one at exactly
// the same position. Sorting vertex numbers by position brings equal points together, so only
// neighbours need comparing.
void CGeometryInfo::_SearchDuplicates() {
    if (mComponents[8].Count() == 0 || mComponents[9].Count() == 0) return;
    const TComponent& positions = mComponents[1];
    // Vertex numbers are held in 16 bits, which bounds how many can be searched.
    const uint32_t n = std::min(positions.Count(), kMaxVertices);
    // 0xFFFF means no lower-numbered twin. Positions that are not floats leave the table filled
    // with it.
    mDuplicates.assign(n, 0xFFFFu);
    if (positions.mType != dtl::TypeId<GVec3<float>>()) return;
    auto at = [&](uint32_t v) {
        GVec3<float> p;
        std::memcpy(&p, Bytes(positions.mBegin) + size_t(v) * positions.mStride, sizeof p);
        return p;
    };
    std::vector<uint16_t> order(n);
    std::vector<GVec3<float>> points(n);
    for (uint32_t v = 0; v < n; ++v) {
        order[v] = uint16_t(v);
        points[v] = at(v);
    }
    // Ties ordered by number: each vertex of a run of equal positions then
    // maps to its lower-numbered neighbour.
    std::sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) {
        const GVec3<float>& p = points[a];
        const GVec3<float>& q = points[b];
        if (p.x != q.x) return p.x < q.x;
        if (p.y != q.y) return p.y < q.y;
        if (p.z != q.z) return p.z < q.z;
        return a < b;
    });
    for (uint32_t i = 1; i < n; ++i) {
        const uint16_t a = order[i - 1];
        const uint16_t b = order[i];
        const GVec3<float>& p = points[a];
        const GVec3<float>& q = points[b];
        // Links form a chain, not a direct jump to the first: if 3, 7 and 9 coincide, 7 maps to 3
        // and 9 maps to 7.
        if (p.x == q.x && p.y == q.y && p.z == q.z) mDuplicates[std::max(a, b)] = std::min(a, b);
    }
}

uint32_t CGeometryInfo::_MemSize() const {
    // Summed in 64 bits and capped on return, so a large total cannot wrap to a small one. Indices
    // and duplicates take two bytes each, hence the doubling.
    uint64_t size = sizeof(*this) + mVertexData.size() + 2 * uint64_t(mIndexData.size()) +
                    sizeof(CSubSet) * uint64_t(mSubsets.size()) + 2 * uint64_t(mDuplicates.size());
    for (const TComponent& slot : mComponents) {
        const uintptr_t b = reinterpret_cast<uintptr_t>(slot.mBegin);
        const uintptr_t e = reinterpret_cast<uintptr_t>(slot.mEnd);
        if (e > b) size += e - b;
    }
    return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(size);
}

// --- Mesh resources -------------------------------------------------------------

namespace {

struct TMeshView {
    bool mFloat = false;
    uint32_t mMask = 0;  // VertexFormat bits 1..9
    res::BinArray mIndices;
    res::BinArray mVertices;
};

// A typed array's contents, or an empty run.
res::BinArray TypedArray(const res::CResLock& lock) {
    const res::CResData* cell = lock.GetCell();
    if (cell == nullptr || !cell->IsTypedArray()) return res::BinArray();
    return lock.AsBinArray(res::BinArray());
}

TMeshView ReadMeshView(const res::CResLock& mesh) {
    TMeshView view;
    // Anything other than gid_Float, including a missing entry, is treated as fixed.
    view.mFloat = mesh(Key(gid_Format)).AsStrId(TResName()) == gid_Float;
    // 0x3FE keeps bits 1 to 9; bit 0 is dropped because indices come from their own array.
    view.mMask = mesh(Key(gid_VertexFormat)).AsUnsigned(0) & 0x3FEu;
    view.mIndices = TypedArray(mesh(Key(gid_Indices)));
    view.mVertices = TypedArray(mesh(Key(gid_Vertices)));
    return view;
}

// Reads two 32-bit values from the first 8 bytes. On false, begin and end are untouched, so Init
// keeps the subset's defaults and ValidateResource accepts the missing range.
bool ReadRange(const res::CResLock& lock, uint32_t& begin, uint32_t& end) {
    const res::BinArray data = TypedArray(lock);
    if (uint64_t(data.mElemSize) * data.mCount < 8) return false;
    std::memcpy(&begin, data.mData, 4);
    std::memcpy(&end, Bytes(data.mData) + 4, 4);
    return true;
}

}  // namespace

// Checks sizes and ranges without altering the geometry, so Init can rely on them before it builds
// pointers into the arrays.
bool CGeometryInfo::ValidateResource(const res::CResLock& mesh) {
    const TMeshView view = ReadMeshView(mesh);
    const EFormat format = view.mFloat ? FORMAT_FLOAT : FORMAT_FIXED;
    // Vertices count only through the components VertexFormat names.
    const uint32_t vertexCount = view.mMask != 0 ? view.mVertices.mCount : 0u;
    if (vertexCount != 0) {
        // The element field is the stride: it must cover every component.
        if (view.mVertices.mElemSize < LayoutOffset(view.mMask, format, 10)) return false;
    }
    if (vertexCount > kMaxVertices) return false;
    uint32_t indexCount = 0;
    if (view.mIndices.mCount != 0) {
        if (view.mIndices.mElemSize != 2) return false;
        indexCount = view.mIndices.mCount;
        for (uint32_t k = 0; k < indexCount; ++k) {
            uint16_t index;
            std::memcpy(&index, Bytes(view.mIndices.mData) + 2 * size_t(k), 2);
            // With no vertices every index fails here, so an indexed mesh without vertex data is
            // rejected.
            if (index >= vertexCount) return false;
        }
    }
    const res::CResLock subsets = mesh(Key(gid_Subsets));
    if (subsets.IsOk() && subsets.Type() == res::eArray && subsets.GetCell()->IsPlainArray()) {
        for (uint32_t i = 0; i < subsets.Size(); ++i) {
            const res::CResLock entry = subsets[i];
            uint32_t begin = 0;
            uint32_t end = 0;
            // Ranges are half-open: with 36 indices, 30..36 passes and 30..37 fails. An empty
            // range is accepted.
            if (ReadRange(entry(Key(gid_RangeIdx)), begin, end) && (begin > end || end > indexCount)) return false;
            if (ReadRange(entry(Key(gid_RangeVtx)), begin, end) && (begin > end || end > vertexCount)) return false;
        }
    }
    return true;
}

bool CGeometryInfo::Init(const res::CResLock& mesh) {
    if (!ValidateResource(mesh)) {
        Init(PRIMITIVE_TRIANGLES, nullptr, FORMAT_FLOAT, false);
        // The Init call above leaves one subset behind; a rejected mesh ends with none.
        mSubsets.clear();
        return false;
    }
    const TMeshView view = ReadMeshView(mesh);
    const EFormat format = view.mFloat ? FORMAT_FLOAT : FORMAT_FIXED;
    const dtl::TTypeId indexType = dtl::TypeId<unsigned short>();
    // At most eleven entries are written: the indices, nine components and the terminator.
    TComponent list[kSlotCount + 1];
    uint32_t n = 0;
    list[n++] = {SEM_INDICES, indexType, view.mIndices.mData,
                 view.mIndices.mData != nullptr ? Bytes(view.mIndices.mData) + 2 * size_t(view.mIndices.mCount) : nullptr,
                 2};
    // Walks the components in the same packed bit order as LayoutOffset, while the stride is the
    // resource's element size and may be larger.
    uint32_t offset = 0;
    const uint32_t stride = view.mVertices.mElemSize;
    for (uint32_t bit = 1; bit <= 9; ++bit) {
        if ((view.mMask & (1u << bit)) == 0) continue;
        const uint8_t* begin = view.mVertices.mData != nullptr ? Bytes(view.mVertices.mData) + offset : nullptr;
        list[n++] = {1u << bit, ElementType(bit, format), begin,
                     begin != nullptr ? begin + size_t(stride) * view.mVertices.mCount : nullptr, stride};
        offset += ElementSize(bit, format);
    }
    list[n] = kEmptySlot;
    const bool ok = Init(PRIMITIVE_TRIANGLES, list, format, true);
    // The single whole-mesh subset made by Init gives way to the resource's own; without a plain
    // subset array the list stays empty.
    mSubsets.clear();
    const res::CResLock subsets = mesh(Key(gid_Subsets));
    if (subsets.IsOk() && subsets.Type() == res::eArray && subsets.GetCell()->IsPlainArray()) {
        for (uint32_t i = 0; i < subsets.Size(); ++i) {
            const res::CResLock entry = subsets[i];
            CSubSet subset;
            subset.mName = entry(Key(gid_MtlID)).AsStrId(TResName());
            ReadRange(entry(Key(gid_RangeIdx)), subset.mIndexBegin, subset.mIndexEnd);
            ReadRange(entry(Key(gid_RangeVtx)), subset.mVertexBegin, subset.mVertexEnd);
            const res::BinArray palette = TypedArray(entry(Key(gid_Skl)));
            const size_t bytes = size_t(palette.mElemSize) * palette.mCount;
            // Each byte of the array becomes one palette entry, whatever its element size. A null
            // array gives an empty palette, meaning direct matrix numbers.
            subset.mPalette.assign(Bytes(palette.mData), Bytes(palette.mData) + (palette.mData ? bytes : 0));
            mSubsets.push_back(std::move(subset));
        }
    }
    // Changed() ran before these palettes were loaded, so the matrix count has to be derived again
    // from the final subsets.
    ComputeSkinMatrices();
    return ok;
}

}  // namespace gal
}  // namespace vdl
