// The OpenGL ES 1.1 render-state cache: pixel modes field by field, fog,
// winding order, one sampler record per texture unit (texture, LOD bias,
// constant colour, scales, texture-coordinate transform, combiner) and the
// client vertex arrays. Every field is compared before its GL call, and
// below these records every state call goes through one record of what the
// context holds (gal/OpenGL_ES/GLState), which drops a call that would set a
// state to the value it has: SetDefaults at each frame's start costs nothing
// when the state is already the default, and compares only the units whose
// GL state changed since its last call. Code that changes GL state directly
// (outside the graphics library) calls ForgetGLState() before the library
// draws again. Main thread, with the context current.
#pragma once

#include <cstdint>
#include <vector>

#include "gal/CStateManagerBase.h"
#include "gal/OpenGL_ES/TStreamBinding.h"
#include "numeric/GMat3x4.h"

namespace vdl {
namespace sal {
struct TGLESFunctions;
}
namespace gal {
namespace GLES {

class CStateManager : public CStateManagerBase {
public:
    static constexpr uint16_t kNoCombiner = 0xFFFF;

    struct TSamplerState {
        uint32_t mTexture = 0;
        uint32_t mTarget = 0x0DE1;  // TEXTURE_2D
        bool mEnabled = false;      // changed through SetUnitEnabled only
        uint32_t mConstant = 0;     // RGBA, byte 0 red
        float mRGBScale = 1.0f;
        float mAlphaScale = 1.0f;
        float mLODBias = 0.0f;
        float mUOffset = 0.0f;
        float mVOffset = 0.0f;
        uint32_t mTexCoordMode = 0;  // 0 offset only, 1 view-space mapping
        uint16_t mCombiner = kNoCombiner;
        uint8_t mMatrixInUse = 0;
    };

    // A unit's request; texture 0 means none (the default texture).
    struct CSampler {
        uint32_t mTexture = 0;
        float mLODBias = 0.0f;
        float mUOffset = 0.0f;
        float mVOffset = 0.0f;
        uint32_t mTexCoordMode = 0;
        uint32_t mConstant = 0;
        float mRGBScale = 1.0f;
        float mAlphaScale = 1.0f;
    };

    using TStreamBinding = GLES::TStreamBinding;

    CStateManager() = default;
    ~CStateManager() override;

    // Reads the unit count, makes the default texture and resets.
    bool Init(CRenderTargetBase* target) override;
    void SetDefaults() override;
    void _SetPixelMode(const TPixelMode& mode) override;
    void SetFogParams(const TFogParams& params) override;
    void SetFogEnabled(bool enabled) override;
    void _SetFogEnabled(bool enabled);
    void SetWindingOrder(uint32_t order) override;

    // Forgets what the context holds: every state is set again when next asked for.
    static void ForgetGLState();

    // Selects the texture unit the unit calls below act on; GL's active unit
    // follows only when a call must reach GL. A unit beyond the count is ignored.
    void SelectUnit(uint32_t unit) {
        if (unit < mUnitCount) mActiveUnit = unit;
    }
    // Makes the selected unit GL's active unit, for calls that act on the
    // texture bound there (uploads, parameters).
    void MakeActiveUnitCurrent();
    // Binds a texture on the active unit through its record.
    void BindTexture(uint32_t name);
    // Applies a request to the selected unit's record and GL. False when a
    // field it passed on compares unequal to itself (a NaN): the same request
    // again would pass it on again.
    bool SetSampler(const CSampler& request);
    void _SetCombiner(uint16_t index);
    void _SetTextureMtx(const GMat3x4<float>* world);
    // Turns the client arrays of a stream list on (the others off) and issues
    // their pointer calls. The list of the last call again, with no stream
    // slot written and no client array turned on or off since, issues only
    // the pointer calls it issued then.
    bool BindStreams(const TStreamBinding* bindings, uint32_t count);
    // On (the default): BindStreams answers a repeated list as above. Off:
    // every list is bound in full.
    static void SetStreamListRepeats(bool on);
    void _SetLODBias(float bias);
    void _SetRGBScale(float scale);
    void _SetAlphaScale(float scale);
    void _SetConstant(uint32_t rgba);

    // Issues the stream pointer calls of the last BindStreams again: what
    // BindStreams issues when neither the list nor the change count has
    // changed since. False, and nothing issued, when that list made more
    // calls than are kept.
    bool RepeatStreams() { return mPointerCallsKept && IssueKeptCalls(); }

    // What a program's constants were last applied from (program, cache
    // block, the program's count of cache writes and GL record forgets) and
    // the change count after them, for the next draw of a run to repeat; the
    // program fills and reads it (CProgram::SetConstants). A null program:
    // nothing to repeat.
    struct TConstantsNote {
        const void* mProgram = nullptr;
        const void* mCache = nullptr;
        uint32_t mCacheIndex = 0;
        uint32_t mChanges = 0;
        uint32_t mEpoch = 0;
    };
    TConstantsNote& ConstantsNote() { return mConstantsNote; }

    // Counts the writes to the units' enabled flags and combiners
    // (SetUnitEnabled, _SetCombiner, SetDefaults): a caller that sees the
    // count it saw before knows that no unit was turned on or off and no
    // combiner programmed since.
    uint32_t GetUnitSetupCount() const { return mUnitSetups; }
    // The program whose units were set up last (CProgram::Bind) and the unit
    // set-up count after it; a null program: none.
    struct TUnitsNote {
        const void* mProgram = nullptr;
        uint32_t mSetups = 0;
        uint32_t mEpoch = 0;
    };
    TUnitsNote& UnitsNote() { return mUnitsNote; }

    // Counts SetSampler's writes to the units' texture coordinate modes and
    // offsets (SetDefaults only zeroes them).
    uint32_t GetTexCoordWrites() const { return mTexCoordWrites; }
    // Units 0 .. mUnits-1 found needing no texture matrix call (CProgram::Draw),
    // with the texture coordinate write count and the GL record's texture
    // matrix write count then: while both stay, the finding holds. mUnits 0:
    // none found.
    struct TTextureMatricesNote {
        uint32_t mUnits = 0;
        uint32_t mTexCoordWrites = 0;
        uint32_t mMatrixWrites = 0;
    };
    TTextureMatricesNote& TextureMatricesNote() { return mTextureMatricesNote; }

    // Turns texturing on a unit on or off, in GL and in its record.
    void SetUnitEnabled(uint32_t unit, bool on);
    // Bit i set: unit i's record is enabled.
    uint32_t GetEnabledUnits() const { return mEnabledUnits; }

    uint32_t GetUnitCount() const { return mUnitCount; }
    uint32_t GetActiveUnit() const { return mActiveUnit; }
    const TSamplerState& Sampler(uint32_t unit) const { return mSamplers[unit]; }
    uint32_t GetDefaultTexture() const { return mDefaultTexture; }
    uint32_t GetClientArrays() const { return mClientArrays; }
    bool IsFogOn() const { return mFogOn; }
    const TFogParams& GetFogParams() const { return mFogParams; }
    bool HasStencilWrap() const { return mStencilWrap; }

private:
    // SetSampler's writes of the fields other than the texture, for a request
    // that differs from the unit's record (`unit`, below the unit count) in one.
    bool SetSamplerFields(const CSampler& request, uint32_t unit);
    void ResetFog();
    void ResetCurrentColor();
    // Client array `index` (component kind bit) on or off in GL.
    void ClientArray(uint32_t index, bool on);
    unsigned int StencilOp(uint32_t op) const;

    // One stream pointer call of BindStreams.
    struct TPointerCall {
        const void* mBegin;
        int mStride;
        uint32_t mArray;
        int mSize;  // texture coordinate components
    };
    // On `gl`, the table fetched once for a list of calls.
    void IssuePointerCall(const TPointerCall& call, const sal::TGLESFunctions& gl);
    bool BindStreamList(const TStreamBinding* bindings, uint32_t count);
    // The pointer calls of the last BindStreams again, when its list
    // repeats; true, as BindStreams answers.
    bool IssueKeptPointerCalls();
    // Issues the kept pointer calls; true.
    bool IssueKeptCalls();

    static constexpr uint32_t kPointerCalls = 8;

    // The fields a draw reads come first, in the order of its reads, so that
    // a draw after the GL library's work refills few cache lines: the unit
    // count and selection (beside the base's change counts), the notes a
    // repeated draw compares, the pointer calls it issues again, then the
    // list a new run compares.
    uint32_t mUnitCount = 0;  // mSamplers.size(), set with it by Init: no division a draw
    uint32_t mActiveUnit = 0;
    TConstantsNote mConstantsNote;
    uint32_t mTexCoordWrites = 0;
    TTextureMatricesNote mTextureMatricesNote;
    uint32_t mPointerCallCount = 0;
    bool mPointerCallsKept = false;
    bool mListKept = false;
    uint32_t mListCount = 0;
    uint32_t mListStreamWrites = 0;
    // The pointer calls of the last BindStreams; more than kPointerCalls
    // leaves it unable to repeat them.
    TPointerCall mPointerCalls[kPointerCalls];
    // The list of the last BindStreams, when it held at most kPointerCalls
    // bindings (mListKept), with its count, the stream write count and the
    // client arrays it left.
    TStreamBinding mList[kPointerCalls];
    uint32_t mListArrays = 0;
    uint32_t mClientArrays = 0;
    uint32_t mDefaultTexture = 0;
    uint32_t mUnitSetups = 0;
    TUnitsNote mUnitsNote;
    uint32_t mEnabledUnits = 0;  // the records' mEnabled, a bit per unit
    std::vector<TSamplerState> mSamplers;
    TFogParams mFogParams;
    bool mFogRequested = false;
    bool mFogOn = false;
    bool mStencilWrap = false;  // the OES wrapping stencil operations are offered
};

}  // namespace GLES
}  // namespace gal
}  // namespace vdl
