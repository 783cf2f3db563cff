// Programs, variations and shader instances on the null GL table: draw
// arithmetic, the constant cache, texture-unit calls, bind state and batch words.
#include "gal/CProgram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "GalTestSupport.h"
#include "gal/CGeometryBatcher.h"
#include "gal/CShaderInstance.h"
#include "gal/CTexture.h"
#include "gal/OpenGL_ES/CStateManager.h"
#include "gal/OpenGL_ES/GLState.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "krt/stats/Stats.h"
#include "krt/strings/CRC32.h"
#include "numeric/GVec3.h"

using namespace vdl;
using TCalls = std::vector<std::string>;
using TGeometryRef = dtl::CRefPtrConst<gal::CGeometry>;

namespace {

// Passes the vertex colour through and needs no texture: a program of this one combiner reads
// streams 0x23, which are indices, positions and colours.
const gal::TCombiner kFlat = gal::TCombiner::Both(gal::TCombiner::Replace, gal::TCombiner::PrimaryColor);
const gal::TCombiner kTextured = gal::TCombiner::Both(gal::TCombiner::Modulate, gal::TCombiner::Texture,
                                                      gal::TCombiner::Constant);

// Fixture that builds shaders, meshes and instances on the null GL table. The helpers hand out raw
// pointers and keep the matching reference in a member vector, so a pointer is good until
// TearDown. Draws go to the capturing table unless a test sets another one itself.
class Program : public galtest::NullGalTest {
protected:
    void SetUp() override {
        galtest::NullGalTest::SetUp();
        // The base class is set up first because mLayer comes from it. The list of captured draws
        // is not a member of the fixture, so it is emptied here.
        mLayer->SetTable(&galtest::CapturingTable());
        galtest::CapturedDraws().clear();
    }
    void TearDown() override {
        // Instances have parameters that refer to meshes and textures, so they are released first
        // and shaders last. The recorder's table goes back before the base class is torn down, so
        // that GL calls made from there on reach the recorder.
        mInstances.clear();
        mMeshes.clear();
        mTextures.clear();
        mShaders.clear();
        mLayer->SetTable(&Recorder().Table());
        galtest::NullGalTest::TearDown();
    }
    gal::CShader* NewShader() {
        mShaders.emplace_back(Manager().CreateShader("P", gal::TReloadFn(), dtl::any(), false));
        // The manager hands out a const reference; tests need to add variations and passes, hence
        // the cast. Init leaves a shader without variations whose parameter 0 is a null mesh,
        // which Instance and the test of MeshOf rely on.
        gal::CShader* shader = const_cast<gal::CShader*>(mShaders.back().Get());
        shader->Init();
        return shader;
    }
    // A mesh of `vertices` positions and the given 16-bit indices.
    gal::CGeometry* NewMesh(gal::Geometry::EPrimitiveType primitive, const std::vector<uint16_t>& indices) {
        // Growing the outer vectors moves the inner ones, but a moved vector keeps its buffer, so
        // data() pointers given to earlier meshes stay valid. The arrays last until the fixture is
        // destroyed, after TearDown has released the meshes.
        mIndexData.push_back(indices);
        // There are 16 positions whatever the indices, so index values must stay below 16.
        mPositions.emplace_back(16, GVec3<float>{0, 0, 0});
        const std::vector<uint16_t>& ind = mIndexData.back();
        const std::vector<GVec3<float>>& pos = mPositions.back();
        // The last number is the stride in bytes, 2 for an index and 12 for three floats; the end
        // pointer is one past the last element. SEM_END closes the list.
        const gal::Geometry::TComponent list[] = {
            {gal::Geometry::SEM_INDICES, dtl::TypeId<uint16_t>(), ind.data(), ind.data() + ind.size(), 2},
            {gal::Geometry::SEM_POSITION, dtl::TypeId<GVec3<float>>(), pos.data(), pos.data() + pos.size(), 12},
            {gal::Geometry::SEM_END, nullptr, nullptr, nullptr, 0}};
        mMeshes.emplace_back(Manager().CreateGeometry("mesh", gal::TReloadFn(), dtl::any(), false));
        gal::CGeometry* mesh = mMeshes.back().Get();
        EXPECT_TRUE(mesh->Init(primitive, list, gal::Geometry::FORMAT_FLOAT));
        return mesh;
    }
    // A shared instance of `shader` drawing `mesh`.
    const gal::CShaderInstance* Instance(gal::CShader* shader, const gal::CGeometry* mesh) {
        // A clone, so the shader's own parameter table keeps its null mesh. Parameters other than
        // 0 keep the shader's defaults.
        CPropTable table = shader->mParams.Clone();
        table.SetValue<TGeometryRef>(0, TGeometryRef(mesh));
        mInstances.push_back(shader->GetInstance(table));
        return mInstances.back().Get();
    }
    // A shader of one flat variation drawn by the pass "Opaque".
    gal::CShader* FlatShader() {
        gal::CShader* shader = NewShader();
        gal::CFPProgramDesc desc;
        Sampler(desc, kFlat);
        // The returned index is the number that pass scripts answer with: +0 in the script below
        // picks this variation.
        EXPECT_EQ(shader->AddVariation(gal::CVariation(shader, nullptr, desc, gal::TPixelMode::Default())), 0);
        EXPECT_TRUE(shader->AddPass("Opaque", "( Return +0 )"));
        return shader;
    }
    // 30 indices cycling through the 16 vertices.
    static std::vector<uint16_t> CyclingIndices() {
        // 30 is a multiple of 2 and of 3, so the list is 15 whole lines or 10 whole triangles;
        // entry 16 wraps to vertex 0.
        std::vector<uint16_t> indices(30);
        for (uint16_t i = 0; i < 30; ++i) indices[i] = i % 16;
        return indices;
    }
    static gal::CFPProgramDesc::CSampler& Sampler(gal::CFPProgramDesc& desc, const gal::TCombiner& combiner) {
        gal::CFPProgramDesc::CSampler& s = desc.AddSampler();
        s.SetCombiner(combiner);
        return s;
    }
    // A sampler of the instance's "Diffuse" texture, read through texture
    // coordinate stream `stream` (6 or 7).
    static gal::CFPProgramDesc::CSampler& DiffuseSampler(gal::CFPProgramDesc& desc, const gal::TCombiner& combiner,
                                                        uint32_t stream) {
        // local makes the name a parameter of the shader; otherwise it is looked up in the global
        // table, as Scale in ConstantCacheAndParameterIds. The stream's bit is added to those
        // already in the mask: stream 6 adds 0x40 and stream 7 adds 0x80.
        gal::CFPProgramDesc::CSampler& s = Sampler(desc, combiner);
        s.texture.name = "Diffuse";
        s.texture.local = true;
        s.textureStream = stream;
        s.streamMask |= 1u << stream;
        return s;
    }
    // An unchecked downcast: it holds as long as the render target's state manager is the GLES
    // one.
    gal::GLES::CStateManager& State() { return *static_cast<gal::GLES::CStateManager*>(Target().GetStateManager()); }

    // References behind the raw pointers of the helpers. TearDown empties them itself, because the
    // fixture's members are destroyed only after the base class has been torn down.
    std::vector<dtl::CRefPtrConst<gal::CShader>> mShaders;
    std::vector<dtl::CRefPtr<gal::CGeometry>> mMeshes;
    std::vector<dtl::CRefPtr<gal::CTexture>> mTextures;
    std::vector<dtl::CRefPtrConst<gal::CShaderInstance>> mInstances;
    std::vector<std::vector<uint16_t>> mIndexData;
    std::vector<std::vector<GVec3<float>>> mPositions;
};

}  // namespace

// A range counts primitives, first included and end excluded: {2, 5} is three primitives starting
// at the third. Lines take 2 indices each, giving 6 indices from offset 4; triangles take 3,
// giving 9 from offset 6; points take 1, giving 3 from offset 2.
TEST_F(Program, DrawsIndexRangesByPrimitiveSize) {
    gal::CShader* shader = FlatShader();
    const galPass pass = Manager().FindPass("Opaque");
    const std::vector<uint16_t> indices = CyclingIndices();
    struct Case {
        gal::Geometry::EPrimitiveType primitive;
        unsigned mode;
        int count;
        ptrdiff_t offset;
    };
    // A kind past the known ones draws triangles.
    const auto unknown = static_cast<gal::Geometry::EPrimitiveType>(7);
    for (const Case& c : {Case{gal::Geometry::PRIMITIVE_LINES, 1u, 6, 4}, Case{gal::Geometry::PRIMITIVE_TRIANGLES, 4u, 9, 6},
                          Case{gal::Geometry::PRIMITIVE_POINTS, 0u, 3, 2}, Case{unknown, 4u, 9, 6}}) {
        // The mesh is initialised with a known kind and the value under test is written into its
        // info afterwards, so that the unknown kind 7 reaches the draw without passing through
        // Init.
        gal::CGeometry* mesh = NewMesh(c.primitive == unknown ? gal::Geometry::PRIMITIVE_TRIANGLES : c.primitive, indices);
        mesh->mInfo->mPrimitive = c.primitive;
        const gal::CShaderInstance* instance = Instance(shader, mesh);
        ASSERT_TRUE(Target().BeginRender());
        ASSERT_TRUE(Target().BeginBlock(pass));
        // Cleared after BeginBlock and counted after EndBlock: a draw put off until the block's
        // end would be counted, one made while opening the block would not.
        galtest::CapturedDraws().clear();
        Target().Commit(*instance, GVec2<unsigned int>(2, 5), nullptr);
        Target().EndBlock();
        ASSERT_EQ(galtest::CapturedDraws().size(), 1u);
        EXPECT_EQ(galtest::CapturedDraws()[0].mMode, c.mode);
        EXPECT_EQ(galtest::CapturedDraws()[0].mCount, c.count) << "three primitives";
        // Both pointers are to 16-bit indices, so the difference counts indices and not bytes.
        EXPECT_EQ(static_cast<const uint16_t*>(galtest::CapturedDraws()[0].mIndices) - static_cast<const uint16_t*>(mesh->GetInfo()->Slot(0).mBegin), c.offset)
            << "from the third primitive";
        Target().EndRender(nullptr);
    }
}

// The order covers a change of mesh in both directions and a repeat of the same one. A commit that
// kept the previous mesh would show in the second draw as mode 1 with 6 indices in place of mode 4
// with 9.
TEST_F(Program, ImmediateCommitsDrawTheirOwnMeshInOneBlock) {
    gal::CShader* shader = FlatShader();
    const galPass pass = Manager().FindPass("Opaque");
    const std::vector<uint16_t> indices = CyclingIndices();
    gal::CGeometry* lines = NewMesh(gal::Geometry::PRIMITIVE_LINES, indices);
    gal::CGeometry* triangles = NewMesh(gal::Geometry::PRIMITIVE_TRIANGLES, indices);
    const gal::CShaderInstance* lineInstance = Instance(shader, lines);
    const gal::CShaderInstance* triangleInstance = Instance(shader, triangles);
    // Same variation and cache layout back to back: only parameter 0 differs.
    const struct {
        const gal::CShaderInstance* instance;
        const gal::CGeometry* mesh;
        unsigned mode;
        int count;
        ptrdiff_t offset;
    } draws[] = {{lineInstance, lines, 1u, 6, 4},
                 {triangleInstance, triangles, 4u, 9, 6},
                 {lineInstance, lines, 1u, 6, 4},
                 {lineInstance, lines, 1u, 6, 4},
                 {triangleInstance, triangles, 4u, 9, 6}};
    ASSERT_TRUE(Target().BeginRender());
    ASSERT_TRUE(Target().BeginBlock(pass));
    galtest::CapturedDraws().clear();
    for (const auto& d : draws) Target().Commit(*d.instance, GVec2<unsigned int>(2, 5), nullptr);
    Target().EndBlock();
    Target().EndRender(nullptr);
    ASSERT_EQ(galtest::CapturedDraws().size(), std::size(draws));
    for (size_t i = 0; i < std::size(draws); ++i) {
        const galtest::TDrawCall& call = galtest::CapturedDraws()[i];
        EXPECT_EQ(call.mMode, draws[i].mode) << "draw " << i;
        EXPECT_EQ(call.mCount, draws[i].count) << "draw " << i;
        const uint16_t* begin = static_cast<const uint16_t*>(draws[i].mesh->GetInfo()->Slot(0).mBegin);
        EXPECT_EQ(static_cast<const uint16_t*>(call.mIndices) - begin, draws[i].offset) << "draw " << i;
    }
}

TEST_F(Program, ConstantCacheAndParameterIds) {
    gal::CShader* shader = NewShader();
    gal::CFPProgramDesc desc;
    gal::CFPProgramDesc::CSampler& s = DiffuseSampler(desc, kTextured, 6);
    s.constant.name = "Tint";
    s.constant.local = true;
    // Chosen to leave [0, 1] on both sides. Channels are clamped, scaled by 255 and truncated,
    // then packed with red lowest: 255, 127 (from 127.5), 0 and 255 become 0xFF007FFF.
    s.constantValue = gal::TColor(1.5f, 0.5f, -0.25f, 1.0f);
    // Named but not local, so the value comes from the global table, where 2.0 is found. The alpha
    // scale is given no name and ends up as 1.0.
    s.rgbScale.name = "Scale";
    s.rgbScale.local = false;
    s.rgbScale.value = 2.0f;
    ASSERT_EQ(shader->AddVariation(gal::CVariation(shader, nullptr, desc, gal::TPixelMode::Default())), 0);
    ASSERT_TRUE(shader->AddPass("First", "( Return +0 )"));
    ASSERT_TRUE(shader->AddPass("Second", "( Return +0 )"));
    const gal::CProgram* program = static_cast<const gal::CProgram*>(shader->GetVariation(0u)->GetProgram());
    // 0x43 is bits 0, 1 and 6. Indices are not a client array, so two streams remain: positions
    // first, then texture coordinates.
    EXPECT_EQ(program->mStreamMask, 0x43u) << "indices, positions, TexUV0";
    ASSERT_EQ(program->mStreams.size(), 2u);
    EXPECT_EQ(program->mStreams[1].mArray, 6u) << "client texture unit 0";
    EXPECT_EQ(program->mStreams[1].mSlot, 6u);
    EXPECT_EQ(program->mPassSamplers[0].mSource[2], 1) << "the global scale";

    mTextures.push_back(galtest::NewTexture(Manager(), 2));
    CPropTable table = shader->mParams.Clone();
    // Creating the program registered Diffuse as parameter 1, after the mesh at 0. The mesh stays
    // null, which the CRC below depends on.
    table.SetValue<dtl::CRefPtrConst<gal::CTextureBase>>(1, dtl::CRefPtrConst<gal::CTextureBase>(mTextures.back().Get()));
    mInstances.push_back(shader->GetInstance(table));
    const gal::CShaderInstance& instance = *mInstances.back();
    const int32_t first = Manager().FindPass("First").mIndex;
    const int32_t second = Manager().FindPass("Second").mIndex;
    // Entry 0 is the slot of the one variation and entry 1 its sampler record, which is why the
    // record is read at index 1. A separate block for each pass would have given 3.
    EXPECT_EQ(instance.mCache.size(), 2u) << "one slot and one block of one sampler, shared by both passes";
    EXPECT_EQ(instance.mBatchID[first].mWords[0], instance.mBatchID[second].mWords[0]);
    EXPECT_EQ(instance.mBatchID[first].mWords[1], instance.mBatchID[second].mWords[1]);
    const auto* record = instance.mCache.get<gal::GLES::CStateManager::CSampler>(1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mTexture, mTextures.back()->mGLName);
    EXPECT_EQ(record->mConstant, 0xFF007FFFu) << "red 255 (over 1), green 127, blue 0 (negative), alpha 255";
    EXPECT_EQ(record->mRGBScale, 2.0f) << "read from the global table";
    EXPECT_EQ(record->mAlphaScale, 1.0f) << "unbound: 1.0";

    // The second batch word rebuilt by hand. What is hashed is the pointer to the geometry's
    // layout, not what it points to: without a mesh that is sizeof(void*) zero bytes.
    krt::CRC32 crc;
    const void* info = nullptr;
    uint8_t bytes[sizeof(void*)];
    std::memcpy(bytes, &info, sizeof bytes);
    crc.Add(bytes, sizeof bytes);
    // The record goes in as raw bytes, padding included if it has some, so records that are to
    // batch together must agree in their whole memory.
    crc.Add(reinterpret_cast<const uint8_t*>(record), sizeof *record);
    EXPECT_EQ(instance.mBatchID[first].mWords[1], ~crc.mCRC) << "no geometry: the null layout, then the record";
}

TEST_F(Program, SharingLimitsAndDescriptionsWithoutSamplers) {
    gal::CShader* shader = NewShader();
    gal::CFPProgramDesc none;
    // No samplers at all: mask 3 is indices and positions, and positions are the one client array.
    const dtl::CRefPtrConst<gal::CProgramBase> bare = gal::CProgramBase::Create(shader, none);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->mStreamMask, 3u);
    EXPECT_EQ(static_cast<const gal::CProgram*>(bare.Get())->mStreams.size(), 1u);
    EXPECT_EQ(gal::CProgramBase::Create(shader, none).Get(), bare.Get()) << "one program per description id";

    gal::CFPProgramDesc three;
    for (int i = 0; i < 3; ++i) Sampler(three, kFlat);
    // Create answers with a null reference here, and AddVariation returns -1 in place of an index,
    // so callers have to test the result of either before using it.
    EXPECT_FALSE(gal::CProgramBase::Create(shader, three)) << "no client texture arrays past unit 1";
    EXPECT_EQ(shader->AddVariation(gal::CVariation(shader, nullptr, three, gal::TPixelMode::Default())), -1)
        << "a variation without program is refused";

    gal::CFPProgramDesc one;
    Sampler(one, kFlat);
    gal::TPixelMode blended = gal::TPixelMode::Default();
    // Built anew rather than changed in place, because the key is computed by the constructor from
    // its arguments. The two stencil states are read from blended while it still holds the default
    // mode.
    blended = gal::TPixelMode(true, gal::TPixelMode::Less, gal::TPixelMode::Additive, false, gal::TPixelMode::Equal,
                              1.0f, gal::TPixelMode::Back, 0xFFFFFFFFu, false, blended.mFrontStencil,
                              blended.mBackStencil, true);
    const gal::CVariation a(shader, nullptr, one, gal::TPixelMode::Default());
    const gal::CVariation b(shader, nullptr, one, gal::TPixelMode::Default());
    const gal::CVariation c(shader, nullptr, one, blended);
    EXPECT_EQ(a.mKey, b.mKey) << "same program, mode and transform";
    EXPECT_NE(a.mKey, c.mKey) << "another blend mode";
}

TEST_F(Program, BindEnablesOnlyTheUnitsItUses) {
    gal::CShader* shader = NewShader();
    gal::CFPProgramDesc two;
    Sampler(two, kFlat);
    Sampler(two, gal::TCombiner::Both(gal::TCombiner::Modulate, gal::TCombiner::Previous, gal::TCombiner::Constant));
    gal::CFPProgramDesc one;
    Sampler(one, kFlat);
    const dtl::CRefPtrConst<gal::CProgramBase> twoUnits = gal::CProgramBase::Create(shader, two);
    const dtl::CRefPtrConst<gal::CProgramBase> oneUnit = gal::CProgramBase::Create(shader, one);
    ASSERT_TRUE(twoUnits && oneUnit);
    // BeginRender applies the frame's defaults, which enable unit 0. Those calls are dropped by
    // Clear so that the first check sees what Bind issued.
    ASSERT_TRUE(Target().BeginRender());
    Recorder().Clear();
    ASSERT_TRUE(twoUnits->Bind(&Target()));
    // Picks the unit selections and texturing switches out of the log, then clears it, so a second
    // call reports what happened since the first. Other recorded calls are dropped.
    const auto unitCalls = [&] {
        TCalls calls;
        for (const std::string& call : Recorder().Calls()) {
            if (call.rfind("ActiveTexture", 0) == 0 || call == "Enable(3553)" || call == "Disable(3553)") {
                calls.push_back(call);
            }
        }
        Recorder().Clear();
        return calls;
    };
    // 33985 is 33984 + 1, hence unit 1. Unit 0 needs no call as it is already on.
    EXPECT_EQ(unitCalls(), (TCalls{"ActiveTexture(33985)", "Enable(3553)"}))
        << "unit 0 was enabled by the frame's defaults, unit 1 is enabled, units 2 and 3 stay off and are not selected";
    ASSERT_TRUE(oneUnit->Bind(&Target()));
    EXPECT_EQ(unitCalls(), (TCalls{"Disable(3553)"})) << "unit 1 is still GL's active unit";
    ASSERT_TRUE(oneUnit->Bind(&Target()));
    EXPECT_EQ(unitCalls(), TCalls{}) << "nothing to enable or disable the second time";
    EXPECT_EQ(State().Sampler(0).mCombiner, static_cast<const gal::CProgram*>(oneUnit.Get())->mPassSamplers[0].mCombinerIdx);
    Target().EndRender(nullptr);
}

// Random binds of programs with 0 to 2 samplers and frame resets: after each
// step the units the plain rule enables (a program's own units; unit 0 after a
// reset) are on in the records, in the enabled-unit bits and in GL, and every
// other unit is off.
TEST_F(Program, EnabledUnitsFollowBindsAndResets) {
    gal::CShader* shader = NewShader();
    std::vector<dtl::CRefPtrConst<gal::CProgramBase>> programs;
    // The limit is included, and the sampler count doubles as the index into programs.
    for (uint32_t samplers = 0; samplers <= gal::CProgram::kMaxSamplers; ++samplers) {
        gal::CFPProgramDesc desc;
        for (uint32_t i = 0; i < samplers; ++i) Sampler(desc, i == 0 ? kFlat : kTextured);
        programs.push_back(gal::CProgramBase::Create(shader, desc));
        ASSERT_TRUE(programs.back()) << samplers << " samplers";
    }
    ASSERT_TRUE(Target().BeginRender());
    const uint32_t units = State().GetUnitCount();
    ASSERT_EQ(units, 4u) << "the null table answers 4 texture units";
    // A model of GL's own switches, carried from step to step and not reset: a step issues calls
    // just for what changes, so where a call is left out the right value must remain from before.
    std::vector<bool> enabledInGL(units, false);
    enabledInGL[0] = true;  // the frame's defaults
    uint32_t active = 0;
    // A fixed seed, and a generator whose sequence the C++ standard fixes, so a failing step
    // number can be reproduced.
    std::mt19937 random(913);
    for (int step = 0; step < 400; ++step) {
        Recorder().Clear();
        uint32_t expected = 0;
        const bool reset = random() % 5 == 0;
        if (reset) {
            State().SetDefaults();
            expected = 1u;
        } else {
            const uint32_t samplers = uint32_t(random() % programs.size());
            ASSERT_TRUE(programs[samplers]->Bind(&Target()));
            // A program of n samplers uses units 0 to n - 1: no samplers give mask 0, two give 4 -
            // 1 = 3, units 0 and 1.
            expected = (1u << samplers) - 1u;
        }
        // GL's texturing per unit, from the calls of the step.
        for (const std::string& call : Recorder().Calls()) {
            // The prefix is 14 characters long and stoul stops at the closing bracket:
            // ActiveTexture(33985) gives 33985 - 33984 = 1. Calls are replayed in order, since a
            // switch applies to the unit selected last.
            if (call.rfind("ActiveTexture(", 0) == 0) active = uint32_t(std::stoul(call.substr(14))) - 33984u;
            if (call == "Enable(3553)") enabledInGL[active] = true;
            if (call == "Disable(3553)") enabledInGL[active] = false;
        }
        for (uint32_t unit = 0; unit < units; ++unit) {
            // Parsed as (expected >> unit) & 1. Units 2 and 3 are compared too, though no program
            // here uses them.
            const bool on = (expected >> unit & 1u) != 0;
            ASSERT_EQ(State().Sampler(unit).mEnabled, on) << "step " << step << ", unit " << unit;
            ASSERT_EQ(enabledInGL[unit], on) << "step " << step << ", unit " << unit << " in GL";
        }
        ASSERT_EQ(State().GetEnabledUnits(), expected) << "step " << step;
    }
    Target().EndRender(nullptr);
}

TEST_F(Program, GeoStreamsFollowTheLastBind) {
    gal::CShader* shader = NewShader();
    gal::CFPProgramDesc flat;
    Sampler(flat, kFlat);
    gal::CFPProgramDesc textured;
    DiffuseSampler(textured, kTextured, 7);
    ASSERT_EQ(shader->AddVariation(gal::CVariation(shader, nullptr, flat, gal::TPixelMode::Default())), 0);
    ASSERT_EQ(shader->AddVariation(gal::CVariation(shader, nullptr, textured, gal::TPixelMode::Default())), 1);
    const gal::CVariation& a = *shader->GetVariation(0u);
    const gal::CVariation& b = *shader->GetVariation(1u);
    // Two blocks of one sampler each: A's at index 0, B's at 1. They keep the values AddCache
    // gives them, as nothing is updated from parameters here.
    dtl::typed_buffer cache;
    a.AddCache(cache);
    b.AddCache(cache);
    ASSERT_TRUE(Target().BeginRender());
    const ptable empty;
    a.Bind(empty, dtl::typed_buffer::const_iterator(0, &cache), dtl::TBaseStrideIterator(), &Target(),
           gal::CVariation::MeshOf(empty));
    // The answer comes from the program bound last and not from the variation asked: bits 0, 1 and
    // 5 while A is bound, then bits 0, 1 and 7 once B is.
    EXPECT_EQ(b.GeoStreams(), 0x23u) << "A's program: positions and colours, asked through B";
    b.Bind(empty, dtl::typed_buffer::const_iterator(1, &cache), dtl::TBaseStrideIterator(), &Target(),
           gal::CVariation::MeshOf(empty));
    EXPECT_EQ(a.GeoStreams(), 0x83u);
    Target().EndRender(nullptr);
}

TEST_F(Program, MeshOfReadsOnlyAMeshAtParameterZero) {
    gal::CShader* shader = NewShader();
    gal::CFPProgramDesc textured;
    DiffuseSampler(textured, kTextured, 6);
    // Made for its side effect: Diffuse becomes parameter 1 of the shader, whose definition is
    // inserted into textureFirst below.
    ASSERT_TRUE(gal::CProgramBase::Create(shader, textured)) << "registers the texture parameter";
    const gal::CGeometry* mesh = NewMesh(gal::Geometry::PRIMITIVE_TRIANGLES, CyclingIndices());
    CPropTable withMesh = shader->mParams.Clone();
    withMesh.SetValue<TGeometryRef>(0, TGeometryRef(mesh));
    CPropTable withoutMesh = shader->mParams.Clone();
    CPropTable textureFirst;
    // The texture definition goes to index 0, so the entry exists but has another type. MeshOf
    // must look at the type before the value, or it would return a texture as a geometry.
    ASSERT_NE(textureFirst.Insert(0, shader->mParams.GetDef(1), nullptr), CPropTableConst::INVALID_PROPERTY);
    const ptable empty;
    const struct {
        const char* what;
        const ptable* table;
        const gal::CGeometry* mesh;
    } cases[] = {
        {"a mesh at parameter 0", withMesh.GetTable(), mesh},
        {"a null mesh at parameter 0", withoutMesh.GetTable(), nullptr},
        {"a texture at parameter 0", textureFirst.GetTable(), nullptr},
        {"no parameters", &empty, nullptr},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.table, nullptr) << c.what;
        EXPECT_EQ(gal::CVariation::MeshOf(*c.table), c.mesh) << c.what;
    }
}

TEST_F(Program, InstancesFollowAShaderRebuiltWithMoreVariations) {
    gal::CShader* shader = NewShader();
    gal::CFPProgramDesc flat;
    Sampler(flat, kFlat);
    ASSERT_EQ(shader->AddVariation(gal::CVariation(shader, nullptr, flat, gal::TPixelMode::Default())), 0);
    ASSERT_TRUE(shader->AddPass("Opaque", "( Return +0 )"));
    gal::CGeometry* mesh = NewMesh(gal::Geometry::PRIMITIVE_TRIANGLES, {0, 1, 2});
    // GetInstance gives out instances as const; the cast lets the test call _Update itself after
    // the rebuild.
    gal::CShaderInstance* instance = const_cast<gal::CShaderInstance*>(Instance(shader, mesh));
    EXPECT_EQ(instance->mSlotCount, 1u);
    // Init drops the variations, so the next AddVariation returns 0 again. The instance was made
    // for one variation and is brought up to three by _Update below.
    shader->Init();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(shader->AddVariation(gal::CVariation(shader, nullptr, flat, gal::TPixelMode::Default())), i);
    }
    ASSERT_TRUE(shader->AddPass("Opaque", "( Return +2 )"));
    instance->_Update(true);
    EXPECT_EQ(instance->mSlotCount, 3u) << "the slot table is made again for the new variations";
    EXPECT_EQ(instance->mPassVariation[Manager().FindPass("Opaque").mIndex], 2);
    // One slot per variation, but a block just for the variation that a pass draws with: 3 + 1 =
    // 4.
    EXPECT_EQ(instance->mCache.size(), 4u) << "three slots and the block of variation 2";
}

TEST_F(Program, PassesWithoutAScriptKeepTheirVariation) {
    gal::CShader* shader = NewShader();
    gal::CFPProgramDesc flat;
    Sampler(flat, kFlat);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(shader->AddVariation(gal::CVariation(shader, nullptr, flat, gal::TPixelMode::Default())), i);
    }
    ASSERT_TRUE(shader->AddPass("First", "( Return +0 )"));
    ASSERT_TRUE(shader->AddPass("Second", "( Return +1 )"));
    const uint32_t first = uint32_t(Manager().FindPass("First").mIndex);
    const uint32_t second = uint32_t(Manager().FindPass("Second").mIndex);
    // A pass the manager knows but for which the shader has no script.
    const uint32_t bare = uint32_t(Manager().AddPass("Unscripted").mIndex);
    gal::CShaderInstance* instance =
        const_cast<gal::CShaderInstance*>(Instance(shader, NewMesh(gal::Geometry::PRIMITIVE_TRIANGLES, {0, 1, 2})));
    ASSERT_EQ(instance->mPassVariation[first], 0);
    ASSERT_EQ(instance->mPassVariation[second], 1);
    EXPECT_EQ(instance->mPassVariation[bare], -1);

    // The second pass loses its script and the first answers another
    // variation: the first is chosen again, the second keeps its choice.
    shader->mScripts[second].clear();
    // Adding a pass under a known name replaces its script.
    ASSERT_TRUE(shader->AddPass("First", "( Return +1 )"));
    instance->_Update(true);
    EXPECT_EQ(instance->mPassVariation[first], 1);
    EXPECT_EQ(instance->mPassVariation[second], 1) << "a pass without a script keeps what it drew with";
    EXPECT_EQ(instance->mPassVariation[bare], -1) << "a pass never scripted draws nothing";
    // The mask follows the chosen variations and not the scripts, so the second pass keeps its
    // bit.
    EXPECT_EQ(instance->mPassMask, (1u << first) | (1u << second));
    EXPECT_EQ(instance->mBatchID[second].mWords[0], shader->GetVariation(1u)->mKey)
        << "the kept variation's batch word is written again";
    for (uint32_t p = 0; p < gal::CShader::kPassCount; ++p) {
        if (p == first || p == second) continue;
        EXPECT_EQ(instance->mPassVariation[p], -1) << "pass " << p;
    }
}

// Passes drawing with one variation share its cache block: each pass's batch
// words must still be those the variation gives from the current parameters.
TEST_F(Program, PassesSharingAVariationMatchThePlainPath) {
    gal::CShader* shader = NewShader();
    gal::CFPProgramDesc flat;
    Sampler(flat, kFlat);
    gal::CFPProgramDesc textured;
    gal::CFPProgramDesc::CSampler& tinted = DiffuseSampler(textured, kTextured, 6);
    tinted.constant.name = "Tint";
    tinted.constant.local = true;
    // A copy taken after the tint was set, so the third variation has the tint on its first unit,
    // and a second unit reading the same Diffuse parameter through stream 7.
    gal::CFPProgramDesc both = textured;
    DiffuseSampler(both, kTextured, 7);
    const gal::CFPProgramDesc* descs[] = {&flat, &textured, &both};
    for (int v = 0; v < 3; ++v) {
        ASSERT_EQ(shader->AddVariation(gal::CVariation(shader, nullptr, *descs[v], gal::TPixelMode::Default())), v);
    }
    const char* const names[] = {"S0", "S1", "S2", "S3", "S4", "S5"};
    for (const char* name : names) ASSERT_TRUE(shader->AddPass(name, "( Return +0 )"));
    for (int i = 0; i < 3; ++i) mTextures.push_back(galtest::NewTexture(Manager(), 2));
    gal::CShaderInstance* instance =
        const_cast<gal::CShaderInstance*>(Instance(shader, NewMesh(gal::Geometry::PRIMITIVE_TRIANGLES, {0, 1, 2})));
    const uint32_t diffuse = instance->Find(PropDefOf<dtl::CRefPtrConst<gal::CTextureBase>>("Diffuse"));
    const uint32_t tint = instance->Find(PropDefOf<gal::TColor>("Tint"));
    ASSERT_NE(diffuse, 0xFFFFFFFFu);
    ASSERT_NE(tint, 0xFFFFFFFFu);

    std::mt19937 random(29);
    for (int round = 0; round < 60; ++round) {
        int chosen[6];
        for (int k = 0; k < 6; ++k) {
            // Four outcomes for six passes: at least two passes agree in every round, either on a
            // variation or on drawing nothing. Outcome -1 becomes the script "( Return -1 )" and 2
            // becomes "( Return +2 )".
            chosen[k] = int(random() % 4) - 1;  // -1: the pass draws nothing
            const std::string script = "( Return " + std::string(chosen[k] < 0 ? "-" : "+") +
                                       std::to_string(chosen[k] < 0 ? 1 : chosen[k]) + " )";
            ASSERT_TRUE(shader->AddPass(names[k], script.c_str()));
        }
        instance->mParams.SetValue<dtl::CRefPtrConst<gal::CTextureBase>>(
            diffuse, dtl::CRefPtrConst<gal::CTextureBase>(mTextures[random() % 3].Get()));
        // Five reds, 0 to 1 in quarters, and three textures: few enough that a round can also
        // leave a value as it was, so an update without a change is covered as well.
        instance->mParams.SetValue<gal::TColor>(tint, gal::TColor(float(random() % 5) / 4.0f, 0.5f, 0.0f, 1.0f));
        // Either argument must lead to the same words, so it is drawn at random.
        instance->_Update(random() % 2 == 0);

        const ptable& params = instance->GetTable();
        for (int k = 0; k < 6; ++k) {
            const int32_t pass = Manager().FindPass(names[k]).mIndex;
            ASSERT_EQ(instance->mPassVariation[pass], chosen[k]) << "round " << round << ", pass " << k;
            ASSERT_EQ((instance->mPassMask >> pass) & 1u, chosen[k] >= 0 ? 1u : 0u) << "round " << round;
            if (chosen[k] < 0) continue;
            // The plain path: the variation's block made and filled afresh.
            const gal::CVariation* variation = shader->GetVariation(uint32_t(chosen[k]));
            // A buffer of its own, so the block begins at index 0; in the instance's cache the
            // slots come before it.
            dtl::typed_buffer fresh;
            variation->AddCache(fresh);
            variation->UpdateCache(params, dtl::typed_buffer::iterator{0, &fresh});
            EXPECT_EQ(instance->mBatchID[pass].mWords[0], variation->mKey) << "round " << round << ", pass " << k;
            // Word 1 depends on the parameter values, so a block shared by passes but still filled
            // from older parameters would differ here.
            EXPECT_EQ(instance->mBatchID[pass].mWords[1],
                      variation->GetParamsID(params, dtl::typed_buffer::const_iterator(0, &fresh)))
                << "round " << round << ", pass " << k << ": the words of the current parameters";
        }
    }
}

TEST_F(Program, EveryGLDrawIsCountedInTheDrawCallStatistic) {
    mLayer->SetTable(&Recorder().Table());
    const uint32_t stat = krt::Stats_FindOrCreate<int>("RenderAPI", "PolyDCalls");
    gal::CShader* shader = FlatShader();
    const galPass pass = Manager().FindPass("Opaque");
    const std::vector<uint16_t> indices = CyclingIndices();
    const gal::CShaderInstance* instance = Instance(shader, NewMesh(gal::Geometry::PRIMITIVE_TRIANGLES, indices));
    const GMat3x4<float> moved = GMat3x4<float>::Identity();
    const struct {
        const char* what;
        std::vector<GVec2<unsigned int>> ranges;
        int draws;
    } cases[] = {{"one range", {{0, 3}}, 1},
                 {"three ranges, one with a matrix", {{0, 1}, {1, 4}, {5, 10}}, 3},
                 {"an empty range draws nothing", {{4, 4}}, 0}};
    // The mesh has 10 triangles, so {5, 10} runs to its end. Ranges {0, 1} and {1, 4} touch, yet
    // they are two draws; {4, 4} has no primitive and must leave both the calls and the count at
    // 0.
    for (const auto& c : cases) {
        ASSERT_TRUE(Target().BeginRender());
        ASSERT_TRUE(Target().BeginBlock(pass));
        Recorder().Clear();
        // The statistic keeps running from case to case, so the difference is compared.
        const int before = krt::stat_get<int>(stat);
        for (size_t i = 0; i < c.ranges.size(); ++i) Target().Commit(*instance, c.ranges[i], i == 1 ? &moved : nullptr);
        Target().EndBlock();
        // Both GL draw functions count, so the check does not depend on which one a draw uses.
        const size_t issued = Recorder().CountOf("DrawElements") + Recorder().CountOf("DrawArrays");
        EXPECT_EQ(issued, size_t(c.draws)) << c.what;
        EXPECT_EQ(krt::stat_get<int>(stat) - before, c.draws) << c.what << ": one count per GL draw call";
        Target().EndRender(nullptr);
    }
}

namespace {

// The layer's table for RepeatedDrawsMatchThePlainPath: the recorder's, with
// each array pointer logged after its call, so that streams are compared by
// address and not only by the recorder's "ptr".
const sal::TGLESFunctions& PointerLoggingTable() {
    // Built once, at the first call, as a copy of the recorder's table: functions not replaced
    // below behave as there.
    static const sal::TGLESFunctions sTable = [] {
        sal::TGLESFunctions table = vdltest::gl::CRecorder::Get().Table();
        // Static so that the lambdas below can use it without a capture; a lambda with a capture
        // would not convert to the plain function pointers of the table.
        static const auto log = [](const void* pointer) {
            vdltest::gl::CRecorder::Get().Log("  at " + std::to_string(reinterpret_cast<uintptr_t>(pointer)));
        };
        // The recorder's own function runs first, so its entry stays as it was and the address
        // follows as an entry of its own. Addresses can be compared between runs because the runs
        // of a test share their arrays.
        table.VertexPointer = [](int size, unsigned type, int stride, const void* pointer) {
            vdltest::gl::CRecorder::Get().Table().VertexPointer(size, type, stride, pointer);
            log(pointer);
        };
        table.TexCoordPointer = [](int size, unsigned type, int stride, const void* pointer) {
            vdltest::gl::CRecorder::Get().Table().TexCoordPointer(size, type, stride, pointer);
            log(pointer);
        };
        table.ColorPointer = [](int size, unsigned type, int stride, const void* pointer) {
            vdltest::gl::CRecorder::Get().Table().ColorPointer(size, type, stride, pointer);
            log(pointer);
        };
        table.NormalPointer = [](unsigned type, int stride, const void* pointer) {
            vdltest::gl::CRecorder::Get().Table().NormalPointer(type, stride, pointer);
            log(pointer);
        };
        return table;
    }();
    return sTable;
}

}  // namespace

// A sampler field that is a NaN compares unequal to its record at every
// draw: for each field in turn, three draws of one block issue the same GL
// calls with the repeated constants on as with every draw applying them in
// full.
TEST_F(Program, NaNSamplerFieldsReachEveryDraw) {
    using TField = gal::CFPProgramDesc::CTypedConstant<float> gal::CFPProgramDesc::CSampler::*;
    // Pointers to members, so one loop body can set each of the five constants in turn.
    const struct {
        TField field;
        const char* name;
    } cases[] = {{&gal::CFPProgramDesc::CSampler::lodBias, "bias"},
                 {&gal::CFPProgramDesc::CSampler::uOffset, "u offset"},
                 {&gal::CFPProgramDesc::CSampler::vOffset, "v offset"},
                 {&gal::CFPProgramDesc::CSampler::rgbScale, "rgb scale"},
                 {&gal::CFPProgramDesc::CSampler::alphaScale, "alpha scale"}};
    gal::CGeometry* mesh = NewMesh(gal::Geometry::PRIMITIVE_TRIANGLES, {0, 1, 2});
    mTextures.push_back(galtest::NewTexture(Manager(), 2));
    for (const auto& c : cases) {
        // A new shader for each field, so that Field is registered afresh and earlier cases leave
        // no parameters behind.
        gal::CShader* shader = NewShader();
        gal::CFPProgramDesc desc;
        gal::CFPProgramDesc::CSampler& sampler = DiffuseSampler(desc, kTextured, 6);
        (sampler.*c.field).name = "Field";
        (sampler.*c.field).local = true;
        (sampler.*c.field).value = NAN;
        const dtl::CRefPtrConst<gal::CProgramBase> program = gal::CProgramBase::Create(shader, desc);
        ASSERT_TRUE(program) << c.name;
        // The texture's parameter index is read from the program, because Field is registered as
        // well and the order of the two is not assumed.
        const int32_t textureIndex = static_cast<const gal::CProgram&>(*program).mPassSamplers[0].mIndex[0];
        ASSERT_GE(textureIndex, 0) << c.name;
        CPropTable table = shader->mParams.Clone();
        table.SetValue<dtl::CRefPtrConst<gal::CTextureBase>>(
            uint32_t(textureIndex), dtl::CRefPtrConst<gal::CTextureBase>(mTextures.back().Get()));
        dtl::typed_buffer cache;
        const uint32_t block = cache.size();
        program->AddCache(cache);
        program->UpdateCache(*table.GetTable(), dtl::typed_buffer::iterator{block, &cache});
        const auto* record = cache.get<gal::GLES::CStateManager::CSampler>(block);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->mTexture, mTextures.back()->mGLName) << c.name;
        // Runs three draws from the same start, with the repeated constants on or off, and returns
        // the calls of each draw apart, so a difference shows in which draw it arose: the first
        // follows a reset, the other two are repeats.
        const auto draws = [&](bool repeats) {
            gal::CProgram::SetConstantRepeats(repeats);
            // Defaults first, then the remembered GL state is forgotten, so the run before cannot
            // save this one any calls. The recorder is cleared last to leave these calls out.
            State().SetDefaults();
            gal::GLES::CStateManager::ForgetGLState();
            Recorder().Clear();
            std::vector<TCalls> perDraw;
            for (int d = 0; d < 3; ++d) {
                State().Bind(program->mStreamMask, mesh);
                program->Bind(&Target());
                program->SetConstants(ptable(), dtl::typed_buffer::const_iterator(block, &cache), &Target());
                gal::CRenderPrimitive primitive;
                primitive.mMesh = mesh;
                program->Draw(0, 1, mIndexData.back().data(), primitive, &Target());
                perDraw.push_back(Recorder().Calls());
                Recorder().Clear();
            }
            // The switch is static and would carry over into later tests.
            gal::CProgram::SetConstantRepeats(true);
            return perDraw;
        };
        const std::vector<TCalls> plain = draws(false);
        const std::vector<TCalls> repeated = draws(true);
        // The logs are text, so equal calls with a NaN argument compare equal, which the floats
        // themselves would not.
        EXPECT_EQ(repeated, plain) << c.name << ": the repeated constants' draws";
    }
}

// Random draws of two programs (one and two textured units) over four cache
// blocks and three meshes, most of them bound first, some without a world,
// with the writes that a repeated bind or draw must notice between them:
// sampler requests and single sampler fields, unit switches, combiners, cache
// updates, other meshes' streams (by mesh and given directly), other stream
// lists, stream clears, resets, camera matrices, texture, model-view and
// projection matrices loaded past the state cache, the matrix mode changed
// and forgotten GL state. The GL calls, array addresses included, and the unit
// left selected are the same with the short paths of repeated binds, draws,
// stream lists and matrix loads and the draw's settled texture matrices (found
// once, then kept while nothing they rest on is written) as with every draw binding
// and applying its constants in full, every matrix loaded and each unit's
// texture matrix set through _SetTextureMtx; a draw applying its constants
// (DrawWithConstants) is the same as SetConstants, then Draw.
TEST_F(Program, RepeatedDrawsMatchThePlainPath) {
    mLayer->SetTable(&PointerLoggingTable());
    gal::CShader* shader = NewShader();
    gal::CFPProgramDesc one;
    DiffuseSampler(one, kTextured, 6);
    gal::CFPProgramDesc two = one;
    DiffuseSampler(two, kTextured, 7);
    // The second program's first unit scrolls by "Scroll": 0 but in the third table.
    two.mSamplers[0].uOffset.name = "Scroll";
    // Set after one was copied into two, so the first program has no scroll.
    two.mSamplers[0].uOffset.local = true;
    const dtl::CRefPtrConst<gal::CProgramBase> programs[2] = {gal::CProgramBase::Create(shader, one),
                                                              gal::CProgramBase::Create(shader, two)};
    ASSERT_TRUE(programs[0] && programs[1]);
    const uint32_t scroll = shader->mParams.Find(two.mSamplers[0].uOffset.name, CPropTypeBuilder<float>::Type());
    ASSERT_NE(scroll, CPropTableConst::INVALID_PROPERTY);
    for (int i = 0; i < 3; ++i) mTextures.push_back(galtest::NewTexture(Manager(), 2));
    // Three meshes: positions with one or both texture coordinate sets.
    std::vector<std::vector<GVec3<float>>> positions(3, std::vector<GVec3<float>>(4, GVec3<float>{0, 0, 0}));
    // Two sets per mesh, at 2m and 2m + 1. The third mesh leaves its second set out of its list,
    // so binding it for a program that reads stream 7 meets a slot without an array.
    std::vector<std::vector<GVec2<float>>> uvs(6, std::vector<GVec2<float>>(4, GVec2<float>{0, 0}));
    const std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3};
    for (int m = 0; m < 3; ++m) {
        std::vector<gal::Geometry::TComponent> list = {
            {gal::Geometry::SEM_INDICES, dtl::TypeId<uint16_t>(), indices.data(), indices.data() + 6, 2},
            {gal::Geometry::SEM_POSITION, dtl::TypeId<GVec3<float>>(), positions[m].data(), positions[m].data() + 4, 12},
            {gal::Geometry::SEM_TEXUV0, dtl::TypeId<GVec2<float>>(), uvs[2 * m].data(), uvs[2 * m].data() + 4, 8}};
        if (m < 2) {
            list.push_back({gal::Geometry::SEM_TEXUV1, dtl::TypeId<GVec2<float>>(), uvs[2 * m + 1].data(),
                            uvs[2 * m + 1].data() + 4, 8});
        }
        list.push_back({gal::Geometry::SEM_END, nullptr, nullptr, nullptr, 0});
        mMeshes.emplace_back(Manager().CreateGeometry("mesh", gal::TReloadFn(), dtl::any(), false));
        ASSERT_TRUE(mMeshes.back()->Init(gal::Geometry::PRIMITIVE_TRIANGLES, list.data(), gal::Geometry::FORMAT_FLOAT));
    }
    std::vector<CPropTable> tables;
    for (const auto& texture : mTextures) {
        tables.push_back(shader->mParams.Clone());
        tables.back().SetValue<dtl::CRefPtrConst<gal::CTextureBase>>(1, dtl::CRefPtrConst<gal::CTextureBase>(texture.Get()));
    }
    tables[2].SetValue<float>(scroll, 0.25f);
    // Blocks 0 and 1 of the first program, 2 and 3 of the second.
    dtl::typed_buffer cache;
    uint32_t blocks[4];
    for (int b = 0; b < 4; ++b) {
        // The size before adding is the index of the block's first entry; b / 2 picks the program.
        blocks[b] = cache.size();
        programs[b / 2]->AddCache(cache);
    }
    GMat3x4<float> worlds[2] = {GMat3x4<float>::Identity(), GMat3x4<float>::Identity()};
    worlds[1].m[3] = 1.0f;
    GMat4x4<float> projections[2] = {GMat4x4<float>::Identity(), GMat4x4<float>::Identity()};
    projections[1].m[0] = 0.5f;
    // The programs' combiner and one that neither uses.
    const uint16_t combiners[2] = {static_cast<const gal::CProgram&>(*programs[1]).mPassSamplers[0].mCombinerIdx,
                                   Manager().GetCombinerIdx(kFlat)};
    // One run of the random sequence, returning its GL log. The seed decides the steps; the flags
    // decide just how they are carried out: repeats turns on the short paths of constants and
    // matrix loads, plainMatrices sets the texture matrix of each used unit by hand before the
    // draw. Random numbers must be taken in the same number and order whatever the flags, or the
    // logs could not be compared.
    const auto run = [&](bool repeats, bool plainMatrices, uint32_t seed) {
        gal::CProgram::SetConstantRepeats(repeats);
        gal::GLES::GLState().SetMatrixNotes(repeats);
        std::mt19937 random(seed);
        // Refilled at the start because case 32 rewrites blocks during a run. b % 3 gives the
        // blocks tables 0, 1, 2 and 0.
        for (int b = 0; b < 4; ++b) {
            programs[b / 2]->UpdateCache(*tables[b % 3].GetTable(), dtl::typed_buffer::iterator{blocks[b], &cache});
        }
        gal::GLES::CStateManager::ForgetGLState();
        // EXPECT and not ASSERT: the lambda returns a value, and an ASSERT needs a function
        // returning void.
        EXPECT_TRUE(Target().BeginRender());
        // Both runs start from the same camera.
        Target().SetCameraMatrices(worlds[0], projections[0]);
        Recorder().Clear();
        uint32_t block = 0;
        for (int step = 0; step < 3000; ++step) {
            // Choices 0 to 23 draw, 24 to 43 make one write between draws. Units 0 to 2 include
            // one that neither program uses.
            const uint32_t choice = random() % 44;
            const uint32_t unit = random() % 3;
            // The request of the block drawn last with one field changed.
            gal::GLES::CStateManager::CSampler request = *cache.get<gal::GLES::CStateManager::CSampler>(blocks[block]);
            // Values come from small sets, such as a bias of 0 or 1, so a write is sometimes a
            // change and sometimes a repeat of what the unit has. On draw steps the request goes
            // unused.
            switch (random() % 8) {
                case 0: request.mTexture = random() % 2 == 0 ? mTextures[random() % 3]->mGLName : 0u; break;
                case 1: request.mLODBias = float(random() % 2); break;
                case 2: request.mUOffset = float(random() % 2) * 0.5f; break;
                case 3: request.mVOffset = float(random() % 2) * 0.25f; break;
                case 4: request.mTexCoordMode = random() % 2; break;
                case 5: request.mConstant = random() % 2; break;
                case 6: request.mRGBScale = 1.0f + float(random() % 2); break;
                default: request.mAlphaScale = 1.0f + float(random() % 2); break;
            }
            // Of the 24 draw choices, 0 to 5 pick the block anew, 0 also binds a random mesh, and
            // 1, 5, 9, 13, 17 and 21 skip the program's bind, so constants also meet the state
            // left by whatever came before.
            if (choice < 24) {
                // A draw; mostly of the block drawn last, as in a run.
                if (choice < 6) block = random() % 4;
                const gal::CProgramBase& program = *programs[block / 2];
                if (choice == 0) State().Bind(program.mStreamMask, mMeshes[random() % 3].Get());
                if (choice % 4 != 1) program.Bind(&Target());
                gal::CRenderPrimitive primitive;
                const uint32_t world = random() % 3;
                primitive.mWorld = world < 2 ? &worlds[world] : nullptr;
                primitive.mMesh = mMeshes[0].Get();
                const dtl::typed_buffer::const_iterator at(blocks[block], &cache);
                // Half the draws apply their constants in the same call,
                // where the texture matrices are not set ahead of the draw.
                if (random() % 2 == 0 && !plainMatrices) {
                    // The random number is taken on the left of the condition, so it is consumed
                    // with plainMatrices too. With the operands exchanged, && would skip it there
                    // and the rest of the sequence would shift.
                    program.DrawWithConstants(ptable(), at, 0, 2, indices.data(), primitive, &Target());
                } else {
                    program.SetConstants(ptable(), at, &Target());
                    if (plainMatrices) {
                        // The reference path: each unit the program samples, up to the unit count,
                        // is selected and given its matrix explicitly between SetConstants and
                        // Draw.
                        const auto& drawn = static_cast<const gal::CProgram&>(program);
                        const uint32_t units = uint32_t(drawn.mPassSamplers.size());
                        for (uint32_t i = 0; i < units && i < State().GetUnitCount(); ++i) {
                            State().SelectUnit(i);
                            State()._SetTextureMtx(primitive.mWorld);
                        }
                    }
                    program.Draw(0, 2, indices.data(), primitive, &Target());
                }
                // The selected unit may differ without a differing call in this draw, so it goes
                // into the log as an entry of its own.
                Recorder().Log("selected " + std::to_string(State().GetActiveUnit()));
                continue;
            }
            State().SelectUnit(unit);
            switch (choice) {
                case 24: State().SetSampler(request); break;
                case 25: State().BindTexture(request.mTexture); break;
                case 26: State()._SetLODBias(request.mLODBias); break;
                case 27: State()._SetRGBScale(request.mRGBScale); break;
                case 28: State()._SetAlphaScale(request.mRGBScale); break;
                case 29: State()._SetConstant(request.mConstant); break;
                case 30: State().SetUnitEnabled(unit, random() % 2 == 0); break;
                case 31: State()._SetCombiner(combiners[random() % 2]); break;
                case 32: {
                    const uint32_t b = random() % 4;
                    // The block may be the one drawn last: its place in the cache stays the same
                    // while its contents change, so a repeat cannot be told by the place alone.
                    programs[b / 2]->UpdateCache(*tables[random() % 3].GetTable(), dtl::typed_buffer::iterator{blocks[b], &cache});
                    break;
                }
                // Either 0x43 or 0xC3, the second adding stream 7. The order in which the two
                // arguments take their random numbers is up to the compiler, but the runs share
                // this code and so agree.
                case 33: State().Bind(0x43u | (random() % 2) << 7, mMeshes[random() % 3].Get()); break;
                case 34: {
                    // Lists that differ from the programs' and from each other
                    // in a slot alone.
                    const gal::GLES::CStateManager::TStreamBinding lists[3][2] = {
                        {{1, 1}, {7, 7}}, {{1, 1}, {7, 6}}, {{1, 1}, {6, 7}}};
                    // With length 1 the three lists are the same, since they all begin with {1,
                    // 1}; with length 2 they differ in the second entry.
                    State().BindStreams(lists[random() % 3], 1 + random() % 2);
                    break;
                }
                case 35: State().Clear(); break;
                case 36: State().SetDefaults(); break;
                case 37: gal::GLES::CStateManager::ForgetGLState(); break;
                case 38: {
                    // A texture matrix loaded past the state cache.
                    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
                    if (random() % 2 == 0) {
                        gal::GLES::GLState().LoadMatrix(gal::GLES::ES_TEXTURE, unit, shift);
                    } else {
                        gal::GLES::GLState().LoadIdentity(gal::GLES::ES_TEXTURE, unit);
                    }
                    break;
                }
                case 39: {
                    // Streams given directly, as a geometry transform binds its arrays.
                    gal::Geometry::TComponent slots[gal::Geometry::kSlotCount];
                    const gal::CGeometryInfo& info = *mMeshes[random() % 3]->GetInfo();
                    for (uint32_t bit = 0; bit < gal::Geometry::kSlotCount; ++bit) slots[bit] = info.Slot(bit);
                    // 0xC3 asks for both texture coordinate streams, though the third mesh was
                    // given just one of them.
                    State().Bind(0xC3u, slots);
                    break;
                }
                case 40: Target().SetWorld2Cam(worlds[random() % 2]); break;
                case 41: Target().SetCam2View(projections[random() % 2]); break;
                case 42: {
                    // A model-view or projection loaded past the state cache.
                    const float scale[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
                    const unsigned int mode = random() % 2 == 0 ? gal::GLES::ES_MODELVIEW : gal::GLES::ES_PROJECTION;
                    if (random() % 2 == 0) {
                        // Loaded through GLState directly, so a note kept of the last matrix has
                        // to follow this load too, or the next draw would take the old matrix for
                        // current.
                        gal::GLES::GLState().LoadMatrix(mode, 0, scale);
                    } else {
                        gal::GLES::GLState().LoadIdentity(mode, 0);
                    }
                    break;
                }
                case 43: {
                    // The matrix mode changed past the state cache's loads.
                    const unsigned int modes[3] = {gal::GLES::ES_MODELVIEW, gal::GLES::ES_PROJECTION,
                                                   gal::GLES::ES_TEXTURE};
                    gal::GLES::GLState().MatrixMode(modes[random() % 3]);
                    break;
                }
                default: break;
            }
        }
        Target().EndRender(nullptr);
        gal::CProgram::SetConstantRepeats(true);
        gal::GLES::GLState().SetMatrixNotes(true);
        return Recorder().Calls();
    };
    for (uint32_t seed : {1u, 2u, 3u}) {
        const TCalls plain = run(false, true, seed);
        // Two empty or very short logs would agree without showing anything.
        ASSERT_GT(plain.size(), 10000u);
        const struct {
            bool repeats, plainMatrices;
        } shortPaths[] = {{true, true}, {false, false}, {true, false}};
        // The short paths of repeats, then the draw's own texture matrices, then both together, so
        // a failure tells which of them differs.
        for (const auto& paths : shortPaths) {
            const TCalls calls = run(paths.repeats, paths.plainMatrices, seed);
            // The first differing call is reported on its own; the lengths are compared
            // afterwards, for a log that is merely the start of the other.
            for (size_t i = 0; i < plain.size() && i < calls.size(); ++i) {
                ASSERT_EQ(plain[i], calls[i]) << "seed " << seed << ", repeats " << paths.repeats
                                              << ", plain texture matrices " << paths.plainMatrices << ", call " << i;
            }
            ASSERT_EQ(plain.size(), calls.size()) << "seed " << seed;
        }
    }
}

namespace {

// The matrices LoadMatrixf received, bit for bit.
std::vector<std::vector<uint32_t>>& LoadedMatrices() {
    static std::vector<std::vector<uint32_t>> sMatrices;
    return sMatrices;
}

const sal::TGLESFunctions& MatrixCapturingTable() {
    static const sal::TGLESFunctions sTable = [] {
        sal::TGLESFunctions table = vdltest::gl::CRecorder::Get().Table();
        table.LoadMatrixf = [](const float* columns) {
            std::vector<uint32_t> words(16);
            // Copied as bits, so that -0.0 and 0.0 stay different.
            std::memcpy(words.data(), columns, 16 * sizeof(float));
            LoadedMatrices().push_back(words);
            vdltest::gl::CRecorder::Get().Table().LoadMatrixf(columns);
        };
        return table;
    }();
    return sTable;
}

}  // namespace

// Random world-to-camera and world matrices, with signed zeros, infinities,
// NaNs, tiny and huge values among the elements: the model-view a draw loads
// is, bit for bit (any NaN for a NaN), the rows of MulAffineRow by columns
// below (0, 0, 0, 1), and the camera alone without a world matrix.
TEST_F(Program, DrawnModelViewIsTheAffineRowProduct) {
    mLayer->SetTable(&MatrixCapturingTable());
    gal::CShader* shader = FlatShader();
    const std::vector<uint16_t> indices = CyclingIndices();
    const gal::CGeometry* mesh = NewMesh(gal::Geometry::PRIMITIVE_TRIANGLES, indices);
    const gal::CProgramBase& program = *shader->GetVariation(0)->GetProgram();
    // 1e-40 lies below the smallest normal float. The product of two factors of 3e38 overflows to
    // infinity, and infinity times zero or infinity minus infinity gives NaN.
    const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e-40f, 3e38f, -3e38f, INFINITY, -INFINITY, NAN};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-100.0f, 100.0f);
    const auto element = [&] {
        return random() % 6 == 0 ? specials[random() % (sizeof specials / sizeof specials[0])] : uniform(random);
    };
    ASSERT_TRUE(Target().BeginRender());
    for (int step = 0; step < 2000; ++step) {
        GMat3x4<float> view, world;
        for (float& v : view.m) v = element();
        for (float& w : world.m) w = element();
        const bool withWorld = step % 4 != 0;
        Target().SetWorld2Cam(view);
        gal::CRenderPrimitive primitive;
        primitive.mWorld = withWorld ? &world : nullptr;
        primitive.mMesh = mesh;
        // Without this a matrix equal to the one loaded last could be skipped, and the count of
        // one load would not hold. LoadedMatrices is cleared next, so that it holds this draw's
        // load alone.
        gal::GLES::CStateManager::ForgetGLState();
        LoadedMatrices().clear();
        ASSERT_TRUE(program.Draw(0, 1, indices.data(), primitive, &Target()));
        ASSERT_EQ(LoadedMatrices().size(), 1u) << "step " << step << ": one model-view load";
        float rows[12];
        for (int r = 0; r < 3; ++r) {
            if (withWorld) {
                // Row r of the camera and the whole world matrix give row r of the product.
                // Rounding depends on the order of the operations, so the reference comes from
                // MulAffineRow and is not written out here.
                MulAffineRow(view.m + 4 * r, world.m, rows + 4 * r);
            } else {
                std::memcpy(rows + 4 * r, view.m + 4 * r, 4 * sizeof(float));
            }
        }
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) {
                // rows is stored row by row, the matrix GL receives column by column: the x shift
                // is rows[3] but loaded word 12. Row 3 is 0, 0, 0, 1.
                const float expected = r < 3 ? rows[4 * r + c] : c == 3 ? 1.0f : 0.0f;
                uint32_t bits;
                std::memcpy(&bits, &expected, sizeof bits);
                const uint32_t loaded = LoadedMatrices()[0][size_t(4 * c + r)];
                float value;
                std::memcpy(&value, &loaded, sizeof value);
                // A NaN's sign and payload follow the order of the operands,
                // which the compiler may swap in a sum or a product.
                if (std::isnan(expected) && std::isnan(value)) continue;
                // Bits and not values: -0.0 in place of 0.0 would pass a comparison of floats.
                ASSERT_EQ(loaded, bits) << "step " << step << ", row " << r << ", column " << c
                                        << (withWorld ? "" : ", camera alone");
            }
        }
    }
    Target().EndRender(nullptr);
}
