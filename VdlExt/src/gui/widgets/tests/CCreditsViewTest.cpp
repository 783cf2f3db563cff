// The credits view from a compiled screen: numbered keys (three digits at
// least), empty lines for missing keys, picture lines, the scroll arithmetic
// of "speed", "END" and "repeat", dragging with and without "limit", and a
// language switch.
#include "VdlExt/gui/CCreditsView.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "GameWidgetFixture.h"
#include "TestPaths.h"
#include "vdltest/ContentPackage.h"

using vdl::gui::CCreditsView;

using gamewidgettest::TStr;

namespace {

// Fixture for the credits tests, with a picture of 50 by 30 for the lines that name the logo.
// Lines exist only after Update or GenerateSprites has built them, so the tests call one of these
// before they read GetLines, and use OnTick or Tick to move the scroll.
class CreditsViewTest : public gamewidgettest::GameWidgetTest {
protected:
    void SetUp() override {
        GameWidgetTest::SetUp();
        mPictures.sizes["pics/logo.tex"] = vdl::GVec2<float>(50, 30);
    }
    // An image line is listed by its text too, so "LOGO" appears in the result like an ordinary
    // line.
    std::vector<std::string> Texts(const CCreditsView& view) const {
        std::vector<std::string> texts;
        for (const auto& line : view.GetLines()) texts.push_back(line.mText);
        return texts;
    }
    // Nothing in these tests clears heard, so the counts add up over a whole test: an expected 2
    // means one more since the last 1.
    int Count(const char* action) const { return int(std::count(heard.begin(), heard.end(), action)); }
};

}  // namespace

TEST(CreditsLines, AnImageNameMatchesFollowedOnlyByBlanksOrCommands) {
    struct Case {
        const char* line;
        bool matches;
    };
    // The name is compared without regard to case, and what follows may be blanks, a command
    // introduced by the bytes C2 AC, or a stray byte such as E9. The literals are split after \xAC
    // because C and F are hex digits and would otherwise be read as part of the escape.
    const Case cases[] = {
        {"logo", true},          {"LOGO  ", true},         {"Logo\t\r", true},     {"logo\xC2\xAC" "C1", true},
        {"logo\xC2\xAC" "C", true}, {"logo \xC2\xAC" "F1 ", true}, {"logo\xE9", true}, {"logo2", false},
        {"logos", false},        {"lo", false},            {"", false},            {"logo x", false},
    };
    for (const Case& c : cases) {
        // 4 is the length of "logo", passed separately from the name.
        EXPECT_EQ(CCreditsView::LineMatchesImage(c.line, "logo", 4), c.matches) << '"' << c.line << '"';
    }
}

TEST_F(CreditsViewTest, NumberedKeysMakeLinesAndAPictureLine) {
    // Numbers are padded to three digits, as in P003, and simply grow beyond that, as in P1000.
    // P004 and P1001 are left out on purpose, to show that a missing key becomes an empty line
    // instead of being skipped or printed as a key.
    AddLanguage({{"P998", "Alice"}, {"P999", "Bob"}, {"P1000", "LOGO"}, {"P003", "three"}, {"P005", "five"}});
    Open("credits");
    auto* view = Find<CCreditsView>("numbered");
    ASSERT_NE(view, nullptr);
    view->Update();
    EXPECT_EQ(Texts(*view), (std::vector<std::string>{"Alice", "Bob", "LOGO", ""}))
        << "keys P998, P999, P1000 and P1001 (untranslated: empty)";
    const auto& lines = view->GetLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[2].mImage) << "the line naming the picture";
    // 30 for the picture plus 6 gives 36, and the next line's top moves down by the same amount.
    EXPECT_EQ(lines[2].mHeight, 36) << "the picture's height plus 6";
    EXPECT_GE(lines[3].mHeight, 10) << "an empty line is one font line high";
    // Lines must follow each other without gaps: each top is the sum of the heights before it, and
    // the final sum is the content height that the scroll limits rely on.
    int32_t top = 0;
    for (const auto& line : lines) {
        EXPECT_EQ(line.mTop, top);
        top += line.mHeight;
    }
    EXPECT_EQ(view->GetContentHeight(), top);

    // A new range takes effect when the sprites are generated again. Both ends are included, so 3
    // to 5 makes three lines.
    view->SetPropertyTReal(CCreditsView::PROP_FIRST_NUMBER, 3.0f, true);
    view->SetPropertyTReal(CCreditsView::PROP_LAST_NUMBER, 5.0f, true);
    view->GenerateSprites();
    EXPECT_EQ(Texts(*view), (std::vector<std::string>{"three", "", "five"})) << "keys P003 to P005";
}

TEST_F(CreditsViewTest, EqualNumbersMakeNoLinesAndRaiseEndOrRepeat) {
    Open("credits");
    auto* view = Find<CCreditsView>("numbered");
    ASSERT_NE(view, nullptr);
    // Equal first and last numbers mean no lines at all, not one line for P007.
    view->SetPropertyTReal(CCreditsView::PROP_FIRST_NUMBER, 7.0f, true);
    view->SetPropertyTReal(CCreditsView::PROP_LAST_NUMBER, 7.0f, true);
    view->GenerateSprites();
    EXPECT_TRUE(view->GetLines().empty());
    view->Update();
    EXPECT_EQ(Count("end"), 1) << "everything counts as passed at the first redraw";
    view->Update();
    EXPECT_EQ(Count("end"), 2) << "and at every redraw";
    // With repeat set, the same finished state moves the scroll to minus the window height of 30,
    // and "end" is no longer raised, so the count stays at 2.
    view->SetPropertyTReal(CCreditsView::PROP_REPEAT, 1.0f, true);
    Tick(3);
    view->Update();
    EXPECT_EQ(Count("end"), 2);
    EXPECT_EQ(view->GetScrollPosition(), -30) << "repeat starts again from below";
}

TEST_F(CreditsViewTest, SpeedMovesInHundredthsWithTheRemainderKept) {
    Open("credits");
    auto* view = Find<CCreditsView>("text");  // speed 0: no remainder yet
    ASSERT_NE(view, nullptr);
    struct Case {
        float speed;
        std::vector<int> steps;  // each case ends without a remainder
    };
    // Speed is added in hundredths of a unit and cut toward zero. At 150 the first tick moves 1
    // and keeps 50, the next has 200 and moves 2. At -50 the first tick moves 0, where rounding
    // down would give -1, and the second reaches -100 and moves -1. At -250 it moves -2, keeps
    // -50, then moves -3.
    const Case cases[] = {{150.0f, {1, 2, 1, 2}}, {-50.0f, {0, -1, 0, -1}}, {100.0f, {1, 1, 1}}, {0.0f, {0, 0}},
                          {-250.0f, {-2, -3}}};
    // The view is not reopened between cases, so a remainder left by one speed would shift the
    // first step of the next.
    for (const Case& c : cases) {
        view->SetPropertyTReal(CCreditsView::PROP_SPEED, c.speed, true);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const int before = view->GetScrollPosition();
            view->OnTick();
            EXPECT_EQ(view->GetScrollPosition() - before, c.steps[i]) << c.speed << " tick " << i;
        }
    }
}

TEST_F(CreditsViewTest, DraggingFollowsTheFingerWithinLimitsAndPastTheEndRaisesEnd) {
    AddLanguage({{"P998", "Alice"}, {"P999", "Bob"}, {"P1000", "Carol"}, {"P1001", "Dave"}});
    Open("credits");
    auto* view = Find<CCreditsView>("numbered");  // 30 units high
    ASSERT_NE(view, nullptr);
    view->Update();
    const int content = view->GetContentHeight();
    ASSERT_GT(content, 30) << "more than the window";
    // The window covers y from 0 to 29, so 30 and -1 are the first values outside it on either
    // side.
    EXPECT_FALSE(view->OnMousePress(5, 30)) << "below the window";
    EXPECT_FALSE(view->OnMousePress(5, -1));
    EXPECT_TRUE(Press(50, 20));
    EXPECT_TRUE(view->IsDragging());
    // The scroll during a drag is the anchor plus the distance the finger has moved up: from 20 to
    // 10 adds 10.
    const int anchor = view->GetScrollPosition();
    Touch(vdl::krt::input::MOUSE_EVENT_MOVE, 50, 10);
    EXPECT_EQ(view->GetScrollPosition(), anchor + 10) << "the content follows the finger";
    // Pulling far down would give a large negative scroll. It stops at -30, where the first line
    // sits just under the window.
    view->OnMouseMove(50, 2000);
    EXPECT_EQ(view->GetScrollPosition(), -30) << "the top no lower than the window's bottom";
    // These ticks would otherwise have moved the scroll to -27.
    Tick(3);
    EXPECT_EQ(view->GetScrollPosition(), -30) << "no automatic scroll while dragging";
    Release(50, 20);
    EXPECT_FALSE(view->IsDragging());
    Tick();
    EXPECT_EQ(view->GetScrollPosition(), -29) << "automatic scrolling resumes";

    // With limit the scroll stays between 0 and the content height less the 30 units of the
    // window, so no blank space shows at either end.
    view->SetPropertyBool(CCreditsView::PROP_LIMIT, true);
    Press(50, 20);
    view->OnMouseMove(50, -5000);
    EXPECT_EQ(view->GetScrollPosition(), content - 30) << "limit keeps the end in the window";
    view->OnMouseMove(50, 5000);
    EXPECT_EQ(view->GetScrollPosition(), 0) << "and the start";
    Release(50, 20);
    EXPECT_EQ(Count("end"), 0);

    // Without limit the upward drag has no stop, so the content can be pushed completely out of
    // the window. Update then raises "end" although the finger is still down.
    view->SetPropertyBool(CCreditsView::PROP_LIMIT, false);
    Press(50, 20);
    view->OnMouseMove(50, -5000);
    EXPECT_GT(view->GetScrollPosition(), 2 * content);
    view->Update();
    EXPECT_EQ(Count("end"), 1) << "every line passed";
    Release(50, 20);
}

TEST_F(CreditsViewTest, TextModeCutsTheTranslationIntoLinesAndALanguageSwitchKeepsTheScroll) {
    // The first table is in use when the screen opens, and the second is chosen below by its
    // index, 1. Their line counts differ, 3 against 2, so the rebuild shows in the number of
    // lines.
    AddLanguage({{"CREDITS_TEXT", "Alpha\nBeta\nGamma"}});
    AddLanguage({{"CREDITS_TEXT", "Uno\nDos"}});
    Open("credits");
    auto* view = Find<CCreditsView>("text");
    ASSERT_NE(view, nullptr);
    view->Update();
    ASSERT_EQ(view->GetLines().size(), 3u);
    // Only the first four characters are compared, so whatever the line may hold after the word is
    // not tested.
    EXPECT_EQ(view->GetLines()[1].mText.substr(0, 4), "Beta");
    Wait(1);
    mTranslate->SetLanguage(1);
    Tick();
    // Read after the tick and before Update, so the comparison covers the rebuild alone.
    const int scroll = view->GetScrollPosition();
    view->Update();
    EXPECT_EQ(view->GetLines().size(), 2u) << "rebuilt in the new language";
    EXPECT_EQ(view->GetScrollPosition(), scroll);
}

TEST_F(CreditsViewTest, TheGamesCreditsRollTheNumberedTextsAndTheLogoThenEnd) {
    // The package has to be mounted first, since the language table and the screen below are both
    // loaded from it.
    vdl::krt::io::IFileSystem* package = vdltest::MountContentPackage(VDL_CONTENT_DIR);
    ASSERT_NE(package, nullptr) << "the content package was built";
    mPictures.sizes["gui/tex/title_emblem.bin"] = vdl::GVec2<float>(16, 16);
    // This test sets up its own translator because its texts come from a table in the package, not
    // from AddLanguage. It is registered as a provider before the screen is loaded.
    mTranslate = std::make_unique<vdl::gui::CTranslate>(&mManager);
    mManager.AddProvider(mTranslate.get());
    gamewidgettest::ClockMilliseconds() += 1;
    mTranslate->AddLanguageTable(0, vdl::krt::io::CFileId("gui/lang/english.bin"));
    ASSERT_TRUE(mSystem->LoadUI(vdl::krt::io::CFileId("gui/ui/credits.bin")));
    mSystem->Update();
    auto* view = Find<CCreditsView>("credits");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Texts(*view),
              (std::vector<std::string>{"Vandrel", "A first-person shooter for touch screens", "", "logo", "",
                                        "Engine and game", "C++17, built with CMake and Ninja",
                                        "Graphics: OpenGL ES 1.1 through Mesa and EGL",
                                        "Window, input and sound: SDL2", "Packages: zlib; pictures: libpng, libjpeg",
                                        "Local games: Avahi; passwords: libsecret", "", "Fonts",
                                        "DejaVu Sans and DejaVu Sans Bold", "", "Content",
                                        "Every mesh, texture and level written as text",
                                        "by the project's content generator",
                                        "Music: FluidSynth, FluidR3 GM sound font",
                                        "Voices: Festival (CMU SLT HTS), eSpeak NG", "Sound effects: SoX", "",
                                        "Tests", "GoogleTest, Google Benchmark, Python",
                                        "PocketSphinx and aubio listen to the sounds", "", "Thank you for playing"}))
        << "numbers without a text are empty lines between the sections";
    ASSERT_EQ(view->GetLines().size(), 27u);
    EXPECT_TRUE(view->GetLines()[3].mImage) << "the logo line";
    int ticks = 0;
    // The cap turns a missing "end" into a failed expectation below instead of an endless loop.
    while (Count("end") == 0 && ticks < 3000) {
        Tick();
        ++ticks;
    }
    EXPECT_EQ(Count("end"), 1) << "the credits end";
    // The view is 296 high, above the skip line: the lines come in at its
    // bottom edge and leave at its top, never cut inside the screen.
    ASSERT_GT(view->GetContentHeight(), 296) << "taller than the window, or it would stay at the top";
    // The scroll starts at -296 and the last line is gone when it reaches the content height. With
    // 600 units of content that is 896 ticks, and the upper bound allows 60 more.
    const int travel = 296 + view->GetContentHeight();
    EXPECT_GE(ticks, travel) << "one unit a tick from below the window until the last line has passed";
    EXPECT_LE(ticks, travel + 2 * 30);
    // The screen is unloaded and its leaving widgets destroyed before the package they were loaded
    // from is unmounted.
    mSystem->LoadUI(std::vector<vdl::krt::io::CFileId>{}, false);
    mSystem->KillLeaving();
    vdltest::UnmountContentPackage(package);
}
