// The OpenGL ES state cache as exact GL call sequences on the recording null
// table: pixel modes field by field, fog, mesh streams, texture units,
// combiners and client arrays.
#include "gal/OpenGL_ES/CStateManager.h"

#include <GLES/gl.h>
#include <GLES/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "GalTestSupport.h"
#include "gal/CGeometry.h"
#include "gal/OpenGL_ES/GLState.h"
#include "gal/CRenderManager.h"
#include "numeric/GVec3.h"
#include "sal/display/GVec2.h"

using namespace vdl;
using gal::TPixelMode;
using galtest::N;
using Calls = std::vector<std::string>;
using State = gal::GLES::CStateManager;

namespace {

// Fixture for the cache tests. They drive the state cache against the recording table and compare
// the exact call strings drained by Take, so a call issued too often, too seldom or in another
// order fails a test.
class StateCache : public galtest::NullGalTest {
protected:
    // The cast is unchecked, so the target's state manager must be the OpenGL ES one.
    State& Cache() { return static_cast<State&>(*Target().GetStateManager()); }
    // Copies the recorded calls and then empties the recorder, so an expectation sees only what
    // was issued since the previous Take. A second Take straight after the first returns an empty
    // list, hence setup steps end with one whose result is dropped.
    Calls Take() {
        Calls calls = Recorder().Calls();
        Recorder().Clear();
        return calls;
    }
    // The edit is a plain function pointer, so the case tables below can hold it beside their
    // data. Lambdas passed here must not capture anything.
    static TPixelMode Mode(void (*edit)(TPixelMode&)) {
        TPixelMode mode = TPixelMode::Default();
        edit(mode);
        // The hash below reads the whole array, so its size has to match what GetImage writes: a
        // smaller array would be overrun, and a byte left unwritten would make the key vary
        // between runs.
        uint8_t image[92];
        // Cleared before the image is taken, so the hash cannot depend on whatever key the default
        // mode carries.
        mode.mKey = 0;
        // A distinct key per edited mode keeps callers' key comparisons honest.
        mode.GetImage(image);
        // The hash starts at 1 rather than 0 so that leading zero bytes still count: from 0 they
        // would leave the key at 0. A first byte of 2 gives 1 * 31 + 2 = 33.
        mode.mKey = 1;
        for (uint8_t b : image) mode.mKey = mode.mKey * 31u + b;
        return mode;
    }
};

TEST_F(StateCache, UnitCountFollowsTheQuery) {
    EXPECT_EQ(Cache().GetUnitCount(), 4u) << "the null table answers 4 texture units";
    State::ForgetGLState();
    // With the record forgotten the cache cannot skip a value it believes GL already has, so this
    // reset issues its states in full.
    Cache().SetDefaults();
    const Calls calls = Take();
    size_t actives = 0;
    // rfind at position 0 is a prefix test, so ClientActiveTexture calls are not counted. The
    // comparison yields 0 or 1, which is added to the count: four units and the return to unit 0
    // give 5.
    for (const std::string& call : calls) actives += call.rfind("ActiveTexture(", 0) == 0;
    EXPECT_EQ(actives, 5u) << "one selection per unit, then unit 0 again";
    // The reset leaves the default texture bound even on the last of the four units, while of the
    // two units checked next only unit 0 has texturing enabled.
    EXPECT_EQ(Cache().Sampler(3).mTexture, Cache().GetDefaultTexture());
    EXPECT_TRUE(Cache().Sampler(0).mEnabled);
    EXPECT_FALSE(Cache().Sampler(1).mEnabled);
    bool lessAfterReset = false;
    for (const std::string& call : calls) lessAfterReset |= call == "DepthFunc(" + N(GL_LESS) + ")";
    EXPECT_TRUE(lessAfterReset) << "the reset issues the depth function it records";
    // The same reset without forgetting the record first: now the values compare equal, and the
    // empty list shows that the record written by the first reset is the one the second consults.
    Cache().SetDefaults();
    EXPECT_EQ(Take(), Calls{}) << "a reset of state already at its defaults issues nothing";
}

// A reset passes over the units none of whose states changed since the last
// one: whatever path changed a state of a unit, the reset must put it back.
// Judged by the recorder's own model of GL: after the reset, a reset from a
// forgotten record changes nothing but the selected unit and matrix mode.
TEST_F(StateCache, ResetRestoresEveryStateAnyPathChangedOnAUnit) {
    using GL = gal::GLES::CGLState;
    static const float kRed[4] = {1, 0, 0, 1};
    // GL matrices are stored by column, so element 12, the 0.5 here, is the translation along s.
    // It only has to differ from the identity for the load to count as a change.
    static const float kShift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    struct TCase {
        const char* mName;
        void (*mWrite)(GL&, uint32_t unit);
    };
    // A case is useful only if its value differs from the reset state of the unit, otherwise the
    // write would be skipped. That is why the enable case depends on the unit: the reset leaves
    // unit 0 on and the others off, so it turns unit 0 off and the others on.
    const TCase cases[] = {
        {"binding", [](GL& gl, uint32_t u) { gl.BindTexture(u, 77); }},
        {"enable", [](GL& gl, uint32_t u) { gl.TextureEnabled(u, u != 0); }},
        {"colour", [](GL& gl, uint32_t u) { gl.TexEnvColor(u, kRed); }},
        {"mode", [](GL& gl, uint32_t u) { gl.UnitEnv(u, GL::ENV_MODE, float(GL_MODULATE)); }},
        {"scale", [](GL& gl, uint32_t u) { gl.UnitEnv(u, GL::ENV_RGB_SCALE, 2.0f); }},
        {"bias by name", [](GL& gl, uint32_t u) { gl.TexEnv(u, GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, 0.5f); }},
        {"texture matrix", [](GL& gl, uint32_t u) { gl.LoadMatrix(GL_TEXTURE, u, kShift); }},
    };
    for (const TCase& c : cases) {
        // Unit 0 has defaults of its own, unit 3 is the last one the table offers, and unit 2 lies
        // between, so a reset that skips by a wrong unit bit is caught at either end.
        for (uint32_t unit : {0u, 2u, 3u}) {
            SCOPED_TRACE(std::string(c.mName) + " on unit " + std::to_string(unit));
            State::ForgetGLState();
            // Two resets in a row: the first starts from a forgotten record and writes in full,
            // the second starts from known defaults. The write under test is then the only change
            // since the last reset, so nothing else can make that reset visit the unit.
            Cache().SetDefaults();
            Cache().SetDefaults();
            Take();
            // The write goes to the GL state record directly, past the cache's own methods, so the
            // reset can notice it only through what that record keeps about written units.
            c.mWrite(gal::GLES::GLState(), unit);
            ASSERT_FALSE(Take().empty()) << "the write changed GL";
            Cache().SetDefaults();
            EXPECT_FALSE(Take().empty()) << "the reset put the unit back";
            State::ForgetGLState();
            // Drops the call list before the judging reset. The comparison relies on the recorder
            // still modelling the GL values left by the reset under test, because redundancy is
            // measured against them.
            Recorder().Clear();
            Cache().SetDefaults();
            std::vector<std::string> changes = Recorder().Calls();
            for (const std::string& same : Recorder().RedundantCalls()) {
                // Removes one occurrence for each redundant entry, not every equal string, because
                // the same text can be issued once per unit. If a call appears four times and
                // three are redundant, one stays in the list and is reported as a real change.
                const auto it = std::find(changes.begin(), changes.end(), same);
                if (it != changes.end()) changes.erase(it);
            }
            // Selectors: the full reset walks the units and the matrix modes.
            for (const std::string& call : changes) {
                // Only these three prefixes may remain: walking the units and matrix modes changes
                // the selection even when the states behind it are already right.
                const bool selector = call.rfind("ActiveTexture(", 0) == 0 ||
                                      call.rfind("ClientActiveTexture(", 0) == 0 || call.rfind("MatrixMode(", 0) == 0;
                EXPECT_TRUE(selector) << call << ": a state the first reset left changed";
            }
        }
    }
    // GL unbinds a deleted texture: the reset binds the default texture again.
    State::ForgetGLState();
    Cache().SetDefaults();
    Take();
    // The cache is not told about the deletion itself, only the GL state record is. The next reset
    // must therefore stop trusting the recorded bindings of the default texture, which every unit
    // held.
    gal::GLES::GLState().TextureDeleted(Cache().GetDefaultTexture());
    Cache().SetDefaults();
    // One bind per unit and no more, counted since the Take above.
    EXPECT_EQ(Recorder().CountOf("BindTexture("), Cache().GetUnitCount());
    // Another owner's clear leaves this manager's reset visiting every unit.
    gal::GLES::GLState().ClearUnitsWritten(this);
    // The written-unit mask is kept for whoever cleared it last. The fixture's own address serves
    // as a second owner: after its clear the cache is answered with all bits set, so it has to
    // visit every unit, while the fixture itself reads 0.
    EXPECT_EQ(gal::GLES::GLState().GetUnitsWritten(&Cache()), ~0u);
    EXPECT_EQ(gal::GLES::GLState().GetUnitsWritten(this), 0u);
}

namespace {

// The texture unit count the table below answers for MAX_TEXTURE_UNITS.
int gAnsweredUnits = 4;

// The recording table, answering gAnsweredUnits for MAX_TEXTURE_UNITS.
const sal::TGLESFunctions& UnitCountTable() {
    // Built once and kept for the life of the program, so the layer can hold its address without
    // caring about the test's scope. It starts as a copy of the recorder's table with a single
    // entry replaced.
    static const sal::TGLESFunctions sTable = [] {
        sal::TGLESFunctions table = vdltest::gl::CRecorder::Get().Table();
        // A table entry is a plain function pointer, so this lambda cannot capture the wanted
        // count and reads it from the global instead.
        table.GetIntegerv = [](unsigned int name, int* value) {
            // The recorder handles the query first and its answer stands for other names. The
            // override must follow it, or the recorder's own unit count would overwrite the chosen
            // one.
            vdltest::gl::CRecorder::Get().Table().GetIntegerv(name, value);
            if (name == GL_MAX_TEXTURE_UNITS) *value = gAnsweredUnits;
        };
        return table;
    }();
    return sTable;
}

}  // namespace

// The cache set up again and again on contexts answering other unit counts
// (none, negative, beyond 32 among them), with unit selections at random in
// between: the count is the answer clamped to 1 .. 32 and a selection takes
// only below it, as a plain model of the records has it.
TEST_F(StateCache, ReinitialisedCacheSelectsOnlyTheUnitsItHas) {
    mLayer->SetTable(&UnitCountTable());
    // Covers counts inside the range, the upper limit 32, one beyond it, and the two answers that
    // are no usable count, 0 and -1.
    const int answers[] = {1, 2, 3, 4, 8, 32, 33, 0, -1};
    // The seed is fixed and the generator's sequence is defined by the standard, so a failing
    // round and step can be reproduced from the message.
    std::mt19937 random(2201);
    for (int round = 0; round < 60; ++round) {
        gAnsweredUnits = answers[random() % (sizeof answers / sizeof answers[0])];
        ASSERT_TRUE(Cache().Init(&Target()));
        // The lower bound is tested on the signed value, before the cast, since -1 cast first
        // would become 4294967295 and clamp to 32. As written, -1 and 0 give 1, and 33 gives 32.
        const uint32_t count = gAnsweredUnits < 1 ? 1u : gAnsweredUnits > 32 ? 32u : uint32_t(gAnsweredUnits);
        ASSERT_EQ(Cache().GetUnitCount(), count) << "answer " << gAnsweredUnits << ", round " << round;
        // Read back from the cache rather than assumed to be 0, so the model makes no claim about
        // which unit is selected after Init.
        uint32_t active = Cache().GetActiveUnit();
        for (int step = 0; step < 20; ++step) {
            // Draws 0 to 39, so even a cache holding the full 32 units is asked for units it does
            // not have.
            const uint32_t unit = uint32_t(random() % 40);
            Cache().SelectUnit(unit);
            // A refused selection leaves the earlier unit active. With a count of 4, selecting 2
            // and then 17 keeps 2.
            if (unit < count) active = unit;
            ASSERT_EQ(Cache().GetActiveUnit(), active)
                << "unit " << unit << " of " << count << ": selected only when the cache has it";
        }
    }
    // The cache is set up once more with four units while the override is still installed, and
    // only then does the layer get the recorder's table back, so cache and table agree again on
    // the count.
    gAnsweredUnits = 4;
    ASSERT_TRUE(Cache().Init(&Target()));
    mLayer->SetTable(&Recorder().Table());
}

TEST_F(StateCache, EqualModeIssuesNothingAndEachFieldOnlyItsCall) {
    Cache()._SetPixelMode(TPixelMode::Default());
    EXPECT_TRUE(Take().empty()) << "the default mode equals the reset state";
    // Each case names one edit of the default mode and the complete call list it may cause, in
    // order. An alpha reference of 51 becomes 51 / 255 = 0.2, the stencil mask prints as
    // 4294967295 with all its bits set, and an unknown cull value or a fog ban without a fog
    // request causes no call.
    struct Case {
        const char* what;
        void (*edit)(TPixelMode&);
        Calls calls;
    } cases[] = {
        {"colour mask", [](TPixelMode& m) { m.mColorMask = 0; }, {"ColorMask(0, 0, 0, 0)"}},
        {"depth write", [](TPixelMode& m) { m.mDepthWrite = false; }, {"DepthMask(0)"}},
        {"depth function", [](TPixelMode& m) { m.mDepthFunction = TPixelMode::GEqual; }, {"DepthFunc(" + N(GL_GEQUAL) + ")"}},
        {"blend", [](TPixelMode& m) { m.mBlendMode = TPixelMode::Additive; },
         {"Enable(" + N(GL_BLEND) + ")", "BlendFunc(" + N(GL_SRC_ALPHA) + ", " + N(GL_ONE) + ")"}},
        {"burn", [](TPixelMode& m) { m.mBlendMode = TPixelMode::Burn; },
         {"Enable(" + N(GL_BLEND) + ")", "BlendFunc(" + N(GL_DST_COLOR) + ", " + N(GL_ONE) + ")"}},
        {"alpha test", [](TPixelMode& m) { m.mAlphaTest = true; m.mAlphaReference = 51; },
         {"Enable(" + N(GL_ALPHA_TEST) + ")", "AlphaFunc(" + N(GL_EQUAL) + ", 0.2)"}},
        {"cull", [](TPixelMode& m) { m.mCullFace = TPixelMode::FrontAndBack; }, {"CullFace(" + N(GL_FRONT_AND_BACK) + ")"}},
        {"cull out of range", [](TPixelMode& m) { m.mCullFace = 7; }, {}},
        {"stencil", [](TPixelMode& m) { m.mStencilTest = true; m.mFrontStencil.mDepthPass = TPixelMode::Replace; m.mFrontStencil.mReference = 3; },
         {"Enable(" + N(GL_STENCIL_TEST) + ")", "StencilOp(" + N(GL_KEEP) + ", " + N(GL_KEEP) + ", " + N(GL_REPLACE) + ")",
          "StencilFunc(" + N(GL_ALWAYS) + ", 3, 4294967295)"}},
        {"fog forbidden while not requested", [](TPixelMode& m) { m.mFog = false; }, {}},
    };
    for (const Case& c : cases) {
        // Puts the previous case's field back first. Without this the next mode would differ from
        // the cache in two fields and the expected list would hold the undoing calls too.
        Cache().SetDefaults();
        Take();
        Cache()._SetPixelMode(Mode(c.edit));
        EXPECT_EQ(Take(), c.calls) << c.what;
    }
}

TEST_F(StateCache, AlphaReferenceChangesReissueTheFunction) {
    Cache()._SetPixelMode(Mode([](TPixelMode& m) { m.mAlphaTest = true; m.mAlphaReference = 51; }));
    Take();
    // The test is already enabled, so only the function call is due, with 102 / 255 = 0.4. A cache
    // that looked at the enable flag alone would keep the old reference.
    Cache()._SetPixelMode(Mode([](TPixelMode& m) { m.mAlphaTest = true; m.mAlphaReference = 102; }));
    EXPECT_EQ(Take(), Calls{"AlphaFunc(" + N(GL_EQUAL) + ", 0.4)"}) << "no second Enable, its own reference";
}

TEST_F(StateCache, FogNeedsRequestAndPermission) {
    // GL fog is on only while a request and a mode that allows it coincide. The test starts from
    // the forbidding mode and supplies the two conditions one after the other.
    Cache()._SetPixelMode(Mode([](TPixelMode& m) { m.mFog = false; }));
    Take();
    Cache().SetFogEnabled(true);
    EXPECT_TRUE(Take().empty()) << "requested while the mode forbids it: GL fog stays off";
    EXPECT_FALSE(Cache().IsFogOn());
    // The request made under the forbidding mode must have been remembered, because this mode
    // change alone is what turns fog on.
    Cache()._SetPixelMode(TPixelMode::Default());
    EXPECT_EQ(Take(), Calls{"Enable(" + N(GL_FOG) + ")"}) << "a mode allowing fog turns it on";
    Cache().SetFogEnabled(true);
    EXPECT_TRUE(Take().empty()) << "the same request again issues nothing";
    Cache().SetFogEnabled(false);
    EXPECT_EQ(Take(), Calls{"Disable(" + N(GL_FOG) + ")"});
    // Fog is off at this point and the parameters are still written to GL. Fields left alone keep
    // their defaults: the three zeros after 0.5 in the colour call, and the density, which causes
    // no call because it already has the recorded value.
    gal::TFogParams params;
    params.mMode = 1;
    params.mStart = 2.0f;
    params.mEnd = 8.0f;
    params.mColor[0] = 0.5f;
    Cache().SetFogParams(params);
    EXPECT_EQ(Take(), (Calls{"Fogf(" + N(GL_FOG_MODE) + ", " + N(GL_LINEAR) + ")",
                             "Fogfv(" + N(GL_FOG_COLOR) + ", 0.5, 0, 0, 0)",
                             "Fogf(" + N(GL_FOG_START) + ", 2)", "Fogf(" + N(GL_FOG_END) + ", 8)"}))
        << "the density is already 1";
}

TEST_F(StateCache, StencilWrapUsesTheExtensionWhenOffered) {
    // Depth pass and depth fail get opposite operations, so a swap of the two arguments shows in
    // the expected string.
    const TPixelMode wrapping = Mode([](TPixelMode& m) {
        m.mStencilTest = true;
        m.mFrontStencil.mDepthPass = TPixelMode::Incr_Wrap;
        m.mFrontStencil.mDepthFail = TPixelMode::Decr_Wrap;
    });
    for (bool offered : {false, true}) {
        vdltest::gl::TInjection injection;
        // The string without the extension still contains its name as the start of a longer one. A
        // plain substring search would take it for the real extension, so the lookup has to match
        // whole names.
        injection.extensions = offered ? "GL_OES_blend_subtract GL_OES_stencil_wrap" : "GL_OES_stencil_wrap_not";
        Recorder().Start(&vdltest::gl::InjectingTable(nullptr, injection));
        // A cache of its own, set up after the table with these extension strings is in place. The
        // fixture's cache was initialised under another table.
        State cache;
        cache.Init(&Target());
        Take();
        cache._SetPixelMode(wrapping);
        const Calls ops = Recorder().CallsOf("StencilOp(");
        // The arguments are stencil fail, depth fail and depth pass. Without the extension the
        // wrapping operations fall back to plain GL_DECR and GL_INCR, which clamp at the ends of
        // the range instead of wrapping.
        const std::string expected = offered ? "StencilOp(" + N(GL_KEEP) + ", " + N(GL_DECR_WRAP_OES) + ", " + N(GL_INCR_WRAP_OES) + ")"
                                             : "StencilOp(" + N(GL_KEEP) + ", " + N(GL_DECR) + ", " + N(GL_INCR) + ")";
        EXPECT_EQ(ops, Calls{expected}) << (offered ? "with" : "without") << " the extension";
    }
}

TEST_F(StateCache, MeshBoundTwiceBindsOnlyWhatIsMissing) {
    std::vector<GVec3<float>> positions(3), normals(3);
    std::vector<uint16_t> indices = {0, 1, 2};
    // An entry holds semantic, element type, first byte, end of the data and stride, and SEM_END
    // closes the list. The mesh streams point straight into these vectors, as the checks below
    // show, so the vectors must not be resized or destroyed while the mesh is bound.
    const gal::Geometry::TComponent list[] = {
        {gal::Geometry::SEM_INDICES, dtl::TypeId<uint16_t>(), indices.data(), indices.data() + 3, 2},
        {gal::Geometry::SEM_POSITION, dtl::TypeId<GVec3<float>>(), positions.data(), positions.data() + 3, 12},
        {gal::Geometry::SEM_NORMAL, dtl::TypeId<GVec3<float>>(), normals.data(), normals.data() + 3, 12},
        {gal::Geometry::SEM_END, nullptr, nullptr, nullptr, 0}};
    dtl::CRefPtr<gal::CGeometry> mesh(Manager().CreateGeometry("m", gal::TReloadFn(), dtl::any(), false));
    ASSERT_TRUE(mesh->Init(gal::Geometry::PRIMITIVE_TRIANGLES, list, gal::Geometry::FORMAT_FLOAT));
    // The mask selects slots by bit: here bit 0 is the indices, bit 1 the positions and bit 2 the
    // normals, so 0x7 asks for all three and 0x3 leaves the normals out.
    Cache().Bind(0x7, mesh.Get());
    EXPECT_EQ(Cache().GetBoundMask(), 0x7u);
    EXPECT_EQ(Cache().GetIndexData(), indices.data());
    Cache().Bind(0x3, mesh.Get());
    EXPECT_EQ(Cache().GetBoundMask(), 0x3u) << "normals no longer asked for are unbound";
    EXPECT_EQ(Cache().Stream(2).mSemantic, uint32_t(gal::Geometry::SEM_END));
    // The mesh is the same as in the last bind, so a shortcut on the mesh alone would return early
    // here and leave slot 2 empty. The mask has to be compared as well.
    Cache().Bind(0x7, mesh.Get());
    EXPECT_EQ(Cache().Stream(2).mBegin, normals.data()) << "the missing normals are bound";
    EXPECT_EQ(Cache().Stream(1).mBegin, positions.data());
    EXPECT_TRUE(Take().empty()) << "binding streams issues no GL call";
}

// Mesh and component-list binds, masks, clears and changes of a mesh's
// contents at random, over meshes of their own info and meshes sharing one:
// after each step every slot a mesh bind asked for holds its info's array
// as it is now, the slots follow a plain model that walks every slot bit by
// bit, and a step that changed a slot moved the stream write count (the
// count the pointer-call repeats trust).
TEST_F(StateCache, RandomStreamBindsFollowASlotBySlotModel) {
    namespace G = gal::Geometry;
    using TComponent = G::TComponent;
    // The moved array is a second set of positions. Swapping between the two changes slot 1
    // without touching its semantic, type or stride, so only the addresses tell them apart.
    std::vector<GVec3<float>> positions(3), normals(3), tangents(3), moved(3);
    std::vector<uint16_t> indices = {0, 1, 2};
    std::vector<uint32_t> colours(3);
    std::vector<float> uvs(6), uvs2(6);
    const TComponent kIndices = {G::SEM_INDICES, dtl::TypeId<uint16_t>(), indices.data(), indices.data() + 3, 2};
    const TComponent kPositions = {G::SEM_POSITION, dtl::TypeId<GVec3<float>>(), positions.data(), positions.data() + 3,
                                   12};
    const TComponent kMoved = {G::SEM_POSITION, dtl::TypeId<GVec3<float>>(), moved.data(), moved.data() + 3, 12};
    const TComponent kNormals = {G::SEM_NORMAL, dtl::TypeId<GVec3<float>>(), normals.data(), normals.data() + 3, 12};
    const TComponent kTangents = {G::SEM_TANGENT, dtl::TypeId<GVec3<float>>(), tangents.data(), tangents.data() + 3,
                                  12};
    const TComponent kColours = {G::SEM_COLOR0, dtl::TypeId<uint32_t>(), colours.data(), colours.data() + 3, 4};
    const TComponent kUV = {G::SEM_TEXUV0, dtl::TypeId<float>(), uvs.data(), uvs.data() + 6, 8};
    const TComponent kUV2 = {G::SEM_TEXUV1, dtl::TypeId<float>(), uvs2.data(), uvs2.data() + 6, 8};
    const TComponent kEnd = {G::SEM_END, nullptr, nullptr, nullptr, 0};
    // The lists share many of their components, so switching meshes often finds a slot already
    // holding the right array, and only some slots need a write.
    const std::vector<std::vector<TComponent>> lists = {{kIndices, kPositions, kEnd},
                                                        {kIndices, kPositions, kNormals, kUV, kEnd},
                                                        {kIndices, kMoved, kColours, kUV, kUV2, kEnd},
                                                        {kIndices, kPositions, kNormals, kTangents, kColours, kEnd}};
    std::vector<dtl::CRefPtr<gal::CGeometry>> meshes;
    for (const std::vector<TComponent>& list : lists) {
        meshes.emplace_back(Manager().CreateGeometry("m", gal::TReloadFn(), dtl::any(), false));
        ASSERT_TRUE(meshes.back()->Init(G::PRIMITIVE_TRIANGLES, list.data(), G::FORMAT_FLOAT));
    }
    // Two more meshes on the infos of the first two, as instances of one
    // mesh resource share theirs.
    for (size_t i = 0; i < 2; ++i) {
        meshes.emplace_back(Manager().CreateGeometry("m", gal::TReloadFn(), dtl::any(), false));
        // From here two meshes read their streams through one info object. A change made through
        // one of them must be seen when the other is bound.
        meshes.back()->mInfo = meshes[i]->mInfo;
    }
    // Component tables for the list overload, by slot.
    TComponent tables[2][G::kSlotCount];
    // Unused slots get the end marker, so a list bind whose mask covers them stores an empty
    // stream with a defined semantic.
    for (auto& table : tables) {
        for (TComponent& slot : table) slot = kEnd;
    }
    tables[0][1] = kMoved;
    tables[0][2] = kNormals;
    tables[1][0] = kIndices;
    tables[1][1] = kPositions;
    tables[1][6] = kUV;
    // Contents changes: the positions of one of the first two infos
    // re-pointed, or an info replaced by a new one of a list.
    const TComponent kMovedOnly[] = {kMoved, kEnd};
    // The single-entry lists replace just the positions of an info and leave its other components
    // in place.
    const TComponent kPositionsOnly[] = {kPositions, kEnd};

    // The model: what each slot should hold, and which slots count as bound. It is deliberately
    // simple, with no early exits, so that it can judge the shortcuts of the cache.
    TComponent streams[G::kSlotCount];
    uint32_t bound = 0;
    const auto clear = [&] {
        for (TComponent& slot : streams) slot = kEnd;
        bound = 0;
    };
    // Compares range and stride only. The semantic is checked separately in the step assertion, so
    // a slot with the right array but a wrong semantic still fails.
    const auto same = [](const TComponent& a, const TComponent& b) {
        return a.mBegin == b.mBegin && a.mEnd == b.mEnd && a.mStride == b.mStride;
    };
    Cache().Clear();
    clear();
    std::mt19937 random(2026);
    for (int step = 0; step < 6000; ++step) {
        TComponent before[G::kSlotCount];
        // Snapshot taken before the operation. It later tells whether the step really changed a
        // slot, whatever the operation was.
        for (uint32_t bit = 0; bit < G::kSlotCount; ++bit) before[bit] = Cache().Stream(bit);
        const uint32_t writes = Cache().GetStreamWriteCount();
        // Half of the masks stay within the low 11 bits, the others reach up to bit 15, so mesh
        // binds also receive bits for slots that do not exist and must ignore them.
        const uint32_t mask = uint32_t(random()) & (random() % 2 == 0 ? 0x7FFu : 0xFFFFu);
        // Of the twelve values, 0 to 6 bind a mesh, 7 and 8 bind a component table, 9 re-points
        // positions, 10 replaces an info and 11 clears.
        const uint32_t op = uint32_t(random() % 12);
        if (op < 7) {
            // One more than the last mesh stands for a null mesh. Binding it asks for nothing, so
            // wanted becomes 0 and every bound slot is emptied.
            const size_t pick = random() % (meshes.size() + 1);
            const gal::CGeometry* mesh = pick < meshes.size() ? meshes[pick].Get() : nullptr;
            Cache().Bind(mask, mesh);
            const gal::CGeometryInfo* info = mesh != nullptr ? mesh->GetInfo() : nullptr;
            // A slot is bound only if it is asked for and the mesh has it. For a mesh with just
            // indices and positions, mask 0x7 gives 0x3.
            const uint32_t wanted = info != nullptr ? mask & info->mMask & 0x7FFu : 0u;
            for (uint32_t bit = 0; bit < G::kSlotCount; ++bit) {
                if ((wanted >> bit & 1u) != 0) {
                    if (!same(streams[bit], info->Slot(bit))) streams[bit] = info->Slot(bit);
                } else if ((bound >> bit & 1u) != 0) {
                    // A mesh bind replaces the whole set: slots bound earlier and not wanted now
                    // are emptied, including those that a table bind had filled.
                    streams[bit] = kEnd;
                }
            }
            bound = wanted;
        } else if (op < 9) {
            const TComponent* table = tables[random() % 2];
            // Unlike a mesh bind, a table bind only adds. Slots outside the mask keep their stream
            // and their bound bit.
            Cache().Bind(mask & 0x7FFu, table);
            for (uint32_t bit = 0; bit < G::kSlotCount; ++bit) {
                if ((mask >> bit & 1u) == 0) continue;
                // The bit is set even when the table's entry is the end marker, so a slot can
                // count as bound and still hold no stream.
                bound |= 1u << bit;
                if (!same(streams[bit], table[bit])) streams[bit] = table[bit];
            }
        } else if (op < 10) {
            // Changes an info in place, under every mesh that shares it. The model is left alone
            // on purpose: bound slots keep the old array until the next mesh bind, which must
            // notice the new contents although mesh and info are the same objects.
            gal::CGeometryInfo& info = *meshes[random() % 2]->mInfo;
            ASSERT_TRUE(info.UpdateComponents(info.Slot(1).mBegin == positions.data() ? kMovedOnly : kPositionsOnly));
        } else if (op < 11) {
            // Gives one mesh a new info, while another mesh that shared the old one keeps it. Here
            // too the slots stay as they are until the next bind.
            dtl::CRefPtr<gal::CGeometry>& mesh = meshes[random() % meshes.size()];
            const std::vector<TComponent>& list = lists[random() % lists.size()];
            dtl::CRefPtr<gal::CGeometryInfo> fresh = gal::CGeometryInfo::Create(0, G::PRIMITIVE_TRIANGLES, G::FORMAT_FLOAT);
            ASSERT_TRUE(fresh->Init(G::PRIMITIVE_TRIANGLES, list.data(), G::FORMAT_FLOAT, false));
            mesh->mInfo = fresh;
        } else {
            Cache().Clear();
            clear();
        }
        ASSERT_EQ(Cache().GetBoundMask(), bound) << "step " << step;
        bool changed = false;
        for (uint32_t bit = 0; bit < G::kSlotCount; ++bit) {
            const TComponent& got = Cache().Stream(bit);
            ASSERT_TRUE(got.mSemantic == streams[bit].mSemantic && same(got, streams[bit]))
                << "step " << step << ", slot " << bit;
            // Measured on the cache's own slots before and after the step, not on the model.
            if (!same(got, before[bit])) changed = true;
        }
        // The check runs one way only: a changed slot must move the count, while a count that
        // moves without a change is allowed. A missed count would let pointer calls be repeated
        // with stale addresses.
        if (changed) {
            ASSERT_NE(Cache().GetStreamWriteCount(), writes) << "step " << step << ": a slot changed uncounted";
        }
    }
    EXPECT_TRUE(Take().empty()) << "binding streams issues no GL call";
}

TEST_F(StateCache, CombinersProgramChangedFieldsOnly) {
    // rgb: Modulate(Texture, Primary); alpha: Replace(Texture) with sources 1 and 2 absent.
    gal::TCombiner modulate;
    // The low byte is the operation, the nibbles at bits 8, 12 and 16 are the three sources, and
    // those at 20, 24 and 28 their operands. This word reads Modulate, texture, primary colour,
    // absent, with operand 1 throughout, which is 0x11153102.
    modulate.mWords[0] = 2u | (1u << 8) | (3u << 12) | (5u << 16) | (1u << 20) | (1u << 24) | (1u << 28);
    modulate.mWords[1] = 1u | (1u << 8) | (5u << 12) | (5u << 16) | (1u << 20);
    gal::TCombiner add = modulate;
    // Each edit clears its field before setting it, since OR alone would merge old and new bits: 3
    // | 2 in the source nibble would stay 3, the primary colour.
    add.mWords[0] = (add.mWords[0] & ~0xFFu) | 5u;                    // operation Add
    add.mWords[0] = (add.mWords[0] & ~(0xFu << 12)) | (2u << 12);      // src1 Constant
    const uint16_t first = Manager().GetCombinerIdx(modulate);
    const uint16_t second = Manager().GetCombinerIdx(add);
    Cache()._SetCombiner(first);
    const std::string env = "TexEnvf(" + N(GL_TEXTURE_ENV) + ", ";
    auto value = [&](unsigned name, unsigned v) { return env + N(name) + ", " + N(v) + ")"; };
    // The order is part of the expectation: the rgb half before the alpha half, and within a half
    // the operation, then each source followed by its own operand.
    EXPECT_EQ(Take(), (Calls{value(GL_COMBINE_RGB, GL_MODULATE), value(GL_SRC0_RGB, GL_TEXTURE),
                             value(GL_OPERAND0_RGB, GL_SRC_COLOR), value(GL_SRC1_RGB, GL_PRIMARY_COLOR),
                             value(GL_OPERAND1_RGB, GL_SRC_COLOR), value(GL_COMBINE_ALPHA, GL_REPLACE),
                             value(GL_SRC0_ALPHA, GL_TEXTURE), value(GL_OPERAND0_ALPHA, GL_SRC_ALPHA)}))
        << "first programming: every present field; source nibble 5 hides a source and its operand";
    Cache()._SetCombiner(second);
    EXPECT_EQ(Take(), (Calls{value(GL_COMBINE_RGB, GL_ADD), value(GL_SRC1_RGB, GL_CONSTANT)}))
        << "then only the changed rgb fields, nothing of the equal alpha half";
    EXPECT_EQ(Cache().Sampler(0).mCombiner, second);
}

namespace {

// The combiner programming as first written: each field that differs from
// the unit's previous combiner goes through the name-keyed TexEnv record.
void PlainCombinerHalf(uint32_t unit, uint32_t word, const uint32_t* previous, bool alpha) {
    // In these tables the position is the value stored in the combiner word, and entry 0 is the
    // translation of an unset field. Values past the end are turned into 0 by the range checks
    // below, not by the tables.
    static const unsigned kOperation[10] = {0, GL_REPLACE, GL_MODULATE, GL_DECAL, GL_BLEND,
                                            GL_ADD, GL_ADD_SIGNED, GL_INTERPOLATE, GL_SUBTRACT, GL_DOT3_RGB};
    static const unsigned kSource[5] = {0, GL_TEXTURE, GL_CONSTANT, GL_PRIMARY_COLOR, GL_PREVIOUS};
    static const unsigned kColor[3] = {0, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR};
    static const unsigned kAlpha[3] = {0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    // An equal word skips the whole half. The null check comes first because a unit with no
    // previous combiner has nothing to compare with and must be programmed in full.
    if (previous != nullptr && *previous == word) return;
    auto field = [](uint32_t w, uint32_t shift) { return w >> shift & 0xFu; };
    auto env = [&](unsigned name, unsigned value) {
        gal::GLES::GLState().TexEnv(unit, GL_TEXTURE_ENV, name, float(value));
    };
    const uint32_t operation = word & 0xFFu;
    if (previous == nullptr || (*previous & 0xFFu) != operation) {
        env(alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB, operation < 10 ? kOperation[operation] : 0);
    }
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t source = field(word, 8 + 4 * i);
        const uint32_t operand = field(word, 20 + 4 * i);
        // Value 5 marks an absent source only for the second and third arguments. In the first one
        // it is written like any unknown source, as 0.
        if (i > 0 && source == 5) continue;
        if (previous == nullptr || field(*previous, 8 + 4 * i) != source) {
            // Adding the argument index to the first name works because GL numbers the three
            // source names consecutively, and likewise the three operand names.
            env((alpha ? GL_SRC0_ALPHA : GL_SRC0_RGB) + i, source < 5 ? kSource[source] : 0);
        }
        if (previous == nullptr || field(*previous, 20 + 4 * i) != operand) {
            // The third rgb argument takes its operand from the alpha table, since it serves as
            // the blend factor of GL_INTERPOLATE. With operand 1 it is GL_SRC_ALPHA where the
            // first two get GL_SRC_COLOR.
            const unsigned* operands = alpha || i == 2 ? kAlpha : kColor;
            env((alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB) + i, operand < 3 ? operands[operand] : 0);
        }
    }
}

}  // namespace

TEST_F(StateCache, RandomCombinersIssueThePlainPathsCalls) {
    // Fields drawn beyond their named values too: unknown operations,
    // sources and operands translate to 0, absent sources hide their operands.
    std::mt19937 random(20270101u);
    std::vector<uint16_t> indices;
    for (int i = 0; i < 24; ++i) {
        gal::TCombiner combiner;
        for (uint32_t& word : combiner.mWords) {
            // Operations run from 0 to 11 where 9 is the last known one, and the nibbles from 0 to
            // 6 where source 4 and operand 2 are the last translated ones.
            word = random() % 12u;
            for (uint32_t shift = 8; shift < 32; shift += 4) word |= (random() % 7u) << shift;
        }
        // Near neighbours of earlier entries, so that single fields change.
        if (i % 3 == 2) {
            // The flipped bit may land in any field and can push a nibble beyond the range drawn
            // above: 6 with its top bit set becomes 14.
            combiner.mWords[random() % 2] ^= 1u << (random() % 32);
        }
        indices.push_back(Manager().GetCombinerIdx(combiner));
    }
    // An index past the last combiner. Setting it must leave the unit as it was, which the plain
    // path mirrors by stopping at the null lookup.
    const uint16_t missing = uint16_t(Manager().GetCombinerCount() + 3);
    const uint32_t units = Cache().GetUnitCount();
    struct TStep {
        uint32_t mKind, mUnit, mValue;
    };
    // The steps are drawn once, before either run, so both paths replay exactly the same sequence.
    std::vector<TStep> steps;
    for (int i = 0; i < 3000; ++i) {
        const uint32_t roll = random() % 100u;
        // Out of 100 steps about 80 set a combiner, 10 write a single field by name, 5 forget the
        // GL record, 3 reset to the defaults and 2 switch a unit on or off.
        const uint32_t kind = roll < 80 ? 0 : roll < 90 ? 1 : roll < 95 ? 2 : roll < 98 ? 3 : 4;
        steps.push_back({kind, uint32_t(random() % units), uint32_t(random())});
    }
    // Runs the steps from a forgotten record and defaults, through the cache
    // or through the plain path and its own record of each unit's combiner.
    auto run = [&](bool plain) {
        // Both runs share one cache and one GL record, so each begins by forgetting what the other
        // left behind. Otherwise the second run would skip calls the first had already made.
        State::ForgetGLState();
        Cache().SetDefaults();
        Take();
        std::vector<uint16_t> model(units, State::kNoCombiner);
        for (const TStep& step : steps) {
            switch (step.mKind) {
                case 0: {
                    // About one step in fifty uses the missing index.
                    const uint16_t index = step.mValue % 50u == 0 ? missing : indices[step.mValue % indices.size()];
                    Cache().SelectUnit(step.mUnit);
                    if (!plain) {
                        Cache()._SetCombiner(index);
                        break;
                    }
                    const gal::TCombiner* next = Manager().GetCombiner(index);
                    if (next == nullptr) break;
                    // The previous combiner is looked up through the model, not through the cache,
                    // so the plain run does not depend on the bookkeeping it is meant to check.
                    const gal::TCombiner* previous =
                        model[step.mUnit] == State::kNoCombiner ? nullptr : Manager().GetCombiner(model[step.mUnit]);
                    PlainCombinerHalf(step.mUnit, next->mWords[0], previous ? &previous->mWords[0] : nullptr, false);
                    PlainCombinerHalf(step.mUnit, next->mWords[1], previous ? &previous->mWords[1] : nullptr, true);
                    model[step.mUnit] = index;
                    break;
                }
                case 1: {
                    // A field written through the name-keyed record: the cache's
                    // field records must be the same records.
                    static const unsigned kNames[] = {GL_COMBINE_RGB,     GL_COMBINE_ALPHA,     GL_SRC0_RGB,
                                                      GL_SRC1_RGB,        GL_SRC2_RGB,          GL_SRC0_ALPHA,
                                                      GL_SRC1_ALPHA,      GL_SRC2_ALPHA,        GL_OPERAND0_RGB,
                                                      GL_OPERAND1_RGB,    GL_OPERAND2_RGB,      GL_OPERAND0_ALPHA,
                                                      GL_OPERAND1_ALPHA,  GL_OPERAND2_ALPHA};
                    static const unsigned kValues[] = {0, GL_REPLACE, GL_MODULATE, GL_ADD, GL_TEXTURE,
                                                       GL_PREVIOUS, GL_SRC_COLOR, GL_SRC_ALPHA};
                    // The remainder picks the name and the quotient the value, so the two vary
                    // independently. For 30 that is 30 % 14 = 2, GL_SRC0_RGB, and 30 / 14 % 8 = 2,
                    // GL_MODULATE.
                    gal::GLES::GLState().TexEnv(step.mUnit, GL_TEXTURE_ENV, kNames[step.mValue % 14u],
                                                float(kValues[step.mValue / 14u % 8u]));
                    break;
                }
                case 2:
                    // The model keeps its combiner indices here. Fields equal to those of the
                    // unit's previous combiner are still skipped after the record is forgotten,
                    // and the cache has to behave in the same way.
                    State::ForgetGLState();
                    break;
                case 3:
                    Cache().SetDefaults();
                    // A reset, unlike a forgotten record, also ends the unit's combiner, so the
                    // next one set on it is programmed in full.
                    model.assign(units, State::kNoCombiner);
                    break;
                default:
                    Cache().SetUnitEnabled(step.mUnit, step.mValue % 2u == 0);
                    break;
            }
        }
        return Take();
    };
    const Calls cached = run(false);
    const Calls plain = run(true);
    // Guards against an empty success: two runs that issued next to nothing would compare equal as
    // well.
    ASSERT_GT(plain.size(), 1000u) << "the steps program many fields";
    // Has to come before the loop, which indexes both lists by the length of one.
    ASSERT_EQ(cached.size(), plain.size()) << "the cache issues the plain path's calls";
    for (size_t i = 0; i < plain.size(); ++i) {
        ASSERT_EQ(cached[i], plain[i]) << "call " << i;
    }
}

TEST_F(StateCache, SamplerSkipsUnchangedFields) {
    State::CSampler request;
    request.mTexture = 77;
    request.mLODBias = 0.5f;
    request.mUOffset = 0.25f;
    // The bytes read the same from either end, so this expects red and alpha at 1 without testing
    // the byte order of the constant.
    request.mConstant = 0xFF0000FFu;
    Cache().SetSampler(request);
    // The u offset causes no call at this point. It is only recorded, and the texture matrix built
    // from it is loaded further down.
    EXPECT_EQ(Take(), (Calls{"BindTexture(" + N(GL_TEXTURE_2D) + ", 77)",
                             "TexEnvfv(" + N(GL_TEXTURE_FILTER_CONTROL_EXT) + ", " + N(GL_TEXTURE_LOD_BIAS_EXT) + ", 0.5)",
                             "TexEnvfv(" + N(GL_TEXTURE_ENV) + ", " + N(GL_TEXTURE_ENV_COLOR) + ", 1, 0, 0, 1)"}));
    EXPECT_EQ(Cache().Sampler(0).mMatrixInUse, 1u);
    Cache().SetSampler(request);
    EXPECT_TRUE(Take().empty()) << "an equal request issues nothing";
    State::CSampler none;
    // Keeping the constant equal leaves the texture as the only field that can cause a call,
    // although the bias and offset of this request are back at their defaults.
    none.mConstant = request.mConstant;
    Cache().SetSampler(none);
    EXPECT_EQ(Take(), Calls{"BindTexture(" + N(GL_TEXTURE_2D) + ", " + N(Cache().GetDefaultTexture()) + ")"})
        << "texture 0 binds the default texture and keeps bias and offsets";
    EXPECT_EQ(Cache().Sampler(0).mLODBias, 0.5f);
    // A null matrix makes the cache build one from the recorded offsets. Those still come from the
    // first request, because the one without a texture did not touch them.
    Cache()._SetTextureMtx(nullptr);
    const Calls matrix = Take();
    ASSERT_EQ(matrix.size(), 3u);
    EXPECT_EQ(matrix[1], "LoadMatrixf(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25, 0, 0, 1)")
        << "offsets (0.25, 0) translate s by 0.25";
}

// SetSampler answers false while a field it passes on is a NaN (which
// never equals its record), true once every field it compared is equal; a
// NaN in a field a request without a texture leaves alone is not passed on.
TEST_F(StateCache, SamplerReportsTheNaNsItPassesOn) {
    using TField = float State::CSampler::*;
    // Member pointers let one loop run over the fields. The flag marks those a request passes on
    // only when it names a texture, whereas the two scales are passed on either way.
    const struct {
        TField field;
        const char* name;
        bool needsTexture;
    } cases[] = {{&State::CSampler::mLODBias, "bias", true},
                 {&State::CSampler::mUOffset, "u offset", true},
                 {&State::CSampler::mVOffset, "v offset", true},
                 {&State::CSampler::mRGBScale, "rgb scale", false},
                 {&State::CSampler::mAlphaScale, "alpha scale", false}};
    for (const auto& c : cases) {
        for (const uint32_t texture : {77u, 0u}) {
            Cache().SetDefaults();
            State::CSampler request;
            request.mTexture = texture;
            // Settles the unit with finite values first, so a later false can only come from the
            // NaN.
            EXPECT_TRUE(Cache().SetSampler(request)) << c.name << ": finite fields";
            EXPECT_TRUE(Cache().SetSampler(request)) << c.name << ": finite fields again";
            request.*c.field = NAN;
            const bool passed = texture != 0 || !c.needsTexture;
            // Asked twice because recording a NaN does not settle it: NaN compares unequal to
            // itself, so the second, identical request finds the field different again and must
            // still answer false.
            for (int again = 0; again < 2; ++again) {
                EXPECT_EQ(Cache().SetSampler(request), !passed)
                    << c.name << ", texture " << texture << ", call " << again;
            }
            request.*c.field = 0.5f;
            // Replaces a recorded NaN with a finite value. Only the following call is checked,
            // when every compared field equals its record.
            Cache().SetSampler(request);
            EXPECT_TRUE(Cache().SetSampler(request)) << c.name << ": finite again";
        }
    }
    Take();
}

// Random requests, most of them repeating a unit's fields, some changing
// one field or putting a NaN in it: SetSampler issues the calls of the
// per-field setters applied to each field that differs from its record,
// answers false exactly when a field it compared and found different is a NaN,
// and writes the texture-coordinate record (which issues no call) exactly
// when one of its fields differs.
TEST_F(StateCache, RandomSamplersIssueThePerFieldSettersCalls) {
    std::mt19937 random(20270102u);
    const uint32_t units = Cache().GetUnitCount();
    // 0 and -0 compare equal though their bits differ, so going from one to the other must not
    // count as a change. NaN is the opposite case, equal bits that compare different.
    const float kFloats[] = {0.0f, -0.0f, 0.5f, 1.0f, 2.0f, NAN};
    struct TStep {
        uint32_t mUnit;
        State::CSampler mRequest;
    };
    std::vector<TStep> steps;
    std::vector<State::CSampler> last(units);
    for (int i = 0; i < 4000; ++i) {
        const uint32_t unit = uint32_t(random() % units);
        // Starts from the unit's previous request, and the roll below leaves about 60 in 100
        // unchanged, so the skipping of equal fields gets most of the steps.
        State::CSampler r = last[unit];
        const uint32_t roll = random() % 100u;
        if (roll >= 60) {
            const float value = kFloats[random() % 6u];
            switch (random() % 9u) {
                case 0: r.mTexture = random() % 3u == 0 ? 0u : 70u + random() % 3u; break;
                case 1: r.mLODBias = value; break;
                case 2: r.mUOffset = value; break;
                case 3: r.mVOffset = value; break;
                case 4: r.mTexCoordMode = random() % 2u; break;
                case 5: r.mConstant = random() % 2u == 0 ? 0xFF0000FFu : 0x00FF00FFu; break;
                case 6: r.mRGBScale = value; break;
                case 7: r.mAlphaScale = value; break;
                default: r = State::CSampler(); break;
            }
        }
        // The edited request becomes the base of the next one. A NaN therefore stays in the unit's
        // requests until that field is drawn again or the request is reset, and is passed on
        // repeatedly.
        last[unit] = r;
        steps.push_back({unit, r});
    }
    // After each step: the texture-coordinate writes so far and the unit's
    // texture-coordinate record, its offsets by their bits.
    struct TCoordRecord {
        // The offsets are held as bits so that the comparison is exact: a NaN matches itself, and
        // a wrongly stored -0 (0x80000000) does not pass for 0.
        uint32_t mWrites, mMode, mU, mV;
        bool operator==(const TCoordRecord& o) const {
            return mWrites == o.mWrites && mMode == o.mMode && mU == o.mU && mV == o.mV;
        }
    };
    const auto bitsOf = [](float value) {
        uint32_t bits;
        // Copying the bytes is the defined way to read a float's bits, where a pointer cast would
        // break the aliasing rules.
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    };
    auto run = [&](bool plain, std::vector<bool>& answers, std::vector<TCoordRecord>& records) {
        State::ForgetGLState();
        Cache().SetDefaults();
        Take();
        // The plain path's own record of what no setter writes.
        std::vector<State::CSampler> coords(units);
        for (uint32_t u = 0; u < units; ++u) {
            // The starting record comes from the cache right after the reset, so the plain path
            // does not have to repeat the default values.
            coords[u].mTexCoordMode = Cache().Sampler(u).mTexCoordMode;
            coords[u].mUOffset = Cache().Sampler(u).mUOffset;
            coords[u].mVOffset = Cache().Sampler(u).mVOffset;
        }
        // Counted from the start of the run.
        const uint32_t start = Cache().GetTexCoordWrites();
        uint32_t writes = 0;
        for (const TStep& step : steps) {
            const State::CSampler& r = step.mRequest;
            Cache().SelectUnit(step.mUnit);
            if (!plain) {
                answers.push_back(Cache().SetSampler(r));
                const State::TSamplerState& s = Cache().Sampler(step.mUnit);
                records.push_back({Cache().GetTexCoordWrites() - start, uint32_t(s.mTexCoordMode), bitsOf(s.mUOffset),
                                   bitsOf(s.mVOffset)});
                continue;
            }
            // A reference to the live record: the setters below change what it shows. Each field
            // is therefore compared before its own setter is called.
            const State::TSamplerState& s = Cache().Sampler(step.mUnit);
            State::CSampler& coord = coords[step.mUnit];
            bool settled = true;
            // Called without a comparison here, so a bind of the texture already bound has to be
            // dropped further down for the two call lists to match. Texture 0 stands for the
            // default texture.
            Cache().BindTexture(r.mTexture != 0 ? r.mTexture : Cache().GetDefaultTexture());
            if (r.mTexture != 0) {
                if (r.mLODBias != s.mLODBias) {
                    settled = settled && !std::isnan(r.mLODBias);
                    Cache()._SetLODBias(r.mLODBias);
                }
                // Mode and offsets form one record and count as one write, even when several of
                // them differ. No setter is called because this record issues no GL call.
                if (r.mTexCoordMode != coord.mTexCoordMode || r.mUOffset != coord.mUOffset ||
                    r.mVOffset != coord.mVOffset) {
                    // A NaN always reaches this line, since it differs from any recorded value.
                    // The answer turns false only for a NaN, while an ordinary change still counts
                    // as settled.
                    settled = settled && !std::isnan(r.mUOffset) && !std::isnan(r.mVOffset);
                    coord = r;
                    ++writes;
                }
            }
            // The constant is an integer and cannot be a NaN, so it has no part in the answer. The
            // order of these setters matters, because the calls of both runs are compared one by
            // one.
            if (r.mConstant != s.mConstant) Cache()._SetConstant(r.mConstant);
            if (r.mRGBScale != s.mRGBScale) {
                settled = settled && !std::isnan(r.mRGBScale);
                Cache()._SetRGBScale(r.mRGBScale);
            }
            if (r.mAlphaScale != s.mAlphaScale) {
                settled = settled && !std::isnan(r.mAlphaScale);
                Cache()._SetAlphaScale(r.mAlphaScale);
            }
            answers.push_back(settled);
            records.push_back({writes, uint32_t(coord.mTexCoordMode), bitsOf(coord.mUOffset), bitsOf(coord.mVOffset)});
        }
        return Take();
    };
    std::vector<bool> cachedAnswers, plainAnswers;
    std::vector<TCoordRecord> cachedRecords, plainRecords;
    const Calls cached = run(false, cachedAnswers, cachedRecords);
    const Calls plain = run(true, plainAnswers, plainRecords);
    ASSERT_GT(plain.size(), 500u) << "the steps change many fields";
    ASSERT_EQ(cached.size(), plain.size()) << "SetSampler issues the per-field setters' calls";
    for (size_t i = 0; i < plain.size(); ++i) {
        ASSERT_EQ(cached[i], plain[i]) << "call " << i;
    }
    // The texture-coordinate record leaves no trace in the call lists, so this count makes sure
    // that the comparison below has enough changes to examine.
    ASSERT_GT(plainRecords.back().mWrites, 100u) << "the steps change the texture coordinates often";
    for (size_t i = 0; i < steps.size(); ++i) {
        ASSERT_EQ(cachedAnswers[i], plainAnswers[i]) << "answer of step " << i;
        ASSERT_TRUE(cachedRecords[i] == plainRecords[i]) << "texture-coordinate record after step " << i;
    }
}

TEST_F(StateCache, ClientArraysFollowTheBindingList) {
    std::vector<GVec3<float>> positions(3);
    std::vector<uint32_t> packed(3);
    gal::Geometry::TComponent slots[gal::Geometry::kSlotCount] = {};
    slots[1] = {gal::Geometry::SEM_POSITION, dtl::TypeId<GVec3<float>>(), positions.data(), positions.data() + 3, 12};
    // The texture coordinates are given as packed 32-bit integers rather than floats, an element
    // type the cache is expected not to enable for this array.
    slots[6] = {gal::Geometry::SEM_TEXUV0, dtl::TypeId<uint32_t>(), packed.data(), packed.data() + 3, 4};
    Cache().Bind((1u << 1) | (1u << 6), slots);
    const State::TStreamBinding bindings[] = {{1, 1}, {6, 6}};
    Cache().BindStreams(bindings, 2);
    EXPECT_EQ(Take(), (Calls{"EnableClientState(" + N(GL_VERTEX_ARRAY) + ")", "VertexPointer(3, " + N(GL_FLOAT) + ", 12, ptr)"}))
        << "a texture-coordinate stream of another element type stays disabled: no stale pointer is read";
    // The value 2 is bit 1 alone: the position array is on, and the refused texture-coordinate
    // array is not recorded as on.
    EXPECT_EQ(Cache().GetClientArrays(), 2u);
    Cache().BindStreams(nullptr, 0);
    EXPECT_EQ(Take(), Calls{"DisableClientState(" + N(GL_VERTEX_ARRAY) + ")"}) << "an empty list disables every array";
}

TEST_F(StateCache, RepeatedListIssuesItsPointerCallsAgain) {
    std::vector<GVec3<float>> positions(3);
    gal::Geometry::TComponent slots[gal::Geometry::kSlotCount] = {};
    slots[1] = {gal::Geometry::SEM_POSITION, dtl::TypeId<GVec3<float>>(), positions.data(), positions.data() + 3, 12};
    Cache().Bind(1u << 1, slots);
    const State::TStreamBinding bindings[] = {{1, 1}};
    const std::string enable = "EnableClientState(" + N(GL_VERTEX_ARRAY) + ")";
    const std::string pointer = "VertexPointer(3, " + N(GL_FLOAT) + ", 12, ptr)";
    Cache().BindStreams(bindings, 1);
    EXPECT_EQ(Take(), (Calls{enable, pointer}));
    // Equal contents at a different address, so a cache that compared list pointers would take it
    // for a new list.
    const State::TStreamBinding copy[] = {{1, 1}};
    const uint32_t changes = Cache().GetChangeCount();
    Cache().BindStreams(copy, 1);
    EXPECT_EQ(Take(), Calls{pointer}) << "an equal list at another address issues its pointer call alone";
    EXPECT_NE(Cache().GetChangeCount(), changes) << "a repeated list still counts as a change";
    // A rebuilt context: the cache forgets its client arrays and its streams.
    ASSERT_TRUE(Cache().Init(&Target()));
    // Discards the calls issued by Init itself, leaving only those of the next bind to judge.
    Take();
    // The list still names slot 1, but Init has emptied it. Without a stream the array must be
    // neither enabled nor given a pointer.
    Cache().BindStreams(bindings, 1);
    EXPECT_EQ(Take(), Calls{}) << "the initialised cache holds no stream";
    // Init must also have forgotten that the position array was on. Otherwise the enable call
    // would be missing here, and a new context would draw with the array off.
    Cache().Bind(1u << 1, slots);
    Cache().BindStreams(bindings, 1);
    EXPECT_EQ(Take(), (Calls{enable, pointer})) << "the array is turned on again for the stream bound again";
}

// Each client array's pointer call with its own entry, size, type and stride,
// the texture-coordinate ones after their client unit: as the list is bound,
// as an equal list repeats it, and as RepeatStreams issues it again.
TEST_F(StateCache, EveryArrayKindIssuesItsOwnPointerCall) {
    std::vector<GVec3<float>> positions(3), normals(3), uvw(3);
    std::vector<uint32_t> colours(3);
    std::vector<GVec2<float>> uv(3);
    gal::Geometry::TComponent slots[gal::Geometry::kSlotCount] = {};
    slots[1] = {gal::Geometry::SEM_POSITION, dtl::TypeId<GVec3<float>>(), positions.data(), positions.data() + 3, 12};
    slots[2] = {gal::Geometry::SEM_NORMAL, dtl::TypeId<GVec3<float>>(), normals.data(), normals.data() + 3, 12};
    slots[5] = {gal::Geometry::SEM_COLOR0, dtl::TypeId<uint32_t>(), colours.data(), colours.data() + 3, 4};
    slots[6] = {gal::Geometry::SEM_TEXUV0, dtl::TypeId<GVec2<float>>(), uv.data(), uv.data() + 3, 8};
    // The second texture-coordinate set has three floats per vertex where the first has two, so a
    // size taken from the wrong slot shows in the expected call.
    slots[7] = {gal::Geometry::SEM_TEXUV1, dtl::TypeId<GVec3<float>>(), uvw.data(), uvw.data() + 3, 12};
    Cache().Bind((1u << 1) | (1u << 2) | (1u << 5) | (1u << 6) | (1u << 7), slots);
    Take();
    const State::TStreamBinding bindings[] = {{1, 1}, {2, 2}, {5, 5}, {6, 6}, {7, 7}};
    const Calls pointers = {"VertexPointer(3, " + N(GL_FLOAT) + ", 12, ptr)",
                            "NormalPointer(" + N(GL_FLOAT) + ", 12, ptr)",
                            "ColorPointer(4, " + N(GL_UNSIGNED_BYTE) + ", 4, ptr)",
                            "TexCoordPointer(2, " + N(GL_FLOAT) + ", 8, ptr)",
                            "TexCoordPointer(3, " + N(GL_FLOAT) + ", 12, ptr)"};
    Cache().BindStreams(bindings, 5);
    Calls bound;
    for (const std::string& call : Take()) {
        // Keeps the pointer calls only, since binding a list in full also enables arrays and
        // selects client units. Those other calls are not judged here.
        if (call.find("Pointer(") != std::string::npos) bound.push_back(call);
    }
    EXPECT_EQ(bound, pointers) << "the pointer calls of the list bound in full";
    // Both unit selections appear in every repeat: the previous round ended on unit 1, so the
    // first texture-coordinate call needs unit 0 selected again.
    const Calls repeated = {pointers[0], pointers[1], pointers[2], "ClientActiveTexture(" + N(GL_TEXTURE0) + ")",
                            pointers[3], "ClientActiveTexture(" + N(GL_TEXTURE1) + ")", pointers[4]};
    const State::TStreamBinding copy[] = {{1, 1}, {2, 2}, {5, 5}, {6, 6}, {7, 7}};
    Cache().BindStreams(copy, 5);
    EXPECT_EQ(Take(), repeated) << "an equal list issues its pointer calls alone, each unit selected first";
    EXPECT_TRUE(Cache().RepeatStreams());
    // RepeatStreams was given no list, so these calls can only come from what the last BindStreams
    // kept.
    EXPECT_EQ(Take(), repeated) << "the kept calls issued again";
}

}  // namespace

namespace {

TEST_F(StateCache, ColourlessDrawsGetAWhiteCurrentColour) {
    const std::string white = "Color4f(1, 1, 1, 1)";
    State::ForgetGLState();
    Cache().SetDefaults();
    const Calls reset = Take();
    ASSERT_FALSE(reset.empty());
    // White is expected as the very last call of the reset, not merely somewhere in it.
    EXPECT_EQ(reset.back(), white) << "the reset leaves a known current colour";

    std::vector<GVec3<float>> positions(3);
    std::vector<uint32_t> colours(3, 0xFF0000FFu);
    gal::Geometry::TComponent slots[gal::Geometry::kSlotCount] = {};
    slots[1] = {gal::Geometry::SEM_POSITION, dtl::TypeId<GVec3<float>>(), positions.data(), positions.data() + 3, 12};
    slots[5] = {gal::Geometry::SEM_COLOR0, dtl::TypeId<uint32_t>(), colours.data(), colours.data() + 3, 4};
    Cache().Bind((1u << 1) | (1u << 5), slots);
    const State::TStreamBinding coloured[] = {{1, 1}, {5, 5}};
    // Turns the colour array on. GL ES leaves the current colour undefined after drawing with that
    // array enabled, so it cannot be relied on once the array goes off.
    Cache().BindStreams(coloured, 2);
    Take();
    const State::TStreamBinding plain[] = {{1, 1}};
    Cache().BindStreams(plain, 1);
    // White has to follow the disabling of the array, as the last call before any draw without
    // vertex colours.
    EXPECT_EQ(Take(), (Calls{"VertexPointer(3, " + N(GL_FLOAT) + ", 12, ptr)", "DisableClientState(" + N(GL_COLOR_ARRAY) + ")",
                             white}))
        << "the colour array going off resets the colour the last coloured draw left";
    Cache().BindStreams(plain, 1);
    EXPECT_EQ(Take(), Calls{"VertexPointer(3, " + N(GL_FLOAT) + ", 12, ptr)"}) << "nothing to reset while it stays off";

    // A colour combiner over a mesh without colours: the mesh bind empties slot 5.
    Cache().BindStreams(coloured, 2);
    Take();
    slots[5] = {gal::Geometry::SEM_END, nullptr, nullptr, nullptr, 0};
    std::vector<uint16_t> indices = {0, 1, 2};
    const gal::Geometry::TComponent list[] = {
        {gal::Geometry::SEM_INDICES, dtl::TypeId<uint16_t>(), indices.data(), indices.data() + 3, 2},
        slots[1],
        {gal::Geometry::SEM_END, nullptr, nullptr, nullptr, 0}};
    dtl::CRefPtr<gal::CGeometry> mesh(
        Target().GetRenderAPI()->GetRenderManager()->CreateGeometry("plain", gal::TReloadFn(), dtl::any(), false));
    ASSERT_TRUE(mesh->Init(gal::Geometry::PRIMITIVE_TRIANGLES, list, gal::Geometry::FORMAT_FLOAT));
    // Slot 5 is asked for, but the mesh has no colours, so the bind empties the slot that still
    // held the earlier colour stream.
    Cache().Bind((1u << 1) | (1u << 5), mesh.Get());
    // The list still names the colour array. The cache must go by the empty slot and turn the
    // array off, or GL would go on reading the old colour pointer.
    Cache().BindStreams(coloured, 2);
    const Calls calls = Take();
    for (const std::string& call : calls) {
        EXPECT_NE(call.rfind("ColorPointer(", 0), 0u) << "no colour pointer for an empty slot: " << call;
    }
    EXPECT_EQ(calls.back(), white) << "the array goes off and the mesh draws white";
    EXPECT_EQ(Cache().GetClientArrays(), 2u) << "only the position array stays on";
}

}  // namespace
