// The shader (effect): a GPU resource that owns its parameter table (local
// constants), its variations, one compiled pass script per render pass and
// the map of shader instances shared by parameter values. Pass scripts choose
// a variation per pass for each instance. Shaders are filled from a shader
// resource or by the built-in library, and rebuilt by their reload function
// after a context loss. Main thread only: pass scripts compile and run in the
// script engine's one global context.
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/CRefPtr.h"
#include "dtl/sortered_vector.h"
#include "dtl/svector.h"
#include "gal/CFPProgramDesc.h"
#include "gal/CResource.h"
#include "gal/CVariation.h"
#include "gal/TColor.h"
#include "gal/TPixelMode.h"
#include "krt/ptable/CPropTable.h"
#include "krt/script/CScript.h"

namespace vdl {
class ptable;
template <class T>
struct GVec3;
template <class T>
struct GVec4;
template <class T>
struct GMat4x4;
namespace res {
class CResLock;
}
namespace gal {

class CGeometry;
class CPPProgramDesc;
class CRenderManager;
class CShaderInstance;
class CTextureBase;

// An engine matrix in the OpenGL layout (column-major 4 x 4).
struct TMatOGLf {
    float m[16];
};

// Text forms of the shader constant types that the kernel does not know.
char* PropToStr(char* buffer, int size, const TColor& value);
char* PropToStr(char* buffer, int size, ETexGen value);
char* PropToStr(char* buffer, int size, const TMatOGLf* value);
// Handle values of parameter tables have no text of their own.
char* PropToStr(char* buffer, int size, const dtl::CRefPtrConst<CTextureBase>& value);
char* PropToStr(char* buffer, int size, const dtl::CRefPtrConst<CGeometry>& value);

struct TBatchID {
    uint32_t mWords[2] = {0, 0};
};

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

class CShader : public CResource {
public:
    static constexpr uint32_t kPassCount = 32;
    using TName = krt::HashString<krt::CHStrMgrNS>;

    // A registered constant: its table (local: the shader's own) and index
    // (-1 when it could not be registered).
    struct TConstant {
        bool mLocal;
        int mIndex;
    };

    CShader(const TResName& name, uint32_t id, CRenderAPI* api);
    ~CShader() override;

    // Through the render manager's DeleteShader.
    void DeleteMe() override;
    // Drops variations and pass scripts and empties the parameter table; the
    // per-pass read lists and the instance map stay.
    void End() override;
    // Empty and loaded, with parameter 0 "Geometry" (a null geometry). True.
    bool Init() override;
    // Reads a shader resource; false (shader ended) when any part fails.
    virtual bool Init(const res::CResLock& lock);

    // Registers a constant in the own table (local) or the global table; an
    // existing one of that name and type keeps its value.
    template <class T>
    TConstant AddConstant(bool local, const TName& name, const T& value);
    // The sampler constants of a fixed-pipeline description.
    void AddConstants(const CFPProgramDesc& desc);
    // The constants of a programmable description.
    void AddConstants(const CPPProgramDesc& desc);
    // Appends a copy; -1 for a variation without a program.
    int AddVariation(const CVariation& variation);
    // Registers the pass name and compiles its script (a function-call node).
    // False for a pass index of 32 or more, or a script that does not compile.
    bool AddPass(const TName& pass, const res::CResLock& script);
    // The same from NUL-terminated text in the text resource syntax.
    bool AddPass(const TName& pass, const char* script);
    // Variation index drawing the instance in that pass, -1 for none, -2 for
    // "unchanged". A script answer that names no variation gives -1.
    int GetVariation(uint32_t pass, const CShaderInstance& instance) const;
    // The shared instance with these parameter values (the own table when the
    // handle has none); null when a new one cannot be initialised.
    dtl::CRefPtrConst<CShaderInstance> GetInstance(const CPropTableConst& params) const;
    void _UnregisterInstance(CShaderInstance* instance) const;

    CRenderManager* GetRenderManager() const;
    // The tables constant references select: the own one (local) and the
    // render manager's global one; either may hold no table.
    void GetConstantTables(CPropTableConst& own, CPropTableConst& global) const;
    uint32_t GetId() const { return mId; }
    uint32_t GetVariationCount() const { return uint32_t(mVariations.size()); }
    const CVariation* GetVariation(uint32_t index) const {
        return index < mVariations.size() ? &mVariations[index] : nullptr;
    }
    const CPropTable& GetParams() const { return mParams; }
    uint32_t GetInstanceCount() const { return mInstances.size(); }
    uint32_t GetInstanceSortedCount() const { return mInstances.sorted_count(); }
    const krt::CScript& GetScript(uint32_t pass) const { return mScripts[pass]; }
    const std::vector<uint32_t>& GetParamsRead(uint32_t pass) const { return mParamsRead[pass]; }
    const std::vector<uint32_t>& GetGlobalsRead(uint32_t pass) const { return mGlobalsRead[pass]; }
    // Raised by every Init: instances rebuild their constant caches when it moved.
    uint32_t GetBuild() const { return mBuild; }

    CPropTable mParams;
    uint32_t mId;
    std::vector<CVariation> mVariations;
    krt::CScript mScripts[kPassCount];
    std::vector<uint32_t> mParamsRead[kPassCount];
    std::vector<uint32_t> mGlobalsRead[kPassCount];
    mutable dtl::sortered_vector<uint32_t, CShaderInstance*> mInstances;
    uint32_t mBuild = 0;

private:
    CPropTable* ConstantTable(bool local);
};

// Readers of the parts of a shader resource.
namespace impl {
// Every "Constants" entry in dictionary order; true for an absent lock.
bool AddConstants(CShader* shader, const res::CResLock& constants);
bool GetPixelMode(const res::CResLock& dict, TPixelMode& mode);
bool GetStencilMode(const res::CResLock& dict, TPixelMode::TStencilMode& mode);
// Name-table lookups; false (out unchanged) for a name not in the table.
bool GetFunction(const krt::HashString<krt::CHStrMgrNS>& name, TPixelMode::EFunction& out);
bool GetOperation(const krt::HashString<krt::CHStrMgrNS>& name, TPixelMode::EStencilOp& out);
bool GetBlendMode(const krt::HashString<krt::CHStrMgrNS>& name, TPixelMode::EBlendMode& out);
bool GetCullFaceMode(const krt::HashString<krt::CHStrMgrNS>& name, TPixelMode::ECullFace& out);
}  // namespace impl

template <class T>
CShader::TConstant CShader::AddConstant(bool local, const TName& name, const T& value) {
    TConstant result = {local, -1};
    CPropTable* table = ConstantTable(local);
    if (table == nullptr || CPropDef::mHolder == nullptr) return result;
    const CPropType* type = CPropTypeBuilder<T>::Type();
    uint32_t index = table->Find(name, type);
    if (index == CPropTableConst::INVALID_PROPERTY) index = table->Add<T>(CPropDef(name, type), value);
    if (index != CPropTableConst::INVALID_PROPERTY) result.mIndex = int(index);
    return result;
}

}  // namespace gal
}  // namespace vdl
