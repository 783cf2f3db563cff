#include "gal/OpenGL_ES/CStateManager.h"

#include <cmath>
#include <cstring>

#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gal/OpenGL_ES/GLES.h"
#include "gal/OpenGL_ES/GLState.h"
#include "numeric/GMat4x4.h"
#include "numeric/GVec3.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace gal {
namespace GLES {
namespace {

const unsigned int kCompareFunction[8] = {ES_NEVER, ES_LESS, ES_EQUAL, 0x0205 /*NOTEQUAL*/,
                                          ES_LEQUAL, 0x0204 /*GREATER*/, 0x0206 /*GEQUAL*/, 0x0207 /*ALWAYS*/};
const unsigned int kCombineOperation[10] = {0, ES_REPLACE, ES_MODULATE, ES_DECAL, ES_BLEND,
                                            ES_ADD, ES_ADD_SIGNED, ES_INTERPOLATE, ES_SUBTRACT, ES_DOT3_RGB};
// Sources and operands by their nibble: values past the named ones (the
// absent source 5 among them) translate to 0.
const unsigned int kCombineSource[16] = {0, ES_TEXTURE, ES_CONSTANT, ES_PRIMARY_COLOR, ES_PREVIOUS};
const unsigned int kColorOperand[16] = {0, ES_SRC_COLOR, ES_ONE_MINUS_SRC_COLOR};
const unsigned int kAlphaOperand[16] = {0, ES_SRC_ALPHA, ES_ONE_MINUS_SRC_ALPHA};
// Client array and client texture unit by array index (component kind bit).
const unsigned int kClientArray[8] = {0, ES_VERTEX_ARRAY, ES_NORMAL_ARRAY, 0, 0,
                                      ES_COLOR_ARRAY, ES_TEXTURE_COORD_ARRAY, ES_TEXTURE_COORD_ARRAY};
const unsigned int kClientUnit[8] = {0, 0, 0, 0, 0, 0, ES_TEXTURE0, ES_TEXTURE1};
constexpr uint32_t kAbsentSource = 5;
constexpr uint32_t kMaxUnits = 32;
bool sStreamListRepeats = true;

// Both fields in one comparison: a binding is two 32-bit words, no padding.
bool SameBinding(const TStreamBinding& a, const TStreamBinding& b) {
    static_assert(sizeof(TStreamBinding) == sizeof(uint64_t), "a binding is two 32-bit words");
    uint64_t left, right;
    std::memcpy(&left, &a, sizeof left);
    std::memcpy(&right, &b, sizeof right);
    return left == right;
}

unsigned int Lookup(const unsigned int* table, uint32_t size, uint32_t index) {
    return index < size ? table[index] : 0u;
}

void TexEnvColor(uint32_t unit, uint32_t rgba) {
    const float color[4] = {float(rgba & 0xFFu) / 255.0f, float(rgba >> 8 & 0xFFu) / 255.0f,
                            float(rgba >> 16 & 0xFFu) / 255.0f, float(rgba >> 24 & 0xFFu) / 255.0f};
    GLState().TexEnvColor(unit, color);
}

// Appends to `envs` the fields of one half of a combiner from its packed
// word (TCombiner) whose bits `changed` holds, in GL's order (operation, then
// each present source with its operand); answers the new count. A source of
// nibble 5 past the first hides itself and its operand.
uint32_t HalfEnvs(uint32_t word, uint32_t changed, bool alpha, CGLState::TCombinerEnv* envs, uint32_t count) {
    if ((changed & 0xFFu) != 0) {
        envs[count++] = {alpha ? CGLState::COMBINER_OPERATION_ALPHA : CGLState::COMBINER_OPERATION_RGB,
                         Lookup(kCombineOperation, 10, word & 0xFFu)};
    }
    const uint32_t source0 = alpha ? CGLState::COMBINER_SOURCE_ALPHA : CGLState::COMBINER_SOURCE_RGB;
    const uint32_t operand0 = alpha ? CGLState::COMBINER_OPERAND_ALPHA : CGLState::COMBINER_OPERAND_RGB;
    // Unrolled: each source's shifts become constants.
#pragma GCC unroll 3
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t sourceShift = 8 + 4 * i;
        const uint32_t operandShift = 20 + 4 * i;
        const uint32_t source = word >> sourceShift & 0xFu;
        if (i > 0 && source == kAbsentSource) continue;
        if ((changed >> sourceShift & 0xFu) != 0) envs[count++] = {source0 + i, kCombineSource[source]};
        if ((changed >> operandShift & 0xFu) != 0) {
            // The third operand is an alpha operand in both halves.
            const unsigned int* operands = alpha || i == 2 ? kAlphaOperand : kColorOperand;
            envs[count++] = {operand0 + i, operands[word >> operandShift & 0xFu]};
        }
    }
    return count;
}

}  // namespace

CStateManager::~CStateManager() {
    if (mDefaultTexture != 0) {
        VDL_GL(DeleteTextures, 1, &mDefaultTexture);
        GLState().TextureDeleted(mDefaultTexture);
    }
}

void CStateManager::ForgetGLState() { GLState().Forget(); }

bool CStateManager::Init(CRenderTargetBase* target) {
    // A new context, or one rebuilt: nothing GL holds is known.
    GLState().Forget();
    mTarget = target;
    mActiveUnit = 0;
    mFogRequested = false;
    mClientArrays = 0;
    mFogOn = false;
    int units = 0;
    VDL_GL(GetIntegerv, ES_MAX_TEXTURE_UNITS, &units);
    const uint32_t count = units < 1 ? 1u : uint32_t(units) > kMaxUnits ? kMaxUnits : uint32_t(units);
    if (mSamplers.capacity() < 8) mSamplers.reserve(8);
    mSamplers.assign(count, TSamplerState());
    mUnitCount = count;
    mEnabledUnits = 0;
    mStencilWrap = HasExtension("GL_OES_stencil_wrap");
    VDL_GL(GenTextures, 1, &mDefaultTexture);
    VDL_GL(BindTexture, ES_TEXTURE_2D, mDefaultTexture);
    static const unsigned char lBlack[4] = {0, 0, 0, 0};
    VDL_GL(TexImage2D, ES_TEXTURE_2D, 0, int(ES_RGB), 1, 1, 0, ES_RGB, ES_UNSIGNED_BYTE, lBlack);
    SetDefaults();
    return true;
}

void CStateManager::SetDefaults() {
    NoteChange();
    ++mUnitSetups;
    CGLState& gl = GLState();
    gl.Capability(ES_LIGHTING, false);
    gl.Capability(ES_NORMALIZE, false);
    static const float lZero[4] = {0, 0, 0, 0};
    // A unit whose GL states none changed since this manager's last reset
    // holds the defaults that reset gave it: its record alone is reset.
    const uint32_t written = gl.GetUnitsWritten(this);
    for (uint32_t i = 0; i < mSamplers.size(); ++i) {
        TSamplerState& record = mSamplers[i];
        record = TSamplerState();
        record.mTexture = mDefaultTexture;
        record.mEnabled = i == 0;
        if (i < CGLState::kMaxUnits && (written & (1u << i)) == 0) continue;
        gl.UnitEnv(i, CGLState::ENV_MODE, float(ES_COMBINE));
        gl.TexEnvColor(i, lZero);
        gl.UnitEnv(i, CGLState::ENV_RGB_SCALE, record.mRGBScale);
        gl.UnitEnv(i, CGLState::ENV_ALPHA_SCALE, record.mAlphaScale);
        gl.UnitEnv(i, CGLState::ENV_LOD_BIAS, record.mLODBias);
        gl.LoadIdentity(ES_TEXTURE, i);
        gl.BindTexture(i, record.mTexture);
        // Unit 0 alone samples its texture after the reset.
        gl.TextureEnabled(i, record.mEnabled);
    }
    gl.ClearUnitsWritten(this);
    mEnabledUnits = mSamplers.empty() ? 0u : 1u;
    mActiveUnit = 0;
    gl.SelectUnit(0);
    gl.LoadIdentity(ES_MODELVIEW, 0);
    gl.MatrixMode(ES_MODELVIEW);
    CStateManagerBase::SetDefaults();
    gl.ColorMask(true);
    gl.Capability(ES_DEPTH_TEST, true);
    gl.DepthMask(true);
    // GL follows the recorded default mode (depth function Less), so a mode
    // applied after the reset can trust the cache.
    gl.DepthFunc(ES_LESS);
    gl.Capability(ES_BLEND, false);
    gl.Capability(ES_ALPHA_TEST, false);
    gl.AlphaFunc(ES_EQUAL, 1.0f);
    gl.Capability(ES_CULL_FACE, true);
    gl.CullFace(ES_BACK);
    gl.Capability(ES_STENCIL_TEST, false);
    SetFogParams(mFogParams);
    ResetFog();
    gl.FrontFace(ES_CCW);
    gl.DepthRange(0.0f, 1.0f);
    mClientArrays = 0;
    gl.ClientArray(ES_VERTEX_ARRAY, false);
    gl.ClientArray(ES_NORMAL_ARRAY, false);
    gl.ClientArray(ES_COLOR_ARRAY, false);
    gl.ClientTexCoordArray(0, false);
    gl.ClientTexCoordArray(1, false);
    gl.ClientActiveTexture(0);
    ResetCurrentColor();
}

void CStateManager::ResetCurrentColor() {
    // A draw with the colour array on leaves the current colour undefined (a
    // driver may keep the last vertex's): a mesh without colours then draws
    // white, so its material and texture show unchanged.
    GLState().Color(1.0f, 1.0f, 1.0f, 1.0f);
}

void CStateManager::ResetFog() {
    if (mFogRequested && mPixelMode.mFog) {
        GLState().Capability(ES_FOG, true);
        mFogOn = true;
    } else if (!mFogRequested) {
        GLState().Capability(ES_FOG, false);
        mFogOn = false;
    }
}

unsigned int CStateManager::StencilOp(uint32_t op) const {
    switch (op) {
        case TPixelMode::Keep: return ES_KEEP;
        case TPixelMode::Zero: return ES_ZERO;
        case TPixelMode::Replace: return ES_REPLACE;
        case TPixelMode::Incr: return ES_INCR;
        case TPixelMode::Incr_Wrap: return mStencilWrap ? ES_INCR_WRAP_OES : ES_INCR;
        case TPixelMode::Decr: return ES_DECR;
        case TPixelMode::Decr_Wrap: return mStencilWrap ? ES_DECR_WRAP_OES : ES_DECR;
        case TPixelMode::Invert: return ES_INVERT;
        default: return ES_KEEP;
    }
}

void CStateManager::_SetPixelMode(const TPixelMode& n) {
    const TPixelMode& c = mPixelMode;
    CGLState& gl = GLState();
    if (n.mColorMask != c.mColorMask) {
        gl.ColorMask(n.mColorMask == 0xFFFFFFFFu);
    }
    if (n.mDepthWrite != c.mDepthWrite) gl.DepthMask(n.mDepthWrite);
    if (n.mDepthFunction != c.mDepthFunction) gl.DepthFunc(kCompareFunction[n.mDepthFunction & 7u]);
    if (n.mBlendMode != c.mBlendMode) {
        switch (n.mBlendMode) {
            case TPixelMode::Modulate:
                gl.Capability(ES_BLEND, true);
                gl.BlendFunc(ES_SRC_ALPHA, ES_ONE_MINUS_SRC_ALPHA);
                break;
            case TPixelMode::Additive:
                gl.Capability(ES_BLEND, true);
                gl.BlendFunc(ES_SRC_ALPHA, ES_ONE);
                break;
            case TPixelMode::Burn:
                gl.Capability(ES_BLEND, true);
                gl.BlendFunc(ES_DST_COLOR, ES_ONE);
                break;
            case TPixelMode::None: gl.Capability(ES_BLEND, false); break;
            default: break;
        }
    }
    if (!n.mAlphaTest && c.mAlphaTest) {
        gl.Capability(ES_ALPHA_TEST, false);
    } else if (n.mAlphaTest &&
               (!c.mAlphaTest || n.mAlphaFunction != c.mAlphaFunction || n.mAlphaReference != c.mAlphaReference)) {
        if (!c.mAlphaTest) gl.Capability(ES_ALPHA_TEST, true);
        gl.AlphaFunc(kCompareFunction[n.mAlphaFunction & 7u], float(n.mAlphaReference) / 255.0f);
    }
    if (n.mCullFace != c.mCullFace) {
        switch (n.mCullFace) {
            case TPixelMode::Back: gl.CullFace(ES_BACK); break;
            case TPixelMode::Front: gl.CullFace(ES_FRONT); break;
            case TPixelMode::FrontAndBack: gl.CullFace(ES_FRONT_AND_BACK); break;
            default: break;
        }
    }
    if (n.mStencilTest != c.mStencilTest) gl.Capability(ES_STENCIL_TEST, n.mStencilTest);
    if (n.mStencilTest &&
        (!c.mStencilTest || n.mFrontStencil != c.mFrontStencil || n.mBackStencil != c.mBackStencil)) {
        const TPixelMode::TStencilMode& s = n.mFrontStencil;
        gl.StencilOp(StencilOp(s.mFail), StencilOp(s.mDepthFail), StencilOp(s.mDepthPass));
        gl.StencilFunc(kCompareFunction[s.mFunction & 7u], int(s.mReference), s.mMask);
    }
    if (n.mFog != c.mFog) {
        if (n.mFog && !mFogOn && mFogRequested) {
            gl.Capability(ES_FOG, true);
            mFogOn = true;
        } else if (!n.mFog && mFogOn) {
            gl.Capability(ES_FOG, false);
            mFogOn = false;
        }
    }
    mPixelMode = n;
}

void CStateManager::SetFogParams(const TFogParams& params) {
    mFogParams = params;
    static const unsigned int lModes[3] = {ES_EXP, ES_LINEAR, ES_EXP2};
    CGLState& gl = GLState();
    if (params.mMode < 3) gl.Fog(ES_FOG_MODE, float(lModes[params.mMode]));
    gl.FogColor(mFogParams.mColor);
    gl.Fog(ES_FOG_DENSITY, params.mDensity);
    gl.Fog(ES_FOG_START, params.mStart);
    gl.Fog(ES_FOG_END, params.mEnd);
}

void CStateManager::SetFogEnabled(bool enabled) {
    if (enabled == mFogRequested) return;
    _SetFogEnabled(enabled);
}

void CStateManager::_SetFogEnabled(bool enabled) {
    mFogRequested = enabled;
    if (mFogOn && !enabled) {
        GLState().Capability(ES_FOG, false);
        mFogOn = false;
    } else if (!mFogOn && enabled && mPixelMode.mFog) {
        GLState().Capability(ES_FOG, true);
        mFogOn = true;
    }
}

void CStateManager::SetWindingOrder(uint32_t order) { GLState().FrontFace(order == 0 ? ES_CW : ES_CCW); }

void CStateManager::SetUnitEnabled(uint32_t unit, bool on) {
    if (unit >= mSamplers.size()) return;
    NoteChange();
    ++mUnitSetups;
    GLState().TextureEnabled(unit, on);
    mSamplers[unit].mEnabled = on;
    if (on) {
        mEnabledUnits |= 1u << unit;
    } else {
        mEnabledUnits &= ~(1u << unit);
    }
}

void CStateManager::MakeActiveUnitCurrent() { GLState().SelectUnit(mActiveUnit); }

void CStateManager::BindTexture(uint32_t name) {
    if (mActiveUnit >= mSamplers.size()) return;
    TSamplerState& record = mSamplers[mActiveUnit];
    if (record.mTexture == name) return;
    NoteChange();
    record.mTexture = name;
    record.mTarget = ES_TEXTURE_2D;
    GLState().BindTexture(mActiveUnit, name);
}

bool CStateManager::SetSampler(const CSampler& r) {
    // The unit held in a local: the GL record's calls below cannot change it.
    const uint32_t unit = mActiveUnit;
    if (unit >= mUnitCount) return true;
    TSamplerState& s = mSamplers[unit];
    // BindTexture's own checks, made here once.
    const uint32_t texture = r.mTexture != 0 ? r.mTexture : mDefaultTexture;
    if (s.mTexture != texture) {
        NoteChange();
        s.mTexture = texture;
        s.mTarget = ES_TEXTURE_2D;
        GLState().BindTexture(unit, texture);
    }
    // The usual request sets the other fields as they are: one test here,
    // the field writes out of line.
    const bool sameTexturing = r.mTexture == 0 || (r.mLODBias == s.mLODBias && r.mTexCoordMode == s.mTexCoordMode &&
                                                   r.mUOffset == s.mUOffset && r.mVOffset == s.mVOffset);
    if (sameTexturing && r.mConstant == s.mConstant && r.mRGBScale == s.mRGBScale && r.mAlphaScale == s.mAlphaScale) {
        return true;
    }
    return SetSamplerFields(r, unit);
}

__attribute__((noinline)) bool CStateManager::SetSamplerFields(const CSampler& r, uint32_t unit) {
    TSamplerState& s = mSamplers[unit];
    // Each field is tested for a NaN only when it differed from its record,
    // which a NaN always does.
    bool settled = true;
    if (r.mTexture != 0) {
        if (r.mLODBias != s.mLODBias) {
            NoteChange();
            s.mLODBias = r.mLODBias;
            settled = settled && !std::isnan(r.mLODBias);
            GLState().UnitEnv(unit, CGLState::ENV_LOD_BIAS, s.mLODBias);
        }
        if (r.mTexCoordMode != s.mTexCoordMode || r.mUOffset != s.mUOffset || r.mVOffset != s.mVOffset) {
            NoteChange();
            ++mTexCoordWrites;
            s.mTexCoordMode = r.mTexCoordMode;
            s.mUOffset = r.mUOffset;
            s.mVOffset = r.mVOffset;
            s.mMatrixInUse = 1;
            settled = settled && !std::isnan(r.mUOffset) && !std::isnan(r.mVOffset);
        }
    }
    if (r.mConstant != s.mConstant) {
        NoteChange();
        s.mConstant = r.mConstant;
        TexEnvColor(unit, s.mConstant);
    }
    if (r.mRGBScale != s.mRGBScale) {
        NoteChange();
        s.mRGBScale = r.mRGBScale;
        settled = settled && !std::isnan(r.mRGBScale);
        GLState().UnitEnv(unit, CGLState::ENV_RGB_SCALE, s.mRGBScale);
    }
    if (r.mAlphaScale != s.mAlphaScale) {
        NoteChange();
        s.mAlphaScale = r.mAlphaScale;
        settled = settled && !std::isnan(r.mAlphaScale);
        GLState().UnitEnv(unit, CGLState::ENV_ALPHA_SCALE, s.mAlphaScale);
    }
    return settled;
}

void CStateManager::_SetCombiner(uint16_t index) {
    if (mActiveUnit >= mSamplers.size() || mTarget == nullptr) return;
    const CRenderManager* manager = mTarget->GetRenderManager();
    if (manager == nullptr) return;
    const TCombiner* next = manager->GetCombiner(index);
    if (next == nullptr) return;
    NoteChange();
    ++mUnitSetups;
    const uint32_t unit = mActiveUnit;
    TSamplerState& s = mSamplers[unit];
    const TCombiner* previous = s.mCombiner == kNoCombiner ? nullptr : manager->GetCombiner(s.mCombiner);
    // With a previous combiner only the fields that differ from it are
    // programmed: the changed bits of each word.
    const uint32_t changedRgb = previous == nullptr ? ~0u : next->mWords[0] ^ previous->mWords[0];
    const uint32_t changedAlpha = previous == nullptr ? ~0u : next->mWords[1] ^ previous->mWords[1];
    CGLState::TCombinerEnv envs[CGLState::COMBINER_FIELDS];
    uint32_t count = 0;
    if (changedRgb != 0) count = HalfEnvs(next->mWords[0], changedRgb, false, envs, count);
    if (changedAlpha != 0) count = HalfEnvs(next->mWords[1], changedAlpha, true, envs, count);
    GLState().CombinerEnvs(unit, envs, count);
    s.mCombiner = index;
}

void CStateManager::_SetTextureMtx(const GMat3x4<float>* world) {
    if (mActiveUnit >= mSamplers.size()) return;
    const TSamplerState& s = mSamplers[mActiveUnit];
    CGLState& gl = GLState();
    if (s.mTexCoordMode == 0) {
        if (s.mUOffset != 0.0f || s.mVOffset != 0.0f) {
            float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            m[12] = s.mUOffset;  // column 3, column-major
            m[13] = s.mVOffset;
            gl.LoadMatrix(ES_TEXTURE, mActiveUnit, m);
        } else {
            gl.LoadIdentity(ES_TEXTURE, mActiveUnit);
        }
    } else if (s.mTexCoordMode == 1 && mTarget != nullptr) {
        const GMat4x4<float>& view = mTarget->GetWorld2View();
        float rows[3][3];
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                if (world == nullptr) {
                    rows[r][c] = view.m[4 * r + c];
                } else {
                    rows[r][c] = view.m[4 * r] * world->m[c] + view.m[4 * r + 1] * world->m[4 + c] +
                                 view.m[4 * r + 2] * world->m[8 + c];
                }
            }
        }
        // s = 0.5 (row 0 . xyz) + 0.5 + U, t likewise with row 1 and V, r = 0, q = 1.
        float m[16] = {};
        for (int c = 0; c < 3; ++c) {
            m[4 * c + 0] = 0.5f * rows[0][c];
            m[4 * c + 1] = 0.5f * rows[1][c];
        }
        m[12] = 0.5f + s.mUOffset;
        m[13] = 0.5f + s.mVOffset;
        m[15] = 1.0f;
        gl.LoadMatrix(ES_TEXTURE, mActiveUnit, m);
    }
    gl.MatrixMode(ES_MODELVIEW);
}

// Inline in both callers: the draw loop's pointer calls stay within one function.
inline __attribute__((always_inline)) void CStateManager::IssuePointerCall(const TPointerCall& call,
                                                                           const sal::TGLESFunctions& gl) {
    switch (call.mArray) {
        case 1: VDL_GL_ON(gl, VertexPointer, 3, ES_FLOAT, call.mStride, call.mBegin); break;
        case 2: VDL_GL_ON(gl, NormalPointer, ES_FLOAT, call.mStride, call.mBegin); break;
        case 5: VDL_GL_ON(gl, ColorPointer, 4, ES_UNSIGNED_BYTE, call.mStride, call.mBegin); break;
        case 6:
        case 7:
            GLState().ClientActiveTexture(kClientUnit[call.mArray] - ES_TEXTURE0);
            VDL_GL_ON(gl, TexCoordPointer, call.mSize, ES_FLOAT, call.mStride, call.mBegin);
            break;
        default: break;
    }
}

bool CStateManager::BindStreams(const TStreamBinding* bindings, uint32_t count) {
    if (bindings == nullptr) count = 0;
    if (mListKept && count == mListCount && mListStreamWrites == mStreamWrites && mListArrays == mClientArrays &&
        sStreamListRepeats) {
        uint32_t same = 0;
        while (same < count && SameBinding(bindings[same], mList[same])) ++same;
        if (same == count) return IssueKeptPointerCalls();
    }
    return BindStreamList(bindings, count);
}

// Out of line, both ways tail calls: the checks above then need no saved
// registers. A kept list made no more calls than are kept.
__attribute__((noinline)) bool CStateManager::IssueKeptPointerCalls() {
    NoteChange();
    return IssueKeptCalls();
}

// The one loop over the kept calls, for both kinds of draw that repeat them.
__attribute__((noinline)) bool CStateManager::IssueKeptCalls() {
    const sal::TGLESFunctions& gl = GL();
    for (uint32_t i = 0; i < mPointerCallCount; ++i) IssuePointerCall(mPointerCalls[i], gl);
    return true;
}

void CStateManager::SetStreamListRepeats(bool on) { sStreamListRepeats = on; }

bool CStateManager::BindStreamList(const TStreamBinding* bindings, uint32_t count) {
    NoteChange();
    mPointerCallCount = 0;
    mPointerCallsKept = true;
    uint32_t listMask = 0;
    // Fetched once: no call below changes the layer's table.
    const sal::TGLESFunctions& gl = GL();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = bindings[i].mArray;
        const uint32_t slot = bindings[i].mSlot;
        // Indices without a client array are passed over.
        if (index >= 8 || kClientArray[index] == 0 || slot >= Geometry::kSlotCount) continue;
        const Geometry::TComponent& stream = mStreams[slot];
        // A program may ask for a stream the mesh lacks (a colour combiner on
        // a mesh without colours): its slot is empty and GL would read through
        // a null pointer, so the array stays disabled.
        if (stream.mBegin == nullptr) continue;
        int texSize = 0;
        if (index == 6 || index == 7) {
            texSize = stream.mType == dtl::TypeId<GVec2<float>>() ? 2
                      : stream.mType == dtl::TypeId<GVec3<float>>() ? 3
                                                                     : 0;
            // A stream of another element type would leave GL reading a stale
            // pointer: the array stays disabled.
            if (texSize == 0) continue;
        }
        const uint32_t bit = 1u << index;
        if ((mClientArrays & bit) == 0) {
            mClientArrays |= bit;
            ClientArray(index, true);
        }
        listMask |= bit;
        const TPointerCall call{stream.mBegin, int(stream.mStride), index, texSize};
        if (mPointerCallCount < kPointerCalls) {
            mPointerCalls[mPointerCallCount++] = call;
        } else {
            mPointerCallsKept = false;
        }
        IssuePointerCall(call, gl);
    }
    // The arrays that are on and that this list leaves out go off, lowest
    // index first.
    for (uint32_t off = mClientArrays & ~listMask & 0xFEu; off != 0; off &= off - 1u) {
        const uint32_t index = uint32_t(__builtin_ctz(off));
        ClientArray(index, false);
        if (index == 5) ResetCurrentColor();
    }
    mClientArrays = listMask;
    // At most kPointerCalls bindings: their calls were all kept.
    mListKept = count <= kPointerCalls;
    if (mListKept) {
        for (uint32_t i = 0; i < count; ++i) mList[i] = bindings[i];
        mListCount = count;
        mListStreamWrites = mStreamWrites;
        mListArrays = listMask;
    }
    return true;
}

void CStateManager::ClientArray(uint32_t index, bool on) {
    if (kClientUnit[index] != 0) {
        GLState().ClientTexCoordArray(kClientUnit[index] - ES_TEXTURE0, on);
    } else {
        GLState().ClientArray(kClientArray[index], on);
    }
}

void CStateManager::_SetLODBias(float bias) {
    if (mActiveUnit >= mSamplers.size()) return;
    NoteChange();
    mSamplers[mActiveUnit].mLODBias = bias;
    GLState().UnitEnv(mActiveUnit, CGLState::ENV_LOD_BIAS, bias);
}

void CStateManager::_SetRGBScale(float scale) {
    if (mActiveUnit >= mSamplers.size()) return;
    NoteChange();
    mSamplers[mActiveUnit].mRGBScale = scale;
    GLState().UnitEnv(mActiveUnit, CGLState::ENV_RGB_SCALE, scale);
}

void CStateManager::_SetAlphaScale(float scale) {
    if (mActiveUnit >= mSamplers.size()) return;
    NoteChange();
    mSamplers[mActiveUnit].mAlphaScale = scale;
    GLState().UnitEnv(mActiveUnit, CGLState::ENV_ALPHA_SCALE, scale);
}

void CStateManager::_SetConstant(uint32_t rgba) {
    if (mActiveUnit >= mSamplers.size()) return;
    NoteChange();
    mSamplers[mActiveUnit].mConstant = rgba;
    TexEnvColor(mActiveUnit, rgba);
}

}  // namespace GLES
}  // namespace gal
}  // namespace vdl
