/*
 * Drives GUI controls from text descriptions to what the test canvas records: property loading,
 * stored against shown values, animation, screen configurations, data binding, clicks, redraws and
 * type creation. The fixture sends each description through the control factory with a shared
 * canvas, layout and data manager, and the tests then write properties and call OnRender with
 * times of their own choosing. Two clocks are in play: the OnRender argument moves animations,
 * while the fake engine clock dates the settings values. A property has a stored value (the
 * target) and a shown one, and many checks compare the two. Most figures follow from the small
 * numbers in the descriptions, so a changed default or duration shows up as a failed number.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ControlFixture.h"
#include "gui/CControlFactory.h"
#include "gui/CGameDataManager.h"
#include "gui/CGuiSystem.h"
#include "gui/CLayout.h"
#include "gui/CPicture.h"
#include "gui/CSettings.h"
#include "gui/CTranslate.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "krt/time/Clock.h"

using guitest::RecordingCanvas;
using guitest::TestWidget;
using guitest::TextRes;
using guitest::TStr;
using guitest::TText;
using vdl::GVec2;
using vdl::gui::CControl;
using vdl::gui::CURVE_BEZIER;
using vdl::gui::CURVE_LINEAR;
using vdl::gui::CURVE_NONE;

namespace {

// The engine clock of the control tests, in nanoseconds.
uint64_t gControlClock = 0;
uint64_t ControlClock() { return gControlClock; }

// Tests address properties by bare handle: 2 x, 3 y, 4 width, 5 height, 6 vspring, 7 hspring, 8
// alpha, 9 focusable, 11 focused, and the widget's own 13 tint and 14 caption. A base property
// inserted before one of these shifts the numbers throughout the tests. Controls are locals of the
// test body, so they are destroyed before the canvas, layout and manager they were given.
class ControlTest : public testing::Test {
protected:
    void SetUp() override {
        // The providers' hand-set stamps lie in the clock's past.
        gControlClock = 0;
        vdl::krt::time::SetClockSource(&ControlClock);
        // Read once while the clock still stands at 0, before the jump to 1000 ms. A later test
        // expects a settings stamp of exactly 1000 from this clock, and the stamps 5 and 6 set by
        // hand must stay below it.
        vdl::krt::time::GetCurrentMili();
        SetClock(1000);
        // A fatal failure in SetUp makes gtest skip the test body, so no control is built on a
        // failed registry.
        ASSERT_TRUE(vdl::krt::PropRegistryInit());
        mSystem.Init(nullptr, &mManager);
        mSystem.RegisterControl(TStr("testwidget"), &guitest::CreateTestWidget);
        mManager.AddProvider(&mValues);
    }

    // A widget made from a description through the factory, on the test canvas.
    std::unique_ptr<TestWidget> Make(const std::string& body) {
        // The body follows the type entry, so a case can list any further entries or none. The
        // description is a local and is gone when Make returns.
        TextRes description("{ .type testwidget " + body + " }");
        CControl* control = CControl::Create(description.Root(), &mCanvas, mSystem.GetContext(), &mManager,
                                             &mLayout, &mSystem.GetControlFactory());
        // The cast is unchecked; it holds because "testwidget" is registered with CreateTestWidget
        // in SetUp. A null control passes through it as null, which is why several tests assert on
        // the result first.
        return std::unique_ptr<TestWidget>(static_cast<TestWidget*>(control));
    }

    // The clock source is global, so it is taken back here; otherwise code running after this test
    // would still read this file's counter.
    void TearDown() override { vdl::krt::time::SetClockSource(nullptr); }
    // Widened before the multiplication: 5000 ms is 5,000,000,000 ns, which no longer fits 32
    // bits.
    static void SetClock(uint32_t milliseconds) { gControlClock = uint64_t(milliseconds) * 1000000u; }

    // Order matters: mLayout is constructed with the address of mSystem, so mSystem is declared
    // before it.
    vdl::gui::CGuiSystem mSystem;
    vdl::gui::CGameDataManager mManager;
    guitest::ValueProvider mValues;
    vdl::gui::CLayout mLayout{&mSystem};
    RecordingCanvas mCanvas;
};

}  // namespace

TEST_F(ControlTest, RegistersTheBaseProperties) {
    auto control = Make("");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetPropertyCount(), 15u) << "13 base properties and the widget's two";
    // 0x13C has bits 2, 3, 4, 5 and 8 set (4 + 8 + 16 + 32 + 256 = 316), one bit per animated
    // handle. The animation count of 5 is the number of those bits.
    EXPECT_EQ(control->GetAnimatedMask(), 0x13Cu) << "x, y, width, height and alpha are animated";
    EXPECT_EQ(control->GetAnimationCount(), 5u);
    EXPECT_EQ(control->GetPropertiesSize(), 92u + 20u + 8u) << "92 bytes of base properties, then colour and text";
    EXPECT_EQ(control->FindPropertyHandle(TStr("alpha")), 8u);
    EXPECT_EQ(control->FindPropertyHandle(TStr("caption")), 14u);
    EXPECT_EQ(control->FindPropertyHandle(TStr("nothing")), 0xF0DEADu);
    EXPECT_EQ(control->GetVisiblePropertyTReal(vdl::gui::PROP_ALPHA), 1.0f) << "alpha defaults to 1";
    EXPECT_STREQ(control->GetPropertyStrId(vdl::gui::PROP_TYPE).GetText(), "testwidget");

    // n counts the set bits from zero, lowest first: in 0x13C, n = 0 gives bit 2 and n = 4 gives
    // bit 8. With no such bit the answer is 64, one past the highest possible handle, while bit 63
    // itself is still found.
    struct Case {
        uint32_t n;
        uint64_t mask;
        uint32_t handle;
    } fromMask[] = {{0, 0x13C, 2}, {4, 0x13C, 8}, {5, 0x13C, 64}, {0, 0, 64}, {0, 1ull << 63, 63}};
    for (const Case& c : fromMask) {
        EXPECT_EQ(CControl::GetPropertyHandleFromMask(c.n, c.mask), c.handle) << c.n << " of " << c.mask;
    }
    // The way back: the number of set bits below the handle. Below 8 lie bits 2, 3, 4 and 5, hence
    // 4; nothing lies below 2.
    EXPECT_EQ(CControl::GetMaskPropertyHandle(8, 0x13C), 4u);
    EXPECT_EQ(CControl::GetMaskPropertyHandle(2, 0x13C), 0u);

    const vdl::CPropTable& table = control->GetProperties();
    EXPECT_STREQ(vdl::gui::GetPropertyTypeAsStr(table.GetDef(2)), "TReal");
    EXPECT_STREQ(vdl::gui::GetPropertyTypeAsStr(table.GetDef(0)), "StrId");
    EXPECT_STREQ(vdl::gui::GetPropertyTypeAsStr(table.GetDef(14)), "TextId");
    EXPECT_STREQ(vdl::gui::GetPropertyTypeAsStr(table.GetDef(9)), "Unknown") << "bool";
    EXPECT_STREQ(vdl::gui::GetPropertyTypeAsStr(table.GetDef(13)), "Unknown") << "colour";
}

TEST_F(ControlTest, LoadsValueFormsByType) {
    // Each row gives one description, the handle to read and the value expected. Rows that expect
    // the default show that a value of an unsuitable kind is passed over without failing the whole
    // control.
    struct Case {
        const char* body;
        uint32_t handle;
        float real;  // for reals and bools (1/0)
        const char* what;
    } cases[] = {
        {".x 10", 2, 10, "unsigned number"},
        {".x -7", 2, -7, "signed number"},
        {".alpha 0.5", 8, 0.5f, "float"},
        {".hspring soft", 7, 1, "soft"},
        {".hspring hard .x 3", 7, 0, "hard"},
        {".hspring medium", 7, 0, "another word stays at the default"},
        {".focusable 1", 9, 1, "unsigned 1 is true"},
        {".focusable true", 9, 1, "the word true"},
        {".focusable 1.0", 9, 0, "a float leaves a bool alone"},
        {".focusable +1", 9, 0, "a signed number leaves a bool alone"},
        {".focusable yes", 9, 0, "another word leaves a bool alone"},
    };
    for (const Case& c : cases) {
        auto control = Make(c.body);
        ASSERT_NE(control, nullptr) << c.what;
        // Bools are folded to 1 or 0 so that one column serves both kinds. Handle 9 is the bool
        // among these rows.
        const float value = c.handle == 9 ? (control->GetPropertyBool(9) ? 1.0f : 0.0f)
                                          : control->GetVisiblePropertyTReal(c.handle);
        EXPECT_EQ(value, c.real) << c.what;
    }
    auto loaded = Make(".x 10 .alpha 0.5");
    EXPECT_TRUE(loaded->IsAnimationFinished()) << "loaded numbers show at once";

    // Elements are divided by 255, whichever kind of number they are: +51 gives 0.2 and 25.5 gives
    // 0.1. A word in fourth place counts as 0, so that colour is fully transparent, while a
    // missing fourth element means opaque. Fewer than three elements leave the default opaque
    // white untouched.
    struct Colour {
        const char* body;
        vdl::gal::TColor colour;
        const char* what;
    } colours[] = {
        {".tint [ 255 128 0 ]", {1.0f, 128.0f / 255.0f, 0.0f, 1.0f}, "three elements: opaque"},
        {".tint [ 255 255 255 0 ]", {1, 1, 1, 0}, "fourth element is alpha"},
        {".tint [ 255 +51 25.5 x ]", {1, 0.2f, 0.1f, 0}, "mixed numbers; another kind counts 0"},
        {".tint [ 255 255 ]", {1, 1, 1, 1}, "two elements leave the default"},
        {".tint 7", {1, 1, 1, 1}, "a number leaves the default"},
    };
    for (const Colour& c : colours) {
        auto control = Make(c.body);
        const vdl::gal::TColor got = control->GetPropertyTColor(13);
        EXPECT_NEAR(got.r, c.colour.r, 1e-6) << c.what;
        EXPECT_NEAR(got.g, c.colour.g, 1e-6) << c.what;
        EXPECT_NEAR(got.b, c.colour.b, 1e-6) << c.what;
        EXPECT_NEAR(got.a, c.colour.a, 1e-6) << c.what;
    }
    // The tint is loaded with alpha 255, which is 1, so the 0.5 read from the visible colour below
    // can only come from the control's own alpha.
    auto texts = Make(".name 'Start Button' .caption \"Press Me\" .tint [ 0 0 0 255 ] .alpha 0.5");
    EXPECT_EQ(texts->GetName(), TStr("START BUTTON")) << "an identifier, case ignored";
    EXPECT_STREQ(texts->GetPropertyTextId(14).GetText(), "Press Me");
    EXPECT_NEAR(texts->GetVisiblePropertyTColor(13).a, 0.5f, 1e-6) << "visible colour takes the visible alpha";
    auto file = Make(".caption @\"gui/tex/a.tex\"");
    EXPECT_STREQ(file->GetPropertyTextId(14).GetText(), "gui/tex/a.tex") << "a file reference gives its full name";
    auto number = Make(".caption 5");
    EXPECT_STREQ(number->GetPropertyTextId(14).GetText(), "") << "a number leaves a text alone";
}

TEST_F(ControlTest, RealWritesAndAnimationParameters) {
    auto control = Make(".x 20");
    // Compared as a difference, because loading the description may already have moved the
    // counter.
    const uint32_t before = control->GetValueCounter();
    control->SetPropertyTReal(2, 50.0f, false);
    control->SetPropertyTReal(2, 50.0f, false);
    EXPECT_EQ(control->GetValueCounter(), before + 1) << "an unchanged non-immediate write stores nothing";
    EXPECT_EQ(control->GetAnimation(2)->GetTarget(), 50.0f);
    EXPECT_EQ(control->GetVisiblePropertyTReal(2), 20.0f) << "not moved yet";
    EXPECT_EQ(control->GetPropertyTReal(2), 50.0f) << "the target is stored";
    control->SetPropertyTReal(2, 50.0f, true);
    EXPECT_EQ(control->GetValueCounter(), before + 2) << "an immediate write always stores";
    EXPECT_EQ(control->GetVisiblePropertyTReal(2), 50.0f) << "and jumps";

    // The opposite of a non-immediate write: here the shown value changes and the stored one does
    // not.
    control->SetVisiblePropertyTReal(3, 9.0f);
    EXPECT_EQ(control->GetVisiblePropertyTReal(3), 9.0f);
    EXPECT_EQ(control->GetPropertyTReal(3), 0.0f) << "the shown value moves, the stored one stays";

    // CURVE_NONE drops the animation and clears its bit: 0x13C without 0x100 is 0x3C, and four
    // animations remain. From then on a non-immediate write has nothing to glide, so the shown
    // value is the stored one.
    control->SetAnimatedPropertyParameters(8, CURVE_NONE, 0);
    EXPECT_EQ(control->GetAnimatedMask(), 0x3Cu);
    EXPECT_EQ(control->GetAnimationCount(), 4u);
    control->SetPropertyTReal(8, 0.25f, false);
    EXPECT_EQ(control->GetVisiblePropertyTReal(8), 0.25f) << "without animation the stored alpha shows";

    // The value is written before the animation exists, so the new animation has to pick up the
    // stored 4 rather than start from 0. Bit 6 is added to the mask: 0x3C + 0x40 = 0x7C.
    control->SetPropertyTReal(6, 4.0f, false);
    control->SetAnimatedPropertyParameters(6, CURVE_LINEAR, 200);
    EXPECT_EQ(control->GetAnimatedMask(), 0x7Cu);
    EXPECT_EQ(control->GetAnimation(6)->GetCurve(), CURVE_LINEAR);
    EXPECT_EQ(control->GetAnimation(6)->Value(), 4.0f) << "starts at the current value";
    EXPECT_EQ(control->GetAnimation(5)->GetDuration(), 500) << "height keeps its place below vspring";
}

TEST_F(ControlTest, AnimationEntriesFromTheDescription) {
    // One entry for each outcome: changed parameters, removal, a real that becomes animated, a
    // property that is not a real, and an entry that is no array. The last two have no effect and
    // must not disturb the others.
    auto control = Make(
        ".animation { .alpha [ linear 1000 ] .y [ none 5 ] .vspring [ bezier 200 ] .focused [ linear 10 ] "
        ".x 7 }");
    EXPECT_EQ(control->GetAnimation(8)->GetCurve(), CURVE_LINEAR);
    EXPECT_EQ(control->GetAnimation(8)->GetDuration(), 1000);
    EXPECT_EQ(control->GetAnimation(3), nullptr) << "none removes the y animation";
    EXPECT_NE(control->GetAnimation(6), nullptr) << "vspring becomes animated";
    EXPECT_EQ(control->GetAnimation(11), nullptr) << "focused is not a real";
    EXPECT_EQ(control->GetAnimation(2)->GetCurve(), CURVE_BEZIER) << "a non-array entry is ignored";

    // The first render gives the animations their starting time. Alpha is then sent from 1 to 0 at
    // time 0 over 1000 ms, so at 300 ms a linear curve must show 0.7.
    control->OnRender(0);
    control->SetPropertyTReal(8, 0.0f, false);
    for (int t = 100; t < 1000; t += 100) {
        control->OnRender(t);
        EXPECT_NEAR(control->GetVisiblePropertyTReal(8), 1.0f - t / 1000.0f, 1e-5) << "linear alpha at " << t;
    }
    control->SetPropertyTReal(3, 40.0f, false);
    EXPECT_EQ(control->GetVisiblePropertyTReal(3), 40.0f) << "y changes at once";
}

TEST_F(ControlTest, AnimationDurationsPastTheIntegerRangeSaturate) {
    // Converting a floating-point number outside the range of int is undefined in C++, so the
    // loader has to clamp first. Five thousand million is more than twice INT32_MAX. The negative
    // case ends at INT32_MIN: a negative duration is not raised to 0.
    auto control = Make(".animation { .alpha [ linear 5000000000.0 ] .x [ bezier -5000000000.0 ] }");
    ASSERT_NE(control->GetAnimation(8), nullptr);
    ASSERT_NE(control->GetAnimation(2), nullptr);
    EXPECT_EQ(control->GetAnimation(8)->GetDuration(), INT32_MAX);
    EXPECT_EQ(control->GetAnimation(2)->GetDuration(), INT32_MIN);
}

TEST_F(ControlTest, ConfigurationsApplyAndRestoreOffsets) {
    // The two sizes differ by 480 across and 320 down; the configuration shifts below are made
    // larger by these amounts.
    mLayout.SetSizes(GVec2<uint32_t>(960, 640), GVec2<uint32_t>(480, 320));
    // A configuration entry is kept as the difference from the control's loaded value: .x -480 on
    // a base of 20 is -500, .y 10 on 0 is 10 and .alpha 0.5 on 1 is -0.5. The entry for an unknown
    // property is passed over.
    auto control = Make(".x 20 .offscreen { .x -480 .nothing 5 } .background { .y 10 .alpha 0.5 }");
    mCanvas.calls.clear();
    control->OffScreen(false);
    EXPECT_EQ(control->GetPropertyTReal(2), -960.0f) << "20 - 500 - (960 - 480)";
    control->OnScreen(false);
    EXPECT_EQ(control->GetPropertyTReal(2), 20.0f);
    EXPECT_FALSE(mCanvas.calls.empty()) << "restoring updates the control at once";
    mCanvas.calls.clear();
    // A restore needs a shift to undo. Without that rule a second OnScreen would move the control
    // away from 20 again.
    control->OnScreen(false);
    EXPECT_TRUE(mCanvas.calls.empty()) << "nothing applied, nothing restored";

    // Shifts add up instead of being applied once: each call adds 330 to y, so two give 660 and
    // one Foreground leaves 330. Alpha takes the plain -0.5 each time, since the screen difference
    // applies to positions.
    control->Background(true);
    control->Background(true);
    EXPECT_EQ(control->GetPropertyTReal(3), 2 * (10.0f + 320.0f)) << "two shifts";
    EXPECT_FLOAT_EQ(control->GetPropertyTReal(8), 0.0f) << "alpha -0.5 twice";
    control->Foreground(true);
    EXPECT_EQ(control->GetPropertyTReal(3), 10.0f + 320.0f) << "one Foreground undoes one shift";

    auto zero = Make(".x 20 .offscreen { .x 20 }");
    zero->OffScreen(true);
    EXPECT_EQ(zero->GetPropertyTReal(2), 500.0f) << "delta 0 moves by the screen difference";
    zero->OnScreen(true);
    EXPECT_EQ(zero->GetPropertyTReal(2), 980.0f) << "and so does restoring it";

    // The screen difference is added in the direction of the delta: -480 becomes -960 and 10
    // becomes 490. A delta of 0 counts as positive and gives 480. Handle 3 uses the vertical
    // difference, so -5 becomes -325, and height (handle 5) is returned unchanged.
    struct Fix {
        uint32_t handle;
        float delta, fixed;
    } fixes[] = {{2, -480, -960}, {2, 0, 480}, {2, 10, 490}, {3, -5, -325}, {5, 10, 10}};
    for (const Fix& f : fixes) {
        EXPECT_EQ(control->_FixDelta(f.handle, f.delta), f.fixed) << f.handle << " " << f.delta;
    }
}

TEST_F(ControlTest, DataSourcesBindProperties) {
    mValues.reals["px"] = 30.0f;
    mValues.reals["vs"] = 1.0f;
    mValues.reals["focus"] = 0.0f;
    mValues.texts["label"] = "from data";
    mValues.SetStamp(5);
    auto control = Make(
        ".x 3 .datasources { .x [ values px ] .vspring [ values vs ] .nothing [ values px ] .caption [ values "
        "label ] .focused [ values focus ] .alpha [ unknown a ] .y 4 }");
    // Five bits for seven entries: .nothing names no property and .y is no array. Alpha is bound
    // although no provider is called "unknown", and so it reads 0 instead of its default 1.
    EXPECT_EQ(control->GetDataBoundMask(), (1u << 2) | (1u << 6) | (1u << 14) | (1u << 11) | (1u << 8));
    EXPECT_EQ(control->GetVisiblePropertyTReal(2), 30.0f) << "an animated bound property starts at the data";
    EXPECT_EQ(control->GetPropertyTReal(6), 1.0f) << "a bound real reads the provider";
    EXPECT_EQ(control->GetVSpringType(), vdl::gui::SPRING_SOFT) << "a bound real reads the provider";
    EXPECT_STREQ(control->GetPropertyTextId(14).GetText(), "from data");
    EXPECT_STREQ(control->GetVisiblePropertyTextId(14).GetText(), "from data") << "bound text is untranslated";
    EXPECT_EQ(control->GetPropertyTReal(8), 0.0f) << "a query without provider reads neutral";

    control->Focus();
    EXPECT_FALSE(control->IsFocused()) << "focus is stored, the provider answers";

    // Bound properties follow their data in two ways. Vspring is not animated and asks the
    // provider at each read, so its change shows before any render. X is animated and takes a new
    // target during OnRender, once the provider's stamp has risen; until then it keeps showing 30.
    control->OnRender(0);
    mValues.reals["px"] = 130.0f;
    mValues.reals["vs"] = 0.0f;
    EXPECT_EQ(control->GetVSpringType(), vdl::gui::SPRING_HARD) << "read again at every read";
    control->OnRender(10);
    EXPECT_EQ(control->GetVisiblePropertyTReal(2), 30.0f) << "no newer stamp, no glide";
    mValues.SetStamp(6);
    // This render sees stamp 6 and starts the glide; 350 ms later it has arrived at 130.
    control->OnRender(20);
    control->OnRender(20 + 350);
    EXPECT_EQ(control->GetVisiblePropertyTReal(2), 130.0f) << "glides to the new data";

    // Emptied so that the comparison below sees just the two writes that follow, in their order.
    mValues.updates.clear();
    control->SetPropertyTReal(2, 77.0f, false);
    control->SetPropertyTextId(14, TText("typed"));
    EXPECT_EQ(mValues.updates, (std::vector<std::string>{"px=77", "label=typed"})) << "writes go to the provider";
}

// A value written in the very millisecond in which the control read its data
// (the same frame) carries the stamp the control saw: it is taken at the next
// render all the same.
TEST_F(ControlTest, AChangeInTheMillisecondOfTheLastReadIsTakenAtTheNextRender) {
    // Declared before the control, so the control that reads from it is destroyed first.
    vdl::gui::CSettings settings(TStr("option"));
    mManager.AddProvider(&settings);
    settings.SetTReal(TStr("px"), 30.0f);
    auto control = Make(".datasources { .x [ option px ] }");
    EXPECT_EQ(control->GetVisiblePropertyTReal(2), 30.0f);
    // Both writes and the control's read fall at 1000 ms. A test for a stamp strictly newer than
    // the last read would miss this value for good, as the stamp does not rise again by itself.
    settings.SetTReal(TStr("px"), 130.0f);
    EXPECT_EQ(settings.GetTimeStamp(nullptr), 1000) << "the same millisecond";
    SetClock(1016);
    control->OnRender(16);
    control->OnRender(16 + 350);
    EXPECT_EQ(control->GetVisiblePropertyTReal(2), 130.0f) << "the change after the read is not lost";
    SetClock(1032);
    settings.SetTReal(TStr("px"), 5.0f);
    SetClock(1048);
    control->OnRender(400);
    control->OnRender(400 + 350);
    EXPECT_EQ(control->GetVisiblePropertyTReal(2), 5.0f) << "a later change as always";
    // The manager outlives this local provider, so it must be removed before the scope ends. The
    // checks above are all EXPECTs, which do not return early; an ASSERT among them could skip
    // this call.
    mManager.RemoveProvider(&settings);
}

// HasName answers what comparing GetName() answers: for a stored name, no
// name, and a name bound to a game-data query, read again at every look-up.
TEST_F(ControlTest, HasNameAnswersAsTheNameComparison) {
    mValues.texts["label"] = "fromdata";
    const struct {
        const char* body;
        std::vector<const char*> matches;
    } cases[] = {
        {".name message", {"message"}},
        {".name MESSAGE", {"message"}},
        {".x 3", {""}},
        {".name message .datasources { .name [ values label ] }", {"fromdata"}},
    };
    // Covers another case, a prefix, the empty name, the bound text and an unrelated word. Each
    // query is checked twice, against GetName() and against the row's own list, so an error shared
    // by both methods is still caught.
    const char* const queries[] = {"message", "Message", "messag", "", "fromdata", "border"};
    for (const auto& c : cases) {
        auto control = Make(c.body);
        for (const char* query : queries) {
            const TStr name(query);
            const bool expected =
                std::find_if(c.matches.begin(), c.matches.end(), [&](const char* m) { return TStr(m) == name; }) !=
                c.matches.end();
            EXPECT_EQ(control->HasName(name), control->GetName() == name) << c.body << " / " << query;
            EXPECT_EQ(control->HasName(name), expected) << c.body << " / " << query;
        }
    }
    auto bound = Make(".name message .datasources { .name [ values label ] }");
    // No new stamp is set: the name is read from the provider at look-up and does not wait for a
    // render.
    mValues.texts["label"] = "renamed";
    EXPECT_TRUE(bound->HasName(TStr("renamed"))) << "the query answers at every look-up";
    EXPECT_FALSE(bound->HasName(TStr("fromdata")));
}

TEST_F(ControlTest, PointerReleaseClicksThePressPoint) {
    auto control = Make(".width 100 .height 40");
    // The release point decides whether there is a click, and the press point is what gets
    // reported. The 100 wide control accepts releases up to 40 beyond its sides, edges excluded:
    // -39 and 139 count, -40 and 140 do not. A press outside is moved to the nearest point of the
    // control, so (150, -5) is reported as (100, 0).
    struct Case {
        int px, py, rx, ry;
        bool clicks;
        int cx, cy;
        const char* what;
    } cases[] = {
        {50, 20, -39, 20, true, 50, 20, "inside the widened rectangle on the left"},
        {50, 20, -40, 20, false, 0, 0, "on the widened edge: strict"},
        {50, 20, 139, 79, true, 50, 20, "bottom right corner of the widened rectangle"},
        {50, 20, 140, 20, false, 0, 0, "right edge"},
        {150, -5, 120, 10, true, 100, 0, "the press point is clamped into the control"},
    };
    for (const Case& c : cases) {
        control->clicks.clear();
        control->OnMousePress(c.px, c.py);
        EXPECT_EQ(control->OnMouseRelease(c.rx, c.ry), c.clicks) << c.what;
        if (c.clicks) {
            ASSERT_EQ(control->clicks.size(), 1u) << c.what;
            EXPECT_EQ(control->clicks[0], std::make_pair(c.cx, c.cy)) << c.what;
        } else {
            EXPECT_TRUE(control->clicks.empty()) << c.what;
        }
    }
    // With a centred hotspot the position names the middle, so the shown corner is half the size
    // back: 100 - 20 = 80 and 50 - 10 = 40. GetPosition still returns the stored point.
    auto hotspot = Make(".x 100 .y 50 .width 40 .height 20 .center_hotspot true");
    EXPECT_EQ(hotspot->GetVisiblePosition(), GVec2<float>(80, 40));
    EXPECT_EQ(hotspot->GetPosition(), GVec2<float>(100, 50));
    // Spring types are stored as reals and converted when read, so the conversion has to give a
    // defined answer for any real, including NaN and numbers too large for an int.
    auto spring = Make(".hspring 1.9 .vspring -0.5");
    EXPECT_EQ(spring->GetHSpringType(), vdl::gui::SPRING_SOFT) << "truncated";
    EXPECT_EQ(spring->GetVSpringType(), vdl::gui::SPRING_HARD) << "truncated toward zero";
    spring->SetPropertyTReal(7, std::nanf(""), true);
    EXPECT_EQ(spring->GetHSpringType(), vdl::gui::SPRING_HARD) << "NaN gives 0";
    spring->SetPropertyTReal(7, 1e20f, true);
    EXPECT_EQ(int(spring->GetHSpringType()), 2147483647) << "saturates";
}

TEST_F(ControlTest, RedrawsOnlyOnChange) {
    auto control = Make(".x 10 .width 100 .height 40");
    control->OnRender(0);
    // The first render has already drawn the freshly loaded control; clearing here leaves a record
    // of what the resting frames add, which must be nothing.
    mCanvas.calls.clear();
    control->OnRender(16);
    control->OnRender(32);
    EXPECT_EQ(control->redraws, 1) << "one redraw after loading, none at rest";
    EXPECT_TRUE(mCanvas.calls.empty());

    control->SetPropertyBool(12, false);
    control->OnRender(48);
    control->OnRender(64);
    EXPECT_EQ(mCanvas.calls, (std::vector<std::string>{"resize (10,0) (0,0) (100,40)", "redraw"}))
        << "one redraw, on the next frame only";

    mCanvas.calls.clear();
    const int before = control->redraws;
    control->SetPropertyTReal(2, 200.0f, false);
    int frames = 0;
    // 41 frames of 16 ms reach well past the 350 ms slide. The slide covers 350 / 16 = 21 whole
    // frames, so 21 to 23 redraws are accepted. Frames that redrew are counted apart from the
    // redraws themselves, and equal numbers mean no frame drew twice.
    for (int t = 80; t <= 80 + 16 * 40; t += 16) {
        const int r = control->redraws;
        control->OnRender(t);
        if (control->redraws > r) ++frames;
    }
    EXPECT_EQ(control->GetVisiblePosition().x, 200.0f);
    EXPECT_EQ(control->redraws - before, frames);
    EXPECT_GE(frames, 350 / 16) << "redrawn every frame of the slide";
    EXPECT_LE(frames, 350 / 16 + 2) << "and no more afterwards";

    control->SetRedrawAlways(true);
    const int always = control->redraws;
    control->OnRender(2000);
    control->OnRender(2016);
    EXPECT_EQ(control->redraws - always, 2);

    // Draw goes to the canvas it is handed and adds the offset to the position: (200, 0) and (5,
    // 6) give (205, 6). The enter and leave calls enclose the drawing.
    RecordingCanvas other;
    control->Draw(&other, GVec2<float>(5, 6));
    EXPECT_EQ(other.calls, (std::vector<std::string>{"enter (205,6) (0,0) (100,40)", "redraw", "leave"}));
}

TEST_F(ControlTest, TextsPassThroughTheTranslations) {
    auto control = Make(".caption \"hello\"");
    EXPECT_STREQ(control->GetVisiblePropertyTextId(14).GetText(), "hello") << "no translations: the key";
    // The translations act as a data provider, so they take effect once added to the manager. The
    // look-up made before that is not among the missing keys, hence a count of 1.
    vdl::gui::CTranslate translate(&mManager);
    mManager.AddProvider(&translate);
    EXPECT_STREQ(control->GetVisiblePropertyTextId(14).GetText(), "hello") << "missing key: the key itself";
    EXPECT_EQ(translate.GetMissingKeyCount(), 1u);
    EXPECT_STREQ(control->_GetText("").GetText(), "");
    // Needed because the manager and the control both outlive this local.
    mManager.RemoveProvider(&translate);
}

TEST_F(ControlTest, FactoryCreatesRegisteredTypesOnly) {
    vdl::gui::CControlFactory factory;
    EXPECT_EQ(factory.CreateControl(TStr("picture")), nullptr) << "before Init";
    factory.Init();
    // Type names ignore case, so this collides with the stock picture type that Init registered.
    // The later registration is dropped without an error.
    factory.RegisterControl(TStr("PICTURE"), &guitest::CreateTestWidget);
    factory.RegisterControl(TStr("mine"), &guitest::CreateTestWidget);
    // The factory hands over a bare pointer and the caller owns it, hence the unique_ptr around
    // each created control.
    std::unique_ptr<CControl> picture(factory.CreateControl(TStr("Picture")));
    ASSERT_NE(picture, nullptr);
    EXPECT_STREQ(picture->GetClassName(), "CPicture") << "the first registration stays";
    std::unique_ptr<CControl> mine(factory.CreateControl(TStr("mine")));
    ASSERT_NE(mine, nullptr);
    EXPECT_STREQ(mine->GetClassName(), "TestWidget");
    // A registered name that is merely the beginning of the requested one does not match.
    EXPECT_EQ(factory.CreateControl(TStr("picturemenu")), nullptr);
    const std::pair<const char*, const char*> stock[] = {
        {"label", "CTextLabel"}, {"BUTTON", "CTextLabel"}, {"LabelMenu", "CLabelMenu"}, {"Dock", "CDock"}};
    for (const auto& entry : stock) {
        std::unique_ptr<CControl> made(factory.CreateControl(TStr(entry.first)));
        ASSERT_NE(made, nullptr) << entry.first;
        EXPECT_STREQ(made->GetClassName(), entry.second) << entry.first;
    }

    // An unregistered type, no type at all, and a type given as quoted text instead of a plain
    // word. Each yields null, so the missing canvas, context and manager do not matter here.
    for (const char* body : {"{ .type picturemenu }", "{ .x 5 }", "{ .type \"picture\" }"}) {
        TextRes description(body);
        EXPECT_EQ(CControl::Create(description.Root(), nullptr, nullptr, nullptr, &mLayout,
                                   &mSystem.GetControlFactory()),
                  nullptr)
            << body;
    }
    TextRes description("{ .type picture .x 10 .alpha 0.5 .onclick go }");
    std::unique_ptr<CControl> made(CControl::Create(description.Root(), &mCanvas, mSystem.GetContext(), &mManager,
                                                    &mLayout, &mSystem.GetControlFactory()));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetVisiblePropertyTReal(2), 10.0f);
    EXPECT_EQ(made->GetVisiblePropertyTReal(8), 0.5f);
    EXPECT_TRUE(made->IsAnimationFinished());
    EXPECT_TRUE(made->IsFocusable()) << "a picture with onclick is focusable";
}

TEST_F(ControlTest, TypedReadsMatchTheTablesCheckedReads) {
    using vdl::CPropTypeBuilder;
    using vdl::gal::TColor;
    auto control = Make(".x 4 .focusable 1");
    ASSERT_NE(control, nullptr);
    const vdl::CPropTable& table = control->GetProperties();
    const uint32_t count = control->GetPropertyCount();
    // The read through the table: the entry's type checked, then its value read.
    const auto plain = [&](uint32_t handle, auto def) {
        using T = decltype(def);
        return handle < table.GetSize() && table.GetType(handle) == CPropTypeBuilder<T>::Type() ? table.GetValue<T>(handle)
                                                                                                   : T();
    };
    // A fixed seed gives the same sequence on every run, so a step number in a failure message can
    // be reproduced.
    std::mt19937 random(7u);
    for (int step = 0; step < 400; ++step) {
        // Every setter on every handle, of whatever type: a setter of another
        // type leaves the entry alone.
        const uint32_t handle = random() % (count + 2);
        switch (random() % 5) {
            // Converted to float before 3 is subtracted; in unsigned arithmetic 0 - 3 would wrap
            // to a huge number.
            case 0: control->SetPropertyTReal(handle, float(random() % 7) - 3.0f, true); break;
            case 1: control->SetPropertyBool(handle, random() % 2 == 0); break;
            case 2: control->SetPropertyTColor(handle, TColor(0.25f * float(random() % 5), 0.5f, 1.0f, 0.75f)); break;
            case 3: control->SetPropertyStrId(handle, TStr(("name" + std::to_string(random() % 3)).c_str())); break;
            default: control->SetPropertyTextId(handle, TText(("Text" + std::to_string(random() % 3)).c_str())); break;
        }
        // Every handle is read back after each single write, not just the one written, so a setter
        // that spills into a neighbouring entry is caught at that very step.
        for (uint32_t h = 0; h < count + 2; ++h) {
            ASSERT_EQ(control->GetPropertyTReal(h), plain(h, 0.0f)) << "step " << step << ", handle " << h;
            ASSERT_EQ(control->GetPropertyBool(h), plain(h, false)) << "step " << step << ", handle " << h;
            const TColor colour = control->GetPropertyTColor(h), expected = plain(h, TColor());
            ASSERT_TRUE(colour.r == expected.r && colour.g == expected.g && colour.b == expected.b &&
                        colour.a == expected.a)
                << "step " << step << ", handle " << h;
            ASSERT_EQ(control->GetPropertyStrId(h), plain(h, TStr())) << "step " << step << ", handle " << h;
            ASSERT_EQ(control->GetPropertyTextId(h), plain(h, TText())) << "step " << step << ", handle " << h;
        }
    }
}
