// The text entry box on a screen, with the host shell's text field scripted
// and text textures made on Mesa: typing, Done, focus lost, "maxchars",
// masking, the screen offset while the field is open, the keys, and a
// password that never reaches the settings file.
#include "gui/CTextEntryBox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TestPaths.h"
#include "TextFieldFixture.h"
#include "WidgetFixture.h"
#include "gui/CSettings.h"
#include "krt/io/CFileSystem.h"
#include "sal/app/iPhone/textinput.h"
#include "vdltest/TempDir.h"

using guitest::TextRes;
using guitest::TStr;
using vdl::gui::CLayout;
using vdl::gui::CTextEntryBox;
using vdl::gui::CTextInput;

namespace {

// Drives a text entry box inside a small layout with touches, keys and ticks, while a scripted
// field stands in for the platform's text input. A typical test builds a screen from layout text,
// taps the box to open the field, edits through mField, then ticks so that the box takes the edit
// and redraws. Results are read back from the box, the bound settings, the drawn textures and the
// list of actions heard. A new screen destroys the one before it, so a box reference is good only
// until the next call to Screen.
class EntryBoxTest : public guitest::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // Registered after the base set-up and before any screen is built, so that a datasource
        // such as "[ option player_name ]" can find these settings by their name. Saving through
        // mManager then covers them too.
        mManager.AddProvider(&mSettings);
    }
    void TearDown() override {
        // The layout goes first, then the text it was built from, both while the base fixture is
        // still set up.
        mScreen.reset();
        mScreenText.reset();
        WidgetTest::TearDown();
    }
    // A screen of an entry box (20, 200, 200 x 44) with the given keys, and a
    // button (300, 200) to take the focus.
    CTextEntryBox& Screen(const std::string& boxKeys) {
        // Drops the old layout before its text is replaced below; otherwise the assignment to
        // mScreenText would free that text under a live layout.
        mScreen.reset();
        // The extra keys land inside the box's own braces, so they extend that control. The order
        // here fixes the indices: the box is control 0 and the button control 1.
        mScreenText = std::make_unique<TextRes>(
            "{ .layout [ { .type entrybox .name box .x 20 .y 200 .width 200 .height 44 " + boxKeys +
            " } { .type button .name other .x 300 .y 200 .width 80 .height 30 .text 'back' .onclick Back } ] }");
        mScreen = std::make_unique<CLayout>(mScreenText->Root(), mSystem.get());
        auto* box = dynamic_cast<CTextEntryBox*>(mScreen->GetControl(0));
        EXPECT_NE(box, nullptr) << "the factory makes entry boxes";
        return *box;
    }
    void Tap(int32_t x, int32_t y) {
        mScreen->OnMousePress(x, y, 0);
        mScreen->OnMouseRelease(x, y);
    }
    // The point (30, 210) lies within the box at its resting place, and still does when a test
    // narrows the box to 100.
    void TapBox() { Tap(30, 210); }
    // One GUI tick, then a render at the next 33 ms step.
    void Tick() {
        // The tick comes before the render, and the clock moves on each time so that every render
        // gets a later time than the last.
        mScreen->OnTick();
        mClock += 33;
        mScreen->OnRender(mClock);
    }
    float Y(uint32_t index) const { return mScreen->GetControl(index)->GetPosition().y; }

    guitest::ScriptedTextField mField;
    // The name given here is the first word of the datasource entries in the layouts.
    vdl::gui::CSettings mSettings{TStr("option")};
    std::unique_ptr<TextRes> mScreenText;
    // Declared after mScreenText, so it is also destroyed before it.
    std::unique_ptr<CLayout> mScreen;
    int32_t mClock = 0;
};

}  // namespace

TEST_F(EntryBoxTest, TypingReachesTheBoundSettingAndDoneClosesWithinTwoTicks) {
    // Set before the screen is built, because the box is expected to start with the bound value.
    mSettings.SetString(TStr("player_name"), "Zed");
    CTextEntryBox& box = Screen(
        ".s60_query 'Your name' .offset_on_active -120 .datasources { .text [ option player_name ] }");
    EXPECT_STREQ(box.GetClassName(), "CTextEntryBox");
    EXPECT_EQ(box.GetCurrentText(), "Zed") << "starts with the bound value";
    EXPECT_TRUE(box.IsFocusable());

    TapBox();
    ASSERT_TRUE(mField.Open()) << "a tap opens the platform field";
    EXPECT_TRUE(box.IsFocused());
    EXPECT_EQ(mField.Field()->mText, "Zed");
    EXPECT_EQ(mField.Field()->mPlaceholder, "Your name");
    // The resting y of 200 plus the offset of -120 gives 80. The button has the same resting y, so
    // it ends at 80 as well.
    EXPECT_EQ(Y(0), 80.0f) << "the box moves up by 120";
    EXPECT_EQ(Y(1), 80.0f) << "and so does every control of the screen";

    // One backspace for each letter of "Zed", leaving the field empty before the new name.
    ASSERT_TRUE(mField.Backspace());
    ASSERT_TRUE(mField.Backspace());
    ASSERT_TRUE(mField.Backspace());
    ASSERT_TRUE(mField.Type("Ada"));
    Tick();
    EXPECT_EQ(box.GetCurrentText(), "Ada");
    EXPECT_STREQ(mSettings.GetString(TStr("player_name")), "Ada") << "the redraw writes the bound value";
    EXPECT_EQ(box.GetPropertyTReal(CTextEntryBox::PROP_NONEMPTY), 1.0f);
    EXPECT_TRUE(box.IsQueryOpen());

    mField.Done();
    int ticks = 0;
    // The limit of 5 makes a box that never closes fail the checks below instead of hanging the
    // test.
    while (box.IsQueryOpen() && ticks < 5) {
        Tick();
        ++ticks;
    }
    EXPECT_LE(ticks, 2) << "Done closes the box within two ticks";
    EXPECT_FALSE(box.IsQueryOpen());
    EXPECT_EQ(Y(0), 200.0f) << "the screen goes back";
    EXPECT_EQ(Y(1), 200.0f);
    EXPECT_STREQ(mSettings.GetString(TStr("player_name")), "Ada");
    EXPECT_TRUE(heard.empty()) << "the field's Done raises no action";
}

TEST_F(EntryBoxTest, FocusLostEndsTheQueryAndKeepsTheTextSoFar) {
    CTextEntryBox& box = Screen("");
    TapBox();
    ASSERT_TRUE(mField.Type("Bo"));
    Tick();
    // The press alone must move the focus, so no release follows. The point is inside the button
    // at its resting place, as this screen sets no offset.
    mScreen->OnMousePress(310, 210, 0);
    ASSERT_FALSE(box.IsFocused()) << "the button took the focus";
    // Typed after the focus has gone but before the next tick. The field accepts the letter, yet
    // the box must keep "Bo" and not become "Bob".
    ASSERT_TRUE(mField.Type("b")) << "the platform field still edits";
    Tick();
    Tick();
    EXPECT_FALSE(box.GetInput().IsActive()) << "the query ends within two ticks";
    EXPECT_STREQ(vdl::sal::input::QueryUserString(), "") << "the platform writes nowhere";
    Tick();
    EXPECT_FALSE(box.IsQueryOpen());
    EXPECT_EQ(box.GetCurrentText(), "Bo") << "edits after the focus left are not taken";
}

TEST_F(EntryBoxTest, MaxcharsLimitsTheBridge) {
    // Without the key the limit is 10. Fractions are cut, so 3.9 gives 3, and negatives become 0.
    // 5000000000 exceeds both integer types, so the box holds the largest unsigned 32-bit value
    // and the bridge the largest signed one.
    struct Case {
        const char* keys;
        uint32_t maxLength;
        int32_t bridgeLength;
    } const cases[] = {
        {"", 10, 10},
        {".maxchars 3", 3, 3},
        {".maxchars 3.9", 3, 3},
        {".maxchars -5", 0, 0},
        {".maxchars 5000000000.0", 4294967295u, 2147483647},
    };
    for (const Case& c : cases) {
        CTextEntryBox& box = Screen(c.keys);
        EXPECT_EQ(box.GetMaxLength(), c.maxLength) << c.keys;
        EXPECT_EQ(box.GetInput().GetMaxLength(), c.bridgeLength) << c.keys;
    }
    CTextEntryBox& box = Screen(".maxchars 3");
    TapBox();
    // The results of Type are not checked, since the last two letters go past the limit of 3.
    for (const char* letter : {"a", "b", "c", "d", "e"}) mField.Type(letter);
    Tick();
    EXPECT_EQ(box.GetCurrentText(), "abc") << "at most three characters reach the box";
}

TEST_F(EntryBoxTest, TextsShowNonemptyAndPasswordsAreMasked) {
    // Text made only of blanks counts as empty, though the text property keeps the blanks. The
    // last case shows that this is judged on the typed text and not on the mask: three stars are
    // drawn, yet nonempty stays 0.
    struct Case {
        const char* mode;
        const char* typed;
        float nonempty;
        const char* shownAs;  // the text a plain box shows for the same image
    } const cases[] = {
        {"default", "", 0.0f, ""},
        {"default", "   ", 0.0f, "   "},
        {"default", "  a", 1.0f, "  a"},
        {"email", "ab", 1.0f, "ab"},
        {"password", "abc", 1.0f, "***"},
        {"password", "   ", 0.0f, "***"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.mode) + " '" + c.typed + "'";
        CTextEntryBox& box = Screen(std::string(".mode ") + c.mode);
        TapBox();
        mField.Type(c.typed);
        Tick();
        EXPECT_EQ(box.GetPropertyTReal(CTextEntryBox::PROP_NONEMPTY), c.nonempty) << what;
        EXPECT_STREQ(box.GetPropertyTextId(CTextEntryBox::PROP_TEXT).GetText(), c.typed)
            << what << ": \"text\" holds the typed text";
        EXPECT_EQ(mField.Field()->mSecure, std::string(c.mode) == "password") << what;

        mField.Done();
        Tick();
        if (*c.typed == 0) continue;
        // The pixels are copied out now because the next call to Screen destroys this box.
        const std::vector<uint8_t> image = guitest::ReadTexture(box.GetTextSprite().mTexture);
        CTextEntryBox& plain = Screen("");
        TapBox();
        mField.Type(c.shownAs);
        Tick();
        EXPECT_EQ(image, guitest::ReadTexture(plain.GetTextSprite().mTexture))
            << what << ": the same image as a plain box showing '" << c.shownAs << "'";
        mField.Done();
        Tick();
    }
}

TEST_F(EntryBoxTest, AWideTextIsShiftedSoItsEndShows) {
    // The text starts 10 in from the left, and 100 wide leaves 80 between the margins. The long
    // text measures 16 * 6 + 5 = 101, which is 21 too wide, so it starts at 10 - 21 = -11. "abc"
    // measures 17 and stays at 10.
    struct Case {
        const char* typed;
        float width;
        float x;  // of the text image within the box
    } const cases[] = {
        {"abc", 200.0f, 10.0f},
        // 17 letters of advance 6, the last 5 wide: 101 in a box of 80.
        {"abcdefghijklmnopq", 100.0f, 10.0f - 21.0f},
    };
    for (const Case& c : cases) {
        // The default limit of 10 would cut the 17 letters short, and the text would then fit.
        CTextEntryBox& box = Screen(".maxchars 30");
        box.SetSize(vdl::GVec2<float>(c.width, 44.0f), true);
        TapBox();
        mField.Type(c.typed);
        mScreen->OnTick();
        const auto sprites = Drawn(box);
        const vdl::gui::TSpriteDraw* text = nullptr;
        for (const auto& sprite : sprites) {
            // The text sprite is recognised by its texture. The null test keeps an untextured
            // sprite from matching a box that has no text image.
            if (sprite.mDesc.mTexture && sprite.mDesc.mTexture.GetConst() == box.GetTextSprite().mTexture.GetConst()) text = &sprite;
        }
        ASSERT_NE(text, nullptr) << c.typed;
        EXPECT_EQ(text->mPosition.x - box.GetVisiblePosition().x, c.x) << c.typed;
        EXPECT_EQ(text->mPosition.y - box.GetVisiblePosition().y, 6.0f) << c.typed;
        mField.Done();
        Tick();
    }
}

TEST_F(EntryBoxTest, OkAndLeftSoftKeyRaiseDone) {
    using namespace vdl::krt::input;
    // OK and the left soft key act on the press and leave the release unhandled. Key 39 is the
    // reverse: only its release is handled, and no action is raised.
    struct Case {
        EKeyCode key;
        bool pressHandled;
        bool releaseHandled;
        std::vector<std::string> heard;
    } const cases[] = {
        {KEY_OK, true, false, {"done"}},
        {KEY_LSK, true, false, {"done"}},
        {KEY_LEFT, false, false, {}},
        {EKeyCode(39), false, true, {}},
    };
    for (const Case& c : cases) {
        CTextEntryBox& box = Screen("");
        // Cleared for each case so that the comparison sees only the actions of this key.
        heard.clear();
        // The key goes straight to the box and not through the layout, so the box needs no focus
        // here.
        EXPECT_EQ(box.OnKeyPress(c.key), c.pressHandled) << int(c.key);
        EXPECT_EQ(box.OnKeyRelease(c.key), c.releaseHandled) << int(c.key);
        EXPECT_EQ(heard, c.heard) << int(c.key);
        EXPECT_FALSE(mField.Open()) << "keys open no field";
    }
}

TEST_F(EntryBoxTest, APasswordNeverReachesTheSettingsFile) {
    vdltest::TempDir folder;
    vdl::krt::io::CFileSystem* files = vdl::krt::io::CFileSystem::GetInstance();
    ASSERT_NE(files, nullptr);
    // Makes the temporary folder the root, so that "settings.dat" is written there and can be read
    // back below.
    files->Init(vdl::krt::io::CPath(folder.Path().c_str(), true));
    Screen(".mode password .datasources { .text [ option secret_word ] }");
    EXPECT_TRUE(mSettings.IsSecret(TStr("secret_word"))) << "marked before anything is typed";
    // An ordinary setting saved beside the secret one, to be looked for in the file.
    mSettings.SetString(TStr("player_name"), "Ada");
    TapBox();
    mField.Type("hunter2");
    Tick();
    mField.Done();
    // Two ticks, as a box may need both to close after Done.
    Tick();
    Tick();
    EXPECT_STREQ(mSettings.GetString(TStr("secret_word")), "hunter2") << "held in memory";
    ASSERT_TRUE(mManager.Save(vdl::krt::io::CFileId("settings.dat")));
    std::ifstream in(folder.File("settings.dat"), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // Without this check, a missing or empty file would satisfy the two searches below.
    ASSERT_NE(bytes.str().find("Ada"), std::string::npos) << "the file was written";
    EXPECT_EQ(bytes.str().find("hunter2"), std::string::npos) << "the password is not in the file";
    EXPECT_EQ(bytes.str().find("secret_word"), std::string::npos) << "nor its key";
    vdl::krt::io::CFileSystem::End();
}

TEST_F(EntryBoxTest, TheOptionsNameBoxStaysInPlaceAndTheLoginPasswordStaysInMemory) {
    // The screens of the content: the options' one entry box is the player's
    // name, kept in the settings file, and does not move while typed in (the
    // pop-up stays where it is); the online login's password box is secret.
    auto boxes = [&](const char* file) {
        // A file that cannot be opened gives an empty string here and no error.
        std::ifstream in(std::string(VDL_CONTENT_SOURCE_DIR) + "/iphone/gui/ui/" + file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    mSettings.SetString(TStr("player_name"), "Ada");
    {
        TextRes screen(boxes("options.txt"));
        ASSERT_TRUE(screen.Ok());
        CLayout layout(screen.Root(), mSystem.get());
        std::vector<CTextEntryBox*> found;
        for (uint32_t i = 0; i < layout.GetControlCount(); ++i) {
            // The cast gives null for other kinds of control, so only entry boxes are collected.
            if (auto* box = dynamic_cast<CTextEntryBox*>(layout.GetControl(i))) found.push_back(box);
        }
        ASSERT_EQ(found.size(), 1u) << "the player's name alone";
        EXPECT_EQ(found[0]->GetCurrentText(), "Ada") << "bound to the player's name";
        EXPECT_FALSE(mSettings.IsSecret(TStr("player_name")));
        EXPECT_EQ(found[0]->GetPropertyTReal(CTextEntryBox::PROP_OFFSET_ON_ACTIVE), 0.0f)
            << "the pop-up stays in place while the name is typed";
    }
    TextRes login(boxes("online_login.txt"));
    ASSERT_TRUE(login.Ok());
    // Building the layout is enough to mark the password's setting as secret; no tap or tick is
    // needed before the checks.
    CLayout layout(login.Root(), mSystem.get());
    EXPECT_FALSE(mSettings.IsSecret(TStr("LoginEmail")));
    EXPECT_TRUE(mSettings.IsSecret(TStr("LoginPassword"))) << "the password stays in memory";
}
