// The text input bridge over the host shell's scripted text field: UTF-8
// decoding, opening the field over the parent, typing, Done, focus lost, the
// length limit, the field following the parent, and the buffer never left
// bound to a bridge that is gone.
#include "gui/CTextInput.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ControlFixture.h"
#include "TextFieldFixture.h"
#include "gui/CGameDataManager.h"
#include "gui/CGuiSystem.h"
#include "gui/CLayout.h"
#include "krt/ptable/CPropHolder.h"
#include "sal/app/iPhone/textinput.h"

using guitest::TestWidget;
using guitest::TextRes;
using guitest::TStr;
using vdl::gui::CControl;
using vdl::gui::CTextInput;

namespace {

// Cursor positions count encoded bytes, while the selection counts characters: "x" and a
// three-byte character are 2 characters but put the cursor at 4. A byte that can't start a
// sequence becomes "?". A cut sequence keeps the bits read so far: E2 82 gives (2 << 6) | 2 =
// 0x82, which is written back as C2 82, and a lone C3 leaves just 3.
TEST(TextInputText, DecodesUtf8AndPutsTheCursorAtTheEnd) {
    struct Case {
        const char* what;
        const char* text;
        uint32_t characters;
        const char* encoded;
        int32_t cursorX;
    } const cases[] = {
        {"null", nullptr, 0, "", 0},
        {"empty", "", 0, "", 0},
        {"ascii", "abc", 3, "abc", 3},
        {"two-byte character", "\xC3\xA9", 1, "\xC3\xA9", 2},
        {"three-byte character", "x\xE2\x82\xAC", 2, "x\xE2\x82\xAC", 4},
        {"four-byte character", "\xF0\x9F\x98\x80", 1, "\xF0\x9F\x98\x80", 4},
        {"stray continuation byte", "\x80\x41", 2, "?A", 2},
        {"byte 0xFF", "\xFF!", 2, "?!", 2},
        {"sequence cut by the end", "a\xE2\x82", 2, "a\xC2\x82", 3},
        {"lead byte alone at the end", "\xC3", 1, "\x03", 1},
    };
    for (const Case& c : cases) {
        CTextInput input;
        // Gives the input a longer text first, so the null and short cases prove that the old
        // characters, cursor and selection are replaced and not added to.
        input.SetText("something else first");
        input.SetText(c.text);
        EXPECT_EQ(input.GetCharacterCount(), c.characters) << c.what;
        EXPECT_EQ(std::string(input.GetText()), std::string(c.encoded)) << c.what;
        EXPECT_EQ(input.GetCursorX(), c.cursorX) << c.what << ": bytes before the cursor at the end";
        EXPECT_EQ(input.GetSelectionX(), c.characters) << c.what << ": selection starts at the cursor";
        EXPECT_EQ(input.GetSelectionLength(), 0u) << c.what << ": and is empty";
    }
}

// Presses and characters are reported as not taken, yet one key code is taken on release, so press
// and release must be checked separately.
TEST(TextInputText, KeysAndCharactersAreTheFieldsBusiness) {
    CTextInput input;
    EXPECT_FALSE(input.OnKeyPress(vdl::krt::input::KEY_OK));
    EXPECT_FALSE(input.OnChar('a'));
    EXPECT_TRUE(input.OnKeyRelease(vdl::krt::input::EKeyCode(39)));
    EXPECT_FALSE(input.OnKeyRelease(vdl::krt::input::KEY_LEFT));
    EXPECT_FALSE(input.ShouldDisplayCursor()) << "the platform field draws the caret";
}

// Opens no field by itself; each test calls DoQuery when it is ready. Members are destroyed in
// reverse order, so mInput goes first, while the parent it points to and the scripted field are
// still there. Keep mField first and mInput last.
class TextInputTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vdl::krt::PropRegistryInit());
        mSystem.Init(nullptr, &mManager);
        // Must come before Create, which looks up the type named in the description. The fractions
        // in .x and .width are there to show that the field's frame is truncated: 40.7 becomes 40
        // and 200.9 becomes 200.
        mSystem.RegisterControl(TStr("testwidget"), &guitest::CreateTestWidget);
        TextRes description("{ .type testwidget .x 40.7 .y 50 .width 200.9 .height 30 .focusable true }");
        mParent.reset(CControl::Create(description.Root(), &mCanvas, mSystem.GetContext(), &mManager, &mLayout,
                                       &mSystem.GetControlFactory()));
        ASSERT_TRUE(mParent);
        mParent->Focus();
        mInput.SetParent(mParent.get());
        mInput.SetMaxLength(10);
        mInput.SetQueryText("Your name");
        mInput.Begin();
    }

    guitest::ScriptedTextField mField;
    vdl::gui::CGuiSystem mSystem;
    vdl::gui::CGameDataManager mManager;
    vdl::gui::CLayout mLayout{&mSystem};
    guitest::RecordingCanvas mCanvas;
    std::unique_ptr<CControl> mParent;
    CTextInput mInput;
};

TEST_F(TextInputTest, TypingThenDoneEndsTheQuery) {
    mInput.SetText("Al");
    mInput.SetMode(CTextInput::eModeEmail);
    mInput.DoQuery();
    ASSERT_TRUE(mField.Open()) << "the field is shown";
    const auto* field = mField.Field();
    EXPECT_EQ(field->mText, "Al");
    EXPECT_EQ(field->mPlaceholder, "Your name");
    EXPECT_EQ(field->mFrame.mX, 40.0f) << "position and size truncated";
    EXPECT_EQ(field->mFrame.mY, 50.0f);
    EXPECT_EQ(field->mFrame.mWidth, 200.0f);
    EXPECT_EQ(field->mFrame.mHeight, 30.0f);
    EXPECT_EQ(field->mAlpha, 1.0f) << "the parent is not animating";
    EXPECT_FALSE(field->mSecure) << "e-mail mode";
    EXPECT_TRUE(mInput.IsActive());

    // Typed pieces are added to the initial "Al", and GetText is checked after an Update, the tick
    // that takes the field's text over. Update returns true on the single tick that sees the end
    // of the query, so a caller has to act on that result at once.
    EXPECT_TRUE(mField.Type("i"));
    EXPECT_TRUE(mField.Type("ce"));
    EXPECT_FALSE(mInput.Update()) << "still editing";
    EXPECT_STREQ(mInput.GetText(), "Alice");
    EXPECT_EQ(mInput.GetCursorX(), 5);
    EXPECT_TRUE(mInput.IsActive());

    mField.Done();
    EXPECT_TRUE(mInput.Update()) << "the tick that sees Done";
    EXPECT_STREQ(mInput.GetText(), "Alice");
    EXPECT_FALSE(mInput.IsActive());
    EXPECT_FALSE(mInput.Update()) << "reported once";
}

// Ending takes two ticks after Blur: the first Update clears IsRunning, the second closes the
// platform's query and unbinds the buffer. The "b" typed between Blur and the first tick must not
// reach the text, which stays "Bo".
TEST_F(TextInputTest, FocusLostEndsTheQueryWithinTwoTicks) {
    mInput.DoQuery();
    ASSERT_TRUE(mField.Type("Bo"));
    mInput.Update();
    EXPECT_STREQ(mInput.GetText(), "Bo");

    mParent->Blur();
    ASSERT_TRUE(mField.Type("b")) << "the platform field is still editing";
    mInput.Update();
    EXPECT_FALSE(mInput.IsRunning()) << "the bridge stops at once";
    EXPECT_TRUE(mInput.IsActive()) << "while the platform's query is open";
    mInput.Update();
    EXPECT_FALSE(mInput.IsActive()) << "the second tick ends the platform's query";
    EXPECT_STREQ(vdl::sal::input::QueryUserString(), "") << "the buffer is unbound";
    EXPECT_STREQ(mInput.GetText(), "Bo") << "edits after the focus left are not taken";
    ASSERT_TRUE(mField.Type("x"));
    mInput.Update();
    EXPECT_STREQ(mInput.GetText(), "Bo");
}

// Zero and negative maxima both mean that nothing is accepted. After "abc" in the first case the
// second expects "abcdefghij" and not "abcabcdefg", so text from the previous query must be gone
// when the new one opens.
TEST_F(TextInputTest, TheBoxReceivesAtMostTheMaximumLength) {
    struct Case {
        int32_t maximum;
        const char* typed;
        const char* received;
    } const cases[] = {
        {3, "abcdef", "abc"},
        {10, "abcdefghijklmn", "abcdefghij"},
        {0, "abc", ""},
        {-4, "abc", ""},
    };
    for (const Case& c : cases) {
        mInput.SetMaxLength(c.maximum);
        mInput.Begin();
        mInput.DoQuery();
        // Types one character at a time, so the limit cuts between characters; a whole string in
        // one call might be refused or cut as a unit. The results are ignored because calls past
        // the limit are expected to have no effect.
        for (const char* p = c.typed; *p; ++p) mField.Type(std::string(1, *p).c_str());
        mInput.Update();
        EXPECT_STREQ(mInput.GetText(), c.received) << "maximum " << c.maximum;
        // Ends this query and lets the bridge see it, so the next case starts with no query open.
        mField.Done();
        mInput.Update();
    }
    // A maximum past the 128-byte buffer is cut to what it holds.
    mInput.SetMaxLength(1000);
    mInput.Begin();
    mInput.DoQuery();
    const std::string many(200, 'q');
    for (size_t i = 0; i < many.size(); ++i) mField.Type("q");
    mInput.Update();
    EXPECT_EQ(std::string(mInput.GetText()), std::string(127, 'q')) << "127 characters and the terminator";
}

// The parent moves from x 40.7 to 100 with an animation, which the render at time 1000 finishes.
// Alpha 0 hides the field during the move, and the Update after the animation makes it visible at
// the new place.
TEST_F(TextInputTest, TheFieldFollowsTheParentOnceItsAnimationEnds) {
    mParent->OnRender(0);
    mParent->SetPosition(vdl::GVec2<float>(100.0f, 50.0f), false);
    ASSERT_FALSE(mParent->IsAnimationFinished());
    mInput.DoQuery();
    EXPECT_EQ(mField.Field()->mAlpha, 0.0f) << "hidden while the parent moves";
    mParent->OnRender(1000);
    ASSERT_TRUE(mParent->IsAnimationFinished());
    mInput.Update();
    EXPECT_EQ(mField.Field()->mAlpha, 1.0f);
    EXPECT_EQ(mField.Field()->mFrame.mX, 100.0f) << "moved with the parent";
}

// The fixture's own input never calls DoQuery here, so an open field could only come from the
// orphan.
TEST_F(TextInputTest, NoParentOpensNothing) {
    CTextInput orphan;
    orphan.DoQuery();
    EXPECT_FALSE(mField.Open());
    EXPECT_FALSE(orphan.IsActive());
    EXPECT_FALSE(orphan.Update());
}

// After Done the platform still holds the address of the bridge's buffer, so destroying the bridge
// has to unbind it. EXPECT_EQ and EXPECT_NE on char pointers compare addresses and not text, so
// the old buffer is never read once the inner scope has ended.
TEST_F(TextInputTest, ABridgeGoneAfterDoneLeavesNoBufferBound) {
    const char* buffer = nullptr;
    {
        CTextInput input;
        input.SetParent(mParent.get());
        input.SetMaxLength(8);
        input.DoQuery();
        mField.Type("pw");
        input.Update();
        buffer = vdl::sal::input::QueryUserString();
        mField.Done();
        EXPECT_TRUE(input.Update());
        EXPECT_EQ(vdl::sal::input::QueryUserString(), buffer) << "after Done the platform keeps the buffer";
    }
    EXPECT_NE(vdl::sal::input::QueryUserString(), buffer) << "not the freed buffer";
    EXPECT_STREQ(vdl::sal::input::QueryUserString(), "");
}

}  // namespace
