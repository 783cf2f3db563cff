// Planar reflections on Mesa's OpenGL ES 1.1: the reflection image of a
// mirror, read back from its texture, shows a quad in front of the mirror
// where fixtures/mirror_view.py's mirrored view puts it, and nothing of a
// quad behind the mirror, which the mirrored view's near plane clips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "../../gui/tests/MesaTextureFixture.h"
#include "GfxSceneFixture.h"
#include "MesaPrediction.h"
#include "gal/CShaderInstance.h"
#include "gal/CTextureBase.h"
#include "gal/galHandles.h"
#include "gfx/CDefaultRenderService.h"
#include "gfx/CMaterial.h"
#include "gfx/CScene.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnGrp.h"
#include "gfx/gfxGui.h"
#include "gfx/gfxGuiSceneDrawObj.h"
#include "gfx/gfxScnCam.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "res/CResLock.h"

using namespace vdl;
using V3 = GVec3<float>;
using TTextureRef = dtl::CRefPtrConst<gal::CTextureBase>;

namespace {

// One flat colour, drawn in the main and the reflection pass.
std::string FlatQuadShader(const char* rgba) {
    // The quads need both passes: the first for the camera's own view, the second for the
    // reflection image that is checked.
    return gfxtest::FlatShader(rgba, ".DiffuseOpaque ( Return +0 ) .ReflectionOpaque ( Return +0 )");
}

// The mirror's surface: takes the reflection image and its matrix.
const char* const kSurfaceShader = R"({
    .Constants {
        .ReflectionProj [ Mat4x4 1 ]
        .Reflection     [ Texture 1 ]
    }
    .Programs { .Inline { .Samplers [ {
        .Combiner { .RGB { .Operation Replace .Src0 Constant } .Alpha { .Operation Replace .Src0 Constant } }
        .Constant [ Tint 1 [ 0.0 0.0 1.0 1.0 ] ] } ] } }
    .PixelModes { .Opaque { .ColorMask [ Red Green Blue Alpha ] } }
    .Variations [ [ None [ Inline Opaque ] ] ]
    .Passes { .DiffuseOpaque ( Return +0 ) }
})";

using MesaReflection = gfxtest::GfxMesaScene;

// A square parallel to the mirror, in world units. The colour is in the 'rrggbb' form of the
// predicted cells and must agree with the one written into the shader file.
struct TQuad {
    const char* name;
    float x0, x1, y0, y1, z;
    const char* shader;
    const char* colour;  // as predicted
};

}  // namespace

TEST_F(MesaReflection, QuadInFrontOfTheMirrorShowsWherePredictedOneBehindDoesNot) {
    // The mirror: the plane z = -15 facing the camera at the origin.
    const V3 centre(0.0f, 0.0f, -15.0f), normal(0.0f, 0.0f, 1.0f);
    // One quad lies 5 units before the mirror plane, the other 5 units behind it. Their x ranges,
    // -3 to -1 and 1 to 3, keep the two images apart, so each can be judged alone.
    const TQuad quads[] = {{"before", -3.0f, -1.0f, -1.0f, 1.0f, -10.0f, "red.qnt", "ff0000"},
                           {"behind", 1.0f, 3.0f, -1.0f, 1.0f, -20.0f, "green.qnt", "00ff00"}};
    Write("red.qnt", FlatQuadShader("1.0 0.0 0.0 1.0"));
    Write("green.qnt", FlatQuadShader("0.0 1.0 0.0 1.0"));
    // This shader has no ReflectionOpaque pass, unlike those of the quads.
    Write("surface.qnt", kSurfaceShader);
    // The triangle only carries the surface material. The test reads the reflection image out of
    // that material and never looks at the mirror as drawn.
    Write("tri.qnt", gfxtest::MeshText({V3(-1, -1, 0), V3(1, -1, 0), V3(0, 1, 0)}, {0, 1, 2}, {{"m", 0, 3}},
                                       V3(-1, -1, -0.1f), V3(1, 1, 0.1f)));
    std::string text = "{ .Type Group .Childs {";
    for (const TQuad& q : quads) {
        // Both face -z: the quad in front of the mirror shows the mirror its front.
        const std::vector<V3> corners = {V3(q.x0, q.y0, q.z), V3(q.x0, q.y1, q.z), V3(q.x1, q.y1, q.z),
                                         V3(q.x1, q.y0, q.z)};
        const std::string mesh = std::string(q.name) + ".qnt";
        // Corners 0 and 2 are opposite, (x0, y0) and (x1, y1), so they give the bounds; 0.1 on
        // either side gives the flat box some depth.
        Write(mesh, gfxtest::MeshText(corners, {0, 1, 2, 0, 2, 3}, {{"m", 0, 6}}, corners[0] - V3(0, 0, 0.1f),
                                      corners[2] + V3(0, 0, 0.1f)));
        text += std::string(" .") + q.name + " { .Type Object .Visuals { .body { .Mesh @\"" + mFolder + mesh +
                "\" .Materials { .m { .ShaderType @\"" + mFolder + q.shader + "\" } } } } }";
    }
    // Position and normal repeat `centre` and `normal`, which go to the prediction; the two must
    // stay equal.
    text += " .mirror { .Type Reflector .Properties { .Position <0. 0. -15.> .Normal <0. 0. 1.> .Width 8. .Height 8. }"
            " .Childs { .surface { .Type Object .Visuals { .body { .Mesh @\"" + mFolder +
            "tri.qnt\" .Materials { .m { .ShaderType @\"" + mFolder + "surface.qnt\" } } } } } } }";
    auto levelRes = gfxtest::ResFromText(text + " } }");
    ASSERT_TRUE(levelRes);
    gfxScene scene(World()->CreateScene());
    gfxScnGrp level(World()->CreateGroup("Level", res::CResLock(levelRes.get()), nullptr, false));
    ASSERT_FALSE(level.IsEmpty());
    scene.AddGroup(level);
    const V3 eye(0, 0, 0), target(0, 0, -1), up(0, 1, 0);
    // The camera's projection: square aspect, planes 1 and 100.
    const float fovy = 1.0f, aspect = 1.0f, zNear = 1.0f, zFar = 100.0f;
    // Aspect and the two planes are not passed here: the constants above only tell the prediction
    // what EyeCamera sets up, and must follow it if it changes.
    gfxScnCam camera = EyeCamera(eye, target, up, fovy);
    scene.Update(0.0f);

    gfxGui gui(mAPI.Get()->GetGui());
    gfxGuiSceneDrawObj view = SceneView(scene, camera);
    auto& service = *static_cast<gfx::CDefaultRenderService*>(view.Get());
    // Set before gui.Render(), which draws the view through this service.
    service.mPlannarReflectorsEnabled = true;
    // 64 is the size of the camera's picture. The reflection image has its own size, read from the
    // texture below.
    RenderSeenBy(*camera.Get(), 64, [&] { EXPECT_TRUE(gui.Render()); });
    ASSERT_EQ(1u, service.GetReflectorsResult().GetCount()) << "the mirror was reflected";

    // The surface is a child of the mirror, not of the level itself, so the search has to go
    // deeper than the direct children.
    const gfx::CScnFrame* surfaceFrame = level.Get()->FindChild(gfx::CScnFrame::TName("surface"), true);
    ASSERT_NE(surfaceFrame, nullptr);
    const gfx::CScnObj* surface = surfaceFrame->AsObj();
    ASSERT_NE(surface, nullptr);
    // Index 0 is enough twice: the surface has the single visual `body` with the single material
    // `m`.
    const gal::CShaderInstance* instance = surface->mVisuals[0].mVisual->mMaterials[0].second->GetInstance();
    // Found by name and type together, the name being that of the shader's texture constant. The
    // index must be checked before GetValue uses it.
    const uint32_t index =
        instance->mParams.Find(gfx::CScnFrame::TName("Reflection"), CPropTypeBuilder<TTextureRef>::Type());
    ASSERT_NE(index, CPropTable::INVALID_PROPERTY);
    const TTextureRef image = instance->mParams.GetValue<TTextureRef>(index);
    ASSERT_TRUE(image) << "the surface holds its reflection image";
    // The comparison below takes one size for both directions, hence the check that the image is
    // square.
    const int size = int(image->GetWidth());
    ASSERT_EQ(size, int(image->GetHeight()));
    const std::vector<uint8_t> pixels = guitest::ReadTexture(galTexture(image.Get()));
    ASSERT_EQ(size_t(size) * size * 4, pixels.size());

    // The mirrored world-to-clip matrix, rows first.
    std::ostringstream args;
    args.precision(9);
    for (const V3& v : {eye, target, up}) args << v.x << ' ' << v.y << ' ' << v.z << ' ';
    args << fovy << ' ' << aspect << ' ' << zNear << ' ' << zFar;
    for (const V3& v : {centre, normal}) args << ' ' << v.x << ' ' << v.y << ' ' << v.z;
    const auto lines = gfxtest::PredictCells("mirror_view.py", args.str());
    ASSERT_EQ(3u, lines.size()) << "mirror_view.py ran";
    ASSERT_EQ(16u, lines[1].size());
    double m[16];
    // The second printed line holds the matrix, row after row: element (r, c) is m[r * 4 + c].
    for (int i = 0; i < 16; ++i) m[i] = std::stod(lines[1][i]);

    // Each quad's corners in the image's window coordinates; the quad behind
    // the mirror lands inside the image too, but before the near plane.
    struct TWindow {
        // Corner k as x and y in texels, counted from the image's lower left.
        double v[4][2];
        bool clipped;
    };
    std::vector<TWindow> windows;
    for (const TQuad& q : quads) {
        SCOPED_TRACE(q.name);
        const double corners[4][3] = {{q.x0, q.y0, q.z}, {q.x1, q.y0, q.z}, {q.x1, q.y1, q.z}, {q.x0, q.y1, q.z}};
        TWindow w{{}, false};
        for (int k = 0; k < 4; ++k) {
            double clip[4] = {0, 0, 0, 0};
            for (int r = 0; r < 4; ++r)
                clip[r] = m[r * 4] * corners[k][0] + m[r * 4 + 1] * corners[k][1] + m[r * 4 + 2] * corners[k][2] +
                          m[r * 4 + 3];
            // Mirrored in z = -15, the eye at the origin moves to z = -30 and looks along +z. Both
            // quads are thus in front of it, 20 and 10 units away, and dividing by w is valid for
            // both.
            ASSERT_GT(clip[3], 0.0);
            for (int a = 0; a < 2; ++a) {
                // Maps -1..1 to 0..size, so 0 falls on the middle of the image.
                w.v[k][a] = (clip[a] / clip[3] + 1.0) * 0.5 * size;
                EXPECT_GT(w.v[k][a], 1.0) << "inside the image";
                EXPECT_LT(w.v[k][a], size - 1.0) << "inside the image";
            }
            // OpenGL's near plane test: z < -w is cut away. One corner is enough to set the flag,
            // as a quad parallel to the mirror lies wholly on one side of it.
            w.clipped = w.clipped || clip[2] < -clip[3];
        }
        EXPECT_EQ(q.z < centre.z, w.clipped) << "only the quad behind the mirror lies before the near plane";
        windows.push_back(w);
    }

    // Black where nothing is drawn, the quad in front in its colour, texels
    // within one texel of its edges left out.
    std::vector<std::vector<std::string>> cells(size, std::vector<std::string>(size, "000000"));
    int before = 0, behind = 0;
    for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size; ++col) {
            const double x = col + 0.5, y = row + 0.5;
            for (size_t k = 0; k < windows.size(); ++k) {
                const TWindow& w = windows[k];
                // The mirrored view may swap left and right, so corner 0 need not be the lower
                // left one; the bounds are taken over all four corners.
                double lo[2] = {w.v[0][0], w.v[0][1]}, hi[2] = {w.v[0][0], w.v[0][1]};
                for (int c = 1; c < 4; ++c)
                    for (int a = 0; a < 2; ++a) {
                        lo[a] = std::min(lo[a], w.v[c][a]);
                        hi[a] = std::max(hi[a], w.v[c][a]);
                    }
                // The quads face the mirror square on: their images are rectangles.
                const bool inside = x > lo[0] && x < hi[0] && y > lo[1] && y < hi[1];
                // The band reaches one texel to both sides of each edge. With lo 10.3 in x, the
                // centres 9.5 and 10.5 are in the band, and 11.5 is the first one surely inside.
                const bool nearEdge = x > lo[0] - 1.0 && x < hi[0] + 1.0 && y > lo[1] - 1.0 && y < hi[1] + 1.0 &&
                                      !(x > lo[0] + 1.0 && x < hi[0] - 1.0 && y > lo[1] + 1.0 && y < hi[1] - 1.0);
                // A clipped quad writes no cell, so its area stays predicted as black and any
                // green texel there is a miss. The count shows that this area is not empty.
                if (w.clipped) {
                    if (inside) ++behind;
                    continue;
                }
                if (nearEdge) cells[size - 1 - row][col] = "?";
                else if (inside) {
                    // Rows are counted from the bottom here, as in the pixels, while the
                    // prediction starts with the top row.
                    cells[size - 1 - row][col] = quads[k].colour;
                    ++before;
                }
            }
        }
    }
    EXPECT_GT(before, 100) << "texels of the quad in front";
    EXPECT_GT(behind, 100) << "texels where the quad behind would show";
    int compared = 0;
    std::vector<std::string> colours;
    const int off = gfxtest::ComparePrediction(cells, pixels, size, 2, compared, &colours);
    EXPECT_EQ(0, off) << "of " << compared << " texels compared";
    // These are the predicted colours, not the drawn ones; black is not collected. What was drawn
    // is judged by `off`.
    EXPECT_EQ(std::vector<std::string>{"ff0000"}, colours) << "the quad in front, nothing else";
    // The layers go first, so the gui no longer holds a view of the scene when the scene ends.
    gui.RemoveAllLayers();
    scene.Get()->End();
}
