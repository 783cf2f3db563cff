/*
 * Keeps a record of the GL state last set and issues a call when the requested value differs from
 * it, or when there is no record for it. A setter compares and updates its record through Differs,
 * marks the texture unit as touched if the state belongs to one, selects that unit and then calls
 * GL. Values are held as raw 32-bit words, so one comparison serves enums, integers and floats. GL
 * calls made elsewhere leave the records stale; Forget drops them, so that the next setters issue
 * again.
 */
#include "gal/OpenGL_ES/GLState.h"

#include <cstring>

#include "gal/OpenGL_ES/GLES.h"

namespace vdl {
namespace gal {
namespace GLES {
namespace {

// Comparing bits instead of floats lets a NaN match itself, so it is not reissued each time, while
// 0.0 and -0.0 count as different. For example, 1.0f becomes 0x3F800000.
uint32_t Bits(float value) {
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

// Recognised by address, not by content: Differs and LoadMatrix test columns == kIdentity. An
// equal matrix in a caller's own array is therefore loaded as an ordinary one.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Target and name of each CGLState::EEnvField.
const unsigned int kEnvTarget[CGLState::ENV_FIELDS] = {ES_TEXTURE_ENV, ES_TEXTURE_ENV, ES_TEXTURE_ENV,
                                                       ES_TEXTURE_FILTER_CONTROL};
// Read with kEnvTarget at the same index, so a new field needs its entry in both tables, in enum
// order.
const unsigned int kEnvName[CGLState::ENV_FIELDS] = {ES_TEXTURE_ENV_MODE, ES_RGB_SCALE, ES_ALPHA_SCALE,
                                                     ES_TEXTURE_LOD_BIAS};

}  // namespace

// Makes the records unknown without touching their words; mKnown alone decides whether a word
// counts. The counters move too, so a value of them saved earlier no longer matches.
void CGLState::Forget() {
    ++mForgets;
    ++mMatrixWrites;
    ++mTextureMatrixWrites;
    // Unrolled: a store a slot.
#pragma GCC unroll 64
    for (TSlot& slot : mGlobal) slot.mKnown = false;
    // Visits just the units with a bit set, lowest first. With mUnitsKnown 0b0101, ctz gives unit
    // 0, then units & (units - 1) leaves 0b0100 and ctz gives unit 2. A setter that records unit
    // state without setting its bit would have that record survive here.
    for (uint32_t units = mUnitsKnown; units != 0; units &= units - 1) {
        const uint32_t unit = static_cast<uint32_t>(__builtin_ctz(units));
#pragma GCC unroll 64
        for (TSlot& slot : mUnits[unit]) slot.mKnown = false;
        mTextureMatrix[unit].mKnown = false;
    }
    mUnitsKnown = 0;
    // With its records gone, each unit has to count as possibly changed.
    mUnitsWritten = ~0u;
    mModelView.mKnown = false;
    mProjection.mKnown = false;
}

// Returns true if the caller must load the matrix, and has by then already stored it as the new
// record. A caller that gets true and does not issue the load would leave record and GL out of
// step.
inline bool CGLState::Differs(TMatrix& matrix, const float* columns) {
    // Bit for bit, without a call: the draw loop compares a matrix a draw.
#if defined(__SSE2__)
    // Each column on one lane set: four loads, one test, four stores.
    const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns));
    const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + 4));
    const __m128i c2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + 8));
    const __m128i c3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + 12));
    __m128i* const record = reinterpret_cast<__m128i*>(matrix.mWords);
    // XOR leaves zero bits where old and new agree, and OR gathers the four columns, so change is
    // all zero just when the 16 words match.
    const __m128i change = _mm_or_si128(
        _mm_or_si128(_mm_xor_si128(c0, _mm_loadu_si128(record)), _mm_xor_si128(c1, _mm_loadu_si128(record + 1))),
        _mm_or_si128(_mm_xor_si128(c2, _mm_loadu_si128(record + 2)), _mm_xor_si128(c3, _mm_loadu_si128(record + 3))));
    // Each lane equal to zero compares as all ones, and movemask takes one bit from each of the 16
    // bytes, so 0xFFFF means that all four lanes matched. mKnown is needed as well, because after
    // Forget the old words are still there and could match by chance.
    if (matrix.mKnown && _mm_movemask_epi8(_mm_cmpeq_epi32(change, _mm_setzero_si128())) == 0xFFFF) {
        // The same values may have been recorded from another array, with mIdentity false. Now
        // that kIdentity itself matches them, the flag can be raised without a load.
        if (columns == kIdentity) matrix.mIdentity = true;
        return false;
    }
    ++mMatrixWrites;
    matrix.mKnown = true;
    matrix.mIdentity = columns == kIdentity;
    _mm_storeu_si128(record, c0);
    _mm_storeu_si128(record + 1, c1);
    _mm_storeu_si128(record + 2, c2);
    _mm_storeu_si128(record + 3, c3);
    return true;
#else
    uint32_t words[16];
    std::memcpy(words, columns, sizeof words);
    uint32_t change = 0;
    // One differing bit anywhere keeps change nonzero: 5 ^ 5 adds nothing, 5 ^ 4 adds 1.
    for (int i = 0; i < 16; ++i) change |= words[i] ^ matrix.mWords[i];
    if (matrix.mKnown && change == 0) {
        if (columns == kIdentity) matrix.mIdentity = true;
        return false;
    }
    ++mMatrixWrites;
    matrix.mKnown = true;
    matrix.mIdentity = columns == kIdentity;
    std::memcpy(matrix.mWords, words, sizeof words);
    return true;
#endif
}

void CGLState::_IssueCapability(unsigned int capability, bool on) {
    if (on) {
        VDL_GL(Enable, capability);
    } else {
        VDL_GL(Disable, capability);
    }
}

void CGLState::_IssueActiveTexture(uint32_t unit) { VDL_GL(ActiveTexture, ES_TEXTURE0 + unit); }

void CGLState::SelectUnit(uint32_t unit) { ActiveTexture(unit); }

// A unit beyond the records is ignored here and in BindTexture, whereas TexEnv and UnitEnv still
// issue the call for one.
void CGLState::TextureEnabled(uint32_t unit, bool on) {
    if (unit >= kMaxUnits || !Differs(mUnits[unit][UNIT_TEXTURE_2D], on ? 1u : 0u)) return;
    NoteUnit(unit);
    // GL applies the enable to the active unit, so the selection has to come first. It is left
    // until after the comparison so that an unchanged value costs no unit switch.
    ActiveTexture(unit);
    if (on) {
        VDL_GL(Enable, ES_TEXTURE_2D);
    } else {
        VDL_GL(Disable, ES_TEXTURE_2D);
    }
}

void CGLState::BindTexture(uint32_t unit, unsigned int name) {
    if (unit >= kMaxUnits || !Differs(mUnits[unit][UNIT_BINDING], name)) return;
    NoteUnit(unit);
    ActiveTexture(unit);
    VDL_GL(BindTexture, ES_TEXTURE_2D, name);
}

// Deleting a texture makes GL revert its bindings to 0, and the records follow. If units 0 and 2
// hold texture 7, both become 0. Otherwise a new texture given the name 7 would look already
// bound, and BindTexture would skip it.
void CGLState::TextureDeleted(unsigned int name) {
    for (uint32_t unit = 0; unit < kMaxUnits; ++unit) {
        TSlot& binding = mUnits[unit][UNIT_BINDING];
        if (binding.mKnown && binding.mWords[0] == name) {
            binding.mWords[0] = 0;
            mUnitsWritten |= 1u << unit;
        }
    }
}

// Inline: TexEnv's and TexEnvColor's look-up, the only callers.
inline CGLState::TSlot* CGLState::UnitSlot(uint32_t unit, unsigned int target, unsigned int name) {
    // Null means that there is no record for this setting, and the caller then issues the call
    // every time.
    if (unit >= kMaxUnits) return nullptr;
    TSlot* slots = mUnits[unit];
    if (target == ES_TEXTURE_FILTER_CONTROL) return name == ES_TEXTURE_LOD_BIAS ? &slots[UNIT_LOD_BIAS] : nullptr;
    if (target != ES_TEXTURE_ENV) return nullptr;
    switch (name) {
        case ES_TEXTURE_ENV_MODE: return &slots[UNIT_ENV_MODE];
        case ES_TEXTURE_ENV_COLOR: return &slots[UNIT_ENV_COLOR];
        case ES_RGB_SCALE: return &slots[UNIT_RGB_SCALE];
        case ES_ALPHA_SCALE: return &slots[UNIT_ALPHA_SCALE];
        case ES_COMBINE_RGB: return &slots[UNIT_COMBINER + COMBINER_OPERATION_RGB];
        case ES_COMBINE_ALPHA: return &slots[UNIT_COMBINER + COMBINER_OPERATION_ALPHA];
        default: break;
    }
    // The three sources have consecutive names, as do the record's slots, so the distance from the
    // first name is the index: ES_SOURCE0_RGB + 2 (0x8582) gives the third slot. The ranges below
    // work the same way.
    if (name >= ES_SOURCE0_RGB && name < ES_SOURCE0_RGB + 3) {
        return &slots[UNIT_COMBINER + COMBINER_SOURCE_RGB + (name - ES_SOURCE0_RGB)];
    }
    if (name >= ES_SOURCE0_ALPHA && name < ES_SOURCE0_ALPHA + 3) {
        return &slots[UNIT_COMBINER + COMBINER_SOURCE_ALPHA + (name - ES_SOURCE0_ALPHA)];
    }
    if (name >= ES_OPERAND0_RGB && name < ES_OPERAND0_RGB + 3) {
        return &slots[UNIT_COMBINER + COMBINER_OPERAND_RGB + (name - ES_OPERAND0_RGB)];
    }
    if (name >= ES_OPERAND0_ALPHA && name < ES_OPERAND0_ALPHA + 3) {
        return &slots[UNIT_COMBINER + COMBINER_OPERAND_ALPHA + (name - ES_OPERAND0_ALPHA)];
    }
    return nullptr;
}

// Shares its slots with UnitEnv and CombinerEnvs, so a value set through one is seen by the
// others.
void CGLState::TexEnv(uint32_t unit, unsigned int target, unsigned int name, float value) {
    TSlot* slot = UnitSlot(unit, target, name);
    if (slot != nullptr) {
        // All four words: a name may find the colour's slot.
        if (!Differs(*slot, Bits(value), 0, 0, 0)) return;
        NoteUnit(unit);
    }
    ActiveTexture(unit);
    // The scales and the LOD bias go through the vector entry, the enums through the scalar one.
    if (name == ES_RGB_SCALE || name == ES_ALPHA_SCALE || name == ES_TEXTURE_LOD_BIAS) {
        VDL_GL(TexEnvfv, target, name, &value);
    } else {
        VDL_GL(TexEnvf, target, name, value);
    }
}

void CGLState::UnitEnv(uint32_t unit, EEnvField field, float value) {
    static_assert(UNIT_ALPHA_SCALE == UNIT_RGB_SCALE + 1 && UNIT_LOD_BIAS == UNIT_RGB_SCALE + 2 &&
                      ENV_ALPHA_SCALE == ENV_RGB_SCALE + 1 && ENV_LOD_BIAS == ENV_RGB_SCALE + 2,
                  "the scales and the LOD bias in the same order in both");
    // Also keeps the index into kEnvTarget and kEnvName within bounds.
    if (field >= ENV_FIELDS) return;
    if (unit < kMaxUnits) {
        // The scales and the LOD bias lie in field order after the colour's record.
        const uint32_t place = field == ENV_MODE ? UNIT_ENV_MODE : UNIT_RGB_SCALE + (field - ENV_RGB_SCALE);
        if (!Differs(mUnits[unit][place], Bits(value))) return;
        NoteUnit(unit);
    }
    ActiveTexture(unit);
    if (field == ENV_MODE) {
        VDL_GL(TexEnvf, ES_TEXTURE_ENV, ES_TEXTURE_ENV_MODE, value);
    } else {
        VDL_GL(TexEnvfv, kEnvTarget[field], kEnvName[field], &value);
    }
}

// Indexed by combiner field, in the order of the COMBINER_ offsets that UnitSlot uses. If the two
// orders parted, a value would be recorded under one name and issued under another.
const unsigned int CGLState::kCombinerName[COMBINER_FIELDS] = {
    ES_COMBINE_RGB,      ES_COMBINE_ALPHA,
    ES_SOURCE0_RGB,      ES_SOURCE0_RGB + 1,    ES_SOURCE0_RGB + 2,
    ES_SOURCE0_ALPHA,    ES_SOURCE0_ALPHA + 1,  ES_SOURCE0_ALPHA + 2,
    ES_OPERAND0_RGB,     ES_OPERAND0_RGB + 1,   ES_OPERAND0_RGB + 2,
    ES_OPERAND0_ALPHA,   ES_OPERAND0_ALPHA + 1, ES_OPERAND0_ALPHA + 2};

// Sets several combiner fields of one unit, with at most one unit selection and one table fetch.
// If each field matches its record, no GL call is made, not even the selection.
void CGLState::CombinerEnvs(uint32_t unit, const TCombinerEnv* envs, uint32_t count) {
    // A unit past the record's has no records: each field is issued.
    TSlot* const records = unit < kMaxUnits ? mUnits[unit] + UNIT_COMBINER : nullptr;
    // Marked ahead: a field found equal was known, so its unit was marked already.
    if (records != nullptr && count != 0) mUnitsKnown |= 1u << unit;
    // Fetched with the first call issued: the unit is selected then and stays so.
    const sal::TGLESFunctions* table = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t field = envs[i].mField;
        // An unknown field is skipped before it can index the records or kCombinerName; the
        // remaining entries are still handled.
        if (field >= COMBINER_FIELDS) continue;
        // The scalar entry takes enums as floats. Values of this size convert exactly:
        // ES_CONSTANT, 0x8576, becomes 34166.0.
        const float value = float(envs[i].mValue);
        if (records != nullptr) {
            if (!Differs(records[field], Bits(value))) continue;
            mUnitsWritten |= 1u << unit;
        }
        if (table == nullptr) {
            ActiveTexture(unit);
            table = &GL();
        }
        VDL_GL_ON(*table, TexEnvf, ES_TEXTURE_ENV, kCombinerName[field], value);
    }
}

// Reads four floats from rgba. A change in any one of them sends the whole colour again.
void CGLState::TexEnvColor(uint32_t unit, const float* rgba) {
    TSlot* slot = UnitSlot(unit, ES_TEXTURE_ENV, ES_TEXTURE_ENV_COLOR);
    if (slot != nullptr) {
        if (!Differs(*slot, Bits(rgba[0]), Bits(rgba[1]), Bits(rgba[2]), Bits(rgba[3]))) return;
        NoteUnit(unit);
    }
    ActiveTexture(unit);
    VDL_GL(TexEnvfv, ES_TEXTURE_ENV, ES_TEXTURE_ENV_COLOR, rgba);
}

void CGLState::ClientArray(unsigned int array, bool on) {
    TSlot* slot = array == ES_VERTEX_ARRAY   ? &mGlobal[GLOBAL_VERTEX_ARRAY]
                  : array == ES_NORMAL_ARRAY ? &mGlobal[GLOBAL_NORMAL_ARRAY]
                  : array == ES_COLOR_ARRAY  ? &mGlobal[GLOBAL_COLOR_ARRAY]
                                             : nullptr;
    // An array without a slot here goes to GL each time. The texture coordinate array is such a
    // case, as its state is kept per unit by ClientTexCoordArray.
    if (slot != nullptr && !Differs(*slot, on ? 1u : 0u)) return;
    // A draw with the colour array on leaves the current colour undefined.
    if (array == ES_COLOR_ARRAY && on) mGlobal[GLOBAL_COLOR].mKnown = false;
    if (on) {
        VDL_GL(EnableClientState, array);
    } else {
        VDL_GL(DisableClientState, array);
    }
}

void CGLState::_IssueClientActiveTexture(uint32_t unit) { VDL_GL(ClientActiveTexture, ES_TEXTURE0 + unit); }

void CGLState::ClientTexCoordArray(uint32_t unit, bool on) {
    if (unit >= kMaxUnits || !Differs(mUnits[unit][UNIT_TEXCOORD_ARRAY], on ? 1u : 0u)) return;
    NoteUnit(unit);
    // Client arrays have their own unit selector in GL, separate from the one ActiveTexture sets,
    // so this one must be selected before the array is switched.
    ClientActiveTexture(unit);
    if (on) {
        VDL_GL(EnableClientState, ES_TEXTURE_COORD_ARRAY);
    } else {
        VDL_GL(DisableClientState, ES_TEXTURE_COORD_ARRAY);
    }
}

void CGLState::_IssueMatrixMode(unsigned int mode) {
    // Moves with each mode switch issued, whichever mode it is.
    ++mTextureMatrixWrites;
    VDL_GL(MatrixMode, mode);
}

// Loads a matrix unless the record already holds the same bits; with no record the load is always
// issued. The unit matters to the record and the selection for ES_TEXTURE, since GL keeps a
// texture matrix for each unit.
void CGLState::LoadMatrix(unsigned int mode, uint32_t unit, const float* columns) {
    TMatrix* matrix = MatrixOf(mode, unit);
    if (matrix != nullptr && !Differs(*matrix, columns)) return;
    if (mode == ES_TEXTURE) {
        if (matrix != nullptr) NoteUnit(unit);
        ActiveTexture(unit);
    }
    MatrixMode(mode);
    if (columns == kIdentity) {
        VDL_GL(LoadIdentity);
    } else {
        VDL_GL(LoadMatrixf, columns);
    }
}

void CGLState::_LoadIdentity(unsigned int mode, uint32_t unit) { LoadMatrix(mode, unit, kIdentity); }

// A shorter path than LoadMatrix for the modelview: no record look-up by mode and no identity
// case. Both use mModelView, so they can be mixed freely.
void CGLState::LoadModelView(const float* columns) {
    if (!Differs(mModelView, columns)) return;
    MatrixMode(ES_MODELVIEW);
    VDL_GL(LoadMatrixf, columns);
}

void CGLState::Viewport(int x, int y, int width, int height) {
    // The casts keep the bits of negative values, so an x of -1 is recorded as 0xFFFFFFFF and
    // stays distinct from other positions.
    if (Differs(mGlobal[GLOBAL_VIEWPORT], uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height))) {
        VDL_GL(Viewport, x, y, width, height);
    }
}

void CGLState::Scissor(int x, int y, int width, int height) {
    if (Differs(mGlobal[GLOBAL_SCISSOR], uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height))) {
        VDL_GL(Scissor, x, y, width, height);
    }
}

// Out of line: the inline check stays small.
__attribute__((noinline)) void CGLState::IssueViewportAndScissor(int x, int y, int width, int height, float nearValue, float farValue) {
    Viewport(x, y, width, height);
    Capability(ES_SCISSOR_TEST, true);
    Scissor(x, y, width, height);
    DepthRange(nearValue, farValue);
}

void CGLState::DepthRange(float nearValue, float farValue) {
    if (Differs(mGlobal[GLOBAL_DEPTH_RANGE], Bits(nearValue), Bits(farValue))) {
        VDL_GL(DepthRangef, nearValue, farValue);
    }
}

void CGLState::DepthMask(bool write) {
    if (Differs(mGlobal[GLOBAL_DEPTH_MASK], write ? 1u : 0u)) VDL_GL(DepthMask, static_cast<unsigned char>(write));
}

void CGLState::DepthFunc(unsigned int function) {
    if (Differs(mGlobal[GLOBAL_DEPTH_FUNC], function)) VDL_GL(DepthFunc, function);
}

void CGLState::BlendFunc(unsigned int source, unsigned int destination) {
    if (Differs(mGlobal[GLOBAL_BLEND_FUNC], source, destination)) VDL_GL(BlendFunc, source, destination);
}

void CGLState::AlphaFunc(unsigned int function, float reference) {
    // The function is stored as an integer and the reference as float bits, so a change in either
    // reissues both.
    if (Differs(mGlobal[GLOBAL_ALPHA_FUNC], function, Bits(reference))) VDL_GL(AlphaFunc, function, reference);
}

void CGLState::CullFace(unsigned int face) {
    if (Differs(mGlobal[GLOBAL_CULL_FACE_MODE], face)) VDL_GL(CullFace, face);
}

void CGLState::FrontFace(unsigned int order) {
    if (Differs(mGlobal[GLOBAL_FRONT_FACE], order)) VDL_GL(FrontFace, order);
}

void CGLState::ColorMask(bool write) {
    // The four channels are switched together, so one word is enough to record the mask.
    if (Differs(mGlobal[GLOBAL_COLOR_MASK], write ? 1u : 0u)) {
        const unsigned char on = write ? 1 : 0;
        VDL_GL(ColorMask, on, on, on, on);
    }
}

void CGLState::StencilOp(unsigned int fail, unsigned int depthFail, unsigned int depthPass) {
    if (Differs(mGlobal[GLOBAL_STENCIL_OP], fail, depthFail, depthPass)) VDL_GL(StencilOp, fail, depthFail, depthPass);
}

void CGLState::StencilFunc(unsigned int function, int reference, unsigned int mask) {
    // All three values are compared, as GL takes them in one call: a new mask with the same
    // function and reference is still issued.
    if (Differs(mGlobal[GLOBAL_STENCIL_FUNC], function, uint32_t(reference), mask)) {
        VDL_GL(StencilFunc, function, reference, mask);
    }
}

void CGLState::Fog(unsigned int name, float value) {
    TSlot* slot = name == ES_FOG_MODE      ? &mGlobal[GLOBAL_FOG_MODE]
                  : name == ES_FOG_DENSITY ? &mGlobal[GLOBAL_FOG_DENSITY]
                  : name == ES_FOG_START   ? &mGlobal[GLOBAL_FOG_START]
                  : name == ES_FOG_END     ? &mGlobal[GLOBAL_FOG_END]
                                           : nullptr;
    // Other fog names have no slot and are passed on unrecorded; the colour has its own record in
    // FogColor.
    if (slot != nullptr && !Differs(*slot, Bits(value))) return;
    VDL_GL(Fogf, name, value);
}

void CGLState::FogColor(const float* rgba) {
    if (Differs(mGlobal[GLOBAL_FOG_COLOR], Bits(rgba[0]), Bits(rgba[1]), Bits(rgba[2]), Bits(rgba[3]))) {
        VDL_GL(Fogfv, ES_FOG_COLOR, rgba);
    }
}

void CGLState::Color(float r, float g, float b, float a) {
    // ClientArray drops this record when it switches the colour array on, so the next colour is
    // issued even if it equals the last one.
    if (Differs(mGlobal[GLOBAL_COLOR], Bits(r), Bits(g), Bits(b), Bits(a))) VDL_GL(Color4f, r, g, b, a);
}

void CGLState::ClearColor(float r, float g, float b, float a) {
    if (Differs(mGlobal[GLOBAL_CLEAR_COLOR], Bits(r), Bits(g), Bits(b), Bits(a))) VDL_GL(ClearColor, r, g, b, a);
}

void CGLState::ClearDepth(float depth) {
    // The value is compared as given, before GL clamps it to 0..1: 2.0 after 1.0 is issued
    // although the effect is the same.
    if (Differs(mGlobal[GLOBAL_CLEAR_DEPTH], Bits(depth))) VDL_GL(ClearDepthf, depth);
}

void CGLState::ClearStencil(int stencil) {
    if (Differs(mGlobal[GLOBAL_CLEAR_STENCIL], uint32_t(stencil))) VDL_GL(ClearStencil, stencil);
}

void CGLState::PixelStore(unsigned int name, int value) {
    TSlot* slot = name == ES_PACK_ALIGNMENT     ? &mGlobal[GLOBAL_PACK_ALIGNMENT]
                  : name == ES_UNPACK_ALIGNMENT ? &mGlobal[GLOBAL_UNPACK_ALIGNMENT]
                                                : nullptr;
    // Just the two alignments are recorded; any other name is issued on each call.
    if (slot != nullptr && !Differs(*slot, uint32_t(value))) return;
    VDL_GL(PixelStorei, name, value);
}

}  // namespace GLES
}  // namespace gal
}  // namespace vdl
