// Sprites and sprite batches over the null GL table: the vertex data a
// sprite writes (corners, texture coordinates, colours, clipping, shader
// parameters) and the exact draw calls a batch makes on the recording target.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "GfxLibraryFixture.h"
#include "HeapCount.h"
#include "RecordingTarget.h"
#include "gal/CGeometry.h"
#include "gal/CShaderInstance.h"
#include "gal/CViewportStackBase.h"
#include "gfx/CAPI.h"
#include "gfx/gfxGuiSpriteBatchObj.h"
#include "krt/stats/Stats.h"
#include "sal/display/ReferenceResolution.h"
#include "vdltest/NotifyCapture.h"

using namespace vdl;
using TName = krt::HashString<krt::CHStrMgrNS>;
using TVertex = gfx::CGuiSprite::TVertex;
using Lines = std::vector<std::string>;

namespace {

// Builds a GUI, two render targets used as textures, one sprite batch and a recording target, so
// each test starts from an empty batch. Tests take sprite handles from mBatch, set them, and then
// check the four vertices each sprite owns in the batch's shared vertex array, or add the sprites
// to the draw list and compare the log lines that Draw returns. Teardown drops the handles before
// the base fixture goes down.
class SpriteBatch : public gfxtest::GfxLibrary {
protected:
    void SetUp() override {
        gfxtest::GfxLibrary::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so without this check
        // the code would go on to use a renderer that may not exist.
        if (HasFatalFailure()) return;
        mAPI = gfxAPI::Create(mRender.get(), &mResManager);
        ASSERT_FALSE(mAPI.IsEmpty());
        mGui = gfxGui(mAPI.Get()->GetGui());
        gal::CRenderManager* manager = mRender->GetRenderManager();
        // Powers of two keep the texture coordinates exact in a float: 64 / 256 is 0.25, so the
        // tests can compare them with EXPECT_EQ.
        mSheet = manager->GetTarget(256, 128, "R8G8B8A8", gal::FILTER_NEAREST, gal::FILTER_NEAREST, gal::WRAP_CLAMP,
                                    gal::WRAP_CLAMP);
        mOther = manager->GetTarget(64, 64, "R8G8B8A8", gal::FILTER_NEAREST, gal::FILTER_NEAREST, gal::WRAP_CLAMP,
                                    gal::WRAP_CLAMP);
        ASSERT_TRUE(mSheet != nullptr && mOther != nullptr);
        mBatch = mGui.CreateSpriteBatchObj("sprites");
        ASSERT_FALSE(mBatch.IsEmpty());
        mRecording.reset(vdltest::CRecordingTarget::Create(mRender.get()));
        ASSERT_TRUE(mRecording);
    }
    // GoogleTest runs this even when SetUp stopped early, hence the null checks on the two
    // targets. The batch is let go before the targets its sprites draw from, and the GUI and API
    // handles go last, before the base class tears down.
    void TearDown() override {
        mRecording.reset();
        mBatch = gfxGuiSpriteBatchObj();
        if (mSheet != nullptr) mRender->GetRenderManager()->ReleaseTarget(mSheet);
        if (mOther != nullptr) mRender->GetRenderManager()->ReleaseTarget(mOther);
        mGui = gfxGui();
        mAPI = gfxAPI();
        // The flag is static and outlives the fixture; a test that turns it on would otherwise
        // change the projection of the tests after it.
        sal::ReferenceResolution::mEnabled = false;
        gfxtest::GfxLibrary::TearDown();
    }
    // The pointer leads into the batch's vertex vector, which may move when CreateSprite makes a
    // new sprite. Fetch it again after each creation and don't keep it. Four vertices from here
    // belong to the sprite.
    const TVertex* Vertices(const gfxGuiSprite& sprite) const {
        return mBatch.Get()->GetVertices().data() + sprite.Get()->GetFirstVertex();
    }
    // Suits only the parameters held as bool; the blend mode is an unsigned int and is read
    // directly from GetParams.
    bool Param(const gfxGuiSprite& sprite, int index) const {
        return sprite.Get()->GetParams().GetValue<bool>(static_cast<uint32_t>(index));
    }
    // Reads a running total, so callers take one value before the work and one after it and
    // compare the difference.
    int Stat(const char* name) { return krt::stat_get<int>(krt::Stats_FindOrCreate<int>("gfx_Draw", name)); }
    // The render calls of the batch, commits named by the instance's sprites.
    Lines Draw() {
        // Lines left by an earlier render would otherwise come first in the result and break the
        // exact comparison.
        mRecording->mLog.clear();
        // This has to be an EXPECT, since an ASSERT can't be used in a function that returns a
        // value.
        EXPECT_TRUE(mBatch.Get()->Render(mRecording.get()));
        return mRecording->mLog;
    }

    gfxAPI mAPI;
    gfxGui mGui;
    // Plain pointers that own nothing by themselves: both are handed back through ReleaseTarget in
    // TearDown, and null means SetUp never got that far.
    gal::CTextureBase* mSheet = nullptr;
    gal::CTextureBase* mOther = nullptr;
    gfxGuiSpriteBatchObj mBatch;
    std::unique_ptr<vdltest::CRecordingTarget> mRecording;
};

// Serves for positions and for texture coordinates alike.
struct TCorner {
    float x, y;
};

// The expected corners run in vertex order: for an unturned, unflipped sprite that is top left,
// top right, bottom right, bottom left. A tolerance of 0 demands exact equality.
void ExpectCorners(const TVertex* v, const TCorner (&expected)[4], float tolerance, const std::string& what) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(v[i].mPosition.x, expected[i].x, tolerance) << what << ": vertex " << i << " x";
        EXPECT_NEAR(v[i].mPosition.y, expected[i].y, tolerance) << what << ": vertex " << i << " y";
        EXPECT_EQ(v[i].mPosition.z, 0.0f) << what;
    }
}

// EXPECT_FLOAT_EQ allows a few units in the last place, which values such as 0.2 and 0.1 need
// because a float can't hold them exactly.
void ExpectUVs(const TVertex* v, const TCorner (&expected)[4], const std::string& what) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].mUV.x, expected[i].x) << what << ": vertex " << i << " u";
        EXPECT_FLOAT_EQ(v[i].mUV.y, expected[i].y) << what << ": vertex " << i << " v";
    }
}

TEST_F(SpriteBatch, DescriptionForms) {
    const galTexture sheet(mSheet);
    const gfxGuiSpriteDesc whole(sheet);
    EXPECT_EQ(whole.mWidth, 256.0f);
    EXPECT_EQ(whole.mHeight, 128.0f);
    EXPECT_EQ(whole.mU1, 1.0f);
    EXPECT_EQ(whole.mV1, 1.0f);
    // Texels become fractions of the 256 by 128 sheet: u runs from 64 / 256 = 0.25 to (64 + 32) /
    // 256 = 0.375, and v from 32 / 128 = 0.25 to (32 + 16) / 128 = 0.375.
    const gfxGuiSpriteDesc cell(sheet, 64, 32, 32, 16);
    EXPECT_EQ(cell.mU0, 0.25f);
    EXPECT_EQ(cell.mV0, 0.25f);
    EXPECT_EQ(cell.mU1, 0.375f);
    EXPECT_EQ(cell.mV1, 0.375f);
    EXPECT_EQ(cell.mWidth, 32.0f);
    EXPECT_EQ(cell.mHeight, 16.0f);
    const gfxGuiSpriteDesc pivoted(sheet, 64, 32, 32, 16, 16, 8);
    EXPECT_EQ(pivoted.mPivotX, 16.0f);
    EXPECT_NE(pivoted, cell) << "the pivot is compared";
    EXPECT_EQ(gfxGuiSpriteDesc(sheet, 64, 32, 32, 16), cell);
    EXPECT_NE(gfxGuiSpriteDesc(galTexture(mOther), 64, 32, 32, 16), cell) << "another texture";
    // The inner parentheses are needed: without them C++ would read the line as the declaration of
    // a function named empty.
    const gfxGuiSpriteDesc empty((galTexture()));
    EXPECT_EQ(empty.mWidth, 0.0f);
    EXPECT_FALSE(mBatch.CreateSprite().Init(empty)) << "a description without a texture is refused";
}

// One row per case: a setup on a fresh sprite and a check of what it wrote.
struct TSpriteCase {
    const char* name;
    // Returns whether the sprite accepted its settings. Rows that end with a setter return true
    // themselves, because only the Init result is tested.
    std::function<bool(gfxGuiSprite&, const gfxGuiSpriteDesc&)> setup;
    // Receives the sprite's four vertices as they stand right after the setup.
    std::function<void(const TVertex*, const gfxGuiSprite&)> check;
};

TEST_F(SpriteBatch, SpriteCases) {
    const galTexture sheet(mSheet);
    // The pivot (16, 8) is the middle of the 32 by 16 cell, so the sprite's position is its
    // centre.
    const gfxGuiSpriteDesc cell(sheet, 0, 0, 32, 16, 16, 8);
    // This form stretches the whole texture over 100 by 100 units, which makes one unit 0.01 in u
    // and v when the size is 1.
    const gfxGuiSpriteDesc whole(sheet, 100, 100);
    const GVec4<float> white(1, 1, 1, 1);
    const float pi = 3.14159265358979f;
    const auto fastPath = [this](const gfxGuiSprite& s) { return Param(s, gfx::CGuiSprite::mFastPath_c); };
    // In the flip rows the first flag swaps v and the second swaps u. With the first set, the top
    // left vertex goes from (0, 0) to (0, 1), while the corner positions are not part of the
    // check.
    const std::vector<TSpriteCase> cases = {
        {"scaled corners",
         [&](gfxGuiSprite& s, const gfxGuiSpriteDesc&) { return s.Init({100, 50}, cell, 0.0f, white, {2, 2}); },
         [](const TVertex* v, const gfxGuiSprite&) {
             // The pivot offset is scaled along with the cell: 16 x 2 = 32 gives x from 100 - 32 =
             // 68 to 132, and 8 x 2 = 16 gives y from 50 - 16 = 34 to 66.
             ExpectCorners(v, {{68, 34}, {132, 34}, {132, 66}, {68, 66}}, 0.0f, "scaled");
         }},
        {"quarter turn",
         [&](gfxGuiSprite& s, const gfxGuiSpriteDesc&) { return s.Init({100, 50}, cell, pi / 2, white, {2, 2}); },
         [](const TVertex* v, const gfxGuiSprite&) {
             // A corner offset (x, y) turns into (-y, x). The first one, (-32, -16), becomes (16,
             // -32) and lands at (116, 18). The tolerance is there because the float cosine of pi
             // / 2 is not exactly zero.
             ExpectCorners(v, {{116, 18}, {116, 82}, {84, 82}, {84, 18}}, 1e-4f, "rotated about the position");
         }},
        {"fixed-point form",
         [&](gfxGuiSprite& s, const gfxGuiSpriteDesc&) {
             using F = gfxGuiSprite::TFix;
             using C = gfxGuiSprite::TFixColor;
             // Positions and sizes carry 15 fractional bits, so a raw 100 << 15 is 100.0. Colours
             // carry 7, so a raw 128 is 1.0. The corners must then equal those of the float form
             // exactly.
             return s.Init(GVec2<F>(F::FromRaw(100 << 15), F::FromRaw(50 << 15)), cell, 0.0f,
                           GVec4<C>(C::FromRaw(128), C::FromRaw(64), C::FromRaw(0), C::FromRaw(128)),
                           GVec2<F>(F::FromRaw(2 << 15), F::FromRaw(2 << 15)));
         },
         [](const TVertex* v, const gfxGuiSprite&) {
             ExpectCorners(v, {{68, 34}, {132, 34}, {132, 66}, {68, 66}}, 0.0f, "fixed point");
             EXPECT_EQ(v[0].mColor[0], 255) << "128 is 1.0";
             // 0.5 x 255 is 127.5, and the fraction is dropped rather than rounded up.
             EXPECT_EQ(v[0].mColor[1], 127) << "64 is 0.5";
         }},
        {"flip first",
         [](gfxGuiSprite& s, const gfxGuiSpriteDesc& d) { s.Init(d); s.SetFlippingFlags(true, false); return true; },
         [](const TVertex* v, const gfxGuiSprite&) { ExpectUVs(v, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, "vertical"); }},
        {"flip second",
         [](gfxGuiSprite& s, const gfxGuiSpriteDesc& d) { s.Init(d); s.SetFlippingFlags(false, true); return true; },
         [](const TVertex* v, const gfxGuiSprite&) { ExpectUVs(v, {{1, 0}, {0, 0}, {0, 1}, {1, 1}}, "horizontal"); }},
        {"flip both",
         [](gfxGuiSprite& s, const gfxGuiSpriteDesc& d) { s.Init(d); s.SetFlippingFlags(true, true); return true; },
         [](const TVertex* v, const gfxGuiSprite&) { ExpectUVs(v, {{1, 1}, {0, 1}, {0, 0}, {1, 0}}, "both"); }},
        {"init clears flips",
         [](gfxGuiSprite& s, const gfxGuiSpriteDesc& d) { s.Init(d); s.SetFlippingFlags(true, true); return s.Init(d); },
         [](const TVertex* v, const gfxGuiSprite&) { ExpectUVs(v, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, "unflipped"); }},
        {"colour bytes",
         [](gfxGuiSprite& s, const gfxGuiSpriteDesc& d) { s.Init(d); s.SetColor({1, 0.5f, 0, 1}); return true; },
         [](const TVertex* v, const gfxGuiSprite&) {
             for (int i = 0; i < 4; ++i) {
                 EXPECT_EQ(std::vector<int>(v[i].mColor, v[i].mColor + 4), (std::vector<int>{255, 127, 0, 255}))
                     << "x 255 truncated, vertex " << i;
             }
         }},
        {"colour clamped",
         [](gfxGuiSprite& s, const gfxGuiSpriteDesc& d) {
             s.Init(d);
             // One channel for each way out of range: above one, below zero, not a number, and far
             // above one. NaN compares false with both bounds, so it needs a case of its own, and
             // it has to end as 0.
             s.SetColor({1.5f, -0.5f, std::numeric_limits<float>::quiet_NaN(), 300.0f});
             return true;
         },
         [](const TVertex* v, const gfxGuiSprite&) {
             EXPECT_EQ(std::vector<int>(v[3].mColor, v[3].mColor + 4), (std::vector<int>{255, 0, 0, 255}))
                 << "1.5 must not wrap to 127, nor -0.5 to 129";
         }},
        {"clipped at the left",
         [&](gfxGuiSprite& s, const gfxGuiSpriteDesc&) {
             // This overload takes a clip rectangle as x0, y0, x1, y1 in the place of the angle.
             // The sprite spans x from -50 to 50, so its left half is cut.
             return s.Init({-50, 0}, whole, GVec4<float>(0, 0, 480, 320), white, {1, 1});
         },
         [](const TVertex* v, const gfxGuiSprite&) {
             ExpectCorners(v, {{0, 0}, {50, 0}, {50, 100}, {0, 100}}, 0.0f, "cut to 50 x 100");
             // Cutting 50 of 100 units from the left moves u0 to 0.5, so the remaining picture
             // keeps its scale instead of being squeezed into the smaller quad.
             ExpectUVs(v, {{0.5f, 0}, {1, 0}, {1, 1}, {0.5f, 1}}, "right half of the picture");
         }},
        {"clipped at the right and bottom, scaled",
         [&](gfxGuiSprite& s, const gfxGuiSpriteDesc&) {
             // At size 2 the sprite covers 200 by 200 units, but only 480 - 440 = 40 by 320 - 300
             // = 20 of them lie inside the clip.
             return s.Init({440, 300}, whole, GVec4<float>(0, 0, 480, 320), white, {2, 2});
         },
         [](const TVertex* v, const gfxGuiSprite&) {
             ExpectCorners(v, {{440, 300}, {480, 300}, {480, 320}, {440, 320}}, 1e-4f, "cut to the clip");
             // The visible part is divided by the size before it becomes a texture coordinate: 40
             // / 2 = 20 of 100 gives u1 = 0.2, and 20 / 2 = 10 of 100 gives v1 = 0.1.
             ExpectUVs(v, {{0, 0}, {0.2f, 0}, {0.2f, 0.1f}, {0, 0.1f}}, "20 x 10 picture pixels kept");
         }},
        {"fast path",
         [](gfxGuiSprite& s, const gfxGuiSpriteDesc& d) { return s.Init(d); },
         [&](const TVertex*, const gfxGuiSprite& s) { EXPECT_TRUE(fastPath(s)) << "size 1 and angle 0"; }},
        {"no fast path when scaled",
         [](gfxGuiSprite& s, const gfxGuiSpriteDesc& d) { s.Init(d); s.SetSize(1.0f, 2.0f); return true; },
         [&](const TVertex*, const gfxGuiSprite& s) { EXPECT_FALSE(fastPath(s)); }},
        {"no fast path when turned",
         [](gfxGuiSprite& s, const gfxGuiSpriteDesc& d) { s.Init(d); s.SetAngle(0.25f); return true; },
         [&](const TVertex*, const gfxGuiSprite& s) { EXPECT_FALSE(fastPath(s)); }},
    };
    for (const TSpriteCase& c : cases) {
        // Adds the row's name to each failure reported in this round, since the line number is the
        // same for all rows.
        SCOPED_TRACE(c.name);
        // The handle is dropped at the end of the round, so the next row can receive the same
        // sprite with its old settings. That is why each setup begins with an Init.
        gfxGuiSprite sprite = mBatch.CreateSprite();
        ASSERT_FALSE(sprite.IsEmpty());
        // Rows that take the description argument get a 1 by 1 sprite showing the whole texture,
        // whose coordinates are plain zeros and ones.
        ASSERT_TRUE(c.setup(sprite, gfxGuiSpriteDesc(sheet, 1, 1)));
        c.check(Vertices(sprite), sprite);
    }
}

// A sprite keeps the cosine and sine of its last angle: one turned through a
// random walk of angles (repeats, signed zeros, NaN among them) writes, each
// time, the corners of a fresh sprite at that angle.
TEST_F(SpriteBatch, ReusedSpriteTurnsLikeAFreshOne) {
    const gfxGuiSpriteDesc cell(galTexture(mSheet), 0, 0, 32, 16, 16, 8);
    const GVec4<float> white(1, 1, 1, 1);
    // A fixed seed repeats the same walk on each run, so a failing step number can be looked up
    // again.
    std::mt19937 random(17);
    std::uniform_real_distribution<float> turn(-7.0f, 7.0f);
    // These are the values a remembered angle can trip over: 0.0 and -0.0 compare equal but differ
    // in their bits, NaN is never equal to itself, and 1e30 lies far outside the range of the
    // ordinary turns.
    const float special[] = {0.0f, -0.0f, 1.0f, std::numeric_limits<float>::quiet_NaN(), 1.0e30f};
    std::vector<float> angles;
    for (int i = 0; i < 400; ++i) {
        const int kind = int(random() % 8);
        // Repeats an earlier angle in about one draw of eight. The check for an empty list avoids
        // a remainder by zero; a first draw of this kind falls through to an ordinary turn.
        if (kind == 0 && !angles.empty()) {
            angles.push_back(angles[random() % angles.size()]);
        } else if (kind == 1) {
            angles.push_back(special[random() % 5]);
        } else {
            angles.push_back(turn(random));
        }
    }
    gfxGuiSprite reused = mBatch.CreateSprite();
    ASSERT_FALSE(reused.IsEmpty());
    // Held, so that each fresh sprite is newly made rather than one handed back.
    std::vector<gfxGuiSprite> made;
    for (size_t i = 0; i < angles.size(); ++i) {
        // Every other step goes through Init, the rest through SetAngle.
        if (i % 2 == 0) {
            // Step 0 takes this branch, so the position, cell and size are in place before the
            // first SetAngle. The unequal sizes 1.5 and 2 would bring out an exchange of the two
            // axes.
            ASSERT_TRUE(reused.Init({100, 50}, cell, angles[i], white, {1.5f, 2}));
        } else {
            reused.SetAngle(angles[i]);
        }
        made.push_back(mBatch.CreateSprite());
        // The reference holds only until the next push_back, which may move the handles, so it is
        // taken anew in each round.
        gfxGuiSprite& fresh = made.back();
        ASSERT_FALSE(fresh.IsEmpty());
        ASSERT_TRUE(fresh.Init({100, 50}, cell, angles[i], white, {1.5f, 2}));
        // Comparing bytes lets corners that are NaN match each other, which a float comparison
        // never would. Both vertex pointers are taken here, after CreateSprite may have moved the
        // array.
        EXPECT_EQ(std::memcmp(Vertices(reused), Vertices(fresh), 4 * sizeof(TVertex)), 0)
            << "step " << i << ", angle " << angles[i] << ": the reused sprite's corners differ from a fresh one's";
    }
}

// A sprite set again with its last values writes nothing, yet one that a
// setter changed in between is written as a fresh sprite would be.
TEST_F(SpriteBatch, SetAgainAfterASetterWritesLikeAFreshOne) {
    const galTexture sheet(mSheet), other(mOther);
    const gfxGuiSpriteDesc cell(sheet, 0, 0, 32, 16, 16, 8);
    const GVec4<float> tint(1, 0.5f, 0.25f, 0.75f);
    // The one set of values used throughout this test. A repeat of it may be skipped only while
    // the sprite still holds exactly these values.
    const auto set = [&](gfxGuiSprite& s) { return s.Init({100, 50}, cell, 0.5f, tint, {1.5f, 2}); };
    // Each change disturbs something that the set lambda puts back. If a setter left the sprite
    // believing its last full set still held, the second set would be skipped and the change would
    // stay in the vertices.
    struct Case {
        const char* what;
        std::function<void(gfxGuiSprite&)> change;
    } cases[] = {
        {"flipped", [](gfxGuiSprite& s) { s.SetFlippingFlags(true, true); }},
        {"coloured", [](gfxGuiSprite& s) { s.SetColor(GVec4<float>(0, 1, 0, 1)); }},
        {"moved", [](gfxGuiSprite& s) { s.SetPosition(3.0f, 4.0f); }},
        {"resized", [](gfxGuiSprite& s) { s.SetSize(1.0f, 1.0f); }},
        {"centred", [](gfxGuiSprite& s) { s.SetCenter({0, 0}); }},
        {"turned", [](gfxGuiSprite& s) { s.SetAngle(0.0f); }},
        {"another cell", [&](gfxGuiSprite& s) { s.SetSpriteDesc(gfxGuiSpriteDesc(other, 8, 8, 16, 16)); }},
        {"set otherwise", [&](gfxGuiSprite& s) { s.Init({1, 2}, gfxGuiSpriteDesc(other), 0.0f, tint, {1, 1}); }},
    };
    std::vector<gfxGuiSprite> held;
    // The reference named sprite must survive the second push_back of its round. The space for two
    // handles per case, 16 for these 8, is taken first so that the vector never moves them.
    held.reserve(2 * (sizeof cases / sizeof cases[0]));
    for (const Case& c : cases) {
        held.push_back(mBatch.CreateSprite());
        gfxGuiSprite& sprite = held.back();
        ASSERT_TRUE(set(sprite)) << c.what;
        c.change(sprite);
        // The set under test: the arguments equal those of the first call, yet the sprite no
        // longer matches them.
        ASSERT_TRUE(set(sprite)) << c.what;
        held.push_back(mBatch.CreateSprite());
        gfxGuiSprite& fresh = held.back();
        ASSERT_TRUE(set(fresh)) << c.what;
        EXPECT_EQ(std::memcmp(Vertices(sprite), Vertices(fresh), 4 * sizeof(TVertex)), 0)
            << c.what << ": set again, the sprite's vertices differ from a fresh one's";
    }

    // Poisoned vertices stay: the same values again write none of them.
    gfxGuiSprite& sprite = held.front();
    // Writing through the raw array goes around the sprite, so what the sprite remembers of its
    // settings stays as it was while the vertices differ.
    TVertex* raw = mBatch.Get()->VertexData() + sprite.Get()->GetFirstVertex();
    // Position, texture coordinate and colour are each spoiled on a different vertex, so a rewrite
    // of any one of the three kinds shows up.
    raw[0].mPosition.x = -7.0f;
    raw[1].mUV.x = -7.0f;
    raw[2].mColor[0] = 7;
    ASSERT_TRUE(set(sprite));
    EXPECT_EQ(raw[0].mPosition.x, -7.0f);
    EXPECT_EQ(raw[1].mUV.x, -7.0f);
    EXPECT_EQ(raw[2].mColor[0], 7);
}

// AddSprite draws as the handle's CreateSprite, Init, SetUntextured and Add
// would; a refused description adds nothing and leaves the sprite free.
TEST_F(SpriteBatch, AddSpriteDrawsAsTheHandleSteps) {
    const gfxGuiSpriteDesc cell(galTexture(mSheet), 0, 0, 32, 16, 16, 8);
    const GVec4<float> tint(1, 0.5f, 0.25f, 0.75f);
    for (const bool untextured : {false, true}) {
        // Empties the draw list from the previous round, so that the list holds just the two
        // sprites compared here.
        mBatch.Clear();
        // The last two flags are untextured and filter, matching SetUntextured and the second
        // argument of Add in the steps below.
        ASSERT_TRUE(mBatch.AddSprite({100, 50}, cell, 0.5f, tint, {1.5f, 2}, untextured, true));
        gfxGuiSprite handle = mBatch.CreateSprite();
        ASSERT_TRUE(handle.Init({100, 50}, cell, 0.5f, tint, {1.5f, 2}));
        if (untextured) handle.SetUntextured(true);
        mBatch.Add(handle, true);
        const auto& drawn = mBatch.Get()->GetDrawList();
        ASSERT_EQ(drawn.size(), 2u);
        // The draw list keeps the order of adding, so the first entry is the sprite AddSprite made
        // and the second is the handle's.
        const gfx::CGuiSprite* added = drawn[0].Get();
        EXPECT_EQ(std::memcmp(mBatch.Get()->GetVertices().data() + added->GetFirstVertex(), Vertices(handle),
                              4 * sizeof(TVertex)),
                  0)
            << "untextured " << untextured;
        EXPECT_EQ(added->GetInstance(), handle.Get()->GetInstance()) << "one look, one instance";
        EXPECT_EQ(added->IsUntextured(), untextured);
        EXPECT_TRUE(added->GetParams().GetValue<bool>(static_cast<uint32_t>(gfx::CGuiSprite::mFilter_c)));
    }

    mBatch.Clear();
    // The temporary handle ends with this statement and frees the sprite again. Only its address
    // is kept, to be compared below and not to be used.
    gfx::CGuiSprite* next = mBatch.CreateSprite().Get();
    // The sprite is taken before the description is found to have no texture, so the refusal has
    // to give it back as well as leave the draw list alone.
    EXPECT_FALSE(mBatch.AddSprite({0, 0}, gfxGuiSpriteDesc(), 0.0f, tint, {1, 1}, false, false))
        << "a description without a texture";
    EXPECT_EQ(mBatch.Get()->GetDrawCount(), 0u);
    EXPECT_EQ(mBatch.CreateSprite().Get(), next) << "the refused sprite is free again";
    EXPECT_FALSE(gfxGuiSpriteBatchObj().AddSprite({0, 0}, cell, 0.0f, tint, {1, 1}, false, false)) << "no batch";
}

TEST_F(SpriteBatch, RefusedClipsAndSameValuesWriteNothing) {
    const galTexture sheet(mSheet);
    const gfxGuiSpriteDesc whole(sheet, 100, 100);
    const GVec4<float> white(1, 1, 1, 1), clip(0, 0, 480, 320);
    gfxGuiSprite sprite = mBatch.CreateSprite();
    ASSERT_TRUE(sprite.Init({10, 10}, whole, 0.0f, white, {1, 1}));
    // A copy of the four vertices, not a pointer, since the comparison needs the state before the
    // refused calls.
    const std::vector<TVertex> before(Vertices(sprite), Vertices(sprite) + 4);
    const auto unchanged = [&](const char* what) {
        EXPECT_EQ(std::memcmp(before.data(), Vertices(sprite), 4 * sizeof(TVertex)), 0) << what;
    };
    EXPECT_FALSE(sprite.Init({481, 0}, whole, clip, white, {1, 1})) << "wholly right of x1";
    // The sprite is 100 high, so at y = -101 its lower edge is at -1, above the clip's top at 0.
    EXPECT_FALSE(sprite.Init({0, -101}, whole, clip, white, {1, 1})) << "wholly above y0";
    // The left edge lies exactly on x1 = 480 and leaves a width of zero. Touching the border
    // counts as outside.
    EXPECT_FALSE(sprite.Init({480, 0}, whole, clip, white, {1, 1})) << "cut to nothing";
    unchanged("a refused clip keeps the previous settings");

    // Poison the corners: a setter given the current value must not rewrite them.
    TVertex* raw = mBatch.Get()->VertexData() + sprite.Get()->GetFirstVertex();
    // A value the settings here would not produce; if it survives, the vertex was not written.
    raw[0].mPosition.x = -7.0f;
    sprite.SetPosition(10, 10);
    sprite.SetSize(1.0f);
    sprite.SetAngle(0.0f);
    // The description was given no pivot, so (0, 0) is already the current centre.
    sprite.SetCenter({0, 0});
    EXPECT_EQ(raw[0].mPosition.x, -7.0f) << "unchanged values write no vertex";
    // A real change must still get through: with the centre at (0, 0) and no turn, the first
    // corner is the position itself, and 11 replaces the spoiled value.
    sprite.SetPosition(11, 10);
    EXPECT_EQ(raw[0].mPosition.x, 11.0f);
}

TEST_F(SpriteBatch, TenLikeSpritesDrawInOneCall) {
    const gfxGuiSpriteDesc desc(galTexture(mSheet), 8, 8);
    std::vector<gfxGuiSprite> sprites;
    for (int i = 0; i < 10; ++i) {
        sprites.push_back(mBatch.CreateSprite());
        ASSERT_TRUE(sprites.back().Init(desc));
        // The position goes into the vertices and not into the shader parameters, so moving the
        // sprites apart does not split the run.
        sprites.back().SetPosition(float(10 * i), 0.0f);
        mBatch.Add(sprites.back(), false);
    }
    const int batches = Stat("SpriteBatches"), polys = Stat("SpriteBatchPolyCount"), objs = Stat("SpriteBatchObjs");
    // The name has to be given before Draw, because the log line is written with it during the
    // render.
    mRecording->NameInstance(sprites[0].Get()->GetInstance(), "sheet");
    // The two numbers are the first triangle and the one past the last: ten sprites of two
    // triangles each make 0 to 20 in a single commit.
    EXPECT_EQ(Draw(), (Lines{"BeginBlock DiffuseOpaque 0 ok", "PushViewport", "CommitRange sheet 0 20", "EndBlock",
                             "PopViewport"}));
    EXPECT_EQ(Stat("SpriteBatches") - batches, 1);
    EXPECT_EQ(Stat("SpriteBatchPolyCount") - polys, 20);
    EXPECT_EQ(Stat("SpriteBatchObjs") - objs, 1);
    const std::vector<uint16_t>& indices = mBatch.Get()->GetIndices();
    ASSERT_EQ(indices.size(), 60u);
    // Each sprite adds six indices, the pattern 2 1 0, 0 3 2 raised by four times its place in the
    // draw list. The second sprite therefore starts at 6 5 4, and ten sprites make 60 indices.
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 12),
              (std::vector<uint16_t>{2, 1, 0, 0, 3, 2, 6, 5, 4, 4, 7, 6}));

    mBatch.Clear();
    mRecording->mLog.clear();
    const int after = Stat("SpriteBatches");
    // With nothing to draw the render still reports success, but it opens no block and leaves the
    // statistics alone.
    EXPECT_TRUE(mBatch.Get()->Render(mRecording.get()));
    EXPECT_TRUE(mRecording->mLog.empty()) << "an empty draw list draws nothing";
    EXPECT_EQ(Stat("SpriteBatches"), after);
}

TEST_F(SpriteBatch, FullViewportStackKeepsTheCallersLevel) {
    gfxGuiSprite sprite = mBatch.CreateSprite();
    ASSERT_TRUE(sprite.Init(gfxGuiSpriteDesc(galTexture(mSheet))));
    mBatch.Add(sprite, false);
    gal::CViewportStackBase& stack = *mRecording->GetViewportStack();
    // The block takes the last level; the batch's own push is refused.
    while (stack.PushViewport()) {
    }
    // Frees exactly one level of the filled stack. With none free the block would have no level to
    // take, and with two the batch's push would succeed.
    ASSERT_TRUE(stack.PopViewport());
    const uint32_t top = stack.GetIndex();
    mRecording->NameInstance(sprite.Get()->GetInstance(), "sheet");
    // The attempted push is logged, but no PopViewport may follow it: a pop here would remove a
    // level that belongs to the caller.
    EXPECT_EQ(Draw(), (Lines{"BeginBlock DiffuseOpaque 0 ok", "PushViewport", "CommitRange sheet 0 2", "EndBlock"}))
        << "a refused push is not popped";
    EXPECT_EQ(stack.GetIndex(), top);
}

// An untextured sprite draws with the shader's untextured variation for its
// blend mode, in a run of its own; a Set draws it textured again.
TEST_F(SpriteBatch, AnUntexturedSpriteHasItsOwnVariationUntilSetAgain) {
    const gal::CShaderInstance* textured = nullptr;
    gfxGuiSprite a = mBatch.CreateSprite(), flat = mBatch.CreateSprite();
    ASSERT_TRUE(a.Init(gfxGuiSpriteDesc(galTexture(mSheet))));
    ASSERT_TRUE(flat.Init(gfxGuiSpriteDesc(galTexture(mSheet))));
    flat.SetUntextured(true);
    // The mode is set before the sprites are added, since their instances already carry it after
    // Add, before anything is rendered.
    mBatch.SetMode(gfxGuiSpriteBatchObj::eBlendAlpha, false);
    mBatch.Add(a, false);
    mBatch.Add(flat, false);
    // Read only after Add, because the blend mode is among the parameters that choose the
    // instance.
    textured = a.Get()->GetInstance();
    ASSERT_NE(textured, nullptr);
    ASSERT_NE(flat.Get()->GetInstance(), nullptr);
    // DiffuseOpaque, the batch's pass, is pass 0 (its block below).
    EXPECT_EQ(textured->mPassVariation[0], 1) << "blend alpha, textured";
    EXPECT_EQ(flat.Get()->GetInstance()->mPassVariation[0], 4) << "blend alpha, untextured";
    mRecording->NameInstance(textured, "T");
    mRecording->NameInstance(flat.Get()->GetInstance(), "U");
    // The sprites share a texture and a blend mode, yet the different instances break the run. The
    // second range, 2 to 4, goes on where the first ended.
    EXPECT_EQ(Draw(), (Lines{"BeginBlock DiffuseOpaque 0 ok", "PushViewport", "CommitRange T 0 2", "CommitRange U 2 4",
                             "EndBlock", "PopViewport"}));
    // Init clears the untextured setting but not the blend mode, otherwise the two sprites could
    // not end up with the same instance.
    ASSERT_TRUE(flat.Init(gfxGuiSpriteDesc(galTexture(mSheet))));
    EXPECT_EQ(flat.Get()->GetInstance(), textured) << "set again, it shares the textured sprite's instance";
}

TEST_F(SpriteBatch, RunsSplitByInstanceInDrawOrder) {
    gfxGuiSprite a = mBatch.CreateSprite(), b = mBatch.CreateSprite(), a2 = mBatch.CreateSprite();
    ASSERT_TRUE(a.Init(gfxGuiSpriteDesc(galTexture(mSheet))));
    ASSERT_TRUE(b.Init(gfxGuiSpriteDesc(galTexture(mOther))));
    // Another cell of the same texture changes only the vertices, so the instance can still be
    // shared.
    ASSERT_TRUE(a2.Init(gfxGuiSpriteDesc(galTexture(mSheet), 0, 0, 16, 16)));
    EXPECT_EQ(a.Get()->GetInstance(), a2.Get()->GetInstance()) << "equal parameters share an instance";
    mBatch.SetMode(gfxGuiSpriteBatchObj::eBlendAlpha, false);
    mBatch.Add(a, false);
    mBatch.Add(b, false);
    mBatch.Add(a2, false);
    mRecording->NameInstance(a.Get()->GetInstance(), "A");
    mRecording->NameInstance(b.Get()->GetInstance(), "B");
    // A is committed twice because B lies between its two sprites. Joining them would change the
    // order of drawing, and with it the picture when sprites blend over each other.
    EXPECT_EQ(Draw(), (Lines{"BeginBlock DiffuseOpaque 0 ok", "PushViewport", "CommitRange A 0 2", "CommitRange B 2 4",
                             "CommitRange A 4 6", "EndBlock", "PopViewport"}));
    EXPECT_EQ(a.Get()->GetParams().GetValue<unsigned int>(gfx::CGuiSprite::mBlend_c), 1u);

    // A mode no variation draws is skipped but counted.
    mBatch.Clear();
    // The cast makes a value outside the modes the shader has variations for. The block is still
    // opened and closed, but no range is committed.
    mBatch.SetMode(static_cast<gfxGuiSpriteBatchObj::EBlendMode>(7), false);
    mBatch.Add(a, false);
    const int polys = Stat("SpriteBatchPolyCount");
    EXPECT_EQ(Draw(), (Lines{"BeginBlock DiffuseOpaque 0 ok", "PushViewport", "EndBlock", "PopViewport"}));
    // The statistic grows by the sprite's two triangles although none were drawn.
    EXPECT_EQ(Stat("SpriteBatchPolyCount") - polys, 2);
}

TEST_F(SpriteBatch, ClearResetsModeAndSpritesAreReused) {
    gfxGuiSprite sprite = mBatch.CreateSprite();
    ASSERT_TRUE(sprite.Init(gfxGuiSpriteDesc(galTexture(mSheet))));
    // Both settings differ from the state after Clear, so the checks below would notice if either
    // one were kept.
    mBatch.SetMode(gfxGuiSpriteBatchObj::eBlendAdditive, true);
    mBatch.Clear();
    mBatch.Add(sprite, true);
    EXPECT_EQ(sprite.Get()->GetParams().GetValue<unsigned int>(gfx::CGuiSprite::mBlend_c), 0u) << "mode 0 after Clear";
    EXPECT_FALSE(Param(sprite, gfx::CGuiSprite::mModulate_c)) << "not modulating after Clear";
    EXPECT_TRUE(Param(sprite, gfx::CGuiSprite::mFilter_c)) << "the filter comes with Add";

    // Kept only to compare identities after the handle is gone.
    gfx::CGuiSprite* object = sprite.Get();
    sprite.SetPosition(33, 44);
    // The draw list holds the sprite too, so both this Clear and the dropped handle are needed
    // before the sprite is free.
    mBatch.Clear();
    sprite = gfxGuiSprite();
    const size_t vertices = mBatch.Get()->GetVertices().size();
    gfxGuiSprite again = mBatch.CreateSprite();
    EXPECT_EQ(again.Get(), object) << "the released sprite comes back";
    // Reuse takes over the sprite's old four vertices, which keeps the array from growing when
    // sprites come and go.
    EXPECT_EQ(mBatch.Get()->GetVertices().size(), vertices) << "no vertices added";
    EXPECT_EQ(Vertices(again)[0].mPosition.x, 33.0f) << "with its old settings";

    // A sprite still in the draw list is not free although its handle is gone.
    mBatch.Add(again, false);
    again = gfxGuiSprite();
    // Handing the sprite out now would let its new owner change something that is still waiting to
    // be drawn.
    EXPECT_NE(mBatch.CreateSprite().Get(), object);
}

TEST_F(SpriteBatch, SixteenThousandThreeHundredEightyFifthSpriteIsRefused) {
    std::vector<gfxGuiSprite> sprites;
    sprites.reserve(gfx::CGuiSpriteBatchObj::kMaxSprites);
    // Handles are held for all of them, since a dropped one would be reused and the limit never
    // reached.
    for (uint32_t i = 0; i < gfx::CGuiSpriteBatchObj::kMaxSprites; ++i) {
        sprites.push_back(mBatch.CreateSprite());
        ASSERT_FALSE(sprites.back().IsEmpty()) << "sprite " << i;
    }
    // With four vertices per sprite, number 16383 starts at 4 x 16383 = 65532 and ends at 65535,
    // the largest index 16 bits can hold.
    EXPECT_EQ(sprites.back().Get()->GetFirstVertex(), 65532u);
    // Set up after the loop, so it collects only what the refused call reports.
    vdltest::NotifyCapture notes;
    EXPECT_TRUE(mBatch.CreateSprite().IsEmpty()) << "its indices would wrap";
    EXPECT_TRUE(notes.Contains("16-bit")) << "the refusal is reported";
    // The limit is on sprites made, not on calls: a released one brings its vertices along and
    // needs no new indices.
    sprites.pop_back();
    EXPECT_FALSE(mBatch.CreateSprite().IsEmpty()) << "a released sprite is still available";
}

TEST_F(SpriteBatch, SpriteHandleKeepsItsBatch) {
    gfxGuiSprite sprite = mBatch.CreateSprite();
    ASSERT_TRUE(sprite.Init(gfxGuiSpriteDesc(galTexture(mSheet))));
    mBatch.Add(sprite, false);
    gfx::CGuiSpriteBatchObj* batch = mBatch.Get();
    // Drops the test's own handle, so from here on only the sprite keeps the batch alive.
    mBatch = gfxGuiSpriteBatchObj();
    EXPECT_EQ(sprite.Get()->GetBatch(), batch);
    sprite.SetPosition(5, 5);  // writes into the batch's vertices: ASan catches a freed batch
    // With a second handle, dropping the first must not yet free anything; only the last one does.
    gfxGuiSprite copy = sprite;
    sprite = gfxGuiSprite();
    copy = gfxGuiSprite();  // the last handle: sprite back to the batch, then the batch goes
    gfxGuiSpriteBatchObj other = mGui.CreateSpriteBatchObj("other");
    gfxGuiSprite stranger = other.CreateSprite();
    gfxGuiSpriteBatchObj third = mGui.CreateSpriteBatchObj("third");
    // The sprite's first vertex counts into the array of its own batch and would point at the
    // wrong place in this one.
    third.Add(stranger, false);
    EXPECT_EQ(third.Get()->GetDrawCount(), 0u) << "a sprite of another batch is not added";
}

TEST_F(SpriteBatch, ReferenceResolutionProjection) {
    // Switched on before the render, since the projection is set up while the batch draws.
    sal::ReferenceResolution::mEnabled = true;
    sal::ReferenceResolution::mReferenceWidth = 480;
    sal::ReferenceResolution::mReferenceHeight = 320;
    gfxGuiSprite sprite = mBatch.CreateSprite();
    ASSERT_TRUE(sprite.Init(gfxGuiSpriteDesc(galTexture(mSheet))));
    mBatch.Add(sprite, false);
    GMat4x4<float> seen;
    mRecording->mOnBeginBlock = [] {};
    Draw();
    // The matrix stays on the recording target after the render, so it can be read once Draw has
    // returned.
    seen = mRecording->GetCam2View();
    // Applies the matrix to the point (x, y, 0, 1), with the translation in the last column. The
    // third column is left out because z is 0.
    const auto map = [&](float x, float y) {
        return std::pair<float, float>(seen(0, 0) * x + seen(0, 1) * y + seen(0, 3),
                                       seen(1, 0) * x + seen(1, 1) * y + seen(1, 3));
    };
    // The 480 by 320 reference area maps onto -1 to 1 with y turned over: x gives 2 x 480 / 480 -
    // 1 = 1, and y = 0 gives 1 at the top.
    EXPECT_EQ(map(480, 0), (std::pair<float, float>(1, 1))) << "top-right corner";
    EXPECT_EQ(map(0, 320), (std::pair<float, float>(-1, -1))) << "bottom-left corner";
    EXPECT_EQ(seen(3, 3), 1.0f);
    EXPECT_EQ(seen(2, 2), 1.0f);
}

TEST_F(SpriteBatch, ALayersBatchesAddTheirStatisticsOnceWithTheSameSums) {
    // Batch A draws three runs (6 triangles), batch B one run of ten sprites (20).
    gfxGuiSprite a = mBatch.CreateSprite(), b = mBatch.CreateSprite(), a2 = mBatch.CreateSprite();
    ASSERT_TRUE(a.Init(gfxGuiSpriteDesc(galTexture(mSheet))));
    ASSERT_TRUE(b.Init(gfxGuiSpriteDesc(galTexture(mOther))));
    ASSERT_TRUE(a2.Init(gfxGuiSpriteDesc(galTexture(mSheet), 0, 0, 16, 16)));
    gfxGuiSpriteBatchObj other = mGui.CreateSpriteBatchObj("other");
    ASSERT_FALSE(other.IsEmpty());
    std::vector<gfxGuiSprite> like;
    for (int i = 0; i < 10; ++i) {
        like.push_back(other.CreateSprite());
        ASSERT_TRUE(like.back().Init(gfxGuiSpriteDesc(galTexture(mSheet), 8, 8)));
    }
    gfxGuiLayer layer = mGui.CreateLayer("hud", false);
    ASSERT_TRUE(layer.AddObj(mBatch));
    ASSERT_TRUE(layer.AddObj(other));
    gal::CRenderTargetBase& target = *mRender->GetMainTarget();
    // With the GL draw calls (one a run), which a layer also adds once.
    struct Sums {
        int mObjs, mBatches, mPolys, mDraws;
    };
    // This counter belongs to another group than the one Stat looks in, so it is fetched by its
    // own key.
    const uint32_t drawCalls = krt::Stats_FindOrCreate<int>("RenderAPI", "PolyDCalls");
    auto now = [&] {
        return Sums{Stat("SpriteBatchObjs"), Stat("SpriteBatches"), Stat("SpriteBatchPolyCount"),
                    krt::stat_get<int>(drawCalls)};
    };
    auto expectGrowth = [&](const Sums& from, const Sums& by, const char* what) {
        const Sums to = now();
        EXPECT_EQ(to.mObjs - from.mObjs, by.mObjs) << what;
        EXPECT_EQ(to.mBatches - from.mBatches, by.mBatches) << what;
        EXPECT_EQ(to.mPolys - from.mPolys, by.mPolys) << what;
        EXPECT_EQ(to.mDraws - from.mDraws, by.mDraws) << what << ": draw calls";
    };
    // Fills both batches with the same sprites again and renders them through the layer. With
    // outerHold set, a hold is already open when the layer takes its own, which tests that holds
    // nest.
    auto frame = [&](bool outerHold) {
        mBatch.Clear();
        other.Clear();
        mBatch.Add(a, false);
        mBatch.Add(b, false);
        mBatch.Add(a2, false);
        for (const gfxGuiSprite& sprite : like) other.Add(sprite, false);
        EXPECT_TRUE(target.BeginRender());
        const Sums before = now();
        if (outerHold) gfx::CGuiSpriteBatchObj::HoldStats();
        EXPECT_TRUE(layer.Get()->Render());
        if (outerHold) {
            // While the outer hold is open the three batch counters stay put, and only the four
            // draw calls are in.
            expectGrowth(before, {0, 0, 0, 4}, "a nested release adds nothing; the draws are in at the layer's end");
            gfx::CGuiSpriteBatchObj::ReleaseStats();
        }
        // Two batches, 3 + 1 = 4 runs, 6 + 20 = 26 triangles and one draw call for each run.
        expectGrowth(before, {2, 4, 26, 4}, "the layer's two batches, once each");
        target.EndRender(nullptr);
    };
    // The held frame comes first, so that anything it left pending would show up as extra growth
    // in the plain frames after it.
    frame(true);
    frame(false);
    frame(false);

    EXPECT_TRUE(target.BeginRender());
    const Sums before = now();
    // The batch still holds its ten sprites from the last frame, so this render makes one run of
    // 20 triangles.
    EXPECT_TRUE(other.Get()->Render(&target));
    expectGrowth(before, {1, 1, 20, 1}, "a batch outside a layer adds at once");
    target.EndRender(nullptr);
    // The sums are already in; an unmatched release must not add them a second time.
    gfx::CGuiSpriteBatchObj::ReleaseStats();
    expectGrowth(before, {1, 1, 20, 1}, "a release without a hold adds nothing");
}

TEST_F(SpriteBatch, EmptyHandlesDoNothing) {
    gfxGuiSpriteBatchObj none;
    EXPECT_TRUE(none.CreateSprite().IsEmpty());
    none.Clear();
    // A valid sprite given to an empty batch handle; the opposite pairing, an empty sprite in a
    // real batch, follows further down.
    none.Add(mBatch.CreateSprite(), false);
    EXPECT_TRUE(static_cast<gfxGuiObj>(none).IsEmpty());
    gfxGuiSprite empty;
    EXPECT_FALSE(empty.Init(gfxGuiSpriteDesc(galTexture(mSheet))));
    empty.SetPosition(1, 2);
    EXPECT_EQ(empty.GetCenter().x, 0.0f);
    mBatch.Add(empty, false);
    EXPECT_EQ(mBatch.Get()->GetDrawCount(), 0u);
    EXPECT_TRUE(gfxGui().CreateSpriteBatchObj("x").IsEmpty());
    gfxGuiLayer layer = mGui.CreateLayer("hud", false);
    EXPECT_TRUE(layer.AddObj(mBatch)) << "a batch goes into a layer";
}

}  // namespace

TEST_F(SpriteBatch, SteadyFramesAllocateNothing) {
    const gfxGuiSpriteDesc cell(galTexture(mSheet), 64, 32, 32, 16);
    std::vector<gfxGuiSprite> sprites;
    for (int i = 0; i < 64; ++i) {
        sprites.push_back(mBatch.CreateSprite());
        // Different positions and angles from the start mean that the frames below run over turned
        // sprites too, not only the unturned one at index 0.
        ASSERT_TRUE(sprites.back().Init(GVec2<float>(float(i), float(2 * i)), cell, 0.1f * float(i),
                                        GVec4<float>(1, 1, 1, 1), GVec2<float>(1, 1)));
    }
    // The main target is used here because the recording target stores a string for each call and
    // would itself allocate.
    gal::CRenderTargetBase& target = *mRender->GetMainTarget();
    auto frame = [&](int n) {
        mBatch.Clear();
        for (size_t i = 0; i < sprites.size(); ++i) {
            // The position depends on the frame number, so it is new each time; a repeated one
            // would be skipped and the vertex writing left out of the measurement.
            if (i % 2 == 0) sprites[i].SetPosition(float(n + int(i)), float(n));
            // The filter is a shader parameter, so turning it on for every third sprite splits the
            // frame into many runs.
            mBatch.Add(sprites[i], i % 3 == 0);
        }
        EXPECT_TRUE(target.BeginRender());
        EXPECT_TRUE(mBatch.Get()->Render(&target));
        target.EndRender(nullptr);
    };
    // The first four frames let the draw list, index array and other storage grow to their lasting
    // size before counting starts.
    for (int n = 0; n < 4; ++n) frame(n);
    const long before = gfxtest::HeapAllocations();
    for (int n = 4; n < 64; ++n) frame(n);
    EXPECT_EQ(before, gfxtest::HeapAllocations()) << "a steady sprite frame, half the sprites moved, allocates nothing";
}

namespace {

TEST_F(SpriteBatch, GeometryDescribesTheArraysAfterEveryRenderOnRandomFrames) {
    // Render points the geometry at the batch's arrays only when they moved or
    // resized: after each render that draws, the geometry must hold what
    // describing the arrays afresh gives, whatever the sprites made, added,
    // dropped or cleared before it. (An empty draw list draws nothing and
    // leaves the geometry as it was.)
    const gfxGuiSpriteDesc desc(galTexture(mSheet), 8, 8);
    std::mt19937 random(7);
    std::vector<gfxGuiSprite> sprites;
    // The semantic constant is a mask with one bit set, and the slot number is the position of
    // that bit: a mask of 8 would give slot 3.
    const uint32_t indexSlot = uint32_t(__builtin_ctz(gal::Geometry::SEM_INDICES));
    const uint32_t positionSlot = uint32_t(__builtin_ctz(gal::Geometry::SEM_POSITION));
    const uint32_t colorSlot = uint32_t(__builtin_ctz(gal::Geometry::SEM_COLOR0));
    for (int step = 0; step < 3000; ++step) {
        switch (random() % 8) {
            case 0:
            case 1:
                sprites.push_back(mBatch.CreateSprite());
                ASSERT_TRUE(sprites.back().Init(desc));
                break;
            case 2:
            case 3:
            case 4:
                // The same sprite can be picked again and stand in the draw list several times, so
                // the index array can outgrow the number of sprites.
                if (!sprites.empty()) mBatch.Add(sprites[random() % sprites.size()], random() % 2 == 0);
                break;
            case 5:
                // Clears in only about one step of 32, which gives the arrays time to grow and
                // move between two clears.
                if (random() % 4 == 0) mBatch.Clear();
                break;
            case 6:
                // Dropping a handle frees its sprite for a later CreateSprite, unless the draw
                // list still holds it.
                if (!sprites.empty()) sprites.erase(sprites.begin() + long(random() % sprites.size()));
                break;
            default: {
                const std::string at = "step " + std::to_string(step);
                mRecording->mLog.clear();
                ASSERT_TRUE(mBatch.Get()->Render(mRecording.get())) << at;
                // Leaves the switch and not the loop: the geometry may describe an older state
                // while nothing is drawn.
                if (mBatch.Get()->GetDrawCount() == 0) break;
                const gal::CGeometryInfo* info = mBatch.Get()->GetGeometry()->GetInfo();
                ASSERT_NE(info, nullptr);
                const std::vector<uint16_t>& indices = mBatch.Get()->GetIndices();
                const std::vector<TVertex>& vertices = mBatch.Get()->GetVertices();
                const char* base = reinterpret_cast<const char*>(vertices.data());
                EXPECT_EQ(info->mIndexCount, indices.size()) << at;
                EXPECT_EQ(info->mVertexCount, vertices.size()) << at;
                // Comparing addresses as well as counts catches the case where a vector moved to
                // new storage but kept its size.
                EXPECT_EQ(info->Slot(indexSlot).mBegin, indices.data()) << at;
                EXPECT_EQ(info->Slot(indexSlot).mEnd, indices.data() + indices.size()) << at;
                EXPECT_EQ(info->Slot(positionSlot).mBegin, base) << at;
                EXPECT_EQ(info->Slot(positionSlot).mEnd, base + vertices.size() * sizeof(TVertex)) << at;
                // The colour follows three floats of position and two of texture coordinates, 12 +
                // 8 = 20 bytes into each vertex.
                EXPECT_EQ(info->Slot(colorSlot).mBegin, base + 20) << at;
                // Stops at the first step that goes wrong, since later steps would mostly repeat
                // the same failure.
                if (HasFailure()) return;
            }
        }
    }
}

}  // namespace
