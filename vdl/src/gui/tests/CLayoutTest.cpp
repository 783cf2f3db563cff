/*
 * Loads small screen texts into CLayout objects and checks how they resize, pick a configuration,
 * route touches and keys, and move the focus. SetUp registers two control types and sets a global
 * reference size of 480 x 320, which must be in place before a plain screen is loaded because it
 * becomes the design size. The resizing tests then change the reference size and the layout
 * together through ResizeTo and compare the result with numbers worked out by hand or with the
 * state before. The input tests use router controls, which write what reaches them into the
 * fixture's log, so the order of delivery can be compared as a list of strings.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ControlFixture.h"
#include "gui/CGameDataManager.h"
#include "gui/CGuiSystem.h"
#include "gui/CLayout.h"
#include "gui/CPicture.h"
#include "krt/ptable/CPropHolder.h"
#include "sal/display/ReferenceResolution.h"
#include "vdltest/NotifyCapture.h"

using guitest::TestWidget;
using guitest::TextRes;
using guitest::TStr;
using vdl::GVec2;
using vdl::gui::CControl;
using vdl::gui::CLayout;

namespace {

// A widget that can refuse presses and keys and records what reaches it.
class RoutingWidget : public TestWidget {
public:
    // The entry is written before the verdict, so a refused press still shows in the log. The
    // result of the CControl handler is dropped and accept alone decides, which lets a test make
    // the layout look further down.
    bool OnMousePress(int32_t x, int32_t y) override {
        log->push_back(std::string(GetName().GetText()) + " press " + std::to_string(x) + "," + std::to_string(y));
        CControl::OnMousePress(x, y);
        return accept;
    }
    bool OnMouseRelease(int32_t x, int32_t y) override {
        log->push_back(std::string(GetName().GetText()) + " release " + std::to_string(x) + "," + std::to_string(y));
        return true;
    }
    // While keys is false the key is logged but refused, so the layout offers it to the next
    // receiver and, for direction keys, goes on to its focus walk.
    bool OnKeyPress(EKeyCode key) override {
        log->push_back(std::string(GetName().GetText()) + " key " + std::to_string(int(key)));
        return keys;
    }
    // Characters are consumed whatever accept and keys say.
    bool OnChar(uint32_t c) override {
        log->push_back(std::string(GetName().GetText()) + " char " + std::to_string(c));
        return true;
    }
    // The factory function takes no arguments, so the log's address reaches new widgets through
    // this static. Each widget copies the pointer when it is constructed, so it has to be set
    // before a screen with routers is loaded.
    static std::vector<std::string>* sharedLog;
    std::vector<std::string>* log = sharedLog;
    bool accept = true;
    bool keys = false;
};
std::vector<std::string>* RoutingWidget::sharedLog = nullptr;
CControl* CreateRoutingWidget() { return new RoutingWidget(); }

class LayoutTest : public testing::Test {
protected:
    // Order counts here: the property registry starts first, both type names are registered before
    // a text can use them, and the log pointer is set before a router can be built. If the ASSERT
    // fails, the framework skips the test body.
    void SetUp() override {
        ASSERT_TRUE(vdl::krt::PropRegistryInit());
        mSystem.Init(nullptr, &mManager);
        mSystem.RegisterControl(TStr("testwidget"), &guitest::CreateTestWidget);
        mSystem.RegisterControl(TStr("router"), &CreateRoutingWidget);
        RoutingWidget::sharedLog = &mLog;
        SetTarget(480, 320);
    }
    // The reference resolution is static state that outlives the fixture, so it is switched off to
    // keep it from affecting other tests in the same process.
    void TearDown() override { vdl::sal::ReferenceResolution::mEnabled = false; }

    static void SetTarget(int width, int height) {
        vdl::sal::ReferenceResolution::mReferenceWidth = width;
        vdl::sal::ReferenceResolution::mReferenceHeight = height;
        vdl::sal::ReferenceResolution::mEnabled = true;
    }
    // Each test declares its TextRes before the layout loaded from it, so the layout is destroyed
    // first and its source text is still there for a Reconfigure.
    std::unique_ptr<CLayout> Load(TextRes& screen) { return std::make_unique<CLayout>(screen.Root(), &mSystem); }
    // The global reference size and the layout's own size get the same numbers, the global one
    // first, so the two agree while Resize runs.
    void ResizeTo(CLayout& layout, int width, int height) {
        SetTarget(width, height);
        layout.Resize(uint32_t(width), uint32_t(height), true);
    }
    static float X(CLayout& layout, uint32_t i) { return layout.GetControl(i)->GetPosition().x; }
    static float W(CLayout& layout, uint32_t i) { return layout.GetControl(i)->GetSize().x; }

    vdl::gui::CGuiSystem mSystem;
    vdl::gui::CGameDataManager mManager;
    std::vector<std::string> mLog;
};

}  // namespace

// The width grows by 544, from 480 to 1024, and is shared in proportion to the design lengths 100
// (left gap), 50 (control) and 330 (right gap). A hard control takes no share, so the gaps divide
// by 430: 544 * 100 / 430 gives 126 and x becomes 226. A soft control joins in and the divisor is
// 480: 113 goes to the left gap and 56 to the control, giving x 213 and width 106. Fractions are
// dropped, so the shares may add up to one less than 544.
TEST_F(LayoutTest, WorkedExampleOfTheSpringSolver) {
    for (const char* hspring : {"hard", "soft"}) {
        TextRes screen(std::string("{ .layout [ { .type testwidget .x 100 .width 50 .height 20 .hspring ") + hspring +
                       " } ] }");
        auto layout = Load(screen);
        // The screen declares no springs, so this one chain comes from the springs the layout adds
        // by itself. The argument false selects the horizontal axis.
        ASSERT_EQ(layout->GetChains(false).size(), 1u) << "border, control, border";
        ResizeTo(*layout, 1024, 320);
        if (std::string(hspring) == "hard") {
            EXPECT_EQ(X(*layout, 0), 226.0f) << "shares 126 and 417 of 544";
            EXPECT_EQ(W(*layout, 0), 50.0f);
        } else {
            EXPECT_EQ(X(*layout, 0), 213.0f) << "shares 113, 56 and 374";
            EXPECT_EQ(W(*layout, 0), 106.0f);
        }
        // At the design size there is nothing to share out, so the control must return exactly,
        // without a rounding loss left over from the larger size.
        ResizeTo(*layout, 480, 320);
        EXPECT_EQ(X(*layout, 0), 100.0f) << "back at the design size";
        EXPECT_EQ(W(*layout, 0), 50.0f);
    }
}

// In the second case two chains want to move a. Through a alone the gaps are 100 and 330, which
// gives 544 * 100 / 430 = 126. Through a and b the gaps are 100 and 230, since the hard spring
// between them takes nothing, which gives 544 * 100 / 330 = 164. The second chain holds the hard
// spring and wins, so a lands at 264 and b at 364, still 50 apart.
TEST_F(LayoutTest, HandComputedSpringCases) {
    // The vectors x and w hold the expected positions and widths in the order the controls stand
    // in the text. In the third case the chain ends at b, so only the gaps 100 and 50 count: 544
    // is split into 362 and 181, a moves to 462, and b moves by both shares to 743. Its width
    // stays 50 although it is soft.
    struct Case {
        const char* screen;
        int width;
        std::vector<float> x, w;
        const char* what;
    } cases[] = {
        {"{ .layout [ { .type testwidget .name a .x 100 .width 50 } { .type testwidget .name b .x 250 .width 50 } ]"
         "  .springs [ { .left border .right a .type soft } { .left a .right b .type soft }"
         "             { .left b .right border .type soft } ] }",
         1024, {243, 536}, {50, 50},
         "two in a row: gaps 100, 100, 180 share 544 as 143, 143, 257"},
        {"{ .layout [ { .type testwidget .name a .x 100 .width 50 } { .type testwidget .name b .x 200 .width 50 } ]"
         "  .springs [ { .left border .right a .type soft } { .left a .right border .type soft }"
         "             { .left a .right b .type hard } { .left b .right border .type soft } ] }",
         1024, {264, 364}, {50, 50},
         "conflict on the first spring (126 against 164): the chain with a hard spring wins"},
        {"{ .no_auto_springs true"
         "  .layout [ { .type testwidget .name a .x 100 .width 50 } { .type testwidget .name b .x 200 .width 50 .hspring soft } ]"
         "  .springs [ { .left border .right a .type soft } { .left a .right b .type soft } ] }",
         1024, {462, 743}, {50, 50},
         "a path ending at a control moves it but never stretches it (shares 362 and 181)"},
        {"{ .layout [ { .type testwidget .x 100 .width 50 } ] }", 400, {82}, {50},
         "shrinking truncates toward zero: -18 and -61 of -80"},
        {"{ .no_auto_springs true .layout [ { .type testwidget .x 100 .width 50 .hspring soft } ] }", 1024, {100},
         {50}, "no springs at all: nothing moves"},
    };
    // The height stays at the design value of 320, so only the horizontal axis has anything to
    // share. In the shrinking case -80 * 100 / 430 is about -18.6; dropping the fraction gives -18
    // and x 82, where rounding down would give 81.
    for (const Case& c : cases) {
        TextRes screen(c.screen);
        auto layout = Load(screen);
        // Stops the test before GetControl is called with an index the layout doesn't have.
        ASSERT_EQ(layout->GetControlCount(), c.x.size()) << c.what;
        ResizeTo(*layout, c.width, 320);
        for (uint32_t i = 0; i < c.x.size(); ++i) {
            EXPECT_EQ(X(*layout, i), c.x[i]) << c.what << ", control " << i;
            EXPECT_EQ(W(*layout, i), c.w[i]) << c.what << ", control " << i;
        }
    }
}

TEST_F(LayoutTest, MalformedSpringGraphsStayBounded) {
    // Ten controls in a row: the path is cut at eight springs.
    std::string row = "{ .no_auto_springs true .layout [";
    // Each control is 30 wide and starts 40 after the one before, so the gaps are 10 and the last
    // control ends at 400, inside the design width.
    for (int i = 0; i < 10; ++i) row += " { .type testwidget .name c" + std::to_string(i) + " .x " + std::to_string(10 + 40 * i) + " .width 30 }";
    row += " ] .springs [ { .left border .right c0 .type soft }";
    // With the spring from the border this makes ten springs in one line, two more than a chain
    // may hold.
    for (int i = 0; i < 9; ++i) row += " { .left c" + std::to_string(i) + " .right c" + std::to_string(i + 1) + " .type soft }";
    row += " ] }";
    TextRes rowScreen(row);
    auto rowLayout = Load(rowScreen);
    ASSERT_EQ(rowLayout->GetChains(false).size(), 1u);
    EXPECT_EQ(rowLayout->GetChains(false)[0].mCount, 8) << "eight springs at most";
    // Nothing is compared after this resize or the two further down; they check that solving a cut
    // or cyclic graph comes to an end.
    ResizeTo(*rowLayout, 600, 320);

    TextRes cycle("{ .layout [ { .type testwidget .name a .x 100 .width 50 } { .type testwidget .name b .x 200 .width 50 } ]"
                  " .springs [ { .left border .right a .type soft } { .left a .right b .type soft }"
                  " { .left b .right a .type soft } { .left b .right border .type soft } ] }");
    auto cycleLayout = Load(cycle);
    // The springs a to b and b to a could be followed for ever. A chain may not enter a control
    // twice, which leaves border, a, b, border as the longest way through.
    for (const vdl::gui::guiSpringChain& chain : cycleLayout->GetChains(false)) {
        EXPECT_LE(chain.mCount, 4) << "a path ends where it would come back to a control it holds";
    }
    ResizeTo(*cycleLayout, 700, 320);

    // The capture has to exist before the dense screen is loaded, because the message about the
    // cut is raised during loading.
    vdltest::NotifyCapture notes;
    std::string dense = "{ .no_auto_springs true .layout [";
    for (int i = 0; i < 12; ++i) dense += " { .type testwidget .name d" + std::to_string(i) + " .x " + std::to_string(i * 30) + " .width 20 }";
    dense += " ] .springs [";
    // Each control gets one spring from the border and one to each of the other eleven, 144 in
    // all. The number of paths grows as 12 * 11 * 10 and so on, so the chain limit is needed to
    // keep loading bounded.
    for (int i = 0; i < 12; ++i) {
        dense += " { .left border .right d" + std::to_string(i) + " .type soft }";
        for (int j = 0; j < 12; ++j) {
            if (i != j) dense += " { .left d" + std::to_string(i) + " .right d" + std::to_string(j) + " .type soft }";
        }
    }
    dense += " ] }";
    TextRes denseScreen(dense);
    auto denseLayout = Load(denseScreen);
    EXPECT_LE(denseLayout->GetChains(false).size(), CLayout::kMaxChains);
    EXPECT_TRUE(notes.Contains("paths")) << "the cut is reported";
    ResizeTo(*denseLayout, 900, 320);
}

// Checks a property instead of fixed numbers: after any resize, going back to 480 x 320 must give
// the exact starting positions and sizes. The seed is constant so that a failure can be repeated,
// and the messages print the whole screen text.
TEST_F(LayoutTest, ResizingBackRestoresRandomLayouts) {
    std::mt19937 random(77);
    for (int round = 0; round < 40; ++round) {
        const int count = 1 + int(random() % 6);
        std::string text = "{ .layout [";
        std::vector<std::pair<int, int>> design;
        for (int i = 0; i < count; ++i) {
            const int x = int(random() % 400), y = int(random() % 250), w = 5 + int(random() % 70), h = 5 + int(random() % 60);
            design.push_back({x, w});
            text += " { .type testwidget .name n" + std::to_string(i) + " .x " + std::to_string(x) + " .y " +
                    std::to_string(y) + " .width " + std::to_string(w) + " .height " + std::to_string(h) +
                    (random() % 2 ? " .hspring soft" : "") + (random() % 2 ? " .vspring soft" : "") + " }";
        }
        text += " ] .springs [";
        for (int s = 0, n = int(random() % 6); s < n; ++s) {
            // The value count stands for the border and smaller values for a control. Both ends of
            // a spring may be the same control or both the border, so degenerate springs are
            // covered too.
            const auto end = [&](void) { int k = int(random() % (count + 1)); return k == count ? std::string("border") : "n" + std::to_string(k); };
            const char* type = random() % 3 == 0 ? "hard" : "soft";
            text += " { .left " + end() + " .right " + end() + " .top " + end() + " .bottom " + end() + " .type " + type + " }";
        }
        text += " ] }";
        TextRes screen(text);
        auto layout = Load(screen);
        std::vector<std::pair<GVec2<float>, GVec2<float>>> before;
        for (uint32_t i = 0; i < layout->GetControlCount(); ++i) {
            before.push_back({layout->GetControl(i)->GetPosition(), layout->GetControl(i)->GetSize()});
        }
        // Widths run from 280 to 979 and heights from 220 to 719, so both axes are shrunk in some
        // rounds and stretched in others.
        ResizeTo(*layout, 480 + int(random() % 700) - 200, 320 + int(random() % 500) - 100);
        ResizeTo(*layout, 480, 320);
        for (uint32_t i = 0; i < layout->GetControlCount(); ++i) {
            EXPECT_EQ(layout->GetControl(i)->GetPosition(), before[i].first) << text << " control " << i;
            EXPECT_EQ(layout->GetControl(i)->GetSize(), before[i].second) << text << " control " << i;
        }
    }
}

TEST_F(LayoutTest, ConfigurationsAndReconfigure) {
    TextRes plain("{ .layout [ { .type testwidget .x 100 .width 50 } ] }");
    auto layout = Load(plain);
    EXPECT_EQ(layout->GetControlCount(), 1u) << "loaded at construction";
    // This screen has no configurations, so the new size must not replace the design size. If it
    // did, the resize to 1024 below would find nothing to share and x would stay at 100.
    layout->Reconfigure(1024, 768, {});
    EXPECT_EQ(layout->GetConfigurationIndex(), -1);
    EXPECT_EQ(layout->GetDesignSize(), GVec2<uint32_t>(480, 320)) << "no configuration reloaded, design size kept";
    ResizeTo(*layout, 1024, 768);
    EXPECT_EQ(X(*layout, 0), 226.0f) << "stretched at 1024 x 768";
    ResizeTo(*layout, 480, 320);
    EXPECT_EQ(X(*layout, 0), 100.0f) << "and back";
    EXPECT_EQ(W(*layout, 0), 50.0f);

    TextRes configured(
        "{ .configurations [ small large ]"
        "  .small { .layout [ { .type testwidget .name s .x 10 } ] }"
        "  .large { .layout [ { .type testwidget .name l1 } { .type testwidget .name l2 } ] .clear_color [ 255 0 51 ] } }");
    auto multi = Load(configured);
    EXPECT_EQ(multi->GetControlCount(), 0u) << "nothing until Reconfigure";
    multi->Reconfigure(480, 320, {});
    EXPECT_EQ(multi->GetConfigurationIndex(), 0) << "no names: the first";
    EXPECT_EQ(multi->GetControlCount(), 1u);
    // The address serves as identity: a reload would build a new control, while choosing the same
    // configuration again must keep this one.
    CControl* first = multi->GetControl(0);
    multi->Reconfigure(480, 320, {TStr("small")});
    EXPECT_EQ(multi->GetControl(0), first) << "the same choice reloads nothing";
    // The last name, unknown, matches no configuration, so the search steps back to large. Here
    // the size passed in does become the design size, unlike for the plain screen.
    multi->Reconfigure(1024, 768, {TStr("large"), TStr("unknown")});
    EXPECT_EQ(multi->GetConfigurationIndex(), 1) << "names tried from the last";
    EXPECT_EQ(multi->GetControlCount(), 2u);
    EXPECT_EQ(multi->GetDesignSize(), GVec2<uint32_t>(1024, 768));
    EXPECT_EQ(multi->GetCurrentSize(), GVec2<uint32_t>(1024, 768));
    EXPECT_TRUE(mSystem.IsClearActive());
    // Colour components are written from 0 to 255 and stored from 0 to 1, so 51 / 255 gives 0.2.
    EXPECT_NEAR(mSystem.GetClearColor().b, 0.2f, 1e-6);
    EXPECT_EQ(multi->FindControlIndex(TStr("l2")), 1);
    EXPECT_EQ(multi->FindControlIndex(TStr("border")), CLayout::kBorder);
    EXPECT_EQ(multi->FindControl(TStr("nobody")), nullptr);
}

// Later controls lie on top, so a press is tried from the last control to the first, skipping
// those that take neither kind of focus. Handlers get coordinates relative to their control: omni
// starts at x 50, so a press at 60 arrives as 10.
TEST_F(LayoutTest, TouchesGoTopDownToFocusableControls) {
    TextRes screen(
        "{ .layout [ { .type router .name low .x 0 .y 0 .width 200 .height 100 .focusable true }"
        "            { .type router .name omni .x 50 .y 0 .width 50 .height 50 .omnifocus true }"
        "            { .type router .name plain .x 0 .y 0 .width 100 .height 100 } ] }");
    auto layout = Load(screen);
    EXPECT_TRUE(layout->OnMousePress(10, 10, 0)) << "falls through the plain control";
    EXPECT_EQ(layout->GetFocusedIndex(), 0);
    EXPECT_TRUE(layout->GetControl(0)->IsFocused());
    // The release goes to the control that took the press even though 300,300 lies outside it.
    // That ends the press, so a second release finds no receiver.
    EXPECT_TRUE(layout->OnMouseRelease(300, 300));
    EXPECT_FALSE(layout->OnMouseRelease(300, 300)) << "delivered once";
    EXPECT_TRUE(layout->OnMousePress(60, 10, 0)) << "the omni-focus control";
    EXPECT_EQ(layout->GetFocusedIndex(), 0) << "omni focus does not take the focus";
    layout->OnMouseRelease(61, 12);
    EXPECT_EQ(mLog, (std::vector<std::string>{"low press 10,10", "low release 300,300", "omni press 10,10",
                                               "omni release 11,12"}));

    static_cast<RoutingWidget*>(layout->GetControl(1))->accept = false;
    mLog.clear();
    layout->OnMousePress(60, 10, 0);
    EXPECT_EQ(mLog, (std::vector<std::string>{"omni press 10,10", "low press 60,10"})) << "a refused press goes on";

    layout->AddBackgroundMark(true);
    EXPECT_FALSE(layout->OnMousePress(10, 10, 0)) << "covered by a pop-up";
    EXPECT_FALSE(layout->OnKeyPress(vdl::krt::input::EKeyCode(16)));
    EXPECT_TRUE(layout->OnChar('a')) << "characters still pass";
    layout->AddBackgroundMark(false);
    // One mark was added and two are taken away; the count stops at zero, so a surplus removal
    // can't unbalance the next pop-up.
    layout->AddBackgroundMark(false);
    EXPECT_EQ(layout->GetBackgroundMarks(), 0);
}

// The routers refuse keys, so each direction key falls through to the focus walk. Codes 14 and 15
// go left and right, 12 and 13 up and down. Reaching the border hands the focus to a neighbouring
// layout, counted by GetFocusMoves with true for forwards and false for backwards, and OnKeyPress
// returns false.
TEST_F(LayoutTest, KeysAndNavigation) {
    TextRes screen(
        "{ .layout [ { .type router .name a .x 10 .width 50 .focusable true .focused true }"
        "            { .type router .name b .x 100 .width 50 .focusable true }"
        "            { .type router .name c .x 200 .width 50 .omnifocus true }"
        "            { .type router .name d .x 300 .width 50 } { .type router .name e .x 400 .width 50 } ]"
        "  .springs [ { .left border .right a .type soft } { .left a .right b .type soft }"
        "             { .left b .right border .type soft } { .top d .bottom e .type soft } { .top e .bottom d .type soft } ] }");
    auto layout = Load(screen);
    ASSERT_EQ(layout->GetFocusedIndex(), 0) << "the first focusable and focused control";
    EXPECT_FALSE(layout->OnKeyPress(vdl::krt::input::EKeyCode(16)));
    EXPECT_EQ(mLog, (std::vector<std::string>{"c key 16", "a key 16"})) << "omni focus first, then the focused";

    EXPECT_TRUE(layout->OnKeyPress(vdl::krt::input::EKeyCode(15))) << "right: a to b";
    EXPECT_EQ(layout->GetFocusedIndex(), 1);
    EXPECT_FALSE(layout->GetControl(0)->IsFocused());
    EXPECT_FALSE(layout->OnKeyPress(vdl::krt::input::EKeyCode(15))) << "right from b reaches the border";
    EXPECT_EQ(mSystem.GetFocusMoves(true), 1u);
    EXPECT_TRUE(layout->OnKeyPress(vdl::krt::input::EKeyCode(14)));
    EXPECT_FALSE(layout->OnKeyPress(vdl::krt::input::EKeyCode(14))) << "left from a to the border";
    EXPECT_EQ(mSystem.GetFocusMoves(false), 1u);
    EXPECT_FALSE(layout->OnKeyPress(vdl::krt::input::EKeyCode(12))) << "up: no declared spring leaves a";
    EXPECT_EQ(mSystem.GetFocusMoves(false), 1u) << "backward keys without a spring do nothing";
    EXPECT_FALSE(layout->OnKeyPress(vdl::krt::input::EKeyCode(13)));
    EXPECT_EQ(mSystem.GetFocusMoves(true), 2u) << "forward keys without a spring go to the next layout";

    // A cycle through controls that cannot take focus ends the walk.
    TextRes cycle(
        "{ .layout [ { .type router .name a .x 10 .width 50 .focusable true .focused true }"
        "            { .type router .name d .x 300 .width 50 } { .type router .name e .x 400 .width 50 } ]"
        "  .springs [ { .left a .right d .type soft } { .left d .right e .type soft } { .left e .right d .type soft } ] }");
    // Neither d nor e can take the focus and their springs lead back to each other, so the walk
    // must notice the repeat and give up.
    auto looping = Load(cycle);
    EXPECT_FALSE(looping->OnKeyPress(vdl::krt::input::EKeyCode(15)));

    // A focused control that becomes unfocusable hands the focus on at the tick.
    layout->GetControl(0)->SetPropertyBool(vdl::gui::PROP_FOCUSABLE, false);
    layout->OnTick();
    EXPECT_EQ(layout->GetFocusedIndex(), 1);
    // Only c could still receive keys, but omni focus doesn't make it a candidate, so the index
    // becomes -1.
    layout->GetControl(1)->SetPropertyBool(vdl::gui::PROP_FOCUSABLE, false);
    layout->OnTick();
    EXPECT_EQ(layout->GetFocusedIndex(), -1) << "none left";
    EXPECT_FALSE(layout->ReceiveElementFocus(false)) << "no focused control yet";
}

// Links take part in the walk's second step like every spring of the screen
// file: the first spring leaving the node wins, link or not.
TEST_F(LayoutTest, NavigationLinksAmongDeclaredSprings) {
    // The focused field is an index in declaration order: 0 is a, 1 is b and 2 is c.
    struct Case {
        const char* springs;
        bool bFocusable, cFocusable;
        int32_t focused;    // after right (15) from a
        bool result;
        uint32_t nextMoves;  // LayoutFocusNext calls
        const char* what;
    } cases[] = {
        {"{ .left a .right b .type link } { .left a .right c .type soft }"
         " { .left b .right border .type soft } { .left c .right border .type soft }",
         true, true, 1, true, 0, "a link declared before a soft spring: b"},
        {"{ .left a .right c .type soft } { .left a .right b .type link }"
         " { .left b .right border .type soft } { .left c .right border .type soft }",
         true, true, 2, true, 0, "a link declared after a soft spring gives way to it: c"},
        {"{ .left a .right b .type link }", true, true, 1, true, 0, "a link and no other spring: b"},
        {"{ .left a .right b .type link } { .left b .right c .type link } { .left c .right b .type link }",
         false, false, 0, false, 1,
         "a two-link cycle through unfocusable b and c comes back to c: no spring led on, the next layout"},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("{ .layout [ { .type router .name a .x 10 .width 50 .focusable true .focused true }") +
                                 " { .type router .name b .x 100 .width 50 .focusable " + (c.bFocusable ? "true" : "false") +
                                 " } { .type router .name c .x 200 .width 50 .focusable " + (c.cFocusable ? "true" : "false") +
                                 " } ] .springs [ " + c.springs + " ] }";
        TextRes screen(text);
        auto layout = Load(screen);
        ASSERT_EQ(layout->GetFocusedIndex(), 0) << c.what;
        // All cases share one mSystem whose counter keeps growing, so each case compares only the
        // difference.
        const uint32_t before = mSystem.GetFocusMoves(true);
        EXPECT_EQ(layout->OnKeyPress(vdl::krt::input::EKeyCode(15)), c.result) << c.what;
        EXPECT_EQ(layout->GetFocusedIndex(), c.focused) << c.what;
        EXPECT_EQ(mSystem.GetFocusMoves(true) - before, c.nextMoves) << c.what;
        EXPECT_EQ(mSystem.GetFocusMoves(false), 0u) << c.what << ": no hand-over backwards";
    }
}
