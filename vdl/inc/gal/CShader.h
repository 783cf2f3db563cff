// The shader layer as the render manager and render targets see it: shaders
// with their variations, shader instances, programs, combiners and the
// pass-script records. Reading shader resources, variation binding and
// drawing come with the shader layer; here a shader holds its id and its
// variations, and a variation's Bind and Draw are hooks.
#pragma once

#include <cstdint>

#include "dtl/CRefPtr.h"
#include "dtl/TBaseStrideIterator.h"
#include "dtl/svector.h"
#include "dtl/typed_buffer.h"
#include "gal/CResource.h"
#include "gal/TPixelMode.h"
#include "krt/ptable/CPropTable.h"

namespace vdl {
class ptable;
namespace res {
class CResLock;
}
namespace gal {

class CRenderTargetBase;
struct CRenderPrimitive;

struct TBatchID {
    uint32_t mWords[2] = {0, 0};
};

// Fixed-function texture-combiner record: compared as two 32-bit words.
struct TCombiner {
    uint32_t mWords[2] = {0, 0};
    bool operator==(const TCombiner& o) const { return mWords[0] == o.mWords[0] && mWords[1] == o.mWords[1]; }
};
static_assert(sizeof(TCombiner) == 8, "combiners are 8 bytes");

// What pass scripts read: the parameter table and the render globals.
struct CContext {
    const ptable* mParams = nullptr;
    const ptable* mGlobals = nullptr;
};

// Indices that a compiled pass script reads, in compile order.
struct CCompilerData {
    dtl::svector<uint32_t> mParams;
    dtl::svector<uint32_t> mGlobals;
};

class CVariation {
public:
    explicit CVariation(const TPixelMode& mode = TPixelMode::Default()) : mPixelMode(mode) {}
    virtual ~CVariation() = default;
    // Binds program, pixel mode and geometry streams for drawing on the target.
    virtual void Bind(const ptable& params, uint32_t constants, const dtl::TBaseStrideIterator& bones,
                      CRenderTargetBase* target) const;
    // Draws primitives [first, end) of the index data (null: without indices).
    virtual void Draw(int first, int end, const unsigned short* indices, const CRenderPrimitive& primitive,
                      CRenderTargetBase* target) const;

    TPixelMode mPixelMode;
};

class CProgramBase : public dtl::CRefCount {
public:
    explicit CProgramBase(uint32_t id) : mId(id) {}
    uint32_t GetId() const { return mId; }
    uint32_t mId;  // description id: the key of the program registry
};

class CShader : public CResource {
public:
    CShader(const TResName& name, uint32_t id, CRenderAPI* api) : CResource(name, api), mId(id) {}
    ~CShader() override;

    // Through the render manager's DeleteShader.
    void DeleteMe() override;
    using CResource::Init;
    // Shader resources are read by the shader layer; false here.
    virtual bool Init(const res::CResLock& lock);

    uint32_t GetId() const { return mId; }
    uint32_t GetVariationCount() const { return mVariations.size(); }
    const CVariation* GetVariation(uint32_t index) const {
        return index < mVariations.size() ? mVariations[index] : nullptr;
    }

    uint32_t mId;
    dtl::svector<CVariation*> mVariations;  // not owned here
};

class CShaderInstance {
public:
    static constexpr uint32_t kPassCount = 32;

    CShaderInstance();
    ~CShaderInstance() = default;

    // Recomputes the per-pass choices (every parameter taken as changed when
    // `all`) and clears the dirty flag.
    void _Update(bool all);

    const CVariation* GetVariation(int32_t pass) const;
    uint32_t GetConstantPosition(int32_t pass) const;

    CShader* mShader;
    CPropTable mParams;  // parameter 0 is the geometry the instance draws
    bool mDirty;
    dtl::typed_buffer mConstants;
    dtl::svector<uint16_t> mConstantPositions;  // one per variation of the shader
    int32_t mPassVariation[kPassCount];         // -1: the pass draws nothing
    TBatchID mBatchID[kPassCount];
    uint32_t mUpdateCount;  // _Update calls so far
};

}  // namespace gal
}  // namespace vdl
