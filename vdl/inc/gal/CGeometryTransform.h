// Per-primitive geometry transforms (CPU skinning). A variation with a
// transform keeps one CGeoTransformCache per instance; the cache makes,
// validates and runs the primitive's transform instance, whose arrays replace
// the mesh's in the bound streams. The render manager owns registered
// transforms and deletes them with their virtual destructor and
// krt::mem::Free.
#pragma once

#include <cstdint>

#include "dtl/rawHeap.h"
#include "gal/CGeometry.h"
#include "numeric/GMat3x4.h"
#include "numeric/GVec4.h"

namespace vdl {
namespace gal {

class CRenderManager;
class CRenderTargetBase;
struct CRenderPrimitive;

// Element of the computed skin-rotation stream: a 3 x 3 matrix by rows.
struct TSkinRotation {
    float m[9];
};

class CGeometryTransformInstance {
public:
    virtual ~CGeometryTransformInstance() = default;
    // Component table (slot n of kind 1 << n) of the arrays computed last.
    virtual const Geometry::TComponent* GetUpdatedComponents() const { return nullptr; }
    virtual bool Update(const CRenderPrimitive& primitive, CRenderTargetBase* target) = 0;
    virtual bool Validate(const CRenderPrimitive& primitive, CRenderTargetBase* target) = 0;
};

class CGeometryTransform {
public:
    virtual ~CGeometryTransform() = default;
    // Engine memory; null when the primitive needs no transform.
    virtual CGeometryTransformInstance* CreateInstance(const CRenderPrimitive& primitive,
                                                       CRenderTargetBase* target) = 0;
};

class CSkinningTransform : public CGeometryTransform {
public:
    class CInstance : public CGeometryTransformInstance {
    public:
        explicit CInstance(CSkinningTransform* transform);
        const Geometry::TComponent* GetUpdatedComponents() const override { return mComponents; }
        // Computes this frame's arrays once and binds them. False (nothing
        // bound) when the program reads no positions, no position stream is
        // bound, or the bone matrices do not cover every matrix the mesh
        // selects: the mesh then draws with its own arrays.
        bool Update(const CRenderPrimitive& primitive, CRenderTargetBase* target) override;
        bool Validate(const CRenderPrimitive& primitive, CRenderTargetBase* target) override;

        int32_t mLastFrame = -1;
        uint32_t mUpdatedMask = 0;
        Geometry::TComponent mComponents[Geometry::kSlotCount];
        CSkinningTransform* mTransform;
        uint32_t mComputations = 0;  // frames computed so far
    };

    explicit CSkinningTransform(CRenderManager* manager);
    ~CSkinningTransform() override = default;

    // A new transform registered as "Skinning"; the registration's result.
    static bool Init(CRenderManager* manager);

    CGeometryTransformInstance* CreateInstance(const CRenderPrimitive& primitive, CRenderTargetBase* target) override;
    // The render global "Frame"; the scratch heap is cleared when it changes.
    uint32_t GetFrame();

    CRenderManager* mManager;
    uint32_t mFrameProperty;
    uint32_t mLastFrame = 0xFFFFFFFFu;
    bool mHaveFrame = false;
    dtl::rawHeap mHeap;
};

// One primitive's transform state inside a shader instance's constant cache.
// Copies take only the transform.
class CGeoTransformCache {
public:
    CGeoTransformCache() = default;
    explicit CGeoTransformCache(CGeometryTransform* transform) : mTransform(transform) {}
    CGeoTransformCache(const CGeoTransformCache& other) : mTransform(other.mTransform) {}
    CGeoTransformCache& operator=(const CGeoTransformCache& other);
    ~CGeoTransformCache();

    // Runs the transform for this draw: true when the primitive draws (with
    // the transform's arrays bound, or without an instance).
    bool Update(const CRenderPrimitive& primitive, CRenderTargetBase* target) const;
    // True when Update would find nothing to run for a primitive whose
    // parameter table has value counter `key` (0 without a table): no
    // instance, and the key it was last made or refused for.
    bool IsIdle(uint32_t key) const { return mInstance == nullptr && mKey == key; }

    mutable CGeometryTransformInstance* mInstance = nullptr;
    mutable uint32_t mKey = 0xFFFFFFFFu;
    CGeometryTransform* mTransform = nullptr;
};

// Registers the system's geometry transforms ("Skinning").
bool RegisterGeoTransforms(CRenderManager* manager);

// The portable position-skinning loop (same arguments as SkinVertexPositions).
void SkinVertexPositionsC(const GVec4<unsigned char>* boneIndices, const GVec4<float>* weights, uint32_t count,
                          float* output, const float* positions, const GMat3x4<float>* boneMatrices,
                          const uint16_t* duplicates, uint32_t stride);

}  // namespace gal
}  // namespace vdl
