// Programs: the GPU half of a variation. CProgramBase is the back-end
// independent base; CProgram the OpenGL ES 1.1 fixed-function program built
// from a fixed-pipeline description, sampler i driving texture unit i.
// Programs are shared by description id through the render manager, and are
// immutable once built: everything that depends on parameter values lives in
// a block of each shader instance's constant cache.
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "dtl/typed_buffer.h"
#include "gal/OpenGL_ES/TStreamBinding.h"

namespace vdl {
class ptable;
namespace gal {

class CFPProgramDesc;
class CPPProgramDesc;
class CRenderManager;
class CRenderTargetBase;
class CShader;
struct CRenderPrimitive;

class CProgramBase : public dtl::CRefCount {
public:
    CProgramBase() = default;
    ~CProgramBase() override { End(); }

    // The program for a description, shared by id; null when it cannot be
    // bound. Registers the description's constants with the shader first.
    static dtl::CRefPtrConst<CProgramBase> Create(CShader* shader, const CFPProgramDesc& desc);
    // Always null: this back end builds no programmable programs.
    static dtl::CRefPtrConst<CProgramBase> Create(CShader* shader, const CPPProgramDesc& desc);

    virtual void AddCache(dtl::typed_buffer& cache) const = 0;
    virtual void UpdateCache(const ptable& params, const dtl::typed_buffer::iterator& at) const = 0;
    virtual bool Bind(CRenderTargetBase* target) const;
    // CRC-32 of the parameter values.
    virtual uint32_t GetParamsID(const ptable& params, const dtl::typed_buffer::const_iterator& at) const;
    virtual bool SetConstants(const ptable& params, const dtl::typed_buffer::const_iterator& at,
                              CRenderTargetBase* target) const = 0;
    virtual bool Draw(int first, int last, const uint16_t* indices, const CRenderPrimitive& primitive,
                      CRenderTargetBase* target) const = 0;
    // SetConstants(params, at, target), then Draw(first, last, indices,
    // primitive, target): the draw of a run that applies its constants at
    // each draw. Draw's result.
    virtual bool DrawWithConstants(const ptable& params, const dtl::typed_buffer::const_iterator& at, int first,
                                   int last, const uint16_t* indices, const CRenderPrimitive& primitive,
                                   CRenderTargetBase* target) const;

    // Stream mask = mask | 3 (indices and positions).
    bool _Init(const CShader* shader, uint32_t mask);
    void End();
    uint32_t GetId() const { return mId; }

    uint32_t mStreamMask = 0;
    CRenderManager* mRenderManager = nullptr;
    uint32_t mId = 0xFFFFFFFFu;
};

class CProgram : public CProgramBase {
public:
    // At most two texture stages: the client texture-coordinate arrays exist
    // for units 0 and 1 only.
    static constexpr uint32_t kMaxSamplers = 2;

    struct TPassSampler {
        uint16_t mCombinerIdx = 0;
        uint8_t mSource[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // 0 instance table, 1 global table
        int32_t mIndex[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    };
    // (client array index, stream slot), as the state cache binds them.
    using TStream = GLES::TStreamBinding;

    // False for more than kMaxSamplers samplers or a texture constant that is
    // not registered.
    bool Init(CShader* shader, const CFPProgramDesc& desc);

    void AddCache(dtl::typed_buffer& cache) const override;
    void UpdateCache(const ptable& params, const dtl::typed_buffer::iterator& at) const override;
    uint32_t GetParamsID(const ptable& params, const dtl::typed_buffer::const_iterator& at) const override;
    bool Bind(CRenderTargetBase* target) const override;
    bool SetConstants(const ptable& params, const dtl::typed_buffer::const_iterator& at,
                      CRenderTargetBase* target) const override;
    bool Draw(int first, int last, const uint16_t* indices, const CRenderPrimitive& primitive,
              CRenderTargetBase* target) const override;
    // In one pass: the state looked up and the units counted once.
    bool DrawWithConstants(const ptable& params, const dtl::typed_buffer::const_iterator& at, int first, int last,
                           const uint16_t* indices, const CRenderPrimitive& primitive,
                           CRenderTargetBase* target) const override;
    // On (the default): SetConstants repeats only the stream pointer calls
    // for a draw whose constants the draw before it applied, nothing having
    // changed between, and Bind only selects the last unit for the program
    // that set the units up last, no unit set-up having changed since (the
    // state cache's stream list repeats follow too). Off: every draw binds and
    // applies its constants in full.
    static void SetConstantRepeats(bool on);

    std::vector<TPassSampler> mPassSamplers;
    uint32_t mPassCount = 0;  // mPassSamplers.size(), set with it by Init
    std::vector<TStream> mStreams;
};

}  // namespace gal
}  // namespace vdl
