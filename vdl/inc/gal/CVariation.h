// A shader variation: one way a shader draws, made of a program, an optional
// geometry transform (CPU skinning) and a pixel mode. Its key (pixel mode,
// transform and program id) is the first word of every batch id.
//
// Binding is file-wide state: Bind remembers the bound program and cache
// position, and the Draw calls that follow act on it, whichever variation
// they are called through. Render thread only, not reentrant.
#pragma once

#include <cstdint>

#include "dtl/CRefPtr.h"
#include "dtl/TBaseStrideIterator.h"
#include "dtl/typed_buffer.h"
#include "gal/TPixelMode.h"

namespace vdl {
class ptable;
namespace res {
class CResLock;
}
namespace gal {

class CFPProgramDesc;
class CGeometry;
class CGeometryTransform;
class CPPProgramDesc;
class CProgramBase;
class CRenderTargetBase;
class CShader;
struct CRenderPrimitive;

class CVariation {
public:
    using TCacheIt = dtl::typed_buffer::iterator;
    using TCacheConstIt = dtl::typed_buffer::const_iterator;

    CVariation(CShader* shader, CGeometryTransform* transform, const dtl::CRefPtrConst<CProgramBase>& program,
               const TPixelMode& mode);
    CVariation(CShader* shader, CGeometryTransform* transform, const CFPProgramDesc& desc, const TPixelMode& mode);
    // No program in this back end: such a variation is refused by its shader.
    CVariation(CShader* shader, CGeometryTransform* transform, const CPPProgramDesc& desc, const TPixelMode& mode);
    // A fixed-pipeline description read from the node; no program when it
    // does not load.
    CVariation(CShader* shader, CGeometryTransform* transform, const res::CResLock& desc, const TPixelMode& mode);
    CVariation(const CVariation& other);
    CVariation& operator=(const CVariation& other);
    ~CVariation();

    void _Init(CGeometryTransform* transform, const TPixelMode& mode);
    void _SetProgram(CShader* shader, dtl::CRefPtrConst<CProgramBase> program);
    void _SetProgram(CShader* shader, const CFPProgramDesc& desc);
    void _SetProgram(CShader* shader, CGeometryTransform* transform, const CPPProgramDesc& desc,
                     const TPixelMode& mode);

    // Stream mask of the program bound last (not necessarily this one's).
    static uint32_t GeoStreams();
    // The program bound last; null before any bind.
    static const CProgramBase* BoundProgram();
    // Parameter 0's mesh; null when the table has none there.
    static const CGeometry* MeshOf(const ptable& params);

    // Appends this variation's cache block: a transform element when there is
    // a transform, then the program's block.
    void AddCache(dtl::typed_buffer& cache) const;
    void UpdateCache(const ptable& params, const TCacheIt& at) const;
    uint32_t GetParamsID(const ptable& params, const TCacheConstIt& at) const;
    // Pixel mode, program, streams; the constants too unless a transform runs
    // per draw. `mesh` is MeshOf(params), as the caller read it. The bones
    // argument is not used.
    bool Bind(const ptable& params, const TCacheConstIt& at, const dtl::TBaseStrideIterator& bones,
              CRenderTargetBase* target, const CGeometry* mesh) const;
    // Primitives [first, last) of the bound geometry (indices may be null).
    bool Draw(int first, int last, const uint16_t* indices, const CRenderPrimitive& primitive,
              CRenderTargetBase* target) const;

    const CProgramBase* GetProgram() const { return mProgram.Get(); }

    // Bind reads the program, the transform and the mode's key: together at
    // the front, the rest of the mode after them.
    dtl::CRefPtrConst<CProgramBase> mProgram;
    CGeometryTransform* mTransform;  // not owned
    uint32_t mKey;
    TPixelMode mMode;
};

}  // namespace gal
}  // namespace vdl
