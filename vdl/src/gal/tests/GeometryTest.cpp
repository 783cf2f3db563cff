// Vertex layouts and meshes: strides, fixed-point conversion, appending,
// duplicate positions, mesh resources (validated before reading) and the
// sharing of geometry infos between meshes.
#include "gal/CGeometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "GalTestSupport.h"
#include "ResTree.h"
#include "gal/CRenderManager.h"
#include "numeric/GVec3.h"
#include "res/CResLock.h"

using namespace vdl;
using namespace vdl::gal::Geometry;
using galtest::RV;

namespace {

// The mask starts at 0. Init fills it from the component list or the resource, so an info from
// here holds no layout until one of those calls succeeds.
dtl::CRefPtr<gal::CGeometryInfo> NewInfo() {
    return gal::CGeometryInfo::Create(0, PRIMITIVE_TRIANGLES, FORMAT_FLOAT);
}

// Terminates the component lists given to Init and UpdateComponents, and also fills the unused
// slots of the tables given to _Append.
const TComponent kEnd = {SEM_END, nullptr, nullptr, nullptr, 0};

// The entry borrows the vector: it keeps raw begin and end pointers, so the vector must outlive
// its use and must not grow in between. The element type gives both the type id and the stride,
// e.g. 12 bytes for GVec3<float>.
template <class T>
TComponent Entry(uint32_t kind, const std::vector<T>& values) {
    return {kind, dtl::TypeId<T>(), values.data(), values.data() + values.size(), uint32_t(sizeof(T))};
}

// Steps by the slot's own stride rather than sizeof(GVec3<float>), because the components of an
// owning info are interleaved. It fits float geometries only and does not check v against the
// vertex count.
GVec3<float> PositionOf(const gal::CGeometryInfo& info, uint32_t v) {
    GVec3<float> p;
    std::memcpy(&p, static_cast<const uint8_t*>(info.Slot(1).mBegin) + size_t(v) * info.Slot(1).mStride, sizeof p);
    return p;
}

// A float geometry of `vertices` positions (x = vertex number) and `indices`
// indices (k mod vertices), owning its data.
dtl::CRefPtr<gal::CGeometryInfo> OwnedInfo(uint32_t vertices, uint32_t indices) {
    std::vector<GVec3<float>> positions(vertices);
    for (uint32_t v = 0; v < vertices; ++v) positions[v] = {float(v), 0.0f, 0.0f};
    std::vector<uint16_t> list(indices);
    // The modulo needs at least one vertex whenever indices are requested. With 10 vertices and 12
    // indices the list runs 0 to 9 and then 0, 1.
    for (uint32_t k = 0; k < indices; ++k) list[k] = uint16_t(k % vertices);
    const TComponent components[] = {Entry(SEM_INDICES, list), Entry(SEM_POSITION, positions), kEnd};
    auto info = NewInfo();
    // The last argument must be true here: both vectors die when this function returns, so the
    // info needs its own copy of the data.
    EXPECT_TRUE(info->Init(PRIMITIVE_TRIANGLES, components, FORMAT_FLOAT, true));
    return info;
}

// The stride is the packed sum of the components and the padded stride rounds it up to a multiple
// of 32. Floats: position 12 + normal 12 + UV 8 = 32, which stays 32; a 4-byte color makes 36,
// which becomes 64. Fixed: 12 + 6 + 4 = 22, which becomes 32. An unknown format gives 0 for both.
TEST(GeometryLayout, StridesFollowMaskAndFormat) {
    struct Case {
        uint32_t mask;
        EFormat format;
        uint32_t stride, padded;
    } cases[] = {
        {SEM_POSITION | SEM_NORMAL | SEM_TEXUV0, FORMAT_FLOAT, 32, 32},
        {SEM_POSITION | SEM_NORMAL | SEM_TEXUV0 | SEM_COLOR0, FORMAT_FLOAT, 36, 64},
        {0x3FE, FORMAT_FLOAT, 88, 96},
        {SEM_NORMAL, FORMAT_FLOAT, 24, 32},  // positions always counted
        {SEM_POSITION | SEM_NORMAL | SEM_TEXUV0, FORMAT_FIXED, 22, 32},
        {0x3FE, FORMAT_FIXED, 12 + 18 + 4 + 8 + 4 + 4, 64},
        {SEM_POSITION, EFormat(2), 0, 0},
    };
    for (const Case& c : cases) {
        // The constructor alone derives both strides from mask and format, so no vertex data are
        // needed for these checks.
        gal::CGeometryInfo info(c.mask, PRIMITIVE_TRIANGLES, c.format);
        EXPECT_EQ(info.mVertexStride, c.stride) << "mask " << c.mask << " format " << c.format;
        EXPECT_EQ(info.mPaddedStride, c.padded) << "mask " << c.mask << " format " << c.format;
    }
}

// Each component kind has its own scale: positions divide by 65536, normals by 8192 and weight
// bytes by 128. So -32768 reads as -0.5 and a weight of 64 as 0.5.
TEST(GeometryLayout, FixedResourceReadsAsFloat) {
    // One vertex: fixed position (65536, -32768, 0), normal (8192, 0, -8192),
    // weights (128, 64, 0, 0); no Format key means fixed data.
    std::vector<uint8_t> vertex(22, 0);
    const int32_t position[3] = {65536, -32768, 0};
    const int16_t normal[3] = {8192, 0, -8192};
    const uint8_t weights[4] = {128, 64, 0, 0};
    // The source vertex is packed without padding: position at 0, normal at 12, weights at 18, 22
    // bytes in total. The layout must match the order and sizes the mask implies for fixed data.
    std::memcpy(vertex.data(), position, 12);
    std::memcpy(vertex.data() + 12, normal, 6);
    std::memcpy(vertex.data() + 18, weights, 4);
    auto res = galtest::BuildResource(RV::Dict({{"VertexFormat", RV::U(SEM_POSITION | SEM_NORMAL | SEM_WEIGHT)},
                                                {"Vertices", RV::Typed(vertex, 22)}}));
    auto info = NewInfo();
    ASSERT_TRUE(info->Init(res::CResLock(res.get())));
    EXPECT_EQ(info->mFormat, FORMAT_FLOAT) << "resource data are kept as floats";
    ASSERT_EQ(info->mVertexCount, 1u);
    // Slot numbers are the bit numbers of the semantic mask: position is bit 1, normal bit 2,
    // weights bit 9. With a single vertex the elements can be read straight from mBegin without
    // stepping by the stride.
    const float* p = static_cast<const float*>(info->Slot(1).mBegin);
    const float* n = static_cast<const float*>(info->Slot(2).mBegin);
    const float* w = static_cast<const float*>(info->Slot(9).mBegin);
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(p[1], -0.5f);
    EXPECT_EQ(p[2], 0.0f);
    EXPECT_EQ(n[0], 1.0f);
    EXPECT_EQ(n[1], 0.0f);
    EXPECT_EQ(n[2], -1.0f);
    EXPECT_EQ(w[0], 1.0f) << "a weight byte of 128 is 1.0";
    EXPECT_EQ(w[1], 0.5f);
    EXPECT_TRUE(info->mSubsets.empty()) << "without Subsets the geometry draws nothing";
}

TEST(GeometryLayout, FloatDataConvertIntoAFixedGeometry) {
    // A fixed geometry appending float data: products truncated toward zero.
    gal::CGeometryInfo info(SEM_POSITION | SEM_TEXUV0, PRIMITIVE_TRIANGLES, FORMAT_FIXED);
    std::vector<GVec3<float>> positions = {{1.5f, -0.25f, 2.0f}};
    std::vector<GVec2<float>> uvs = {{0.5f, -1.0f}};
    // _Append takes a table indexed by slot, unlike Init, which takes a terminated list in which
    // the entry's kind names the component. Slots without data must therefore be filled
    // explicitly.
    TComponent table[kSlotCount];
    for (TComponent& slot : table) slot = kEnd;
    table[1] = Entry(SEM_POSITION, positions);
    table[6] = Entry(SEM_TEXUV0, uvs);
    // The format argument describes the source table, not the geometry. It differs from the info's
    // own format here, and that difference is what causes the conversion.
    ASSERT_TRUE(info._Append(table, FORMAT_FLOAT, 0, 1));
    int32_t p[3];
    std::memcpy(p, info.Slot(1).mBegin, 12);
    EXPECT_EQ(p[0], 98304);
    EXPECT_EQ(p[1], -16384);
    EXPECT_EQ(p[2], 131072);
    int16_t uv[2];
    std::memcpy(uv, info.Slot(6).mBegin, 4);
    EXPECT_EQ(uv[0], 4096);
    EXPECT_EQ(uv[1], -8192);
    // The packed vertex is 12 + 4 = 16 bytes, padded to 32. Position and UV lie in the same block,
    // so both step by 32.
    EXPECT_EQ(info.Slot(6).mStride, 32u) << "components share the padded stride";
}

TEST(GeometryLayout, AppendingNoVerticesCopiesNothing) {
    // A table with data but a count of 0 onto an empty geometry: there is no
    // vertex block, so no component address may be formed from it (UBSan).
    gal::CGeometryInfo info(SEM_POSITION | SEM_NORMAL, PRIMITIVE_TRIANGLES, FORMAT_FLOAT);
    std::vector<GVec3<float>> positions = {{1.0f, 2.0f, 3.0f}};
    TComponent table[kSlotCount];
    for (TComponent& slot : table) slot = kEnd;
    table[1] = Entry(SEM_POSITION, positions);
    // The position vector serves as normals too, since both kinds are three floats and only
    // presence in the table matters here.
    table[2] = Entry(SEM_NORMAL, positions);
    ASSERT_TRUE(info._Append(table, FORMAT_FLOAT, 0, 0));
    EXPECT_EQ(info.mVertexCount, 0u);
    EXPECT_EQ(info.Slot(1).Count(), 0u);
    // The same table is used again with a count of 1, which shows that the empty append left the
    // info able to allocate its vertex block later.
    ASSERT_TRUE(info._Append(table, FORMAT_FLOAT, 0, 1));
    float p[3];
    std::memcpy(p, info.Slot(1).mBegin, 12);
    EXPECT_EQ(p[2], 3.0f) << "a later append still copies";
}

// Appending offsets the incoming data by the old counts: index values and vertex ranges by 20
// vertices, index ranges by 30 indices. The existing subset stays first and the incoming ones
// follow in order.
TEST(GeometryLayout, AppendShiftsIndicesAndSubsets) {
    auto big = OwnedInfo(20, 30);
    auto small = OwnedInfo(10, 12);
    // Init made one subset covering all 12 indices. Starting it at 3 makes the shifted begin 30 +
    // 3 = 33, which differs from the plain old index count.
    small->mSubsets[0].mIndexBegin = 3;  // a second subset checks the shift of every range
    gal::CGeometryInfo::CSubSet extra;
    extra.mIndexBegin = 6;
    extra.mIndexEnd = 12;
    extra.mVertexBegin = 5;
    extra.mVertexEnd = 10;
    small->mSubsets.push_back(extra);
    // Only growth of the version is checked, not by how much, so an append may raise it more than
    // once.
    const uint32_t versionBefore = big->mVersion;
    ASSERT_TRUE(big->Append(*small));
    EXPECT_EQ(big->mVertexCount, 30u);
    EXPECT_EQ(big->mIndexCount, 42u);
    for (uint32_t k = 0; k < 12; ++k) {
        // For k = 11 the source index is 1, so entry 41 must hold 1 + 20 = 21.
        EXPECT_EQ(big->mIndexData[30 + k], uint16_t(k % 10 + 20)) << "index " << 30 + k;
    }
    EXPECT_EQ(PositionOf(*big, 25).x, 5.0f) << "appended vertices follow the old ones";
    ASSERT_EQ(big->mSubsets.size(), 3u);
    EXPECT_EQ(big->mSubsets[1].mIndexBegin, 33u);
    EXPECT_EQ(big->mSubsets[1].mIndexEnd, 42u);
    // The extra subset moves from indices 6..12 to 36..42 and from vertices 5..10 to 25..30.
    EXPECT_EQ(big->mSubsets[2].mIndexBegin, 36u);
    EXPECT_EQ(big->mSubsets[2].mVertexBegin, 25u);
    EXPECT_EQ(big->mSubsets[2].mVertexEnd, 30u);
    EXPECT_GT(big->mVersion, versionBefore);
}

// The limit is on the combined vertex count: 40000 + 25537 = 65537 would need index 65536, which
// wraps to 0 in 16 bits. 40000 + 25536 = 65536 has 65535 as its highest index and is accepted.
TEST(GeometryLayout, AppendRefusals) {
    auto big = OwnedInfo(40000, 3);
    auto more = OwnedInfo(25537, 3);
    EXPECT_FALSE(big->Append(*more)) << "65537 vertices would wrap 16-bit indices";
    EXPECT_EQ(big->mVertexCount, 40000u) << "a refused append changes nothing";
    // This works on the same geometry as the refused append, so it can reach exactly 65536 only if
    // that refusal left the count at 40000.
    auto fits = OwnedInfo(25536, 3);
    EXPECT_TRUE(big->Append(*fits)) << "65536 vertices still fit";

    // An info over outside arrays is not appended to.
    std::vector<GVec3<float>> positions(4);
    const TComponent components[] = {Entry(SEM_POSITION, positions), kEnd};
    auto outside = NewInfo();
    // With false the info keeps pointing at the caller's array, so `positions` has to stay alive
    // as long as the info is used.
    outside->Init(PRIMITIVE_TRIANGLES, components, FORMAT_FLOAT, false);
    auto other = NewInfo();
    other->Init(PRIMITIVE_TRIANGLES, components, FORMAT_FLOAT, true);
    EXPECT_FALSE(outside->Append(*other));
    // Changed only after the previous check, so that refusal comes from the outside arrays alone
    // and the next one, on an owning info, from the primitive type.
    other->mPrimitive = PRIMITIVE_LINES;
    auto owned = NewInfo();
    owned->Init(PRIMITIVE_TRIANGLES, components, FORMAT_FLOAT, true);
    EXPECT_FALSE(owned->Append(*other)) << "another primitive type";
}

// A list holding nothing but the terminator is valid input: Init succeeds with mask 0 and still
// makes a subset, with empty ranges. This differs from a resource without Subsets, which gives no
// subset at all.
TEST(GeometryLayout, EmptyListGivesOneEmptySubset) {
    auto info = NewInfo();
    EXPECT_TRUE(info->Init(PRIMITIVE_TRIANGLES, &kEnd, FORMAT_FLOAT, false));
    EXPECT_EQ(info->mMask, 0u);
    ASSERT_EQ(info->mSubsets.size(), 1u);
    EXPECT_EQ(info->mSubsets[0].mIndexEnd, 0u);
    EXPECT_EQ(info->mSubsets[0].mVertexEnd, 0u);
}

// The first Init fixes the set of component kinds. Later updates may change the arrays and the
// vertex count, but may not bring in a kind the mask lacks.
TEST(GeometryLayout, UpdateComponentsRefusesKindsOutsideTheMask) {
    std::vector<GVec3<float>> a(3), b(5);
    std::vector<GVec2<float>> uv(5);
    const TComponent first[] = {Entry(SEM_POSITION, a), kEnd};
    auto info = NewInfo();
    info->Init(PRIMITIVE_TRIANGLES, first, FORMAT_FLOAT, false);
    const TComponent second[] = {Entry(SEM_POSITION, b), kEnd};
    EXPECT_TRUE(info->UpdateComponents(second));
    EXPECT_EQ(info->mVertexCount, 5u);
    // Pointer equality shows that the update rebinds the slot to the new array and copies nothing.
    EXPECT_EQ(info->Slot(1).mBegin, b.data());
    const TComponent third[] = {Entry(SEM_POSITION, a), Entry(SEM_TEXUV0, uv), kEnd};
    EXPECT_FALSE(info->UpdateComponents(third));
    // A refused update does not restore the earlier count of 5, so after a failure the info must
    // be treated as having no vertices.
    EXPECT_EQ(info->mVertexCount, 0u) << "counts stay 0 after a refused update";
}

// Positions on a small grid so that many coincide, with bones and weights.
struct SkinnedCloud {
    std::vector<GVec3<float>> positions;
    std::vector<GVec4<unsigned char>> bones;
    std::vector<GVec4<float>> weights;
    // There are only 4 x 4 x 4 = 64 possible positions, so 300 vertices always give at least 236
    // duplicates. Different standard libraries may draw different clouds from one seed; the test
    // allows for that by searching each cloud rather than comparing with recorded values.
    explicit SkinnedCloud(uint32_t n, uint32_t seed) : positions(n), bones(n), weights(n) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> cell(0, 3);
        for (auto& p : positions) p = {float(cell(random)) * 0.5f, float(cell(random)), -float(cell(random))};
    }
};

// mDuplicates has one entry per vertex. The lowest vertex at a position holds 0xFFFF and the
// others hold a lower vertex at the same position. The search accepts any such lower vertex, not
// just the lowest.
TEST(GeometryLayout, DuplicatesMatchABruteForceSearch) {
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        SkinnedCloud cloud(300, seed);
        const TComponent components[] = {Entry(SEM_POSITION, cloud.positions), Entry(SEM_BONE, cloud.bones),
                                         Entry(SEM_WEIGHT, cloud.weights), kEnd};
        auto info = NewInfo();
        info->Init(PRIMITIVE_TRIANGLES, components, FORMAT_FLOAT, true);
        // An assertion rather than an expectation, because the loop below indexes mDuplicates up
        // to 299.
        ASSERT_EQ(info->mDuplicates.size(), 300u);
        for (uint32_t v = 0; v < 300; ++v) {
            bool lowerTwin = false;
            for (uint32_t u = 0; u < v; ++u) {
                const auto& p = cloud.positions[u];
                const auto& q = cloud.positions[v];
                // Compares coordinates with ==, not bytes, so 0.0 and -0.0 count as the same
                // position.
                lowerTwin |= p.x == q.x && p.y == q.y && p.z == q.z;
            }
            const uint16_t d = info->mDuplicates[v];
            if (!lowerTwin) {
                EXPECT_EQ(d, 0xFFFF) << "seed " << seed << " vertex " << v << " is the lowest of its position";
                continue;
            }
            // Also rejects the marker 0xFFFF for a vertex that has a lower twin, and keeps d
            // within the positions indexed next.
            ASSERT_LT(d, v) << "seed " << seed << " vertex " << v << " maps to a lower vertex";
            const auto& p = cloud.positions[d];
            const auto& q = cloud.positions[v];
            EXPECT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z) << "seed " << seed << " vertex " << v;
        }
    }
    SkinnedCloud cloud(10, 9);
    const TComponent noWeights[] = {Entry(SEM_POSITION, cloud.positions), Entry(SEM_BONE, cloud.bones), kEnd};
    auto info = NewInfo();
    info->Init(PRIMITIVE_TRIANGLES, noWeights, FORMAT_FLOAT, true);
    EXPECT_TRUE(info->mDuplicates.empty()) << "without weights no duplicate map is made";
}

// --- Mesh resources ------------------------------------------------------------

// A float mesh of `vertices` positions with the given indices and subsets.
RV FloatMesh(uint32_t vertices, const std::vector<uint16_t>& indices, std::vector<RV> subsets,
             uint32_t mask = SEM_POSITION, uint32_t stride = 12) {
    // All bytes start at 0 and only the x coordinate is written, so wider layouts get zero in
    // their remaining components. The stride must be at least 4 for that write to fit.
    std::vector<uint8_t> data(size_t(vertices) * stride, 0);
    for (uint32_t v = 0; v < vertices; ++v) {
        const float x = float(v);
        std::memcpy(data.data() + size_t(v) * stride, &x, 4);
    }
    // The Format key is required here, since a resource without it is read as fixed point. The
    // stride travels with the Vertices data, so a caller can make it disagree with the mask.
    return RV::Dict({{"Format", RV::Id("Float")},
                     {"VertexFormat", RV::U(mask)},
                     {"Indices", RV::Of(indices)},
                     {"Vertices", RV::Typed(data, stride)},
                     {"Subsets", RV::Array(std::move(subsets))}});
}

// Both ranges are half-open: {0, 3} covers elements 0, 1 and 2, and an end equal to the element
// count is still valid.
RV Subset(const std::string& material, uint32_t i0, uint32_t i1, uint32_t v0, uint32_t v1) {
    return RV::Dict({{"MtlID", RV::Id(material)},
                     {"RangeIdx", RV::Of(std::vector<uint32_t>{i0, i1}, 4)},
                     {"RangeVtx", RV::Of(std::vector<uint32_t>{v0, v1}, 4)}});
}

// Init must agree with ValidateResource on each case and leave the vertex count at 0 when it
// refuses. Normals raise the needed stride to 24, so 12 is refused; 16 for positions alone merely
// leaves gaps and is accepted.
TEST(MeshResource, ValidationRefusesBeforeReading) {
    struct Case {
        const char* what;
        RV mesh;
        bool valid;
    } cases[] = {
        {"a sound mesh", FloatMesh(3, {0, 1, 2}, {Subset("m", 0, 3, 0, 3)}), true},
        {"an index at the vertex count", FloatMesh(3, {0, 1, 3}, {}), false},
        {"an index range past the list", FloatMesh(3, {0, 1, 2}, {Subset("m", 0, 4, 0, 3)}), false},
        {"a vertex range past the vertices", FloatMesh(3, {0, 1, 2}, {Subset("m", 0, 3, 1, 4)}), false},
        {"a reversed range", FloatMesh(3, {0, 1, 2}, {Subset("m", 2, 1, 0, 3)}), false},
        {"a stride below the components", FloatMesh(3, {0, 1, 2}, {}, SEM_POSITION | SEM_NORMAL, 12), false},
        {"a stride above the components", FloatMesh(3, {0, 1, 2}, {}, SEM_POSITION, 16), true},
    };
    for (const Case& c : cases) {
        auto res = galtest::BuildResource(c.mesh);
        EXPECT_EQ(gal::CGeometryInfo::ValidateResource(res::CResLock(res.get())), c.valid) << c.what;
        auto info = NewInfo();
        EXPECT_EQ(info->Init(res::CResLock(res.get())), c.valid) << c.what;
        if (!c.valid) {
            EXPECT_EQ(info->mVertexCount, 0u) << c.what << ": nothing read";
        }
    }
}

// Creates geometries through the manager with a load callback, and keeps the resources and loaders
// alive for as long as the manager may call back.
class Meshes : public galtest::NullGalTest {
protected:
    struct Loader {
        // Borrowed from mResources, which must outlive the loader.
        const res::CRes* mRes;
        bool Load(gal::CResource* resource, const dtl::any&) {
            // The cast is valid because this loader is handed only to CreateGeometry.
            return static_cast<gal::CGeometry*>(resource)->Init(res::CResLock(mRes));
        }
    };
    dtl::CRefPtr<gal::CGeometry> Load(const RV& mesh) {
        mResources.push_back(galtest::BuildResource(mesh));
        // The callback holds the loader's address, so each loader is allocated separately: growth
        // of the vector then moves only the pointers, not the loaders themselves.
        mLoaders.push_back(std::make_unique<Loader>(Loader{mResources.back().get()}));
        // A refused Init leaves the returned pointer null, so callers can test the result of Load
        // for failure.
        return dtl::CRefPtr<gal::CGeometry>(Manager().CreateGeometry(
            "mesh", gal::TReloadFn(mLoaders.back().get(), &Loader::Load), dtl::any(), true));
    }
    void TearDown() override {
        // The base teardown runs first, while the callbacks still point to live loaders. Loaders
        // go next and the resources they point to last.
        galtest::NullGalTest::TearDown();
        mLoaders.clear();
        mResources.clear();
    }
    std::vector<std::unique_ptr<res::CUnmanagedRes>> mResources;
    std::vector<std::unique_ptr<Loader>> mLoaders;
};

// Meshes with the same layout are appended to one info, and each keeps its run of subsets as
// [mFirstSubset, mEndSubset). The runs here have 2, 1 and 3 subsets, giving 0..2, 2..3 and 3..6;
// the empty subset c2 still takes a place.
TEST_F(Meshes, EqualLayoutsShareOneInfoInSubsetRuns) {
    auto a = Load(FloatMesh(4, {0, 1, 2, 1, 2, 3}, {Subset("a1", 0, 3, 0, 3), Subset("a2", 3, 6, 0, 4)}));
    auto b = Load(FloatMesh(3, {0, 1, 2}, {Subset("b1", 0, 3, 0, 3)}));
    auto c = Load(FloatMesh(3, {2, 1, 0}, {Subset("c1", 0, 3, 0, 3), Subset("c2", 0, 0, 0, 0), Subset("c3", 0, 3, 0, 3)}));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->GetInfo(), b->GetInfo());
    EXPECT_EQ(b->GetInfo(), c->GetInfo());
    EXPECT_EQ(a->mFirstSubset, 0u);
    EXPECT_EQ(a->mEndSubset, 2u);
    EXPECT_EQ(b->mFirstSubset, 2u);
    EXPECT_EQ(b->mEndSubset, 3u);
    EXPECT_EQ(c->mFirstSubset, 3u);
    EXPECT_EQ(c->mEndSubset, 6u);
    const gal::CGeometryInfo& shared = *a->GetInfo();
    // a and b contribute 6 + 3 = 9 indices, so entry 9 is c's first index, 2, shifted by 4 + 3 = 7
    // vertices.
    EXPECT_EQ(shared.mIndexData[9], 7 + 2) << "c's indices follow a's 4 and b's 3 vertices";
    EXPECT_EQ(shared.mSubsets[3].mIndexBegin, 9u);
    // The result counts from the start of the shared info, not from the mesh's own first subset.
    // The search covers only the mesh's own run.
    EXPECT_EQ(b->FindSubSet("b1"), 2);
    EXPECT_EQ(b->FindSubSet("a1"), -1) << "a name of another mesh of the shared info";
    EXPECT_EQ(c->FindSubSet("c3"), 5);
    // Ending one mesh drops only its own hold on the info; b and c still refer to it.
    a->End();
    EXPECT_EQ(a->GetInfo(), nullptr);
    EXPECT_EQ(b->FindSubSet("b1"), 2) << "the shared info lives on";
}

RV SkinnedMesh(uint32_t bones, uint32_t positions, uint32_t mask = 0x302) {
    // VertexStride always counts the 12 position bytes, so they are taken off when the mask has no
    // positions. For 0x302 the stride is 12 + 4 + 16 = 32.
    const uint32_t stride = gal::Geometry::VertexStride(mask, FORMAT_FLOAT) - ((mask & SEM_POSITION) ? 0 : 12);
    RV mesh = FloatMesh(2, {0, 1, 1}, {Subset("s", 0, 3, 0, 2)}, mask, stride);
    std::vector<RV> names;
    for (uint32_t i = 0; i < bones; ++i) names.push_back(RV::Id("bone" + std::to_string(i)));
    // The skeleton arrays hold 3 position, 4 rotation and 12 transform floats per bone. Only the
    // Positions count can be set apart from the number of names, which lets a test build a
    // skeleton that does not match.
    mesh.entries.push_back(
        {"Properties",
         RV::Dict({{"Skl", RV::Dict({{"Names", RV::Array(names)},
                                      {"Positions", RV::Of(std::vector<float>(3 * positions, 1.0f), 12)},
                                      {"Rotations", RV::Of(std::vector<float>(4 * bones, 0.5f), 16)},
                                      {"Transforms", RV::Of(std::vector<float>(12 * bones, 2.0f), 48)}})}})});
    return mesh;
}

TEST_F(Meshes, SkinnedMeshesKeepTheirInfoAndPoses) {
    auto first = Load(SkinnedMesh(3, 3));
    auto second = Load(SkinnedMesh(3, 3));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->GetInfo(), second->GetInfo()) << "geometry with weights is never shared";
    ASSERT_EQ(first->mSkinPoses.size(), 3u);
    EXPECT_EQ(first->mSkinPoses[2].mName, gal::TResName("bone2"));
    EXPECT_EQ(first->mSkinPoses[2].mTransform[11], 2.0f);
    EXPECT_EQ(first->mSkinPoses[1].mRotation[3], 0.5f);
    EXPECT_NE(first->mSkinPoses[0].mPositionProperty, 0u);
    EXPECT_NE(first->mSkinPoses[0].mPositionProperty, first->mSkinPoses[0].mRotationProperty);
    // The two meshes have separate infos but the same bone names, so the shared id depends on the
    // name and not on the mesh.
    EXPECT_EQ(first->mSkinPoses[0].mPositionProperty, second->mSkinPoses[0].mPositionProperty)
        << "a bone's property is registered once";
    EXPECT_FALSE(Load(SkinnedMesh(3, 2))) << "Positions shorter than Names is refused";
    // 0x102 is the default mask without the weight bit. The Skl entry is still in the resource, so
    // the empty pose list follows from the mask.
    auto boneOnly = Load(SkinnedMesh(3, 3, 0x102));
    ASSERT_TRUE(boneOnly);
    EXPECT_TRUE(boneOnly->mSkinPoses.empty()) << "bones without weights read no skeleton";
}

}  // namespace

// The sample content (content/iphone/data/gfx, compiled into the fuzz corpus)
// loads through the readers.
#include <fstream>
#include <iterator>

#include "TestPaths.h"
#include "gal/CTexture.h"
#include "krt/streams/Streams.h"
#include "res/ResFile.h"

namespace {

std::unique_ptr<vdl::res::CUnmanagedRes> LoadCompiled(const std::string& name) {
    std::ifstream file(std::string(VDL_TEST_SOURCE_DIR) + "/fuzz/corpus/GalResourceFuzz/" + name, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. A file that cannot be opened gives an empty vector.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    vdl::krt::CMemInputStream in(bytes.data(), unsigned(bytes.size()));
    auto res = std::make_unique<vdl::res::CUnmanagedRes>();
    // An expectation, since ASSERT macros need a void function. Empty input skips LoadRes, and the
    // resource is returned even after a failure, so the caller carries on with it.
    EXPECT_TRUE(!bytes.empty() && vdl::res::LoadRes(&in, *res)) << name;
    return res;
}

TEST_F(Meshes, SampleContentLoads) {
    for (const char* name : {"rgba8_mips.qnt", "rgb8_chain.qnt", "rgba4444.qnt", "r6g6b6a6.qnt", "pvrtc4.qnt", "pvrtc2.qnt"}) {
        auto res = LoadCompiled(name);
        // No callback is given, so the test calls Init itself and can check its result directly.
        dtl::CRefPtr<gal::CTexture> texture(Manager().CreateTexture(name, gal::TReloadFn(), dtl::any(), false));
        EXPECT_TRUE(texture->Init(res::CResLock(res.get()))) << name;
    }
    auto cubeRes = LoadCompiled("cube.qnt");
    dtl::CRefPtr<gal::CGeometry> mesh(Manager().CreateGeometry("cube", gal::TReloadFn(), dtl::any(), false));
    ASSERT_TRUE(mesh->Init(res::CResLock(cubeRes.get())));
    EXPECT_EQ(mesh->GetSemanticMask(), 1u | 2u | 32u | 64u);
    // The difference gives the mesh's own subset count wherever its run starts in the info.
    EXPECT_EQ(mesh->mEndSubset - mesh->mFirstSubset, 2u);
    auto quadRes = LoadCompiled("quad_fixed.qnt");
    dtl::CRefPtr<gal::CGeometry> quad(Manager().CreateGeometry("quad", gal::TReloadFn(), dtl::any(), false));
    ASSERT_TRUE(quad->Init(res::CResLock(quadRes.get())));
    const float* uv = static_cast<const float*>(quad->GetInfo()->Slot(6).mBegin);
    // The padded stride is in bytes; dividing by 4 turns it into a step in floats, so uv[2 *
    // stride] is the u of vertex 2.
    const uint32_t stride = quad->GetInfo()->mPaddedStride / 4;
    EXPECT_EQ(uv[2 * stride], 1.0f) << "the third corner's u read from fixed point";
    auto stripRes = LoadCompiled("strip_skinned.qnt");
    dtl::CRefPtr<gal::CGeometry> strip(Manager().CreateGeometry("strip", gal::TReloadFn(), dtl::any(), false));
    ASSERT_TRUE(strip->Init(res::CResLock(stripRes.get())));
    ASSERT_EQ(strip->mSkinPoses.size(), 2u);
    EXPECT_EQ(strip->mSkinPoses[1].mName, gal::TResName("tip"));
    EXPECT_EQ(strip->mSkinPoses[1].mTransform[3], -2.0f);
}

}  // namespace
