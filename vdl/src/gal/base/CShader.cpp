/*
 * Builds shaders from a resource and chooses the variation to draw in a pass by running a compiled
 * script. Init reads constants, pixel modes, variations and pass scripts in that order, and clears
 * the shader again if one of them is bad. Scripts are given the shader's or instance's parameters
 * and the manager's globals through static context pointers, and they answer with a position in
 * the list of variations. GetInstance shares instances under a key computed from their parameters,
 * and _UnregisterInstance hands them back to the manager.
 */
#include "gal/CShader.h"

#include <cstring>

#include "gal/base/ResReaders.h"
#include "gal/CGeometry.h"
#include "gal/CGeometryTransform.h"
#include "gal/CPPProgramDesc.h"
#include "gal/CProgram.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CShaderInstance.h"
#include "gal/CTextureBase.h"
#include "gal/galGID.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "krt/script/CCompiler.h"
#include "krt/streams/Streams.h"
#include "numeric/GMat4x4.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace gal {
namespace {

using TName = CShader::TName;
using TTextureRef = dtl::CRefPtrConst<CTextureBase>;
using TGeometryRef = dtl::CRefPtrConst<CGeometry>;

// Evaluation context of one compile or run.
struct TScriptScope {
    CContext mContext;
    // Stays at -2 when a script ends without choosing a slot, and GetVariation passes that value
    // on.
    int mSlot = -2;
    TScriptScope(const ptable* params, const ptable* globals) {
        mContext.mParams = params;
        mContext.mGlobals = globals;
        // The script code finds its context through static members, so two scopes must not
        // overlap: the end of the inner one would leave the outer one with null pointers.
        krt::CContext::mDataPtr = &mContext;
        krt::CContext::mReturnPtr = &mSlot;
        krt::CContext::mExit = false;
    }
    ~TScriptScope() {
        // Both pointers lead into this object, which is about to go, so they must not outlast it.
        krt::CContext::mDataPtr = dtl::any_ptr();
        krt::CContext::mReturnPtr = dtl::any_ptr();
    }
};

// --- Shader resource reading ----------------------------------------------------

template <class E>
bool LookupName(const TName& name, const TGID* const* table, uint32_t count, E& out) {
    // The position in the table becomes the enum value, so a table must list its names in the
    // order of the enumerators. Finding gid_LEqual at position 4 of kFunctions gives E(4). An
    // unknown name leaves the output untouched.
    for (uint32_t i = 0; i < count; ++i) {
        if (*table[i] == name) {
            out = E(i);
            return true;
        }
    }
    return false;
}

const TGID* const kFunctions[8] = {&gid_Never,   &gid_Less,    &gid_Equal,  &gid_NotEqual,
                                   &gid_LEqual,  &gid_Greater, &gid_GEqual, &gid_Always};
const TGID* const kOperations[8] = {&gid_Keep, &gid_Zero,      &gid_Replace, &gid_Incr,
                                    &gid_Incr_Wrap, &gid_Decr, &gid_Decr_Wrap, &gid_Invert};
const TGID* const kBlendModes[4] = {&gid_Modulate, &gid_Additive, &gid_Burn, &gid_None};
const TGID* const kCullFaces[3] = {&gid_Back, &gid_Front, &gid_FrontAndBack};

// An identifier of a name table: false for another kind or an unknown name.
template <class E>
bool ReadEnum(const res::CResLock& lock, const TGID* const* table, uint32_t count, E& out) {
    // Both a value that is not an identifier and a name missing from the table end as false, and
    // callers treat that as a broken resource.
    TName name;
    return resread::Id(lock, name) && LookupName(name, table, count, out);
}

// An optional key: absent keeps `out`.
template <class E>
bool ReadOptionalEnum(const res::CResLock& dict, const TGID& key, const TGID* const* table, uint32_t count, E& out) {
    const res::CResLock value = dict(Key(key));
    // An absent key is fine and keeps the caller's default, but a key with an unknown name is an
    // error, so a misspelt mode does not silently turn into the default.
    return !value.IsOk() || ReadEnum(value, table, count, out);
}

bool ReadFlag(const res::CResLock& dict, const TGID& key, bool& out) {
    const res::CResLock value = dict(Key(key));
    if (!value.IsOk()) return true;
    uint32_t bits;
    if (!resread::Bits(value, bits)) return false;
    // A value with at least one bit set counts as true, not just 1.
    out = bits != 0;
    return true;
}

// Reads `count` floats as stored from a plain array of exactly that many numbers.
bool ReadStoredFloats(const res::CResLock& array, float* out, uint32_t count) {
    // The count must match exactly: three numbers for a four-part vector are refused rather than
    // filled up with 0.
    if (!resread::IsArray(array) || array.Size() != count) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t bits;
        if (!resread::Bits(array[i], bits)) return false;
        // The cell holds the bit pattern of the float, so it is reinterpreted and not converted as
        // a number.
        out[i] = resread::BitsToFloat(bits);
    }
    return true;
}

}  // namespace

namespace impl {

// The literal counts here and below must equal the table lengths, as a larger one would make the
// search read past the end.
bool GetFunction(const TName& name, TPixelMode::EFunction& out) { return LookupName(name, kFunctions, 8, out); }
bool GetOperation(const TName& name, TPixelMode::EStencilOp& out) { return LookupName(name, kOperations, 8, out); }
bool GetBlendMode(const TName& name, TPixelMode::EBlendMode& out) { return LookupName(name, kBlendModes, 4, out); }
bool GetCullFaceMode(const TName& name, TPixelMode::ECullFace& out) { return LookupName(name, kCullFaces, 3, out); }

bool GetStencilMode(const res::CResLock& dict, TPixelMode::TStencilMode& mode) {
    // The neutral mode is written first and replaced only after the four names were read, so a
    // false result leaves a neutral mode and not a half-filled one.
    mode = {TPixelMode::Keep, TPixelMode::Keep, TPixelMode::Keep, TPixelMode::Always, 0u, 0xFFFFFFFFu};
    if (!resread::IsDict(dict)) return false;
    TPixelMode::EFunction function = TPixelMode::Always;
    TPixelMode::EStencilOp fail = TPixelMode::Keep, depthFail = TPixelMode::Keep, depthPass = TPixelMode::Keep;
    if (!ReadOptionalEnum(dict, gid_Func, kFunctions, 8, function) ||
        !ReadOptionalEnum(dict, gid_StencilFail, kOperations, 8, fail) ||
        !ReadOptionalEnum(dict, gid_DepthFail, kOperations, 8, depthFail) ||
        !ReadOptionalEnum(dict, gid_DepthPass, kOperations, 8, depthPass)) {
        return false;
    }
    const res::CResLock value = dict(Key(gid_Value));
    const res::CResLock mask = dict(Key(gid_Mask));
    mode.mFail = fail;
    mode.mDepthFail = depthFail;
    mode.mDepthPass = depthPass;
    mode.mFunction = function;
    // Unlike the names above, a reference or mask of the wrong kind does not fail. The reference
    // falls back to 0 and the mask to all bits set.
    mode.mReference = value.IsOk() && value.Type() == res::eUInt && value.GetCell()->Count() == 0 ? value.AsUnsigned(0) : 0u;
    mode.mMask =
        mask.IsOk() ? (mask.Type() == res::eUInt && mask.GetCell()->Count() == 0 ? mask.AsUnsigned(0) : 0xFFFFFFFFu)
                    : 0xFFFFFFFFu;
    return true;
}

bool GetPixelMode(const res::CResLock& dict, TPixelMode& mode) {
    if (!resread::IsDict(dict)) return false;
    // The settings are gathered in locals that start with the defaults for absent keys. The output
    // is assigned at the very end, so a failure leaves the caller's mode as it was.
    bool depthWrite = true, alphaTest = false, stencil = false, fog = true;
    TPixelMode::EFunction depthFunction = TPixelMode::LEqual, alphaFunction = TPixelMode::Equal;
    TPixelMode::EBlendMode blend = TPixelMode::None;
    TPixelMode::ECullFace cull = TPixelMode::Back;
    float alphaReference = 1.0f;
    uint32_t colorMask = 0;
    if (!ReadOptionalEnum(dict, gid_DepthFunc, kFunctions, 8, depthFunction) ||
        !ReadFlag(dict, gid_DepthWrite, depthWrite) ||
        !ReadOptionalEnum(dict, gid_BlendMode, kBlendModes, 4, blend) ||
        !ReadFlag(dict, gid_AlphaEnabled, alphaTest) ||
        !ReadOptionalEnum(dict, gid_AlphaFunc, kFunctions, 8, alphaFunction) ||
        !ReadOptionalEnum(dict, gid_CullFace, kCullFaces, 3, cull) || !ReadFlag(dict, gid_StencilEnabled, stencil) ||
        !ReadFlag(dict, gid_Fog, fog)) {
        return false;
    }
    const res::CResLock reference = dict(Key(gid_AlphaRef));
    if (reference.IsOk()) {
        uint32_t bits;
        if (!resread::Bits(reference, bits)) return false;
        alphaReference = resread::BitsToFloat(bits);
    }
    const res::CResLock mask = dict(Key(gid_ColorMask));
    if (mask.IsOk()) {
        if (resread::IsArray(mask)) {
            static const TGID* const lChannels[4] = {&gid_Red, &gid_Green, &gid_Blue, &gid_Alpha};
            for (uint32_t i = 0; i < mask.Size(); ++i) {
                uint32_t channel = 0;
                if (!ReadEnum(mask[i], lChannels, 4, channel)) return false;
                // Each channel fills one byte, with red the lowest: red is 0x000000FF and blue
                // 0x00FF0000, so red with alpha gives 0xFF0000FF. A channel listed twice changes
                // nothing.
                colorMask |= 0xFFu << (8 * channel);
            }
        } else if (mask.Type() == res::eUInt && mask.GetCell()->Count() == 0) {
            colorMask = mask.AsUnsigned(0);
        }
    }
    TPixelMode::TStencilMode front = {TPixelMode::Keep, TPixelMode::Keep, TPixelMode::Keep, TPixelMode::Always, 0u,
                                      0xFFFFFFFFu};
    TPixelMode::TStencilMode back = front;
    const res::CResLock both = dict(Key(gid_StencilMode));
    // A StencilMode entry sets both faces, and StencilFront and StencilBack are then not looked
    // at. Without it the faces are read separately, and one without an entry keeps the neutral
    // mode.
    if (both.IsOk()) {
        if (!GetStencilMode(both, front)) return false;
        back = front;
    } else {
        const res::CResLock frontDict = dict(Key(gid_StencilFront));
        const res::CResLock backDict = dict(Key(gid_StencilBack));
        if (frontDict.IsOk() && !GetStencilMode(frontDict, front)) return false;
        if (backDict.IsOk() && !GetStencilMode(backDict, back)) return false;
    }
    mode = TPixelMode(depthWrite, depthFunction, blend, alphaTest, alphaFunction, alphaReference, cull, colorMask,
                      stencil, front, back, fog);
    return true;
}

bool AddConstants(CShader* shader, const res::CResLock& constants) {
    // A shader without constants is allowed, but a Constants entry that is not a dictionary is an
    // error.
    if (!constants.IsOk()) return true;
    if (!resread::IsDict(constants)) return false;
    for (uint32_t i = 0; i < constants.Size(); ++i) {
        TName name;
        const res::CResLock entry = constants.DictVal(i);
        uint32_t localBits;
        TName type;
        // An entry is an array of type name, local flag and optional default. For example, Vec3, 1
        // and (0, 0, 1) make a constant in the shader's own table, and a flag of 0 puts it in the
        // manager's global table.
        if (!resread::Id(constants.DictKey(i), name) || !resread::IsArray(entry) || entry.Size() < 2 ||
            !resread::Id(entry[0u], type) || !resread::Bits(entry[1u], localBits)) {
            return false;
        }
        const bool local = localBits != 0;
        const bool hasDefault = entry.Size() >= 3;
        // With two elements there is no default. The uses of this lock below are guarded by
        // hasDefault.
        const res::CResLock def = entry[2u];
        bool ok = true;
        CShader::TConstant result = {local, -1};
        if (type == gid_Float || type == gid_Unsigned) {
            // Floats and unsigned values are read as the same 32 bits and differ just in how these
            // are taken: 0x3F800000 becomes 1.0 as a float and 1065353216 as an unsigned value.
            uint32_t bits = 0;
            if (hasDefault && !resread::Bits(def, bits)) return false;
            if (type == gid_Float) {
                result = shader->AddConstant<float>(local, name, resread::BitsToFloat(bits));
            } else {
                result = shader->AddConstant<unsigned int>(local, name, bits);
            }
        } else if (type == gid_Color || type == gid_Vec4) {
            float v[4] = {0, 0, 0, 0};
            if (hasDefault) ok = ReadStoredFloats(def, v, 4);
            if (type == gid_Color) {
                result = shader->AddConstant<TColor>(local, name, TColor(v[0], v[1], v[2], v[3]));
            } else {
                result = shader->AddConstant<GVec4<float>>(local, name, GVec4<float>{v[0], v[1], v[2], v[3]});
            }
        } else if (type == gid_Vec3) {
            float v[3] = {0, 0, 0};
            if (hasDefault) ok = ReadStoredFloats(def, v, 3);
            result = shader->AddConstant<GVec3<float>>(local, name, GVec3<float>{v[0], v[1], v[2]});
        } else if (type == gid_Texture) {
            // Textures and OpenGL matrix pointers start out null, and a default given for them in
            // the resource is not read.
            result = shader->AddConstant<TTextureRef>(local, name, TTextureRef());
        } else if (type == gid_OpenGLMtx) {
            result = shader->AddConstant<const TMatOGLf*>(local, name, nullptr);
        } else if (type == gid_Mat4x4) {
            // Without a default the matrix is the identity, whereas the vectors and colours above
            // start at 0.
            GMat4x4<float> matrix = GMat4x4<float>::Identity();
            if (hasDefault) ok = ReadStoredFloats(def, matrix.m, 16);
            result = shader->AddConstant<GMat4x4<float>>(local, name, matrix);
        } else if (type == gid_StrId) {
            TName value;
            if (hasDefault && !resread::Id(def, value)) return false;
            result = shader->AddConstant<TName>(local, name, value);
        } else {
            return false;
        }
        // A bad default is noticed here, after the constant was added. Init answers the failure by
        // emptying the shader's own table.
        if (!ok || result.mIndex < 0) return false;
    }
    return true;
}

}  // namespace impl

// --- Text forms ----------------------------------------------------------------

char* PropToStr(char* buffer, int size, const TColor& value) {
    // A null buffer or a size below 1 writes nothing. The buffer is returned in both cases, so the
    // call can stand directly as an argument.
    if (buffer != nullptr && size > 0) {
        sal::SPrintf(buffer, size, "(%.3f, %.3f, %.3f, %.3f)", double(value.r), double(value.g), double(value.b),
                     double(value.a));
    }
    return buffer;
}

// The qualifier is needed because the overloads in this namespace hide those of the outer one.
char* PropToStr(char* buffer, int size, ETexGen value) { return vdl::PropToStr(buffer, size, uint32_t(value)); }

char* PropToStr(char* buffer, int size, const TMatOGLf* value) {
    // The cast selects the form for plain pointers, so the text shows the address and not the
    // elements of the matrix.
    return vdl::PropToStr(buffer, size, static_cast<const void*>(value));
}

// --- CShader ---------------------------------------------------------------------

CShader::CShader(const TResName& name, uint32_t id, CRenderAPI* api) : CResource(name, api), mId(id) {}

CShader::~CShader() {
    End();
    mInstances.destroyall();
}

CRenderManager* CShader::GetRenderManager() const {
    return mRenderAPI != nullptr ? mRenderAPI->GetRenderManager() : nullptr;
}

void CShader::GetConstantTables(CPropTableConst& own, CPropTableConst& global) const {
    own = mParams;
    // Without a manager the caller's global table is left as it came in.
    if (CRenderManager* manager = GetRenderManager()) global = manager->GetGlobalTable();
}

void CShader::DeleteMe() {
    CRenderManager* manager = GetRenderManager();
    // The base class deletes just those shaders that have no manager. Otherwise the manager
    // carries out the deletion.
    if (manager == nullptr) {
        CResource::DeleteMe();
        return;
    }
    manager->DeleteShader(this);
}

CPropTable* CShader::ConstantTable(bool local) {
    CPropTable* table = local ? &mParams : nullptr;
    if (!local) {
        CRenderManager* manager = GetRenderManager();
        if (manager == nullptr) return nullptr;
        table = &manager->GetGlobalTable();
    }
    // The table is created on demand. Null stands for a failure to create it as well as for a
    // missing manager, so callers have one case to test.
    return table->EnsureTable() ? table : nullptr;
}

void CShader::End() {
    mVariations.clear();
    // clear() keeps the capacity, so the vector is also asked to give its memory back.
    mVariations.shrink_to_fit();
    for (krt::CScript& script : mScripts) {
        script.clear();
        script.mRootType = nullptr;
    }
    // Just the shader's own constants go. Those it added to the global table stay, since other
    // shaders may use the same entries.
    if (mParams.HasTable()) mParams.Remove(0, mParams.GetSize());
    CResource::End();
}

bool CShader::Init() {
    End();
    CResource::Init();
    // The number goes up with each Init, so a rebuilt shader differs from its earlier build even
    // though the object is the same.
    ++mBuild;
    // This must stay the first constant: End has just emptied the table, so it gets index 0, which
    // CRenderTargetBase::Blit uses to set its quad.
    AddConstant<TGeometryRef>(true, gid_Geometry, TGeometryRef());
    return true;
}

void CShader::AddConstants(const CFPProgramDesc& desc) {
    for (const CFPProgramDesc::CSampler& s : desc.mSamplers) {
        // An entry without a name cannot be set from outside, so it gets no place in a constant
        // table. The same test guards the other entries below.
        if (s.texture.IsNamed()) AddConstant<TTextureRef>(s.texture.local, s.texture.name, TTextureRef());
        if (s.constant.IsNamed()) AddConstant<TColor>(s.constant.local, s.constant.name, s.constantValue);
        // The five settings have the same type, so one loop over pointers handles them and each
        // keeps its own default.
        const CFPProgramDesc::CTypedConstant<float>* floats[5] = {&s.rgbScale, &s.alphaScale, &s.uOffset,
                                                                  &s.vOffset, &s.lodBias};
        for (const auto* f : floats) {
            if (f->IsNamed()) AddConstant<float>(f->local, f->name, f->value);
        }
        if (s.texGen.IsNamed()) {
            // Sphere is the one name with a mode of its own, and a different name here means no
            // generated coordinates.
            AddConstant<ETexGen>(s.texGen.local, s.texGen.name, s.texGenMode == gid_Sphere ? TEXGEN_SPHERE : TEXGEN_NONE);
        }
    }
}

void CShader::AddConstants(const CPPProgramDesc& desc) {
    for (const auto& c : desc.mTextures) AddConstant<TTextureRef>(c.local, c.name, TTextureRef());
    for (const auto& c : desc.mOglMatrices) AddConstant<const void*>(c.local, c.name, nullptr);
    for (const auto& c : desc.mVec3s) AddConstant<GVec3<float>>(c.local, c.name, c.value);
    for (const auto& c : desc.mVec4s) AddConstant<GVec4<float>>(c.local, c.name, c.value);
    for (const auto& c : desc.mColors) AddConstant<TColor>(c.local, c.name, c.value);
    for (const auto& c : desc.mFloats) AddConstant<float>(c.local, c.name, c.value);
    for (const auto& c : desc.mMat4x4s) AddConstant<GMat4x4<float>>(c.local, c.name, c.value);
}

int CShader::AddVariation(const CVariation& variation) {
    // A variation without a program could not draw, so it gets no index and -1 tells Init to give
    // up.
    if (variation.GetProgram() == nullptr) return -1;
    mVariations.push_back(variation);
    // The returned index is the position by which pass scripts choose the variation. Variations
    // are appended, so earlier indexes stay valid and the order in the resource matters.
    return int(mVariations.size()) - 1;
}

bool CShader::AddPass(const TName& pass, const res::CResLock& script) {
    CRenderManager* manager = GetRenderManager();
    if (manager == nullptr) return false;
    const galPass registered = manager->AddPass(pass);
    // The per-pass arrays have kPassCount entries, so a pass registered beyond that cannot be
    // stored and is refused.
    if (registered.mIndex < 0 || registered.mIndex >= int32_t(kPassCount)) return false;
    const uint32_t index = uint32_t(registered.mIndex);
    // Both tables must exist before the scope is made, because the compiler receives plain
    // pointers to them.
    if (!mParams.EnsureTable() || !manager->GetGlobalTable().EnsureTable()) return false;
    const CPropTableConst& globals = manager->GetGlobalTable();
    TScriptScope scope(static_cast<const CPropTableConst&>(mParams).GetTable(), globals.GetTable());
    CCompilerData data;
    krt::CScript& compiled = mScripts[index];
    compiled.clear();
    compiled.mRootType = nullptr;
    const bool ok = manager->GetCompiler().Compile(script, compiled, dtl::any_ptr(&data));
    // The indexes collected during compilation are kept for GetVariation, which uses them to tell
    // whether the script needs to run again.
    mParamsRead[index].assign(data.mParams.begin(), data.mParams.end());
    mGlobalsRead[index].assign(data.mGlobals.begin(), data.mGlobals.end());
    if (!ok) {
        // What a failed compilation left behind is removed. GetVariation takes an empty script as
        // a pass this shader does not handle and answers -2.
        compiled.clear();
        compiled.mRootType = nullptr;
    }
    return ok;
}

bool CShader::AddPass(const TName& pass, const char* script) {
    if (script == nullptr) return false;
    // The stream covers the characters without the closing zero and reads directly from the
    // caller's text, which must last until parsing is done.
    krt::CMemInputStream stream(script, unsigned(std::strlen(script)));
    res::CUnmanagedRes parsed;
    if (!res::CTextParser::Load(&stream, parsed)) return false;
    return AddPass(pass, res::CResLock(&parsed));
}

int CShader::GetVariation(uint32_t pass, const CShaderInstance& instance) const {
    // -2 means that there is no new choice, and -1 that the script chose no usable variation.
    if (pass >= kPassCount || mScripts[pass].empty()) return -2;
    const CPropTableConst& params = instance.mParams;
    // The run can be skipped when the script reads parameters alone and none of them is modified.
    // If it reads 1 and 3 and just 2 has changed, the answer is -2. A script that reads a global
    // runs on each call, as changes of globals are not tracked here, and so does one that reads
    // nothing.
    if (mGlobalsRead[pass].empty() && !mParamsRead[pass].empty()) {
        bool modified = false;
        for (uint32_t index : mParamsRead[pass]) {
            // An instance's table may be shorter than the indexes recorded at compile time, so the
            // range is tested before the flag.
            if (index < params.GetSize() && params.IsModified(index)) {
                modified = true;
                break;
            }
        }
        if (!modified) return -2;
    }
    CRenderManager* manager = GetRenderManager();
    const ptable* globals = nullptr;
    if (manager != nullptr && manager->GetGlobalTable().EnsureTable()) {
        globals = static_cast<const CPropTableConst&>(manager->GetGlobalTable()).GetTable();
    }
    int result;
    {
        TScriptScope scope(&instance.GetTable(), globals);
        mScripts[pass].Eval();
        // The slot lives in the scope object, so it is copied out before the closing brace
        // destroys it.
        result = scope.mSlot;
    }
    if (result == -2 || result == -1) return result;
    // The script's number is checked before it can be used as an index: with 3 variations, 5
    // becomes -1.
    return result >= 0 && uint32_t(result) < mVariations.size() ? result : -1;
}

dtl::CRefPtrConst<CShaderInstance> CShader::GetInstance(const CPropTableConst& params) const {
    // Without a table of its own the caller gets an instance made from the shader's default
    // constants.
    const CPropTableConst& table = params.HasTable() ? params : static_cast<const CPropTableConst&>(mParams);
    const ptable* values = table.GetTable();
    // The key is computed from the parameter values and this shader, so a second request with the
    // same values finds the instance made for the first.
    const uint32_t key = CShaderInstance::ComputeInstanceID(values, this);
    if (const auto* found = mInstances.find(key)) return dtl::CRefPtrConst<CShaderInstance>(found->second);
    CRenderManager* manager = GetRenderManager();
    if (manager == nullptr) return dtl::CRefPtrConst<CShaderInstance>();
    CShaderInstance* instance = manager->CreateInstance();
    if (instance == nullptr) return dtl::CRefPtrConst<CShaderInstance>();
    if (!instance->Init(table, this)) {
        // An instance that could not be set up goes straight back to the manager. It was not yet
        // registered, so no later request can find it.
        manager->FreeInstance(instance);
        return dtl::CRefPtrConst<CShaderInstance>();
    }
    mInstances.push_back(key, instance);
    return dtl::CRefPtrConst<CShaderInstance>(instance);
}

void CShader::_UnregisterInstance(CShaderInstance* instance) const {
    for (uint32_t i = 0; i < mInstances.size(); ++i) {
        if (mInstances[i].second == instance) {
            // The search ends with the removal, because erasing shifts the positions that the loop
            // counts on.
            mInstances.erase(&mInstances[i]);
            break;
        }
    }
    // The instance is freed after its entry is gone, so GetInstance cannot hand out a freed one.
    // It goes back to the manager even if no entry was found.
    if (CRenderManager* manager = GetRenderManager()) manager->FreeInstance(instance);
}

bool CShader::Init(const res::CResLock& lock) {
    // Clears an earlier build and adds the Geometry constant before the resource is looked at.
    Init();
    for (uint32_t i = 0; i < kPassCount; ++i) {
        // End does not touch these lists, so they are emptied here. Otherwise a pass could keep
        // the indexes of an earlier script.
        mParamsRead[i].clear();
        mGlobalsRead[i].clear();
    }
    // A bad lock leaves the shader initialised with nothing but Geometry, while the failures below
    // go through End and clear that as well.
    if (!lock.IsOk()) return false;
    CRenderManager* manager = GetRenderManager();
    const auto fail = [this] {
        End();
        return false;
    };
    if (manager == nullptr || !resread::IsDict(lock)) return fail();
    // Constants come first, so that the variations and scripts read later find the tables already
    // filled.
    if (!impl::AddConstants(this, lock(Key(gid_Constants)))) return fail();
    const res::CResLock programs = lock(Key(gid_Programs));
    if (!resread::IsDict(programs)) return fail();
    const res::CResLock pixelModes = lock(Key(gid_PixelModes));
    if (!resread::IsDict(pixelModes)) return fail();
    std::vector<std::pair<TName, TPixelMode>> modes;
    for (uint32_t i = 0; i < pixelModes.Size(); ++i) {
        TName name;
        TPixelMode mode = TPixelMode::Default();
        if (!resread::Id(pixelModes.DictKey(i), name) || !impl::GetPixelMode(pixelModes.DictVal(i), mode)) {
            return fail();
        }
        // Modes are parsed once and kept by name, so several variations can share one.
        modes.emplace_back(name, mode);
    }
    const res::CResLock variations = lock(Key(gid_Variations));
    if (!resread::IsArray(variations)) return fail();
    for (uint32_t i = 0; i < variations.Size(); ++i) {
        const res::CResLock entry = variations[i];
        TName transformName, programName, modeName;
        // A variation is written as a transform name followed by a pair of program name and pixel
        // mode name.
        if (!resread::IsArray(entry) || entry.Size() < 2 || !resread::Id(entry[0u], transformName)) return fail();
        const res::CResLock names = entry[1u];
        if (!resread::IsArray(names) || names.Size() < 2 || !resread::Id(names[0u], programName) ||
            !resread::Id(names[1u], modeName)) {
            return fail();
        }
        // Declared before the lock that may refer to it: locals are destroyed in reverse order, so
        // the lock goes first.
        res::CUnmanagedRes fileProgram;
        res::CResLock program;
        for (uint32_t k = 0; k < programs.Size(); ++k) {
            TName key;
            // If a name occurs twice in the dictionary, the first entry wins.
            if (resread::Id(programs.DictKey(k), key) && key == programName) {
                program = programs.DictVal(k);
                break;
            }
        }
        // A program may be a reference to another resource file instead of being written in place.
        // If that file cannot be loaded, the lock stays empty and the test below fails the shader.
        if (program.Type() == res::eFile) {
            const resFileId file = program.AsFile(resFileId());
            program = res::CResLock();
            if (res::LoadRes(file, fileProgram)) program = res::CResLock(&fileProgram);
        }
        const TPixelMode* mode = nullptr;
        for (const auto& entryMode : modes) {
            if (entryMode.first == modeName) {
                // The pointer stays valid because the list of modes no longer grows at this point.
                mode = &entryMode.second;
                break;
            }
        }
        if (!program.IsOk() || mode == nullptr) return fail();
        const CVariation variation(this, manager->GetGeometryTransform(transformName), program, *mode);
        // The lock is let go before fileProgram is destroyed at the end of this round.
        program = res::CResLock();
        if (AddVariation(variation) < 0) return fail();
    }
    const res::CResLock debugModes = lock(Key(gid_DebugModes));
    // Debug modes may be absent, unlike programs, pixel modes, variations and passes. Names
    // already given to the manager stay there even if a later step fails.
    if (debugModes.IsOk()) {
        if (!resread::IsArray(debugModes)) return fail();
        for (uint32_t i = 0; i < debugModes.Size(); ++i) {
            TName name;
            if (!resread::Id(debugModes[i], name)) return fail();
            manager->AddDebugMode(name);
        }
    }
    const res::CResLock passes = lock(Key(gid_Passes));
    if (!resread::IsDict(passes)) return fail();
    for (uint32_t i = 0; i < passes.Size(); ++i) {
        TName name;
        // Passes come last, because their scripts are compiled against the constant tables that
        // the steps above have filled.
        if (!resread::Id(passes.DictKey(i), name) || !AddPass(name, passes.DictVal(i))) return fail();
    }
    return true;
}

}  // namespace gal
}  // namespace vdl
