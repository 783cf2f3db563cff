// Sprite batches: 2D textured quads drawn by a GUI layer with the built-in
// "GuiShader", in reference pixels (origin top-left, y downwards). The batch
// owns one dynamic mesh, a paged pool of sprites and the draw list; sprites
// write their four vertices into the batch's vertex list only when a setting
// changes. Indices are 16-bit, so a batch makes at most kMaxSprites sprites.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dtl/CRefPtr.h"
#include "dtl/objectPool.h"
#include "gal/galHandles.h"
#include "gal/galPass.h"
#include "gfx/CGuiObj.h"
#include "krt/ptable/CPropTable.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"
#include "sal/display/GVec2.h"

namespace vdl {
class gfxGuiSpriteDesc;
namespace dtl {
class any;
}
namespace gal {
class CGeometry;
class CGeometryInfo;
class CResource;
class CShader;
class CShaderInstance;
}  // namespace gal
namespace gfx {

class CGui;
class CGuiSpriteBatchObj;

class CGuiSprite : public dtl::CRefCount {
public:
    // What a sprite's shader instance depends on besides the batch's mesh.
    struct TInstanceKey {
        const void* mTexture = nullptr;
        uint32_t mBlend = 0;
        bool mModulate = false;
        bool mFastPath = false;
        bool mFilter = false;
        bool mUntextured = false;
        // The key's fields equal to these values.
        bool Matches(const void* texture, uint32_t blend, bool modulate, bool fastPath, bool filter,
                     bool untextured) const {
            return mTexture == texture && mBlend == blend && mModulate == modulate && mFastPath == fastPath &&
                   mFilter == filter && mUntextured == untextured;
        }
        bool operator==(const TInstanceKey& o) const {
            return Matches(o.mTexture, o.mBlend, o.mModulate, o.mFastPath, o.mFilter, o.mUntextured);
        }
    };

    // Interleaved vertex handed to the graphics layer: 24 bytes.
    struct TVertex {
        GVec3<float> mPosition;
        GVec2<float> mUV;
        uint8_t mColor[4];  // R, G, B, A

        TVertex();
        TVertex(const GVec3<float>& position, const GVec2<float>& uv, const GVec4<float>& color);
    };

    CGuiSprite();
    ~CGuiSprite() override;
    // Hands the sprite back to its batch's free list instead of deleting it.
    void DeleteMe() override;
    // For the batch's Clear: true, and no reference left, when the one being
    // given up was the last (no DeleteMe runs: the batch frees the sprite
    // itself); false, changing nothing, while another holds the sprite.
    bool GiveUpLastReference() {
        if (mRefCount != 1) return false;
        mRefCount = 0;
        return true;
    }

    // Run once by the batch that makes the sprite.
    void Init(CGuiSpriteBatchObj* batch, const dtl::CRefPtr<gal::CGeometry>& geometry,
              const dtl::CRefPtrConst<gal::CShaderInstance>& instance, uint32_t firstVertex);
    void SetMode(uint32_t blendMode, bool modulate, bool filter);
    // Drawn in its colour alone, its texture not sampled (a flat rect); each
    // Set draws it textured again.
    void SetUntextured(bool untextured);
    bool IsUntextured() const { return mUntextured; }
    // False, changing nothing, for a description without a texture.
    bool Set(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, const GVec4<float>& color,
             const GVec2<float>& size, float angle);
    // Unrotated and cut to the clip rectangle (x0, y0, x1, y1); false, changing
    // nothing, also when nothing of it lies inside.
    bool Set(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, const GVec4<float>& color,
             const GVec2<float>& size, const GVec4<float>& clip);
    void SetPosition(const GVec2<float>& position);
    void SetSize(const GVec2<float>& size);
    void SetCenter(const GVec2<float>& center);
    const GVec2<float>& GetCenter() const { return mCenter; }
    void SetAngle(float angle);
    void SetColor(const GVec4<float>& color);
    void SetFlippingFlags(bool first, bool second);
    void SetSpriteDesc(const gfxGuiSpriteDesc& desc);

    // What the last Set or SetSpriteDesc gave: for readers of a batch's draw list.
    const GVec2<float>& GetPosition() const { return mPosition; }
    const GVec2<float>& GetSize() const { return mSize; }
    const GVec2<float>& GetSizeFactor() const { return mSizeFactor; }
    float GetAngle() const { return mAngle; }
    const GVec4<float>& GetColor() const { return mColor; }
    GVec4<float> GetTexRect() const { return GVec4<float>(mU0, mV0, mU1, mV1); }
    const void* GetTextureObject() const { return mTextureObject; }

    const gal::CShaderInstance* GetInstance() const { return mInstance.Get(); }
    uint32_t GetFirstVertex() const { return mFirstVertex; }
    CGuiSpriteBatchObj* GetBatch() const { return mBatch; }
    const CPropTable& GetParams() const { return mParams; }

    void __UpdateVertexPositions();
    void __UpdateVertexUVs();
    void __UpdateVertexColors();
    void __UpdateShaderInstance();

    // Parameter indices in the GUI shader's table; -1 until the first Init.
    static int mBlend_c;
    static int mModulate_c;
    static int mFastPath_c;
    static int mFilter_c;
    static int mUntextured_c;
    static int mTexture_c;

private:
    TVertex* Vertices() const;

    GVec2<float> mPosition;
    GVec2<float> mSize;
    GVec2<float> mCenter;
    GVec4<float> mColor;
    float mAngle;
    // cos and sin of the angle whose bits are mTrigAngleBits (those of 0 at
    // first): a sprite set again at the same angle keeps them.
    uint32_t mTrigAngleBits = 0;
    float mTrigCos = 1.0f;
    float mTrigSin = 0.0f;
    GVec2<float> mSizeFactor;
    bool mFlip0;
    bool mFlip1;
    float mU0, mV0, mU1, mV1;
    bool mModulate;
    const void* mTextureObject = nullptr;
    // The blend and filter values in mParams, and the key of mInstance.
    uint32_t mBlendValue = 0;
    bool mFilterValue = false;
    bool mUntextured = false;
    TInstanceKey mInstanceKey;
    bool mInstanceKeyValid = false;
    // The vertices hold what the members say (a Set since the last Init).
    bool mVerticesWritten = false;
    CPropTable mParams;
    dtl::CRefPtr<gal::CGeometry> mGeometry;
    CGuiSpriteBatchObj* mBatch;
    dtl::CRefPtrConst<gal::CShaderInstance> mInstance;
    uint32_t mFirstVertex;
};

class CGuiSpriteBatchObj final : public CGuiObj {
public:
    // 16-bit indices address 65,536 vertices: four per sprite.
    static constexpr uint32_t kMaxSprites = 16384;

    CGuiSpriteBatchObj(CGui* gui, const TName& name);
    ~CGuiSpriteBatchObj() override;

    bool Render(gal::CRenderTargetBase* target) override;
    bool DrawsInBlocksOnly() const override { return true; }
    CGuiSpriteBatchObj* AsSpriteBatch() override { return this; }
    // Renders the enabled batches among [begin, end) in their order, as
    // Render would one by one, in one draw block while their pass stays
    // the same; false when one of them fails. Every object of the range is
    // a sprite batch (AsSpriteBatch), disabled ones included.
    static bool RenderRun(const dtl::CRefPtr<CGuiObj>* begin, const dtl::CRefPtr<CGuiObj>* end,
                          gal::CRenderTargetBase* target);
    // Render adds to the statistics "gfx_Draw"/"SpriteBatchObjs", "SpriteBatches"
    // and "SpriteBatchPolyCount". Between HoldStats() and the matching
    // ReleaseStats() (nested pairs allowed) the amounts are summed and reach
    // the statistics at the outermost release; nothing reads them in between.
    static void HoldStats();
    static void ReleaseStats();

    // Null, with a report, once the batch has made kMaxSprites sprites and
    // none is free; null also without a geometry or shader.
    CGuiSprite* CreateSprite();
    // Appends the sprite (null: nothing) with the batch's mode and the filter.
    void Add(CGuiSprite* sprite, bool filter);
    // CreateSprite, Set, SetUntextured when asked and Add in one, with no
    // handle made and dropped: false, adding nothing, when no sprite is had
    // or the description has no texture.
    bool AddSprite(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float angle, const GVec4<float>& color,
                   const GVec2<float>& size, bool untextured, bool filter);
    void SetMode(uint32_t blendMode, bool modulate);
    void Clear();
    void SetUseDisplayResolution(bool use) { mUseDisplayResolution = use; }
    // Called by a sprite's DeleteMe only.
    void FreeSprite(CGuiSprite* sprite);
    // The shader instance of the parameters, shared by the sprites of one
    // frame that draw alike (the cache empties with Clear).
    dtl::CRefPtrConst<gal::CShaderInstance> InstanceFor(const CGuiSprite::TInstanceKey& key,
                                                         const CPropTableConst& params);
    bool _CreateGeometry(gal::CResource* resource, const dtl::any& argument);

    CGuiSprite::TVertex* VertexData() { return mVertices.data(); }
    const std::vector<CGuiSprite::TVertex>& GetVertices() const { return mVertices; }
    const std::vector<uint16_t>& GetIndices() const { return mIndices; }
    const gal::CGeometry* GetGeometry() const { return mGeometry.Get(); }
    uint32_t GetDrawCount() const { return static_cast<uint32_t>(mDrawList.size()); }
    // The sprites added since the last Clear, in drawing order.
    const std::vector<dtl::CRefPtr<CGuiSprite>>& GetDrawList() const { return mDrawList; }

private:
    class CRun;
    // The arrays the geometry's components were last pointed at.
    struct TDescribed {
        const gal::CGeometryInfo* mInfo = nullptr;
        const void* mVertices = nullptr;
        size_t mVertexCount = 0;
        const void* mIndices = nullptr;
        size_t mIndexCount = 0;
        bool operator==(const TDescribed& other) const {
            return mInfo == other.mInfo && mVertices == other.mVertices && mVertexCount == other.mVertexCount &&
                   mIndices == other.mIndices && mIndexCount == other.mIndexCount;
        }
    };
    TDescribed Describing() const;
    void UpdateComponents();
    // The size in pixels the batch's positions are in.
    GVec2<float> PixelSize(gal::CRenderTargetBase& target) const;
    // The draw list's commits, inside a block of the batch's pass with the
    // camera matrices of PixelSize set.
    void DrawInBlock(gal::CRenderTargetBase& target);

    bool mUseDisplayResolution;
    galPass mPass;
    dtl::CRefPtr<gal::CGeometry> mGeometry;
    dtl::CRefPtrConst<gal::CShader> mShader;
    uint32_t mBlendMode;
    bool mModulate;
    std::vector<CGuiSprite::TVertex> mVertices;
    std::vector<uint16_t> mIndices;
    // What UpdateComponents last described; Render describes again only when
    // the arrays moved or resized, or the geometry has another info.
    TDescribed mDescribed;
    std::vector<dtl::CRefPtr<CGuiSprite>> mDrawList;
    std::vector<CGuiSprite*> mFreeSprites;
    std::vector<std::pair<CGuiSprite::TInstanceKey, dtl::CRefPtrConst<gal::CShaderInstance>>> mInstanceCache;
    dtl::objectPool<CGuiSprite> mSprites;
};

}  // namespace gfx
}  // namespace vdl
