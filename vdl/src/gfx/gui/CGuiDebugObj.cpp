/*
 * Collects debug points, lines, triangles, cached shapes and text into vertex batches sorted by
 * kind, then draws them together. The Draw calls append to mLists or queue text. Render lays out
 * the queued text, moves the batches into mRenderList in draw order, builds a geometry for each
 * and commits world batches, camera-facing text and screen batches in that order. Batch storage
 * circulates through mSpareBatches. A Render uses up the batches, while queued texts stay until
 * Reset. Drawing needs a camera, and glyphs need an initialised mText.
 */
#include "gfx/CGuiDebugObj.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ScreenPixels.h"
#include "dtl/any.h"
#include "gal/CGeometry.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gal/CShader.h"
#include "gal/CShaderInstance.h"
#include "gal/CTextureBase.h"
#include "gal/galGID.h"
#include "gfx/CAPI.h"
#include "gfx/CGui.h"
#include "gfx/CScnCam.h"
#include "gfx/IDebugFont.h"
#include "sal/display/CDisplayBase.h"

namespace vdl {
namespace gfx {

namespace {

using TGeometryRef = dtl::CRefPtrConst<gal::CGeometry>;
using TTextureRef = dtl::CRefPtrConst<gal::CTextureBase>;
using TColourBytes = GVec4<unsigned char>;

const CGuiObj::TName kGeometryName("CGuiDebugObj::_GenerateGeometry");
// Textured lists hold one batch per page; pages beyond this are refused.
constexpr uint32_t kMaxPages = 256;

// Indexed by kind, so the order must follow the kind enumeration. The low four bits give the
// vertices per primitive, the next four the pass Render sorts by (3 world, 4 camera-facing text,
// the rest screen), and a top digit of 1 marks a textured batch.
const uint32_t kTypeWords[CGuiDebugObj::eKindCount] = {0x1123, 0x1023, 0x1133, 0x1033, 0x1153, 0x1143, 0x2121,
                                                       0x2122, 0x2123, 0x2023, 0x2131, 0x2132, 0x2133, 0x2033};

// Zero, negative and NaN alpha all count as invisible, which is how callers switch off a fill or
// an outline.
bool Visible(const GVec4<float>& colour) { return colour.w > 0.0f; }
// Exact comparison: an alpha of 0.999 goes to the translucent lists, where Full3DSort looks again
// at the alpha byte.
bool Opaque(const GVec4<float>& colour) { return colour.w == 1.0f; }
// The first six kinds carry texture coordinates and keep separate batches per font page; a new
// kind must be placed on the right side of this bound.
bool TexturedKind(int kind) { return kind >= 0 && kind <= 5; }
uint32_t PerPrimitive(uint32_t type) { return type & 0xF; }
// For example 0x1143 gives 4, the camera-facing text pass, and 0x2131 gives 3, the world pass.
uint32_t PassOf(uint32_t type) { return (type >> 4) & 0xF; }

TColourBytes Bytes(const GVec4<float>& c) {
    return TColourBytes(DebugColourByte(c.x), DebugColourByte(c.y), DebugColourByte(c.z), DebugColourByte(c.w));
}

// Walks from the GUI to its render manager and gives null as soon as a link is null, so the object
// can be made without a GUI.
gal::CRenderManager* ManagerOf(CGui* gui) {
    if (gui == nullptr || gui->GetAPI() == nullptr || gui->GetAPI()->GetRenderAPI() == nullptr) return nullptr;
    return gui->GetAPI()->GetRenderAPI()->GetRenderManager();
}

// Expects a unit quaternion, as nothing is normalised here. A quarter turn about z (z = w =
// 0.7071) gives m(0,0) = 0 and m(1,0) = 1, so the x axis lands on y. The origin goes into the
// fourth column.
GMat3x4<float> QuaternionMatrix(const GVec3<float>& o, const numeric::TQuaternion<float>& q) {
    GMat3x4<float> m;
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    m(0, 0) = 1 - 2 * (y * y + z * z);
    m(0, 1) = 2 * (x * y - z * w);
    m(0, 2) = 2 * (x * z + y * w);
    m(1, 0) = 2 * (x * y + z * w);
    m(1, 1) = 1 - 2 * (x * x + z * z);
    m(1, 2) = 2 * (y * z - x * w);
    m(2, 0) = 2 * (x * z - y * w);
    m(2, 1) = 2 * (y * z + x * w);
    m(2, 2) = 1 - 2 * (x * x + y * y);
    m(0, 3) = o.x;
    m(1, 3) = o.y;
    m(2, 3) = o.z;
    return m;
}

// Columns 0 to 2 are the transformed axes and column 3 is the translation.
GVec3<float> Column(const GMat3x4<float>& m, unsigned int c) { return GVec3<float>(m(0, c), m(1, c), m(2, c)); }

}  // namespace

// Clearing the vectors keeps their capacity, which is the point of recycling batches. Kind, type
// and page stay as they were, so NewBatch has to overwrite them.
void CGuiDebugObj::CBatch::Clear() {
    mGeometry.Reset();
    mPositions.clear();
    mColours.clear();
    mIndices.clear();
    mUVs.clear();
}

CGuiDebugObj::CGuiDebugObj(CGui* gui, const TName& name)
    : CGuiObj(name), mOrientation(0), mDrawn(false), mCamera(nullptr), mSortType(eSortBackToFront), mGui(gui) {
    // Without a render manager both shader slots stay empty; primitives can still be collected,
    // but DrawBatch then returns false for them.
    if (gal::CRenderManager* manager = ManagerOf(gui)) {
        // The order is fixed: slot 0 is the flat shader and slot 1 the textured one, and the
        // instance getters, SelectTexture and DrawBatch index the slots by these numbers.
        const gal::TGID* names[2] = {&gal::gid_Flat, &gal::gid_GuiShader};
        for (int i = 0; i < 2; ++i) {
            TShaderSlot& slot = mShaders[i];
            slot.mShader = manager->GetShader(*names[i]);
            if (slot.mShader.Get() == nullptr) continue;
            // Later values for blend mode, texture and geometry are set on this clone, from which
            // DrawBatch asks the shader for an instance.
            slot.mParams = slot.mShader->GetParams().Clone();
            // A search result at or past the table size means the parameter is missing and becomes
            // -1, which the users of mBlend and mTexture test for.
            const auto find = [&slot](const gal::TGID& id, const CPropType* type) {
                const uint32_t index = slot.mParams.Find(id, type);
                return index < slot.mParams.GetSize() ? static_cast<int>(index) : -1;
            };
            slot.mBlend = find(gal::gid_BlendMode, CPropTypeBuilder<unsigned int>::Type());
            slot.mTexture = find(gal::gid_Texture, CPropTypeBuilder<TTextureRef>::Type());
            if (slot.mBlend >= 0) slot.mParams.SetValue<unsigned int>(uint32_t(slot.mBlend), 1u);
            slot.mInstance = slot.mShader->GetInstance(slot.mParams);
        }
    }
    // Remembers the orientation at creation; ScreenCell compares the current one with it to decide
    // whether glyph cells lie on their side.
    if (const sal::CDisplayBase* display = sal::IDisplay::GetMainDisplay()) {
        mOrientation = int32_t(display->GetOrientation());
    }
}

// Releases users before what they use: the kept instances and batches let go of geometries and
// shader instances first, and the shader slots go last. The geometries also hold a reload callback
// bound to this object, so they must not be left in use after it.
CGuiDebugObj::~CGuiDebugObj() {
    mProjectedTexts.clear();
    mBillboardTexts.clear();
    mCache.Clear();
    for (auto& kept : mBatchInstances) kept.clear();
    mGeometries.clear();
    mRenderList.clear();
    for (auto& list : mLists) list.clear();
    for (TShaderSlot& slot : mShaders) {
        slot.mInstance.Reset();
        slot.mParams = CPropTable();
        slot.mShader.Reset();
    }
}

// Both getters return the instance made in the constructor, or null if the shader was not found;
// DrawBatch fetches its own instances for drawing.
const gal::CShaderInstance* CGuiDebugObj::GetFlatInstance() const { return mShaders[0].mInstance.Get(); }
const gal::CShaderInstance* CGuiDebugObj::GetTexturedInstance() const { return mShaders[1].mInstance.Get(); }

// --- Vertices -------------------------------------------------------------------------

void CGuiDebugObj::NewBatch(std::vector<CBatch>& list, int32_t kind, EGeomType type, uint32_t page) {
    // A spare batch is preferred because its vectors already have capacity from earlier frames.
    // Growing the list can move its elements, so references to batches in it must not be held
    // across this call.
    if (mSpareBatches.empty()) {
        list.emplace_back(kind, type, page);
        return;
    }
    list.push_back(std::move(mSpareBatches.back()));
    mSpareBatches.pop_back();
    CBatch& batch = list.back();
    // A spare still carries the labels of its last use.
    batch.mGeomId = kind;
    batch.mGeomType = type;
    batch.mPage = page;
}

// Empties the batches before storing them, which also drops their geometry references, so that
// whatever sits in mSpareBatches is ready for NewBatch.
void CGuiDebugObj::Recycle(std::vector<CBatch>& list) {
    for (CBatch& batch : list) {
        batch.Clear();
        mSpareBatches.push_back(std::move(batch));
    }
    list.clear();
}

// Finds the batch that takes the next vertices, opening a new one when the current one has no
// room. The whole request goes into a single batch, so a primitive is never split. The reference
// is valid until the list grows again.
CGuiDebugObj::CBatch& CGuiDebugObj::BatchFor(int kind, uint32_t page, uint32_t vertices) {
    std::vector<CBatch>& list = mLists[kind];
    if (!TexturedKind(kind)) {
        // Indices are 16 bits wide, so a batch must stay limited in size; a request that would
        // pass kMaxBatchVertices starts another batch.
        if (list.empty() || list.back().VertexCount() + vertices > kMaxBatchVertices) {
            // The kind and type are placeholders here; the real ones are written when the batch
            // moves to mRenderList.
            NewBatch(list, eKindCount, 0xFFFF, kNoPage);
        }
        return list.back();
    }
    while (list.size() <= page) NewBatch(list, eKindCount, 0xFFFF, uint32_t(list.size()));
    // Overflow batches of a page follow the per-page batches; the last one of the page is open.
    CBatch* open = &list[page];
    // Searching from the back finds the newest overflow batch of the page first, the one that may
    // still have room. The loop stops before the index equal to the page, which is the starting
    // choice.
    for (size_t i = list.size(); i-- > size_t(page) + 1;) {
        if (list[i].mPage == page) {
            open = &list[i];
            break;
        }
    }
    if (open->VertexCount() + vertices > kMaxBatchVertices) {
        NewBatch(list, eKindCount, 0xFFFF, page);
        open = &list.back();
    }
    return *open;
}

// Appends count vertices with their indices; returns the first new vertex.
uint32_t CGuiDebugObj::AppendVertices(CBatch& batch, const GVec3<float>* points, uint32_t count,
                                      const TColourBytes& colour) {
    // Recycled batches keep their capacity, so these appends rarely allocate.
    const uint32_t first = batch.VertexCount();
    // Vertices are not shared, so indices simply count up: with 6 vertices present, 3 more get the
    // indices 6, 7 and 8. The index count therefore equals the vertex count, which the draw ranges
    // rely on.
    for (uint32_t i = 0; i < count; ++i) {
        batch.mPositions.push_back(points[i]);
        batch.mColours.push_back(colour);
        batch.mIndices.push_back(static_cast<uint16_t>(first + i));
    }
    return first;
}

// For kinds without texture coordinates, which ignore the page. Setting mDrawn is what makes
// Render do any work.
void CGuiDebugObj::AddFlat(int kind, const GVec3<float>* points, uint32_t count, const GVec4<float>& colour) {
    AppendVertices(BatchFor(kind, 0, count), points, count, Bytes(colour));
    mDrawn = true;
}

void CGuiDebugObj::AddTextured(int kind, uint32_t page, const GVec3<float>* points, const GVec2<float>* uvs,
                               uint32_t count, const GVec4<float>& colour) {
    // Must come before BatchFor, which fills the list with a batch for each page up to the
    // requested one; page 200 alone makes the list 201 long.
    if (page >= kMaxPages) return;
    CBatch& batch = BatchFor(kind, page, count);
    AppendVertices(batch, points, count, Bytes(colour));
    // Keeps mUVs as long as mPositions; Full3DSort reads both with the same index.
    for (uint32_t i = 0; i < count; ++i) batch.mUVs.push_back(uvs[i]);
    mDrawn = true;
}

// Maps a caller's screen point through the main display's own conversion, or leaves it as it is
// when there is no display.
GVec2<float> CGuiDebugObj::ConvertScreen(const GVec2<float>& p) const {
    const sal::CDisplayBase* display = sal::IDisplay::GetMainDisplay();
    return display != nullptr ? display->ConvertPretransformedPoint(p) : p;
}

// --- Primitives -----------------------------------------------------------------------

void CGuiDebugObj::DrawPoint(const GVec3<float>& p, const GVec4<float>& colour) {
    if (Visible(colour)) AddFlat(eWorldPoints, &p, 1, colour);
}

void CGuiDebugObj::DrawPoint(const GVec2<float>& p, const GVec4<float>& colour) {
    if (!Visible(colour)) return;
    const GVec2<float> s = ConvertScreen(p);
    // Screen primitives share the three-component vertex layout of the world ones, with z set to
    // 0.
    const GVec3<float> v(s.x, s.y, 0.0f);
    AddFlat(eScreenPoints, &v, 1, colour);
}

void CGuiDebugObj::DrawLine(const GVec3<float>& a, const GVec3<float>& b, const GVec4<float>& colour) {
    if (!Visible(colour)) return;
    const GVec3<float> v[2] = {a, b};
    AddFlat(eWorldLines, v, 2, colour);
}

void CGuiDebugObj::DrawLine(const GVec2<float>& a, const GVec2<float>& b, const GVec4<float>& colour) {
    if (!Visible(colour)) return;
    // Both ends are converted here, so callers must pass unconverted points.
    const sal::CDisplayBase* display = sal::IDisplay::GetMainDisplay();
    const GVec2<float> sa = display != nullptr ? display->ConvertPretransformedPoint(a) : a;
    const GVec2<float> sb = display != nullptr ? display->ConvertPretransformedPoint(b) : b;
    const GVec3<float> v[2] = {GVec3<float>(sa.x, sa.y, 0.0f), GVec3<float>(sb.x, sb.y, 0.0f)};
    AddFlat(eScreenLines, v, 2, colour);
}

void CGuiDebugObj::DrawTriangle(const GVec3<float>& p1, const GVec3<float>& p2, const GVec3<float>& p3,
                                const GVec4<float>& line, const GVec4<float>& fill) {
    // Set even if neither colour is visible, so Render still runs a frame after such a call.
    mDrawn = true;
    if (Visible(fill)) {
        const GVec3<float> v[3] = {p1, p2, p3};
        // The list decides the treatment: translucent triangles are sorted by distance in
        // Full3DSort, while opaque ones keep their batches and go in front of them.
        AddFlat(Opaque(fill) ? eWorldOpaque : eWorldTranslucent, v, 3, fill);
    }
    // No visibility test is needed for the outline, as DrawLine drops an invisible colour itself.
    DrawLine(p1, p2, line);
    DrawLine(p2, p3, line);
    DrawLine(p3, p1, line);
}

void CGuiDebugObj::DrawTriangle(const GVec2<float>& p1, const GVec2<float>& p2, const GVec2<float>& p3,
                                const GVec4<float>& line, const GVec4<float>& fill) {
    mDrawn = true;
    if (Visible(fill)) {
        const GVec2<float> a = ConvertScreen(p1), b = ConvertScreen(p2), c = ConvertScreen(p3);
        const GVec3<float> v[3] = {GVec3<float>(a.x, a.y, 0), GVec3<float>(b.x, b.y, 0), GVec3<float>(c.x, c.y, 0)};
        AddFlat(Opaque(fill) ? eScreenOpaque : eScreenTranslucent, v, 3, fill);
    }
    // Takes the original corners and not a, b and c, because the 2D DrawLine converts its points
    // and would otherwise do so a second time.
    DrawLine(p1, p2, line);
    DrawLine(p2, p3, line);
    DrawLine(p3, p1, line);
}

void CGuiDebugObj::DrawTriangle(const GVec3<float>& p1, const GVec3<float>& p2, const GVec3<float>& p3,
                                const GVec2<float>& t1, const GVec2<float>& t2, const GVec2<float>& t3,
                                const GVec4<float>& line, const GVec4<float>& fill, uint32_t page) {
    mDrawn = true;
    if (Visible(fill)) {
        const GVec3<float> v[3] = {p1, p2, p3};
        const GVec2<float> uv[3] = {t1, t2, t3};
        // The page goes along with the triangle, as triangles of different font pages cannot share
        // a batch: a batch is drawn with one texture.
        AddTextured(Opaque(fill) ? eWorldTexOpaque : eWorldTexTranslucent, page, v, uv, 3, fill);
    }
    DrawLine(p1, p2, line);
    DrawLine(p2, p3, line);
    DrawLine(p3, p1, line);
}

void CGuiDebugObj::DrawTriangle(const GVec2<float>& p1, const GVec2<float>& p2, const GVec2<float>& p3,
                                const GVec2<float>& t1, const GVec2<float>& t2, const GVec2<float>& t3,
                                const GVec4<float>& line, const GVec4<float>& fill, uint32_t page) {
    mDrawn = true;
    if (Visible(fill)) {
        // Stored in the order 2, 1, 3, without display conversion.
        const GVec3<float> v[3] = {GVec3<float>(p2.x, p2.y, 0), GVec3<float>(p1.x, p1.y, 0),
                                   GVec3<float>(p3.x, p3.y, 0)};
        // The coordinates follow the same 2, 1, 3 order as the vertices, so each corner keeps its
        // own.
        const GVec2<float> uv[3] = {t2, t1, t3};
        AddTextured(Opaque(fill) ? eScreenTexOpaque : eScreenTexTranslucent, page, v, uv, 3, fill);
    }
    DrawLine(p1, p2, line);
    DrawLine(p2, p3, line);
    DrawLine(p3, p1, line);
}

// Note the argument order: the fill comes before the line, the reverse of DrawBox2D and
// DrawTriangle.
void CGuiDebugObj::DrawQuad(const GVec2<float>& corner0, const GVec2<float>& corner1, const GVec4<float>& fill,
                            const GVec4<float>& line) {
    // Corners (0,0) and (10,5) give c01 = (0,5) and c10 = (10,0). The two triangles meet along c01
    // to c10, so a visible line colour traces that diagonal as well as the border.
    const GVec2<float> c01(corner0.x, corner1.y), c10(corner1.x, corner0.y);
    DrawTriangle(corner0, c01, c10, line, fill);
    DrawTriangle(c01, corner1, c10, line, fill);
}

void CGuiDebugObj::DrawBox2D(const GVec2<float>& corner0, const GVec2<float>& corner1, const GVec4<float>& line,
                             const GVec4<float>& fill) {
    // Mixing the coordinates of two opposite corners yields the other two, whichever opposite pair
    // the caller passes.
    const GVec2<float> c01(corner0.x, corner1.y), c10(corner1.x, corner0.y);
    if (Visible(line)) {
        DrawLine(corner0, c10, line);
        DrawLine(corner0, c01, line);
        DrawLine(corner1, c10, line);
        DrawLine(corner1, c01, line);
    }
    // The colours are swapped in this call to suit the parameter order of DrawQuad.
    if (Visible(fill)) DrawQuad(corner0, corner1, fill, line);
}

void CGuiDebugObj::DrawPlane(const GVec2<float>& c0, const GVec2<float>& c1, const GVec2<float>& c2,
                             const GVec2<float>& c3, const GVec2<float>& t0, const GVec2<float>& t1,
                             const GVec2<float>& t2, const GVec2<float>& t3, const GVec4<float>& colour,
                             uint32_t page) {
    // The invisible line colour suppresses the outline, so the diagonal from c0 to c2 where the
    // two triangles meet does not show. The corners must run round the border in order.
    const GVec4<float> none(0, 0, 0, 0);
    DrawTriangle(c0, c1, c2, t0, t1, t2, none, colour, page);
    DrawTriangle(c2, c3, c0, t2, t3, t0, none, colour, page);
}

void CGuiDebugObj::DrawPlane(const GMat3x4<float>& m, const GVec3<float>& c0, const GVec3<float>& c1,
                             const GVec3<float>& c2, const GVec3<float>& c3, const GVec2<float>& t0,
                             const GVec2<float>& t1, const GVec2<float>& t2, const GVec2<float>& t3,
                             const GVec4<float>& colour, uint32_t page) {
    const GVec4<float> none(0, 0, 0, 0);
    // The corners are moved to world space here, since the batches store world positions and
    // Full3DSort measures distances on them.
    const GVec3<float> a = m.TransformPoint(c0), b = m.TransformPoint(c1), c = m.TransformPoint(c2),
                       d = m.TransformPoint(c3);
    DrawTriangle(a, b, c, t0, t1, t2, none, colour, page);
    DrawTriangle(c, d, a, t2, t3, t0, none, colour, page);
}

void CGuiDebugObj::DrawPlane(const GMat3x4<float>& m, const GVec3<float>& c0, const GVec3<float>& c1,
                             const GVec3<float>& c2, const GVec3<float>& c3, const GVec4<float>& colour) {
    const GVec4<float> none(0, 0, 0, 0);
    const GVec3<float> a = m.TransformPoint(c0), b = m.TransformPoint(c1), c = m.TransformPoint(c2),
                       d = m.TransformPoint(c3);
    // Splits along a to c, as the textured version does, but goes to the flat lists without a
    // page.
    DrawTriangle(a, b, c, none, colour);
    DrawTriangle(c, d, a, none, colour);
}

void CGuiDebugObj::DrawAxis(const GMat3x4<float>& m, float length) {
    // Red, green and blue stand for the x, y and z axes. The columns are not normalised, so a
    // matrix that scales by 2 doubles the drawn length.
    const GVec3<float> o = m.GetTranslation();
    DrawLine(o, o + Column(m, 0) * length, GVec4<float>(1, 0, 0, 1));
    DrawLine(o, o + Column(m, 1) * length, GVec4<float>(0, 1, 0, 1));
    DrawLine(o, o + Column(m, 2) * length, GVec4<float>(0, 0, 1, 1));
}

void CGuiDebugObj::DrawAxis(const GVec3<float>& origin, const numeric::TQuaternion<float>& q, float length) {
    DrawAxis(QuaternionMatrix(origin, q), length);
}

// --- Shapes ---------------------------------------------------------------------------

void CGuiDebugObj::AddCachedMesh(const CObjectCache::TInstance& mesh, const GMat3x4<float>& m,
                                 const GVec4<float>& line, const GVec4<float>& fill) {
    // Cached points are in the shape's own space and are transformed for each draw, so one mesh
    // serves any placement. Lines are stored as pairs of points and triangles as triples; the loop
    // bounds ignore an incomplete group at the end.
    if (Visible(line)) {
        for (size_t i = 0; i + 1 < mesh.mLines.size(); i += 2) {
            DrawLine(m.TransformPoint(mesh.mLines[i]), m.TransformPoint(mesh.mLines[i + 1]), line);
        }
    }
    if (Visible(fill)) {
        // Chosen once for the whole mesh, since a single fill colour applies to all its triangles.
        const int kind = Opaque(fill) ? eWorldOpaque : eWorldTranslucent;
        for (size_t i = 0; i + 2 < mesh.mTriangles.size(); i += 3) {
            const GVec3<float> v[3] = {m.TransformPoint(mesh.mTriangles[i]), m.TransformPoint(mesh.mTriangles[i + 1]),
                                       m.TransformPoint(mesh.mTriangles[i + 2])};
            AddFlat(kind, v, 3, fill);
        }
    }
}

namespace {
// Lets shapes that have only a position go through AddCachedMesh, which expects a full matrix.
GMat3x4<float> Translation(const GVec3<float>& t) {
    GMat3x4<float> m = GMat3x4<float>::Identity();
    m(0, 3) = t.x;
    m(1, 3) = t.y;
    m(2, 3) = t.z;
    return m;
}
}  // namespace

void CGuiDebugObj::DrawSphere(const GVec3<float>& centre, float radius, int segments, int meridians,
                              const GVec4<float>& line, const GVec4<float>& fill) {
    // Leaves before the cache lookup, so an invisible shape costs nothing and puts nothing in the
    // cache. The other shapes below start with the same test.
    if (!Visible(line) && !Visible(fill)) return;
    // The cached points are relative to the centre, and the translation puts them in place.
    AddCachedMesh(*mCache.FindSpehere(radius, segments, meridians, centre), Translation(centre), line, fill);
}

void CGuiDebugObj::DrawSphere(const GMat3x4<float>& m, float radius, int segments, int meridians,
                              const GVec4<float>& line, const GVec4<float>& fill) {
    if (!Visible(line) && !Visible(fill)) return;
    AddCachedMesh(*mCache.FindSpehere(radius, segments, meridians, m), m, line, fill);
}

void CGuiDebugObj::DrawCapsule(const GMat3x4<float>& m, float radius, float height, int segments, int meridians,
                               const GVec4<float>& line, const GVec4<float>& fill) {
    if (!Visible(line) && !Visible(fill)) return;
    AddCachedMesh(*mCache.FindCapsule(radius, height, segments, meridians, m), m, line, fill);
}

void CGuiDebugObj::DrawCylinder(const GMat3x4<float>& m, float radiusBottom, float radiusTop, float height,
                                bool capBottom, bool capTop, int segments, int meridians, const GVec4<float>& line,
                                const GVec4<float>& fill) {
    if (!Visible(line) && !Visible(fill)) return;
    AddCachedMesh(*mCache.FindCylinder(radiusBottom, radiusTop, height, capBottom, capTop, segments, meridians, m), m,
                  line, fill);
}

void CGuiDebugObj::DrawBox(const GMat3x4<float>& m, const GVec3<float>& halfExtent, const GVec4<float>& line,
                           const GVec4<float>& fill) {
    if (!Visible(line) && !Visible(fill)) return;
    AddCachedMesh(*mCache.FindBox(halfExtent, m), m, line, fill);
}

void CGuiDebugObj::DrawBox(const GMat3x4<float>& m, const GVec3<float>& min, const GVec3<float>& max,
                           const GVec4<float>& line, const GVec4<float>& fill) {
    if (!Visible(line) && !Visible(fill)) return;
    AddCachedMesh(*mCache.FindBox(min, max, m), m, line, fill);
}

void CGuiDebugObj::DrawAABB(const GVec3<float>& min, const GVec3<float>& max, const GVec4<float>& line,
                            const GVec4<float>& fill) {
    if (!Visible(line) && !Visible(fill)) return;
    // Unlike the other shapes, this mesh is used without a transform, so its points must already
    // be in world space.
    const CObjectCache::TAABBInstance& mesh = *mCache.FindAABB(min, max);
    if (Visible(line)) {
        for (size_t i = 0; i + 1 < mesh.mLines.size(); i += 2) DrawLine(mesh.mLines[i], mesh.mLines[i + 1], line);
    }
    if (Visible(fill)) {
        const GMat3x4<float> identity = GMat3x4<float>::Identity();
        // The faces come as groups of four corners here, not triples; DrawPlane splits each into
        // two triangles without outlines.
        for (size_t i = 0; i + 3 < mesh.mTriangles.size(); i += 4) {
            DrawPlane(identity, mesh.mTriangles[i], mesh.mTriangles[i + 1], mesh.mTriangles[i + 2],
                      mesh.mTriangles[i + 3], fill);
        }
    }
}

void CGuiDebugObj::DrawGrid(const GVec3<float>& origin, const GVec3<float>& axisA, const GVec3<float>& axisB,
                            float lengthA, float lengthB, int countA, int countB, const GVec4<float>& line,
                            const GVec4<float>& fill) {
    if (!Visible(line) && !Visible(fill)) return;
    const CObjectCache::TGridInstance mesh = *mCache.FindGrid(axisA, axisB, lengthA, lengthB, countA, countB, origin);
    // The grid points are relative to the origin, and the axes are already part of the cached
    // mesh.
    AddCachedMesh(mesh, Translation(origin), line, fill);
}

void CGuiDebugObj::DrawRuler(const GVec2<float>& origin, const GVec2<float>& step, uint32_t majorEvery,
                             uint32_t count, float value, const GVec4<float>& minorColour,
                             const GVec4<float>& majorColour, const GVec4<float>& valueColour) {
    const CObjectCache::TRulerInstance* found =
        mCache.FindRuler(origin, minorColour, majorColour, valueColour, step, majorEvery, count, value);
    // The cache may have no ruler to give, in which case nothing is drawn.
    if (found == nullptr) return;
    const CObjectCache::TRulerInstance mesh = *found;
    // Points are offsets from the origin, in pairs. The colour table is read at the index of a
    // segment's first point, so segment 2 uses entry 4.
    for (size_t i = 0; i + 1 < mesh.mLines.size(); i += 2) {
        DrawLine(GVec2<float>(origin.x + mesh.mLines[i].x, origin.y + mesh.mLines[i].y),
                 GVec2<float>(origin.x + mesh.mLines[i + 1].x, origin.y + mesh.mLines[i + 1].y), mesh.mColours[i]);
    }
}

// --- Text -----------------------------------------------------------------------------

bool CGuiDebugObj::InitText(gal::CRenderManager* manager, CGuiTextHandler::EFont font,
                            const GVec4<float>& strokeColour, CGuiTextHandler::EStroke stroke) {
    // Until an initialisation has taken effect, the DrawText and DrawTextProjected calls add no
    // glyphs.
    return mText.Init(font, strokeColour, stroke, manager);
}

bool CGuiDebugObj::InitText(gal::CRenderManager* manager, const dtl::CRefPtrConst<IDebugFont>& font,
                            const GVec4<float>& strokeColour, CGuiTextHandler::EStroke stroke) {
    return mText.Init(font, strokeColour, stroke, manager);
}

// Empties the text queues, which Render reads but does not clear; without this call, queued text
// would show up again in the next Render. With mDrawn false, Render returns at once until
// something new is drawn.
void CGuiDebugObj::Reset() {
    mDrawn = false;
    mProjectedTexts.clear();
    mBillboardTexts.clear();
}

GVec2<float> CGuiDebugObj::ScreenCell() const {
    const float w = float(mText.GetCellWidth()), h = float(mText.GetCellHeight());
    const sal::CDisplayBase* display = sal::IDisplay::GetMainDisplay();
    // When the display has been turned since creation, width and height swap: an 8 by 16 cell
    // advances 16 across and 8 down.
    if (display != nullptr && int32_t(display->GetOrientation()) != mOrientation) return GVec2<float>(h, w);
    return GVec2<float>(w, h);
}

// Texture coordinates of a glyph's corners: top-left, top-right, bottom-right, bottom-left.
void CGuiDebugObj::GlyphUVs(uint8_t code, GVec2<float> (&uv)[4]) const {
    const GVec2<float>& corner = mText.GetCellCorner(code);
    const GVec2<unsigned int>& page = mText.GetPageSize();
    // Turns the cell size from pixels into a fraction of the page: a cell 8 pixels wide on a page
    // of 128 spans 0.0625.
    const float du = float(mText.GetCellWidth()) / float(page.x);
    const float dv = float(mText.GetCellHeight()) / float(page.y);
    // The stored corner is the one with the lowest v and belongs to the bottom of the glyph, so
    // the top edge adds dv.
    uv[0] = GVec2<float>(corner.x, corner.y + dv);
    uv[1] = GVec2<float>(corner.x + du, corner.y + dv);
    uv[2] = GVec2<float>(corner.x + du, corner.y);
    uv[3] = GVec2<float>(corner.x, corner.y);
}

void CGuiDebugObj::DrawText(const GVec2<float>& p, const char* text, bool centred, const GVec4<float>& colour,
                            const float& size) {
    // Here an early return leaves mDrawn alone, while the two overloads for world positions set it
    // first.
    if (!mText.IsInitialised() || text == nullptr) return;
    mDrawn = true;
    if (!Visible(colour)) return;
    const GVec2<float> cell = ScreenCell();
    const int kind = Opaque(colour) ? eScreenTexOpaque : eScreenTexTranslucent;
    const float s = size;
    const float n = float(std::strlen(text));
    // Centring shifts the start by half the width of the whole string, counted in bytes with
    // control characters included. Four characters of width 8 at size 2 start 32 to the left.
    // Other text starts half an unscaled cell to the right of the point.
    const float x0 = centred ? p.x - n * cell.x * s / 2.0f : p.x + cell.x / 2.0f;
    float x = x0, y = p.y + cell.y / 2.0f;
    // Read as unsigned so that codes from 128 up do not turn negative when used to look up a
    // glyph.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
        // Carriage return and line feed each go back to the start column and down one cell.
        if (*c == 13 || *c == 10) {
            x = x0;
            y += cell.y * s;
        } else if (*c == 9) {
            // A tab is a fixed four cells here, while the other text layouts advance to stops of
            // eight.
            x += 4.0f * cell.x * s;
        } else {
            GVec2<float> uv[4];
            GlyphUVs(*c, uv);
            const uint32_t page = uint32_t(mText.GetCellPage(*c));
            const float right = x + cell.x * s, bottom = y + cell.y * s;
            // The two textured screen triangles (br, bl, tl) and (tl, tr, br), stored 2, 1, 3.
            const GVec3<float> first[3] = {GVec3<float>(x, bottom, 0), GVec3<float>(right, bottom, 0),
                                           GVec3<float>(x, y, 0)};
            const GVec3<float> second[3] = {GVec3<float>(right, y, 0), GVec3<float>(x, y, 0),
                                            GVec3<float>(right, bottom, 0)};
            // Matches the vertex order above: bottom-left, bottom-right, top-left, then top-right,
            // top-left, bottom-right in the second triangle.
            const GVec2<float> firstUV[3] = {uv[3], uv[2], uv[0]};
            const GVec2<float> secondUV[3] = {uv[1], uv[0], uv[2]};
            AddTextured(kind, page, first, firstUV, 3, colour);
            AddTextured(kind, page, second, secondUV, 3, colour);
            x += cell.x * s;
        }
    }
}

namespace {
// Copies the characters, so the caller's buffer need not outlive the call even though layout waits
// until Render.
CGuiDebugObj::TTBPOO Queued(const GVec3<float>& position, const char* text, bool centred,
                            const GVec4<float>& colour, float size) {
    CGuiDebugObj::TTBPOO queued;
    const size_t n = std::strlen(text);
    // Empty text leaves the character array empty, without even a terminator; mTerminated records
    // whether one was added.
    if (n > 0) {
        queued.mChars.assign(text, text + n);
        queued.mChars.push_back(0);
        queued.mTerminated = true;
    }
    queued.mPosition = position;
    queued.mColour = colour;
    queued.mCentred = centred;
    queued.mSize = size;
    return queued;
}
}  // namespace

void CGuiDebugObj::DrawText(const GVec3<float>& p, const char* text, bool centred, bool facing,
                            const GVec4<float>& colour, const float& size) {
    // Set before the checks, so the call counts as drawing even when the font is not ready or the
    // text is null.
    mDrawn = true;
    if (!mText.IsInitialised() || text == nullptr) return;
    const float w = float(mText.GetCellWidth()), h = float(mText.GetCellHeight());
    const float s = size;
    const float n = float(std::strlen(text));
    // Text in the world runs along x with lines stacked along z, at a constant y. Both offsets
    // scale with the size, unlike the start offset of uncentred screen text.
    const float x0 = centred ? p.x - n * w * s / 2.0f : p.x + w * s / 2.0f;
    const float z0 = p.z + h * s / 2.0f;
    if (facing) {
        // The centring is already part of the queued position, so LayoutFacing starts its glyphs
        // at local 0. The colour is not tested until then.
        mBillboardTexts.push_back(Queued(GVec3<float>(x0, p.y, z0), text, centred, colour, size));
        return;
    }
    if (!Visible(colour)) return;
    const GMat3x4<float> identity = GMat3x4<float>::Identity();
    float x = x0, z = z0;
    uint32_t column = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
        if (*c == 13 || *c == 10) {
            // The next line lies at a lower z, since z points up the text here, and the tab column
            // restarts with it.
            x = x0;
            z -= h * s;
            column = 0;
        } else if (*c == 9) {
            // Advances to the next multiple of eight: from column 3 the step is 5 cells, from
            // column 0 it is 8.
            x += float(8 - column % 8) * w * s;
        } else {
            GVec2<float> uv[4];
            GlyphUVs(*c, uv);
            // The corners go bottom-left, bottom-right, top-right, top-left, so the coordinates
            // are passed from uv[3] down to uv[0]. The glyphs become ordinary textured world
            // triangles, and translucent ones are sorted with the rest.
            DrawPlane(identity, GVec3<float>(x, p.y, z), GVec3<float>(x + w * s, p.y, z),
                      GVec3<float>(x + w * s, p.y, z + h * s), GVec3<float>(x, p.y, z + h * s), uv[3], uv[2], uv[1],
                      uv[0], colour, uint32_t(mText.GetCellPage(*c)));
            x += w * s;
            ++column;
        }
    }
}

void CGuiDebugObj::DrawTextProjected(const GVec3<float>& p, const char* text, bool centred,
                                     const GVec4<float>& colour, const float& size) {
    mDrawn = true;
    if (!mText.IsInitialised() || text == nullptr) return;
    // The raw position is stored, because centring happens in pixels and has to wait for the
    // projection in LayoutProjected.
    mProjectedTexts.push_back(Queued(p, text, centred, colour, size));
}

void CGuiDebugObj::LayoutProjected(gal::CRenderTargetBase* target) {
    // Projection needs the camera; without one the queued texts are left in place and produce no
    // glyphs.
    if (mCamera == nullptr || mProjectedTexts.empty()) return;
    GMat4x4<float> world2View;
    mCamera->GetWorld2View(world2View);
    int vx = 0, vy = 0;
    unsigned int vw = 0, vh = 0;
    float zMin = 0, zMax = 1;
    target->GetViewport(vx, vy, vw, vh, zMin, zMax);
    const GVec2<float> cell = ScreenCell();
    for (const TTBPOO& queued : mProjectedTexts) {
        if (!Visible(queued.mColour)) continue;
        const GVec4<float> clip = world2View * GVec4<float>(queued.mPosition, 1.0f);
        // Texts with a negative clip z are left out whole; there is no clipping of single glyphs.
        if (clip.z < 0.0f) continue;
        // The perspective divide brings visible positions into the range -1 to 1 before they are
        // mapped to the viewport.
        const float nx = clip.x / clip.w, ny = clip.y / clip.w;
        const float s = queued.mSize;
        const uint32_t n = queued.Length();
        // For a viewport at 0 that is 800 wide, nx = 0.5 gives (0.5 + 1) * 800 / 2 = 600. Centring
        // is then taken off in pixels.
        const float sx = float(vx) + (nx + 1.0f) * float(vw) / 2.0f - (queued.mCentred ? float(n) * cell.x * s / 2.0f : 0.0f);
        // Pixels run downwards while clip y runs upwards, hence the subtraction: with a height of
        // 600, ny = 0.5 lands at 600 - 450 = 150.
        const float sy = float(vy) + float(vh) - (ny + 1.0f) * float(vh) / 2.0f;
        float x = sx, y = sy;
        uint32_t column = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(queued.mChars[i]);
            if (c == 13 || c == 10) {
                x = sx;
                y += cell.y * s;
                column = 0;
            } else if (c == 9) {
                x += float(8 - column % 8) * cell.x * s;
            } else {
                GVec2<float> uv[4];
                GlyphUVs(c, uv);
                const uint32_t page = uint32_t(mText.GetCellPage(c));
                const GVec3<float> v[6] = {GVec3<float>(x, y + cell.y * s, 0), GVec3<float>(x + cell.x * s, y + cell.y * s, 0),
                                           GVec3<float>(x, y, 0),          GVec3<float>(x + cell.x * s, y, 0),
                                           GVec3<float>(x, y, 0),          GVec3<float>(x + cell.x * s, y + cell.y * s, 0)};
                const GVec2<float> t[6] = {uv[3], uv[2], uv[0], uv[1], uv[0], uv[2]};
                // Both triangles of the glyph go in with one call, so they end up in the same
                // batch.
                AddTextured(eProjectedText, page, v, t, 6, queued.mColour);
                x += cell.x * s;
                ++column;
            }
        }
    }
}

// Lays the texts out in local space, from the origin with y down, because their orientation
// depends on the camera at draw time. Batches mix glyphs of several texts, so mFacingRanges notes
// which indices belong to which text, letting Render give each its own transform.
void CGuiDebugObj::LayoutFacing() {
    // Texts stay queued between frames but their glyphs do not, so old ranges would point into
    // batches that have been used up.
    mFacingRanges.clear();
    const float w = float(mText.GetCellWidth()), h = float(mText.GetCellHeight());
    for (uint32_t index = 0; index < mBillboardTexts.size(); ++index) {
        const TTBPOO& queued = mBillboardTexts[index];
        if (!Visible(queued.mColour)) continue;
        const float s = queued.mSize;
        float x = 0.0f, y = 0.0f;
        uint32_t column = 0;
        const uint32_t n = queued.Length();
        for (uint32_t i = 0; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(queued.mChars[i]);
            if (c == 13 || c == 10) {
                x = 0.0f;
                y += h * s;
                column = 0;
            } else if (c == 9) {
                x += float(8 - column % 8) * w * s;
            } else {
                GVec2<float> uv[4];
                GlyphUVs(c, uv);
                const uint32_t page = uint32_t(mText.GetCellPage(c));
                const GVec3<float> tl(x, y, 0), tr(x + w * s, y, 0), br(x + w * s, y + h * s, 0), bl(x, y + h * s, 0);
                const GVec3<float> v[6] = {bl, br, tr, tr, tl, bl};
                const GVec2<float> t[6] = {uv[3], uv[2], uv[1], uv[1], uv[0], uv[3]};
                // Asked for first to learn where the glyph will go. AddTextured makes the same
                // request and gets the same batch, since room for 6 vertices has just been
                // ensured.
                CBatch& batch = BatchFor(eFacingText, page, 6);
                const uint32_t first = uint32_t(batch.mIndices.size());
                AddTextured(eFacingText, page, v, t, 6, queued.mColour);
                // Batches are found again at draw time by page and position in the list.
                const uint32_t batchIndex = uint32_t(&batch - mLists[eFacingText].data());
                // Neighbouring glyphs of one text in one batch share a range: indices 0 to 6
                // followed by 6 to 12 become 0 to 12. A change of text, page or batch starts a new
                // range, and so a separate commit.
                if (!mFacingRanges.empty() && mFacingRanges.back().mText == index &&
                    mFacingRanges.back().mBatch == batchIndex && mFacingRanges.back().mEnd == first) {
                    mFacingRanges.back().mEnd = first + 6;
                } else {
                    mFacingRanges.push_back({index, batchIndex, first, first + 6});
                }
                x += w * s;
                ++column;
            }
        }
    }
}

// Builds axes that turn the text towards the camera. With the eye on +z and up on +y, d = (0,0,1),
// r = (-1,0,0) and down = (0,-1,0), so local x reads to the right and local y goes down the
// screen.
GMat3x4<float> CGuiDebugObj::FacingTransform(const TTBPOO& text) const {
    GMat3x4<float> m = GMat3x4<float>::Identity();
    m(0, 3) = text.mPosition.x;
    m(1, 3) = text.mPosition.y;
    m(2, 3) = text.mPosition.z;
    if (mCamera == nullptr) return m;
    GVec3<float> eye, up;
    mCamera->GetEye(eye);
    mCamera->GetUp(up);
    GVec3<float> d = eye - text.mPosition;
    const float length = Length(d);
    // Written as a negation so that NaN is caught along with zero. The text then keeps its place
    // but is not rotated.
    if (!(length > 0.0f)) return m;
    d = d / length;
    // If the view direction is parallel to the camera's up vector, the cross product is zero and
    // the test below falls back to the unrotated matrix.
    GVec3<float> r = Cross(d, up);
    const float rl = Length(r);
    if (!(rl > 0.0f)) return m;
    r = r / rl;
    // Already of unit length, as d and r are unit vectors at right angles.
    const GVec3<float> down = Cross(d, r);
    // Local x reads to the viewer's right (-r), local y runs down the text.
    const GVec3<float> axes[3] = {-r, down, d};
    for (unsigned int c = 0; c < 3; ++c) {
        m(0, c) = axes[c].x;
        m(1, c) = axes[c].y;
        m(2, c) = axes[c].z;
    }
    return m;
}

// --- Frame assembly -------------------------------------------------------------------

void CGuiDebugObj::HeapSortByDistance(TSortEntry* entries, size_t count) {
    // Sorts in place by rising distance and needs no extra memory. Entries at equal distance may
    // change their order.
    if (count < 2) return;
    const auto siftDown = [entries](size_t root, size_t end) {
        while (true) {
            size_t child = 2 * root + 1;
            if (child >= end) return;
            // Picks the larger of the two children, so that swapping it up keeps the largest entry
            // of the subtree on top.
            if (child + 1 < end && entries[child].second < entries[child + 1].second) ++child;
            if (!(entries[root].second < entries[child].second)) return;
            std::swap(entries[root], entries[child]);
            root = child;
        }
    };
    // Builds the heap from the last parent down to the root; with 5 entries it sifts index 1 and
    // then index 0.
    for (size_t i = count / 2; i-- > 0;) siftDown(i, count);
    for (size_t end = count - 1; end > 0; --end) {
        // The largest remaining entry moves behind the shrinking heap, which leaves the farthest
        // triangle last.
        std::swap(entries[0], entries[end]);
        siftDown(0, end);
    }
}

// Breaks the translucent world batches into triangles, sorts them and rebuilds batches from them
// in mRenderList, then puts points, lines and opaque batches ahead of them. It expects an
// mRenderList that GenerateFrame has just emptied.
void CGuiDebugObj::Full3DSort(const GVec3<float>& eye) {
    mSortEntries.clear();
    const auto collect = [&](int kind, int opaqueKind) {
        for (CBatch& batch : mLists[kind]) {
            const bool textured = TexturedKind(kind);
            for (size_t i = 0; i + 2 < batch.mPositions.size(); i += 3) {
                TObject object;
                // Looks at the stored byte, not the float: a triangle filed as translucent whose
                // alpha byte is 255 gets the opaque kind, yet it keeps its place in the sorted
                // sequence.
                const bool opaque = batch.mColours[i].w == 255;
                object.mKind = opaque ? opaqueKind : kind;
                object.mType = kTypeWords[object.mKind];
                for (int k = 0; k < 3; ++k) {
                    object.mPositions[k] = batch.mPositions[i + size_t(k)];
                    object.mUVs[k] = textured ? batch.mUVs[i + size_t(k)] : GVec2<float>();
                }
                // One colour is enough for the triangle, since AppendVertices gives the same one
                // to each vertex of a call.
                object.mColour = batch.mColours[i];
                // Fits in 16 bits because AddTextured refuses pages from kMaxPages, 256, upwards.
                object.mPage = textured ? uint16_t(batch.mPage) : uint16_t(0);
                const GVec3<float> centre =
                    (object.mPositions[0] + object.mPositions[1] + object.mPositions[2]) * (1.0f / 3.0f);
                const GVec3<float> offset = centre - eye;
                // The squared distance from the eye to the triangle's centre gives the same order
                // as the distance and saves a square root.
                mSortEntries.emplace_back(object, Dot(offset, offset));
            }
        }
        // The triangles have been copied out, so the batches can go back to the spares, where the
        // rebuild below picks them up.
        Recycle(mLists[kind]);
    };
    collect(eWorldTranslucent, eWorldOpaque);
    collect(eWorldTexTranslucent, eWorldTexOpaque);
    if (mSortType == eSortBackToFront) HeapSortByDistance(mSortEntries.data(), mSortEntries.size());
    // Runs from the end because the sort leaves the farthest triangle last, so far ones are drawn
    // first and near ones blend over them. If the sort was skipped, this is the reverse of the
    // collecting order.
    for (size_t i = mSortEntries.size(); i-- > 0;) {
        const TObject& object = mSortEntries[i].first;
        const bool textured = TexturedKind(object.mKind);
        const uint32_t page = textured ? object.mPage : kNoPage;
        // Merges only with the last batch, since joining an earlier one would break the distance
        // order. A change of kind or page, or a full batch, starts another, so alternating kinds
        // give many small batches.
        if (mRenderList.empty() || mRenderList.back().mGeomId != object.mKind ||
            (textured && mRenderList.back().mPage != page) || mRenderList.back().VertexCount() + 3 > kMaxBatchVertices) {
            NewBatch(mRenderList, object.mKind, object.mType, page);
        }
        CBatch& batch = mRenderList.back();
        AppendVertices(batch, object.mPositions, 3, object.mColour);
        if (textured) batch.mUVs.insert(batch.mUVs.end(), object.mUVs, object.mUVs + 3);
    }
    mSortEntries.clear();
    const auto front = [&](int kind) {
        for (CBatch& batch : mLists[kind]) {
            if (batch.IsEmpty()) continue;
            batch.mGeomId = kind;
            batch.mGeomType = kTypeWords[kind];
            // Inserting at the beginning means that what is added later is drawn earlier.
            mRenderList.insert(mRenderList.begin(), std::move(batch));
        }
        mLists[kind].clear();
    };
    // Because of that, the final order is the reverse of these calls: textured opaque, opaque,
    // lines, points, and after them the sorted triangles.
    front(eWorldPoints);
    front(eWorldLines);
    front(eWorldOpaque);
    front(eWorldTexOpaque);
}

void CGuiDebugObj::Full2DSort() {
    // Position in mRenderList is draw order, so this array sets the layering of the screen kinds:
    // points first, textured translucent triangles last.
    const int order[6] = {eScreenPoints, eScreenLines, eScreenOpaque, eScreenTranslucent, eScreenTexOpaque,
                          eScreenTexTranslucent};
    for (int kind : order) {
        for (CBatch& batch : mLists[kind]) {
            if (batch.IsEmpty()) continue;
            batch.mGeomId = kind;
            batch.mGeomType = kTypeWords[kind];
            batch.mGeometry.Reset();
            mRenderList.push_back(std::move(batch));
        }
        mLists[kind].clear();
    }
}

void CGuiDebugObj::GenerateFrame(gal::CRenderTargetBase* target) {
    // Last frame's batches keep their storage for the next frame's primitives.
    Recycle(mRenderList);
    // The world part must come first, as it places batches at the beginning of mRenderList, where
    // the screen kinds have yet to be added.
    if (mCamera != nullptr) {
        GVec3<float> eye;
        mCamera->GetEye(eye);
        Full3DSort(eye);
    } else {
        // World primitives and render-time glyphs made without a camera are dropped.
        for (int kind : {eWorldTexOpaque, eWorldTexTranslucent, eProjectedText, eFacingText, eWorldPoints, eWorldLines,
                         eWorldOpaque, eWorldTranslucent}) {
            Recycle(mLists[kind]);
        }
        // The ranges refer to the batches recycled just above and must go with them.
        mFacingRanges.clear();
    }
    Full2DSort();
    mFacingBatches.clear();
    for (int kind : {eFacingText, eProjectedText}) {
        for (CBatch& batch : mLists[kind]) {
            if (batch.IsEmpty()) continue;
            // Records the batch's position in its list before the move, because empty batches are
            // skipped and positions in mRenderList differ. If page 0 is empty and page 1 is used,
            // the first entry is 1, which Render compares with the ranges' mBatch.
            if (kind == eFacingText) mFacingBatches.push_back(uint32_t(&batch - mLists[kind].data()));
            batch.mGeomId = kind;
            batch.mGeomType = kTypeWords[kind];
            mRenderList.push_back(std::move(batch));
        }
        mLists[kind].clear();
    }
    // Prefers the manager of the target being drawn to and falls back to the one reached through
    // the GUI.
    gal::CRenderManager* manager = target != nullptr && target->GetRenderAPI() != nullptr
                                       ? target->GetRenderAPI()->GetRenderManager()
                                       : ManagerOf(mGui);
    // Waits until the list is complete, since geometries are matched to batches by index and the
    // insertions above shift them.
    for (uint32_t i = 0; i < mRenderList.size(); ++i) BuildGeometry(i, manager);
}

// Layout has to run before GenerateFrame, as it adds glyph batches to the lists that GenerateFrame
// then moves out.
void CGuiDebugObj::_Update(gal::CRenderTargetBase* target) {
    if (mText.IsInitialised()) {
        LayoutProjected(target);
        LayoutFacing();
    }
    GenerateFrame(target);
}

// Fills a geometry from the batch at the same index. It serves both as the reload callback and as
// a direct call from BuildGeometry, and finds the index by searching mGeometries for the resource.
bool CGuiDebugObj::_GenerateGeometry(gal::CResource* resource, const dtl::any&) {
    auto* geometry = static_cast<gal::CGeometry*>(resource);
    uint32_t index = 0;
    while (index < mGeometries.size() && mGeometries[index].Get() != geometry) ++index;
    // Geometries outlive the frame they were made for, so there may be more of them than batches;
    // one without a batch is initialised with no components.
    if (index >= mRenderList.size()) return geometry->Init(gal::Geometry::PRIMITIVE_TRIANGLES, nullptr, gal::Geometry::FORMAT_FLOAT);
    const CBatch& batch = mRenderList[index];
    const uint32_t per = PerPrimitive(batch.mGeomType);
    const gal::Geometry::EPrimitiveType primitive = per == 2   ? gal::Geometry::PRIMITIVE_LINES
                                                    : per == 3 ? gal::Geometry::PRIMITIVE_TRIANGLES
                                                               : gal::Geometry::PRIMITIVE_POINTS;
    const bool textured = TexturedKind(batch.mGeomId);
    // Entries hold the type, the begin and end of the data and the stride in bytes. The pointers
    // go straight into the batch's vectors. The first of the two end markers is a spare place for
    // texture coordinates, so the list stays terminated either way.
    gal::Geometry::TComponent list[5] = {
        {gal::Geometry::SEM_INDICES, dtl::TypeId<uint16_t>(), batch.mIndices.data(),
         batch.mIndices.data() + batch.mIndices.size(), 2},
        {gal::Geometry::SEM_POSITION, dtl::TypeId<GVec3<float>>(), batch.mPositions.data(),
         batch.mPositions.data() + batch.mPositions.size(), 12},
        {gal::Geometry::SEM_COLOR0, dtl::TypeId<GVec4<unsigned char>>(), batch.mColours.data(),
         batch.mColours.data() + batch.mColours.size(), 4},
        {gal::Geometry::SEM_END, nullptr, nullptr, nullptr, 0},
        {gal::Geometry::SEM_END, nullptr, nullptr, nullptr, 0},
    };
    if (textured) {
        list[3] = {gal::Geometry::SEM_TEXUV0, dtl::TypeId<GVec2<float>>(), batch.mUVs.data(),
                   batch.mUVs.data() + batch.mUVs.size(), 8};
    }
    return geometry->Init(primitive, list, gal::Geometry::FORMAT_FLOAT);
}

// Geometry objects are reused by index from frame to frame and made only when a frame has more
// batches than any before. With no manager to make one, the batch stays without geometry and
// DrawBatch skips it.
void CGuiDebugObj::BuildGeometry(uint32_t index, gal::CRenderManager* manager) {
    if (index >= mGeometries.size()) {
        if (manager == nullptr) return;
        mGeometries.resize(index + 1);
        mGeometries[index] = manager->CreateGeometry(
            kGeometryName, gal::TReloadFn(this, &CGuiDebugObj::_GenerateGeometry), dtl::any(), false);
    }
    gal::CGeometry* geometry = mGeometries[index].Get();
    if (geometry == nullptr) return;
    // Called for new and reused geometries alike, so the contents are those of this frame's batch.
    _GenerateGeometry(geometry, dtl::any());
    mRenderList[index].mGeometry = mGeometries[index];
}

// --- Render ---------------------------------------------------------------------------

void CGuiDebugObj::SelectTexture(uint32_t page) {
    TShaderSlot& slot = mShaders[1];
    // The shader may lack a texture parameter, in which case its index is -1. Otherwise the page
    // takes effect with the next DrawBatch, which looks up an instance from these parameters.
    if (slot.mTexture < 0) return;
    slot.mParams.SetValue<TTextureRef>(uint32_t(slot.mTexture), TTextureRef(mText.GetPage(page)));
}

// Commits one batch, or a part of it, with the shader slot that suits it. The range counts
// primitives, not indices. A textured batch needs SelectTexture for its page beforehand.
bool CGuiDebugObj::DrawBatch(gal::CRenderTargetBase* target, uint32_t index, bool textured,
                             const GMat3x4<float>* world, const GVec2<unsigned int>& range) {
    const CBatch& batch = mRenderList[index];
    TShaderSlot& slot = mShaders[textured ? 1 : 0];
    if (slot.mShader.Get() == nullptr || batch.mGeometry.Get() == nullptr) return false;
    // Parameter 0 is where the geometry goes, so the instance found next belongs to this batch's
    // geometry and page.
    if (slot.mParams.GetSize() > 0) slot.mParams.SetValue<TGeometryRef>(0, TGeometryRef(batch.mGeometry.Get()));
    dtl::CRefPtrConst<gal::CShaderInstance> instance = slot.mShader->GetInstance(slot.mParams);
    if (instance.Get() == nullptr) return false;
    // An instance marked dirty has to be brought up to date before it is committed; the lookup
    // hands out const references, hence the cast.
    if (instance->mDirty) const_cast<gal::CShaderInstance*>(instance.Get())->_Update(false);
    std::vector<dtl::CRefPtrConst<gal::CShaderInstance>>& kept = mBatchInstances[textured ? 1 : 0];
    if (kept.size() <= index) kept.resize(index + 1);
    // Holds a reference beyond this call, until another instance takes the same index or the
    // object is destroyed.
    kept[index] = instance;
    target->Commit(*instance, range, world);
    return true;
}

bool CGuiDebugObj::Render(gal::CRenderTargetBase* target) {
    if (target == nullptr || !mDrawn) return true;
    // Runs before the pass is checked, so the collected batches are used up even when Render then
    // returns false.
    _Update(target);
    SelectTexture(0);
    // The pass is looked up once and kept; while it has not been found, the index stays -1 and the
    // next Render tries again.
    if (mPass.mIndex == -1) {
        gal::CRenderAPI* api = target->GetRenderAPI();
        gal::CRenderManager* manager = api != nullptr ? api->GetRenderManager() : nullptr;
        if (manager != nullptr) mPass = manager->FindPass(gal::gid_DiffuseOpaque);
    }
    if (mPass.mIndex == -1 || !target->BeginBlock(mPass)) return false;
    // Without a camera the screen batches are not drawn either. The block has been opened by now,
    // so it must be closed on this path too.
    if (mCamera == nullptr) {
        target->EndBlock();
        return true;
    }
    const GVec2<float> screen = DisplayOrViewportSize(*target);
    GMat3x4<float> world2Cam;
    mCamera->GetWorld2Cam(world2Cam);
    target->SetWorld2Cam(world2Cam);
    target->SetCam2View(mCamera->GetProj());
    mDrawnBatches.assign(mRenderList.size(), false);
    const auto range = [](const CBatch& batch) {
        // Converts indices to primitives: 12 indices at 3 per triangle give the range 0 to 4. The
        // lower bound of 1 prevents a division by zero.
        return GVec2<unsigned int>(0u, uint32_t(batch.mIndices.size()) / std::max(1u, PerPrimitive(batch.mGeomType)));
    };
    // World batches.
    for (size_t i = 0; i < mRenderList.size(); ++i) {
        const CBatch& batch = mRenderList[i];
        if (PassOf(batch.mGeomType) != 3) continue;
        const bool textured = batch.mGeomId == eWorldTexOpaque || batch.mGeomId == eWorldTexTranslucent;
        // The page is set per batch, as the texture parameter still holds whatever the previous
        // batch selected.
        if (textured) SelectTexture(batch.mPage);
        DrawBatch(target, uint32_t(i), textured, nullptr, range(batch));
        mDrawnBatches[i] = true;
    }
    // Camera-facing text, one commit per text and page with its own transform.
    uint32_t facingIndex = 0;
    for (size_t i = 0; i < mRenderList.size(); ++i) {
        const CBatch& batch = mRenderList[i];
        if (PassOf(batch.mGeomType) != 4) continue;
        SelectTexture(batch.mPage);
        for (const TFacingRange& r : mFacingRanges) {
            // A range belongs to this batch if its list position matches the one GenerateFrame
            // recorded; the bounds checks keep both lookups inside their arrays.
            if (facingIndex >= mFacingBatches.size() || r.mBatch != mFacingBatches[facingIndex] ||
                r.mText >= mBillboardTexts.size()) {
                continue;
            }
            target->SetWorld2Cam(world2Cam);
            target->SetCam2View(mCamera->GetProj());
            const GMat3x4<float> facing = FacingTransform(mBillboardTexts[r.mText]);
            // Ranges are stored in indices and the commit wants triangles, so indices 12 to 18
            // become triangles 4 to 6.
            DrawBatch(target, uint32_t(i), true, &facing, GVec2<unsigned int>(r.mFirst / 3, r.mEnd / 3));
        }
        // Advances once per camera-facing batch, drawn or not, to stay in step with
        // mFacingBatches, which was filled in the same order.
        ++facingIndex;
        mDrawnBatches[i] = true;
    }
    // Screen batches in pixels, origin top-left, y down. A refused push (the
    // stack is full) leaves the caller's level to pop.
    const bool pushed = target->PushViewport();
    // Replaces the world camera, so that screen vertices given in pixels are mapped by the
    // projection below alone.
    target->SetWorld2Cam(GMat3x4<float>::Identity());
    target->SetCam2View(PixelsToClip(screen.x, screen.y));
    for (size_t i = 0; i < mRenderList.size(); ++i) {
        // What is left over are the screen primitives and the projected text, whose vertices are
        // already in pixels.
        if (mDrawnBatches[i]) continue;
        const CBatch& batch = mRenderList[i];
        // Read from the type word, not the kind: 0x1153 has a leading 1 and is textured, 0x2123
        // has a leading 2 and is flat.
        const bool textured = ((batch.mGeomType >> 12) & 0xF) == 1;
        if (textured) SelectTexture(batch.mPage);
        DrawBatch(target, uint32_t(i), textured, nullptr, range(batch));
        mDrawnBatches[i] = true;
    }
    if (pushed) target->PopViewport();
    target->EndBlock();
    return true;
}

}  // namespace gfx
}  // namespace vdl
