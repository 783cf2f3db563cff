#include "gal/CProgram.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <xmmintrin.h>
#include <emmintrin.h>
#endif

#include "gal/base/ResReaders.h"
#include "gal/CFPProgramDesc.h"
#include "gal/CGeometry.h"
#include "gal/CGeometryBatcher.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gal/CShader.h"
#include "gal/CTextureBase.h"
#include "gal/CVariation.h"
#include "gal/OpenGL_ES/CStateManager.h"
#include "gal/OpenGL_ES/GLES.h"
#include "gal/OpenGL_ES/GLState.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "krt/strings/CRC32.h"

namespace vdl {
namespace gal {
namespace {

using TTextureRef = dtl::CRefPtrConst<CTextureBase>;
using TGeometryRef = dtl::CRefPtrConst<CGeometry>;
using TSamplerRecord = GLES::CStateManager::CSampler;

enum ESlot { SLOT_TEXTURE, SLOT_CONSTANT, SLOT_RGBSCALE, SLOT_ALPHASCALE, SLOT_LODBIAS, SLOT_UOFFSET, SLOT_VOFFSET,
             SLOT_TEXGEN, SLOT_COUNT };

GLES::CStateManager* StateOf(CRenderTargetBase* target) {
    return target != nullptr ? static_cast<GLES::CStateManager*>(target->GetStateManager()) : nullptr;
}

const ptable* GlobalsOf(CRenderManager* manager) {
    if (manager == nullptr || !manager->GetGlobalTable().EnsureTable()) return nullptr;
    return static_cast<const CPropTableConst&>(manager->GetGlobalTable()).GetTable();
}

// The value of a bound slot, null when unbound, out of range or of another type.
template <class T>
const T* SlotValue(const CProgram::TPassSampler& sampler, uint32_t slot, const ptable& params,
                   const ptable* globals) {
    if (sampler.mIndex[slot] < 0) return nullptr;
    const ptable* table = sampler.mSource[slot] == 0 ? &params : globals;
    const uint32_t index = uint32_t(sampler.mIndex[slot]);
    if (table == nullptr || index >= table->size()) return nullptr;
    const CPropType* type = table->get_type(index);
    if (type == nullptr || type->mTypeId != dtl::TypeId<T>() || type->mStorage != CPropType::STORAGE_DIRECT) {
        return nullptr;
    }
    return static_cast<const T*>(table->get_value(index));
}

// Reads a value of a possibly under-aligned slot.
template <class T>
T LoadValue(const T* value, const T& def) {
    if (value == nullptr) return def;
    return PropValueOps<T>::Load(value);
}

// What every draw reads, on one cache line: the lane constants of the
// model-view product and the GL modes of the primitive kinds (here, loaded,
// rather than as constants, which the compiler places on lines of their own)
// and the counts. mCacheWrites counts the writes of sampler records into
// constant caches and the programs built, so that a draw repeats the
// constants of the one before only while neither happened between them;
// mProgramsBuilt counts the programs built, so that a program made at the
// address of one freed is not taken for it.
struct alignas(64) TDrawLine {
    float mFourthRow[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t mFourthLane[4] = {0u, 0u, 0u, ~0u};
    float mNegativeZeros[4] = {-0.0f, -0.0f, -0.0f, 0.0f};
    uint32_t mCacheWrites = 0;
    uint32_t mProgramsBuilt = 0;
    bool mRepeatConstants = true;
    // TRIANGLES, LINES, POINTS.
    uint8_t mPrimitiveModes[3] = {GLES::ES_TRIANGLES, 0x0001u, 0x0000u};
};
static_assert(sizeof(TDrawLine) == 64, "one cache line");
TDrawLine sDraw;

// The world-to-camera rows loaded last as the model-view of a draw without a
// world, and the GL record's matrix write count after that load.
struct TModelViewNote {
    float mRows[12];
    uint32_t mWrites = 0;
    bool mLoaded = false;
};
TModelViewNote sModelView;

// True when _SetTextureMtx would issue nothing for any of units 0 .. units-1
// (below the state's unit count): each maps coordinates without offsets onto
// a texture matrix known to be the identity, and the model-view matrix mode
// is current.
bool TextureMatricesSettled(const GLES::CStateManager& state, uint32_t units) {
    const GLES::CGLState& gl = GLES::GLState();
    if (!gl.HoldsMatrixMode(GLES::ES_MODELVIEW)) return false;
    for (uint32_t i = 0; i < units; ++i) {
        const GLES::CStateManager::TSamplerState& unit = state.Sampler(i);
        if (unit.mTexCoordMode != 0 || unit.mUOffset != 0.0f || unit.mVOffset != 0.0f ||
            !gl.HoldsIdentityTexture(i)) {
            return false;
        }
    }
    return true;
}

// The texture matrices of units 0 .. units-1 for a draw of `world`, each unit
// selected in turn; the last stays selected.
__attribute__((noinline)) void SetTextureMatrices(GLES::CStateManager& state, uint32_t units,
                                                  const GMat3x4<float>* world) {
    for (uint32_t i = 0; i < units; ++i) {
        state.SelectUnit(i);
        state._SetTextureMtx(world);
    }
}

// The mesh of parameter 0, for a primitive that carries none.
__attribute__((noinline)) const CGeometry* ParamsMesh(const CRenderPrimitive& primitive) {
    return primitive.mParams != nullptr ? CVariation::MeshOf(*primitive.mParams) : nullptr;
}

// Model-view = world-to-camera `view` x `world` (null: the identity), both
// affine 3 x 4 by rows, by columns with the fourth row (0, 0, 0, 1): each
// element the sum of MulAffineRow, its terms in the same order.
inline __attribute__((always_inline)) void ModelViewColumns(const float* view, const GMat3x4<float>* world,
                                                        float* columns) {
#if defined(__SSE2__)
    __m128 r0 = _mm_loadu_ps(view), r1 = _mm_loadu_ps(view + 4), r2 = _mm_loadu_ps(view + 8);
    __m128 r3 = _mm_load_ps(sDraw.mFourthRow);
    if (world != nullptr) {
        const __m128 w0 = _mm_loadu_ps(world->m), w1 = _mm_loadu_ps(world->m + 4), w2 = _mm_loadu_ps(world->m + 8);
        // Row r: v[r][0] x w row 0 + v[r][1] x row 1 + v[r][2] x row 2, then
        // v[r][3] on the fourth lane; -0 on the others, which leaves any sum
        // as it is.
        const __m128 fourth = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(sDraw.mFourthLane)));
        const __m128 negativeZeros = _mm_load_ps(sDraw.mNegativeZeros);
        const auto row = [&](__m128 v) {
            const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(v, v, 0x00), w0),
                                                     _mm_mul_ps(_mm_shuffle_ps(v, v, 0x55), w1)),
                                          _mm_mul_ps(_mm_shuffle_ps(v, v, 0xAA), w2));
            return _mm_add_ps(sum, _mm_or_ps(_mm_and_ps(v, fourth), negativeZeros));
        };
        r0 = row(r0);
        r1 = row(r1);
        r2 = row(r2);
    }
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(columns, r0);
    _mm_storeu_ps(columns + 4, r1);
    _mm_storeu_ps(columns + 8, r2);
    _mm_storeu_ps(columns + 12, r3);
#else
    float rows[12];
    if (world != nullptr) {
        for (int r = 0; r < 3; ++r) MulAffineRow(view + 4 * r, world->m, rows + 4 * r);
    } else {
        std::memcpy(rows, view, sizeof rows);
    }
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 3; ++r) columns[4 * c + r] = rows[4 * r + c];
        columns[4 * c + 3] = c == 3 ? 1.0f : 0.0f;
    }
#endif
}

uint32_t PackChannel(float c) {
    if (c > 1.0f) return 255u;
    const float scaled = c * 255.0f;
    return scaled > 0.0f ? uint32_t(scaled) : 0u;
}

// A draw that follows one with the same program and cache block, no record of
// the state cache written between and no block written or GL record forgotten
// (`epoch`, sDraw.mCacheWrites plus the GL record's forget count):
// SetSampler would find every record set and BindStreams would repeat its
// pointer calls. True when they were repeated; false, having selected no
// more than the last unit, when the constants are to be applied in full.
inline bool RepeatConstants(const CProgram& program, GLES::CStateManager& state, uint32_t units,
                            const dtl::typed_buffer::const_iterator& at, uint32_t epoch) {
    const GLES::CStateManager::TConstantsNote& note = state.ConstantsNote();
    if (note.mProgram != &program || note.mCache != at.mBuffer || note.mCacheIndex != at.mIndex ||
        note.mChanges != state.GetChangeCount() || note.mEpoch != epoch || !sDraw.mRepeatConstants) {
        return false;
    }
    if (units != 0) state.SelectUnit(units - 1);
    return state.RepeatStreams();
}

// The constants of units 0 .. units-1 applied from the records at `at`, the
// program's streams bound, and the note for the next draw to repeat them.
inline bool ApplyConstants(const CProgram& program, GLES::CStateManager& state, uint32_t units,
                           const dtl::typed_buffer::const_iterator& at, uint32_t epoch) {
    GLES::CStateManager::TConstantsNote& note = state.ConstantsNote();
    note.mProgram = nullptr;
    bool repeatable = true;
    for (uint32_t i = 0; i < units; ++i) {
        const TSamplerRecord* record = dtl::typed_buffer::at<TSamplerRecord>(at + i);
        if (record == nullptr) {
            repeatable = false;
            continue;
        }
        state.SelectUnit(i);
        // A NaN compares unequal to its record: SetSampler passes it on each time.
        if (!state.SetSampler(*record)) repeatable = false;
    }
    const uint32_t count = std::min(uint32_t(program.mStreams.size()), 2 + CProgram::kMaxSamplers);
    const bool bound = state.BindStreams(program.mStreams.data(), count);
    if (repeatable) note = {&program, at.mBuffer, at.mIndex, state.GetChangeCount(), epoch};
    return bound;
}

// Primitive kinds by Geometry::EPrimitiveType (their GL modes in
// TDrawLine::mPrimitiveModes); kind k has 3 - k vertices a primitive, and a
// kind past them draws triangles.
constexpr uint32_t kPrimitiveKinds = 3;
static_assert(Geometry::PRIMITIVE_TRIANGLES == 0 && Geometry::PRIMITIVE_LINES == 1 &&
                  Geometry::PRIMITIVE_POINTS == 2,
              "a kind of k draws 3 - k vertices a primitive, its mode at mPrimitiveModes[k]");

// The draw of `primitive` by a program of `units` units (below the state's
// unit count) on `target`, whose state manager `state` is; inline in both
// callers, the draw loop's path.
inline __attribute__((always_inline)) bool DrawOn(GLES::CStateManager& state, uint32_t units, int first, int last,
                                                  const uint16_t* indices, const CRenderPrimitive& primitive,
                                                  CRenderTargetBase* target) {
    GLES::CGLState& gl = GLES::GLState();
    if (units != 0) {
        // Found settled for at least these units, no unit's texture
        // coordinate mode or offsets written and no texture matrix or matrix
        // mode issued since: still settled.
        GLES::CStateManager::TTextureMatricesNote& note = state.TextureMatricesNote();
        if (note.mUnits >= units && note.mTexCoordWrites == state.GetTexCoordWrites() &&
            note.mMatrixWrites == gl.GetTextureMatrixWrites() && gl.MatrixNotes()) {
            state.SelectUnit(units - 1);
        } else if (TextureMatricesSettled(state, units)) {
            note = {units, state.GetTexCoordWrites(), gl.GetTextureMatrixWrites()};
            state.SelectUnit(units - 1);
        } else {
            SetTextureMatrices(state, units, primitive.mWorld);
        }
    }
    // Model-view = world-to-camera x world, both affine 3 x 4 by rows.
    const float* v = target->GetWorld2Cam().m;
    // Without a world, the rows loaded last while no matrix record has been
    // written since: loaded again, the model-view would find its record set.
    if (primitive.mWorld != nullptr || !sModelView.mLoaded || gl.GetMatrixWrites() != sModelView.mWrites ||
        !gl.MatrixNotes() || std::memcmp(sModelView.mRows, v, sizeof sModelView.mRows) != 0) {
        float columns[16];
        ModelViewColumns(v, primitive.mWorld, columns);
        gl.LoadModelView(columns);
        if (primitive.mWorld == nullptr) {
            std::memcpy(sModelView.mRows, v, sizeof sModelView.mRows);
            sModelView.mWrites = gl.GetMatrixWrites();
            sModelView.mLoaded = true;
        }
    }
    const CGeometry* mesh = primitive.mMesh != nullptr ? primitive.mMesh : ParamsMesh(primitive);
    const CGeometryInfo* info = mesh != nullptr ? mesh->GetInfo() : nullptr;
    const uint32_t kind = info != nullptr ? uint32_t(info->mPrimitive) : uint32_t(Geometry::PRIMITIVE_TRIANGLES);
    const uint32_t known = kind < kPrimitiveKinds ? kind : 0u;
    const unsigned int mode = sDraw.mPrimitiveModes[known];
    const int n = int(3u - known);
    if (last <= first) return true;
    const int count = (last - first) * n;
    // Counted before the GL call, whose work in the GL library pushes the
    // target and the count out of the cache.
    if (CRenderAPI* const api = target->GetRenderAPI()) api->CountDrawCall();
    if (indices != nullptr) {
        VDL_GL(DrawElements, mode, count, GLES::ES_UNSIGNED_SHORT, indices + size_t(first) * size_t(n));
    } else {
        VDL_GL(DrawArrays, mode, first * n, count);
    }
    return true;
}

// Bind's set-up of the units of `state` (`units` of them) for `program`,
// out of line: a run's bind usually finds them as the program left them.
// Notes the program as the units' owner when every combiner took.
__attribute__((noinline)) void SetUpUnits(const CProgram& program, GLES::CStateManager& state, uint32_t units) {
    // A combiner the render manager cannot give leaves its record as it was:
    // the next bind tries it again.
    bool settled = true;
    const std::vector<CProgram::TPassSampler>& samplers = program.mPassSamplers;
    for (uint32_t i = 0; i < samplers.size() && i < units; ++i) {
        state.SelectUnit(i);
        const GLES::CStateManager::TSamplerState& unit = state.Sampler(i);
        if (!unit.mEnabled) state.SetUnitEnabled(i, true);
        if (unit.mCombiner != samplers[i].mCombinerIdx) {
            state._SetCombiner(samplers[i].mCombinerIdx);
            if (unit.mCombiner != samplers[i].mCombinerIdx) settled = false;
        }
    }
    // The enabled units this program leaves unused go off, lowest first; the
    // last unit stays selected.
    const uint32_t used = uint32_t(samplers.size());
    const uint32_t kept = used >= 32u ? ~0u : (1u << used) - 1u;
    for (uint32_t on = state.GetEnabledUnits() & ~kept; on != 0; on &= on - 1u) {
        state.SetUnitEnabled(uint32_t(__builtin_ctz(on)), false);
    }
    if (used < units) state.SelectUnit(units - 1);
    state.UnitsNote() = {settled ? &program : nullptr, state.GetUnitSetupCount(), sDraw.mProgramsBuilt};
}

}  // namespace

// --- CProgramBase --------------------------------------------------------------

bool CProgramBase::_Init(const CShader* shader, uint32_t mask) {
    mStreamMask = mask | 3u;
    mRenderManager = shader != nullptr ? shader->GetRenderManager() : nullptr;
    mId = 0xFFFFFFFFu;
    return true;
}

void CProgramBase::End() {
    mStreamMask = 0;
    mRenderManager = nullptr;
    mId = 0xFFFFFFFFu;
}

bool CProgramBase::Bind(CRenderTargetBase*) const { return true; }

bool CProgramBase::DrawWithConstants(const ptable& params, const dtl::typed_buffer::const_iterator& at, int first,
                                     int last, const uint16_t* indices, const CRenderPrimitive& primitive,
                                     CRenderTargetBase* target) const {
    SetConstants(params, at, target);
    return Draw(first, last, indices, primitive, target);
}

uint32_t CProgramBase::GetParamsID(const ptable& params, const dtl::typed_buffer::const_iterator&) const {
    return params.compute_data_crc32();
}

dtl::CRefPtrConst<CProgramBase> CProgramBase::Create(CShader* shader, const CFPProgramDesc& desc) {
    if (shader == nullptr || shader->GetRenderManager() == nullptr) return dtl::CRefPtrConst<CProgramBase>();
    CRenderManager* manager = shader->GetRenderManager();
    shader->AddConstants(desc);
    const uint32_t id = desc.ComputeID(shader);
    dtl::CRefPtrConst<CProgramBase> registered = manager->GetProgram(id);
    if (registered) return registered;
    void* memory = krt::mem::Alloc(sizeof(CProgram), 2);
    if (memory == nullptr) return dtl::CRefPtrConst<CProgramBase>();
    CProgram* program = new (memory) CProgram();
    dtl::CRefPtrConst<CProgramBase> held(program);
    if (!program->Init(shader, desc)) return dtl::CRefPtrConst<CProgramBase>();
    manager->AddProgram(held);
    return held;
}

dtl::CRefPtrConst<CProgramBase> CProgramBase::Create(CShader*, const CPPProgramDesc&) {
    return dtl::CRefPtrConst<CProgramBase>();
}

// --- CProgram ----------------------------------------------------------------------

bool CProgram::Init(CShader* shader, const CFPProgramDesc& desc) {
    if (shader == nullptr || desc.mSamplers.size() > kMaxSamplers) return false;
    ++sDraw.mCacheWrites;
    ++sDraw.mProgramsBuilt;
    uint32_t mask = 2u;
    for (const CFPProgramDesc::CSampler& s : desc.mSamplers) mask |= s.streamMask;
    _Init(shader, mask);
    mStreams.clear();
    mStreams.push_back({1u, 1u});
    if ((mStreamMask & 0x20u) != 0) mStreams.push_back({5u, 5u});
    mPassSamplers.assign(desc.mSamplers.size(), TPassSampler());
    mPassCount = uint32_t(mPassSamplers.size());
    CRenderManager* manager = mRenderManager;
    if (manager == nullptr) return false;
    const CPropTableConst& own = shader->mParams;
    const CPropTableConst& global = manager->GetGlobalTable();
    const auto find = [&](const CFPProgramDesc::CConstant& c, const CPropType* type, TPassSampler& pass,
                          uint32_t slot) {
        const CPropTableConst& table = c.local ? own : global;
        const uint32_t index = table.HasTable() ? table.Find(c.name, type) : CPropTableConst::INVALID_PROPERTY;
        if (index == CPropTableConst::INVALID_PROPERTY) return false;
        pass.mSource[slot] = c.local ? 0 : 1;
        pass.mIndex[slot] = int32_t(index);
        return true;
    };
    bool ok = true;
    const CPropType* floatType = CPropTypeBuilder<float>::Type();
    for (uint32_t i = 0; i < desc.mSamplers.size(); ++i) {
        const CFPProgramDesc::CSampler& s = desc.mSamplers[i];
        TPassSampler& pass = mPassSamplers[i];
        pass.mCombinerIdx = manager->GetCombinerIdx(s.combiner);
        if (s.texture.IsNamed()) {
            if (ok && !find(s.texture, CPropTypeBuilder<TTextureRef>::Type(), pass, SLOT_TEXTURE)) ok = false;
            mStreams.push_back({6u + i, s.textureStream});
            if (s.textureStream < 32) mStreamMask |= 1u << s.textureStream;
        }
        if (s.constant.IsNamed()) find(s.constant, CPropTypeBuilder<TColor>::Type(), pass, SLOT_CONSTANT);
        if (s.rgbScale.IsNamed()) find(s.rgbScale, floatType, pass, SLOT_RGBSCALE);
        if (s.alphaScale.IsNamed()) find(s.alphaScale, floatType, pass, SLOT_ALPHASCALE);
        if (s.lodBias.IsNamed()) find(s.lodBias, floatType, pass, SLOT_LODBIAS);
        if (s.uOffset.IsNamed()) find(s.uOffset, floatType, pass, SLOT_UOFFSET);
        if (s.vOffset.IsNamed()) find(s.vOffset, floatType, pass, SLOT_VOFFSET);
        if (s.texGen.IsNamed()) find(s.texGen, CPropTypeBuilder<ETexGen>::Type(), pass, SLOT_TEXGEN);
    }
    if (ok) mId = desc.ComputeID(shader);
    return ok;
}

void CProgram::AddCache(dtl::typed_buffer& cache) const {
    ++sDraw.mCacheWrites;
    for (size_t i = 0; i < mPassSamplers.size(); ++i) cache.append<TSamplerRecord>();
}

void CProgram::UpdateCache(const ptable& params, const dtl::typed_buffer::iterator& at) const {
    ++sDraw.mCacheWrites;
    const ptable* globals = GlobalsOf(mRenderManager);
    for (uint32_t i = 0; i < mPassSamplers.size(); ++i) {
        TSamplerRecord* record = dtl::typed_buffer::at<TSamplerRecord>(at + i);
        if (record == nullptr) continue;
        const TPassSampler& s = mPassSamplers[i];
        if (s.mIndex[SLOT_TEXTURE] >= 0) {
            const TTextureRef* texture = SlotValue<TTextureRef>(s, SLOT_TEXTURE, params, globals);
            const CTextureBase* object = texture != nullptr ? LoadValue(texture, TTextureRef()).Get() : nullptr;
            record->mTexture = object != nullptr ? object->mGLName : 0u;
            record->mLODBias = LoadValue(SlotValue<float>(s, SLOT_LODBIAS, params, globals), 0.0f);
            record->mUOffset = LoadValue(SlotValue<float>(s, SLOT_UOFFSET, params, globals), 0.0f);
            record->mVOffset = LoadValue(SlotValue<float>(s, SLOT_VOFFSET, params, globals), 0.0f);
            record->mTexCoordMode = LoadValue(SlotValue<ETexGen>(s, SLOT_TEXGEN, params, globals), TEXGEN_NONE);
        }
        const TColor* color = SlotValue<TColor>(s, SLOT_CONSTANT, params, globals);
        if (color != nullptr) {
            const TColor c = LoadValue(color, TColor());
            record->mConstant =
                PackChannel(c.r) | PackChannel(c.g) << 8 | PackChannel(c.b) << 16 | PackChannel(c.a) << 24;
        } else {
            record->mConstant = 0;
        }
        record->mRGBScale = LoadValue(SlotValue<float>(s, SLOT_RGBSCALE, params, globals), 1.0f);
        record->mAlphaScale = LoadValue(SlotValue<float>(s, SLOT_ALPHASCALE, params, globals), 1.0f);
    }
}

uint32_t CProgram::GetParamsID(const ptable& params, const dtl::typed_buffer::const_iterator& at) const {
    krt::CRC32 crc;
    const CGeometry* geometry = nullptr;
    if (params.size() > 0) {
        const CPropType* type = params.get_type(0);
        if (type != nullptr && type->mTypeId == dtl::TypeId<TGeometryRef>()) {
            geometry = LoadValue(static_cast<const TGeometryRef*>(params.get_value(0)), TGeometryRef()).Get();
        }
    }
    resread::AddPointer(crc, geometry != nullptr ? static_cast<const void*>(geometry->GetInfo()) : nullptr);
    for (uint32_t i = 0; i < mPassSamplers.size(); ++i) {
        const TSamplerRecord* record = dtl::typed_buffer::at<TSamplerRecord>(at + i);
        if (record == nullptr) continue;
        uint8_t bytes[sizeof(TSamplerRecord)];
        std::memcpy(bytes, record, sizeof bytes);
        crc.Add(bytes, sizeof bytes);
    }
    return ~crc.mCRC;
}

bool CProgram::Bind(CRenderTargetBase* target) const {
    GLES::CStateManager* state = StateOf(target);
    if (state == nullptr) return false;
    const uint32_t units = state->GetUnitCount();
    // Bound last, no unit turned on or off and no combiner programmed since:
    // every unit is as this program left it, and each call SetUpUnits makes
    // would find its record set.
    const GLES::CStateManager::TUnitsNote& note = state->UnitsNote();
    if (note.mProgram == this && note.mSetups == state->GetUnitSetupCount() &&
        note.mEpoch == sDraw.mProgramsBuilt && sDraw.mRepeatConstants) {
        if (units != 0) state->SelectUnit(units - 1);
        return true;
    }
    SetUpUnits(*this, *state, units);
    return true;
}

bool CProgram::SetConstants(const ptable&, const dtl::typed_buffer::const_iterator& at,
                            CRenderTargetBase* target) const {
    GLES::CStateManager* state = StateOf(target);
    if (state == nullptr) return false;
    const uint32_t units = std::min(mPassCount, state->GetUnitCount());
    const uint32_t epoch = sDraw.mCacheWrites + GLES::GLState().GetForgetCount();
    return RepeatConstants(*this, *state, units, at, epoch) || ApplyConstants(*this, *state, units, at, epoch);
}

void CProgram::SetConstantRepeats(bool on) {
    sDraw.mRepeatConstants = on;
    GLES::CStateManager::SetStreamListRepeats(on);
}

bool CProgram::Draw(int first, int last, const uint16_t* indices, const CRenderPrimitive& primitive,
                    CRenderTargetBase* target) const {
    GLES::CStateManager* state = StateOf(target);
    if (state == nullptr) return false;
    return DrawOn(*state, std::min(mPassCount, state->GetUnitCount()), first, last, indices, primitive, target);
}

bool CProgram::DrawWithConstants(const ptable&, const dtl::typed_buffer::const_iterator& at, int first, int last,
                                 const uint16_t* indices, const CRenderPrimitive& primitive,
                                 CRenderTargetBase* target) const {
    GLES::CStateManager* state = StateOf(target);
    if (state == nullptr) return false;
    const uint32_t units = std::min(mPassCount, state->GetUnitCount());
    const uint32_t epoch = sDraw.mCacheWrites + GLES::GLState().GetForgetCount();
    if (!RepeatConstants(*this, *state, units, at, epoch)) ApplyConstants(*this, *state, units, at, epoch);
    return DrawOn(*state, units, first, last, indices, primitive, target);
}

}  // namespace gal
}  // namespace vdl
