// The UI state machine on hand-written state files and, then, on random files
// and random action, clock and input sequences against a small model kept in
// this file. The GUI system is a recorder of what the machine hands it.
#include "gui/CStateManager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "GuiResFixture.h"
#include "TestPaths.h"
#include "gui/CGuiSystem.h"
#include "gui/IGameModule.h"
#include "krt/input/CKeyboard.h"
#include "krt/input/CMouse.h"
#include "krt/input/TInputEvent.h"
#include "krt/mem/Mem.h"
#include "krt/time/Clock.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/ResFile.h"
#include "vdltest/NotifyCapture.h"

using guitest::TextRes;
using guitest::TStr;
using vdl::gui::CStateManager;
using vdl::krt::input::Keyboard;
using vdl::krt::input::Mouse;

namespace {

uint32_t gStatesClock = 0;
uint64_t StatesTestClock() { return uint64_t(gStatesClock) * 1000000u; }

// State and module names come back in the spelling that was interned first, so tests compare them
// in lower case. The cast matters: tolower is undefined for negative values, which a plain char
// can have.
std::string Lower(const char* text) {
    std::string out(text);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string BaseName(const char* path) { return Lower(std::filesystem::path(path).filename().string().c_str()); }

// Records the screens the state machine opens.
class RecordingGui : public vdl::gui::CGuiSystem {
public:
    using CGuiSystem::LoadUI;
    // Overriding one LoadUI would hide the other overloads of the base, hence the using line
    // above. A call becomes one entry such as "popup a.bin b.bin"; a state without files still
    // gives the bare "screen" or "popup". Nothing is loaded, and the true result tells the caller
    // it worked.
    bool LoadUI(const std::vector<vdl::krt::io::CFileId>& files, bool popup) override {
        std::string entry = popup ? "popup" : "screen";
        for (const vdl::krt::io::CFileId& file : files) entry += " " + BaseName(file.GetFullNameNoCopy());
        loads.push_back(entry);
        return true;
    }
    void ParseVirtualGUIs(const vdl::res::CResLock& value) override { virtualEntries += value.IsOk() ? 1 : 0; }
    std::vector<std::string> loads;
    int virtualEntries = 0;
};

// Logs every call into a shared log.
class LogModule : public vdl::gui::IGameModule {
public:
    // Modules log into one list, so the order of calls across modules can be checked. The list
    // isn't owned and has to outlive the module. Dependencies are names and may name a module that
    // isn't registered.
    LogModule(const std::string& name, std::vector<std::string>* log, std::vector<std::string> dependencies = {})
        : mName(name.c_str()), mLabel(Lower(name.c_str())), mLog(log), mDependencies(std::move(dependencies)) {}
    void OnEnter() override { mLog->push_back("enter " + mLabel); }
    void OnLeave() override { mLog->push_back("leave " + mLabel); }
    void End() override { mLog->push_back("end " + mLabel); }
    void Update(uint32_t) override {
        if (logUpdates) mLog->push_back("update " + mLabel);
    }
    void Render() override { mLog->push_back("render " + mLabel); }
    void OnKeyEvent(const vdl::krt::input::TKeyboardEvent& event) override {
        mLog->push_back("key " + mLabel + " " + std::to_string(event.mKeyCode));
    }
    void OnMouseEvent(const vdl::krt::input::TMouseEvent& event) override {
        mLog->push_back("touch " + mLabel + " " + std::to_string(event.mKind));
    }
    uint32_t GetDependencyCount() override { return uint32_t(mDependencies.size()); }
    TStr GetDependency(uint32_t index) override { return TStr(mDependencies[index].c_str()); }
    const TStr& GetModuleName() override { return mName; }
    bool logUpdates = false;

private:
    TStr mName;
    std::string mLabel;
    std::vector<std::string>* mLog;
    std::vector<std::string> mDependencies;
};

// A trigger target that logs its calls and may run something.
struct TriggerLog {
    void Fire() {
        // Logged before then runs, so what the callback causes follows its trigger in the log. The
        // machine gets the address of this object, which must live as long as the trigger can
        // fire.
        log->push_back("trigger " + name);
        if (then) then();
    }
    std::string name;
    std::vector<std::string>* log = nullptr;
    std::function<void()> then;
};

// Writes the events straight into the static input queues in place of a device. The caller must
// stay within the size of those arrays, as nothing is checked here. Two empty lists set both
// counts to 0, which is enough to hide old events left in the arrays.
void PublishInput(const std::vector<vdl::krt::input::TKeyboardEvent>& keys,
                  const std::vector<vdl::krt::input::TMouseEvent>& touches) {
    Keyboard::sEventsCount = uint32_t(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) Keyboard::sEvents[i] = keys[i];
    Mouse::sEventsCount = uint32_t(touches.size());
    for (size_t i = 0; i < touches.size(); ++i) Mouse::sEvents[i] = touches[i];
}

vdl::krt::input::TKeyboardEvent KeyPress(int code) {
    return vdl::krt::input::MakeKeyboardEvent(vdl::krt::input::KEYBOARD_EVENT_PRESSED, code);
}
vdl::krt::input::TMouseEvent Touch(vdl::krt::input::EMouseEventType kind) {
    return vdl::krt::input::MakeMouseEvent(kind, 10, 10, 1, 1, 3);
}

class StateManagerTest : public testing::Test {
protected:
    // The process id and a counter give each fixture a folder of its own, so test runs in parallel
    // don't overwrite each other's state files.
    StateManagerTest() {
        static int counter = 0;
        mFolder = "/tmp/vdlgui-states-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "/";
        std::filesystem::create_directories(mFolder);
        mResources.Init();
        mResources.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                              new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
        gStatesClock = 1000;
        vdl::krt::time::SetClockSource(&StatesTestClock);
        PublishInput({}, {});
    }
    ~StateManagerTest() override {
        // The machine goes first: its destructor calls End on the modules, and it was given
        // pointers to mGui and mResources, so all of these must still be alive.
        mStates.reset();
        PublishInput({}, {});
        vdl::krt::time::SetClockSource(nullptr);
        mResources.Done();
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }
    // Made on first use, so mStates.reset() in a test destroys the machine and the next call
    // starts an empty one, without states, triggers or modules.
    CStateManager& States() {
        if (!mStates) {
            mStates = std::make_unique<CStateManager>(&mGui);
            mStates->SetResManager(&mResources);
        }
        return *mStates;
    }
    // The assertion leaves this helper only and not the test that called it; a caller that can't
    // go on after a failure has to ask HasFatalFailure.
    void Load(const std::string& text) { ASSERT_TRUE(LoadOrFail(text)) << text; }
    bool LoadOrFail(const std::string& text) {
        TextRes res(text);
        const std::string name = mFolder + "states" + std::to_string(mSerial++) + ".bin";
        EXPECT_TRUE(vdl::res::SaveRes(vdl::resFileId(name.c_str()), res.Res(), vdl::res::eCompressionNone, true));
        return States().Load(vdl::krt::io::CFileId(name.c_str()));
    }
    // Registration order is the module's index, which is its bit in a state's module set and its
    // place when modules enter and leave. It has to come before the load that names the module.
    // The reference stays good as mModules grows, since the vector moves pointers and not modules.
    LogModule& Module(const std::string& name, std::vector<std::string> dependencies = {}) {
        mModules.push_back(std::make_unique<LogModule>(name, &mLog, std::move(dependencies)));
        States().AddModule(mModules.back().get());
        return *mModules.back();
    }
    // One turn of the main loop: the clock moves, input is published, and both updates run with
    // the same time. The input is cleared at the end, so an update called later outside Frame
    // doesn't see it again.
    void Frame(uint32_t advance, const std::vector<vdl::krt::input::TKeyboardEvent>& keys = {},
               const std::vector<vdl::krt::input::TMouseEvent>& touches = {}) {
        gStatesClock += advance;
        PublishInput(keys, touches);
        States().PreUpdate(gStatesClock);
        States().PostUpdate(gStatesClock);
        PublishInput({}, {});
    }
    std::string Current() { return Lower(States().GetCurrentStateName().GetText()); }
    std::string Previous() { return Lower(States().GetPreviousStateName().GetText()); }

    std::string mFolder;
    uint32_t mSerial = 0;
    vdl::res::CResManager mResources;
    RecordingGui mGui;
    std::vector<std::string> mLog;
    std::vector<std::unique_ptr<LogModule>> mModules;  // outlive the machine
    std::unique_ptr<CStateManager> mStates;
    vdltest::NotifyCapture mQuiet;  // cut cycles report; tests that care capture again
};

}  // namespace

TEST_F(StateManagerTest, AFileWithoutStatesIsRefused) {
    EXPECT_FALSE(States().Load(vdl::krt::io::CFileId((mFolder + "missing.bin").c_str()))) << "a missing file";
    EXPECT_FALSE(LoadOrFail("[ start menu ]")) << "an array holds no states";
    EXPECT_FALSE(LoadOrFail("{ }")) << "an empty dictionary holds no states";
    EXPECT_TRUE(LoadOrFail("{ .start { } }"));
}

TEST_F(StateManagerTest, ReadsStatesFromTheFile) {
    Load(R"({
        .VirtualUIs [ @"gui/ui/v.bin" [ @"gui/ui/a.bin" [ option x ] ] ]
        .upper { .mode POPUP .ui @"gui/ui/one.bin" }
        .text { .mode "popup" .ui [ ] }
        .number { .mode 5 .ui [ @"gui/ui/a.bin" @"gui/ui/b.bin" ] }
        .acts { .Actions { .OK next .3 later } }
        .plain 7
    })");
    struct Case {
        const char* state;
        bool popup;
        std::vector<std::string> files;
    };
    // A mode counts in any letter case but only as a bare name: POPUP works, the quoted text
    // "popup" and the number 5 don't. .ui takes one file or an array, and an entry whose value is
    // the plain number 7 reads as having no files.
    const Case cases[] = {
        {"Upper", true, {"one.bin"}},
        {"text", false, {}},
        {"number", false, {"a.bin", "b.bin"}},
        {"plain", false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(States().IsPopupState(TStr(c.state)), c.popup) << c.state;
        std::vector<std::string> files;
        for (const auto& file : States().GetStateFiles(TStr(c.state))) files.push_back(BaseName(file.GetFullNameNoCopy()));
        EXPECT_EQ(files, c.files) << c.state;
    }
    EXPECT_EQ(mGui.virtualEntries, 1) << "VirtualUIs goes to the GUI system";
    EXPECT_TRUE(States().GetStateFiles(TStr("VirtualUIs")).empty());
    EXPECT_FALSE(States().IsPopupState(TStr("VirtualUIs")));

    TStr name, target;
    int32_t seconds = -1;
    ASSERT_TRUE(States().GetStateAction(TStr("acts"), 0, name, target, seconds));
    EXPECT_EQ(Lower(name.GetText()), "ok");
    EXPECT_EQ(Lower(target.GetText()), "next");
    // A numeric key turns into an action named clock with the number as its seconds, so .3 later
    // means "clock" at 3 s. Actions keep their order from the file, and index 2 is one past the
    // end.
    ASSERT_TRUE(States().GetStateAction(TStr("acts"), 1, name, target, seconds));
    EXPECT_EQ(Lower(name.GetText()), "clock");
    EXPECT_EQ(seconds, 3);
    EXPECT_EQ(Lower(target.GetText()), "later");
    EXPECT_FALSE(States().GetStateAction(TStr("acts"), 2, name, target, seconds));
}

TEST_F(StateManagerTest, ModuleSetsHoldSixtyFourModules) {
    for (int i = 0; i < 66; ++i) Module("m" + std::to_string(i));
    Module("m3");  // a second module of a name is ignored
    EXPECT_EQ(States().GetModuleCount(), 66u);
    EXPECT_EQ(States().FindModuleIndex(TStr("M3")), 3);
    // Of the five names only two get a bit: m0 gives 1 and m63 gives 1 shifted by 63. late has no
    // index yet when the file is read, and registering it afterwards doesn't go back to the names.
    Load("{ .s { .Modules [ m0 m63 m64 m65 late ] } }");
    Module("late");
    EXPECT_EQ(States().GetStateModuleSet(TStr("s")), (uint64_t(1) << 63) | 1u)
        << "the 65th module and one registered after the load get no bit";
    States().SetState(TStr("s"));
    EXPECT_TRUE(States().IsModuleActive(TStr("m63")));
    EXPECT_FALSE(States().IsModuleActive(TStr("m64")));
    EXPECT_FALSE(States().IsModuleActive(TStr("late")));
    States().ActivateModule(TStr("m65"));
    EXPECT_FALSE(States().IsModuleActive(TStr("m65"))) << "activating a module past the 64th enters nothing";
}

TEST_F(StateManagerTest, ClockActionsFireOncePerSecondInOrder) {
    TriggerLog t0{"t0", &mLog, nullptr}, t1{"t1", &mLog, nullptr};
    Load("{ .a { .Actions { .0 t0 .1 t1 .2 b .3 t0 } } .b { } .c { .Actions { .2 b } } }");
    States().AddTrigger(TStr("t0"), {&t0, &TriggerLog::Fire});
    States().AddTrigger(TStr("t1"), {&t1, &TriggerLog::Fire});
    States().SetState(TStr("a"));
    // 2500 ms have passed, so seconds 0, 1 and 2 are due and run in one update, not just the
    // latest. Second 3 isn't due, and its t0 belongs to the state that was left.
    Frame(2500);
    EXPECT_EQ(mLog, (std::vector<std::string>{"trigger t0", "trigger t1"})) << "missed seconds in order";
    EXPECT_EQ(Current(), "b") << "second 2 changes the state and stops the loop";

    mLog.clear();
    States().SetState(TStr("c"));
    Frame(1999);
    EXPECT_EQ(Current(), "c");
    Frame(0);
    EXPECT_EQ(Current(), "c");
    Frame(1);
    EXPECT_EQ(Current(), "b") << "the 2 s action fires at the first update 2000 ms after entering";
}

TEST_F(StateManagerTest, TriggersShadowStatesUntilRemoved) {
    TriggerLog trigger{"menu", &mLog, nullptr}, other{"other", &mLog, nullptr};
    Load("{ .menu { .ui @\"gui/ui/menu.bin\" } .start { .Actions { .OK menu } } }");
    States().SetState(TStr("start"));
    States().AddTrigger(TStr("MENU"), {&trigger, &TriggerLog::Fire});
    States().AddTrigger(TStr("menu0"), {&other, &TriggerLog::Fire});
    EXPECT_TRUE(States().RaiseAction(TStr("ok")));
    EXPECT_EQ(mLog, std::vector<std::string>{"trigger menu"});
    EXPECT_EQ(Current(), "start") << "a trigger never becomes current";

    States().RemoveTrigger(TStr("start"));  // a plain state: nothing changes
    States().RemoveTrigger(TStr("nothing"));
    States().RemoveTrigger(TStr("menu"));
    EXPECT_EQ(Current(), "start");
    EXPECT_TRUE(States().RaiseAction(TStr("OK")));
    EXPECT_EQ(Current(), "menu") << "the state is visible again";
    EXPECT_EQ(Previous(), "start");
    EXPECT_EQ(mGui.loads.back(), "screen menu.bin");
    States().SetState(TStr("menu0"));
    EXPECT_EQ(mLog.back(), "trigger other") << "the neighbouring trigger stays";
}

TEST_F(StateManagerTest, PreviousStateAlternatesAndReentryReloads) {
    Load("{ .a { .ui @\"gui/ui/a.bin\" .Actions { .back previous_state .go b } } "
         "  .b { .mode popup .ui @\"gui/ui/b.bin\" .Actions { .back previous_state } } }");
    Module("front");
    // A second load adds its states to those of the first: a from the first file still works
    // below.
    Load("{ .a2 { .Modules [ front ] } }");
    States().SetState(TStr("a"));
    EXPECT_FALSE(States().RaiseAction(TStr("nothing")));
    EXPECT_EQ(Current(), "a");
    EXPECT_TRUE(Previous().empty());
    // go takes a to b with a as previous; back then leads to a and makes b previous; back again
    // returns to b. Going back swaps the two and keeps no longer history.
    EXPECT_TRUE(States().RaiseAction(TStr("go")));
    EXPECT_TRUE(States().RaiseAction(TStr("back")));
    EXPECT_EQ(Current(), "a");
    EXPECT_TRUE(States().RaiseAction(TStr("back")));
    EXPECT_EQ(Current(), "b");
    EXPECT_EQ(Previous(), "a");
    EXPECT_EQ(mGui.loads, (std::vector<std::string>{"screen a.bin", "popup b.bin", "screen a.bin", "popup b.bin"}));

    States().SetState(TStr("a2"));
    mLog.clear();
    States().SetState(TStr("a2"));
    EXPECT_EQ(Previous(), "a2") << "re-entry makes the state its own previous";
    EXPECT_TRUE(mLog.empty()) << "a module that stays is not entered again";
    // Four from before plus two entries of a2, which has no .ui: the GUI system is called for it
    // as well, with an empty list.
    EXPECT_EQ(mGui.loads.size(), 6u) << "the UI files go to the GUI system again";
    EXPECT_TRUE(States().IsModuleActive(TStr("front")));
}

TEST_F(StateManagerTest, DependenciesCloseAndActivatedModulesStay) {
    Module("c");
    Module("a", {"b"});
    Module("b", {"c", "unknown"});
    Module("solo");
    // a brings in b and b brings in c, while "unknown" is passed over. Entering follows the
    // indices c 0, a 1, b 2, so a enters before b although it depends on it. A module can't count
    // on its dependencies having entered first.
    Load("{ .one { .Modules [ a ] } .two { } }");
    States().SetState(TStr("one"));
    EXPECT_EQ(mLog, (std::vector<std::string>{"enter c", "enter a", "enter b"})) << "closure, entered in index order";
    mLog.clear();
    States().SetState(TStr("two"));
    EXPECT_EQ(mLog, (std::vector<std::string>{"leave c", "leave a", "leave b"}));
    mLog.clear();
    States().ActivateModule(TStr("solo"));
    EXPECT_EQ(mLog, std::vector<std::string>{"enter solo"});
    EXPECT_EQ(Current(), "two");
    // The activation counts as entering the current state again, so two has replaced one as the
    // previous state.
    EXPECT_EQ(Previous(), "two");
    States().SetState(TStr("one"));
    EXPECT_TRUE(States().IsModuleActive(TStr("solo"))) << "activated modules belong to every state";
    States().DeactivateModule(TStr("solo"));
    EXPECT_FALSE(States().IsModuleActive(TStr("solo")));
    mLog.clear();
    States().Render();
    EXPECT_EQ(mLog, (std::vector<std::string>{"render c", "render a", "render b"}));
    mLog.clear();
    mStates.reset();
    EXPECT_EQ(mLog, (std::vector<std::string>{"end c", "end a", "end b", "end solo"}))
        << "every module is ended, active or not, and never left";
}

TEST_F(StateManagerTest, ARemovedModuleIsNeverCalledAgain) {
    Module("a");
    Module("b");
    Load("{ .one { .Modules [ a b ] } .two { } }");
    States().SetState(TStr("one"));
    mLog.clear();
    EXPECT_EQ(States().RemoveModule(TStr("a")), mModules[0].get()) << "the owner gets its module back";
    EXPECT_EQ(States().RemoveModule(TStr("none")), nullptr);
    EXPECT_FALSE(States().IsModuleActive(TStr("a")));
    States().Render();
    States().SetState(TStr("two"));
    // The set of one was built while a was registered, so entering it again shows that a no longer
    // counts in it.
    States().SetState(TStr("one"));
    mStates.reset();
    EXPECT_EQ(mLog, (std::vector<std::string>{"render b", "leave b", "enter b", "end b"}))
        << "neither rendered, left, entered again nor ended by the machine";
}

TEST_F(StateManagerTest, KeysAndTouchesReachModulesThenActions) {
    LogModule& module = Module("input");
    module.logUpdates = true;
    Load("{ .game { .Modules [ input ] .Actions { .ESC pause .ANYKEY game } } "
         "  .pause { .Modules [ input ] .Actions { .ANYKEY resumed } } .resumed { .Modules [ input ] } }");
    States().SetState(TStr("game"));
    mLog.clear();
    // Down and up reach the module as kinds 1 and 2. The ANYKEY of the press enters game again,
    // where the module stays active, so the log shows it neither left nor entered.
    Frame(16, {}, {Touch(vdl::krt::input::MOUSE_EVENT_MOVE), Touch(vdl::krt::input::MOUSE_EVENT_DOWN),
                   Touch(vdl::krt::input::MOUSE_EVENT_UP)});
    EXPECT_EQ(mLog, (std::vector<std::string>{"touch input 1", "touch input 2", "update input"}))
        << "moves never reach modules";
    EXPECT_EQ(Current(), "game") << "a press raises ANYKEY, here leading to the same state";

    mLog.clear();
    // Key code 23 raises ESC and then, as any press does, ANYKEY. ESC has moved the machine to
    // pause by then, so ANYKEY is looked up there and leads on to resumed.
    Frame(16, {KeyPress(23)});
    EXPECT_EQ(Current(), "resumed") << "ESC to pause, then ANYKEY in the new state after the updates";
    EXPECT_EQ(mLog, (std::vector<std::string>{"key input 23", "update input"}));

    States().SetState(TStr("pause"));
    // Published by hand instead of through Frame, so the events are still published when the test
    // reads mHandled.
    PublishInput({KeyPress(23)}, {});
    gStatesClock += 16;
    States().PreUpdate(gStatesClock);
    States().PostUpdate(gStatesClock);
    EXPECT_EQ(Keyboard::sEvents[0].mHandled, 0u) << "pause has no ESC action";
    EXPECT_EQ(Current(), "resumed") << "the unhandled press still counts for ANYKEY";
    States().SetState(TStr("game"));
    PublishInput({KeyPress(23)}, {});
    States().PreUpdate(gStatesClock);
    States().PostUpdate(gStatesClock);
    EXPECT_EQ(Keyboard::sEvents[0].mHandled, 1u) << "a mapped key that took an action is marked handled";
}

// Calls made while the machine is held (nested holds included) change
// nothing until the last release, which makes them in their order: the same
// modules enter and leave then as the calls would have made at once.
TEST_F(StateManagerTest, HeldCallsWaitForTheLastReleaseAndThenRunInOrder) {
    Module("online");
    Module("game", {"online"});
    Module("solo");
    Load("{ .lobby { .Modules [ online ] .Actions { .begin loading } } "
         "  .loading { .Modules [ game ] .Actions { .lost error .begin lobby } } "
         "  .error { .Actions { .lost lobby } } .menu { } }");
    States().SetState(TStr("lobby"));
    mLog.clear();
    States().HoldActions();
    // What the calls will do at the last release: begin goes to loading and enters game; lost goes
    // to error and leaves online and game; solo enters; menu leaves nothing, as solo stays. online
    // was active in lobby already, so it isn't entered.
    EXPECT_FALSE(States().RaiseAction(TStr("begin"))) << "a held action is taken by no state yet";
    States().HoldActions();
    EXPECT_FALSE(States().RaiseAction(TStr("lost")));
    States().ReleaseActions();
    States().ActivateModule(TStr("solo"));
    States().SetState(TStr("menu"));
    EXPECT_EQ(Current(), "lobby");
    EXPECT_TRUE(mLog.empty()) << "no module entered or left while held";
    States().ReleaseActions();
    EXPECT_EQ(mLog, (std::vector<std::string>{"enter game", "leave online", "leave game", "enter solo"}))
        << "begin, lost, the activation and the state, in that order";
    EXPECT_EQ(Current(), "menu");
    EXPECT_EQ(Previous(), "error");
    States().ReleaseActions();  // one release too many changes nothing
    States().SetState(TStr("lobby"));
    EXPECT_TRUE(States().RaiseAction(TStr("begin"))) << "unheld again";
    EXPECT_EQ(Current(), "loading");
}

TEST_F(StateManagerTest, QueuedActionsRunAtTheNextPostUpdateAndSkipTheFrame) {
    LogModule& module = Module("m");
    module.logUpdates = true;
    Load("{ .a { .Modules [ m ] .Actions { .go b } } .b { .Modules [ m ] } }");
    States().SetState(TStr("a"));
    States().QueueAction(TStr("go"));
    EXPECT_EQ(Current(), "a");
    mLog.clear();
    // The queued action runs in PostUpdate ahead of input and module updates. Key 40 would have
    // given "key m 40" and the module an "update m", had the state stayed.
    Frame(10, {KeyPress(40)});
    EXPECT_EQ(Current(), "b");
    EXPECT_TRUE(mLog.empty()) << "a frame whose state changed gives no input and no updates";
}

// The observer sees every state entered, those a START or a trigger's
// action leaves at once included, and a state entered again; not a
// trigger, which is no state, nor a name that is none.
TEST_F(StateManagerTest, TheEnteredObserverSeesEveryStateEvenOnesLeftAtOnce) {
    Load("{ .a { .Actions { .go b } } .b { .Actions { .START c } } .c { .Actions { .go t .done a } } }");
    std::vector<std::string> entered;
    TriggerLog trigger{"t", &mLog, [this] { States().RaiseAction(TStr("done")); }};
    States().AddTrigger(TStr("t"), {&trigger, &TriggerLog::Fire});
    States().SetEnteredObserver([&entered](const TStr& state) { entered.push_back(Lower(state.GetText())); });
    // a is entered directly. The first go enters b, whose START moves on to c; the second fires
    // the trigger, whose done returns from c to a.
    States().SetState(TStr("a"));
    EXPECT_TRUE(States().RaiseAction(TStr("go")));
    EXPECT_TRUE(States().RaiseAction(TStr("go")));
    States().SetState(TStr("nowhere"));
    EXPECT_EQ(entered, (std::vector<std::string>{"a", "b", "c", "a"}));
    States().SetEnteredObserver(nullptr);
    States().SetState(TStr("b"));
    EXPECT_EQ(entered.size(), 4u) << "an empty observer is not called";
    EXPECT_EQ(Current(), "c");
}

TEST_F(StateManagerTest, StartCyclesStopAfterThirtyTwoChanges) {
    vdltest::NotifyCapture notes;
    Load("{ .a { .ui @\"gui/ui/a.bin\" .Actions { .START b } } .b { .ui @\"gui/ui/b.bin\" .Actions { .START a } } }");
    // a and b start each other without end, and each entry nests inside the one before. The count
    // includes the first, so the bound equals the number of screens loaded.
    States().SetState(TStr("a"));
    EXPECT_EQ(mGui.loads.size(), CStateManager::kMaxStateChanges) << "a START loop is cut, not run forever";
    EXPECT_TRUE(notes.Contains("START")) << "the cut is reported";
    notes.Clear();
    States().SetState(TStr("a"));
    EXPECT_EQ(mGui.loads.size(), 2 * CStateManager::kMaxStateChanges) << "the bound is per call, not for life";
}

TEST_F(StateManagerTest, ClockResetCyclesStopEachUpdate) {
    vdltest::NotifyCapture notes;
    TriggerLog reset{"again", &mLog, nullptr};
    Load("{ .a { .Actions { .0 again .5 b } } .b { } }");
    States().AddTrigger(TStr("again"), {&reset, &TriggerLog::Fire});
    // The trigger raises resetclock, which puts the state's time back to 0. Second 0 is then due
    // again within the same update, so without a bound PreUpdate would never return.
    reset.then = [this] { States().RaiseAction(TStr("resetclock")); };
    States().SetState(TStr("a"));
    Frame(0);
    EXPECT_EQ(mLog.size(), CStateManager::kMaxClockRaises) << "second 0 raised again after each reset, up to the bound";
    EXPECT_TRUE(notes.Contains("clock")) << "the cut is reported";
    Frame(10000);
    EXPECT_EQ(Current(), "a") << "the reset keeps the state at second 0";
    EXPECT_EQ(mLog.size(), 2 * CStateManager::kMaxClockRaises);
}

TEST_F(StateManagerTest, LongPausesCatchUpOverLaterUpdates) {
    Load("{ .a { .Actions { .40 b } } .b { } }");
    States().SetState(TStr("a"));
    // Seconds 0 to 45 are due, 46 in all. The first update raises 0 to 31 and the second goes on
    // from 32 until 40 changes the state, though no time has passed between them.
    Frame(45000);
    EXPECT_EQ(Current(), "a") << "32 seconds raised in this update";
    Frame(0);
    EXPECT_EQ(Current(), "b") << "the rest, second 40 among them, in the next";
}

// ---------------------------------------------------------------------------
// Random files and sequences against a model of the machine's rules.

namespace {

struct ModelAction {
    std::string name;  // lower case; "clock" for timed ones
    int32_t seconds = 0;
    std::string target;
};
struct ModelState {
    bool popup = false;
    std::vector<std::string> files;
    std::vector<ModelAction> actions;
    uint64_t modules = 0;
};

// The machine's rules in their shortest form: module sets, clock, queue and input, with log and
// loads in the same words as the recorders so they can be compared whole. It knows nothing of
// triggers, holds or observers, which the random test doesn't use.
class Model {
public:
    std::map<std::string, ModelState> states;
    std::vector<std::vector<int>> dependencies;  // module index -> indices
    std::vector<bool> active;
    std::string current, previous;
    bool hasCurrent = false, hasPrevious = false;
    uint32_t clockStart = 0;
    int32_t lastSecond = -1;
    std::vector<std::string> log;
    std::vector<std::string> loads;
    uint32_t depth = 0;
    // The state at the start of PreUpdate. Changed compares with it to decide whether the rest of
    // the frame is skipped.
    std::string frame;
    bool hasFrame = false;
    std::vector<std::string> queue;

    void SetState(const std::string& name, uint32_t now) {
        auto found = states.find(name);
        if (found == states.end()) return;
        if (depth >= CStateManager::kMaxStateChanges) return;
        ++depth;
        previous = current;
        hasPrevious = hasCurrent;
        current = name;
        hasCurrent = true;
        clockStart = now;
        lastSecond = -1;
        uint64_t set = found->second.modules;
        // Adds dependencies until a pass finds nothing new. If m0 needs m2 and m2 needs m1, the
        // first pass adds both, since 2 is reached after 0; a dependency of m1 itself has to wait
        // for the second pass. Cycles end too, as a bit is set once.
        for (bool added = true; added;) {
            added = false;
            for (size_t i = 0; i < dependencies.size(); ++i) {
                if (!(set >> i & 1u)) continue;
                for (int d : dependencies[i]) {
                    if (!(set >> d & 1u)) {
                        set |= uint64_t(1) << d;
                        added = true;
                    }
                }
            }
        }
        // One walk by index mixes leaves and enters: going from m1 to m0 logs "enter m0" before
        // "leave m1".
        for (size_t i = 0; i < active.size(); ++i) {
            const bool member = set >> i & 1u;
            if (member && !active[i]) log.push_back("enter m" + std::to_string(i));
            if (!member && active[i]) log.push_back("leave m" + std::to_string(i));
            active[i] = member;
        }
        std::string entry = found->second.popup ? "popup" : "screen";
        for (const std::string& file : found->second.files) entry += " " + file;
        loads.push_back(entry);
        // Raised with depth still counted, so a chain of START actions adds up to the bound, while
        // calls made one after another each start from 0.
        Raise("start", now);
        --depth;
    }
    bool Raise(const std::string& action, uint32_t now) {
        if (!hasCurrent) return false;
        for (const ModelAction& candidate : states[current].actions) {
            // The first match in file order wins. A clock action must match the second being
            // raised as well, which PreUpdate has put into lastSecond.
            if (candidate.name == action && (action != "clock" || candidate.seconds == lastSecond)) {
                std::string target = candidate.target;
                // Without a previous state the target stays the text previous_state. No state has
                // that name, so SetState does nothing, yet the action counts as taken and the
                // result is true, as for nowhere.
                if (target == "previous_state" && hasPrevious) target = previous;
                SetState(target, now);
                return true;
            }
        }
        return false;
    }
    bool Changed() const { return hasCurrent != hasFrame || current != frame; }
    void PreUpdate(uint32_t now) {
        frame = current;
        hasFrame = hasCurrent;
        if (!hasCurrent) return;
        // With 2500 ms since entry the quotient is 2 and the loop raises 0, 1 and 2. The unsigned
        // subtraction stays right when the millisecond clock wraps.
        for (uint32_t raised = 0; int32_t((now - clockStart) / 1000u) > lastSecond; ++raised) {
            if (raised == CStateManager::kMaxClockRaises) return;
            // Counted up before the raise, because the raise may enter the same state again and
            // put lastSecond back to -1. Counting afterwards would skip second 0 of the new stay.
            ++lastSecond;
            Raise("clock", now);
            if (Changed()) return;
        }
    }
    void PostUpdate(uint32_t now, const std::vector<int>& keys, int touches) {
        while (!queue.empty()) {
            const std::string action = queue.front();
            // Removed before it is raised. The queue is emptied whatever the actions do, and each
            // one is looked up in the state the one before led to.
            queue.erase(queue.begin());
            Raise(action, now);
        }
        if (Changed()) return;
        for (int t = 0; t < touches; ++t) {
            Raise("anykey", now);
            // A break and not a return: keys of the same frame are still handled after a touch
            // changed the state.
            if (Changed()) break;
        }
        bool any = false;
        for (int key : keys) {
            any = true;
            if (key == 16) Raise("ok", now);
            if (key == 23) Raise("esc", now);
        }
        // One ANYKEY for all keys of the frame, raised after OK and ESC and in the state they led
        // to. Key 40 raises nothing by its code but counts here.
        if (any) Raise("anykey", now);
    }
};

// Logs entering and leaving in the model's words.
class IndexModule : public vdl::gui::IGameModule {
public:
    IndexModule(int index, std::vector<std::string>* log, std::vector<std::string> dependencies)
        : mName(("m" + std::to_string(index)).c_str()), mLabel("m" + std::to_string(index)), mLog(log),
          mDependencies(std::move(dependencies)) {}
    void OnEnter() override { mLog->push_back("enter " + mLabel); }
    void OnLeave() override { mLog->push_back("leave " + mLabel); }
    uint32_t GetDependencyCount() override { return uint32_t(mDependencies.size()); }
    TStr GetDependency(uint32_t index) override { return TStr(mDependencies[index].c_str()); }
    const TStr& GetModuleName() override { return mName; }

private:
    TStr mName;
    std::string mLabel;
    std::vector<std::string>* mLog;
    std::vector<std::string> mDependencies;
};

}  // namespace

// Each seed builds a random set of modules and states, writes the states as file text and into the
// model from the same draws, then takes 40 steps on both. The seed stands in the failure messages,
// so a run can be repeated by starting the loop there.
TEST_F(StateManagerTest, RandomFilesAndSequencesFollowTheModel) {
    const char* const kStateNames[] = {"s0", "s1", "s2", "s3", "s4", "s5"};
    const char* const kActionNames[] = {"ok", "esc", "start", "anykey", "go", "back"};
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        std::mt19937 random(seed);
        auto pick = [&random](uint32_t n) { return uint32_t(random() % n); };
        mStates.reset();
        mLog.clear();
        mGui.loads.clear();
        Model model;
        std::vector<std::unique_ptr<IndexModule>> modules;
        const uint32_t moduleCount = 1 + pick(5);
        for (uint32_t i = 0; i < moduleCount; ++i) {
            std::vector<std::string> names;
            std::vector<int> indices;
            for (uint32_t d = pick(3); d > 0; --d) {
                const int dependency = int(pick(moduleCount + 1));  // the last names no module
                names.push_back("m" + std::to_string(dependency));
                // The unregistered name goes to the machine but not to the model, so the machine
                // has to pass over it.
                if (uint32_t(dependency) < moduleCount) indices.push_back(dependency);
            }
            modules.push_back(std::make_unique<IndexModule>(int(i), &mLog, names));
            States().AddModule(modules.back().get());
            model.dependencies.push_back(indices);
            model.active.push_back(false);
        }
        std::string text = "{";
        const uint32_t stateCount = 2 + pick(5);
        for (uint32_t s = 0; s < stateCount; ++s) {
            ModelState state;
            text += std::string(" .") + kStateNames[s] + " {";
            if (pick(3) == 0) {
                state.popup = true;
                text += " .mode popup";
            }
            text += " .ui [";
            for (uint32_t f = pick(3); f > 0; --f) {
                state.files.push_back("f" + std::to_string(pick(4)) + ".bin");
                text += " @\"gui/ui/" + state.files.back() + "\"";
            }
            text += " ] .Modules [";
            for (uint32_t m = pick(3); m > 0; --m) {
                const uint32_t index = pick(moduleCount);
                state.modules |= uint64_t(1) << index;
                text += " m" + std::to_string(index);
            }
            text += " ] .Actions {";
            std::set<std::string> keys;  // a dictionary holds each key once
            for (uint32_t a = pick(5); a > 0; --a) {
                ModelAction action;
                const uint32_t targetPick = pick(stateCount + 2);
                action.target = targetPick < stateCount ? kStateNames[targetPick]
                                                         : (targetPick == stateCount ? "previous_state" : "nowhere");
                std::string key;
                if (pick(3) == 0) {
                    action.name = "clock";
                    action.seconds = int32_t(pick(4));
                    key = std::to_string(action.seconds);
                } else {
                    action.name = kActionNames[pick(6)];
                    key = action.name;
                }
                // Skips the action in the text and in the model alike. Without this a key drawn
                // twice would make the two disagree.
                if (!keys.insert(key).second) continue;
                text += " ." + key + " " + action.target;
                state.actions.push_back(action);
            }
            text += " } }";
            model.states[kStateNames[s]] = state;
        }
        text += " }";
        Load(text);
        ASSERT_FALSE(HasFatalFailure());

        const std::string first = kStateNames[pick(stateCount)];
        States().SetState(TStr(first.c_str()));
        model.SetState(first, gStatesClock);
        for (uint32_t step = 0; step < 40; ++step) {
            const uint32_t kind = pick(4);
            if (kind == 0) {
                const std::string action = kActionNames[pick(6)];
                const bool taken = States().RaiseAction(TStr(action.c_str()));
                ASSERT_EQ(taken, model.Raise(action, gStatesClock)) << "seed " << seed << " step " << step;
            } else if (kind == 1) {
                const std::string action = kActionNames[pick(6)];
                States().QueueAction(TStr(action.c_str()));
                model.queue.push_back(action);
            } else {
                // A third of the frames may jump up to 4999 ms, past several of the clock actions
                // at 0 to 3 s at once; the others stay below 400 ms.
                const uint32_t advance = pick(3) == 0 ? pick(5000) : pick(400);
                std::vector<vdl::krt::input::TKeyboardEvent> keys;
                std::vector<int> codes;
                for (uint32_t k = pick(3); k > 0; --k) {
                    const int code = pick(2) == 0 ? 16 : (pick(2) == 0 ? 23 : 40);
                    keys.push_back(KeyPress(code));
                    codes.push_back(code);
                }
                const int touches = int(pick(3) == 0 ? pick(3) : 0);
                std::vector<vdl::krt::input::TMouseEvent> events;
                for (int t = 0; t < touches; ++t) events.push_back(Touch(vdl::krt::input::MOUSE_EVENT_DOWN));
                Frame(advance, keys, events);
                model.PreUpdate(gStatesClock);
                model.PostUpdate(gStatesClock, codes, touches);
            }
            ASSERT_EQ(Current(), model.current) << "seed " << seed << " step " << step << "\n" << text;
            ASSERT_EQ(Previous(), model.hasPrevious ? model.previous : "") << "seed " << seed << " step " << step;
            // Log and loads are compared from the start of the seed, so order and number of the
            // calls must match, not just the last one.
            ASSERT_EQ(mLog, model.log) << "seed " << seed << " step " << step << "\n" << text;
            ASSERT_EQ(mGui.loads, model.loads) << "seed " << seed << " step " << step << "\n" << text;
        }
        // The modules of this seed die at the end of the loop body, and the machine's destructor
        // still calls End on them.
        mStates.reset();
    }
}

TEST_F(StateManagerTest, GameContentLeadsFromTitleToOptionsAndBack) {
    // Reads the game's own state file from the content, so a renamed state or a changed time there
    // fails this test.
    std::ifstream in(std::string(VDL_CONTENT_SOURCE_DIR) + "/iphone/gui/game.states.txt");
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty()) << "the game's state file is in the content";
    Load(text.str());
    States().SetState(TStr("Start"));
    EXPECT_EQ(mGui.loads, std::vector<std::string>{"screen title.bin"});
    Frame(2999);
    EXPECT_EQ(Current(), "start");
    Frame(1);
    EXPECT_EQ(Current(), "mainmenu") << "3 s on the title lead to the main menu";
    EXPECT_TRUE(States().RaiseAction(TStr("Options")));
    EXPECT_EQ(Current(), "optionspopup");
    Frame(16, {KeyPress(23)});
    EXPECT_EQ(Current(), "mainmenu") << "ESC closes the pop-up";
    EXPECT_EQ(mGui.loads,
              (std::vector<std::string>{"screen title.bin", "screen main.bin", "popup options.bin", "screen main.bin"}));
    // The loads were compared before this. Entering Start again restarts its clock, so 16 ms later
    // it is the touch and not the 3 s wait that leads to the menu.
    States().SetState(TStr("Start"));
    Frame(16, {}, {Touch(vdl::krt::input::MOUSE_EVENT_DOWN)});
    EXPECT_EQ(Current(), "mainmenu") << "a touch on the title leads on";
}
