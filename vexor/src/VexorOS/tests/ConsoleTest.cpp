/*
 * Tests the buffered display, the key queue and the terminal functions without a real screen or
 * input device. The display tests write to a small buffer and compare whole rows as text. The
 * keyboard test puts in events and scripted button masks, then drains the queue with GetKey. The
 * terminal tests install both test devices in the shared sTerminal, and their fixture's update
 * callback supplies one scripted key at a time while a read waits. Keys must therefore be scripted
 * before the read is called.
 */
#include "VexorOS/TestFramework/terminalhelper.h"
#include "VexorOS/VirtualDisplayBuffered.h"
#include "VexorOS/VirtualKeyboard.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using VexorOS::GamepadService;
using VexorOS::VirtualKeyboard;
using KeyEvent = VexorOS::VirtualKeyboard::KeyEvent;

// A buffered display that counts its renders.
class RecordingDisplay : public VexorOS::VirtualDisplayBuffered {
public:
    void Render() override { ++renders; }
    std::string Row(int y) {
        std::string row;
        for (int x = 0; x < GetConsoleWidth(); ++x) {
            char c = GetBuffer()[y * GetConsoleWidth() + x];
            // A cell that was never written or was cleared holds zero; showing it as '.' keeps the
            // row at full width and tells it apart from a printed space.
            row += c ? c : '.';
        }
        return row;
    }
    int renders = 0;
};

// Update and GetKey stay those of the base class, so the tests run its real queue and gamepad
// handling; only the device start and stop are emptied.
class QueueKeyboard : public VirtualKeyboard {
public:
    explicit QueueKeyboard(GamepadService* service = nullptr) : VirtualKeyboard(service) {}
    void Init() override {}
    void Shutdown() override {}
};

// Pads whose button masks the test sets between updates.
class ScriptedGamepads : public GamepadService {
public:
    explicit ScriptedGamepads(std::vector<uint32_t>* buttons) : mButtons(buttons) {}
    void Poll() override { ++polls; }
    int GetNumPads() override { return static_cast<int>(mButtons->size()); }
    bool GetState(int pad, State* state) override {
        if ((*mButtons)[pad] == 0xFFFFFFFFu)
            return false;  // this pad has nothing to report
        state->buttons = (*mButtons)[pad];
        return true;
    }
    int polls = 0;

private:
    // Points at the test's own vector, so a mask changed there is seen at the next GetState. The
    // vector has to outlive the keyboard that reads the pads.
    std::vector<uint32_t>* mButtons;
};

KeyEvent Char(int character) {
    KeyEvent event;
    event.character = character;
    event.down = 1;
    return event;
}

// Backspace is recognised by its key code, so the character keeps its default, unlike the events
// from Char.
KeyEvent Backspace() {
    KeyEvent event;
    event.keyCode = VirtualKeyboard::KEY_BACKSPACE;
    event.down = 1;
    return event;
}

}  // namespace

TEST(ConsoleDisplay, PrintWrapsClearsAndScrolls) {
    RecordingDisplay display;
    display.Init(4, 3);
    display.PutString("wxyz", 1, 0, 0);
    display.SetCursorPosition(1, 0);
    display.PrintString("a\n");
    EXPECT_EQ(display.Row(0), "wa..") << "a line feed clears the rest of the row";
    EXPECT_EQ(display.GetCursorX(), 0);
    EXPECT_EQ(display.GetCursorY(), 1);
    display.PrintString("bcde");
    EXPECT_EQ(display.Row(1), "bcde");
    EXPECT_EQ(display.GetCursorY(), 2) << "the last column wraps to the next row";
    // Row 2 takes "fghi" and the wrap after the i needs a fourth row, so all rows move up by one
    // and the j lands on the emptied last row.
    display.PrintString("fghij");
    EXPECT_EQ(display.Row(0), "bcde") << "writing past the last row scrolls by one";
    EXPECT_EQ(display.Row(1), "fghi");
    EXPECT_EQ(display.Row(2), "j...");
    EXPECT_EQ(display.GetCursorY(), 2) << "the cursor stays on the last row";
    // Cell 4 is row 1, column 0, the f that moved up: attributes scroll together with their
    // characters.
    EXPECT_EQ(display.GetAttributes()[4], 7) << "printing uses the current attribute";
}

TEST(ConsoleDisplay, PositionedWritesAreAllOrNothing) {
    RecordingDisplay display;
    display.Init(4, 2);
    // Starting at cell 1, the six characters fill cells 1 to 6 of 8, which is why the text crosses
    // into row 1.
    display.PutString("abcdef", 2, 1, 0);
    EXPECT_EQ(display.Row(0), ".abc");
    EXPECT_EQ(display.Row(1), "def.") << "a text runs on into the next row";
    // Column 2 of row 1 is cell 6, so the z would need cell 8, one past the last; x and y are left
    // out with it.
    display.PutString("xyz", 2, 2, 1);
    EXPECT_EQ(display.Row(1), "def.") << "a text whose last character falls outside writes nothing";
    display.PutChar('q', 3, 9, 9);
    // A negative column must be refused as well, since a plain index calculation would give cell
    // -1.
    display.PutChar('q', 3, -1, 0);
    EXPECT_EQ(display.Row(0), ".abc");

    const char chars[] = "12345";
    const uint16_t attributes[5] = {};
    display.SetArea(chars, attributes, 0, 0, 5, 1);
    EXPECT_EQ(display.Row(0), ".abc") << "one column too wide writes nothing";
    display.SetArea(chars, attributes, 0, 0, 4, 1);
    EXPECT_EQ(display.Row(0), "1234");

    // A sub-display renders into its parent at its position.
    VexorOS::VirtualBufferedSubDisplay sub(&display);
    // The sub-display has its own 2 by 1 buffer. Nothing shows in the parent until Render copies
    // it to columns 2 and 3 of row 1, attribute 5 included.
    sub.Init(2, 1);
    sub.PutString("zz", 5, 0, 0);
    sub.SetPosition(2, 1);
    sub.Render();
    EXPECT_EQ(display.Row(1), "dezz");
    std::vector<char> copy(8);
    std::vector<uint16_t> copyAttributes(8);
    display.GetArea(copy.data(), copyAttributes.data(), 0, 0, 4, 2);
    EXPECT_EQ(std::string(copy.data(), 8), "1234dezz");
    EXPECT_EQ(copyAttributes[7], 5);

    display.PushOffset(1, 1);
    display.PutChar('o', 1, 0, 0);
    // The pop takes the same amounts as the push, so later positions count from the corner again.
    display.PopOffset(1, 1);
    EXPECT_EQ(display.Row(1), "dozz") << "positions add the pushed offset";
}

TEST(ConsoleDisplay, Boxes) {
    RecordingDisplay display;
    display.Init(5, 4);
    display.DrawBox(0, 0, 4, 3, 1);
    EXPECT_EQ(display.Row(0), "+--+.");
    EXPECT_EQ(display.Row(1), "|..|.");
    EXPECT_EQ(display.Row(2), "+--+.");
    display.Clear();
    // With width 1 the left and right edges share column 4, and each corner row shows a single
    // plus sign.
    display.DrawBox(4, 0, 1, 4, 1);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(display.Row(y).substr(4), (y == 0 || y == 3) ? "+" : "|") << "width 1, row " << y;
    display.Clear();
    display.DrawBox(0, 0, 0, 3, 1);
    EXPECT_EQ(display.Row(0), ".....") << "no box below width 1";
}

TEST(ConsoleKeyboard, QueueAndGamepads) {
    QueueKeyboard keyboard;
    int accepted = 0;
    for (int i = 0; i < 96; ++i)
        accepted += keyboard.ReceiveRemoteEvent(Char('a' + i % 26)) ? 1 : 0;
    EXPECT_EQ(accepted, 95) << "a queue of 96 holds 95";
    KeyEvent event;
    ASSERT_TRUE(keyboard.GetKey(&event));
    EXPECT_EQ(event.character, 'a');
    // The last event is the one GetKey just handed out, not the newest in the queue, which would
    // be a 'q' (94 % 26 is 16).
    EXPECT_EQ(keyboard.GetLastEvent().character, 'a');

    std::vector<uint32_t> buttons = {0, 0};
    auto* pads = new ScriptedGamepads(&buttons);
    QueueKeyboard gamepadKeyboard(pads);
    buttons[0] = 1u << 0;  // enter on pad 0
    gamepadKeyboard.Update();
    gamepadKeyboard.Update();  // held: no second event
    // Two new buttons on one pad in one update give one event, here the up key. The enter press is
    // still remembered as held, so the next update does not report it late.
    buttons[1] = (1u << 4) | (1u << 0);  // up and enter together on pad 1
    gamepadKeyboard.Update();
    buttons[1] = 1u << 0;  // enter still held: no event
    buttons[0] = 0xFFFFFFFFu;  // pad 0 reports nothing and keeps its state
    gamepadKeyboard.Update();
    // Had the silent update cleared pad 0's state, enter would count as newly pressed here.
    buttons[0] = (1u << 0) | (1u << 31);
    gamepadKeyboard.Update();  // enter was held: F12 is the new press
    std::vector<std::pair<int, int>> events;  // (key code, pad)
    while (gamepadKeyboard.GetKey(&event)) {
        events.push_back({event.keyCode, event.sourceIndex});
        EXPECT_EQ(event.down, 1);
        EXPECT_EQ(event.character, 0);
    }
    EXPECT_EQ(events, (std::vector<std::pair<int, int>>{{VirtualKeyboard::KEY_ENTER, 0},
                                                         {VirtualKeyboard::KEY_UP, 1},
                                                         {VirtualKeyboard::KEY_F12, 0}}));
    // One poll for each of the five updates, however many pads there are.
    EXPECT_EQ(pads->polls, 5);
    // Button numbers end at 31. Shifting a 32-bit mask by 32 is undefined, so 32 has to be
    // answered before any shift, even with all bits set.
    EXPECT_FALSE(GamepadService::State{0xFFFFFFFFu}.IsBtnPressed(32));
}

// Runs the terminal on the two test devices. SetUp installs them before TerminalStartup, and
// TearDown shuts the terminal down before it puts the platform's devices back, so the next test
// starts from a fresh pair.
class TerminalTest : public ::testing::Test {
protected:
    void SetUp() override {
        mDisplay = new RecordingDisplay();
        mKeyboard = new QueueKeyboard();
        VexorOS::sTerminal.SetDevices(mDisplay, mKeyboard);
        VexorOS::TerminalStartup(Vexor::Functor(this, &TerminalTest::onUpdate));
    }
    void TearDown() override {
        VexorOS::TerminalShutdown();
        VexorOS::sTerminal.SetDevices(VexorOS::VirtualDisplay::Create(), VexorOS::VirtualKeyboard::Create());
    }
    // Keys arrive one per update, so a read ends when the script does.
    void onUpdate() {
        // Counts all updates, which lets a test prove that a call returned without waiting for a
        // key.
        ++mUpdates;
        if (mNext < mScript.size())
            mKeyboard->ReceiveRemoteEvent(mScript[mNext++]);
        else if (mUpdates > 100000)
            mKeyboard->ReceiveRemoteEvent(Char('\r'));  // a wrong script still ends the read
    }
    void type(const std::string& text) {
        for (char c : text)
            mScript.push_back(Char(c));
    }

    RecordingDisplay* mDisplay = nullptr;
    QueueKeyboard* mKeyboard = nullptr;
    std::vector<KeyEvent> mScript;
    // Index of the next key to deliver. It only moves forward, so keys added by a later type call
    // follow those already used.
    size_t mNext = 0;
    int mUpdates = 0;
};

TEST_F(TerminalTest, KeyQueriesConsumeTheirEvent) {
    EXPECT_EQ(VexorOS::GetKeyEventAscii(), -1);
    mKeyboard->ReceiveRemoteEvent(Char('x'));
    mKeyboard->ReceiveRemoteEvent(Char('y'));
    // The query removes the event it finds, so a caller that needs the key cannot ask IsKbHit
    // first and fetch it afterwards.
    EXPECT_TRUE(VexorOS::IsKbHit());
    EXPECT_EQ(VexorOS::GetKeyEventAscii(), 'y') << "IsKbHit took the x";
    EXPECT_FALSE(VexorOS::IsKbHit());
    VexorOS::TerminalPrintf("%d-%s", 12, "ok");
    EXPECT_EQ(mDisplay->Row(0).substr(0, 5), "12-ok");
    EXPECT_GE(mDisplay->renders, 1);
}

TEST_F(TerminalTest, InputEchoesAndTakesBackspace) {
    mDisplay->SetCursorPosition(79, 0);
    type("a");  // lands in the last column; the cursor wraps to row 1
    // The cursor is at column 0 of row 1, so the erase has to step back to column 79 of row 0,
    // where the b is then written.
    mScript.push_back(Backspace());
    type("b");
    type("cd");
    mScript.push_back(Backspace());
    type("\r");
    char line[16];
    EXPECT_EQ(VexorOS::TerminalInput(line, sizeof(line)), 2u);
    EXPECT_STREQ(line, "bc");
    EXPECT_EQ(mDisplay->Row(0).substr(79), "b") << "backspace in column 0 goes to the last column above";
    EXPECT_EQ(mDisplay->GetCursorY(), 2) << "the line end printed a line feed";

    EXPECT_EQ(VexorOS::TerminalInput(line, 1), 0u);
    EXPECT_STREQ(line, "") << "size 1 returns at once";
    line[0] = 'k';
    EXPECT_EQ(VexorOS::TerminalInput(line, 0), 0u);
    EXPECT_EQ(line[0], 'k') << "size 0 stores nothing";
    type("xyz");
    // Size 3 leaves room for two characters and the ending zero, so the z is not stored.
    EXPECT_EQ(VexorOS::TerminalInput(line, 3), 2u) << "at most size - 1 characters";
    EXPECT_STREQ(line, "xy");
}

TEST_F(TerminalTest, ReadsLayLinesOneAfterAnother) {
    type("one\rtwo\r");
    char* first = VexorOS::TerminalRead(true);
    char* second = VexorOS::TerminalRead(false);
    EXPECT_STREQ(first, "one");
    EXPECT_STREQ(second, "two");
    // The second text starts right behind the first one's ending zero: three letters plus one.
    // Passing false is what keeps the first pointer's text intact.
    EXPECT_EQ(second, first + 4);

    type("\r12ab\r");
    // The first line is empty and gives the default 5; the second, "12ab", gives its leading
    // digits.
    EXPECT_EQ(VexorOS::TerminalReadInt(5), 5);
    EXPECT_EQ(VexorOS::TerminalReadInt(5), 12);

    // A continuing read with the buffer used up gives the empty text.
    VexorOS::sCurReadPos = VexorOS::sReadBuffer + VexorOS::READ_BUFFER_SIZE;
    int updates = mUpdates;
    EXPECT_STREQ(VexorOS::TerminalRead(false), "");
    EXPECT_EQ(mUpdates, updates) << "nothing is read";
}
