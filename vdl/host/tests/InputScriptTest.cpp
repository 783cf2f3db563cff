// The driver's input script: refusal of bad lines, and touches and keys
// played through the headless backend's view and the kernel's input, which
// must deliver touches at the script's screen units on every device.
#include <gtest/gtest.h>

#include <fstream>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "CHeadlessBackend.h"
#include "InputScript.h"
#include "krt/app/CApplicationBase.h"
#include "krt/input/CKeyboard.h"
#include "krt/input/CMouse.h"
#include "krt/input/input.h"
#include "sal/app/CAppShell.h"
#include "sal/app/iPhone/ApplicationDelegates.h"
#include "sal/app/iPhone/HostDevice.h"
#include "sal/app/iPhone/textinput.h"
#include "sal/display/iPhone/CDisplay.h"
#include "sal/display/ReferenceResolution.h"
#include "sal/init.h"
#include "sal/platform/info.h"
#include "vdltest/GLSeam.h"
#include "vdltest/TempDir.h"

using namespace vdl;

namespace {

TEST(InputScript, BadLinesAreRefusedWithTheirNumber) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"10 touch down 1 2\nabc key down OK\n", "line 2: 'abc' is not a time"},
        {"-5 key down OK\n", "line 1: '-5' is not a time"},
        {"nan key down OK\n", "line 1: 'nan' is not a time"},
        {"100 key down OK\n50 key up OK\n", "line 2: time 50 lies before the line above"},
        {"# comment\n\n10\n", "line 3: an event (touch, key, shot, focus, invite, text, delete, wait, monkey, home, "
                               "quit or entity) must"},
        {"10 swipe 1 2\n", "line 1: unknown event 'swipe'"},
        {"10 touch press 1 2\n", "line 1: touch phase 'press' is not down, move or up"},
        {"10 touch down 1\n", "line 1: touch takes down|move|up, x, y"},
        {"10 touch down 1 2 3 4\n", "line 1: touch takes"},
        {"10 touch down x 2\n", "line 1: the touch's x and y must be numbers"},
        {"10 touch down 481 2\n", "line 1: the touch lies outside the 480 x 320 screen"},
        {"10 touch down 5 -1\n", "line 1: the touch lies outside"},
        {"10 touch down 5 5 0\n", "line 1: a touch id is a whole number from 1 to 255"},
        {"10 touch down 5 5 1.5\n", "line 1: a touch id"},
        {"10 key down\n", "line 1: key takes down|up and a key"},
        {"10 key hold OK\n", "line 1: key phase 'hold' is not down or up"},
        {"10 key down ENTER\n", "line 1: 'ENTER' is no key"},
        {"10 key down 68\n", "line 1: '68' is no key"},
        {"10 key down 2.5\n", "line 1: '2.5' is no key"},
        {"10 shot\n", "line 1: shot takes one file name"},
        {"10 shot a.ppm b.ppm\n", "line 1: shot takes one file name"},
        {"10 focus\n", "line 1: focus takes off or on"},
        {"10 focus away\n", "line 1: focus takes off or on"},
        {"10 focus off on\n", "line 1: focus takes off or on"},
        {"10 invite\n", "line 1: invite takes a game id and an optional name"},
        {"10 entity soldier\n", "line 1: entity takes a name and hold, goto <x> <y>, life <value>, "
                                "weapon <name>, fire <target>, pose <clip> <sample> <x> <y> <heading>, camera free|game or "
                                "logicmap <0|1|2>"},
        {"10 entity player camera\n", "line 1: camera takes free or game"},
        {"10 entity player logicmap all\n", "line 1: logicmap takes 0, 1 or 2"},
        {"10 entity soldier jump\n", "line 1: entity takes a name and hold"},
        {"10 entity soldier hold now\n", "line 1: hold takes nothing more"},
        {"10 entity soldier goto 1\n", "line 1: goto takes the point's x and y in metres"},
        {"10 entity soldier goto 1 inf\n", "line 1: goto takes the point's x and y"},
        {"10 entity soldier life\n", "line 1: life takes one number"},
        {"10 entity soldier life nan\n", "line 1: life takes one number"},
        {"10 entity player weapon\n", "line 1: weapon takes the weapon's name"},
        {"10 entity player weapon sniper_rifle now\n", "line 1: weapon takes the weapon's name"},
        {"10 entity player fire\n", "line 1: fire takes the target's name"},
        {"10 entity player fire soldier now\n", "line 1: fire takes the target's name"},
        {"10 entity soldier pose anim/walk.bin 4 1 2\n",
         "line 1: pose takes a clip file, a sample, x, y and a heading in degrees"},
        {"10 text\n", "line 1: text takes the words to type"},
        {"10 wait\n", "line 1: wait takes state, a state name and a frame count"},
        {"10 wait state Menu\n", "line 1: wait takes state"},
        {"10 wait frames Menu 10\n", "line 1: a wait's time-out is a number of milliseconds from 1 to 3600000"},
        {"10 wait 500\n", "line 1: wait takes a time-out in milliseconds and the text to wait for"},
        {"10 wait 0 found\n", "line 1: a wait's time-out"},
        {"10 wait 3600001 found\n", "line 1: a wait's time-out"},
        {"10 wait nan found\n", "line 1: a wait's time-out"},
        {"10 wait state Menu 0\n", "line 1: a wait's frame count is a whole number from 1 to 1000000"},
        {"10 wait state Menu 2.5\n", "line 1: a wait's frame count"},
        {"10 wait state Menu 1000001\n", "line 1: a wait's frame count"},
        {"10 quit now\n", "line 1: quit takes nothing more"},
        {"10 delete\n", "line 1: delete takes a character count from 1 to 10000"},
        {"10 delete 0\n", "line 1: delete takes"},
        {"10 delete 10001\n", "line 1: delete takes"},
        {"10 delete 2 3\n", "line 1: delete takes"},
        {"10 monkey 7\n", "line 1: monkey takes a seed from 0 to 4294967295, an input count from 1 to 1000000"},
        {"10 monkey -1 100\n", "line 1: monkey takes a seed"},
        {"10 monkey 4294967296 100\n", "line 1: monkey takes a seed"},
        {"10 monkey 1.5 100\n", "line 1: monkey takes a seed"},
        {"10 monkey 7 0\n", "line 1: monkey takes a seed"},
        {"10 monkey 7 1000001\n", "line 1: monkey takes a seed"},
        {"10 home\n", "line 1: home takes a frame count from 1 to 1000000"},
        {"10 home 0\n", "line 1: home takes a frame count"},
        {"10 home 60 more\n", "line 1: home takes a frame count"},
    };
    for (const auto& row : cases) {
        host::CInputScript script;
        std::string error;
        EXPECT_FALSE(script.Parse(row.text, 480.0f, 320.0f, error)) << row.text;
        EXPECT_EQ(error.rfind(row.error, 0), 0u) << row.text << " gave: " << error;
    }
    host::CInputScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("# all kinds\n0 touch down 0 0\n16.5 touch move 480 320 7\n16.5 touch up 480 320 7\n"
                             "20 key down ESC\n20 key up 16\n30 shot out.ppm\n40 focus off\n50 focus on\n"
                             "60 invite 42 Ada  Lovelace\n70 invite 43\n",
                             480.0f, 320.0f, error))
        << error;
    ASSERT_EQ(script.Events().size(), 10u);
    EXPECT_EQ(script.Events()[8].mKind, host::TScriptEvent::INVITE);
    EXPECT_EQ(script.Events()[8].mFile, "42\tAda Lovelace") << "the id, a tab and the name's words";
    EXPECT_EQ(script.Events()[9].mFile, "43") << "no name, no tab";
    EXPECT_EQ(script.Events()[6].mKind, host::TScriptEvent::FOCUS_OFF);
    EXPECT_EQ(script.Events()[7].mKind, host::TScriptEvent::FOCUS_ON);
    EXPECT_EQ(script.Events()[1].mId, 7u);
    EXPECT_EQ(script.Events()[3].mKey, 23);
    EXPECT_EQ(script.Events()[4].mKey, 16);
    EXPECT_EQ(script.Events()[5].mFile, "out.ppm");
    EXPECT_EQ(script.Events()[5].mLine, 7u);
}

// What the application saw: touches in reference units and keys.
struct TSeen {
    uint32_t kind;
    float x, y;
    uint32_t clock = 0;  // the application's clock when it came
    unsigned frame = 0;  // the application's update that saw it, from 1
};
std::vector<TSeen> gTouches;
uint32_t gClock = 0;
unsigned gFrame = 0;
std::vector<std::pair<uint32_t, int32_t>> gKeys;

// An application with a main display turned to landscape and the game's
// 480 x 320 reference resolution, recording its input each frame.
class InputApplication : public krt::CApplicationBase {
public:
    bool Init() override {
        krt::input::Init(true, true, false);
        // A GL start over the null table sets the display's pixel scale.
        sal::gAEGLLayer = &mLayer;
        mDisplay = sal::CreateDisplay();
        mDisplay->InitGL(1, 1);
        sal::IDisplay::SetMainDisplay(static_cast<sal::CDisplayBase*>(mDisplay));
        mDisplay->SetOrientation(sal::IDisplay::ORIENTATION_LANDSCAPE);
        sal::ReferenceResolution::SetResolution(480, 320);
        return true;
    }
    bool Update() override {
        // The devices publish only at a later time than their last update,
        // which they keep across runs.
        gClock += 16;
        ++gFrame;
        krt::input::GatherPendingEvents(gClock);
        krt::input::Update(gClock);
        const krt::input::TMouseEvent* touches = nullptr;
        const uint32_t touchCount = krt::input::Mouse::GetEvents(&touches);
        for (uint32_t i = 0; i < touchCount; ++i) {
            gTouches.push_back({touches[i].mKind, touches[i].mFX, touches[i].mFY, gClock, gFrame});
        }
        const krt::input::TKeyboardEvent* keys = nullptr;
        const uint32_t keyCount = krt::input::Keyboard::GetEvents(&keys);
        for (uint32_t i = 0; i < keyCount; ++i) gKeys.emplace_back(keys[i].mKind, keys[i].mKeyCode);
        return true;
    }
    void End() override {
        sal::DestroyDisplay(mDisplay);
        sal::gAEGLLayer = nullptr;
        krt::input::End();
        delete this;
    }
    const char* GetDataPath() const override { return "/"; }

private:
    sal::IDisplay* mDisplay = nullptr;
    vdltest::gl::CTableLayer mLayer{nullptr, &vdltest::gl::NullTable()};
};

krt::app::IApplication* CreateInputApplication(int, char**) { return new InputApplication(); }
void InputParams(bool& logger, bool& profiler) { logger = profiler = false; }

struct TPlay {
    host::CInputScript script;
    std::string error;
};

void PlayHook(sal::app::CAppShell& shell, unsigned frame, void* context) {
    TPlay& play = *static_cast<TPlay*>(context);
    play.script.Play(shell, (frame + 1) * shell.FrameInterval() * 1000.0, nullptr, play.error);
}

// Runs `frames` headless frames of the application that `create` makes,
// the script played between them; the backend's exit code.
int RunHeadless(krt::app::ApplicationFactory create, TPlay& play, unsigned frames) {
    sal::app::CAppShell shell(create, &InputParams);
    host::CHeadlessBackend backend;
    backend.SetFrameHook(&PlayHook, &play);
    sal::app::THostRunOptions options;
    options.mFrameCount = frames;
    char name[] = "test";
    char* argv[] = {name};
    return backend.Run(shell, 1, argv, options);
}

TEST(InputScript, TouchesArriveAtTheirScreenUnitsOnEveryDevice) {
    vdltest::TempDir folder;
    sal::host::SetLogRedirection(false);
    sal::host::SetAppFolders(folder.Path().c_str(), folder.Path().c_str());
    const struct {
        float x, y;
    } points[] = {{240.0f, 160.0f}, {10.0f, 300.0f}, {470.0f, 5.0f}, {0.0f, 0.0f}};
    for (const char* device : {"phone", "phone-hd", "tablet"}) {
        SCOPED_TRACE(device);
        sal::app::iPhone::TDeviceProfile profile;
        ASSERT_TRUE(sal::app::iPhone::GetDeviceProfile(device, profile));
        sal::app::iPhone::host::ResetDevice(profile);
        std::string text = "10 key down OK\n20 key up OK\n";
        int time = 40;
        for (const auto& point : points) {
            for (const char* phase : {"down", "up"}) {
                text += std::to_string(time) + " touch " + phase + " " + std::to_string(point.x) + " " +
                        std::to_string(point.y) + "\n";
                time += 20;
            }
        }
        TPlay play;
        ASSERT_TRUE(play.script.Parse(text, 480.0f, 320.0f, play.error)) << play.error;
        gTouches.clear();
        gKeys.clear();
        ASSERT_EQ(RunHeadless(&CreateInputApplication, play, 30), 0);
        EXPECT_TRUE(play.error.empty()) << play.error;

        ASSERT_EQ(gKeys.size(), 2u) << "a press and a release";
        EXPECT_EQ(gKeys[0], std::make_pair(uint32_t(krt::input::KEYBOARD_EVENT_PRESSED), int32_t(16)));
        EXPECT_EQ(gKeys[1], std::make_pair(uint32_t(krt::input::KEYBOARD_EVENT_RELEASED), int32_t(16)));
        ASSERT_EQ(gTouches.size(), std::size(points) * 2) << "every touch down and up reached the application";
        for (size_t i = 0; i < gTouches.size(); ++i) {
            const auto& point = points[i / 2];
            EXPECT_NEAR(gTouches[i].x, point.x, 1.5f) << "touch " << i;
            EXPECT_NEAR(gTouches[i].y, point.y, 1.5f) << "touch " << i;
        }
    }
    sal::app::iPhone::host::ResetDevice(sal::app::iPhone::TDeviceProfile());
    sal::host::SetLogRedirection(true);
}

// What a window hands the game before frame n, recorded, reaches the game in
// frame n when the recording is played headless (what comes before the
// first frame, in the second); keys, focus lines and ids past a script's
// range are written so that the script reads them back.
TEST(InputScript, ARecordingPlaysEachTouchInTheFrameItWasHandedOverFor) {
    vdltest::TempDir folder;
    sal::host::SetLogRedirection(false);
    sal::host::SetAppFolders(folder.Path().c_str(), folder.Path().c_str());
    sal::app::iPhone::host::ResetDevice(sal::app::iPhone::TDeviceProfile());
    const std::string path = folder.File("recorded.txt");
    const unsigned frames[] = {1, 2, 3, 7, 30, 31};
    {
        host::CScriptRecorder recorder;
        std::string error;
        ASSERT_TRUE(recorder.Open(path, error)) << error;
        for (unsigned n : frames) {
            const double at = host::CScriptRecorder::TimeBeforeFrame(n);
            recorder.Touch(at, 0, float(10 * n), 100.0f, 3);
            recorder.Touch(at, 2, float(10 * n), 100.0f, 3);
        }
        recorder.Key(host::CScriptRecorder::TimeBeforeFrame(35), true, 23);
        recorder.Focus(host::CScriptRecorder::TimeBeforeFrame(36), false);
        recorder.Touch(host::CScriptRecorder::TimeBeforeFrame(37), 0, 5.5f, 6.25f, 0x100 + 9);
        EXPECT_TRUE(recorder.Error().empty()) << recorder.Error();
    }
    TPlay play;
    ASSERT_TRUE(play.script.Load(path, 480.0f, 320.0f, play.error)) << play.error;
    const std::vector<host::TScriptEvent> events = play.script.Events();
    ASSERT_EQ(events.size(), std::size(frames) * 2 + 3);
    EXPECT_EQ(events[12].mKind, host::TScriptEvent::KEY_DOWN);
    EXPECT_EQ(events[12].mKey, 23);
    EXPECT_EQ(events[13].mKind, host::TScriptEvent::FOCUS_OFF);
    EXPECT_EQ(events[14].mId, 41u) << "a touch screen's finger 0x109 as 32 + 9";
    EXPECT_EQ(events[14].mX, 5.5f);
    EXPECT_EQ(events[14].mY, 6.25f);
    // Without the focus line the run would pause; only the touches matter here.
    play.script = host::CInputScript();
    std::string text;
    for (size_t i = 0; i < std::size(frames) * 2; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "%.3f touch %s %g %g 3\n", events[i].mTime, i % 2 ? "up" : "down",
                      double(events[i].mX), double(events[i].mY));
        text += line;
    }
    ASSERT_TRUE(play.script.Parse(text, 480.0f, 320.0f, play.error)) << play.error;
    gTouches.clear();
    gFrame = 0;
    ASSERT_EQ(RunHeadless(&CreateInputApplication, play, 40), 0);
    ASSERT_EQ(gTouches.size(), std::size(frames) * 2);
    for (size_t i = 0; i < gTouches.size(); ++i) {
        const unsigned n = frames[i / 2];
        EXPECT_EQ(gTouches[i].frame, n == 1 ? 2u : n) << "the touch handed over before frame " << n;
    }
    sal::host::SetLogRedirection(true);
}

std::vector<std::pair<int, std::string>> gInvitations;

TEST(InputScript, InvitationsGoThroughTheDelegateAsPushNotifications) {
    vdltest::TempDir folder;
    sal::host::SetLogRedirection(false);
    sal::host::SetAppFolders(folder.Path().c_str(), folder.Path().c_str());
    gInvitations.clear();
    g_invitationReceived = [](int id, const char* name) { gInvitations.emplace_back(id, name); };
    TPlay play;
    ASSERT_TRUE(play.script.Parse("10 invite 77 Ada\n20 invite 4294967373 Wrapped\n30 invite -1 Sentinel\n"
                                  "40 invite 5\n",
                                  480.0f, 320.0f, play.error))
        << play.error;
    ASSERT_EQ(RunHeadless(&CreateInputApplication, play, 10), 0);
    g_invitationReceived = nullptr;
    sal::host::SetLogRedirection(true);
    EXPECT_EQ(gInvitations, (std::vector<std::pair<int, std::string>>{{77, "Ada"}, {5, "?"}}))
        << "game ids out of range or signed are dropped";
}

// Orders reach the handler with their words when due; one it refuses ends
// the play with the line and its reason, and so does a driver without one.
TEST(InputScript, OrdersGoToTheHandlerInTurn) {
    sal::app::CAppShell shell(&CreateInputApplication, &InputParams);
    host::CInputScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("10 entity s hold\n20 entity s fire t\n22 entity s goto 1.5 -2\n30 entity t life 0\n"
                             "40 entity s life 1\n",
                             480.0f, 320.0f, error))
        << error;
    std::vector<std::vector<std::string>> seen;
    script.SetOrderHandler([&](const std::vector<std::string>& words, std::string& reason) {
        if (words[0] != "s") {
            reason = "no entity \"" + words[0] + "\"";
            return false;
        }
        seen.push_back(words);
        return true;
    });
    EXPECT_TRUE(script.Play(shell, 25.0, nullptr, error)) << error;
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{
                        {"s", "hold"}, {"s", "fire", "t"}, {"s", "goto", "1.5", "-2"}}));
    EXPECT_FALSE(script.Play(shell, 45.0, nullptr, error));
    EXPECT_EQ(error, "line 4: no entity \"t\"");
    EXPECT_EQ(seen.size(), 3u) << "nothing after the refused order that round";

    host::CInputScript unhandled;
    ASSERT_TRUE(unhandled.Parse("0 entity s hold\n", 480.0f, 320.0f, error));
    EXPECT_FALSE(unhandled.Play(shell, 0.0, nullptr, error));
    EXPECT_EQ(error, "line 1: the driver takes no orders");
}

// An application that asks for a text at its second frame and again at its
// tenth, through the platform's text input, keeping what each query gave.
std::vector<std::string> gTyped;
class TextApplication : public InputApplication {
public:
    bool Update() override {
        ++mFrames;
        if (mFrames == 2 || mFrames == 10) {
            mOutput[0] = 0;
            sal::input::TQueryParams query = {};
            // The second field starts with a text of its own.
            query.text = mFrames == 10 ? "hold" : "";
            query.output = mOutput;
            query.outputSize = int32_t(sizeof mOutput);
            query.mode = 2;
            sal::input::RequestString(&query);
            mAsking = true;
        } else if (mAsking && sal::input::IsQueryFinished()) {
            gTyped.push_back(mOutput);
            sal::input::FinishQuery();
            mAsking = false;
        }
        return InputApplication::Update();
    }

private:
    unsigned mFrames = 0;
    bool mAsking = false;
    char mOutput[16] = "";
};
krt::app::IApplication* CreateTextApplication(int, char**) { return new TextApplication(); }

// Text goes into the field being edited, words joined by one space, and
// presses its done key; delete takes characters off its end; no field being
// edited, or a text the field refuses, ends the play at its line without
// quoting the text.
TEST(InputScript, TextIsTypedIntoTheFieldBeingEdited) {
    vdltest::TempDir folder;
    sal::host::SetLogRedirection(false);
    sal::host::SetAppFolders(folder.Path().c_str(), folder.Path().c_str());
    struct Case {
        const char* script;
        std::vector<std::string> typed;
        const char* error;
    };
    const Case cases[] = {
        {"50 text ab  cd\n200 text x\n", {"ab cd", "holdx"}, ""},
        {"50 text ab\n200 delete 3\n210 text ey\n", {"ab", "hey"}, ""},
        {"50 delete 2\n60 text ab\n200 delete 100\n210 text z\n", {"ab", "z"}, ""},
        {"0 text early\n", {}, "line 1: no text field is being edited"},
        {"0 delete 1\n", {}, "line 1: no text field is being edited"},
        {"50 text ab\n200 text caf\xc3\xa9\n", {"ab"}, "line 2: the text field refused the text"},
    };
    for (const Case& c : cases) {
        TPlay play;
        ASSERT_TRUE(play.script.Parse(c.script, 480.0f, 320.0f, play.error)) << play.error;
        gTyped.clear();
        ASSERT_EQ(RunHeadless(&CreateTextApplication, play, 20), 0);
        EXPECT_EQ(play.error, c.error) << c.script;
        EXPECT_EQ(gTyped, c.typed) << c.script;
    }
    sal::host::SetLogRedirection(true);
}

// A wait holds the lines below it until the state is reached, pauses once a
// frame spent waiting and shifts the later lines by the time it took.
TEST(InputScript, WaitsHoldTheLinesBelowUntilTheStateIsReached) {
    sal::app::CAppShell shell(&CreateInputApplication, &InputParams);
    std::string error;
    host::CInputScript script;
    ASSERT_TRUE(script.Parse("100 wait state Login 50\n150 entity s hold\n150 quit\n", 480.0f, 320.0f, error))
        << error;
    std::string state = "Connecting";
    unsigned pauses = 0;
    std::vector<double> ordered;
    double now = 0.0;
    script.SetStateQuery([&] { return state; });
    script.SetWaitPause([&] { ++pauses; });
    script.SetOrderHandler([&](const std::vector<std::string>&, std::string&) {
        ordered.push_back(now);
        return true;
    });
    for (int frame = 1; frame <= 30; ++frame) {
        now = frame * 10.0;
        if (frame == 20) state = "login";  // the state machine's names ignore case
        ASSERT_TRUE(script.Play(shell, now, nullptr, error)) << error;
    }
    EXPECT_EQ(pauses, 10u) << "frames 10 to 19 waited";
    EXPECT_EQ(ordered, std::vector<double>{250.0}) << "50 ms after the wait ended at 200 ms, not at 150 ms";
    EXPECT_TRUE(script.QuitRequested());
    EXPECT_TRUE(script.Finish(nullptr, error)) << error;

}

// The script's text waits read (and take) the lines of `log`; each order
// records the clock `now` it played at.
void HookLogAndOrders(host::CInputScript& script, std::vector<std::string>& log, std::vector<double>& ordered,
                      const double& now) {
    script.SetLogSource([&log](std::vector<std::string>& lines) {
        lines.insert(lines.end(), log.begin(), log.end());
        log.clear();
    });
    script.SetOrderHandler([&ordered, &now](const std::vector<std::string>&, std::string&) {
        ordered.push_back(now);
        return true;
    });
}

// A text wait holds the lines below it until a new log line holds the text
// and shifts the later lines by the time it took.
TEST(InputScript, TextWaitsHoldTheLinesBelowUntilANewLogLineHoldsTheText) {
    sal::app::CAppShell shell(&CreateInputApplication, &InputParams);
    std::string error;
    host::CInputScript script;
    ASSERT_TRUE(script.Parse("50 focus on\n100 wait 5000 mp: player  added\n100 entity a hold\n100 wait 5000 mp: match\n"
                             "150 entity s hold\n150 quit\n",
                             480.0f, 320.0f, error))
        << error;
    ASSERT_EQ(script.Events()[1].mKind, host::TScriptEvent::WAIT_TEXT);
    EXPECT_EQ(script.Events()[1].mFile, "mp: player added") << "words joined by one space";
    std::vector<std::string> log = {"GR4: frame 1: mp: player added \"Old\""};
    unsigned pauses = 0;
    std::vector<double> ordered;
    double now = 0.0;
    HookLogAndOrders(script, log, ordered, now);
    script.SetWaitPause([&] { ++pauses; });
    for (int frame = 1; frame <= 30; ++frame) {
        now = frame * 10.0;
        if (frame == 15) log.push_back("GR4: frame 15: state Lobby");
        if (frame == 3) log.push_back("GR4: frame 3: mp: player added \"Early\"");
        if (frame == 12) log.push_back("GR4: frame 12: mp: player added \"Guest\" id 7");
        if (frame == 20) {
            log.push_back("GR4: frame 20: mp: player added \"Other\" id 8");
            log.push_back("GR4: frame 20: mp: match started");
        }
        ASSERT_TRUE(script.Play(shell, now, nullptr, error)) << error;
    }
    EXPECT_EQ(pauses, 10u) << "frames 10 to 19 waited";
    EXPECT_EQ(ordered, (std::vector<double>{120.0, 250.0}))
        << "the first wait met at frame 12, not by the lines from before the focus line; the second by the line "
           "after the first one's, 50 ms after it ended at 200 ms";
    EXPECT_TRUE(script.QuitRequested());
    EXPECT_TRUE(script.Finish(nullptr, error)) << error;

}

// A touch's lines count from its press: a press that sets off the awaited
// line before the finger lifts still meets the wait after the lift, while
// any other line played in between makes the earlier lines old.
TEST(InputScript, TextWaitsCountATouchsLinesFromItsPress) {
    sal::app::CAppShell shell(&CreateInputApplication, &InputParams);
    const struct {
        const char* between;
        double met;
    } cases[] = {
        {"80 touch move 12 12\n90 touch up 12 12\n", 100.0},
        {"80 focus on\n90 touch up 12 12\n", 150.0},
    };
    for (const auto& c : cases) {
        std::string error;
        host::CInputScript script;
        ASSERT_TRUE(script.Parse(std::string("50 touch down 10 10\n") + c.between +
                                     "100 wait 5000 signed in\n100 entity a hold\n100 quit\n",
                                 480.0f, 320.0f, error))
            << error;
        std::vector<std::string> log;
        std::vector<double> ordered;
        double now = 0.0;
        HookLogAndOrders(script, log, ordered, now);
        for (int frame = 1; frame <= 20; ++frame) {
            now = frame * 10.0;
            if (frame == 3) log.push_back("GR4: signed in (before the press)");
            if (frame == 6) log.push_back("GR4: signed in");
            if (frame == 15) log.push_back("GR4: signed in again");
            ASSERT_TRUE(script.Play(shell, now, nullptr, error)) << error;
        }
        EXPECT_EQ(ordered, std::vector<double>{c.met}) << c.between;
        EXPECT_TRUE(script.Finish(nullptr, error)) << error;
    }
}

// A wait of either kind ends the play naming what it waited for when its
// bound passes, when the run ends first, or when the driver gives it nothing
// to read.
TEST(InputScript, AWaitNotMetEndsThePlayNamingWhatItWaitedFor) {
    sal::app::CAppShell shell(&CreateInputApplication, &InputParams);
    struct Case {
        const char* script;
        bool hooked;
        int frames;
        const char* error;
        bool finishFails;
        int framesPlayed;  // -1: not checked
    };
    const Case cases[] = {
        {"0 wait state Login 3\n", true, 4, "line 1: state Login not reached within 3 frames (the state is Connecting)",
         false, 4},
        {"0 wait state Login 3\n", true, 2, "line 1: the run ended while waiting for state Login", true, -1},
        {"0 wait state Login 3\n", false, 1, "line 1: the driver reports no GUI state to wait for", false, -1},
        {"0 wait 300 hosting\n", true, 40, "line 1: no log line held 'hosting' within 300 ms", false, 32},
        {"0 wait 300 hosting\n", true, 20, "line 1: the run ended while waiting for a log line holding 'hosting'", true,
         -1},
        {"0 wait 300 hosting\n", false, 1, "line 1: the driver reads no log to wait on", false, -1},
    };
    for (const Case& c : cases) {
        std::string error;
        host::CInputScript waiting;
        ASSERT_TRUE(waiting.Parse(c.script, 480.0f, 320.0f, error)) << error;
        if (c.hooked) {
            waiting.SetStateQuery([] { return std::string("Connecting"); });
            waiting.SetLogSource([](std::vector<std::string>& lines) { lines.push_back("GR4: found"); });
        }
        bool played = true;
        int frame = 0;
        for (; frame < c.frames && played; ++frame) played = waiting.Play(shell, frame * 10.0, nullptr, error);
        if (c.finishFails) {
            EXPECT_TRUE(played) << error;
            EXPECT_FALSE(waiting.Finish(nullptr, error));
        } else {
            EXPECT_FALSE(played);
        }
        EXPECT_EQ(error, c.error) << c.script;
        EXPECT_FALSE(waiting.QuitRequested());
        if (c.framesPlayed >= 0) {
            EXPECT_EQ(frame, c.framesPlayed) << c.script << ": given up at the first frame past its bound";
        }
    }
}

}  // namespace

// A script plays another's lines moved by its time: a whole campaign from
// each mission's script; or a part of them, from a time on or between two
// times, moved so that the part begins at its time. A played script (or a
// part) that plays one more, a missing one, a played line out of order and a part that
// ends before it begins are refused with the file or line.
TEST(InputScript, PlayLinesBringInAnotherScriptsLinesMovedByTheirTime) {
    vdltest::TempDir folder;
    const auto write = [&](const char* name, const char* text) {
        std::ofstream(folder.Path() + "/" + name) << text;
        return folder.Path() + "/" + name;
    };
    write("mission.txt", "# a mission\n100 key down OK\n\n150.5 wait state Victory 60\n200 touch down 10 20 3\n");
    const std::string campaign =
        write("campaign.txt", "50 key up OK\n1000 play mission.txt\n1300 quit\n2000 play mission.txt\n");
    vdl::host::CInputScript script;
    std::string error;
    ASSERT_TRUE(script.Load(campaign, 480.0f, 320.0f, error)) << error;
    std::vector<double> times;
    std::vector<vdl::host::TScriptEvent::EKind> kinds;
    for (const vdl::host::TScriptEvent& event : script.Events()) {
        times.push_back(event.mTime);
        kinds.push_back(event.mKind);
    }
    EXPECT_EQ(times, (std::vector<double>{50, 1100, 1150.5, 1200, 1300, 2100, 2150.5, 2200}));
    EXPECT_EQ(kinds[2], vdl::host::TScriptEvent::WAIT_STATE);
    EXPECT_EQ(kinds[3], vdl::host::TScriptEvent::TOUCH_DOWN);

    // Parts: up to a time (the line at it left out), and from a time on.
    const std::string parts =
        write("parts.txt", "0 play mission.txt 0 150.5\n500 key down ESC\n900 play mission.txt 150.5\n");
    vdl::host::CInputScript parted;
    ASSERT_TRUE(parted.Load(parts, 480.0f, 320.0f, error)) << error;
    times.clear();
    kinds.clear();
    for (const vdl::host::TScriptEvent& event : parted.Events()) {
        times.push_back(event.mTime);
        kinds.push_back(event.mKind);
    }
    EXPECT_EQ(times, (std::vector<double>{100, 500, 900, 949.5}))
        << "the part before 150.5 ms, then the part from it moved to 900 ms";
    EXPECT_EQ(kinds, (std::vector<vdl::host::TScriptEvent::EKind>{
                         vdl::host::TScriptEvent::KEY_DOWN, vdl::host::TScriptEvent::KEY_DOWN,
                         vdl::host::TScriptEvent::WAIT_STATE, vdl::host::TScriptEvent::TOUCH_DOWN}));

    // A part of a script that plays another, without its play line.
    write("nested.txt", "10 key down OK\n20 play mission.txt\n");
    vdl::host::CInputScript head;
    ASSERT_TRUE(head.Load(write("head.txt", "5 play nested.txt 0 20\n"), 480.0f, 320.0f, error)) << error;
    ASSERT_EQ(head.Events().size(), 1u) << "the nested script's line before its play line";
    EXPECT_EQ(head.Events()[0].mTime, 15.0);

    const struct {
        const char* text;
        const char* reason;
    } refused[] = {{"0 play nested.txt\n", "plays no other"},
                   {"0 play nested.txt 15\n", "plays no other"},
                   {"0 play missing.txt\n", "missing.txt"},
                   {"0 play\n", "line 1: play takes"},
                   {"0 play mission.txt 200 100\n", "line 1: play takes"},
                   {"0 play mission.txt -5\n", "line 1: play takes"},
                   {"0 play mission.txt 0 100 7\n", "line 1: play takes"},
                   {"500 key down OK\n0 play mission.txt\n", "lies before the line above"}};
    for (const auto& row : refused) {
        SCOPED_TRACE(row.text);
        vdl::host::CInputScript bad;
        error.clear();
        EXPECT_FALSE(bad.Load(write("bad.txt", row.text), 480.0f, 320.0f, error));
        EXPECT_NE(error.find(row.reason), std::string::npos) << error;
    }
}

namespace {

// A run whose frames end before the script's checks (shots, waits) came
// fails naming the first such line; lines left that check nothing, or a
// played "quit", end it cleanly.
TEST(InputScript, ARunCutShortBeforeItsChecksFails) {
    sal::app::CAppShell shell(&CreateInputApplication, &InputParams);
    const struct {
        const char* script;
        int frames;  // 10 ms apart
        const char* error;
    } cases[] = {
        {"0 key down OK\n500 shot a.ppm\n600 wait state Victory 10\n", 10,
         "line 2: the run ended before this line played at 500 ms: 2 checks left unplayed (1 shot); give the run more "
         "frames"},
        {"0 key down OK\n500 wait state Victory 10\n", 10,
         "line 2: the run ended before this line played at 500 ms: 1 check left unplayed (0 shots); give the run more "
         "frames"},
        {"0 key down OK\n500 key up OK\n", 10, ""},
        {"0 quit\n500 shot a.ppm\n", 10, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        host::CInputScript script;
        std::string error;
        ASSERT_TRUE(script.Parse(c.script, 480.0f, 320.0f, error)) << error;
        for (int frame = 0; frame < c.frames; ++frame) ASSERT_TRUE(script.Play(shell, frame * 10.0, nullptr, error));
        EXPECT_EQ(script.Finish(nullptr, error), *c.error == 0);
        EXPECT_EQ(error, c.error);
    }
}

// Every message about a played line names the played file and its own line,
// then the line that played it; the loaded file's lines keep their own
// numbers whatever its plays brought in. A nested play is refused after a
// tab as after a space, and a byte-order mark before a file's first line is
// passed over.
TEST(InputScript, PlayedLinesAreToldByTheirOwnFileAndLine) {
    vdltest::TempDir folder;
    const std::string dir = folder.Path();
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir + name, std::ios::binary) << text;
        return dir + name;
    };
    write("mission.txt", "# the mission\n100 key down OK\n\n150 wait state Victory 2\n200 key up OK\n");
    write("bom.txt",
          "\xEF\xBB\xBF"
          "100 key down OK\n");
    write("sideways.txt", "100 key down OK\n\n300 key sideways OK\n");
    write("tabbed.txt", "10 key down OK\n20\tplay mission.txt\n");
    write("badtime.txt", "# first\nx10 key down OK\n");
    const struct {
        std::string text;
        std::string error;  // "" when it loads
    } cases[] = {
        {"0 play mission.txt\n300 key up OK\n", ""},
        {"\xEF\xBB\xBF"
         "0 play bom.txt\n",
         ""},
        {"0 key down OK\n0 play sideways.txt\n",
         dir + "sideways.txt: line 3 (played at " + dir + "main.txt: line 2): key phase 'sideways' is not down or up"},
        {"0 play mission.txt\n500 play mission.txt\n1000 key sideways OK\n",
         dir + "main.txt: line 3: key phase 'sideways' is not down or up"},
        {"0 play tabbed.txt\n",
         dir + "tabbed.txt: line 2 (played at " + dir + "main.txt: line 1): a played script plays no other"},
        {"# a comment\n0 play badtime.txt\n",
         dir + "badtime.txt: line 2 (played at " + dir + "main.txt: line 2): 'x10' is not a time in milliseconds"},
        {"0 play gone.txt\n", dir + "main.txt: line 1: " + dir + "gone.txt: cannot be read: No such file or directory"},
        {"0 play gone\x01\x1b.txt\n",
         dir + "main.txt: line 1: " + dir + "gone\\x01\\x1b.txt: cannot be read: No such file or directory"},
        {"\xEF\xBB\xBF"
         "0 ke\xEF\xBB\xBFy down OK\n",
         dir + "main.txt: line 1: unknown event 'ke\\ufeffy' (touch, "
               "key, shot, focus, invite, text, delete, wait, monkey, home, quit or entity)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        host::CInputScript script;
        std::string error;
        EXPECT_EQ(script.Load(write("main.txt", c.text), 480.0f, 320.0f, error), c.error.empty());
        EXPECT_EQ(error, c.error);
    }

    // While playing: the played wait not met, and the run that ends before
    // the played line that checks.
    sal::app::CAppShell shell(&CreateInputApplication, &InputParams);
    host::CInputScript script;
    std::string error;
    ASSERT_TRUE(script.Load(write("main.txt", "0 key up OK\n0 play mission.txt\n"), 480.0f, 320.0f, error)) << error;
    script.SetStateQuery([] { return std::string("Loading"); });
    bool played = true;
    for (int frame = 0; frame < 40 && played; ++frame) played = script.Play(shell, frame * 10.0, nullptr, error);
    EXPECT_FALSE(played);
    EXPECT_EQ(error, dir + "mission.txt: line 4 (played at " + dir +
                         "main.txt: line 2): state Victory not reached within 2 frames (the state is Loading)");
    host::CInputScript cut;
    ASSERT_TRUE(cut.Load(dir + "main.txt", 480.0f, 320.0f, error)) << error;
    for (int frame = 0; frame < 5; ++frame) ASSERT_TRUE(cut.Play(shell, frame * 10.0, nullptr, error));
    EXPECT_FALSE(cut.Finish(nullptr, error));
    EXPECT_EQ(error.rfind(dir + "mission.txt: line 4 (played at " + dir + "main.txt: line 2): the run ended before", 0),
              0u)
        << error;
}

// A generator whose monkey taps at (10 n, 20) with finger 3, one event a
// frame (a down, then its up) for each of its inputs, n counting down, and
// is done the frame after; its way back never gets home.
class TFakeGenerator : public host::IInputGenerator {
public:
    void StartMonkey(uint32_t seed, uint32_t inputs, const std::vector<std::string>& words) override {
        std::string line = "monkey " + std::to_string(seed) + " " + std::to_string(inputs);
        for (const std::string& word : words) line += " " + word;
        started.push_back(line);
        mSteps = inputs * 2;
        mHome = false;
    }
    void StartHome() override {
        started.push_back("home");
        mHome = true;
    }
    bool Step(std::vector<host::TScriptEvent>& events) override {
        if (mHome) return false;
        if (mSteps == 0) return true;
        host::TScriptEvent event;
        event.mKind = mSteps % 2 == 0 ? host::TScriptEvent::TOUCH_DOWN : host::TScriptEvent::TOUCH_UP;
        event.mX = 10.0f * float((mSteps + 1) / 2);
        event.mY = 20.0f;
        event.mId = 3;
        events.push_back(event);
        --mSteps;
        return false;
    }
    std::string Describe() const override { return mHome ? "stuck in Lobby" : std::to_string(mSteps) + " steps left"; }

    std::vector<std::string> started;

private:
    uint32_t mSteps = 0;
    bool mHome = false;
};

// A monkey line hands its frames to the generator, whose events reach the
// application as the script's own, and holds the lines below until the
// generator is done; a way back that does not come home within its bound
// ends the play naming where it stands, and without a generator either line
// ends it at once.
TEST(InputScript, MonkeyAndHomeLinesPlayTheirGeneratorAndHoldTheLinesBelow) {
    vdltest::TempDir folder;
    sal::host::SetLogRedirection(false);
    sal::host::SetAppFolders(folder.Path().c_str(), folder.Path().c_str());
    TPlay play;
    ASSERT_TRUE(play.script.Parse("10 monkey 9 3 ada@example.test w\n20 key down OK\n30 key up OK\n40 home 5\n",
                                  480.0f, 320.0f, play.error))
        << play.error;
    ASSERT_EQ(play.script.Events()[0].mKind, host::TScriptEvent::MONKEY);
    EXPECT_EQ(play.script.Events()[0].mWords, (std::vector<std::string>{"ada@example.test", "w"}));
    TFakeGenerator generator;
    play.script.SetGenerator(&generator);
    gTouches.clear();
    gKeys.clear();
    ASSERT_EQ(RunHeadless(&CreateInputApplication, play, 30), 0);
    EXPECT_EQ(generator.started, (std::vector<std::string>{"monkey 9 3 ada@example.test w", "home"}));
    ASSERT_EQ(gTouches.size(), 6u) << "three taps";
    for (size_t i = 0; i < gTouches.size(); ++i) {
        EXPECT_EQ(gTouches[i].kind, uint32_t(i % 2 == 0 ? krt::input::MOUSE_EVENT_DOWN : krt::input::MOUSE_EVENT_UP));
        EXPECT_NEAR(gTouches[i].x, 30.0f - 10.0f * float(i / 2), 1.5f) << "touch " << i;
        if (i > 0) {
            EXPECT_EQ(gTouches[i].clock, gTouches[i - 1].clock + 16) << "one event a frame";
        }
    }
    ASSERT_EQ(gKeys.size(), 2u) << "the key lines played once the monkey was done";
    EXPECT_EQ(play.error, "line 4: the way back did not reach the main menu within 5 frames (stuck in Lobby)");

    for (const char* line : {"0 monkey 1 10\n", "0 home 10\n"}) {
        TPlay bare;
        ASSERT_TRUE(bare.script.Parse(line, 480.0f, 320.0f, bare.error));
        ASSERT_EQ(RunHeadless(&CreateInputApplication, bare, 3), 0);
        EXPECT_EQ(bare.error, std::string("line 1: the driver has no ") +
                                  (line[2] == 'm' ? "monkey" : "way home"));
    }
    sal::host::SetLogRedirection(true);
}

// The transcript of a run with touches, keys, a state wait and a monkey,
// parsed and played again without the generator or the state query, gives
// the application the same touches and keys at the same frames.
TEST(InputScript, TheTranscriptPlaysTheRunAgain) {
    vdltest::TempDir folder;
    sal::host::SetLogRedirection(false);
    sal::host::SetAppFolders(folder.Path().c_str(), folder.Path().c_str());
    std::string transcript;
    std::vector<TSeen> touches[2];
    std::vector<std::pair<uint32_t, int32_t>> keys[2];
    for (int run = 0; run < 2; ++run) {
        TPlay play;
        const std::string text = run == 0 ? "5 touch down 10.333 20.1 4\n12 touch move 470.0625 300.5 4\n"
                                            "20 wait state Menu 10\n30 monkey 2 2\n40 touch up 1 2 4\n"
                                            "50 key down 43\n70 key up 43\n"
                                          : transcript;
        ASSERT_TRUE(play.script.Parse(text, 480.0f, 320.0f, play.error)) << play.error << "\n" << text;
        TFakeGenerator generator;
        unsigned frames = 0;
        if (run == 0) {
            play.script.SetGenerator(&generator);
            play.script.SetStateQuery([&frames] { return ++frames >= 3 ? std::string("menu") : std::string(); });
            play.script.SetTranscript([&transcript](const std::string& line) { transcript += line + "\n"; });
        }
        gTouches.clear();
        gKeys.clear();
        const uint32_t start = gClock;
        ASSERT_EQ(RunHeadless(&CreateInputApplication, play, 30), 0);
        EXPECT_TRUE(play.error.empty()) << play.error;
        touches[run] = gTouches;
        for (TSeen& seen : touches[run]) seen.clock -= start;
        keys[run] = gKeys;
    }
    EXPECT_NE(transcript.find("# line 3: "), std::string::npos) << transcript;
    EXPECT_NE(transcript.find(" monkey 2 2\n"), std::string::npos) << "its line, as a comment\n" << transcript;
    ASSERT_EQ(touches[0].size(), 7u) << transcript;
    ASSERT_EQ(touches[1].size(), touches[0].size()) << transcript;
    for (size_t i = 0; i < touches[0].size(); ++i) {
        EXPECT_EQ(touches[1][i].kind, touches[0][i].kind) << i;
        EXPECT_EQ(touches[1][i].x, touches[0][i].x) << i;
        EXPECT_EQ(touches[1][i].y, touches[0][i].y) << i;
        EXPECT_EQ(touches[1][i].clock, touches[0][i].clock) << i;
    }
    EXPECT_EQ(keys[1], keys[0]);
    EXPECT_EQ(keys[0].size(), 2u);
    sal::host::SetLogRedirection(true);
}

// Every kind of line, formatted at its time, parses back as the same event.
TEST(InputScript, FormattedEventsReadBackAsTheSame) {
    const std::string text =
        "0 touch down 0 0\n1.5 touch move 479.99 0.125 255\n16.666666666666668 touch up 480 320\n"
        "20 key down ESC\n20 key up 67\n30 shot out.png\n40 focus off\n40 focus on\n50 invite 42 Ada  Lovelace\n"
        "51 invite 7\n60 text a  b\n61 delete 12\n70 wait state Lobby 600\n80 wait 1500.5 mp: match  started\n"
        "90 monkey 4294967295 1000000 a@b.test x\n91 monkey 0 1\n100 home 600\n110 entity s goto 1.5 -2\n"
        "111 entity s pose anim/walk.bin 4 1 2 90\n120 quit\n";
    host::CInputScript script;
    std::string error;
    ASSERT_TRUE(script.Parse(text, 480.0f, 320.0f, error)) << error;
    ASSERT_EQ(script.Events().size(), 20u);
    std::string formatted;
    for (const host::TScriptEvent& event : script.Events()) {
        formatted += host::CInputScript::Format(event, event.mTime) + "\n";
    }
    host::CInputScript again;
    ASSERT_TRUE(again.Parse(formatted, 480.0f, 320.0f, error)) << error << "\n" << formatted;
    ASSERT_EQ(again.Events().size(), script.Events().size()) << formatted;
    for (size_t i = 0; i < script.Events().size(); ++i) {
        const host::TScriptEvent& a = script.Events()[i];
        const host::TScriptEvent& b = again.Events()[i];
        SCOPED_TRACE(host::CInputScript::Format(a, a.mTime));
        EXPECT_EQ(b.mKind, a.mKind);
        EXPECT_EQ(b.mTime, a.mTime);
        EXPECT_EQ(b.mX, a.mX);
        EXPECT_EQ(b.mY, a.mY);
        EXPECT_EQ(b.mId, a.mId);
        EXPECT_EQ(b.mKey, a.mKey);
        EXPECT_EQ(b.mFile, a.mFile);
        EXPECT_EQ(b.mFrames, a.mFrames);
        EXPECT_EQ(b.mSeed, a.mSeed);
        EXPECT_EQ(b.mTimeout, a.mTimeout);
        EXPECT_EQ(b.mWords, a.mWords);
    }
    EXPECT_NE(formatted.find("\n1.5 touch move 479.99 0.125 255\n"), std::string::npos) << "shortest exact forms";
}

}  // namespace
