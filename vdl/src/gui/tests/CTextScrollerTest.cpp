// The text scroller with the fixed-metric font on Mesa: when a text becomes a
// ticker, the strip and window it gets, the states and their 30-tick pauses,
// and upper-casing of texts past a kilobyte.
#include "gui/CTextScroller.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <cctype>
#include <string>

#include "FontFixture.h"
#include "MesaTextureFixture.h"
#include "gal/CTextureBase.h"
#include "gui/CContext.h"
#include "gui/CFontManager.h"
#include "gui/CTextProvider.h"
#include "krt/mem/Mem.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/ResFile.h"
#include "sal/display/ReferenceResolution.h"

using vdl::GVec2;
using vdl::gui::CTextScroller;
using TText = vdl::krt::HashString<vdl::krt::CHStrMgrCS>;

namespace {

// Builds the chain a scroller draws through: a font resource written to disk, the font manager
// that loads it, the text provider that uses it and a context that points at the provider. The
// render API is opened in SetUp and not in the constructor because a failing ASSERT_TRUE returns
// from its function, which gtest does not support in constructors.
class TextScrollerTest : public testing::Test {
protected:
    TextScrollerTest() {
        // The process id keeps test processes that run side by side apart; tests in one process
        // reuse the path, which the destructor removes after each of them.
        mFolder = "/tmp/vdlgui-scroll-" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(mFolder);
        mResources.Init();
        mResources.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                              new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
        mFonts.SetResManager(&mResources);
        vdl::res::EditRes edit(vdl::res::Dict{});
        guitest::FixedMetricFont().Write(edit);
        vdl::res::CUnmanagedRes res;
        EXPECT_TRUE(edit.Binarize(res));
        const std::string path = mFolder + "fixed.font";
        // The font has to be on disk before AddFont is given its id; index 0 there is the one
        // SetFont selects below.
        EXPECT_TRUE(vdl::res::SaveRes(vdl::resFileId(path.c_str()), res, vdl::res::eCompressionNone, true));
        EXPECT_TRUE(mFonts.AddFont(0, vdl::resFileId(path.c_str())));
        mProvider->SetFontManager(&mFonts);
        mProvider->SetFont(0);
        mContext.mTextProvider = mProvider.get();
    }
    void SetUp() override {
        mApi = guitest::OpenMesaRenderAPI();
        ASSERT_TRUE(mApi) << "a render API over a surfaceless OpenGL ES 1.1 context from Mesa";
        mContext.mRenderAPI = mApi.get();
    }
    // gtest runs this after the test body and before the destructor, so a scroller local to a test
    // ends while the render API is still open.
    void TearDown() override { guitest::CloseMesaRenderAPI(mApi); }
    ~TextScrollerTest() override {
        // The provider holds its font until it is destroyed: before the
        // font manager and the resources end.
        mContext.mTextProvider = nullptr;
        mProvider.reset();
        mFonts.Done();
        mResources.Done();
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }

    std::string mFolder;
    vdl::res::CResManager mResources;
    vdl::gui::CFontManager mFonts;
    std::unique_ptr<vdl::gui::CTextProvider> mProvider = std::make_unique<vdl::gui::CTextProvider>();
    vdl::gui::CContext mContext;
    std::unique_ptr<vdl::gal::CRenderAPI> mApi;
};

}  // namespace

TEST_F(TextScrollerTest, OnlyTextsOfMoreThanTwoLinesBecomeTickers) {
    struct Case {
        const char* text;
        float boxWidth;
        bool scroll;
        int32_t state;
    };
    // Letters advance 6, a space 3: "aaaa bbbb" is 51 wide.
    const Case cases[] = {
        {"aaaa", 60, true, CTextScroller::eStatic},
        {"aaaa bbbb cccc", 60, true, CTextScroller::eStatic},  // two lines
        {"aaaa bbbb cccc dddd eeee", 60, true, CTextScroller::eWaitStart},
        {"aaaa bbbb cccc dddd eeee", 60, false, CTextScroller::eStatic},
    };
    // In a box of 60 two words (51) fill a line, since a third would make 51 + 3 + 24 = 78. Three
    // words take two lines and stay static; five words take three lines and become a ticker unless
    // scrolling is off.
    for (const Case& c : cases) {
        CTextScroller scroller;
        EXPECT_FLOAT_EQ(scroller.GetHeight(), 0.0f);
        scroller.SetFontParameters(GVec2<float>(c.boxWidth, 40.0f), 1, 0, 0);
        EXPECT_FLOAT_EQ(scroller.GetHeight(), 40.0f) << "before Init: the box height";
        scroller.SetScroll(c.scroll);
        scroller.Init(TText(c.text), &mContext, false);
        ASSERT_TRUE(scroller.GetTexture()) << c.text;
        EXPECT_EQ(scroller.GetState(), c.state) << c.text;
        // True for a static text and also for a ticker still waiting at its start; the next test
        // sees it turn false once the window moves.
        EXPECT_EQ(scroller.IsFinished(), true) << c.text;
        EXPECT_LE(scroller.GetWindowWidth(), c.boxWidth) << c.text;
        if (c.state == CTextScroller::eWaitStart) {
            // Five words of 24 and four spaces of 3 make about 132 on one line: more than 60 + 5
            // and within the strip of 3 x 60 = 180.
            EXPECT_GT(scroller.GetFullWidth(), c.boxWidth + 5) << "one line on a strip of three box widths";
            EXPECT_LE(scroller.GetFullWidth(), 180.0f);
            EXPECT_EQ(scroller.GetCountdown(), CTextScroller::kPauseTicks);
            EXPECT_FLOAT_EQ(scroller.GetHeight(), scroller.GetWindowHeight()) << "one line high";
        }
    }
}

TEST_F(TextScrollerTest, TickerPausesThirtyTicksAtEachEnd) {
    CTextScroller scroller;
    scroller.SetFontParameters(GVec2<float>(60.0f, 20.0f), 0, 0, 0);
    scroller.Init(TText("aaaa bbbb cccc dddd eeee"), &mContext, false);
    ASSERT_EQ(scroller.GetState(), CTextScroller::eWaitStart);
    // How far the window can move before its right edge meets the end of the text.
    const float travel = scroller.GetFullWidth() - scroller.GetWindowWidth();
    // 29 ticks leave the pause one short, so the state must hold; the single call below is the
    // 30th.
    for (int tick = 0; tick < 29; ++tick) EXPECT_FALSE(scroller.OnTick()) << "a pause redraws nothing";
    EXPECT_EQ(scroller.GetState(), CTextScroller::eWaitStart);
    scroller.OnTick();
    EXPECT_EQ(scroller.GetState(), CTextScroller::eForward) << "after 30 ticks the window moves";
    EXPECT_FALSE(scroller.IsFinished());
    int moves = 0;
    // The cap of 1000 ends the loop if the state never changes, so that a failure shows as a wrong
    // count and not as a hang.
    while (scroller.GetState() == CTextScroller::eForward && moves < 1000) {
        EXPECT_TRUE(scroller.OnTick());
        ++moves;
    }
    // With a travel of 72, moves 1 to 72 keep the window inside the text and move 73 goes beyond
    // it, which switches the state.
    EXPECT_EQ(moves, int(travel) + 1) << "one unit a tick until the end shows, and one step beyond";
    EXPECT_EQ(scroller.GetState(), CTextScroller::eWaitEnd);
    EXPECT_EQ(scroller.GetCountdown(), 30);
    // mU0 is a fraction of the texture width, so the product is the offset in texels.
    EXPECT_NEAR(scroller.GetSprite().mU0 * float(scroller.GetTexture().GetConst()->GetWidth()), travel, 1e-3)
        << "the sprite stays at the last offset inside the text";
    for (int tick = 0; tick < 30; ++tick) scroller.OnTick();
    EXPECT_EQ(scroller.GetState(), CTextScroller::eBack);
    moves = 0;
    while (scroller.GetState() == CTextScroller::eBack && moves < 1000) {
        scroller.OnTick();
        ++moves;
    }
    // The way back begins one step beyond the end: with a travel of 72, 73 moves reach offset 0
    // and the 74th passes it.
    EXPECT_EQ(moves, int(travel) + 2) << "back past the start";
    EXPECT_EQ(scroller.GetState(), CTextScroller::eWaitStart);
    EXPECT_TRUE(scroller.IsFinished());
}

TEST_F(TextScrollerTest, UpperCasesTextsLongerThanAKilobyte) {
    // Six characters a round: 500 rounds give exactly 3000, well past 1024.
    std::string text;
    while (text.size() < 3000) text += "abcde ";
    CTextScroller upper;
    upper.SetFontParameters(GVec2<float>(400.0f, 300.0f), 0, 0, 0);
    // Keeps this many-line text a static block; with scrolling on it would become a ticker.
    upper.SetScroll(false);
    std::string capital = text;
    // toupper is undefined for negative values other than EOF, which a plain char can hold, hence
    // the cast.
    for (char& c : capital) c = char(toupper(static_cast<unsigned char>(c)));
    CTextScroller reference;
    reference.SetFontParameters(GVec2<float>(400.0f, 300.0f), 0, 0, 0);
    reference.SetScroll(false);
    // The reference gets capitals and no conversion, the other scroller lower case with conversion
    // on. Their font parameters are equal, so the two textures can be compared pixel by pixel.
    reference.Init(TText(capital.c_str()), &mContext, false);
    upper.Init(TText(text.c_str()), &mContext, true);
    ASSERT_TRUE(upper.GetTexture());
    EXPECT_EQ(guitest::ReadTexture(upper.GetTexture()), guitest::ReadTexture(reference.GetTexture()))
        << "the whole text is upper-cased, past the first kilobyte too";
}
