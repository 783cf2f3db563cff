// The render target's frame, block and matrix protocol on the null GL table.
#include "gal/CRenderTargetBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "GalTestSupport.h"
#include "gal/CGeometryBatcher.h"
#include "gal/CStateManagerBase.h"
#include "gal/CViewportStackBase.h"
#include "gal/OpenGL_ES/GLState.h"
#include "gal/galGID.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "krt/stats/Stats.h"
#include "vdltest/NotifyCapture.h"

using namespace vdl;
using Calls = std::vector<std::string>;

namespace {

// Drives the render target on a recording GL table, so each test can compare either the matrices
// the target holds or the list of calls it made. The target, viewport stack, manager and recorder
// are shared through the base fixture. The helpers push and pop one texture level, since the
// display's orientation is applied on the screen level but not on a texture level. The randomised
// tests draw from small pools, so that equal inputs often repeat and kept products get reused as
// well as replaced.
class RenderTarget : public galtest::NullGalTest {
protected:
    gal::CViewportStackBase& Stack() { return *Target().GetViewportStack(); }
    Calls DisplayCalls() const { return vdltest::gl::CRecorder::Get().CallsOf("display."); }
    // Writes the named statistic and leaves gal::bDelaySwap alone; the test reads that global
    // after the frame calls to see that it followed.
    static void SetDelaySwap(bool on) {
        krt::stat_set<bool>(krt::Stats_FindOrCreate<bool>("gal_Hints", "DelaySwap"), on);
    }
    // At level `base`, pushes a level drawing into `texture`; above it, pops
    // back. False when the push fails.
    bool ToggleTextureLevel(uint32_t base, const gal::CTextureBase* texture) {
        // The stack index is the only state of the toggle, so callers must stay at most one level
        // above base. A caller ending above base has to pop once itself.
        if (Stack().GetIndex() != base) {
            Stack().PopViewport();
            return true;
        }
        if (!Stack().PushViewport()) return false;
        // The target is set after the push, so it belongs to the new level and the base level
        // keeps its own.
        Stack().SetColorTarget(texture);
        return true;
    }
    // A 16 x 16 colour texture for texture levels.
    dtl::CRefPtr<gal::CTextureBase> LevelTexture() {
        return dtl::CRefPtr<gal::CTextureBase>(Manager().GetTarget(
            16, 16, "R8G8B8A8", gal::FILTER_LINEAR, gal::FILTER_LINEAR, gal::WRAP_CLAMP, gal::WRAP_CLAMP));
    }
    static constexpr sal::IDisplay::EOrientation kTurns[2] = {sal::IDisplay::ORIENTATION_LANDSCAPE,
                                                              sal::IDisplay::ORIENTATION_PORTRAIT};
    // Factor pools: the identity, then two matrices of elements in [-4, 4).
    static void FactorPools(std::mt19937& random, GMat3x4<float> (&worlds)[3], GMat4x4<float> (&cameras)[3]) {
        // With three entries per pool, a random pick repeats the previous one about one time in
        // three, which reaches the path where a setter receives an equal matrix.
        std::uniform_real_distribution<float> element(-4.0f, 4.0f);
        worlds[0] = GMat3x4<float>::Identity();
        cameras[0] = GMat4x4<float>::Identity();
        for (int i = 1; i < 3; ++i) {
            for (float& v : worlds[i].m) v = element(random);
            for (float& v : cameras[i].m) v = element(random);
        }
    }
    const GMat4x4<float>* Global(const char* name) {
        const CPropTable& globals = Manager().GetGlobalTable();
        // The lookup needs both name and type to match. A global that isn't found gives null, the
        // same result as a found global whose value is null.
        const uint32_t index = globals.Find(name, CPropTypeBuilder<const GMat4x4<float>*>::Type());
        return index == CPropTableConst::INVALID_PROPERTY ? nullptr : globals.GetValue<const GMat4x4<float>*>(index);
    }
};

}  // namespace

TEST_F(RenderTarget, DelaySwapMovesThePresentToTheNextFrame) {
    struct Case {
        bool delay;
        Calls expected;
    };
    // The calls made are BeginRender, EndRender, BeginRender. With the delay on, the display's
    // EndRender moves to the front of BeginRender: the first call gives EndRender and BeginRender,
    // the target's EndRender gives nothing, and the last call gives the second pair. Even the
    // first frame therefore starts with a present.
    const Case cases[] = {
        {false, {"display.BeginRender", "display.EndRender", "display.BeginRender"}},
        {true, {"display.EndRender", "display.BeginRender", "display.EndRender", "display.BeginRender"}},
    };
    for (const Case& c : cases) {
        SetDelaySwap(c.delay);
        // The expected lists are complete, so calls left from the previous case would break the
        // comparison.
        Recorder().Clear();
        Target().BeginRender();
        Target().EndRender(nullptr);
        Target().BeginRender();
        EXPECT_EQ(DisplayCalls(), c.expected) << "DelaySwap " << c.delay;
        EXPECT_EQ(gal::bDelaySwap, c.delay) << "the global mirrors the statistic";
    }
    // The hint is looked up by name and shared; RenderAPIHintsAndValidate expects to find it off.
    SetDelaySwap(false);
}

TEST_F(RenderTarget, FrameCountsBeginRenderCalls) {
    // The count is taken relative to this value, so the test doesn't depend on frames begun during
    // set-up.
    const uint32_t start = Target().GetFrame();
    Target().BeginRender();
    Target().BeginRender();
    EXPECT_EQ(Target().GetFrame(), start + 2) << "two BeginRender calls raise Frame by 2";
    // An index of -1 means not found. The check is fatal because SetGlobalParam ignores such a
    // global, and the steps below would then fail for a misleading reason.
    const galGlobal frame = Manager().FindGlobal(CPropDef(gal::gid_Frame, CPropTypeBuilder<unsigned int>::Type()));
    ASSERT_NE(frame.mIndex, -1) << "the target registered the Frame global";
    const unsigned int seven = 7;
    Target().SetGlobalParam(frame, &seven);
    EXPECT_EQ(Target().GetFrame(), 7u);
    // Going from 7 to 8 shows that the global and the frame counter are one value: BeginRender
    // counts on from what was written through the global.
    Target().BeginRender();
    EXPECT_EQ(Target().GetFrame(), 8u);
    // The counter stands at 8 while the value offered is 7, so a write that slipped through would
    // show.
    Target().SetGlobalParam(galGlobal(), &seven);
    EXPECT_EQ(Target().GetFrame(), 8u) << "a global of index -1 is ignored";
    // Addresses are compared, not contents: a reader of the global sees later matrix changes
    // without the target publishing again.
    EXPECT_EQ(Global("Cam2View"), &Target().GetCam2View()) << "the matrix globals point at the target";
    EXPECT_EQ(Global("World2View"), &Target().GetWorld2View());
}

TEST_F(RenderTarget, EndRenderDumpsOnlyIntoABuffer) {
    gal::CRenderTargetBase::TDump dump = {4, 2, nullptr};
    Target().EndRender(&dump);
    EXPECT_EQ(Recorder().CountOf("ReadPixels"), 0u) << "a dump without pixels reads nothing";
    // 32 bytes: 4 x 2 pixels of four bytes each, as the RGBA and unsigned byte arguments of the
    // expected read require.
    std::vector<uint8_t> pixels(4 * 2 * 4);
    dump.mPixels = pixels.data();
    Target().EndRender(&dump);
    // The recorder isn't cleared between the two calls, so this also shows that both together made
    // exactly one read.
    EXPECT_EQ(Recorder().CallsOf("ReadPixels"), Calls{"ReadPixels(0, 0, 4, 2, 6408, 5121, ptr)"});
}

TEST_F(RenderTarget, WorldToViewIsCameraToViewTimesWorldToCamera) {
    dtl::CRefPtr<gal::CTextureBase> texture(
        Manager().GetTarget(16, 16, "R8G8B8A8", gal::FILTER_LINEAR, gal::FILTER_LINEAR, gal::WRAP_CLAMP, gal::WRAP_CLAMP));
    // On a texture level SetCam2View stores its input unchanged; on the screen the display's
    // orientation would be multiplied in and the plain values below would not hold.
    ASSERT_TRUE(Stack().PushViewport());
    Stack().SetColorTarget(texture.Get());
    GMat3x4<float> world = GMat3x4<float>::Identity();
    world.SetTranslation(GVec3<float>(1, 2, 3));
    Target().SetWorld2Cam(world);
    Target().SetCam2View(GMat4x4<float>::Identity());
    const GMat4x4<float>& view = Target().GetWorld2View();
    EXPECT_EQ(view(0, 3), 1.0f);
    EXPECT_EQ(view(1, 3), 2.0f);
    EXPECT_EQ(view(2, 3), 3.0f);
    EXPECT_EQ(view(3, 3), 1.0f) << "W's implied fourth row (0, 0, 0, 1)";
    GMat4x4<float> camera;
    // The values run -1.5, -0.5, 0.5, 1.5, 2.5 and repeat, which makes the matrix asymmetric. Its
    // first column is elements 0, 4, 8 and 12, or -1.5, 2.5, 1.5, 0.5: the first four arguments
    // expected in the GL call.
    for (int i = 0; i < 16; ++i) camera.m[i] = float(i % 5) - 1.5f;
    Target().SetCam2View(camera);
    const GMat4x4<float> expected = camera * world.ToMat4x4();
    // Exact comparison works here because multiples of one half times small whole numbers have no
    // rounding in float.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Target().GetWorld2View().m[i], expected.m[i]) << "element " << i;
    EXPECT_EQ(Recorder().CallsOf("LoadMatrixf").back(), "LoadMatrixf(-1.5, 2.5, 1.5, 0.5, -0.5, -1.5, 2.5, 1.5, 0.5, "
                                                         "-0.5, -1.5, 2.5, 1.5, 0.5, -0.5, -1.5)")
        << "the projection goes to GL transposed into column order";
    Stack().PopViewport();
}

TEST_F(RenderTarget, WorldToViewMatchesTheFullProductForRandomMatrices) {
    dtl::CRefPtr<gal::CTextureBase> texture(
        Manager().GetTarget(16, 16, "R8G8B8A8", gal::FILTER_LINEAR, gal::FILTER_LINEAR, gal::WRAP_CLAMP, gal::WRAP_CLAMP));
    ASSERT_TRUE(Stack().PushViewport());
    Stack().SetColorTarget(texture.Get());
    std::mt19937 random(1231);
    std::uniform_real_distribution<float> element(-100.0f, 100.0f);
    for (int round = 0; round < 200; ++round) {
        // Both factors are new in every round, so a product still built from the previous round's
        // factor is noticed whichever setter runs last.
        GMat3x4<float> world;
        GMat4x4<float> camera;
        for (float& v : world.m) v = element(random);
        for (float& v : camera.m) v = element(random);
        // Either setter refreshes the product.
        if (round % 2 == 0) {
            Target().SetCam2View(camera);
            Target().SetWorld2Cam(world);
        } else {
            Target().SetWorld2Cam(world);
            Target().SetCam2View(camera);
        }
        // The comparison is exact although these products do round. The target may leave out terms
        // of the implied fourth row, but has to add the remaining ones so that they round as in
        // the full product.
        const GMat4x4<float> expected = camera * world.ToMat4x4();
        for (int i = 0; i < 16; ++i) {
            ASSERT_EQ(Target().GetWorld2View().m[i], expected.m[i]) << "round " << round << ", element " << i;
        }
    }
    Stack().PopViewport();
}

// The product is kept while neither factor changes: setters with equal and
// other matrices from small pools, blits (which set both factors), screen and
// texture levels and display turns at random; after every step the kept
// product is the plain product of the current factors.
TEST_F(RenderTarget, KeptWorldToViewFollowsEveryFactorWrite) {
    const galPass pass = Manager().AddPass("Blit");
    gal::CShaderInstance instance;
    const dtl::CRefPtr<gal::CTextureBase> texture = LevelTexture();
    std::mt19937 random(1604);
    GMat3x4<float> worlds[3];
    GMat4x4<float> cameras[3];
    FactorPools(random, worlds, cameras);
    worlds[2].m[1] = -0.0f;  // equal in value to 0, other in bits
    const sal::IDisplay::EOrientation original = mDisplay->GetOrientation();
    const uint32_t base = Stack().GetIndex();
    for (int step = 0; step < 2000; ++step) {
        // Out of ten values, three set the world matrix and three the camera; blit, level change,
        // display turn and feeding the camera back get one each.
        const uint32_t op = uint32_t(random() % 10);
        if (op < 3) {
            Target().SetWorld2Cam(worlds[random() % 3]);
        } else if (op < 6) {
            Target().SetCam2View(cameras[random() % 3]);
        } else if (op == 6) {
            // The result of the blit isn't checked; what matters is the pair of factors it leaves
            // behind and whether the kept product matches them.
            Target().Blit(instance, pass, random() % 2 == 0 ? texture.Get() : nullptr, false, worlds[random() % 3]);
        } else if (op == 7) {
            ASSERT_TRUE(ToggleTextureLevel(base, texture.Get()));
        } else if (op == 8) {
            mDisplay->SetOrientation(kTurns[random() % 2]);
        } else {
            // The argument is a reference to the target's own matrix, so the setter must cope with
            // input that overlaps its output. On the screen level the orientation is applied once
            // more to an already oriented matrix, so the stored factor can change even here.
            Target().SetCam2View(Target().GetCam2View());
        }
        // The expected product is built from the factors the target reports, so no second model of
        // blits and turns is needed. This finds a stale product, not a wrongly stored factor;
        // KeptOrientedCamToViewFollowsInputAndTurns checks the stored camera.
        const GMat4x4<float> expected = Target().GetCam2View() * Target().GetWorld2Cam().ToMat4x4();
        for (int i = 0; i < 16; ++i) {
            ASSERT_EQ(Target().GetWorld2View().m[i], expected.m[i]) << "step " << step << ", element " << i;
        }
    }
    // The script can end on either level, and a pop at base would remove a level this test didn't
    // push.
    if (Stack().GetIndex() != base) Stack().PopViewport();
    mDisplay->SetOrientation(original);
}

// SetCameraMatrices leaves GL and the matrices as SetWorld2Cam then
// SetCam2View do: one random script run both ways, from the same state, with
// factors from small pools, lone setters, texture matrix loads (which leave
// GL in another matrix mode), forgotten GL state, display turns and texture
// levels between the sets.
TEST_F(RenderTarget, CameraMatricesIssueWhatTheTwoSettersIssue) {
    const dtl::CRefPtr<gal::CTextureBase> texture = LevelTexture();
    // The pools have their own generator and are filled once, so both runs choose from identical
    // matrices.
    std::mt19937 pools(311);
    GMat3x4<float> worlds[3];
    GMat4x4<float> cameras[3];
    FactorPools(pools, worlds, cameras);
    // For unit 0's texture matrix; a load that reaches GL moves the matrix mode.
    float textureMatrix[16];
    for (int i = 0; i < 16; ++i) textureMatrix[i] = float(i % 7) + 0.25f;
    const sal::IDisplay::EOrientation original = mDisplay->GetOrientation();
    const uint32_t base = Stack().GetIndex();
    // Runs the script once and hands back its GL calls and the product after each paired set. A
    // fatal check inside leaves just this lambda, before calls is assigned; the size checks after
    // the two runs then fail too.
    const auto run = [&](bool combined, Calls& calls, std::vector<GMat4x4<float>>& views) {
        // Both runs must start alike. The orientation comes first because SetCam2View multiplies
        // it in on the screen.
        mDisplay->SetOrientation(original);
        Target().SetWorld2Cam(GMat3x4<float>::Identity());
        Target().SetCam2View(GMat4x4<float>::Identity());
        // Forgetting comes after the setters, which would otherwise leave remembered GL state
        // behind, and clearing comes last so that set-up calls stay out of the comparison.
        gal::GLES::GLState().Forget();
        Recorder().Clear();
        // Seeded anew in each run, so both follow the same sequence of steps.
        std::mt19937 random(4077);
        for (int step = 0; step < 3000; ++step) {
            const uint32_t op = uint32_t(random() % 12);
            if (op < 5) {
                // Both factors are drawn before the branch, so each way consumes the same random
                // numbers and the scripts stay in step.
                const GMat3x4<float>& world = worlds[random() % 3];
                const GMat4x4<float>& camera = cameras[random() % 3];
                if (combined) {
                    Target().SetCameraMatrices(world, camera);
                } else {
                    Target().SetWorld2Cam(world);
                    Target().SetCam2View(camera);
                }
                views.push_back(Target().GetWorld2View());
            } else if (op == 5) {
                Target().SetWorld2Cam(worlds[random() % 3]);
            } else if (op == 6) {
                Target().SetCam2View(cameras[random() % 3]);
            } else if (op == 7) {
                gal::GLES::GLState().LoadMatrix(gal::GLES::ES_TEXTURE, 0, textureMatrix);
            } else if (op == 8) {
                // Changes the matrix mode without a load, so a following camera set can't assume
                // that GL is still in the mode it used last.
                gal::GLES::GLState().MatrixMode(gal::GLES::ES_TEXTURE);
            } else if (op == 9) {
                // After this, a set with unchanged factors can't rely on GL still holding the
                // earlier matrices; both ways have to agree on what they send again.
                gal::GLES::GLState().Forget();
            } else if (op == 10) {
                mDisplay->SetOrientation(kTurns[random() % 2]);
            } else {
                ASSERT_TRUE(ToggleTextureLevel(base, texture.Get()));
            }
        }
        // The second run has to begin on the same level as the first.
        if (Stack().GetIndex() != base) Stack().PopViewport();
        // Copied out now, since the next run clears the recorder.
        calls = Recorder().Calls();
    };
    Calls plainCalls, combinedCalls;
    std::vector<GMat4x4<float>> plainViews, combinedViews;
    run(false, plainCalls, plainViews);
    run(true, combinedCalls, combinedViews);
    mDisplay->SetOrientation(original);
    // Two empty lists would compare equal; this makes sure there is something to compare.
    ASSERT_GT(plainCalls.size(), 100u) << "the script loads matrices";
    // Equal sizes are required before the loop, which indexes both lists by the length of one.
    ASSERT_EQ(combinedCalls.size(), plainCalls.size()) << "as many GL calls as the two setters make";
    for (size_t i = 0; i < plainCalls.size(); ++i) {
        ASSERT_EQ(combinedCalls[i], plainCalls[i]) << "GL call " << i;
    }
    ASSERT_EQ(combinedViews.size(), plainViews.size());
    for (size_t i = 0; i < plainViews.size(); ++i) {
        // Bytes are compared rather than values, so a zero of the other sign counts as a
        // difference.
        ASSERT_EQ(std::memcmp(combinedViews[i].m, plainViews[i].m, sizeof plainViews[i].m), 0)
            << "world-to-view after set " << i;
    }
}

// The screen's cam-to-view product is kept while the input and the display's
// orientation stay the same: inputs from a small pool (one differing from
// another only in the sign of a zero), screen and texture levels and display
// turns at random; after every set the matrix is the plain product.
TEST_F(RenderTarget, KeptOrientedCamToViewFollowsInputAndTurns) {
    const dtl::CRefPtr<gal::CTextureBase> texture = LevelTexture();
    std::mt19937 random(2712);
    std::uniform_real_distribution<float> element(-4.0f, 4.0f);
    GMat4x4<float> cameras[4] = {GMat4x4<float>::Identity(), {}, {}, {}};
    for (int i = 1; i < 3; ++i) {
        for (float& v : cameras[i].m) v = element(random);
    }
    // The copy is made first and element 5 is then set in both, leaving matrices 1 and 3 equal by
    // value but different in one sign bit. A kept product chosen by comparing values could be
    // returned for the wrong one of the two.
    cameras[3] = cameras[1];
    cameras[3].m[5] = 0.0f;
    cameras[1].m[5] = -0.0f;
    const sal::IDisplay::EOrientation original = mDisplay->GetOrientation();
    const uint32_t base = Stack().GetIndex();
    for (int step = 0; step < 2000; ++step) {
        const uint32_t op = uint32_t(random() % 8);
        if (op == 0) {
            mDisplay->SetOrientation(kTurns[random() % 2]);
            // A turn or a level change doesn't rewrite the stored matrix, so there is nothing to
            // compare until the next set.
            continue;
        }
        if (op == 1) {
            ASSERT_TRUE(ToggleTextureLevel(base, texture.Get()));
            continue;
        }
        const GMat4x4<float>& input = cameras[random() % 4];
        Target().SetCam2View(input);
        GMat4x4<float> orientation;
        // Read again at each check, because the display may have turned since the last set.
        for (int i = 0; i < 16; ++i) orientation.m[i] = mDisplay->GetOrientationMatrix()[i];
        // At base the stack is on the screen and the orientation is multiplied from the left; one
        // level up the texture takes the input as it is.
        const GMat4x4<float> expected = Stack().GetIndex() == base ? orientation * input : input;
        ASSERT_EQ(std::memcmp(Target().GetCam2View().m, expected.m, sizeof expected.m), 0)
            << "step " << step << ": the plain product of the current orientation and input";
    }
    if (Stack().GetIndex() != base) Stack().PopViewport();
    mDisplay->SetOrientation(original);
}

TEST_F(RenderTarget, OrientationAppliesOnScreenOnly) {
    mDisplay->SetOrientation(sal::IDisplay::ORIENTATION_PORTRAIT);
    const float* orientation = mDisplay->GetOrientationMatrix();
    // If the orientation were the identity, the screen check below would pass even when the target
    // never applied it.
    ASSERT_NE(orientation[0], 1.0f) << "a portrait picture on a landscape display is turned";
    // With the identity as input the stored matrix is the orientation itself, so the elements can
    // be compared directly.
    Target().SetCam2View(GMat4x4<float>::Identity());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Target().GetCam2View().m[i], orientation[i]) << "screen: D, element " << i;
    dtl::CRefPtr<gal::CTextureBase> texture(
        Manager().GetTarget(16, 16, "R8G8B8A8", gal::FILTER_LINEAR, gal::FILTER_LINEAR, gal::WRAP_CLAMP, gal::WRAP_CLAMP));
    ASSERT_TRUE(Stack().PushViewport());
    Stack().SetColorTarget(texture.Get());
    Target().SetCam2View(GMat4x4<float>::Identity());
    EXPECT_EQ(Target().GetCam2View(), GMat4x4<float>::Identity()) << "a texture target is not turned";
    Stack().PopViewport();
}

TEST_F(RenderTarget, FailedBeginBlockLeavesTheStack) {
    const galPass opaque = Manager().AddPass("Opaque");
    ASSERT_TRUE(Target().BeginBlock(opaque));
    // Called while the Opaque block is still open, so a rejected pass must neither replace the
    // current pass nor close that block.
    EXPECT_FALSE(Target().BeginBlock(galPass("Unknown", -1)));
    EXPECT_EQ(Target().GetCurrentPass().mIndex, opaque.mIndex) << "an unregistered pass changes nothing";
    Target().EndBlock();
    // Taken after EndBlock, with no block open; both failures below must return to this level.
    const uint32_t level = Stack().GetIndex();
    EXPECT_FALSE(Target().BeginBlock(galPass("Unknown", -1)));
    EXPECT_EQ(Stack().GetIndex(), level);

    vdltest::gl::TInjection incomplete;
    // The GL table now reports an incomplete framebuffer, so a registered pass gets as far as
    // binding its targets and fails there, later than the unknown pass did.
    incomplete.framebufferStatus = sal::GLES_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_OES;
    Recorder().Start(&vdltest::gl::InjectingTable(nullptr, incomplete));
    dtl::CRefPtr<gal::CTextureBase> texture(
        Manager().GetTarget(16, 16, "R8G8B8A8", gal::FILTER_LINEAR, gal::FILTER_LINEAR, gal::WRAP_CLAMP, gal::WRAP_CLAMP));
    // A colour texture makes the block need a framebuffer; the injected status then decides the
    // outcome.
    Stack().SetColorTarget(texture.Get());
    EXPECT_FALSE(Target().BeginBlock(opaque)) << "the targets cannot be bound";
    EXPECT_EQ(Stack().GetIndex(), level) << "the pushed level was popped again";
    EXPECT_EQ(Target().GetCurrentPass().mIndex, -1) << "no pass is current after a failed block";
    Recorder().Start(nullptr);
    // The level would otherwise go on referring to a texture that belongs to this test.
    Stack().SetColorTarget(nullptr);
}

TEST_F(RenderTarget, DebugModesPastTheCountAreEmpty) {
    Manager().AddDebugMode("Wire");
    EXPECT_EQ(Target().GetDebugModeCount(), 1u);
    // The mode was added as Wire and is compared with the hash of wire, so the case of the name
    // makes no difference.
    EXPECT_EQ(Target().GetDebugMode(0), krt::HashString<krt::CHStrMgrNS>("wire"));
    // Index 1 equals the count and is the first one past the end; it gives an empty string instead
    // of an error.
    EXPECT_TRUE(Target().GetDebugMode(1).IsEmpty());
}

TEST_F(RenderTarget, BlitMakesItsQuadOnceAndKeepsTheLevel) {
    const galPass pass = Manager().AddPass("Blit");
    gal::CShaderInstance instance;
    const uint32_t level = Stack().GetIndex();
    // An unregistered pass is not a failure of the blit: it returns true without drawing. The
    // clear flag is set here too, yet has no effect because there is no texture.
    EXPECT_TRUE(Target().Blit(instance, galPass("Unregistered", -1), nullptr, true, GMat3x4<float>::Identity()));
    EXPECT_EQ(Target().GetBlitGeometry(), nullptr) << "nothing drawn, nothing made";
    EXPECT_EQ(Stack().GetIndex(), level);
    EXPECT_EQ(Recorder().CountOf("Clear("), 0u) << "no clear without a target texture";
    dtl::CRefPtr<gal::CTextureBase> texture(
        Manager().GetTarget(32, 32, "R8G8B8A8", gal::FILTER_LINEAR, gal::FILTER_LINEAR, gal::WRAP_CLAMP, gal::WRAP_CLAMP));
    EXPECT_TRUE(Target().Blit(instance, pass, texture.Get(), true, GMat3x4<float>::Identity()));
    const gal::CGeometry* quad = Target().GetBlitGeometry();
    ASSERT_NE(quad, nullptr);
    // The bits add up to 99, and the exact comparison also rules out any further semantic.
    EXPECT_EQ(quad->GetSemanticMask(), 1u | 2u | 32u | 64u) << "indices, positions, colours and texture coordinates";
    EXPECT_EQ(quad->GetInfo()->mVertexCount, 4u);
    // 17664 is 16384 for colour plus 1024 for stencil plus 256 for depth, cleared in a single
    // call.
    EXPECT_EQ(Recorder().CallsOf("Clear("), Calls{"Clear(17664)"}) << "colour, depth and stencil into the texture";
    EXPECT_TRUE(Target().Blit(instance, pass, texture.Get(), false, GMat3x4<float>::Identity()));
    // The same address shows that the quad was kept rather than rebuilt with equal contents.
    EXPECT_EQ(Target().GetBlitGeometry(), quad) << "the second blit reuses the quad";
    EXPECT_EQ(Stack().GetIndex(), level);
    // Three blits were called, but the one with the unregistered pass drew nothing and didn't
    // count.
    EXPECT_EQ(instance.mUpdateCount, 2u) << "each blit updates the instance";
}

TEST_F(RenderTarget, BlitOnAFullStackDrawsNothingOverTheTopLevel) {
    const galPass pass = Manager().AddPass("Blit");
    gal::CShaderInstance instance;
    // Pushes until the stack refuses, which works for any level count.
    while (Stack().PushViewport()) {
    }
    const uint32_t top = Stack().GetIndex();
    // Levels are numbered from zero, so the last one is the count less one.
    ASSERT_EQ(top, gal::CViewportStackBase::kLevelCount - 1);
    dtl::CRefPtr<gal::CTextureBase> texture(
        Manager().GetTarget(32, 32, "R8G8B8A8", gal::FILTER_LINEAR, gal::FILTER_LINEAR, gal::WRAP_CLAMP, gal::WRAP_CLAMP));
    // Drawing into a texture needs a level of its own. None is free, so the blit must give up
    // before it sets a target, clears or updates the instance, as the checks below confirm one by
    // one.
    EXPECT_FALSE(Target().Blit(instance, pass, texture.Get(), true, GMat3x4<float>::Identity()));
    // A pop without a successful push would leave the index at top - 1.
    EXPECT_EQ(Stack().GetIndex(), top) << "the level below is not popped";
    EXPECT_EQ(Stack().Current().mColorTarget.Get(), nullptr) << "the top level keeps its target";
    EXPECT_EQ(Recorder().CountOf("Clear("), 0u);
    EXPECT_EQ(instance.mUpdateCount, 0u);
}

TEST_F(RenderTarget, EndContextLeavesNoGlobalPointingIntoTheOldTarget) {
    ASSERT_TRUE(mAPI->EndContext());
    EXPECT_EQ(mAPI->GetMainTarget(), nullptr);
    // The manager and its global table outlive the target, so a pointer left there would refer to
    // destroyed matrices.
    EXPECT_EQ(Global("Cam2View"), nullptr) << "the destroyed target's matrices are unpublished";
    EXPECT_EQ(Global("World2View"), nullptr);
    ASSERT_TRUE(mAPI->InitContext());
    ASSERT_NE(mAPI->GetMainTarget(), nullptr);
    EXPECT_EQ(Global("Cam2View"), &Target().GetCam2View()) << "the new target publishes its own";
    EXPECT_TRUE(mAPI->InitContext()) << "with a target, InitContext does nothing";
}

// A plain test without the fixture, because here the render API is meant to come up without a
// manager or target.
TEST(RenderAPIConstruction, NoMatchingModeLeavesEverythingNull) {
    galtest::CLoggingDisplay display(480, 320);
    // Gives the 480 x 320 display a first mode of 1024 x 768, which doesn't fit it.
    display.mModes[0] = {1024, 768, sal::IDisplay::PIXEL_FORMAT_DEVICE};
    vdltest::gl::CTableLayer layer(nullptr, &vdltest::gl::NullTable());
    // Installed before the API is constructed, so that construction already runs on the null
    // table.
    sal::gAEGLLayer = &layer;
    {
        gal::CRenderAPI api(&display);
        EXPECT_EQ(api.GetDisplay(), nullptr);
        EXPECT_EQ(api.GetRenderManager(), nullptr);
        EXPECT_EQ(api.GetMainTarget(), nullptr);
    }
    // Cleared after the inner scope has destroyed the API and before the local layer goes away, so
    // the global pointer never refers to a dead object.
    sal::gAEGLLayer = nullptr;
}

TEST_F(RenderTarget, RenderAPIHintsAndValidate) {
    EXPECT_TRUE(krt::stat_get<bool>(krt::Stats_FindOrCreate<bool>("gal_Hints", "StateSort")));
    EXPECT_TRUE(krt::stat_get<bool>(krt::Stats_FindOrCreate<bool>("gal_Hints", "EnableBatches")));
    EXPECT_FALSE(krt::stat_get<bool>(krt::Stats_FindOrCreate<bool>("gal_Hints", "DelaySwap")));
    EXPECT_EQ(krt::stat_get<int>(krt::Stats_FindOrCreate<int>("gal_Hints", "DrawCall")), -1);
    int width = 0, height = 0;
    EXPECT_TRUE(mAPI->Validate(width, height));
    EXPECT_EQ(width, 480);
    // Only the width differs from the size accepted above, so the two outputs can be told apart.
    mDisplay->Resize(500, 320);
    EXPECT_FALSE(mAPI->Validate(width, height));
    // On failure the outputs mark what changed: -1 for the width, which went from 480 to 500, and
    // the valid 320 for the height.
    EXPECT_EQ(width, -1) << "the changed dimension";
    EXPECT_EQ(height, 320) << "the unchanged one";
    EXPECT_FALSE(Target().BeginRender()) << "the screen level cannot be validated";
    mDisplay->Resize(480, 320);
}
