/*
 * Holds the camera matrices, the frame counter and the current pass of a render target, and turns
 * shader instances into draws. The manager's global property table stores pointers to two of the
 * matrices, so shader code sees a new camera as soon as a setter has run. A frame runs from
 * BeginRender to EndRender. Inside it, BeginBlock selects a pass and pushes a viewport level, the
 * Commit methods draw at once or queue records in the batcher, and EndBlock draws the queue and
 * drops the level. Blit runs that whole sequence for one quad, with a camera of its own.
 */
#include "gal/CRenderTargetBase.h"

#include <cstring>
#include <new>

#include "gal/CGeometryBatcher.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CShader.h"
#include "gal/CShaderInstance.h"
#include "gal/CVariation.h"
#include "gal/CStateManagerBase.h"
#include "gal/CViewportStackBase.h"
#include "gal/galGID.h"
#include "krt/dbg/Notify.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "krt/stats/Stats.h"
#include "numeric/GVec4.h"
#include "sal/display/CDisplayBase.h"

namespace vdl {
namespace gal {

// Refreshed from the DelaySwap stat by BeginRender and EndRender. While true, EndRender leaves the
// display's frame open and the next BeginRender closes it before starting its own.
bool bDelaySwap = false;

namespace {

using TMatrixPointer = const GMat4x4<float>*;

// The type takes part in the search of the table, so publishing a matrix and finding it again must
// both go through this same pointer type.
const CPropType* MatrixPointerType() { return CPropTypeBuilder<TMatrixPointer>::Type(); }
const CPropType* FrameType() { return CPropTypeBuilder<unsigned int>::Type(); }

// Stores `value` in the global of that name and type, appending it when absent;
// the entry's index, or INVALID_PROPERTY.
template <class T>
uint32_t PublishGlobal(CPropTable& globals, const krt::HashString<krt::CHStrMgrNS>& name, const CPropType* type,
                       const T& value) {
    if (!globals.EnsureTable()) return CPropTableConst::INVALID_PROPERTY;
    const uint32_t index = globals.Find(name, type);
    if (index != CPropTableConst::INVALID_PROPERTY) {
        globals.SetValue<T>(index, value);
        return index;
    }
    VDL_ASSERT_MSG(krt::dbg::LIB_GAL, CPropDef::mHolder != 0, "Error krt must be initialized");
    // An entry needs a definition registered through the property holder, so without one nothing
    // is appended even if execution goes on past the assert.
    if (CPropDef::mHolder == nullptr) return CPropTableConst::INVALID_PROPERTY;
    const CPropDef def(name, type);
    return globals.Add<T>(def, value);
}

// Callers keep the result in a function-local static, so the search by name runs once per calling
// function.
uint32_t DelaySwapStat() { return krt::Stats_FindOrCreate<bool>("gal_Hints", "DelaySwap"); }

// The blit quad: two triangles over the whole target.
const uint16_t* BlitIndices() {
    // Both triangles share the diagonal from corner 0 to corner 2, and the numbers index the three
    // vertex arrays below, which must keep the same corner order.
    static const uint16_t lIndices[6] = {0, 1, 2, 0, 2, 3};
    return lIndices;
}
const GVec3<float>* BlitPositions() {
    // Corners at -1 and 1 lie on the edges of clip space, so the quad covers the whole viewport
    // when the matrices leave it unchanged.
    static const GVec3<float> lPositions[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    return lPositions;
}
const GVec2<float>* BlitTexCoords() {
    // Matches the positions by (x + 1) / 2 and (y + 1) / 2: corner (1, -1) gets (1, 0).
    static const GVec2<float> lTextCords[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    return lTextCords;
}
const GVec4<unsigned char>* BlitColors() {
    // White is the neutral factor, so a program that multiplies by the vertex colour keeps its
    // other inputs unchanged.
    static const GVec4<unsigned char> lColors[4] = {
        {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
    return lColors;
}

}  // namespace

// A null api is accepted: the manager then stays null and no globals are published. The stack and
// the state manager are used later without a null test, so both must be given.
CRenderTargetBase::CRenderTargetBase(CRenderAPI* api, CViewportStackBase* stack, CStateManagerBase* state)
    : mViewportStack(stack),
      mRenderAPI(api),
      mRenderManager(api != nullptr ? api->GetRenderManager() : nullptr),
      mStateManager(state),
      mBatcher(nullptr),
      mWorld2Cam(GMat3x4<float>::Identity()),
      mCam2View(GMat4x4<float>::Identity()),
      mWorld2View(GMat4x4<float>::Identity()),
      mFrameSlot(CPropTableConst::INVALID_PROPERTY) {
    // A failed allocation leaves mBatcher null, which is why the queuing Commit, CommitSubsets and
    // EndBlock test it before use.
    void* memory = krt::mem::Alloc(sizeof(CGeometryBatcher), 2);
    if (memory != nullptr) mBatcher = new (memory) CGeometryBatcher(this);
    if (mRenderManager == nullptr) return;
    CPropTable& globals = mRenderManager->GetGlobalTable();
    // The table receives the addresses of the members, not their values, so a later change of a
    // matrix needs no new publishing. The target must therefore stay at one address while it
    // lives. A second target on the same manager takes these entries over.
    PublishGlobal<TMatrixPointer>(globals, gid_Cam2View, MatrixPointerType(), &mCam2View);
    PublishGlobal<TMatrixPointer>(globals, gid_World2View, MatrixPointerType(), &mWorld2View);
    // The index is kept so that BeginRender can advance the counter without searching by name.
    mFrameSlot = PublishGlobal<unsigned int>(globals, gid_Frame, FrameType(), 0u);
}

CRenderTargetBase::~CRenderTargetBase() {
    if (mBatcher != nullptr) {
        // The batcher was built by placement new in raw memory, so its destructor is called by
        // hand before the memory goes back to the same allocator.
        mBatcher->~CGeometryBatcher();
        krt::mem::Free(mBatcher);
        mBatcher = nullptr;
    }
    mBlitGeometry.Reset();
    // The matrix globals must not point into this target once it is gone.
    if (mRenderManager != nullptr) {
        CPropTable& globals = mRenderManager->GetGlobalTable();
        const uint32_t cam = globals.HasTable() ? globals.Find(gid_Cam2View, MatrixPointerType()) : CPropTableConst::INVALID_PROPERTY;
        // Another target made later on the same manager may have put its own matrix here. The
        // pointer is cleared only if it still leads to this target, so the other one keeps its
        // entry.
        if (cam != CPropTableConst::INVALID_PROPERTY && globals.GetValue<TMatrixPointer>(cam) == &mCam2View) {
            globals.SetValue<TMatrixPointer>(cam, nullptr);
        }
        const uint32_t view = globals.HasTable() ? globals.Find(gid_World2View, MatrixPointerType()) : CPropTableConst::INVALID_PROPERTY;
        if (view != CPropTableConst::INVALID_PROPERTY && globals.GetValue<TMatrixPointer>(view) == &mWorld2View) {
            globals.SetValue<TMatrixPointer>(view, nullptr);
        }
    }
}

uint32_t CRenderTargetBase::GetDebugModeCount() const {
    return mRenderManager != nullptr ? mRenderManager->GetDebugModeCount() : 0u;
}

krt::HashString<krt::CHStrMgrNS> CRenderTargetBase::GetDebugMode(unsigned int index) const {
    // Without a manager the count is 0, so this test turns away every index before the manager is
    // used.
    if (index >= GetDebugModeCount()) return krt::HashString<krt::CHStrMgrNS>();
    return mRenderManager->GetDebugMode(index);
}

// --- Viewport forwarding -----------------------------------------------------

void CRenderTargetBase::SetViewport(int x, int y, unsigned int width, unsigned int height, float depthMin,
                                    float depthMax) {
    mViewportStack->SetViewport(x, y, width, height, depthMin, depthMax);
}

void CRenderTargetBase::GetViewport(int& x, int& y, unsigned int& width, unsigned int& height, float& depthMin,
                                    float& depthMax) const {
    mViewportStack->GetViewport(x, y, width, height, depthMin, depthMax);
}

// BeginBlock and Blit rely on a false result here: they pop only after a push that succeeded,
// which keeps the levels paired.
bool CRenderTargetBase::PushViewport() { return mViewportStack->PushViewport(); }
bool CRenderTargetBase::PopViewport() { return mViewportStack->PopViewport(); }
void CRenderTargetBase::ResetViewport(bool toBase) { mViewportStack->ResetViewport(toBase); }
void CRenderTargetBase::SetColorTarget(const CTextureBase* texture) { mViewportStack->SetColorTarget(texture); }
void CRenderTargetBase::SetDepthTarget(const CTextureBase* texture) { mViewportStack->SetDepthTarget(texture); }

bool CRenderTargetBase::Validate() {
    if (mViewportStack->IsValid()) return true;
    mViewportStack->Validate();
    // The stack is asked for its state again, so the answer reflects the level itself and not what
    // the call above returned.
    return mViewportStack->IsValid();
}

// --- Matrices ----------------------------------------------------------------

const float* CRenderTargetBase::DisplayOrientationMatrix() const {
    // A missing api, display or base display gives null. Callers take that to mean an unrotated
    // display and use the identity.
    sal::IDisplay* display = mRenderAPI != nullptr ? mRenderAPI->GetDisplay() : nullptr;
    const sal::CDisplayBase* base = display != nullptr ? display->AsDisplayBase() : nullptr;
    return base != nullptr ? base->GetOrientationMatrix() : nullptr;
}

GMat4x4<float> CRenderTargetBase::DisplayOrientation() const {
    GMat4x4<float> orientation = GMat4x4<float>::Identity();
    if (const float* m = DisplayOrientationMatrix()) {
        for (int i = 0; i < 16; ++i) orientation.m[i] = m[i];
    }
    return orientation;
}

// Keeps the last product, so setting the same projection again costs two comparisons and no
// multiplication. A changed input or a changed display orientation makes it compute anew. The
// returned reference leads to a member, whose contents change with the next different input.
const GMat4x4<float>& CRenderTargetBase::Oriented(const GMat4x4<float>& matrix) {
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float* m = DisplayOrientationMatrix();
    const float* orientation = m != nullptr ? m : kIdentity;
    if (!mOrientedKept || std::memcmp(mOrientedInput.m, matrix.m, sizeof matrix.m) != 0 ||
        std::memcmp(mOrientation.m, orientation, sizeof mOrientation.m) != 0) {
        std::memcpy(mOrientation.m, orientation, sizeof mOrientation.m);
        mOrientedInput = matrix;
        // The orientation stands on the left, so it acts after the projection and turns the
        // finished image. Reversing the factors would turn the scene before projecting it.
        mOriented = mOrientation * matrix;
        mOrientedKept = true;
    }
    return mOriented;
}

void CRenderTargetBase::SetWorld2Cam(const GMat3x4<float>& matrix) {
    // The comparison is by bits: 0.0 and -0.0 count as different, which costs just one more
    // product, while a matrix with equal bits leaves the current product in use.
    if (std::memcmp(mWorld2Cam.m, matrix.m, sizeof mWorld2Cam.m) != 0) {
        mWorld2Cam = matrix;
        mWorld2ViewCurrent = false;
    }
    _eWrld2View();
}

bool CRenderTargetBase::StoreCam2View(const GMat4x4<float>& matrix) {
    const CViewportStackBase::TLevel& level = mViewportStack->Current();
    // The display orientation matters when the level has neither a colour nor a depth target, that
    // is, when it draws to the display. The level is examined at the time of this call, so targets
    // must be set before the camera matrix.
    const GMat4x4<float>& cam2View = level.mColorTarget || level.mDepthTarget ? matrix : Oriented(matrix);
    // False tells SetCameraMatrices that the product made by SetWorld2Cam is still right.
    if (std::memcmp(mCam2View.m, cam2View.m, sizeof mCam2View.m) == 0) return false;
    mCam2View = cam2View;
    mWorld2ViewCurrent = false;
    return true;
}

void CRenderTargetBase::SetCam2View(const GMat4x4<float>& matrix) {
    StoreCam2View(matrix);
    _eWrld2View();
}

void CRenderTargetBase::SetCameraMatrices(const GMat3x4<float>& world2Cam, const GMat4x4<float>& cam2View) {
    SetWorld2Cam(world2Cam);
    // Unchanged, SetCam2View's update would repeat the one just made.
    if (StoreCam2View(cam2View)) _eWrld2View();
}

void CRenderTargetBase::_eWrld2View() {
    // Code that writes mCam2View or mWorld2Cam has to clear this flag first, or the product would
    // stay at its old value.
    if (mWorld2ViewCurrent) return;
    // Into a local first: stores into mWorld2View could otherwise alias the
    // operands and force reloads.
    float view[16];
    // Row r of the product needs row r of mCam2View and the whole of mWorld2Cam. Rows lie four
    // floats apart, so row 2 starts at float 8 in both arrays.
    for (int r = 0; r < 4; ++r) MulAffineRow(mCam2View.m + 4 * r, mWorld2Cam.m, view + 4 * r);
    std::memcpy(mWorld2View.m, view, sizeof view);
    mWorld2ViewCurrent = true;
}

// --- Frames --------------------------------------------------------------------

bool CRenderTargetBase::BeginRender() {
    static const uint32_t lDelaySwap = DelaySwapStat();
    sal::IDisplay* display = mRenderAPI != nullptr ? mRenderAPI->GetDisplay() : nullptr;
    bDelaySwap = krt::stat_get<bool>(lDelaySwap);
    if (bDelaySwap && display != nullptr) display->EndRender();
    if (display != nullptr) display->BeginRender();
    // Marks the level as not valid, so that the Validate call below does its work for this frame
    // even if the level was still valid from the last one.
    mViewportStack->Invalidate();
    if (mRenderManager != nullptr) {
        CPropTable& globals = mRenderManager->GetGlobalTable();
        // The constructor may have failed to create the entry, so a missing slot is tried again at
        // each frame.
        if (mFrameSlot == CPropTableConst::INVALID_PROPERTY) {
            mFrameSlot = PublishGlobal<unsigned int>(globals, gid_Frame, FrameType(), 0u);
        }
        if (mFrameSlot != CPropTableConst::INVALID_PROPERTY) {
            // The counter starts at 0 and is raised before drawing, so the first frame is number
            // 1. Being unsigned, it wraps to 0 after 4294967295.
            globals.SetValue<unsigned int>(mFrameSlot, globals.GetValue<unsigned int>(mFrameSlot) + 1u);
        }
    }
    mStateManager->SetDefaults();
    mViewportStack->Validate();
    return mViewportStack->IsValid();
}

void CRenderTargetBase::EndRender(TDump* dump) {
    static const uint32_t lDelaySwap = DelaySwapStat();
    // The pixels are read before the display ends the frame, because a colour buffer need not keep
    // its contents after a swap.
    if (dump != nullptr && dump->mPixels != nullptr) DumpColorBuffer(*dump);
    bDelaySwap = krt::stat_get<bool>(lDelaySwap);
    sal::IDisplay* display = mRenderAPI != nullptr ? mRenderAPI->GetDisplay() : nullptr;
    if (!bDelaySwap && display != nullptr) display->EndRender();
}

uint32_t CRenderTargetBase::GetFrame() const {
    // 0 means that there is no counter, or that BeginRender has not yet advanced it.
    if (mRenderManager == nullptr || mFrameSlot == CPropTableConst::INVALID_PROPERTY) return 0;
    return mRenderManager->GetGlobalTable().GetValue<unsigned int>(mFrameSlot);
}

bool CRenderTargetBase::SetVideoMode(unsigned int mode) {
    // The sizes start at 0, so without a display the stack is reset to 0 by 0 and the call still
    // returns true.
    int width = 0;
    int height = 0;
    sal::IDisplay::EPixelFormat format = sal::IDisplay::PIXEL_FORMAT_ANY;
    sal::IDisplay* display = mRenderAPI != nullptr ? mRenderAPI->GetDisplay() : nullptr;
    if (display != nullptr) display->GetVideoModeInfo(static_cast<int>(mode), width, height, format);
    mViewportStack->ResetStack(static_cast<unsigned int>(width), static_cast<unsigned int>(height));
    Clear(TColor(0, 0, 0, 0), 1.0f, 0, 0xFFFFu);
    return true;
}

// --- Blocks --------------------------------------------------------------------

bool CRenderTargetBase::BeginBlock(const galPass& pass) {
    // An index of -1 marks a pass that does not exist. A true result obliges the caller to call
    // EndBlock, while after false nothing is left to undo.
    if (pass.mIndex == -1) return false;
    // The pass is a single value and not a stack, so a block opened inside another would leave the
    // outer one without a pass once it ends.
    mCurrentPass = pass;
    if (mViewportStack->PushViewport()) {
        if (mViewportStack->IsValid()) return true;
        // A freshly pushed level may still need validation. If that fails too, the push is undone
        // here and the pass is cleared below.
        if (mViewportStack->Validate() && mViewportStack->IsValid()) return true;
        mViewportStack->PopViewport();
    }
    mCurrentPass = galPass();
    return false;
}

bool CRenderTargetBase::RefuseOutsideBlock(const char* what) const {
    // The constant false lets a test return this call directly as its own answer.
    VDL_NOTIFY(krt::dbg::LIB_GAL, "%s outside a draw block refused", what);
    return false;
}

void CRenderTargetBase::Commit(const CShaderInstance& instance, const GVec2<unsigned int>& range,
                               const GMat3x4<float>* world) {
    // Draws at once, without the batcher, so this draw comes before records that still wait for
    // EndBlock. The record can live on the stack because nothing keeps it after Draw.
    if (!InBlock("Commit")) return;
    const CVariation* variation = instance.GetVariation(mCurrentPass.mIndex);
    // An instance with no variation for the current pass is skipped without a report. That is an
    // ordinary case, not an error.
    if (variation == nullptr) return;
    CRenderPrimitive primitive;
    primitive.mParams = &instance.GetTable();
    primitive.mConstantPosition = instance.GetConstantPosition(mCurrentPass.mIndex);
    primitive.mConstants = &instance.mCache;
    primitive.mVariation = variation;
    primitive.mWorld = world;
    // Read once for the binding and the draw: binding changes no parameter table.
    primitive.mMesh = CVariation::MeshOf(*primitive.mParams);
    variation->Bind(*primitive.mParams, primitive.Cache(), dtl::TBaseStrideIterator(), this, primitive.mMesh);
    variation->Draw(static_cast<int>(range.x), static_cast<int>(range.y), mStateManager->GetIndexData(), primitive,
                    this);
}

namespace {

// A queued record's fields past its world matrix.
inline void FillQueued(CRenderPrimitive& primitive, const ptable* params, uint32_t constants,
                       const dtl::typed_buffer* cache, const CVariation* variation,
                       const dtl::TBaseStrideIterator& bones, unsigned int subset, const char* data,
                       const CGeometry* mesh) {
    // The record keeps pointers, not copies. The parameter table, the constants, the mesh and the
    // data must stay alive and in place until EndBlock has drawn the queue.
    primitive.mParams = params;
    primitive.mConstantPosition = constants;
    primitive.mConstants = cache;
    primitive.mVariation = variation;
    primitive.mBones = bones;
    primitive.mSubset = subset;
    primitive.mData = data;
    primitive.mMesh = mesh;
}

}  // namespace

void CRenderTargetBase::Commit(const CShaderInstance& instance, unsigned int subset, const GMat3x4<float>* world,
                               const dtl::TBaseStrideIterator& bones, const char* data, unsigned int sortKey,
                               const CGeometry* mesh) {
    if (!InBlock("Commit")) return;
    if (mBatcher == nullptr) return;
    const CVariation* variation = instance.GetVariation(mCurrentPass.mIndex);
    if (variation == nullptr) return;
    // The batch id is taken per pass, because one instance can use a different variation in each
    // pass.
    CRenderPrimitive& primitive = mBatcher->Add(world, instance.mBatchID[mCurrentPass.mIndex], sortKey);
    FillQueued(primitive, &instance.GetTable(), instance.GetConstantPosition(mCurrentPass.mIndex), &instance.mCache,
               variation, bones, subset, data, mesh);
}

void CRenderTargetBase::CommitSubsets(const CShaderInstance& instance, const uint32_t* ids, const uint32_t* idsEnd,
                                      uint32_t subsets, const GMat3x4<float>* world,
                                      const dtl::TBaseStrideIterator& bones, const char* data, unsigned int sortKey,
                                      const CGeometry* mesh) {
    // Gives the same records as one Commit per id, but looks up the variation, the constants and
    // the batch id once. idsEnd points one past the last id.
    if (ids == idsEnd) return;
    const int32_t pass = mCurrentPass.mIndex;
    if (pass == -1) {
        // Refused, and reported, once per record as Commit would be.
        for (; ids != idsEnd; ++ids) {
            if (*ids < subsets) Commit(instance, *ids, world, bones, data, sortKey, mesh);
        }
        return;
    }
    if (mBatcher == nullptr) return;
    const CVariation* variation = instance.GetVariation(pass);
    if (variation == nullptr) return;
    // Queuing a record changes no instance: its entries hold for every id.
    const ptable* params = &instance.GetTable();
    const uint32_t constants = instance.GetConstantPosition(pass);
    const TBatchID& batch = instance.mBatchID[pass];
    for (; ids != idsEnd; ++ids) {
        const uint32_t subset = *ids;
        // Ids beyond the subset count are passed over without ending the loop: with 3 subsets and
        // ids 0, 3, 2, records for 0 and 2 are queued.
        if (subset >= subsets) continue;
        FillQueued(mBatcher->Add(world, batch, sortKey), params, constants, &instance.mCache, variation, bones, subset,
                   data, mesh);
    }
}

void CRenderTargetBase::EndBlock() {
    // The queue has to be drawn while the block's viewport is still in force. After the pop the
    // draws would land on the level below.
    if (mBatcher != nullptr) mBatcher->Commit();
    // While someone holds the pixel mode it outlives the block, and ReleasePixelMode restores the
    // default when the last hold goes.
    if (mPixelModeHolds == 0) RestoreDefaultPixelMode();
    mViewportStack->PopViewport();
    // A commit past the block is refused rather than drawn in the next one.
    mCurrentPass = galPass();
}

void CRenderTargetBase::ReleasePixelMode() {
    // A surplus release is ignored, so the count cannot go below 0. With two holds, the first
    // release leaves the mode alone and the second restores the default.
    if (mPixelModeHolds == 0) return;
    if (--mPixelModeHolds == 0) RestoreDefaultPixelMode();
}

void CRenderTargetBase::RestoreDefaultPixelMode() {
    const TPixelMode& mode = TPixelMode::Default();
    // Comparing keys avoids setting a state that is already in force.
    if (mode.mKey != mStateManager->GetPixelModeKey()) mStateManager->_SetPixelMode(mode);
}

void CRenderTargetBase::SetGlobalParam(const galGlobal& global, const void* value) {
    // The value arrives untyped, so it must point to an object of the type registered under
    // global.mId. A wrong type cannot be detected here.
    if (global.mIndex == -1 || mRenderManager == nullptr || value == nullptr || CPropDef::mHolder == nullptr) return;
    CPropTable& globals = mRenderManager->GetGlobalTable();
    // An index past the end of the table is ignored rather than used to reach a slot.
    if (!globals.EnsureTable() || uint32_t(global.mIndex) >= globals.GetSize()) return;
    const CPropType* type = CPropDef::mHolder->GetType(global.mId);
    void* slot = globals.GetTable()->get_value(static_cast<uint32_t>(global.mIndex));
    if (type == nullptr || slot == nullptr) return;
    // The entry is marked as modified without comparing the old and the new value, so setting an
    // equal value counts as a change.
    globals.SetModified(static_cast<uint32_t>(global.mIndex), true);
    type->Copy(slot, value);
}

// --- Blit ----------------------------------------------------------------------

bool CRenderTargetBase::Blit(const CShaderInstance& instance, const galPass& pass, const CTextureBase* target,
                             bool clear, const GMat3x4<float>& world2Cam) {
    // A full stack refuses the push: nothing is drawn over the caller's level.
    if (!mViewportStack->PushViewport()) return false;
    // The target goes on the level pushed just above. BeginBlock then adds a second level,
    // EndBlock removes that one and the last pop removes this one, so the caller's targets come
    // back.
    if (target != nullptr) mViewportStack->SetColorTarget(target);
    if (BeginBlock(pass)) {
        if (target != nullptr && clear) Clear(TColor(0, 0, 0, 0), 1.0f, 0, 0xFFFFFFFFu);
        // The quad is made at the first blit and kept for later ones. _CreateBlitGeo goes along as
        // the reload function, so the contents can be built from the static arrays.
        if (!mBlitGeometry && mRenderManager != nullptr) {
            mBlitGeometry = mRenderManager->CreateGeometry(
                "CRenderTargetBase::Blit", TReloadFn(this, &CRenderTargetBase::_CreateBlitGeo), dtl::any(), true);
        }
        // The matrices set here remain in force after the call, so a caller that goes on drawing
        // has to set its own camera again.
        mWorld2Cam = world2Cam;
        mWorld2ViewCurrent = false;
        _eWrld2View();
        const CViewportStackBase::TLevel& level = mViewportStack->Current();
        // An identity projection passes the quad's corners through unchanged. On the display
        // itself the orientation is applied, by the same rule as in StoreCam2View.
        mCam2View = (level.mColorTarget || level.mDepthTarget) ? GMat4x4<float>::Identity()
                                                               : DisplayOrientation() * GMat4x4<float>::Identity();
        mWorld2ViewCurrent = false;
        _eWrld2View();
        CShaderInstance& editable = const_cast<CShaderInstance&>(instance);
        if (editable.mParams.GetSize() > 0) {
            // Parameter 0 is the geometry, because CShader::Init adds that constant first to an
            // emptied table.
            editable.mParams.SetValue<dtl::CRefPtrConst<CGeometry>>(
                0, dtl::CRefPtrConst<CGeometry>(mBlitGeometry.Get()));
            editable.mParams.SetModified(0, true);
        }
        // The update must come between the new geometry and Commit, so that the instance takes the
        // changed parameter into account before it is drawn.
        editable.mDirty = true;
        editable._Update(false);
        // The range covers the quad's two triangles, and no world matrix is passed.
        Commit(instance, GVec2<unsigned int>(0, 2), nullptr);
        EndBlock();
    }
    mViewportStack->PopViewport();
    return true;
}

bool CRenderTargetBase::_CreateBlitGeo(CResource* geometry, const dtl::any&) {
    if (geometry == nullptr) return false;
    // A row gives the semantic, the element type, the first element, the end and the stride in
    // bytes: four positions of 12 bytes make 48. The arrays are static and outlive this call, and
    // the SEM_END row closes the list because no count is passed.
    const Geometry::TComponent components[] = {
        {Geometry::SEM_INDICES, dtl::TypeId<uint16_t>(), BlitIndices(), BlitIndices() + 6, 2},
        {Geometry::SEM_POSITION, dtl::TypeId<GVec3<float>>(), BlitPositions(), BlitPositions() + 4, 12},
        {Geometry::SEM_TEXUV0, dtl::TypeId<GVec2<float>>(), BlitTexCoords(), BlitTexCoords() + 4, 8},
        {Geometry::SEM_COLOR0, dtl::TypeId<GVec4<unsigned char>>(), BlitColors(), BlitColors() + 4, 4},
        {Geometry::SEM_END, nullptr, nullptr, nullptr, 0},
    };
    return static_cast<CGeometry*>(geometry)->Init(Geometry::PRIMITIVE_TRIANGLES, components, Geometry::FORMAT_DEFAULT);
}

}  // namespace gal
}  // namespace vdl
