/*
 * Skins meshes on the CPU and binds the results in place of the mesh's own streams.
 * RegisterGeoTransforms hands one skinning transform to the render manager; a CGeoTransformCache
 * then asks it for an instance when a primitive has bones and its mesh has skin data. The instance
 * computes once per frame and binds the result on each Update. All instances allocate from the
 * transform's heap, which GetFrame clears when the frame number changes, so GetFrame must run
 * before any allocation of that frame.
 */
#include "gal/CGeometryTransform.h"

#include <new>

#include "gal/CGeometryBatcher.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gal/CStateManagerBase.h"
#include "gal/CVariation.h"
#include "gal/SkinVertexPositions.h"
#include "gal/galGID.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace gal {
namespace {

const CGeometry* SkinMeshOf(const CRenderPrimitive& primitive) {
    return primitive.mParams != nullptr ? CVariation::MeshOf(*primitive.mParams) : nullptr;
}

bool HasSkinData(const CGeometryInfo* info) {
    // Either bit is enough here; Update checks later that both streams have the right type and
    // enough elements.
    return info != nullptr && (info->mMask & (Geometry::SEM_BONE | Geometry::SEM_WEIGHT)) != 0;
}

const GMat3x4<float>* MatricesOf(const CRenderPrimitive& primitive, uint32_t& count) {
    count = primitive.mBones.size();
    // Callers index the result as a plain array, so the stride must equal the matrix size. Any
    // other type or stride gives null and a count of 0.
    if (primitive.mBones.type() != dtl::TypeId<GMat3x4<float>>() || primitive.mBones.stride() != sizeof(GMat3x4<float>)) {
        count = 0;
        return nullptr;
    }
    return static_cast<const GMat3x4<float>*>(primitive.mBones.begin());
}

// out = M . (p, 1) and, for directions, R . d.
void TransformPoint(const float* m, const float* p, float* out) {
    // The matrix is stored by rows of four, with the translation in elements 3, 7 and 11. Each row
    // is written before the next one reads p, so out must not overlap p.
    for (int r = 0; r < 3; ++r) out[r] = m[4 * r + 3] + m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2];
}
void TransformDirection(const float* m, const float* d, float* out) {
    // Leaves out the translation and does not normalize: a matrix that scales also scales the
    // direction.
    for (int r = 0; r < 3; ++r) out[r] = m[4 * r] * d[0] + m[4 * r + 1] * d[1] + m[4 * r + 2] * d[2];
}

const uint8_t* At(const Geometry::TComponent& c, uint32_t v) {
    // Widened before the multiplication, so a large vertex index cannot overflow 32 bits.
    return static_cast<const uint8_t*>(c.mBegin) + size_t(v) * c.mStride;
}

}  // namespace

// --- Portable loop -------------------------------------------------------------

void SkinVertexPositionsC(const GVec4<unsigned char>* boneIndices, const GVec4<float>* weights, uint32_t count,
                          float* output, const float* positions, const GMat3x4<float>* boneMatrices,
                          const uint16_t* duplicates, uint32_t stride) {
    // The three inputs are stepped as bytes because they share one stride, which may cover a whole
    // interleaved vertex rather than one element.
    const uint8_t* bones = reinterpret_cast<const uint8_t*>(boneIndices);
    const uint8_t* weightBytes = reinterpret_cast<const uint8_t*>(weights);
    const uint8_t* positionBytes = reinterpret_cast<const uint8_t*>(positions);
    for (uint32_t i = 0; i < count; ++i) {
        float* out = output + 3 * size_t(i);
        // The entry 0xFFFF means the vertex is computed; any other value names a vertex whose
        // result is copied. That vertex must come earlier, since its output has to be written
        // already: duplicates[7] = 2 copies floats 6 to 8 to floats 21 to 23.
        if (duplicates != nullptr && duplicates[i] != 0xFFFF) {
            const float* source = output + 3 * size_t(duplicates[i]);
            out[0] = source[0];
            out[1] = source[1];
            out[2] = source[2];
        } else {
            const uint8_t* b = bones + size_t(i) * stride;
            const float* w = reinterpret_cast<const float*>(weightBytes + size_t(i) * stride);
            const float* p = reinterpret_cast<const float*>(positionBytes + size_t(i) * stride);
            float t[4][3];
            // All four bones are transformed before any weight is looked at, so even a bone of
            // weight zero must index an existing matrix.
            for (int k = 0; k < 4; ++k) TransformPoint(boneMatrices[b[k]].m, p, t[k]);
            for (int c = 0; c < 3; ++c) {
                // The last weight in use is never multiplied but taken as 1 minus the others, so
                // the weights must add up to 1 and the non-zero ones come first. Weights 0.5, 0.3,
                // 0.2, 0 give t2 + 0.5 (t0 - t2) + 0.3 (t1 - t2), which equals 0.5 t0 + 0.3 t1 +
                // 0.2 t2.
                if (w[3] != 0.0f) {
                    out[c] = t[3][c] + w[0] * (t[0][c] - t[3][c]) + w[1] * (t[1][c] - t[3][c]) +
                             w[2] * (t[2][c] - t[3][c]);
                } else if (w[2] == 0.0f && w[1] == 0.0f) {
                    out[c] = t[0][c];
                } else if (w[2] == 0.0f) {
                    out[c] = t[1][c] + w[0] * (t[0][c] - t[1][c]);
                } else {
                    out[c] = t[2][c] + w[0] * (t[0][c] - t[2][c]) + w[1] * (t[1][c] - t[2][c]);
                }
            }
        }
    }
}

// --- Registration --------------------------------------------------------------

bool RegisterGeoTransforms(CRenderManager* manager) {
    if (manager == nullptr) return false;
    return CSkinningTransform::Init(manager);
}

bool CSkinningTransform::Init(CRenderManager* manager) {
    void* memory = krt::mem::Alloc(sizeof(CSkinningTransform), 2);
    if (memory == nullptr) return false;
    CSkinningTransform* skinning = new (memory) CSkinningTransform(manager);
    if (manager->RegisterGeoTransform(gid_Skinning, skinning)) return true;
    // The object was built with placement new in memory from krt::mem, so a refused registration
    // has to run the destructor by hand and then free the block.
    skinning->~CSkinningTransform();
    krt::mem::Free(memory);
    return false;
}

CSkinningTransform::CSkinningTransform(CRenderManager* manager)
    : mManager(manager), mFrameProperty(CPropTableConst::INVALID_PROPERTY), mHeap(65536) {
    if (manager == nullptr || CPropDef::mHolder == nullptr) return;
    CPropTable& globals = manager->GetGlobalTable();
    if (!globals.EnsureTable()) return;
    const CPropType* type = CPropTypeBuilder<unsigned int>::Type();
    mFrameProperty = globals.Find(gid_Frame, type);
    // Another part of the program may have added the frame property already; it is added here,
    // starting at 0, only when the search fails.
    if (mFrameProperty == CPropTableConst::INVALID_PROPERTY) {
        mFrameProperty = globals.Add<unsigned int>(CPropDef(gid_Frame, type), 0u);
    }
}

uint32_t CSkinningTransform::GetFrame() {
    uint32_t frame = 0;
    const CPropTable& globals = mManager->GetGlobalTable();
    // The index and type are checked on each read; if either does not match, the frame counts as
    // 0.
    if (mFrameProperty < globals.GetSize() &&
        globals.GetType(mFrameProperty) == CPropTypeBuilder<unsigned int>::Type()) {
        frame = globals.GetValue<unsigned int>(mFrameProperty);
    }
    // mHaveFrame makes the first call clear the heap even when the frame is 0. Clearing ends the
    // life of all skinned streams of the previous frame; further calls in the same frame leave the
    // heap alone, since other instances already have output in it.
    if (!mHaveFrame || frame != mLastFrame) {
        mHaveFrame = true;
        mLastFrame = frame;
        mHeap.clear();
    }
    return frame;
}

CGeometryTransformInstance* CSkinningTransform::CreateInstance(const CRenderPrimitive& primitive,
                                                               CRenderTargetBase*) {
    const CGeometry* mesh = SkinMeshOf(primitive);
    // Null means there is nothing to skin. The cache then keeps no instance and its Update still
    // answers true.
    if (primitive.mBones.empty() || mesh == nullptr || !HasSkinData(mesh->GetInfo())) return nullptr;
    void* memory = krt::mem::Alloc(sizeof(CInstance), 2);
    return memory != nullptr ? new (memory) CInstance(this) : nullptr;
}

// --- Instance --------------------------------------------------------------------

CSkinningTransform::CInstance::CInstance(CSkinningTransform* transform) : mTransform(transform) {
    // Bind receives the whole array together with a mask, so slots that are never filled must hold
    // defined, empty values.
    for (Geometry::TComponent& slot : mComponents) slot = {0, nullptr, nullptr, nullptr, 0};
}

// Run by the cache when the parameters have changed; false makes the cache destroy this instance.
// Unlike CreateInstance, it also asks for the matrix type.
bool CSkinningTransform::CInstance::Validate(const CRenderPrimitive& primitive, CRenderTargetBase*) {
    if (primitive.mBones.empty() || primitive.mBones.type() != dtl::TypeId<GMat3x4<float>>()) return false;
    const CGeometry* mesh = SkinMeshOf(primitive);
    return mesh != nullptr && HasSkinData(mesh->GetInfo());
}

bool CSkinningTransform::CInstance::Update(const CRenderPrimitive& primitive, CRenderTargetBase* target) {
    const uint32_t frame = mTransform->GetFrame();
    CStateManagerBase* state = target != nullptr ? target->GetStateManager() : nullptr;
    if (state == nullptr) return false;
    const uint32_t streams = CVariation::GeoStreams();
    // The streams are computed by the first call of a frame; later calls in that frame go straight
    // to the Bind at the end.
    if (int32_t(frame) != mLastFrame) {
        mLastFrame = int32_t(frame);
        mUpdatedMask = 0;
        const CGeometry* mesh = SkinMeshOf(primitive);
        const CGeometryInfo* info = mesh != nullptr ? mesh->GetInfo() : nullptr;
        if ((streams & Geometry::SEM_POSITION) == 0 || state->Stream(1).mSemantic != Geometry::SEM_POSITION ||
            info == nullptr) {
            return false;
        }
        uint32_t matrixCount = 0;
        const GMat3x4<float>* matrices = MatricesOf(primitive, matrixCount);
        const Geometry::TComponent& positions = info->Slot(1);
        const Geometry::TComponent& bones = info->Slot(8);
        const Geometry::TComponent& weights = info->Slot(9);
        const uint32_t n = info->mVertexCount;
        // Every matrix the mesh selects must exist: otherwise it draws unskinned.
        if (matrices == nullptr || info->mSkinMatrices == CGeometryInfo::kBadSkin ||
            info->mSkinMatrices > matrixCount || positions.mType != dtl::TypeId<GVec3<float>>() ||
            bones.mType != dtl::TypeId<GVec4<unsigned char>>() || weights.mType != dtl::TypeId<GVec4<float>>() ||
            positions.Count() < n || bones.Count() < n || weights.Count() < n) {
            // Forgetting the frame makes the next call check and compute again, even within the
            // same frame, instead of taking the empty mask for a finished result.
            mLastFrame = -1;
            return false;
        }
        // Three floats per vertex: 1000 vertices take 12000 bytes. The memory lasts until GetFrame
        // sees another frame, and a null result counts as failure only if there are vertices.
        float* outPositions = static_cast<float*>(mTransform->mHeap.alloc(n * 12u));
        if (outPositions == nullptr && n != 0) {
            mLastFrame = -1;
            return false;
        }
        mComponents[1] = {Geometry::SEM_POSITION, dtl::TypeId<GVec3<float>>(), outPositions, outPositions + 3 * n, 12};
        mUpdatedMask |= Geometry::SEM_POSITION;
        float* outDirections[3] = {nullptr, nullptr, nullptr};
        for (uint32_t k = 0; k < 3; ++k) {
            // Slot numbers are also bit positions: k = 0, 1, 2 gives slots 2, 3, 4 and the
            // semantics 4, 8, 16. A direction the variation does not use, or whose source has
            // another type or too few elements, is passed over without failing the update.
            const uint32_t bit = 2u + k;
            const uint32_t kind = 1u << bit;
            const Geometry::TComponent& source = info->Slot(bit);
            if ((streams & kind) == 0 || state->Stream(bit).mSemantic != kind ||
                source.mType != dtl::TypeId<GVec3<float>>() || source.Count() < n) {
                continue;
            }
            outDirections[k] = static_cast<float*>(mTransform->mHeap.alloc(n * 12u));
            if (outDirections[k] == nullptr && n != 0) continue;
            mComponents[bit] = {kind, dtl::TypeId<GVec3<float>>(), outDirections[k], outDirections[k] + 3 * n, 12};
            mUpdatedMask |= kind;
        }
        float* outRotations = nullptr;
        if ((streams & Geometry::SEM_SKINROT) != 0) {
            // Nine floats per vertex, the 3 by 3 rotation part of the blended matrix.
            outRotations = static_cast<float*>(mTransform->mHeap.alloc(n * 36u));
            if (outRotations != nullptr || n == 0) {
                mComponents[10] = {Geometry::SEM_SKINROT, dtl::TypeId<TSkinRotation>(), outRotations,
                                   outRotations + 9 * n, 36};
                mUpdatedMask |= Geometry::SEM_SKINROT;
            }
        }
        ++mComputations;
        // SkinVertexPositions writes positions only, takes one stride for its three inputs and
        // uses the bone bytes directly as matrix indices. A palette, a rotation output, several
        // subsets or unequal strides therefore need the general loop.
        const bool fast = outDirections[0] == nullptr && outRotations == nullptr && info->mSubsets.size() == 1 &&
                          info->mSubsets[0].mPalette.empty() && positions.mStride == bones.mStride &&
                          positions.mStride == weights.mStride;
        if (fast) {
            SkinVertexPositions(static_cast<const GVec4<unsigned char>*>(bones.mBegin),
                                static_cast<const GVec4<float>*>(weights.mBegin), n, outPositions,
                                static_cast<const float*>(positions.mBegin), matrices, info->GetDuplicates(),
                                positions.mStride);
        } else {
            for (const CGeometryInfo::CSubSet& subset : info->mSubsets) {
                // The outputs have room for n vertices, so a subset that ends later is cut off: an
                // end of 120 with n = 100 stops at 100.
                const uint32_t end = subset.mVertexEnd < n ? subset.mVertexEnd : n;
                for (uint32_t v = subset.mVertexBegin; v < end; ++v) {
                    const float* w = reinterpret_cast<const float*>(At(weights, v));
                    const uint8_t* b = At(bones, v);
                    // Checked again per vertex: subsets may have changed since the layout
                    // counted its matrices; a vertex selecting none stays in place.
                    uint32_t m[4];
                    bool inRange = true;
                    for (int k = 0; k < 4; ++k) {
                        // A palette translates the mesh's bone byte into a matrix index: with the
                        // palette 4, 9 the byte 1 selects matrix 9. The byte 2 lies past the
                        // palette and becomes matrixCount, which the range test below rejects.
                        const bool mapped = subset.mPalette.empty() || b[k] < subset.mPalette.size();
                        m[k] = subset.mPalette.empty() ? b[k] : mapped ? subset.mPalette[b[k]] : matrixCount;
                        inRange = inRange && m[k] < matrixCount;
                    }
                    // Starts as the identity, which is what keeps a vertex in place when an index
                    // is out of range or its first weight is not positive.
                    float blend[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
                    if (inRange && w[0] > 0.0f) {
                        const float* m0 = matrices[m[0]].m;
                        if (w[0] < 1.0f) {
                            const float* m1 = matrices[m[1]].m;
                            for (int e = 0; e < 12; ++e) blend[e] = w[0] * m0[e] + w[1] * m1[e];
                        } else {
                            for (int e = 0; e < 12; ++e) blend[e] = m0[e];
                        }
                        // The fourth weight is looked at only if the third is positive, so weights
                        // must be stored with the used ones first. Here they are applied as
                        // stored: 0.5, 0.3, 0.2, 0 gives 0.5 m0 + 0.3 m1 + 0.2 m2.
                        if (w[2] > 0.0f) {
                            for (int e = 0; e < 12; ++e) blend[e] += w[2] * matrices[m[2]].m[e];
                            if (w[3] > 0.0f) {
                                for (int e = 0; e < 12; ++e) blend[e] += w[3] * matrices[m[3]].m[e];
                            }
                        }
                    }
                    TransformPoint(blend, reinterpret_cast<const float*>(At(positions, v)), outPositions + 3 * size_t(v));
                    if (outDirections[0] != nullptr) {
                        TransformDirection(blend, reinterpret_cast<const float*>(At(info->Slot(2), v)),
                                           outDirections[0] + 3 * size_t(v));
                        if (outDirections[1] != nullptr && outDirections[2] != nullptr) {
                            for (uint32_t k = 1; k < 3; ++k) {
                                TransformDirection(blend, reinterpret_cast<const float*>(At(info->Slot(2 + k), v)),
                                                   outDirections[k] + 3 * size_t(v));
                            }
                        }
                    }
                    if (outRotations != nullptr) {
                        float* r = outRotations + 9 * size_t(v);
                        for (int row = 0; row < 3; ++row) {
                            // Drops the translation column while packing: row 1, column 2 moves
                            // from blend[6] to r[5].
                            for (int col = 0; col < 3; ++col) r[3 * row + col] = blend[4 * row + col];
                        }
                    }
                }
            }
        }
    }
    // Done on each call, also when nothing was computed, because other draws may have bound their
    // own streams since.
    if (mUpdatedMask != 0) state->Bind(mUpdatedMask, mComponents);
    return true;
}

// --- Cache -------------------------------------------------------------------------

CGeoTransformCache& CGeoTransformCache::operator=(const CGeoTransformCache& other) {
    if (this != &other) {
        // The instance is owned by one cache and is never shared, as two owners would free it
        // twice. Only the transform is taken over, and the reset key makes the next Update create
        // a new instance.
        if (mInstance != nullptr) {
            mInstance->~CGeometryTransformInstance();
            krt::mem::Free(mInstance);
        }
        mInstance = nullptr;
        mKey = 0xFFFFFFFFu;
        mTransform = other.mTransform;
    }
    return *this;
}

CGeoTransformCache::~CGeoTransformCache() {
    if (mInstance != nullptr) {
        // Instances are built with placement new in krt::mem memory, so the destructor call and
        // the free are separate steps, in this order.
        mInstance->~CGeometryTransformInstance();
        krt::mem::Free(mInstance);
        mInstance = nullptr;
    }
}

// Creates, checks or drops the instance only when the parameters' value counter changes, with 0
// standing for no parameters. After a failed creation or validation nothing is tried again until
// the counter moves. With no instance the answer is true, as there is nothing to transform.
bool CGeoTransformCache::Update(const CRenderPrimitive& primitive, CRenderTargetBase* target) const {
    const uint32_t key = primitive.mParams != nullptr ? primitive.mParams->mValueCounter : 0u;
    if (key != mKey) {
        mKey = key;
        if (mInstance != nullptr) {
            if (!mInstance->Validate(primitive, target)) {
                mInstance->~CGeometryTransformInstance();
                krt::mem::Free(mInstance);
                mInstance = nullptr;
                return true;
            }
        } else if (mTransform != nullptr) {
            mInstance = mTransform->CreateInstance(primitive, target);
        }
    }
    return mInstance != nullptr ? mInstance->Update(primitive, target) : true;
}

}  // namespace gal
}  // namespace vdl
