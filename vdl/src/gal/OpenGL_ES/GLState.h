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

#include "gal/OpenGL_ES/GLES.h"

namespace vdl {
namespace gal {
namespace GLES {

class CGLState {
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

    void Capability(unsigned int capability, bool on);
    void TextureEnabled(uint32_t unit, bool on);
    void SelectUnit(uint32_t unit);
    void BindTexture(uint32_t unit, unsigned int name);
    // GL unbinds a deleted texture from every unit.
    void TextureDeleted(unsigned int name);
    void TexEnv(uint32_t unit, unsigned int target, unsigned int name, float value);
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
        return slot.mKnown && slot.mWords[0] == mode && slot.mWords[1] == 0 && slot.mWords[2] == 0 &&
               slot.mWords[3] == 0;
    }
    bool HoldsIdentityTexture(uint32_t unit) const {
        return unit < kMaxUnits && mTextureMatrix[unit].mKnown && mTextureMatrix[unit].mIdentity;
    }

    void Viewport(int x, int y, int width, int height);
    void Scissor(int x, int y, int width, int height);
    void DepthRange(float nearValue, float farValue);
    // Viewport(), the scissor test on, Scissor() of the same rectangle and
    // DepthRange(), in that order; one comparison when all four hold already.
    void ViewportAndScissor(int x, int y, int width, int height, float nearValue, float farValue);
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
        bool mKnown = false;
        // Known and bit for bit the identity, so that LoadIdentity compares nothing.
        bool mIdentity = false;
        uint32_t mWords[16] = {};
    };

private:
    // False when the slot holds these words; otherwise records them.
    bool Differs(TSlot& slot, uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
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
    bool Differs(TMatrix& matrix, const float* columns);
#if !defined(__SSE2__)
    static bool Holds(const TSlot& slot, uint64_t low, uint64_t high);
#endif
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
    TSlot* UnitSlot(uint32_t unit, unsigned int target, unsigned int name);

    enum : uint32_t {
        GLOBAL_ACTIVE_UNIT,
        GLOBAL_CLIENT_UNIT,
        GLOBAL_MATRIX_MODE,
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

    TSlot mGlobal[GLOBAL_COUNT];
    TSlot mUnits[kMaxUnits][UNIT_COUNT];
    TMatrix mModelView;
    TMatrix mProjection;
    TMatrix mTextureMatrix[kMaxUnits];
    // Bit u set: some state of unit u (a slot or its texture matrix) may be
    // known. Set wherever one becomes known, so that Forget() visits only
    // those units.
    uint32_t mUnitsKnown = 0;
    uint32_t mForgets = 0;
    uint32_t mMatrixWrites = 0;
    uint32_t mTextureMatrixWrites = 0;
    bool mMatrixNotes = true;
};

inline CGLState& GLState() {
    static CGLState sState;
    return sState;
}

}  // namespace GLES
}  // namespace gal
}  // namespace vdl
