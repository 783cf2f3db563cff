// The "Default" render service on Mesa's OpenGL ES 1.1, drawing through a
// scene-draw object in a GUI layer: a red quad with fog off and on (linear
// and exponential) against fixtures/fog_quad.py's picture, absent beyond the
// service's cull far plane (fixtures/blend_quads.py's empty picture), and two
// overlapping blended quads in transparency-layer, then farthest-first order
// against fixtures/blend_quads.py's.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "GfxSceneFixture.h"
#include "MesaPrediction.h"
#include "gal/CStateManagerBase.h"
#include "gfx/CDefaultRenderService.h"
#include "gfx/CScene.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnGrp.h"
#include "gfx/gfxGui.h"
#include "gfx/gfxGuiSceneDrawObj.h"
#include "gfx/gfxScnCam.h"
#include "res/CResLock.h"

using namespace vdl;
using V3 = GVec3<float>;

namespace {

// Side in pixels of the square picture. RenderSeenBy, ViewArgs and the comparison helpers all take
// this one value, so the rendered and the predicted picture have to agree on it. Both tests follow
// the same path: write shader, textures and meshes to mFolder, build a level from text that refers
// to them, then render each case through one gui and compare the pixels.
constexpr int kSize = 64;

using MesaDefaultService = gfxtest::GfxMesaScene;

// Level, camera and view are built once; the cases differ only in the fog and cull fields written
// to the service before each render.
TEST_F(MesaDefaultService, FogOffAndOnMatchThePrediction) {
    // A 6 x 6 quad at depth 15 in the z = -15 plane, textured red.
    const float h = 3.0f, depth = 15.0f;
    // Counter-clockwise as seen from the eye, which looks down -z. The index list 0 1 2, 0 2 3
    // splits the quad along the diagonal from corner 0 to corner 2.
    const std::vector<V3> corners = {V3(-h, -h, -depth), V3(h, -h, -depth), V3(h, h, -depth), V3(-h, h, -depth)};
    Write("red.qnt", gfxtest::Texture("ff0000ff"));
    Write("tint.qnt", gfxtest::kTintShaderText);
    // The subset name "m" has to match the .m entry under .Materials below. The two vectors after
    // it span the quad with 0.1 to spare on either side in z, since the quad itself has no
    // thickness.
    Write("quad.qnt", gfxtest::MeshText(corners, {0, 1, 2, 0, 2, 3}, {{"m", 0, 6}}, V3(-h, -h, -depth - 0.1f),
                                        V3(h, h, -depth + 0.1f), {}, {0, 0, 1, 0, 1, 1, 0, 1}));
    auto levelRes = gfxtest::ResFromText("{ .Type Group .Childs { .quad { .Type Object .Visuals { .body { .Mesh @\"" +
                                         mFolder + "quad.qnt\" .Materials { .m { .ShaderType @\"" + mFolder +
                                         "tint.qnt\" .ShaderParams { .Detail @\"" + mFolder + "red.qnt\" } } } } } } } }");
    ASSERT_TRUE(levelRes);
    gfxScene scene(World()->CreateScene());
    gfxScnGrp level(World()->CreateGroup("Level", res::CResLock(levelRes.get()), nullptr, false));
    ASSERT_FALSE(level.IsEmpty());
    ASSERT_EQ(1, level.FindObject("quad").GetNumVisuals()) << "the quad's mesh visual";
    scene.AddGroup(level);
    const V3 eye(0.5f, -0.25f, 0.0f), target(0.0f, 0.0f, -depth), up(0, 1, 0);
    const float fovy = 0.8f;
    gfxScnCam camera = EyeCamera(eye, target, up, fovy);
    scene.Update(0.0f);

    gfxGui gui(mAPI.Get()->GetGui());
    gfxGuiSceneDrawObj view = SceneView(scene, camera);
    // The cast is unchecked, so the view must hold a CDefaultRenderService. Taking a reference
    // makes the settings written in the loop reach the very service that gui.Render() draws with.
    auto& service = *static_cast<gfx::CDefaultRenderService*>(view.Get());

    struct Case {
        const char* what;
        bool fog;
        gal::TFogParams params;
        float cullFar;  // 0: the camera's own far plane
        bool drawn;
    };
    // At depth 15 the fog from 5 to 25 leaves (25 - 15) / (25 - 5) = 0.5 of the quad's red, the
    // rest being fog colour. Channels 0 and 1 keep the defaults of TFogParams.
    gal::TFogParams linear;
    linear.mMode = 1;
    linear.mStart = 5.0f;
    linear.mEnd = 25.0f;
    linear.mColor[2] = 1.0f;
    linear.mColor[3] = 1.0f;
    // Copied from the linear case, so start, end and channels 2 and 3 carry over; density times
    // depth is 0.05 * 15 = 0.75.
    gal::TFogParams exponential = linear;
    exponential.mMode = 0;
    exponential.mDensity = 0.05f;
    exponential.mColor[1] = 1.0f;
    const Case cases[] = {
        {"fog off", false, linear, 0.0f, true},
        {"linear fog halfway", true, linear, 0.0f, true},
        {"exponential fog", true, exponential, 0.0f, true},
        {"culled beyond a far plane of 10, inside the camera's 100", false, linear, 10.0f, false},
        {"kept inside a far plane of 40", false, linear, 40.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three fields are written in every case, even when off or 0, because the service is
        // shared and would otherwise keep the values of the case before.
        service.mFogEnabled = c.fog;
        service.mFogParams = c.params;
        service.mCullFarPlane = c.cullFar;
        const std::vector<uint8_t> pixels = RenderSeenBy(*camera.Get(), kSize, [&] { EXPECT_TRUE(gui.Render()); });
        std::ostringstream args;
        args << ViewArgs(kSize, eye, target, up, fovy);
        if (!c.drawn) {
            // No quad at all: the cleared picture, every pixel compared.
            int compared = 0;
            // At this point args holds the view alone, so the script is given no quads to draw.
            const int off = gfxtest::ComparePrediction(gfxtest::PredictCells("blend_quads.py", args.str()), pixels,
                                                       kSize, 2, compared);
            EXPECT_EQ(0, off) << "of " << compared << " pixels compared";
            // An empty picture gives no reason to leave a pixel out, so all 64 * 64 = 4096 must
            // have been compared.
            EXPECT_EQ(kSize * kSize, compared);
            continue;
        }
        // The arguments are positional: the view, four corners in mesh order, the quad's colour,
        // then either mode, start, end, density and three fog colour channels, or the word "off".
        for (const V3& p : corners) args << ' ' << p.x << ' ' << p.y << ' ' << p.z;
        args << " 1 0 0";
        if (c.fog) {
            args << ' ' << c.params.mMode << ' ' << c.params.mStart << ' ' << c.params.mEnd << ' ' << c.params.mDensity;
            for (int i = 0; i < 3; ++i) args << ' ' << c.params.mColor[i];
        } else {
            args << " off";
        }
        int compared = 0;
        std::vector<std::string> colours;
        const int off = gfxtest::ComparePrediction(gfxtest::PredictCells("fog_quad.py", args.str()), pixels, kSize, 2,
                                                   compared, &colours);
        EXPECT_EQ(0, off) << "of " << compared << " pixels compared";
        EXPECT_EQ(1u, colours.size()) << "the quad shows in one colour";
        // More than 2048 of the 4096 pixels must count, so that zero mismatches cannot come from a
        // comparison that skipped most of the picture.
        EXPECT_GT(compared, kSize * kSize / 2);
    }
    gui.RemoveAllLayers();
    scene.Get()->End();
}

// Two half-transparent quads overlapping on screen, a red one near (10) and
// a green one far (50): on one layer the far one is drawn first; with the
// near one on layer 0 and the far one on layer 2, the near one is.
TEST_F(MesaDefaultService, BlendedOrderByLayerThenDistance) {
    // The blended shader is made by editing the tint shader's text. Each find has to hit: on a
    // miss, replace gets npos and throws std::out_of_range, so rewording kTintShaderText means
    // adapting these strings too. The 19 is the length of the colour list.
    std::string shader = gfxtest::kTintShaderText;
    shader.replace(shader.find("[ 1.0 1.0 1.0 1.0 ]"), 19, "[ 1.0 1.0 1.0 0.5 ]");
    const std::string opaque = ".PixelModes { .Opaque { .ColorMask [ Red Green Blue Alpha ] } }";
    // With depth writes off, the quad drawn first leaves no depth behind that could reject the
    // second. The layer case depends on this, as there the near quad goes first and the far one
    // must still show through it.
    shader.replace(shader.find(opaque), opaque.size(),
                   ".PixelModes { .Opaque { .ColorMask [ Red Green Blue Alpha ] .BlendMode Modulate .DepthWrite 0 } }");
    // 14 is the length of ".DiffuseOpaque" without the space and bracket that the search includes,
    // so " (" stays in place.
    shader.replace(shader.find(".DiffuseOpaque ("), 14, ".DiffuseBlend");
    Write("blend.qnt", shader);
    Write("red.qnt", gfxtest::Texture("ff0000ff"));
    Write("green.qnt", gfxtest::Texture("00ff00ff"));
    // Quads in their own planes, sized so that both cover about the same screen area.
    struct TQuad {
        const char* name;
        float depth, half, x;
        const char* texture;
        float r, g, b;
    };
    // Half size over depth is 2 / 10 = 10 / 50 = 0.2 for both, and the centres lie at -0.06 and
    // 0.06. The quads thus span -0.26 to 0.14 and -0.14 to 0.26 across, overlapping from -0.14 to
    // 0.14.
    const TQuad quads[2] = {{"front", 10.0f, 2.0f, -0.6f, "red.qnt", 1, 0, 0},
                            {"back", 50.0f, 10.0f, 3.0f, "green.qnt", 0, 1, 0}};
    std::string text = "{ .Type Group .Childs {";
    for (const TQuad& q : quads) {
        const std::string mesh = std::string(q.name) + ".qnt";
        const std::vector<V3> corners = {V3(q.x - q.half, -q.half, -q.depth), V3(q.x + q.half, -q.half, -q.depth),
                                         V3(q.x + q.half, q.half, -q.depth), V3(q.x - q.half, q.half, -q.depth)};
        // Corners 0 and 2 are the lowest and highest in x and y, so moving them by 0.1 in z gives
        // a box around the flat quad.
        Write(mesh, gfxtest::MeshText(corners, {0, 1, 2, 0, 2, 3}, {{"m", 0, 6}}, corners[0] - V3(0, 0, 0.1f),
                                      corners[2] + V3(0, 0, 0.1f), {}, {0, 0, 1, 0, 1, 1, 0, 1}));
        text += std::string(" .") + q.name + " { .Type Object .Visuals { .body { .Mesh @\"" + mFolder + mesh +
                "\" .Materials { .m { .ShaderType @\"" + mFolder + "blend.qnt\" .ShaderParams { .Detail @\"" +
                mFolder + q.texture + "\" } } } } } }";
    }
    // Closes .Childs and the group opened before the loop.
    auto levelRes = gfxtest::ResFromText(text + " } }");
    ASSERT_TRUE(levelRes);
    gfxScene scene(World()->CreateScene());
    gfxScnGrp level(World()->CreateGroup("Level", res::CResLock(levelRes.get()), nullptr, false));
    ASSERT_FALSE(level.IsEmpty());
    for (const char* name : {"front", "back"}) ASSERT_EQ(1, level.FindObject(name).GetNumVisuals()) << name;
    scene.AddGroup(level);
    const V3 eye(0, 0, 0), target(0, 0, -1), up(0, 1, 0);
    const float fovy = 0.8f;
    gfxScnCam camera = EyeCamera(eye, target, up, fovy);
    gfxGui gui(mAPI.Get()->GetGui());
    gfxGuiSceneDrawObj view = SceneView(scene, camera);

    const struct {
        const char* what;
        uint32_t nearLayer, farLayer;
        int first;  // index into quads of the quad drawn first
    } cases[] = {
        {"one layer: the far quad first", 0, 0, 1},
        {"near on layer 0, far on layer 2: layer order first", 0, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gfx::CScnFrame* nearObject = level.FindObject("front").Get();
        gfx::CScnFrame* farObject = level.FindObject("back").Get();
        // The layer sits in the flag bits from 28 up. The old one is cleared first, or a layer
        // from the previous case would be merged in; the other flags are kept. Layer 2 becomes
        // 0x20000000.
        nearObject->mFlags = (nearObject->mFlags & ~gfx::CScnFrame::kLayerMask) | (c.nearLayer << 28);
        farObject->mFlags = (farObject->mFlags & ~gfx::CScnFrame::kLayerMask) | (c.farLayer << 28);
        scene.Update(0.0f);
        const std::vector<uint8_t> pixels = RenderSeenBy(*camera.Get(), kSize, [&] { EXPECT_TRUE(gui.Render()); });
        std::vector<gfxtest::TBlendQuad> drawn;
        // Lists the quads in expected drawing order: first = 1 gives 1, 0, so green and then red.
        // The order shows in the overlap, where the later quad keeps half its colour and the
        // earlier one only a quarter.
        for (int k : {c.first, 1 - c.first}) {
            drawn.push_back({quads[k].x, quads[k].depth, quads[k].half, quads[k].r, quads[k].g, quads[k].b});
        }
        gfxtest::ExpectBlendedQuads(ViewArgs(kSize, eye, target, up, fovy), drawn, pixels, kSize);
        const auto* service = static_cast<const gfx::CDefaultRenderService*>(view.Get());
        EXPECT_EQ(2u, service->GetVisibleObjects().size()) << "both quads visible";
    }
    // The layers go before the scene ends, as the view they hold draws that scene.
    gui.RemoveAllLayers();
    scene.Get()->End();
}

}  // namespace
