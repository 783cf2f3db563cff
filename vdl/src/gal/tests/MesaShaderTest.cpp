// The built-in shaders drawing on Mesa's OpenGL ES 1.1, pixels read back and
// compared with the pictures of fixtures/shader_golden.py.
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "GalTestSupport.h"
#include "gal/CGeometryBatcher.h"
#include "gal/CPPProgramDesc.h"
#include "gal/CShaderInstance.h"
#include "gal/CTexture.h"
#include "gal/galGID.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"
#include "sal/display/GVec2.h"

using namespace vdl;
using TGeometryRef = dtl::CRefPtrConst<gal::CGeometry>;
using TTextureRef = dtl::CRefPtrConst<gal::CTextureBase>;
using TColorBytes = GVec4<unsigned char>;

namespace {

// Side of the square target in pixels. Mesh() scales its coordinates by it and ExpectGolden()
// requires pictures of this size, so changing it calls for new golden files.
constexpr int kSize = 64;
// Four RGBA texels, two by two. Their RGB triples all differ, which the blit test needs: it
// gathers them in a set, where equal ones would merge.
const uint8_t kTexels[16] = {255, 255, 255, 255, 200, 100, 50, 255, 0, 255, 0, 128, 255, 0, 255, 64};

// One quad's vertices, in pixels of the 64 x 64 target.
struct TQuad {
    // Position and size count from the bottom left corner, because Mesh() maps y = 0 to -1 in clip
    // space.
    int x, y, w, h;
    TColorBytes colour;
};

// Fixture for drawing with shader instances. Mesh() builds the geometry and Instance() binds it to
// a shader with its parameters; a test then commits draws between BeginTarget() and EndTarget(),
// and the returned bytes go to ExpectGolden(). Meshes and instances are kept by the fixture until
// TearDown(), so tests can work with plain pointers and references.
class MesaShader : public galtest::MesaGalTest {
protected:
    void SetUp() override {
        galtest::MesaGalTest::SetUp();
        // The lines below need the display and the render manager, so they are skipped when the
        // base SetUp failed fatally.
        if (HasFatalFailure()) return;
        galtest::MesaDisplay()->SetDefaultFBO();
        mManager = mAPI->GetRenderManager();
        mSource = galtest::NewTexture(*mManager, 2, kTexels);
        static const uint8_t lWhite[4] = {255, 255, 255, 255};
        // A single white texel: modulating with it leaves the vertex colour unchanged, which the
        // skinning test uses.
        mWhite = galtest::NewTexture(*mManager, 1, lWhite);
        mTarget = mManager->GetTarget(kSize, kSize, "R8G8B8A8", gal::FILTER_NEAREST, gal::FILTER_NEAREST,
                                      gal::WRAP_CLAMP, gal::WRAP_CLAMP);
        mOpaque = mManager->FindPass(gal::gid_DiffuseOpaque);
        mBlend = mManager->FindPass(gal::gid_DiffuseBlend);
    }
    // The fixture's members are destroyed only after TearDown has run, so their references are
    // dropped here by hand, before the base closes down. Instances go first, as their parameter
    // tables refer to meshes and textures.
    void TearDown() override {
        mInstances.clear();
        mMeshes.clear();
        mSource.Reset();
        mWhite.Reset();
        galtest::MesaGalTest::TearDown();
    }
    // A mesh of quads (one subset each), with colours and texture coordinates
    // as asked; `bones` gives each vertex's bone (4 vertices a quad).
    gal::CGeometry* Mesh(const std::vector<TQuad>& quads, bool colours, bool uvs, const std::vector<uint8_t>& bones = {}) {
        // A deque keeps its elements in place when it grows at the end, so pointers into the
        // arrays of earlier meshes stay valid when another mesh is added.
        mData.emplace_back();
        TMeshData& d = mData.back();
        for (const TQuad& q : quads) {
            // Index of this quad's first vertex. The second quad starts at 4 and gets the indices
            // 4, 5, 6 and 4, 6, 7. Indices have 16 bits, so a mesh can hold at most 65536
            // vertices.
            const uint16_t base = uint16_t(d.positions.size());
            // Turns pixel edges into clip coordinates: x = 32 becomes 0 and x + w = 64 becomes 1.
            // Edges at whole pixels make a quad cover full pixels only, which the exact
            // comparisons depend on.
            const float x0 = -1.0f + 2.0f * q.x / kSize, x1 = -1.0f + 2.0f * (q.x + q.w) / kSize;
            const float y0 = -1.0f + 2.0f * q.y / kSize, y1 = -1.0f + 2.0f * (q.y + q.h) / kSize;
            // The corners run counter-clockwise: bottom left, bottom right, top right, top left.
            // Texture coordinates, bone lists and the diagonal shared by the two triangles all
            // follow this order.
            d.positions.insert(d.positions.end(), {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}});
            d.uvs.insert(d.uvs.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
            // Colours and texture coordinates are stored for every mesh, asked for or not; the
            // flags only decide whether they are listed as components below.
            d.colours.insert(d.colours.end(), 4, q.colour);
            d.indices.insert(d.indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                                               uint16_t(base + 3)});
        }
        // Each vertex follows a single bone with full weight. A list that is not empty must have
        // one entry for every vertex, since the component ranges below are measured with the
        // number of positions.
        for (uint8_t bone : bones) {
            d.bones.push_back({bone, 0, 0, 0});
            d.weights.push_back({1, 0, 0, 0});
        }
        const uint32_t n = uint32_t(d.positions.size());
        // Built only now that all arrays are full, because an insert may move a vector's storage
        // and leave these pointers stale. The last number of an entry is the size of one element
        // in bytes.
        std::vector<gal::Geometry::TComponent> list = {
            {gal::Geometry::SEM_INDICES, dtl::TypeId<uint16_t>(), d.indices.data(), d.indices.data() + d.indices.size(), 2},
            {gal::Geometry::SEM_POSITION, dtl::TypeId<GVec3<float>>(), d.positions.data(), d.positions.data() + n, 12}};
        if (colours) list.push_back({gal::Geometry::SEM_COLOR0, dtl::TypeId<TColorBytes>(), d.colours.data(), d.colours.data() + n, 4});
        if (uvs) list.push_back({gal::Geometry::SEM_TEXUV0, dtl::TypeId<GVec2<float>>(), d.uvs.data(), d.uvs.data() + n, 8});
        if (!bones.empty()) {
            list.push_back({gal::Geometry::SEM_BONE, dtl::TypeId<TColorBytes>(), d.bones.data(), d.bones.data() + n, 4});
            list.push_back({gal::Geometry::SEM_WEIGHT, dtl::TypeId<GVec4<float>>(), d.weights.data(), d.weights.data() + n, 16});
        }
        // Init() gets just the start of the list and no count, so this entry marks where it ends.
        list.push_back({gal::Geometry::SEM_END, nullptr, nullptr, nullptr, 0});
        mMeshes.emplace_back(mManager->CreateGeometry("quads", gal::TReloadFn(), dtl::any(), false));
        gal::CGeometry* mesh = mMeshes.back().Get();
        EXPECT_TRUE(mesh->Init(gal::Geometry::PRIMITIVE_TRIANGLES, list.data(), gal::Geometry::FORMAT_FLOAT));
        gal::CGeometryInfo* info = mesh->mInfo.Get();
        // Replaces the subsets that Init() left by one for each quad, so that a test can draw
        // quads one at a time.
        info->mSubsets.clear();
        for (uint32_t k = 0; k < quads.size(); ++k) {
            gal::CGeometryInfo::CSubSet subset;
            // Half-open ranges, six indices and four vertices a quad: quad 2 has indices 12 to 18
            // and vertices 8 to 12, the ends not included.
            subset.mIndexBegin = 6 * k;
            subset.mIndexEnd = 6 * k + 6;
            subset.mVertexBegin = 4 * k;
            subset.mVertexEnd = 4 * k + 4;
            info->mSubsets.push_back(subset);
        }
        // Called once the subset list is final, so that nothing rests on the subsets replaced
        // above.
        info->ComputeSkinMatrices();
        return mesh;
    }
    template <class T>
    static void Set(CPropTable& table, const char* name, const T& value) {
        galtest::SetParam(table, name, value);
    }
    // Works on a clone of the shader's parameters, so values set for one instance do not leak into
    // the next, and those left unset keep the shader's defaults. Entry 0 takes the geometry, and
    // setup fills the others by name. The returned reference is to the instance, not to the
    // vector's element, so it survives when mInstances grows.
    const gal::CShaderInstance& Instance(const char* shaderName, const gal::CGeometry* mesh,
                                         const std::function<void(CPropTable&)>& setup) {
        const gal::CShader* shader = mManager->GetShader(shaderName).Get();
        CPropTable table = shader->mParams.Clone();
        table.SetValue<TGeometryRef>(0, TGeometryRef(mesh));
        setup(table);
        mInstances.push_back(shader->GetInstance(table));
        return *mInstances.back();
    }
    // Opens a frame on a new viewport level with mTarget as its colour target; EndTarget() must
    // close it. A failed assertion leaves only this helper, not the test.
    void BeginTarget() {
        ASSERT_TRUE(Target().BeginRender());
        ASSERT_TRUE(Target().PushViewport());
        Target().SetColorTarget(mTarget);
        ASSERT_TRUE(Target().Validate());
        // With both matrices at identity, the clip coordinates that Mesh() computed reach the
        // target unchanged.
        Target().SetCam2View(GMat4x4<float>::Identity());
        Target().SetWorld2Cam(GMat3x4<float>::Identity());
        // The background is (51, 102, 153) in bytes. The comparison of translated programs passes
        // the same colour to its own renderer, so pixels that the alpha test rejects agree as
        // well.
        Target().Clear(gal::TColor(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0,
                       gal::CRenderTargetBase::CLEAR_COLOR | gal::CRenderTargetBase::CLEAR_DEPTH);
    }
    // Dumps before the pop, while mTarget is still the current target. The check is EXPECT_TRUE
    // because ASSERT macros cannot be used in a function that returns a value.
    std::vector<uint8_t> EndTarget() {
        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
        gal::CRenderTargetBase::TDump dump = {kSize, kSize, pixels.data()};
        Target().DumpColorBuffer(dump);
        EXPECT_TRUE(Target().PopViewport());
        Target().EndRender(nullptr);
        return pixels;
    }
    // RGB of a dump (bottom row first) against a golden PPM (top row first);
    // rows below `exactRows` (from the bottom) must match exactly.
    static void ExpectGolden(const std::vector<uint8_t>& rgba, const char* name, int tolerance, int exactRows = 0) {
        std::ifstream in(galtest::FixturePath(name), std::ios::binary);
        std::string magic;
        int width = 0, height = 0, maxValue = 0;
        in >> magic >> width >> height >> maxValue;
        // Skips the one whitespace byte between header and pixels, which would otherwise count as
        // pixel data.
        in.get();
        const std::vector<uint8_t> rgb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Compared with the fixed size of 64 * 64 * 3 = 12288 bytes, so a missing or cut-off file
        // fails here, before the loops index into it.
        ASSERT_EQ(rgb.size(), size_t(kSize) * kSize * 3) << name;
        int failures = 0;
        for (int row = 0; row < kSize && failures < 5; ++row) {
            for (int col = 0; col < kSize && failures < 5; ++col) {
                const uint8_t* got = &rgba[(size_t(row) * kSize + col) * 4];
                // Here the golden is flipped instead of the dump: dump row 0 is compared with
                // golden row 63.
                const uint8_t* want = &rgb[(size_t(kSize - 1 - row) * kSize + col) * 3];
                // With exactRows 32, rows 0 to 31 allow no difference and rows 32 to 63 allow the
                // given tolerance.
                const int allowed = row < exactRows ? 0 : tolerance;
                for (int c = 0; c < 3; ++c) {
                    if (std::abs(int(got[c]) - int(want[c])) > allowed) {
                        ADD_FAILURE() << name << ": pixel (" << col << ", " << row << ") from the bottom, channel " << c
                                      << " is " << int(got[c]) << ", the golden " << int(want[c]);
                        ++failures;
                        // Leaves the channel loop, so a pixel counts as one failure even when all
                        // three channels are off.
                        break;
                    }
                }
            }
        }
    }
    // The scene of shaders_scene.ppm, queued through the batcher or drawn at once.
    std::vector<uint8_t> DrawScene(bool batched) {
        // The flat quads fill the lower half, 32 pixels wide each. The upper half holds four
        // textured columns of 16 pixels: opaque, modulated, additive, and one from a mesh without
        // colours. No two draws overlap.
        const TColorBytes red = {255, 0, 0, 255}, blue = {0, 128, 255, 255}, tint = {255, 255, 128, 255};
        gal::CGeometry* flat = Mesh({{0, 0, 32, 32, red}, {32, 0, 32, 32, blue}}, true, false);
        gal::CGeometry* coloured = Mesh({{0, 32, 16, 32, tint}, {16, 32, 16, 32, tint}, {32, 32, 16, 32, tint}}, true, true);
        gal::CGeometry* plain = Mesh({{48, 32, 16, 32, tint}}, false, true);
        const TTextureRef source(mSource.Get());
        const gal::TColor color(1.0f, 0.5f, 1.0f, 1.0f);
        const auto textured = [&](const char* blend) {
            // The inner lambda outlives the call that made it, so blend is captured by value. The
            // captures by reference belong to DrawScene and are still alive when Instance() runs
            // the setup.
            return [&, blend](CPropTable& t) {
                Set(t, "Diffuse", source);
                Set(t, "Color", color);
                Set(t, "BlendMode", krt::HashString<krt::CHStrMgrNS>(blend));
            };
        };
        const gal::CShaderInstance& flatInstance = Instance("Flat", flat, [](CPropTable&) {});
        // Three instances share one mesh and differ in blend mode only; each later draws its own
        // subset of it.
        const gal::CShaderInstance& opaque = Instance("Texture", coloured, textured("None"));
        const gal::CShaderInstance& modulate = Instance("Texture", coloured, textured("Modulate"));
        const gal::CShaderInstance& additive = Instance("Texture", coloured, textured("Additive"));
        const gal::CShaderInstance& noColours = Instance("Texture", plain, textured("None"));
        struct TDraw {
            const gal::CShaderInstance* instance;
            unsigned subset;
        };
        // Draws are grouped by pass, since a block is opened for one pass at a time. The number is
        // the subset: the coloured mesh gives its quad 0 to the opaque pass and its quads 1 and 2
        // to the blend pass.
        const std::vector<TDraw> opaqueDraws = {{&flatInstance, 0}, {&flatInstance, 1}, {&opaque, 0}, {&noColours, 0}};
        const std::vector<TDraw> blendDraws = {{&modulate, 1}, {&additive, 2}};
        BeginTarget();
        for (const auto& [pass, draws] : {std::make_pair(mOpaque, opaqueDraws), std::make_pair(mBlend, blendDraws)}) {
            EXPECT_TRUE(Target().BeginBlock(pass));
            for (const TDraw& draw : draws) {
                if (batched) {
                    // This overload takes a subset number and queues the draw. EndBlock() has to
                    // run before the pixels are read.
                    Target().Commit(*draw.instance, draw.subset, nullptr, dtl::TBaseStrideIterator(), nullptr, 0);
                } else {
                    // This overload takes a half-open range of triangles. A quad has two, so
                    // subset 2 becomes triangles 4 to 6, the end not included: the same quad as in
                    // the batched path.
                    Target().Commit(*draw.instance, GVec2<unsigned int>(2 * draw.subset, 2 * draw.subset + 2), nullptr);
                }
            }
            Target().EndBlock();
        }
        return EndTarget();
    }

    // Arrays behind one mesh. Positions, texture coordinates and colours run in parallel, one
    // entry a vertex; bones and weights stay empty for a mesh that is not skinned.
    struct TMeshData {
        std::vector<GVec3<float>> positions;
        std::vector<GVec2<float>> uvs;
        std::vector<TColorBytes> colours;
        std::vector<TColorBytes> bones;
        std::vector<GVec4<float>> weights;
        std::vector<uint16_t> indices;
    };

    // Borrowed from the API object, never released here.
    gal::CRenderManager* mManager = nullptr;
    dtl::CRefPtr<gal::CTexture> mSource;
    dtl::CRefPtr<gal::CTexture> mWhite;
    gal::CTextureBase* mTarget = nullptr;
    galPass mOpaque;
    galPass mBlend;
    std::deque<TMeshData> mData;  // meshes reference these arrays
    std::vector<dtl::CRefPtr<gal::CGeometry>> mMeshes;
    // Holds the references that Instance() hands out, so an instance stays alive until TearDown().
    std::vector<dtl::CRefPtrConst<gal::CShaderInstance>> mInstances;
};

}  // namespace

TEST_F(MesaShader, FlatAndTexturedQuadsMatchTheGolden) {
    const std::vector<uint8_t> batched = DrawScene(true);
    // The lower 32 rows, the flat quads, must match exactly, while the textured and blended upper
    // half may be off by two a channel.
    ExpectGolden(batched, "shaders_scene.ppm", 2, 32);
    const std::vector<uint8_t> immediate = DrawScene(false);
    // The immediate picture is compared with the batched one and with no tolerance, so a
    // difference between the two paths shows even where both are close to the golden.
    EXPECT_TRUE(batched == immediate) << "batched and immediate drawing give the same pixels";
}

TEST_F(MesaShader, FlatMeshWithoutColoursDrawsWhiteAfterAColouredOne) {
    const TColorBytes red = {255, 0, 0, 255};
    gal::CGeometry* coloured = Mesh({{0, 0, 32, 64, red}}, true, false);
    // The quads are given red, but colours is false, so the red never becomes a component of the
    // mesh. Red on the right side would be the current colour left by the first draw.
    gal::CGeometry* plain = Mesh({{32, 0, 32, 64, red}}, false, false);
    const gal::CShaderInstance& first = Instance("Flat", coloured, [](CPropTable&) {});
    const gal::CShaderInstance& second = Instance("Flat", plain, [](CPropTable&) {});
    BeginTarget();
    ASSERT_TRUE(Target().BeginBlock(mOpaque));
    // Both draws lie in one block and the coloured one comes first; in the other order nothing
    // could be left over to show up.
    Target().Commit(first, GVec2<unsigned int>(0, 2), nullptr);
    Target().Commit(second, GVec2<unsigned int>(0, 2), nullptr);
    Target().EndBlock();
    const std::vector<uint8_t> pixels = EndTarget();
    // Column 8 lies inside the left quad, which spans 0 to 32, and column 40 inside the right one,
    // well away from their shared edge.
    const struct {
        int col;
        uint8_t rgb[3];
        const char* what;
    } probes[] = {{8, {255, 0, 0}, "the coloured mesh shows its vertex colour"},
                  {40, {255, 255, 255}, "the mesh without colours draws white, not the colour the last draw left"}};
    for (const auto& p : probes) {
        for (int row : {4, 32, 60}) {
            const uint8_t* got = &pixels[(size_t(row) * kSize + p.col) * 4];
            EXPECT_EQ(std::vector<int>(got, got + 3), std::vector<int>(p.rgb, p.rgb + 3)) << p.what << ", row " << row;
        }
    }
}

TEST_F(MesaShader, SkinnedStripFollowsItsTranslatedBone) {
    const TColorBytes colour = {64, 192, 32, 255};
    // Two quads: [0, 8) and [8, 16) pixels wide; the right column rides on bone 1.
    gal::CGeometry* strip = Mesh({{0, 0, 8, 16, colour}, {8, 0, 8, 16, colour}}, true, true,
                                 {0, 0, 0, 0, 0, 1, 1, 0});
    const TTextureRef white(mWhite.Get());
    // Only the texture is set; the colour and blend mode stay at the shader's defaults.
    const gal::CShaderInstance& instance = Instance("Texture", strip, [&](CPropTable& t) { Set(t, "Diffuse", white); });
    GMat3x4<float> bones[2] = {GMat3x4<float>::Identity(), GMat3x4<float>::Identity()};
    // Element 3 is the x translation of the first row. Clip space is 2 wide, so 0.5 means 0.5 / 2
    // * 64 = 16 pixels. The right column moves from 16 to 32 while the edge at 8 stays, so the
    // second quad stretches to cover 8 to 32.
    bones[1].m[3] = 0.5f;  // 16 pixels of the 64-pixel target
    BeginTarget();
    ASSERT_TRUE(Target().BeginBlock(mOpaque));
    // Both subsets are committed with the same two matrices, so bone numbers mean the same in
    // each. The array stays in scope past EndBlock(), which ends the queued draws.
    for (unsigned subset = 0; subset < 2; ++subset) {
        Target().Commit(instance, subset, nullptr, dtl::TBaseStrideIterator::Of(bones, 2), nullptr, 0);
    }
    Target().EndBlock();
    ExpectGolden(EndTarget(), "shaders_skinned.ppm", 0, kSize);
}

TEST_F(MesaShader, BlitIntoATargetAndOntoTheScreen) {
    const TTextureRef source(mSource.Get());
    const gal::CShaderInstance& instance = Instance("GuiShader", nullptr, [&](CPropTable& t) { Set(t, "Texture", source); });
    ASSERT_TRUE(Target().BeginRender());
    // Draws the texture over mTarget without a mesh of the test's own; the instance was made with
    // a null geometry.
    ASSERT_TRUE(Target().Blit(instance, mOpaque, mTarget, true, GMat3x4<float>::Identity()));
    ASSERT_TRUE(Target().PushViewport());
    // The dump reads the current target, so mTarget is put on a level of its own just for reading.
    // There is no Clear here, as it would wipe out the blit.
    Target().SetColorTarget(mTarget);
    ASSERT_TRUE(Target().Validate());
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    gal::CRenderTargetBase::TDump dump = {kSize, kSize, pixels.data()};
    Target().DumpColorBuffer(dump);
    ASSERT_TRUE(Target().PopViewport());
    ExpectGolden(pixels, "shaders_blit.ppm", 0, kSize);

    // A null target stands for the screen, whose pixels EndRender() then delivers.
    ASSERT_TRUE(Target().Blit(instance, mOpaque, nullptr, false, GMat3x4<float>::Identity()));
    std::vector<uint8_t> screen(320 * 480 * 4);
    gal::CRenderTargetBase::TDump screenDump = {320, 480, screen.data()};
    Target().EndRender(&screenDump);
    // The display may turn the picture: each quarter of the screen shows one texel.
    std::set<std::vector<uint8_t>> seen, texels;
    // Only RGB goes into the set, because the screen's pixels are compared without their alpha.
    for (int i = 0; i < 4; ++i) texels.insert(std::vector<uint8_t>(kTexels + 4 * i, kTexels + 4 * i + 3));
    // Samples the centre of each quarter: 80 and 240 across, 120 and 360 up. Sets ignore order, so
    // a turned or mirrored picture passes, but a missing texel or a blended colour does not.
    for (int qy : {120, 360}) {
        for (int qx : {80, 240}) {
            const uint8_t* p = &screen[(size_t(qy) * 320 + qx) * 4];
            seen.insert(std::vector<uint8_t>(p, p + 3));
        }
    }
    EXPECT_EQ(seen, texels) << "the four texels fill the four quarters of the screen";
}

TEST_F(MesaShader, TranslatedProgramsMatchTheFixedFunctionPixels) {
    using gal::TCombiner;
    // One row is drawn twice from the same description: by the engine's fixed pipeline and by the
    // program translated from it. The four combiners run without alpha test, and the eight alpha
    // functions all use Replace.
    struct Case {
        const char* name;
        TCombiner combiner;
        bool alphaTest;
        gal::TPixelMode::EFunction function;
    };
    std::vector<Case> cases = {
        {"Replace", TCombiner::Both(TCombiner::Replace, TCombiner::Texture), false, gal::TPixelMode::Always},
        {"Modulate", TCombiner::Both(TCombiner::Modulate, TCombiner::Texture, TCombiner::PrimaryColor), false,
         gal::TPixelMode::Always},
        {"Add", TCombiner::Both(TCombiner::Add, TCombiner::Texture, TCombiner::Constant), false, gal::TPixelMode::Always},
        {"Interpolate",
         TCombiner::Both(TCombiner::Interpolate, TCombiner::Texture, TCombiner::PrimaryColor, TCombiner::Constant), false,
         gal::TPixelMode::Always},
    };
    static const char* const lFunctions[8] = {"Never", "Less", "Equal", "NotEqual", "LEqual", "Greater", "GEqual", "Always"};
    // The position in both lists is the numeric value of EFunction, so their order must follow the
    // enumeration. The first list only labels failures; the second goes into the shader source.
    static const char* const lDefines[8] = {"NEVER", "LESS", "EQUAL", "NOTEQUAL", "LEQUAL", "GREATER", "GEQUAL", "ALWAYS"};
    for (uint32_t f = 0; f < 8; ++f) {
        cases.push_back({lFunctions[f], TCombiner::Both(TCombiner::Replace, TCombiner::Texture), true,
                         gal::TPixelMode::EFunction(f)});
    }
    // The constant as bytes; the engine packs its colour constant by truncation.
    const uint8_t constantBytes[4] = {64, 128, 192, 128};
    // The added half guards against truncation: 64.5 / 255 * 255 cuts back to 64, whereas plain 64
    // / 255 could come out just below 64 and be cut to 63.
    const gal::TColor constant((64 + 0.5f) / 255, (128 + 0.5f) / 255, (192 + 0.5f) / 255, (128 + 0.5f) / 255);
    const TColorBytes colour = {200, 150, 100, 180};
    // Covers the whole target and carries both colours and texture coordinates, so every combiner
    // source has data at each pixel.
    gal::CGeometry* quad = Mesh({{0, 0, kSize, kSize, colour}}, true, true);
    const TTextureRef source(mSource.Get());
    std::vector<dtl::CRefPtrConst<gal::CShader>> shaders;
    int index = 0;
    for (const Case& c : cases) {
        gal::CFPProgramDesc desc;
        gal::CFPProgramDesc::CSampler& sampler = desc.AddSampler();
        sampler.SetCombiner(c.combiner);
        sampler.texture.name = "Diffuse";
        sampler.texture.local = true;
        // Stream 6 and mask 0x40 name the same stream, as 0x40 is 1 << 6; change one and the other
        // must follow.
        sampler.textureStream = 6;
        sampler.streamMask |= 0x40;
        // Tint is not set in the parameter table below, so the draw relies on the value stored in
        // constantValue.
        sampler.constant.name = "Tint";
        sampler.constant.local = true;
        sampler.constantValue = constant;
        const gal::TPixelMode::TStencilMode stencil = {gal::TPixelMode::Keep, gal::TPixelMode::Keep,
                                                       gal::TPixelMode::Keep, gal::TPixelMode::Always, 0u, 0xFFFFFFFFu};
        // Between cases only the alpha test switch and its function change. The stencil mode
        // passes always and keeps its values, so it cannot affect the picture.
        const gal::TPixelMode mode(true, gal::TPixelMode::Less, gal::TPixelMode::None, c.alphaTest, c.function, 1.0f,
                                   gal::TPixelMode::Back, 0xFFFFFFFFu, false, stencil, stencil, true);
        // Each of the twelve cases gets a shader name of its own, Compare0 to Compare11.
        shaders.emplace_back(mManager->CreateShader(("Compare" + std::to_string(index++)).c_str(), gal::TReloadFn(),
                                                    dtl::any(), false));
        // The list holds references to const shaders, but setting one up changes it, hence the
        // cast.
        gal::CShader* shader = const_cast<gal::CShader*>(shaders.back().Get());
        shader->Init();
        // The first variation must come back as 0, the number that the pass program below returns.
        ASSERT_EQ(shader->AddVariation(gal::CVariation(shader, nullptr, desc, mode)), 0) << c.name;
        ASSERT_TRUE(shader->AddPass("Compare", "( Return +0 )"));
        CPropTable table = shader->mParams.Clone();
        table.SetValue<TGeometryRef>(0, TGeometryRef(quad));
        Set(table, "Diffuse", source);
        mInstances.push_back(shader->GetInstance(table));
        BeginTarget();
        ASSERT_TRUE(Target().BeginBlock(mManager->FindPass("Compare")));
        Target().Commit(*mInstances.back(), GVec2<unsigned int>(0, 2), nullptr);
        Target().EndBlock();
        const std::vector<uint8_t> fixed = EndTarget();

        gal::CPPProgramDesc translated;
        // The translation starts from the very description the fixed draw used, so a difference in
        // pixels comes from the drawing and not from the input.
        ASSERT_TRUE(translated.Load(desc)) << c.name;
        // The alpha test belongs to the pixel mode, not to the program description, so the
        // translated source has to be told about it through defines.
        if (c.alphaTest) {
            ASSERT_TRUE(translated.AddFSDefine("#define ALPHA_TEST\n"));
            ASSERT_TRUE(translated.AddFSDefine("#define ALPHA_FUNC %s\n", lDefines[c.function]));
            // Brings the stored reference down to the range 0 to 1; a stored 255 is printed as
            // 1.00.
            ASSERT_TRUE(translated.AddFSDefine("#define ALPHA_REF %.2f\n", double(mode.mAlphaReference) / 255.0));
        }
        galtest::TEs2Quad es2 = {translated.GetVSText(), translated.GetFSText(), {}, {0.2f, 0.4f, 0.6f, 1.0f},
                                 {colour.x, colour.y, colour.z, colour.w}, kTexels, 2, kSize};
        // No half is added here: this constant does not pass through the engine's packing, so the
        // plain byte / 255 is the value to use.
        for (int k = 0; k < 4; ++k) es2.constant[k] = constantBytes[k] / 255.0f;
        std::vector<uint8_t> programmable;
        std::string error;
        ASSERT_TRUE(galtest::RenderEs2Quad(es2, programmable, error)) << c.name << ": " << error;
        int worst = 0;
        for (size_t i = 0; i < fixed.size(); ++i) {
            // Index 3 of every pixel is alpha and is left out. The rest yields the largest
            // difference over the picture, of which up to 2 is accepted.
            if (i % 4 != 3) worst = std::max(worst, std::abs(int(fixed[i]) - int(programmable[i])));
        }
        EXPECT_LE(worst, 2) << c.name << ": the translated program draws what the fixed pipeline draws";
    }
}
