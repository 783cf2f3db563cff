#include "gfx/CGuiSpriteBatchObj.h"

#include <algorithm>
#include <cstring>

#include "ScreenPixels.h"
#include "dtl/any.h"
#include "gal/CGeometry.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gal/CShader.h"
#include "gal/CShaderInstance.h"
#include "gal/galGID.h"
#include "gfx/CAPI.h"
#include "gfx/CGui.h"
#include "gfx/gfxGuiSpriteBatchObj.h"
#include "krt/dbg/Notify.h"
#include "krt/stats/CStatAddHold.h"
#include "krt/stats/Stats.h"
#include "numeric/GMat3x4.h"
#include "numeric/GMat4x4.h"
#include "sal/display/CDisplayBase.h"
#include "sal/display/ReferenceResolution.h"

namespace vdl {
namespace gfx {

namespace {

const CGuiObj::TName kSpriteBatchGeometry("CGuiSpriteBatchObj");

gal::CRenderManager* BatchRenderManager(CGui* gui) {
    if (gui == nullptr || gui->GetAPI() == nullptr || gui->GetAPI()->GetRenderAPI() == nullptr) return nullptr;
    return gui->GetAPI()->GetRenderAPI()->GetRenderManager();
}

// Ids of "SpriteBatchObjs", "SpriteBatches" and "SpriteBatchPolyCount" in
// "gfx_Draw", made by the first batch that renders, not by a hold: a layer
// without batches creates no statistics.
struct TBatchStatIds {
    const uint32_t* operator()() const {
        static const uint32_t sIds[3] = {krt::Stats_FindOrCreate<int>("gfx_Draw", "SpriteBatchObjs"),
                                         krt::Stats_FindOrCreate<int>("gfx_Draw", "SpriteBatches"),
                                         krt::Stats_FindOrCreate<int>("gfx_Draw", "SpriteBatchPolyCount")};
        return sIds;
    }
};

krt::CStatAddHold<3> gBatchStats;

// The same bits (NaN too).
bool SameBits(const GVec2<float>& a, const GVec2<float>& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

CGuiSpriteBatchObj::CGuiSpriteBatchObj(CGui* gui, const TName& name)
    : CGuiObj(name), mUseDisplayResolution(false), mBlendMode(0), mModulate(false) {
    gal::CRenderManager* manager = BatchRenderManager(gui);
    if (manager != nullptr) mShader = manager->GetShader(gal::gid_GuiShader);
    // Non-null arrays from the start, so the empty components keep their kinds.
    mVertices.reserve(8);
    mIndices.reserve(8);
    mSprites.Init(4096, "CGuiSpriteBatchObj::Sprites", 0);
    if (manager != nullptr) {
        mGeometry = manager->CreateGeometry(
            kSpriteBatchGeometry, gal::TReloadFn(this, &CGuiSpriteBatchObj::_CreateGeometry), dtl::any(this), true);
    }
}

CGuiSpriteBatchObj::~CGuiSpriteBatchObj() {
    // Draw-list entries return their sprites to the free list; every sprite
    // is then free, since each handle holds the batch.
    mDrawList.clear();
    for (CGuiSprite* sprite : mFreeSprites) {
        sprite->~CGuiSprite();
        mSprites.Free(sprite);
    }
    mFreeSprites.clear();
    mSprites.End();
    mShader.Reset();
    mGeometry.Reset();
    mPass = galPass();
}

bool CGuiSpriteBatchObj::_CreateGeometry(gal::CResource* resource, const dtl::any&) {
    if (mGeometry.Get() != nullptr && mGeometry.Get() != resource) return false;
    // A reloaded geometry has a new info, possibly at the address of the old.
    mDescribed = TDescribed();
    auto* geometry = static_cast<gal::CGeometry*>(resource);
    const auto* v = mVertices.data();
    const auto* vEnd = v + mVertices.size();
    const char* base = reinterpret_cast<const char*>(v);
    const char* end = reinterpret_cast<const char*>(vEnd);
    const gal::Geometry::TComponent list[] = {
        {gal::Geometry::SEM_INDICES, dtl::TypeId<uint16_t>(), mIndices.data(), mIndices.data() + mIndices.size(), 2},
        {gal::Geometry::SEM_POSITION, dtl::TypeId<GVec3<float>>(), base, end, 24},
        {gal::Geometry::SEM_TEXUV0, dtl::TypeId<GVec2<float>>(), base + 12, end + 12, 24},
        {gal::Geometry::SEM_COLOR0, dtl::TypeId<GVec4<unsigned char>>(), base + 20, end + 20, 24},
        {gal::Geometry::SEM_END, nullptr, nullptr, nullptr, 0},
    };
    return geometry->Init(gal::Geometry::PRIMITIVE_TRIANGLES, list, gal::Geometry::FORMAT_FLOAT);
}

CGuiSpriteBatchObj::TDescribed CGuiSpriteBatchObj::Describing() const {
    TDescribed now;
    now.mInfo = mGeometry.Get() != nullptr ? mGeometry->mInfo.Get() : nullptr;
    now.mVertices = mVertices.data();
    now.mVertexCount = mVertices.size();
    now.mIndices = mIndices.data();
    now.mIndexCount = mIndices.size();
    return now;
}

void CGuiSpriteBatchObj::UpdateComponents() {
    if (mGeometry.Get() == nullptr || mGeometry->mInfo.Get() == nullptr) return;
    mDescribed = Describing();
    const char* base = reinterpret_cast<const char*>(mVertices.data());
    const char* end = reinterpret_cast<const char*>(mVertices.data() + mVertices.size());
    const gal::Geometry::TComponent list[] = {
        {gal::Geometry::SEM_INDICES, dtl::TypeId<uint16_t>(), mIndices.data(), mIndices.data() + mIndices.size(), 2},
        {gal::Geometry::SEM_POSITION, dtl::TypeId<GVec3<float>>(), base, end, 24},
        {gal::Geometry::SEM_TEXUV0, dtl::TypeId<GVec2<float>>(), base + 12, end + 12, 24},
        {gal::Geometry::SEM_COLOR0, dtl::TypeId<GVec4<unsigned char>>(), base + 20, end + 20, 24},
        {gal::Geometry::SEM_END, nullptr, nullptr, nullptr, 0},
    };
    mGeometry->mInfo->UpdateComponents(list);
}

CGuiSprite* CGuiSpriteBatchObj::CreateSprite() {
    if (!mFreeSprites.empty()) {
        CGuiSprite* sprite = mFreeSprites.back();
        mFreeSprites.pop_back();
        return sprite;
    }
    if (mGeometry.Get() == nullptr || mShader.Get() == nullptr) return nullptr;
    const uint32_t first = static_cast<uint32_t>(mVertices.size());
    if (first / 4 >= kMaxSprites) {
        VDL_NOTIFY(krt::dbg::LIB_GFX, "CGuiSpriteBatchObj: a batch makes at most %u sprites (16-bit indices)",
                   unsigned(kMaxSprites));
        return nullptr;
    }
    const dtl::CRefPtrConst<gal::CShaderInstance> instance = mShader->GetInstance(CPropTableConst());
    if (instance.Get() == nullptr) return nullptr;
    void* memory = mSprites.Alloc();
    if (memory == nullptr) return nullptr;
    auto* sprite = new (memory) CGuiSprite();
    mVertices.resize(first + 4);
    sprite->Init(this, mGeometry, instance, first);
    UpdateComponents();
    return sprite;
}

void CGuiSpriteBatchObj::FreeSprite(CGuiSprite* sprite) { mFreeSprites.push_back(sprite); }

dtl::CRefPtrConst<gal::CShaderInstance> CGuiSpriteBatchObj::InstanceFor(const CGuiSprite::TInstanceKey& key,
                                                                        const CPropTableConst& params) {
    for (const auto& entry : mInstanceCache) {
        if (entry.first == key) return entry.second;
    }
    if (mShader.Get() == nullptr) return dtl::CRefPtrConst<gal::CShaderInstance>();
    const dtl::CRefPtrConst<gal::CShaderInstance> instance = mShader->GetInstance(params);
    // A handful of looks a frame; the oldest goes first.
    constexpr size_t kCached = 32;
    if (mInstanceCache.size() >= kCached) mInstanceCache.erase(mInstanceCache.begin());
    mInstanceCache.emplace_back(key, instance);
    return instance;
}

void CGuiSpriteBatchObj::Add(CGuiSprite* sprite, bool filter) {
    if (sprite == nullptr) return;
    mDrawList.emplace_back(sprite);
    sprite->SetMode(mBlendMode, mModulate, filter);
    const uint16_t f = static_cast<uint16_t>(sprite->GetFirstVertex());
    // Appended one by one, within the room the list keeps from frame to
    // frame: a resize would clear the six first and call out of line, and a
    // six-index array on the stack copied as wider words would stall on its
    // narrow stores.
    if (mIndices.capacity() < mIndices.size() + 6) mIndices.reserve(2 * mIndices.size() + 6);
    mIndices.push_back(uint16_t(f + 2));
    mIndices.push_back(uint16_t(f + 1));
    mIndices.push_back(f);
    mIndices.push_back(f);
    mIndices.push_back(uint16_t(f + 3));
    mIndices.push_back(uint16_t(f + 2));
}

bool CGuiSpriteBatchObj::AddSprite(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float angle,
                                   const GVec4<float>& color, const GVec2<float>& size, bool untextured, bool filter) {
    CGuiSprite* sprite = CreateSprite();
    if (sprite == nullptr) return false;
    if (!sprite->Set(position, desc, color, size, angle)) {
        // Nothing holds it: back to the free list, where a dropped handle puts it.
        FreeSprite(sprite);
        return false;
    }
    if (untextured) sprite->SetUntextured(true);
    Add(sprite, filter);
    return true;
}

void CGuiSpriteBatchObj::SetMode(uint32_t blendMode, bool modulate) {
    mBlendMode = blendMode;
    mModulate = modulate;
}

void CGuiSpriteBatchObj::Clear() {
    // Last first, so that the free list hands the sprites out again in this
    // frame's order: a frame like this one finds each sprite's shader
    // instance as it left it. A sprite only the list holds goes to the free
    // list here, as its DeleteMe would put it, without the call out of line.
    // Any other sprite is only released, never freed, by the list's clear.
    const size_t drawn = mDrawList.size();
    if (mFreeSprites.capacity() < mFreeSprites.size() + drawn) mFreeSprites.reserve(mFreeSprites.size() + drawn);
    for (size_t at = drawn; at-- > 0;) {
        CGuiSprite* sprite = mDrawList[at].Get();
        if (sprite != nullptr && sprite->GetBatch() == this && sprite->GiveUpLastReference()) {
            mDrawList[at].Detach();
            mFreeSprites.push_back(sprite);
        }
    }
    mDrawList.clear();
    mInstanceCache.clear();
    mIndices.clear();
    mBlendMode = 0;
    mModulate = false;
}

// The draw block a run of batches shares: opened by the first batch that
// draws, ended when a batch of another pass comes or the run ends. The
// camera matrices are set for the first batch and again only for a batch
// of another pixel size: nothing else in the block moves them.
class CGuiSpriteBatchObj::CRun {
public:
    explicit CRun(gal::CRenderTargetBase* target) : mTarget(target) {}
    ~CRun() { Close(); }

    bool Draw(CGuiSpriteBatchObj& batch) {
        if (batch.mDrawList.empty()) return true;
        if (batch.mGeometry.Get() == nullptr || batch.mGeometry->GetInfo() == nullptr) return false;
        if (mTarget == nullptr) return false;
        if (batch.mPass.mIndex == -1) {
            gal::CRenderAPI* api = mTarget->GetRenderAPI();
            gal::CRenderManager* manager = api != nullptr ? api->GetRenderManager() : nullptr;
            if (manager != nullptr) batch.mPass = manager->FindPass(gal::gid_DiffuseOpaque);
            if (batch.mPass.mIndex == -1) return false;
        }
        if (mOpen && batch.mPass.mIndex != mPass) Close();
        if (!mOpen) {
            if (!mTarget->BeginBlock(batch.mPass)) return false;
            mOpen = true;
            mPass = batch.mPass.mIndex;
            // A refused push (the stack is full) leaves the caller's level to pop.
            mPushed = mTarget->PushViewport();
            mCameraSet = false;
        }
        const GVec2<float> size = batch.PixelSize(*mTarget);
        if (!mCameraSet || !SameBits(size, mSize)) {
            mTarget->SetCameraMatrices(GMat3x4<float>::Identity(), PixelsToClip(size.x, size.y));
            mSize = size;
            mCameraSet = true;
        }
        batch.DrawInBlock(*mTarget);
        return true;
    }

    void Close() {
        if (!mOpen) return;
        mTarget->EndBlock();
        if (mPushed) mTarget->PopViewport();
        mOpen = false;
        mPushed = false;
    }

private:
    gal::CRenderTargetBase* mTarget;
    int32_t mPass = -1;
    bool mOpen = false;
    bool mPushed = false;
    bool mCameraSet = false;
    GVec2<float> mSize;
};

GVec2<float> CGuiSpriteBatchObj::PixelSize(gal::CRenderTargetBase& target) const {
    if (mUseDisplayResolution) return DisplayOrViewportSize(target);
    if (sal::ReferenceResolution::mEnabled) {
        return GVec2<float>(static_cast<float>(sal::ReferenceResolution::mReferenceWidth),
                            static_cast<float>(sal::ReferenceResolution::mReferenceHeight));
    }
    return GVec2<float>(static_cast<float>(static_cast<int>(sal::ReferenceResolution::GetDisplayWidth())),
                        static_cast<float>(static_cast<int>(sal::ReferenceResolution::GetDisplayHeight())));
}

void CGuiSpriteBatchObj::DrawInBlock(gal::CRenderTargetBase& target) {
    // The sprites write their vertices in place: only moved or resized arrays
    // need the components pointed at them again.
    if (!(Describing() == mDescribed)) UpdateComponents();
    const uint32_t passBit = mPass.mIndex >= 0 && mPass.mIndex < 32 ? (1u << mPass.mIndex) : 0u;
    uint32_t primitive = 0;
    int runs = 0;
    for (size_t i = 0; i < mDrawList.size();) {
        const gal::CShaderInstance* instance = mDrawList[i]->GetInstance();
        size_t j = i + 1;
        while (j < mDrawList.size() && mDrawList[j]->GetInstance() == instance) ++j;
        const uint32_t count = static_cast<uint32_t>(j - i);
        if (instance != nullptr && (instance->mPassMask & passBit) != 0) {
            target.Commit(*instance, GVec2<unsigned int>(primitive, primitive + 2 * count), nullptr);
        }
        ++runs;
        primitive += 2 * count;
        i = j;
    }
    const int amounts[3] = {1, runs, static_cast<int>(primitive)};
    gBatchStats.Add(TBatchStatIds(), amounts);
}

bool CGuiSpriteBatchObj::Render(gal::CRenderTargetBase* target) {
    CRun run(target);
    return run.Draw(*this);
}

bool CGuiSpriteBatchObj::RenderRun(const dtl::CRefPtr<CGuiObj>* begin, const dtl::CRefPtr<CGuiObj>* end,
                                   gal::CRenderTargetBase* target) {
    CRun run(target);
    bool all = true;
    for (const dtl::CRefPtr<CGuiObj>* at = begin; at != end; ++at) {
        CGuiObj* object = at->Get();
        if (!object->IsEnabled()) continue;
        if (!run.Draw(*object->AsSpriteBatch())) all = false;
    }
    return all;
}

void CGuiSpriteBatchObj::HoldStats() { gBatchStats.Hold(); }

void CGuiSpriteBatchObj::ReleaseStats() { gBatchStats.Release(TBatchStatIds()); }

}  // namespace gfx
}  // namespace vdl
