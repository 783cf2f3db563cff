// The OpenGL ES viewport stack as exact call sequences on the null GL table.
#include "gal/OpenGL_ES/CViewportStack.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "GalTestSupport.h"
#include "gal/CTexture.h"
#include "vdltest/NotifyCapture.h"

using namespace vdl;
using Calls = std::vector<std::string>;

namespace {

// The tests compare calls that the recorder keeps as text, either as whole sequences or as counts.
// An expected size of 480 x 320 that no test sets itself is the display, the target of a level
// with neither a colour nor a depth texture.
class ViewportStack : public galtest::NullGalTest {
protected:
    gal::CViewportStackBase& Stack() { return *Target().GetViewportStack(); }
    // The base interface has no need of frame buffer names, so tests that check them go through
    // this cast. It is unchecked and relies on the fixture having created the GLES stack.
    gal::GLES::CViewportStack& GLStack() { return static_cast<gal::GLES::CViewportStack&>(Stack()); }
    gal::CTextureBase* Texture(uint32_t width, uint32_t height) {
        gal::CTextureBase* texture =
            Manager().GetTarget(width, height, "R8G8B8A8", gal::FILTER_LINEAR, gal::FILTER_LINEAR, gal::WRAP_CLAMP,
                                gal::WRAP_CLAMP);
        // Making the texture may itself record calls. Clearing here lets a test index the recorded
        // calls from the first one the stack makes, but it also drops whatever was recorded
        // earlier, so textures are made before the operations under test.
        Recorder().Clear();
        return texture;
    }
    static std::string ViewportCalls(int x, int y, int w, int h) {
        const std::string box = std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " +
                                std::to_string(h);
        return "Viewport(" + box + ")|Enable(3089)|Scissor(" + box + ")|DepthRangef(0, 1)";
    }
    static Calls Split(const std::string& joined) {
        Calls calls;
        size_t start = 0;
        for (size_t bar; (bar = joined.find('|', start)) != std::string::npos; start = bar + 1) {
            calls.push_back(joined.substr(start, bar - start));
        }
        calls.push_back(joined.substr(start));
        return calls;
    }
};

}  // namespace

TEST_F(ViewportStack, ResetStackSizesLevelZeroWithoutAnyCall) {
    Stack().ResetStack(960, 640);
    int x, y;
    unsigned width, height;
    float depthMin, depthMax;
    // The values are read back through the out parameters, since with no call recorded the stored
    // level is the only evidence that the reset took place.
    Stack().GetViewport(x, y, width, height, depthMin, depthMax);
    EXPECT_EQ(Stack().GetIndex(), 0u);
    EXPECT_TRUE(Stack().IsValid());
    EXPECT_EQ(width, 960u);
    EXPECT_EQ(height, 640u);
    EXPECT_EQ(depthMax, 1.0f);
    EXPECT_TRUE(Recorder().Calls().empty()) << "nothing is applied to GL";
}

// Both levels share the same targets, so the pop has nothing to rebind and the expected list holds
// no frame buffer call. SetViewport reaches GL at once, without a Validate.
TEST_F(ViewportStack, PushSetViewportPopRestoresWithoutRebinding) {
    ASSERT_TRUE(Stack().IsValid()) << "the video mode made the stack valid";
    ASSERT_TRUE(Stack().PushViewport());
    EXPECT_TRUE(Recorder().Calls().empty()) << "a push applies nothing";
    Stack().SetViewport(10, 20, 100, 50, 0.0f, 1.0f);
    ASSERT_TRUE(Stack().PopViewport());
    EXPECT_EQ(Recorder().Calls(), (std::vector<std::string>{"Viewport(10, 250, 100, 50)", "Enable(3089)",
                                                             "Scissor(10, 250, 100, 50)", "Viewport(0, 0, 480, 320)", "Scissor(0, 0, 480, 320)"}))
        << "(10, 20, 100, 50) on 480 x 320 goes to GL at y = 320 - 20 - 50; the pop applies the saved viewport "
           "(the scissor test and the depth range are already as it wants)";
}

// Three textures of two sizes pass through one level. The first bind is checked call by call, the
// later two through totals.
TEST_F(ViewportStack, ColourTargetsShareOneDepthBufferPerSize) {
    gal::CTextureBase* first = Texture(64, 64);
    gal::CTextureBase* second = Texture(64, 64);
    gal::CTextureBase* small = Texture(32, 16);
    ASSERT_TRUE(Stack().PushViewport());
    Stack().SetColorTarget(first);
    EXPECT_FALSE(Stack().IsValid()) << "a new target makes the stack not valid";
    // Setting a target only marks the stack; the GL binding happens in Validate. That is why the
    // frame buffer name is read after this line and not before it.
    ASSERT_TRUE(Stack().Validate());
    const std::string fbo = std::to_string(GLStack().GetFramebuffer());
    const std::string name = std::to_string(first->mGLName);
    const Calls firstBind = Recorder().Calls();
    // Guards the indexed reads below, the highest of which is firstBind[8]. Entries 4 and 6 are
    // left unchecked.
    ASSERT_GE(firstBind.size(), 9u);
    EXPECT_EQ(firstBind[0], "GenFramebuffersOES(1, ptr)");
    EXPECT_EQ(firstBind[1], "BindFramebufferOES(36160, " + fbo + ")");
    EXPECT_EQ(firstBind[2], "FramebufferTexture2DOES(36160, 36064, 3553, " + name + ", 0)");
    EXPECT_EQ(firstBind[3], "GenRenderbuffersOES(1, ptr)");
    EXPECT_EQ(firstBind[5], "RenderbufferStorageOES(36161, 33189, 64, 64)") << "a 16-bit depth buffer of the colour size";
    EXPECT_EQ(firstBind[7], "CheckFramebufferStatusOES(36160)");
    EXPECT_EQ(firstBind[8], "Viewport(0, 0, 64, 64)") << "the whole texture";
    // The same size as the first texture, so the existing 64 x 64 depth buffer serves again. The
    // 32 x 16 texture after it finds none of its size, which brings the total to two.
    Stack().SetColorTarget(second);
    ASSERT_TRUE(Stack().Validate());
    Stack().SetColorTarget(small);
    ASSERT_TRUE(Stack().Validate());
    EXPECT_EQ(Recorder().CountOf("GenRenderbuffersOES"), 2u) << "64 x 64 made one depth buffer, 32 x 16 a second";
    EXPECT_EQ(Recorder().CountOf("GenFramebuffersOES"), 1u) << "one frame buffer object for every texture";
    EXPECT_EQ(Recorder().CountOf("BindFramebufferOES"), 1u) << "it stays bound between texture levels";
    EXPECT_EQ(GLStack().GetDepthBufferCount(), 2u);
}

// With only a depth texture set, the colour attachment must be cleared explicitly: the frame
// buffer object is shared between textures and could still carry the colour of an earlier level.
// The depth texture takes the place of a renderbuffer, so none is generated.
TEST_F(ViewportStack, DepthOnlyLevelDetachesTheColour) {
    gal::CTextureBase* depth = Texture(128, 128);
    ASSERT_TRUE(Stack().PushViewport());
    Stack().SetDepthTarget(depth);
    ASSERT_TRUE(Stack().Validate());
    const std::string name = std::to_string(depth->mGLName);
    EXPECT_EQ(Recorder().CountOf("FramebufferTexture2DOES(36160, 36064, 3553, 0, 0)"), 1u) << "colour name 0";
    EXPECT_EQ(Recorder().CountOf("FramebufferTexture2DOES(36160, 36096, 3553, " + name + ", 0)"), 1u);
    EXPECT_EQ(Recorder().CountOf("GenRenderbuffersOES"), 0u);
}

// Level 0 has no textures and level 1 has one, so the pop changes the target and must go back to
// the display. The pop does this itself, without a Validate from the caller.
TEST_F(ViewportStack, ReturnToTheScreenRebindsTheDisplayOnce) {
    gal::CTextureBase* texture = Texture(64, 64);
    ASSERT_TRUE(Stack().PushViewport());
    Stack().SetColorTarget(texture);
    ASSERT_TRUE(Stack().Validate());
    ASSERT_TRUE(Stack().PopViewport());
    EXPECT_EQ(Recorder().CountOf("display.SetDefaultFBO"), 1u);
    int x, y;
    unsigned width, height;
    float depthMin, depthMax;
    Stack().GetViewport(x, y, width, height, depthMin, depthMax);
    EXPECT_EQ(width, 480u) << "the pop leaves the whole restored target";
    // Forces another validation while the display is already bound. The count staying at 1 shows
    // that the stack remembers what is bound and does not trust the valid flag alone.
    Stack().Invalidate();
    ASSERT_TRUE(Stack().Validate());
    EXPECT_EQ(Recorder().CountOf("display.SetDefaultFBO"), 1u) << "a second screen level binds nothing";
}

TEST_F(ViewportStack, PushAtTheTopAndPopAtTheBottomAreRefused) {
    // Captures the notifications of the two refused calls. Each refusal reports once, so the count
    // goes from 1 after the push to 2 after the pop.
    vdltest::NotifyCapture notes;
    // Starts at 1 because level 0 is in use from the beginning: 15 pushes fill the 16 levels and
    // leave the index at 15.
    for (uint32_t i = 1; i < gal::CViewportStackBase::kLevelCount; ++i) ASSERT_TRUE(Stack().PushViewport()) << i;
    EXPECT_EQ(Stack().GetIndex(), 15u);
    EXPECT_FALSE(Stack().PushViewport()) << "level 15 is the last";
    EXPECT_EQ(Stack().GetIndex(), 15u);
    EXPECT_EQ(notes.Count(), 1u);
    while (Stack().GetIndex() > 0) ASSERT_TRUE(Stack().PopViewport());
    EXPECT_FALSE(Stack().PopViewport()) << "level 0 is the base";
    EXPECT_EQ(Stack().GetIndex(), 0u) << "the index does not wrap";
    EXPECT_EQ(notes.Count(), 2u);
}

TEST_F(ViewportStack, IncompleteFramebufferIsNotBound) {
    vdltest::gl::TInjection incomplete;
    incomplete.framebufferStatus = sal::GLES_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_OES;
    // The table that reports the incomplete status has to be in place before Validate, which is
    // where the status is queried.
    Recorder().Start(&vdltest::gl::InjectingTable(nullptr, incomplete));
    gal::CTextureBase* texture = Texture(64, 64);
    ASSERT_TRUE(Stack().PushViewport());
    Stack().SetColorTarget(texture);
    EXPECT_FALSE(Stack().Validate()) << "an incomplete frame buffer is a failed binding";
    EXPECT_FALSE(Stack().IsValid());
    EXPECT_EQ(Recorder().CountOf("Viewport"), 0u) << "no viewport for an unbound target";
}

// Follows one texture's count through the levels. The local pointer, level 0 and, after the push,
// level 1 each hold a reference; clearing level 1 and resetting the local pointer leaves the one
// of level 0.
TEST_F(ViewportStack, LevelsHoldTheirOwnReferences) {
    dtl::CRefPtr<gal::CTexture> texture(Manager().CreateTexture("own", gal::TReloadFn(), dtl::any(), false));
    ASSERT_TRUE(texture);
    // A plain pointer that adds no reference, so the count can still be read after the local
    // holder lets go. It must not be used after ResetStack, which frees the texture.
    gal::CTexture* raw = texture.Get();
    Stack().SetColorTarget(raw);
    ASSERT_TRUE(Stack().PushViewport());
    Stack().SetColorTarget(nullptr);
    texture.Reset();
    EXPECT_EQ(raw->GetRefCount(), 1u) << "level 0 keeps the texture alive after the push copied it";
    // Taken just before the reset, so the difference of one can come from this texture alone.
    const uint32_t live = Manager().GetTexturePool().GetLiveCount();
    Stack().ResetStack(480, 320);
    EXPECT_EQ(Manager().GetTexturePool().GetLiveCount(), live - 1) << "the last holder released it";
}

// Random pushes, pops, viewports, targets and validations against a plain
// model of the levels: every level's values and targets, the index, the
// validity and each texture's reference count (one per level holding it).
TEST_F(ViewportStack, RandomOperationsMatchAModelOfTheLevels) {
    using TLevel = gal::CViewportStackBase::TLevel;
    // Textures are held as plain pointers here. Counted references in the model would add to the
    // very counts the test compares.
    struct TModel {
        int x, y;
        uint32_t width, height;
        float depthMin, depthMax;
        const gal::CTextureBase* color;
        const gal::CTextureBase* depth;
        uint32_t targetWidth, targetHeight;
    };
    // Slot 0 is null, so a random pick can also clear a target. Two of the textures have the same
    // size, which shows that a change of texture invalidates the stack even when the size stays
    // the same.
    const gal::CTextureBase* textures[] = {nullptr, Texture(64, 64), Texture(32, 16), Texture(64, 64)};
    uint32_t baseCounts[4] = {};
    // References that exist before any level holds the textures. The later check adds the level
    // slots on top of this baseline.
    for (int t = 1; t < 4; ++t) baseCounts[t] = textures[t]->GetRefCount();
    TModel model[gal::CViewportStackBase::kLevelCount] = {};
    // Copies all levels and not just the base, because levels above the index keep their old
    // values and are compared too.
    for (uint32_t i = 0; i < gal::CViewportStackBase::kLevelCount; ++i) {
        const TLevel& start = Stack().GetLevel(i);
        model[i] = TModel{start.mX, start.mY, start.mWidth, start.mHeight, start.mDepthMin, start.mDepthMax,
                          start.mColorTarget.Get(), start.mDepthTarget.Get(), start.mTargetWidth,
                          start.mTargetHeight};
    }
    uint32_t index = Stack().GetIndex();
    bool valid = Stack().IsValid();
    ASSERT_EQ(index, 0u);
    // Binding a level sizes it to its colour, else its depth texture, else the
    // display, and gives it the whole target.
    auto rebind = [&](TModel& level) {
        // Colour wins over depth: with a 32 x 16 colour and a 64 x 64 depth texture the level
        // becomes 32 x 16.
        const gal::CTextureBase* sized = level.color != nullptr ? level.color : level.depth;
        level.targetWidth = sized != nullptr ? sized->GetWidth() : 480u;
        level.targetHeight = sized != nullptr ? sized->GetHeight() : 320u;
        // Replaces the viewport and depth range along with the size, so a viewport set while the
        // stack was invalid is lost at the next binding.
        level = TModel{0, 0, level.targetWidth, level.targetHeight, 0.0f, 1.0f, level.color, level.depth,
                       level.targetWidth, level.targetHeight};
        valid = true;
    };
    vdltest::NotifyCapture notes;
    // A fixed seed repeats the same walk on each run, so a reported step number can be reached
    // again.
    std::mt19937 random(7u);
    for (uint32_t step = 0; step < 4000; ++step) {
        const uint32_t op = random() % 6;
        const gal::CTextureBase* texture = textures[random() % 4];
        if (op == 0) {
            const bool pushed = Stack().PushViewport();
            ASSERT_EQ(pushed, index + 1 < gal::CViewportStackBase::kLevelCount) << "step " << step;
            if (pushed) {
                // The copy includes both targets, which adds a reference for each texture held.
                // Validity is not touched: the new level has the same targets as the one bound.
                model[index + 1] = model[index];
                ++index;
            }
        } else if (op == 1) {
            const bool popped = Stack().PopViewport();
            if (index == 0) {
                ASSERT_FALSE(popped) << "step " << step;
                continue;
            }
            ASSERT_TRUE(popped) << "step " << step;
            // The popped level takes the targets of the one below first.
            if (model[index].color != model[index - 1].color || model[index].depth != model[index - 1].depth) {
                // Stays set from earlier steps as well: a level whose target was changed and not
                // yet validated also makes the pop rebind.
                valid = false;
            }
            model[index].color = model[index - 1].color;
            model[index].depth = model[index - 1].depth;
            --index;
            // A rebinding pop gives the restored level its whole target, so a viewport saved there
            // survives only if the stack was valid and both levels had equal targets.
            if (!valid) rebind(model[index]);
        } else if (op == 2) {
            const int x = int(random() % 50), y = int(random() % 50);
            const uint32_t width = 1u + random() % 100, height = 1u + random() % 100;
            // Sizes run from 1 to 100 and may exceed a 32 x 16 target; the level is expected to
            // store them unclamped. Validity does not change.
            Stack().SetViewport(x, y, width, height, 0.0f, 0.5f);
            TModel& level = model[index];
            level.x = x;
            level.y = y;
            level.width = width;
            level.height = height;
            level.depthMin = 0.0f;
            level.depthMax = 0.5f;
        } else if (op == 3 || op == 4) {
            const gal::CTextureBase*& held = op == 3 ? model[index].color : model[index].depth;
            if (op == 3) {
                Stack().SetColorTarget(texture);
            } else {
                Stack().SetDepthTarget(texture);
            }
            // Compared before the slot is overwritten. Setting the texture already held keeps the
            // stack valid, while going from A to B and back to A leaves it invalid until the next
            // binding.
            if (held != texture) valid = false;
            held = texture;
        } else {
            ASSERT_TRUE(Stack().Validate()) << "step " << step;
            // Validating a stack that is already valid must leave the level alone, including a
            // viewport set by hand.
            if (!valid) rebind(model[index]);
        }
        ASSERT_EQ(Stack().GetIndex(), index) << "step " << step;
        ASSERT_EQ(Stack().IsValid(), valid) << "step " << step;
        uint32_t holders[4] = {};
        for (uint32_t i = 0; i < gal::CViewportStackBase::kLevelCount; ++i) {
            const TLevel& level = Stack().GetLevel(i);
            const TModel& expected = model[i];
            ASSERT_TRUE(level.mX == expected.x && level.mY == expected.y && level.mWidth == expected.width &&
                        level.mHeight == expected.height && level.mDepthMin == expected.depthMin &&
                        level.mDepthMax == expected.depthMax && level.mTargetWidth == expected.targetWidth &&
                        level.mTargetHeight == expected.targetHeight)
                << "step " << step << ": level " << i << " holds other values than the model";
            ASSERT_EQ(level.mColorTarget.Get(), expected.color) << "step " << step << ": level " << i;
            ASSERT_EQ(level.mDepthTarget.Get(), expected.depth) << "step " << step << ": level " << i;
            for (int t = 1; t < 4; ++t) {
                // The two comparisons add up to 0, 1 or 2: a texture used as both colour and depth
                // of one level holds two references.
                holders[t] += (expected.color == textures[t]) + (expected.depth == textures[t]);
            }
        }
        for (int t = 1; t < 4; ++t) {
            ASSERT_EQ(textures[t]->GetRefCount(), baseCounts[t] + holders[t])
                << "step " << step << ": texture " << t << " holds one reference per level slot holding it";
        }
    }
    EXPECT_GT(notes.Count(), 0u) << "the walk met the stack's top and bottom";
    Stack().ResetStack(480, 320);
}
