// The debug drawing object behind gfxGuiDebugObj: immediate-mode lines,
// points, triangles, shapes and text collected per frame in fourteen kind
// lists of vertex batches, and drawn once by the GUI layer's next Render
// (world batches with the camera's matrices, camera-facing text, then screen
// batches in pixels). Main thread only.
//
// A batch holds at most kMaxBatchVertices vertices (16-bit indices); a kind
// that needs more in one frame gets further batches. Colour channels are
// stored as c * 255 truncated and clamped to 0..255.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "dtl/CRefPtr.h"
#include "gal/CGeometry.h"
#include "gal/CShaderInstance.h"
#include "gal/galPass.h"
#include "gfx/CGuiObj.h"
#include "gfx/CGuiTextHandler.h"
#include "gfx/CObjectCache.h"
#include "krt/ptable/CPropTable.h"
#include "numeric/GMat3x4.h"
#include "numeric/GMat4x4.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"
#include "numeric/TQuaternion.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace dtl {
class any;
}
namespace gal {
class CGeometry;
class CRenderManager;
class CResource;
class CShader;
class CShaderInstance;
}  // namespace gal
namespace gfx {

class CGui;
class CScnCam;
class IDebugFont;

class CGuiDebugObj : public CGuiObj {
public:
    static constexpr uint32_t kMaxBatchVertices = 65536;
    static constexpr uint32_t kNoPage = 0xFFFFFFFFu;

    // Kind lists, in list order.
    enum EGeomID : int32_t {
        eScreenTexOpaque = 0,
        eScreenTexTranslucent = 1,
        eWorldTexOpaque = 2,
        eWorldTexTranslucent = 3,
        eProjectedText = 4,
        eFacingText = 5,
        eScreenPoints = 6,
        eScreenLines = 7,
        eScreenOpaque = 8,
        eScreenTranslucent = 9,
        eWorldPoints = 10,
        eWorldLines = 11,
        eWorldOpaque = 12,
        eWorldTranslucent = 13,
        eKindCount = 14,
    };
    // Type word: bits 0-3 vertices per primitive, 4-7 pass (2 screen, 3 world,
    // 4 camera-facing text, 5 projected text), 0x100 opaque, bits 12-15 shader
    // (1 textured, 2 flat).
    using EGeomType = uint32_t;
    enum ESortType : int32_t { eSortNone = 0, eSortBackToFront = 1 };

    struct CBatch {
        CBatch() = default;
        CBatch(int32_t kind, EGeomType type, uint32_t page) : mGeomId(kind), mGeomType(type), mPage(page) {}
        bool IsEmpty() const { return mIndices.empty(); }
        uint32_t VertexCount() const { return static_cast<uint32_t>(mPositions.size()); }
        void Clear();

        int32_t mGeomId = eKindCount;
        EGeomType mGeomType = 0xFFFF;
        std::vector<GVec3<float>> mPositions;
        std::vector<GVec4<unsigned char>> mColours;
        std::vector<uint16_t> mIndices;
        std::vector<GVec2<float>> mUVs;
        dtl::CRefPtr<gal::CGeometry> mGeometry;
        uint32_t mPage = kNoPage;
    };

    // A queued camera-facing or projected text.
    struct TTBPOO {
        std::vector<char> mChars;  // the text and its terminating zero; empty for an empty text
        bool mTerminated = false;
        GVec3<float> mPosition;
        GVec4<float> mColour;
        bool mCentred = false;
        uint32_t mIndexCount = 0;
        float mSize = 1.0f;
        uint32_t Length() const { return uint32_t(mTerminated ? mChars.size() - 1 : mChars.size()); }
    };

    CGuiDebugObj(CGui* gui, const TName& name);
    ~CGuiDebugObj() override;

    bool Render(gal::CRenderTargetBase* target) override;
    bool DrawsInBlocksOnly() const override { return true; }

    // Primitives (world and screen forms).
    void DrawPoint(const GVec3<float>& p, const GVec4<float>& colour);
    void DrawPoint(const GVec2<float>& p, const GVec4<float>& colour);
    void DrawLine(const GVec3<float>& a, const GVec3<float>& b, const GVec4<float>& colour);
    void DrawLine(const GVec2<float>& a, const GVec2<float>& b, const GVec4<float>& colour);
    void DrawTriangle(const GVec3<float>& p1, const GVec3<float>& p2, const GVec3<float>& p3,
                      const GVec4<float>& line, const GVec4<float>& fill);
    void DrawTriangle(const GVec2<float>& p1, const GVec2<float>& p2, const GVec2<float>& p3,
                      const GVec4<float>& line, const GVec4<float>& fill);
    void DrawTriangle(const GVec3<float>& p1, const GVec3<float>& p2, const GVec3<float>& p3,
                      const GVec2<float>& t1, const GVec2<float>& t2, const GVec2<float>& t3,
                      const GVec4<float>& line, const GVec4<float>& fill, uint32_t page);
    void DrawTriangle(const GVec2<float>& p1, const GVec2<float>& p2, const GVec2<float>& p3,
                      const GVec2<float>& t1, const GVec2<float>& t2, const GVec2<float>& t3,
                      const GVec4<float>& line, const GVec4<float>& fill, uint32_t page);
    // Fill first, then line.
    void DrawQuad(const GVec2<float>& corner0, const GVec2<float>& corner1, const GVec4<float>& fill,
                  const GVec4<float>& line);
    void DrawBox2D(const GVec2<float>& corner0, const GVec2<float>& corner1, const GVec4<float>& line,
                   const GVec4<float>& fill);
    void DrawPlane(const GVec2<float>& c0, const GVec2<float>& c1, const GVec2<float>& c2, const GVec2<float>& c3,
                   const GVec2<float>& t0, const GVec2<float>& t1, const GVec2<float>& t2, const GVec2<float>& t3,
                   const GVec4<float>& colour, uint32_t page);
    void DrawPlane(const GMat3x4<float>& m, const GVec3<float>& c0, const GVec3<float>& c1, const GVec3<float>& c2,
                   const GVec3<float>& c3, const GVec2<float>& t0, const GVec2<float>& t1, const GVec2<float>& t2,
                   const GVec2<float>& t3, const GVec4<float>& colour, uint32_t page);
    void DrawPlane(const GMat3x4<float>& m, const GVec3<float>& c0, const GVec3<float>& c1, const GVec3<float>& c2,
                   const GVec3<float>& c3, const GVec4<float>& colour);
    void DrawAxis(const GMat3x4<float>& m, float length);
    void DrawAxis(const GVec3<float>& origin, const numeric::TQuaternion<float>& q, float length);

    // Shapes from the mesh cache.
    void DrawSphere(const GVec3<float>& centre, float radius, int segments, int meridians, const GVec4<float>& line,
                    const GVec4<float>& fill);
    void DrawSphere(const GMat3x4<float>& m, float radius, int segments, int meridians, const GVec4<float>& line,
                    const GVec4<float>& fill);
    void DrawCapsule(const GMat3x4<float>& m, float radius, float height, int segments, int meridians,
                     const GVec4<float>& line, const GVec4<float>& fill);
    void DrawCylinder(const GMat3x4<float>& m, float radiusBottom, float radiusTop, float height, bool capBottom,
                      bool capTop, int segments, int meridians, const GVec4<float>& line, const GVec4<float>& fill);
    void DrawBox(const GMat3x4<float>& m, const GVec3<float>& halfExtent, const GVec4<float>& line,
                 const GVec4<float>& fill);
    void DrawBox(const GMat3x4<float>& m, const GVec3<float>& min, const GVec3<float>& max, const GVec4<float>& line,
                 const GVec4<float>& fill);
    void DrawAABB(const GVec3<float>& min, const GVec3<float>& max, const GVec4<float>& line,
                  const GVec4<float>& fill);
    void DrawGrid(const GVec3<float>& origin, const GVec3<float>& axisA, const GVec3<float>& axisB, float lengthA,
                  float lengthB, int countA, int countB, const GVec4<float>& line, const GVec4<float>& fill);
    // A refused ruler (majorEvery 0, too many ticks) draws nothing.
    void DrawRuler(const GVec2<float>& origin, const GVec2<float>& step, uint32_t majorEvery, uint32_t count,
                   float value, const GVec4<float>& minorColour, const GVec4<float>& majorColour,
                   const GVec4<float>& valueColour);

    // Text.
    void DrawText(const GVec2<float>& p, const char* text, bool centred, const GVec4<float>& colour,
                  const float& size);
    void DrawText(const GVec3<float>& p, const char* text, bool centred, bool facing, const GVec4<float>& colour,
                  const float& size);
    void DrawTextProjected(const GVec3<float>& p, const char* text, bool centred, const GVec4<float>& colour,
                           const float& size);
    unsigned int GetCharWidth() const { return mText.GetCellWidth(); }
    unsigned int GetCharHeight() const { return mText.GetCellHeight(); }

    bool InitText(gal::CRenderManager* manager, CGuiTextHandler::EFont font, const GVec4<float>& strokeColour,
                  CGuiTextHandler::EStroke stroke);
    bool InitText(gal::CRenderManager* manager, const dtl::CRefPtrConst<IDebugFont>& font,
                  const GVec4<float>& strokeColour, CGuiTextHandler::EStroke stroke);

    // Clears the drawn flag and both text queues; batched primitives stay for the next pass.
    void Reset();
    // Non-owning: the caller keeps the camera alive while it is set.
    void SetCamera(CScnCam* camera) { mCamera = camera; }
    CScnCam* GetCamera() const { return mCamera; }

    // Render-time text layout and frame assembly (run by Render); public for tests.
    void _Update(gal::CRenderTargetBase* target);

    bool IsDrawn() const { return mDrawn; }
    const std::vector<CBatch>& GetList(int kind) const { return mLists[kind]; }
    const std::vector<CBatch>& GetRenderList() const { return mRenderList; }
    const std::vector<TTBPOO>& GetProjectedTexts() const { return mProjectedTexts; }
    const std::vector<TTBPOO>& GetBillboardTexts() const { return mBillboardTexts; }
    const CObjectCache& GetCache() const { return mCache; }
    const CGuiTextHandler& GetTextHandler() const { return mText; }
    const gal::CShaderInstance* GetFlatInstance() const;
    const gal::CShaderInstance* GetTexturedInstance() const;
    // The facing transform of queued camera-facing text `index` for the current camera.
    GMat3x4<float> FacingTransform(const TTBPOO& text) const;

    bool _GenerateGeometry(gal::CResource* resource, const dtl::any& argument);

    // One translucent world triangle of the frame and its squared distance to the eye.
    struct TObject {
        int32_t mKind;
        EGeomType mType;
        GVec3<float> mPositions[3];
        GVec4<unsigned char> mColour;
        GVec2<float> mUVs[3];
        uint16_t mPage;
    };
    using TSortEntry = std::pair<TObject, float>;
    // Ascending distance by heap sort (equal distances in no defined order).
    static void HeapSortByDistance(TSortEntry* entries, size_t count);

private:
    struct TShaderSlot {
        dtl::CRefPtrConst<gal::CShader> mShader;
        CPropTable mParams;
        dtl::CRefPtrConst<gal::CShaderInstance> mInstance;
        int mBlend = -1;
        int mTexture = -1;
    };
    CBatch& BatchFor(int kind, uint32_t page, uint32_t vertices);
    // A batch for list, from the spare storage when there is one.
    void NewBatch(std::vector<CBatch>& list, int32_t kind, EGeomType type, uint32_t page);
    // Empties the list's batches into the spare storage.
    void Recycle(std::vector<CBatch>& list);
    uint32_t AppendVertices(CBatch& batch, const GVec3<float>* points, uint32_t count,
                            const GVec4<unsigned char>& colour);
    void AddFlat(int kind, const GVec3<float>* points, uint32_t count, const GVec4<float>& colour);
    void AddTextured(int kind, uint32_t page, const GVec3<float>* points, const GVec2<float>* uvs, uint32_t count,
                     const GVec4<float>& colour);
    void AddCachedMesh(const CObjectCache::TInstance& mesh, const GMat3x4<float>& m, const GVec4<float>& line,
                       const GVec4<float>& fill);
    GVec2<float> ConvertScreen(const GVec2<float>& p) const;
    GVec2<float> ScreenCell() const;
    void GlyphUVs(uint8_t code, GVec2<float> (&uv)[4]) const;

    void LayoutProjected(gal::CRenderTargetBase* target);
    void LayoutFacing();
    void GenerateFrame(gal::CRenderTargetBase* target);
    void Full3DSort(const GVec3<float>& eye);
    void Full2DSort();
    void BuildGeometry(uint32_t index, gal::CRenderManager* manager);
    bool DrawBatch(gal::CRenderTargetBase* target, uint32_t index, bool textured, const GMat3x4<float>* world,
                   const GVec2<unsigned int>& range);
    void SelectTexture(uint32_t page);

    int32_t mOrientation;
    bool mDrawn;
    CScnCam* mCamera;
    CObjectCache mCache;
    TShaderSlot mShaders[2];  // flat, textured
    CGuiTextHandler mText;
    ESortType mSortType;
    std::vector<CBatch> mRenderList;
    std::vector<CBatch> mLists[eKindCount];
    std::vector<CBatch> mSpareBatches;  // emptied batches whose vectors keep their capacity
    std::vector<TTBPOO> mProjectedTexts;
    std::vector<TTBPOO> mBillboardTexts;
    // Geometries reused frame after frame: render-list batch i draws mGeometries[i].
    std::vector<dtl::CRefPtr<gal::CGeometry>> mGeometries;
    // The instance each geometry was last drawn with (flat, textured), kept so
    // that it is found again next frame instead of being rebuilt.
    std::vector<dtl::CRefPtrConst<gal::CShaderInstance>> mBatchInstances[2];
    struct TFacingRange {
        uint32_t mText, mBatch, mFirst, mEnd;  // index ranges in batch mBatch of list 5
    };
    std::vector<TFacingRange> mFacingRanges;
    std::vector<uint32_t> mFacingBatches;  // list-5 position of each camera-facing batch of the render list
    std::vector<TSortEntry> mSortEntries;  // kept between frames for its storage
    std::vector<bool> mDrawnBatches;
    galPass mPass;
    CGui* mGui;
};

// Colour channel to byte: c * 255 truncated, clamped to 0..255 (NaN: 0).
inline unsigned char DebugColourByte(float channel) {
    const float scaled = channel * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<unsigned char>(scaled);
}

}  // namespace gfx
}  // namespace vdl
