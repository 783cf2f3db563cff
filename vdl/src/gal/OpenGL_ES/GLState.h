// What the OpenGL ES context holds, as far as the graphics library set it:
// every fixed-function state the library changes goes through here, and a
// call that would set a state to the value it already has is not issued.
// One record for the process's one context. A state is unknown until the
// library sets it; Forget() makes every state unknown again, for a new
// context and for code that changed GL state directly. Per-unit states take
// their unit and select it (glActiveTexture) only when a call must be issued;
// SelectUnit() makes the unit current for calls that act on the active unit
// (texture uploads). Main thread, with the context current.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gal/OpenGL_ES/GLES.h"

namespace vdl {
namespace gal {
namespace GLES {

// On a cache line of its own: the records a draw reads lead (see the members).
class alignas(64) CGLState {
public:
    static constexpr uint32_t kMaxUnits = 32;

    void Forget();
    // Counts the Forget() calls.
    uint32_t GetForgetCount() const { return mForgets; }
    // Counts the writes to the matrix records (a matrix loaded that differed
    // from its record, and every Forget()): a caller that loaded a matrix and
    // sees the count it saw after the load knows the record still holds it.
    uint32_t GetMatrixWrites() const { return mMatrixWrites; }
    // On (the default): callers may pass over a load that such a count shows
    // would find its record set. Off: every load goes through LoadMatrix.
    void SetMatrixNotes(bool on) { mMatrixNotes = on; }
    bool MatrixNotes() const { return mMatrixNotes; }
    // Counts what can turn HoldsMatrixMode or HoldsIdentityTexture false: the
    // matrix mode issued (a texture matrix is issued in its own mode) and
    // every Forget(). A caller that saw both hold and sees the count it saw
    // then knows they still do.
    uint32_t GetTextureMatrixWrites() const { return mTextureMatrixWrites; }
    // Bit u set: a state of unit u (a slot or its texture matrix) changed or
    // became unknown since `owner` last called ClearUnitsWritten() (all set
    // for any other owner, at first and after every Forget()). A unit whose
    // bit is clear holds what it held then.
    uint32_t GetUnitsWritten(const void* owner) const { return owner == mUnitsOwner ? mUnitsWritten : ~0u; }
    void ClearUnitsWritten(const void* owner) {
        mUnitsOwner = owner;
        mUnitsWritten = 0;
    }

    // The check inline (a constant capability finds its record at compile
    // time), the GL call out of line.
    void Capability(unsigned int capability, bool on) {
        TSlot* slot = CapabilitySlot(capability);
        if (slot == nullptr || Differs(*slot, on ? 1u : 0u)) _IssueCapability(capability, on);
    }
    void TextureEnabled(uint32_t unit, bool on);
    void SelectUnit(uint32_t unit);
    void BindTexture(uint32_t unit, unsigned int name);
    // GL unbinds a deleted texture from every unit.
    void TextureDeleted(unsigned int name);
    void TexEnv(uint32_t unit, unsigned int target, unsigned int name, float value);
    // The unit's environment values other than the colour and the combiner,
    // by place: UnitEnv(unit, field, value) is TexEnv(unit, target, name,
    // value) of the field's target and name, its record found without a
    // look-up by name.
    enum EEnvField : uint32_t { ENV_MODE, ENV_RGB_SCALE, ENV_ALPHA_SCALE, ENV_LOD_BIAS, ENV_FIELDS };
    void UnitEnv(uint32_t unit, EEnvField field, float value);
    // TEXTURE_ENV_COLOR: four floats.
    void TexEnvColor(uint32_t unit, const float* rgba);
    // The fields of a texture combiner by place, in the order a combiner
    // half programs them; kCombinerName gives each field's TEXTURE_ENV name.
    enum ECombinerField : uint32_t {
        COMBINER_OPERATION_RGB,
        COMBINER_OPERATION_ALPHA,
        COMBINER_SOURCE_RGB,  // three
        COMBINER_SOURCE_ALPHA = COMBINER_SOURCE_RGB + 3,
        COMBINER_OPERAND_RGB = COMBINER_SOURCE_ALPHA + 3,
        COMBINER_OPERAND_ALPHA = COMBINER_OPERAND_RGB + 3,
        COMBINER_FIELDS = COMBINER_OPERAND_ALPHA + 3
    };
    static const unsigned int kCombinerName[COMBINER_FIELDS];
    struct TCombinerEnv {
        uint32_t mField;
        unsigned int mValue;
    };
    // TexEnv(unit, ES_TEXTURE_ENV, kCombinerName[field], float(value)) for
    // each of `count` fields in order, their records found by place instead
    // of by name; a field past the last is passed over.
    void CombinerEnvs(uint32_t unit, const TCombinerEnv* envs, uint32_t count);
    void ClientArray(unsigned int array, bool on);
    void ClientTexCoordArray(uint32_t unit, bool on);
    // The draw loop's calls that usually find the state set: the comparison
    // inline, the GL call out of line.
    void ClientActiveTexture(uint32_t unit) {
        if (Differs(mGlobal[GLOBAL_CLIENT_UNIT], unit)) _IssueClientActiveTexture(unit);
    }

    // Loads the matrix of `mode` (of `unit` for the texture matrix); the mode
    // changes only when the matrix does.
    void LoadMatrix(unsigned int mode, uint32_t unit, const float* columns);
    void LoadIdentity(unsigned int mode, uint32_t unit) {
        const TMatrix* matrix = MatrixOf(mode, unit);
        if (matrix == nullptr || !matrix->mKnown || !matrix->mIdentity) _LoadIdentity(mode, unit);
    }
    void MatrixMode(unsigned int mode) {
        if (Differs(mGlobal[GLOBAL_MATRIX_MODE], mode)) _IssueMatrixMode(mode);
    }
    // LoadMatrix(ES_MODELVIEW, 0, columns) for a matrix other than the
    // identity this record holds.
    void LoadModelView(const float* columns);
    // True when the matrix mode is known to be `mode`, and when the texture
    // matrix of `unit` is known to be the identity: MatrixMode(mode) and
    // LoadIdentity(ES_TEXTURE, unit) would issue nothing.
    bool HoldsMatrixMode(unsigned int mode) const {
        const TSlot& slot = mGlobal[GLOBAL_MATRIX_MODE];
        return slot.mKnown && slot.mWords[0] == mode;
    }
    bool HoldsIdentityTexture(uint32_t unit) const {
        return unit < kMaxUnits && mTextureMatrix[unit].mKnown && mTextureMatrix[unit].mIdentity;
    }

    void Viewport(int x, int y, int width, int height);
    void Scissor(int x, int y, int width, int height);
    void DepthRange(float nearValue, float farValue);
    // Viewport(), the scissor test on, Scissor() of the same rectangle and
    // DepthRange(), in that order; one comparison, inline, when all four hold
    // already.
    void ViewportAndScissor(int x, int y, int width, int height, float nearValue, float farValue) {
        if (!HoldsViewportAndScissor(x, y, width, height, nearValue, farValue)) {
            IssueViewportAndScissor(x, y, width, height, nearValue, farValue);
        }
    }
    void DepthMask(bool write);
    void DepthFunc(unsigned int function);
    void BlendFunc(unsigned int source, unsigned int destination);
    void AlphaFunc(unsigned int function, float reference);
    void CullFace(unsigned int face);
    void FrontFace(unsigned int order);
    void ColorMask(bool write);
    void StencilOp(unsigned int fail, unsigned int depthFail, unsigned int depthPass);
    void StencilFunc(unsigned int function, int reference, unsigned int mask);
    void Fog(unsigned int name, float value);
    void FogColor(const float* rgba);
    void Color(float r, float g, float b, float a);
    void ClearColor(float r, float g, float b, float a);
    void ClearDepth(float depth);
    void ClearStencil(int stencil);
    void PixelStore(unsigned int name, int value);

    struct TSlot {
        bool mKnown = false;
        uint32_t mWords[4] = {0, 0, 0, 0};
    };
    struct TMatrix {
        // First: the model-view's words fill one cache line.
        uint32_t mWords[16] = {};
        bool mKnown = false;
        // Known and bit for bit the identity, so that LoadIdentity compares nothing.
        bool mIdentity = false;
    };

private:
    // False when the slot holds these words; otherwise records them.
    bool Differs(TSlot& slot, uint32_t a, uint32_t b, uint32_t c = 0, uint32_t d = 0) {
        if (slot.mKnown && slot.mWords[0] == a && slot.mWords[1] == b && slot.mWords[2] == c && slot.mWords[3] == d) {
            return false;
        }
        slot.mKnown = true;
        slot.mWords[0] = a;
        slot.mWords[1] = b;
        slot.mWords[2] = c;
        slot.mWords[3] = d;
        return true;
    }
    // A slot of one word: words 1 to 3 keep the zeros they start with, since
    // no call writes them for such a slot (its readers compare all four).
    bool Differs(TSlot& slot, uint32_t a) {
        if (slot.mKnown && slot.mWords[0] == a) return false;
        slot.mKnown = true;
        slot.mWords[0] = a;
        return true;
    }
    bool Differs(TMatrix& matrix, const float* columns);
#if !defined(__SSE2__)
    static bool Holds(const TSlot& slot, uint64_t low, uint64_t high) {
        uint64_t words[2];
        std::memcpy(words, slot.mWords, sizeof words);
        return slot.mKnown && words[0] == low && words[1] == high;
    }
#endif
    bool HoldsViewportAndScissor(int x, int y, int width, int height, float nearValue, float farValue) const;
    TSlot* CapabilitySlot(unsigned int capability) {
        switch (capability) {
            case ES_LIGHTING: return &mGlobal[GLOBAL_LIGHTING];
            case ES_NORMALIZE: return &mGlobal[GLOBAL_NORMALIZE];
            case ES_DEPTH_TEST: return &mGlobal[GLOBAL_DEPTH_TEST];
            case ES_BLEND: return &mGlobal[GLOBAL_BLEND];
            case ES_ALPHA_TEST: return &mGlobal[GLOBAL_ALPHA_TEST];
            case ES_CULL_FACE: return &mGlobal[GLOBAL_CULL_FACE];
            case ES_STENCIL_TEST: return &mGlobal[GLOBAL_STENCIL_TEST];
            case ES_FOG: return &mGlobal[GLOBAL_FOG];
            case ES_SCISSOR_TEST: return &mGlobal[GLOBAL_SCISSOR_TEST];
            default: return nullptr;
        }
    }
    void _IssueCapability(unsigned int capability, bool on);
    void IssueViewportAndScissor(int x, int y, int width, int height, float nearValue, float farValue);
    TMatrix* MatrixOf(unsigned int mode, uint32_t unit) {
        return mode == ES_MODELVIEW                     ? &mModelView
               : mode == ES_PROJECTION                  ? &mProjection
               : mode == ES_TEXTURE && unit < kMaxUnits ? &mTextureMatrix[unit]
                                                        : nullptr;
    }
    void _IssueClientActiveTexture(uint32_t unit);
    void _IssueMatrixMode(unsigned int mode);
    void _LoadIdentity(unsigned int mode, uint32_t unit);
    void ActiveTexture(uint32_t unit) {
        if (Differs(mGlobal[GLOBAL_ACTIVE_UNIT], unit)) _IssueActiveTexture(unit);
    }
    void _IssueActiveTexture(uint32_t unit);
    // A state of `unit` (below kMaxUnits) took a new value.
    void NoteUnit(uint32_t unit) {
        mUnitsKnown |= 1u << unit;
        mUnitsWritten |= 1u << unit;
    }
    TSlot* UnitSlot(uint32_t unit, unsigned int target, unsigned int name);

    // The first two slots share the counts' cache line: a draw reads them.
    enum : uint32_t {
        GLOBAL_MATRIX_MODE,
        GLOBAL_CLIENT_UNIT,
        GLOBAL_ACTIVE_UNIT,
        GLOBAL_LIGHTING,
        GLOBAL_NORMALIZE,
        GLOBAL_DEPTH_TEST,
        GLOBAL_BLEND,
        GLOBAL_ALPHA_TEST,
        GLOBAL_CULL_FACE,
        GLOBAL_STENCIL_TEST,
        GLOBAL_FOG,
        GLOBAL_SCISSOR_TEST,
        GLOBAL_VERTEX_ARRAY,
        GLOBAL_NORMAL_ARRAY,
        GLOBAL_COLOR_ARRAY,
        GLOBAL_VIEWPORT,
        GLOBAL_SCISSOR,
        GLOBAL_DEPTH_RANGE,
        GLOBAL_DEPTH_MASK,
        GLOBAL_DEPTH_FUNC,
        GLOBAL_BLEND_FUNC,
        GLOBAL_ALPHA_FUNC,
        GLOBAL_CULL_FACE_MODE,
        GLOBAL_FRONT_FACE,
        GLOBAL_COLOR_MASK,
        GLOBAL_STENCIL_OP,
        GLOBAL_STENCIL_FUNC,
        GLOBAL_FOG_MODE,
        GLOBAL_FOG_DENSITY,
        GLOBAL_FOG_START,
        GLOBAL_FOG_END,
        GLOBAL_FOG_COLOR,
        GLOBAL_COLOR,
        GLOBAL_CLEAR_COLOR,
        GLOBAL_CLEAR_DEPTH,
        GLOBAL_CLEAR_STENCIL,
        GLOBAL_PACK_ALIGNMENT,
        GLOBAL_UNPACK_ALIGNMENT,
        GLOBAL_COUNT
    };
    enum : uint32_t {
        UNIT_TEXTURE_2D,
        UNIT_BINDING,
        UNIT_TEXCOORD_ARRAY,
        UNIT_ENV_MODE,
        UNIT_ENV_COLOR,
        UNIT_RGB_SCALE,
        UNIT_ALPHA_SCALE,
        UNIT_LOD_BIAS,
        UNIT_COMBINER,  // COMBINER_FIELDS records, in ECombinerField's order
        UNIT_COUNT = UNIT_COMBINER + COMBINER_FIELDS
    };

    // What a draw reads first, on the record's first two cache lines: the
    // model-view, the counts and the note switch, then the matrix mode and
    // the client unit (mGlobal's first slots).
    TMatrix mModelView;
    uint32_t mForgets = 0;
    uint32_t mMatrixWrites = 0;
    uint32_t mTextureMatrixWrites = 0;
    bool mMatrixNotes = true;
    TSlot mGlobal[GLOBAL_COUNT];
    TSlot mUnits[kMaxUnits][UNIT_COUNT];
    TMatrix mProjection;
    TMatrix mTextureMatrix[kMaxUnits];
    // Bit u set: some state of unit u (a slot or its texture matrix) may be
    // known. Set wherever one becomes known, so that Forget() visits only
    // those units.
    uint32_t mUnitsKnown = 0;
    uint32_t mUnitsWritten = ~0u;
    const void* mUnitsOwner = nullptr;
};

inline bool CGLState::HoldsViewportAndScissor(int x, int y, int width, int height, float nearValue,
                                               float farValue) const {
#if defined(__SSE2__)
    // The four slots' words against the request's on lanes: one test for all
    // sixteen words, and one for the four known marks.
    const TSlot& viewport = mGlobal[GLOBAL_VIEWPORT];
    const TSlot& test = mGlobal[GLOBAL_SCISSOR_TEST];
    const TSlot& scissor = mGlobal[GLOBAL_SCISSOR];
    const TSlot& depth = mGlobal[GLOBAL_DEPTH_RANGE];
    const auto lanes = [](const TSlot& slot) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(slot.mWords));
    };
    const __m128i rectangle = _mm_setr_epi32(x, y, width, height);
    const __m128i range = _mm_castps_si128(_mm_setr_ps(nearValue, farValue, 0.0f, 0.0f));
    __m128i same = _mm_and_si128(_mm_cmpeq_epi32(lanes(viewport), rectangle), _mm_cmpeq_epi32(lanes(scissor), rectangle));
    same = _mm_and_si128(same, _mm_cmpeq_epi32(lanes(depth), range));
    same = _mm_and_si128(same, _mm_cmpeq_epi32(lanes(test), _mm_setr_epi32(1, 0, 0, 0)));
    return (viewport.mKnown & test.mKnown & scissor.mKnown & depth.mKnown) && _mm_movemask_epi8(same) == 0xFFFF;
#else
    uint32_t nearBits, farBits;
    std::memcpy(&nearBits, &nearValue, sizeof nearBits);
    std::memcpy(&farBits, &farValue, sizeof farBits);
    const uint64_t origin = uint64_t(uint32_t(x)) | uint64_t(uint32_t(y)) << 32;
    const uint64_t size = uint64_t(uint32_t(width)) | uint64_t(uint32_t(height)) << 32;
    const uint64_t range = uint64_t(nearBits) | uint64_t(farBits) << 32;
    return Holds(mGlobal[GLOBAL_VIEWPORT], origin, size) && Holds(mGlobal[GLOBAL_SCISSOR_TEST], 1u, 0u) &&
           Holds(mGlobal[GLOBAL_SCISSOR], origin, size) && Holds(mGlobal[GLOBAL_DEPTH_RANGE], range, 0u);
#endif
}

inline CGLState& GLState() {
    static CGLState sState;
    return sState;
}

}  // namespace GLES
}  // namespace gal
}  // namespace vdl
