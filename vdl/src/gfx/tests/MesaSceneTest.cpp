// The scene library drawing on Mesa's OpenGL ES 1.1, pixels read back: a quad
// seen through a camera lands where an independent projection (Python) says,
// a quad the occlusion phase drops behind an occluder is absent there, a
// material's colour change shows in its own pixels only, and a texture whose
// file resource was collected is rebuilt from its file after a context loss.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "GfxLibraryFixture.h"
#include "TestPaths.h"
#include "gal/CGeometry.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gal/CShader.h"
#include "gal/CShaderInstance.h"
#include "gal/CTextureBase.h"
#include "gal/galGID.h"
#include "gfx/CAPI.h"
#include "gfx/CManager.h"
#include "gfx/CMaterial.h"
#include "gfx/COcclusionPhase.h"
#include "gfx/CScnObj.h"
#include "gfx/CScnOccluder.h"
#include "gfx/CScnCam.h"
#include "gfx/CSpatialMgr.h"
#include "gfx/CWorld.h"
#include "gfx/gfxScnFrame.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "krt/stats/Stats.h"
#include "res/CQNTDesc.h"
#include "res/CQNTFactory.h"
#include "res/CRes.h"
#include "sal/display/GVec2.h"

using namespace vdl;
using V3 = GVec3<float>;

namespace {

// Renders textured squares into a 64 x 64 target through the scene library and checks the bytes
// read back. SetUp builds one shader, one square mesh and a white texture file; Material and
// Placed turn these into coloured, placed quads, Draw commits them in one block, and Pixel picks
// out a result. Two tests compare the target with rows of characters from Predict, which runs the
// Python script, so the camera's numbers go once to the library and once to the script and must
// agree. The texture test draws no quad and uses Read on both sides of an unload and reload.
constexpr int kSize = 64;

// Where the target's pixel (col, row from the bottom) of an RGBA dump is.
const uint8_t* Pixel(const std::vector<uint8_t>& rgba, int col, int row) {
    // Four bytes per pixel, rows packed without padding: (col 16, row 32) starts at byte (32 * 64
    // + 16) * 4 = 8256.
    return &rgba[(size_t(row) * kSize + col) * 4];
}

class MesaScene : public gfxtest::GfxLibrary {
protected:
    void SetUp() override {
        // Set before the base SetUp runs, so the flag is already in place when the base reads it.
        mOnMesa = true;
        gfxtest::GfxLibrary::SetUp();
        // A failed ASSERT in the base returns from the base's SetUp only; without this check the
        // lines below would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        mAPI = gfxAPI::Create(mRender.get(), &mResManager);
        ASSERT_FALSE(mAPI.IsEmpty());
        mManager = mAPI.Get()->GetManager();
        mShader = mManager->GetShader(Write("tint.qnt", gfxtest::kTintShaderText));
        ASSERT_TRUE(mShader.Get() != nullptr);
        mWhite = Write("white.qnt", gfxtest::Texture("ffffffff"));
        mPass = mRender->GetRenderManager()->FindPass(gal::gid_DiffuseOpaque);
        // A unit square in the z = 0 plane, counter-clockwise seen from +z.
        static const uint16_t lIndices[6] = {0, 1, 2, 0, 2, 3};
        static const V3 lPositions[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
        static const GVec2<float> lUVs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        // Each entry gives a meaning, an element type, the first element, one past the last, and
        // the stride in bytes: 2 for an index, 12 for three floats, 8 for two. SEM_END closes the
        // list, so a new component goes before it. The arrays are static and stay valid after
        // SetUp returns.
        const gal::Geometry::TComponent list[] = {
            {gal::Geometry::SEM_INDICES, dtl::TypeId<uint16_t>(), lIndices, lIndices + 6, 2},
            {gal::Geometry::SEM_POSITION, dtl::TypeId<V3>(), lPositions, lPositions + 4, 12},
            {gal::Geometry::SEM_TEXUV0, dtl::TypeId<GVec2<float> >(), lUVs, lUVs + 4, 8},
            {gal::Geometry::SEM_END, nullptr, nullptr, nullptr, 0}};
        mMesh = dtl::CRefPtr<gal::CGeometry>(
            mRender->GetRenderManager()->CreateGeometry("square", gal::TReloadFn(), dtl::any(), false));
        ASSERT_TRUE(mMesh->Init(gal::Geometry::PRIMITIVE_TRIANGLES, list, gal::Geometry::FORMAT_FLOAT));
    }
    // Runs after the test body's own handles are gone. The mesh and shader references are dropped
    // first, then the API, and the base is torn down last because the API was created from its
    // mRender and mResManager.
    void TearDown() override {
        mMesh.Reset();
        mShader.Reset();
        mAPI = gfxAPI();
        gfxtest::GfxLibrary::TearDown();
    }
    // Parses the dictionary text into a resource, then refers to that resource's root cell by its
    // offset. The resource is parked in mValues so that it outlives this call; growing the vector
    // moves the owning pointers, not the resources, so earlier references still point at the same
    // objects. Every material made here shares mShader and mMesh.
    gfxMaterial Material(const std::string& dict) {
        mValues.push_back(gfxtest::ResFromText(dict));
        res::CRes* resource = mValues.back().get();
        const res::CResRef ref(resource, resource->GetOffset(res::CResLock(resource).GetCell()));
        return mManager->CreateMaterial(mShader, ref, mMesh.Get());
    }
    // The file's name in the text format's reference form, @"name", ready to be placed after
    // .Detail in a dictionary.
    std::string WhiteRef() const { return std::string("@\"") + mWhite.GetFullNameNoCopy() + "\""; }

    // The material is only pointed at, so the caller's handle must live until Draw returns.
    struct TDraw {
        const gfxMaterial* material;
        GMat3x4<float> world;
    };
    // Draws the square once per entry into a 64 x 64 target; RGBA, bottom row first.
    std::vector<uint8_t> Draw(const std::vector<TDraw>& draws, const GMat4x4<float>& cam2View,
                              const GMat3x4<float>& world2Cam) {
        gal::CRenderTargetBase& target = *mRender->GetMainTarget();
        return RenderToTexture(kSize, cam2View, world2Cam, [&] {
            EXPECT_TRUE(target.BeginBlock(mPass));
            for (const TDraw& d : draws) {
                // What a material's owner does after changing it.
                auto* instance = const_cast<gal::CShaderInstance*>(d.material->Get()->GetInstance());
                if (instance->mDirty) instance->_Update(false);
                // The range (0, 2) fits the square's two triangles, which use its six indices. A
                // mesh with another triangle count needs another range.
                target.Commit(*instance, GVec2<unsigned int>(0, 2), &d.world);
            }
            target.EndBlock();
        });
    }
    // Pixels of a texture, read back through a frame buffer.
    std::vector<uint8_t> Read(const gal::CTextureBase* texture) {
        // The size comes from the texture, not from kSize, and four bytes are reserved per pixel:
        // a 2 x 2 texture gives 16 bytes. The texture becomes the colour target after the viewport
        // is pushed and before Validate, and the dump happens while it is still bound. The checks
        // are EXPECT because ASSERT cannot be used in a function that returns a value.
        gal::CRenderTargetBase& target = *mRender->GetMainTarget();
        const int w = int(texture->GetWidth()), h = int(texture->GetHeight());
        std::vector<uint8_t> pixels(size_t(w) * h * 4);
        EXPECT_TRUE(target.BeginRender());
        EXPECT_TRUE(target.PushViewport());
        target.SetColorTarget(texture);
        EXPECT_TRUE(target.Validate());
        gal::CRenderTargetBase::TDump dump = {w, h, pixels.data()};
        target.DumpColorBuffer(dump);
        EXPECT_TRUE(target.PopViewport());
        target.EndRender(nullptr);
        return pixels;
    }

    gfxAPI mAPI;
    // Borrowed from mAPI; use it only while mAPI is held.
    gfx::CManager* mManager = nullptr;
    dtl::CRefPtrConst<gal::CShader> mShader;
    dtl::CRefPtr<gal::CGeometry> mMesh;
    resFileId mWhite;
    galPass mPass;
    // Owns the parsed dictionaries behind the materials' references; entries stay until the
    // fixture object is destroyed.
    std::vector<std::unique_ptr<res::CUnmanagedRes> > mValues;
};

// Scales uniformly, then moves in x and y, leaving z = 0 in place. Placed(0.9, -0.5, 0) puts the
// unit square's x range at -0.5 - 0.45 to -0.5 + 0.45, that is -0.95 to -0.05.
GMat3x4<float> Placed(float scale, float x, float y) {
    GMat3x4<float> m = GMat3x4<float>::Identity();
    m(0, 0) = m(1, 1) = m(2, 2) = scale;
    m(0, 3) = x;
    m(1, 3) = y;
    return m;
}

// The prediction of fixtures/camera_quad.py, top row first.
std::vector<std::string> Predict(const std::string& args) {
    const std::string command = std::string(VDL_PYTHON3) + " " + VDL_TEST_SOURCE_DIR + "/tests/fixtures/camera_quad.py " + args;
    std::vector<std::string> rows;
    FILE* pipe = popen(command.c_str(), "r");
    // A pipe that cannot be opened gives no rows. A script that fails early gives too few; callers
    // detect both by asserting that there are kSize rows before they index them.
    if (pipe == nullptr) return rows;
    // Must hold a whole row with its line ending, or fgets would split it into two rows. A row of
    // kSize = 64 characters fits easily.
    char line[256];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        rows.push_back(text);
    }
    pclose(pipe);
    return rows;
}

}  // namespace

// Checks the whole path from SetView and SetProjectionFOV to the pixels, with two cameras that
// look at the square from an angle, the second also rolled and with the square off centre, so that
// a swapped axis or sign would show.
TEST_F(MesaScene, CameraQuadLandsWhereTheProjectionSays) {
    const gfxMaterial red = Material("{ .Detail " + WhiteRef() + " }");
    ASSERT_FALSE(red.IsEmpty());
    // The colour is set through a copy while the draw below uses red itself, so the test relies on
    // copies of a gfxMaterial referring to the same material.
    gfxMaterial handle = red;
    handle.SetColor(red.Find(PropDefOf<gal::TColor>("Tint")), gal::TColor(1, 0, 0, 1));

    struct TCase {
        V3 eye, target, up;
        float fovy, scale, x, y;
    };
    const TCase cases[] = {
        {{1, 2, 10}, {0, 0, 0}, {0, 1, 0}, 0.6f, 4.0f, 0.0f, 0.0f},
        {{-3, 1, 6}, {0.5f, 0.25f, 0}, {0.2f, 1, 0}, 0.9f, 2.5f, 0.5f, -0.25f},
    };
    for (const TCase& c : cases) {
        gfx::CScnCam* made = mAPI.Get()->GetWorld()->CreateCamera("Eye", res::CResLock(), nullptr, false);
        ASSERT_NE(made, nullptr);
        // Holds the camera for the rest of the iteration, since CreateCamera hands back a raw
        // pointer.
        const gfxScnFrame held(made);
        gfx::CScnCam& camera = *made;
        // The script gets the same values: c.fovy, then the literal "1 1 100" in the format
        // string. Change both together.
        camera.SetProjectionFOV(c.fovy, 1.0f, 1.0f, 100.0f, true);
        camera.SetView(c.eye, c.target, c.up);
        GMat3x4<float> world2Cam;
        camera.GetWorld2Cam(world2Cam);
        const std::vector<uint8_t> pixels = Draw({{&red, Placed(c.scale, c.x, c.y)}}, camera.GetProj(), world2Cam);

        char args[512];
        // Half the side of the scaled unit square. In the second case 0.5 * 2.5 = 1.25, so the
        // corners run from x = -0.75 to 1.75 and y = -1.5 to 1.
        const float h = 0.5f * c.scale;
        // Argument order: target size, eye, target, up, field of view, the three fixed projection
        // values, then four corners at z = 0 in the mesh's own counter-clockwise order.
        std::snprintf(args, sizeof args, "%d %g %g %g %g %g %g %g %g %g %g 1 1 100 %g %g 0 %g %g 0 %g %g 0 %g %g 0",
                      kSize, c.eye.x, c.eye.y, c.eye.z, c.target.x, c.target.y, c.target.z, c.up.x, c.up.y, c.up.z,
                      c.fovy, c.x - h, c.y - h, c.x + h, c.y - h, c.x + h, c.y + h, c.x - h, c.y + h);
        const std::vector<std::string> rows = Predict(args);
        ASSERT_EQ(rows.size(), size_t(kSize)) << "the Python projection ran: " << args;
        int covered = 0, failures = 0;
        // Both loops stop after five mismatches, so a wholly wrong picture does not flood the log
        // with up to 4096 messages.
        for (int r = 0; r < kSize && failures < 5; ++r) {
            // The prediction starts at the top and the dump at the bottom: r = 0 is row 63.
            const int row = kSize - 1 - r;
            for (int col = 0; col < kSize && failures < 5; ++col) {
                const char want = rows[r][col];
                // The script marks a pixel it leaves undecided with '?', '#' means covered and '.'
                // means background.
                if (want == '?') continue;
                const uint8_t* got = Pixel(pixels, col, row);
                // A pixel between the two thresholds is neither lit nor dark, so it fails
                // whichever was predicted.
                const bool lit = got[0] > 200 && got[1] < 50 && got[2] < 50;
                const bool dark = got[0] < 50 && got[1] < 50 && got[2] < 50;
                if (want == '#') ++covered;
                if ((want == '#' && !lit) || (want == '.' && !dark)) {
                    ADD_FAILURE() << "pixel (" << col << ", " << row << ") from the bottom: predicted " << want
                                  << ", drawn " << int(got[0]) << " " << int(got[1]) << " " << int(got[2]);
                    ++failures;
                }
            }
        }
        // Counts predicted pixels, not drawn ones: a prediction of nothing but '.' or '?' would
        // otherwise let an empty target pass.
        EXPECT_GT(covered, 100) << "the quad covers a good part of the target";
    }
}

// Draws the same two quads with the occlusion hint off and then on. The first pass is the control:
// it shows that the right quad is visible when nothing drops it, so its absence in the second pass
// comes from the phase.
TEST_F(MesaScene, QuadBehindAnOccluderIsAbsent) {
    const gfxMaterial red = Material("{ .Detail " + WhiteRef() + " }");
    ASSERT_FALSE(red.IsEmpty());
    gfxMaterial handle = red;
    handle.SetColor(red.Find(PropDefOf<gal::TColor>("Tint")), gal::TColor(1, 0, 0, 1));
    gfx::CWorld* world = mAPI.Get()->GetWorld();
    // Here z is up and the eye looks along +y, slightly downwards.
    const V3 eye(0, -10, 2), target(0, 0, 1), up(0, 0, 1);
    gfx::CScnCam* made = world->CreateCamera("Eye", res::CResLock(), nullptr, false);
    ASSERT_NE(made, nullptr);
    const gfxScnFrame heldCamera(made);
    made->SetProjectionFOV(0.9f, 1.0f, 1.0f, 100.0f, true);
    made->SetView(eye, target, up);
    GMat3x4<float> world2Cam;
    made->GetWorld2Cam(world2Cam);

    // Two upright 3 x 3 quads at y = 5 facing the eye: one to the left, one to
    // the right behind an invisible wall occluder at y = 0.
    struct TQuad {
        float x;
        GMat3x4<float> world;
        gfx::CScnObj* object;
    };
    TQuad quads[2] = {{-2.5f, {}, nullptr}, {2.5f, {}, nullptr}};
    gfx::CSpatialMgr index;
    std::vector<gfxScnFrame> held;
    std::vector<const gfx::CScnFrame*> frames;
    gfx::CScnOccluder* wall = world->CreateOccluder("wall", res::CResLock(), nullptr, false);
    held.emplace_back(wall);
    // Seen from the eye at y = -10, a point at y = 5 crosses the wall's plane y = 0 at 10/15 of
    // the way. The right quad, x 1 to 4, therefore crosses at x 0.67 to 2.67, inside the wall's
    // 0.5 to 4.5; the left one crosses at -2.67 to -0.67, clear of it. Moving the eye, a quad or
    // the wall means checking these ranges again.
    const V3 footprint[2] = {V3(0.5f, 0, -1), V3(4.5f, 0, -1)};
    ASSERT_TRUE(wall->SetUp(footprint, 2, 5.0f));
    frames.push_back(wall);
    for (TQuad& q : quads) {
        // Local (u, v, 0) goes to (x + 3u, 5, 1.5 + 3v); local +z to -y.
        q.world = GMat3x4<float>::Identity();
        q.world(0, 0) = 3.0f;
        q.world(0, 3) = q.x;
        // Clears the 1 left by Identity; the same goes for (2, 2) below. With the finished matrix
        // the left quad's corner (0.5, 0.5, 0) lands at (-2.5 + 1.5, 5, 1.5 + 1.5) = (-1, 5, 3).
        q.world(1, 1) = 0.0f;
        q.world(1, 2) = -1.0f;
        q.world(1, 3) = 5.0f;
        q.world(2, 1) = 3.0f;
        q.world(2, 2) = 0.0f;
        q.world(2, 3) = 1.5f;
        q.object = world->CreateObject("quad", res::CResLock(), nullptr, false);
        held.emplace_back(q.object);
        // Comes before the box is filled in, because the spatial item dereferenced next belongs to
        // a registered frame.
        index.RegisterFrame(q.object);
        // The object is given neither the mesh nor q.world; its extent is this box, while Draw
        // uses the matrix. The two must describe the same quad: x within 1.5 of the centre, flat
        // at y = 5, z from 0 to 3.
        auto& box = q.object->GetSpatialItem()->mVol;
        box[0].min = q.x - 1.5f;
        box[0].max = q.x + 1.5f;
        box[1].min = box[1].max = 5.0f;
        box[2].min = 0.0f;
        box[2].max = 3.0f;
        frames.push_back(q.object);
    }

    std::vector<std::string> predicted[2];
    for (int k = 0; k < 2; ++k) {
        const float x0 = quads[k].x - 1.5f, x1 = quads[k].x + 1.5f;
        char args[512];
        // Each quad is predicted alone, so the right one's rows show where it would appear without
        // the wall. "0.9 1 1 100" repeats the SetProjectionFOV call above.
        std::snprintf(args, sizeof args, "%d %g %g %g %g %g %g %g %g %g 0.9 1 1 100 %g 5 0 %g 5 0 %g 5 3 %g 5 3", kSize,
                      eye.x, eye.y, eye.z, target.x, target.y, target.z, up.x, up.y, up.z, x0, x1, x1, x0);
        predicted[k] = Predict(args);
        ASSERT_EQ(predicted[k].size(), size_t(kSize)) << "the Python projection ran: " << args;
    }

    const uint32_t occlusionHint = krt::Stats_FindOrCreate<bool>("RenderService_Hints", "EnableOcclusion");
    for (const bool occlusion : {false, true}) {
        SCOPED_TRACE(occlusion ? "occlusion on" : "occlusion off");
        // A new phase for each pass, so mObjects holds no results from the one before.
        gfx::COcclusionPhase phase;
        krt::stat_set<bool>(occlusionHint, occlusion);
        EXPECT_EQ(phase.Execute(eye, frames), occlusion ? 1 : 0);
        std::vector<TDraw> draws;
        for (const TQuad& q : quads) {
            // Only objects the phase kept are drawn. The wall is in frames but not in quads, so it
            // never reaches Draw and cannot hide anything by depth.
            if (std::find(phase.mObjects.begin(), phase.mObjects.end(), q.object) != phase.mObjects.end())
                draws.push_back({&red, q.world});
        }
        const std::vector<uint8_t> pixels = Draw(draws, made->GetProj(), world2Cam);
        int covered[2] = {0, 0}, failures = 0;
        for (int r = 0; r < kSize && failures < 5; ++r) {
            const int row = kSize - 1 - r;
            for (int col = 0; col < kSize && failures < 5; ++col) {
                const char left = predicted[0][r][col], right = predicted[1][r][col];
                // A pixel undecided for either quad is skipped for both.
                if (left == '?' || right == '?') continue;
                covered[0] += left == '#';
                covered[1] += right == '#';
                // The left quad is wanted in both passes, the right one only with the hint off;
                // everything else must be dark.
                const bool want = left == '#' || (!occlusion && right == '#');
                const uint8_t* got = Pixel(pixels, col, row);
                const bool lit = got[0] > 200 && got[1] < 50 && got[2] < 50;
                const bool dark = got[0] < 50 && got[1] < 50 && got[2] < 50;
                if (want ? !lit : !dark) {
                    ADD_FAILURE() << "pixel (" << col << ", " << row << ") from the bottom: predicted "
                                  << (want ? "lit" : "dark") << ", drawn " << int(got[0]) << " " << int(got[1]) << " "
                                  << int(got[2]);
                    ++failures;
                }
            }
        }
        EXPECT_GT(covered[0], 100) << "the open quad covers a good part of the target";
        // Counted from the prediction in both passes, which proves that the dark area on the right
        // is one the quad would have filled.
        EXPECT_GT(covered[1], 100) << "so would the occluded one";
    }
    for (gfxScnFrame& f : held) {
        // The wall was never registered with the index, hence the test for a spatial item.
        if (f.Get()->GetSpatialItem() != nullptr) index.UnregisterFrame(f.Get());
    }
}

// Two materials from equal dictionaries start out sharing one shader instance. Setting a colour on
// one must give it an instance of its own; if it wrote to the shared one, both halves would turn
// green.
TEST_F(MesaScene, ColourChangeShowsInItsMaterialOnly) {
    const std::string dict = "{ .Detail " + WhiteRef() + " }";
    const gfxMaterial left = Material(dict);
    const gfxMaterial right = Material(dict);
    ASSERT_EQ(left.Get()->GetInstance(), right.Get()->GetInstance()) << "twins before the change";
    gfxMaterial changed = right;
    changed.SetColor(right.Find(PropDefOf<gal::TColor>("Tint")), gal::TColor(0, 1, 0, 1));

    // Orthographic-like view: identity camera, the square scaled into each half.
    const std::vector<uint8_t> pixels =
        Draw({{&left, Placed(0.9f, -0.5f, 0)}, {&right, Placed(0.9f, 0.5f, 0)}}, GMat4x4<float>::Identity(),
             GMat3x4<float>::Identity());
    // With identity matrices, x from -1 to 1 spans the 64 columns. The left square, -0.95 to
    // -0.05, covers about columns 1.6 to 30.4 and the right one 33.6 to 62.4, so columns 16 and 48
    // at row 32 lie in their middles, far from any edge.
    const uint8_t* l = Pixel(pixels, kSize / 4, kSize / 2);
    const uint8_t* r = Pixel(pixels, 3 * kSize / 4, kSize / 2);
    EXPECT_TRUE(l[0] > 240 && l[1] > 240 && l[2] > 240) << "the twin keeps the default white tint: " << int(l[0])
                                                        << " " << int(l[1]) << " " << int(l[2]);
    EXPECT_TRUE(r[0] < 15 && r[1] > 240 && r[2] < 15) << "the changed material draws green: " << int(r[0]) << " "
                                                      << int(r[1]) << " " << int(r[2]);
}

TEST_F(MesaScene, TextureRebuiltFromItsFileAfterContextLoss) {
    const resFileId file = Write("checker.qnt",
                                 "{ .Type Texture2D .SizeX 2 .SizeY 2 .Format R8G8B8A8 .MinFilter Nearest .MagFilter "
                                 "Nearest .Mips [ [! 4 ff000080 00ff00ff 0000ffff ffffff40 ] ] }");
    // This reference keeps the texture alive through the Garbage call below, which is then free to
    // collect only the file's resource.
    const dtl::CRefPtr<gal::CTextureBase> texture = mManager->GetTexture(file);
    ASSERT_TRUE(texture.Get() != nullptr);
    const std::vector<uint8_t> before = Read(texture.Get());
    EXPECT_EQ(before[0], 0xff) << "the first texel is red";
    EXPECT_EQ(before[3], 0x80);

    // Without this step the rebuild could use the resource still in memory, and the test would not
    // show that the file is read again.
    mManager->Garbage();
    const auto* factory = static_cast<const res::CQNTFactory*>(mResManager.FindFactory(dtl::TypeId<res::CQNTFactory>()));
    ASSERT_NE(factory, nullptr);
    const res::CRes* loaded = factory->Find(res::CQNTDesc(file), dtl::TypeId<res::CBinRes>());
    // Either outcome counts as collected: the factory no longer knows the resource, or knows it
    // but holds no loaded data.
    EXPECT_TRUE(loaded == nullptr || !loaded->IsLoaded()) << "the file's resource was collected";
    // Just one entry, because this test makes no material and so never loads the white texture.
    EXPECT_EQ(mManager->TextureCache().entries.size(), 1u) << "the held texture stays cached";

    EXPECT_TRUE(mManager->UnloadResources());
    EXPECT_TRUE(mManager->ReloadResources());
    // Pointer equality matters: whoever held the texture before the loss can go on using it.
    EXPECT_EQ(mManager->GetTexture(file).Get(), texture.Get()) << "the same texture, rebuilt in place";
    EXPECT_EQ(Read(texture.Get()), before) << "equal pixels, read again from the file";
}
