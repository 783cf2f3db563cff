/*
 * Ties a program and a pixel mode to an optional geometry transform, and takes them from
 * construction to drawing. The constructors hash mode and transform into mKey and mix in the
 * program's id. In an instance's cache the transform's element comes first, and the program is
 * handed the position after it. Bind stores the program, that position and a transform flag in
 * sBound, one record shared by all variations. Draw works from that record and not from its own
 * members, so Bind has to come first and its choice holds until another Bind replaces it.
 */
#include "gal/CVariation.h"

#include <cstdio>

#include "gal/base/ResReaders.h"
#include "gal/CFPProgramDesc.h"
#include "gal/CGeometry.h"
#include "gal/CGeometryBatcher.h"
#include "gal/CGeometryTransform.h"
#include "gal/CPPProgramDesc.h"
#include "gal/CProgram.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gal/CShader.h"
#include "gal/CStateManagerBase.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "krt/strings/CRC32.h"

namespace vdl {
namespace gal {
namespace {

// Bind state of the variation bound last, read by every draw: on one cache line.
struct alignas(64) TBound {
    // Not an owning pointer: the program has to outlive the draws that follow the bind.
    const CProgramBase* mProgram = nullptr;
    // Where the program's own part of the block starts, past the transform's element if there is
    // one.
    dtl::typed_buffer::const_iterator mCache;
    bool mRunGeoTransform = false;
};
TBound sBound;

using TGeometryRef = dtl::CRefPtrConst<CGeometry>;

// The draw of `primitive` in a run with a geometry transform, the transform
// updated first: a primitive without parameters, or one whose cache is not
// idle for them.
__attribute__((noinline)) bool DrawTransforming(const CGeoTransformCache* cache, int first, int last,
                                                const uint16_t* indices, const CRenderPrimitive& primitive,
                                                CRenderTargetBase* target) {
    const uint32_t key = primitive.mParams != nullptr ? primitive.mParams->mValueCounter : 0u;
    // Update runs only for a cache that is not idle for this key. With no cache the draw counts as
    // transformed, and the bound arrays stay.
    const bool transformed = cache == nullptr || cache->IsIdle(key) || cache->Update(primitive, target);
    if (primitive.mParams == nullptr) return sBound.mProgram->Draw(first, last, indices, primitive, target);
    if (!transformed && target != nullptr && target->GetStateManager() != nullptr) {
        // Nothing computed: the mesh draws with its own arrays.
        target->GetStateManager()->Clear();
        // Clear has emptied the slots, so no array from a transform or an earlier bind is left
        // among the mesh's own.
        target->GetStateManager()->Bind(sBound.mProgram->mStreamMask, CVariation::MeshOf(*primitive.mParams));
    }
    return sBound.mProgram->DrawWithConstants(*primitive.mParams, sBound.mCache, first, last, indices, primitive,
                                             target);
}

}  // namespace

CVariation::CVariation(CShader* shader, CGeometryTransform* transform, const dtl::CRefPtrConst<CProgramBase>& program,
                       const TPixelMode& mode)
    : mTransform(nullptr), mKey(0), mMode(TPixelMode::Default()) {
    // _Init comes first in each of these constructors: it empties mProgram and sets mKey afresh,
    // and _SetProgram then mixes the program's id into that key.
    _Init(transform, mode);
    _SetProgram(shader, program);
}

CVariation::CVariation(CShader* shader, CGeometryTransform* transform, const CFPProgramDesc& desc,
                       const TPixelMode& mode)
    : mTransform(nullptr), mKey(0), mMode(TPixelMode::Default()) {
    _Init(transform, mode);
    _SetProgram(shader, desc);
}

CVariation::CVariation(CShader* shader, CGeometryTransform* transform, const CPPProgramDesc& desc,
                       const TPixelMode& mode)
    : mTransform(nullptr), mKey(0), mMode(TPixelMode::Default()) {
    _Init(transform, mode);
    _SetProgram(shader, transform, desc, mode);
}

CVariation::CVariation(CShader* shader, CGeometryTransform* transform, const res::CResLock& lock,
                       const TPixelMode& mode)
    : mTransform(nullptr), mKey(0), mMode(TPixelMode::Default()) {
    _Init(transform, mode);
    CFPProgramDesc desc;
    // After a failed load there is no program: Bind returns false and GetParamsID gives 0.
    if (desc.Load(lock)) _SetProgram(shader, desc);
}

CVariation::CVariation(const CVariation& other)
    : mProgram(other.mProgram), mTransform(other.mTransform), mKey(other.mKey), mMode(other.mMode) {}

CVariation& CVariation::operator=(const CVariation& other) {
    mKey = other.mKey;
    mMode = other.mMode;
    mProgram = other.mProgram;
    mTransform = other.mTransform;
    return *this;
}

CVariation::~CVariation() = default;

void CVariation::_Init(CGeometryTransform* transform, const TPixelMode& mode) {
    mProgram = dtl::CRefPtrConst<CProgramBase>();
    mTransform = transform;
    mMode = mode;
    // All 92 bytes are hashed, so GetImage has to fill every one; a leftover stack byte could give
    // equal modes different keys.
    uint8_t image[92];
    mMode.GetImage(image);
    krt::CRC32 crc;
    crc.Add(image, sizeof image);
    resread::AddPointer(crc, transform);
    mKey = ~crc.mCRC;
}

void CVariation::_SetProgram(CShader* shader, dtl::CRefPtrConst<CProgramBase> program) {
    CRenderManager* manager = shader != nullptr ? shader->GetRenderManager() : nullptr;
    if (manager == nullptr || !program) return;
    // The program the manager returns is the one kept, and its id enters the key by XOR: key 0x0F
    // with id 0x05 gives 0x0A. A second call without _Init would leave the first id mixed in.
    mProgram = manager->AddProgram(program);
    if (mProgram) mKey ^= mProgram->GetId();
}

void CVariation::_SetProgram(CShader* shader, const CFPProgramDesc& desc) {
    _SetProgram(shader, CProgramBase::Create(shader, desc));
}

// For a description with mFromFixedPipeline set, the alpha test's function and reference are
// written as defines into a copy, since desc is const. A reference of 128 becomes 0.50. Other
// descriptions are used as they stand.
void CVariation::_SetProgram(CShader* shader, CGeometryTransform*, const CPPProgramDesc& desc,
                             const TPixelMode& mode) {
    if (desc.mFromFixedPipeline && mode.mAlphaTest) {
        static const char* const lFunctions[8] = {"NEVER",   "LESS",    "EQUAL",  "NOTEQUAL",
                                                  "LEQUAL",  "GREATER", "GEQUAL", "ALWAYS"};
        CPPProgramDesc copy(desc);
        copy.AddFSDefine("#define ALPHA_TEST\n");
        copy.AddFSDefine("#define ALPHA_FUNC %s\n", lFunctions[mode.mAlphaFunction & 7u]);
        copy.AddFSDefine("#define ALPHA_REF %.2f\n", double(float(mode.mAlphaReference) / 255.0f));
        _SetProgram(shader, CProgramBase::Create(shader, copy));
        return;
    }
    _SetProgram(shader, CProgramBase::Create(shader, desc));
}

uint32_t CVariation::GeoStreams() { return sBound.mProgram != nullptr ? sBound.mProgram->mStreamMask : 0u; }

const CProgramBase* CVariation::BoundProgram() { return sBound.mProgram; }

// The mesh has to be the first parameter; an empty table or another type there gives null. The
// returned pointer holds no reference, so it is good only while something else keeps the mesh.
const CGeometry* CVariation::MeshOf(const ptable& params) {
    if (params.size() == 0) return nullptr;
    const CPropType* type = params.get_type(0);
    if (type == nullptr || type->mTypeId != dtl::TypeId<TGeometryRef>()) return nullptr;
    // A direct value is its slot: get_value would look the type up again.
    const void* value = type->mStorage == CPropType::STORAGE_DIRECT ? params.slot(0) : params.get_value(0);
    return PropValueOps<TGeometryRef>::Load(value).Get();
}

void CVariation::AddCache(dtl::typed_buffer& cache) const {
    if (mTransform != nullptr) {
        // The transform's element goes in before the program's, since UpdateCache, GetParamsID and
        // Bind find the program's part by stepping over exactly one element.
        const uint32_t index = cache.append<CGeoTransformCache>();
        if (index != dtl::typed_buffer::INVALID) cache.get<CGeoTransformCache>(index)->mTransform = mTransform;
    }
    if (mProgram) mProgram->AddCache(cache);
}

void CVariation::UpdateCache(const ptable& params, const TCacheIt& at) const {
    if (mProgram) mProgram->UpdateCache(params, mTransform != nullptr ? at + 1 : at);
}

uint32_t CVariation::GetParamsID(const ptable& params, const TCacheConstIt& at) const {
    return mProgram ? mProgram->GetParamsID(params, mTransform != nullptr ? at + 1 : at) : 0u;
}

bool CVariation::Bind(const ptable& params, const TCacheConstIt& at, const dtl::TBaseStrideIterator&,
                      CRenderTargetBase* target, const CGeometry* mesh) const {
    CStateManagerBase* state = target != nullptr ? target->GetStateManager() : nullptr;
    if (state == nullptr || !mProgram) return false;
    if (state->GetPixelModeKey() != mMode.mKey) state->_SetPixelMode(mMode);
    sBound.mProgram = mProgram.Get();
    sBound.mCache = mTransform != nullptr ? at + 1 : at;
    sBound.mRunGeoTransform = mTransform != nullptr;
    state->Bind(mProgram->mStreamMask, mesh);
    const bool ok = mProgram->Bind(target);
    // With a transform the constants wait for DrawWithConstants at each draw; without one they are
    // set once here, ahead of the draws.
    if (sBound.mRunGeoTransform || !ok) return ok;
    return mProgram->SetConstants(params, sBound.mCache, target);
}

bool CVariation::Draw(int first, int last, const uint16_t* indices, const CRenderPrimitive& primitive,
                      CRenderTargetBase* target) const {
    const CProgramBase* program = sBound.mProgram;
    if (program == nullptr) return false;
    if (sBound.mRunGeoTransform) {
        // Taken from the primitive, because sBound.mCache already points past the transform's
        // element that is needed here.
        const dtl::typed_buffer::const_iterator at(primitive.mConstantPosition, primitive.mConstants);
        const CGeoTransformCache* cache = dtl::typed_buffer::at<CGeoTransformCache>(at);
        // An idle transform with parameters, the draw loop's case: its one
        // call last, so that nothing is kept across a call here.
        if (primitive.mParams != nullptr && (cache == nullptr || cache->IsIdle(primitive.mParams->mValueCounter))) {
            return program->DrawWithConstants(*primitive.mParams, sBound.mCache, first, last, indices, primitive,
                                              target);
        }
        return DrawTransforming(cache, first, last, indices, primitive, target);
    }
    return program->Draw(first, last, indices, primitive, target);
}

}  // namespace gal
}  // namespace vdl
