/*
 * Drives a whole CGuiSystem through opening and closing screens, pop-ups, file redirection, ticks,
 * input and actions. The screens are small texts compiled into a temporary folder, and a
 * hand-moved clock replaces the real one, so a test decides how much time passes between two
 * calls. The fixture connects the system to its resource manager and data manager, registers the
 * test controls before a screen can name them, and takes everything down in the reverse order.
 * Helper classes write what they receive into logs, and the tests compare those logs to prove the
 * order of calls.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ControlFixture.h"
#include "TestPaths.h"
#include "gui/CGameDataManager.h"
#include "gui/CGuiSystem.h"
#include "gui/CLayout.h"
#include "gui/CPicture.h"
#include "gui/CStateManager.h"
#include "krt/input/TInputEvent.h"
#include "krt/io/CFileSystem.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/time/Clock.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/ResFile.h"
#include "sal/display/ReferenceResolution.h"
#include "vdltest/NotifyCapture.h"

using guitest::TextRes;
using guitest::TStr;
using vdl::gui::CGuiSystem;
using vdl::gui::CLayout;
using vdl::krt::io::CFileId;

namespace {

// Milliseconds, moved forward by hand. It is shared by the tests of this process and not reset
// between them, so they rely on differences and not on its value.
uint32_t gSystemClock = 5000;
// Turns the milliseconds into a million times finer units. The cast comes before the product
// because 5000 * 1000000 is already too large for 32 bits.
uint64_t SystemTestClock() { return uint64_t(gSystemClock) * 1000000u; }

// Counts its ticks.
class TickWidget : public guitest::TestWidget {
public:
    void OnTick() override { ++ticks; }
    int ticks = 0;
};
// Registered under the type name tickwidget in SetUp, which is what allows the tick test to cast a
// loaded control to TickWidget.
vdl::gui::CControl* CreateTickWidget() { return new TickWidget(); }

// Records what the GUI system hands the state machine.
class RecordingStates : public vdl::gui::CStateManager {
public:
    RecordingStates() : vdl::gui::CStateManager(nullptr) {}
    // The overrides only log and don't call the base class, so the log holds exactly the calls the
    // GUI system made, in their order.
    void PreUpdate(uint32_t) override { log.push_back("pre"); }
    void PostUpdate(uint32_t) override { log.push_back("post"); }
    void Render() override { log.push_back("render"); }
    // Returns true for every action. Listeners still hear the action afterwards, so this result
    // does not end the delivery.
    bool RaiseAction(const TStr& action) override {
        log.push_back(std::string("state ") + guitest::ValueProvider::Lower(action));
        return true;
    }
    std::vector<std::string> log;
};

// Action listeners; one removes itself (or another) while it is called.
class ActionLog {
public:
    // Logs first and unregisters second, so the listener list changes while the system is in the
    // middle of a delivery. With removeOnCall null it just logs.
    bool Hear(const TStr& action) {
        log->push_back(name + " " + guitest::ValueProvider::Lower(action));
        if (removeOnCall != nullptr) system->UnregisterActionListener(*removeOnCall);
        return true;
    }
    // The tests fill this class by position, as in {"first", &log, system}, so the order of the
    // fields matters; removeOnCall is left null that way.
    std::string name;
    std::vector<std::string>* log = nullptr;
    CGuiSystem* system = nullptr;
    CGuiSystem::TActionListener* removeOnCall = nullptr;
};

// googletest builds a new fixture for each test and runs constructor, SetUp, test body, TearDown
// and destructor in that order. The system lives only from SetUp to TearDown, inside the lifetime
// of the managers it points to.
class GuiSystemTest : public testing::Test {
protected:
    GuiSystemTest() {
        static int counter = 0;
        // The process id separates test programs running at the same time, and the counter
        // separates the tests inside one. The closing slash is needed because file names are
        // appended directly.
        mFolder = "/tmp/vdlgui-sys-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "/";
        std::filesystem::create_directories(mFolder + "gui/ui");
        std::filesystem::create_directories(mFolder + "gui/ipad");
        mResources.Init();
        mResources.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                              new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
        // Set before SetUp creates the system, so that the system does not start from a reading of
        // another clock.
        vdl::krt::time::SetClockSource(&SystemTestClock);
    }
    void SetUp() override {
        // A fatal assertion needs a function that returns void, so this check cannot sit in the
        // constructor. If it fails, googletest skips the test body but still runs TearDown, where
        // resetting an empty pointer does nothing.
        ASSERT_TRUE(vdl::krt::PropRegistryInit());
        mSystem = std::make_unique<CGuiSystem>();
        mSystem->Init(&mResources, &mManager);
        mSystem->RegisterControl(TStr("testwidget"), &guitest::CreateTestWidget);
        mSystem->RegisterControl(TStr("tickwidget"), &CreateTickWidget);
        mManager.AddProvider(&mValues);
        SetTarget(480, 320);
    }
    void TearDown() override {
        // The system goes first, while the managers it was initialised with still exist. The
        // resolution and the file system are global state that would otherwise carry over into the
        // next test.
        mSystem.reset();
        vdl::sal::ReferenceResolution::mEnabled = false;
        vdl::krt::io::CFileSystem::End();
    }
    ~GuiSystemTest() override {
        mResources.Done();
        std::error_code ignored;
        // The overload with an error code reports a failure there and does not throw for it; an
        // exception leaving a destructor would end the whole test program.
        std::filesystem::remove_all(mFolder, ignored);
    }

    static void SetTarget(int width, int height) {
        vdl::sal::ReferenceResolution::mReferenceWidth = width;
        vdl::sal::ReferenceResolution::mReferenceHeight = height;
        vdl::sal::ReferenceResolution::mEnabled = true;
    }
    // Saves a screen under the temporary folder; returns its file id.
    CFileId Screen(const std::string& name, const std::string& text) {
        TextRes res(text);
        // Not a fatal assertion, because the function returns a value. After a failed save the id
        // is still returned, so the test reports the save here and then goes on.
        EXPECT_TRUE(vdl::res::SaveRes(vdl::resFileId((mFolder + name).c_str()), res.Res(),
                                      vdl::res::eCompressionNone, true));
        return Id(name);
    }
    // One control named after the file without folder and extension: "gui/ui/title.bin" gives the
    // name title. It is focusable and focused, so the layout has something to take the focus. The
    // fraction of x is dropped.
    CFileId Simple(const std::string& name, float x = 10) {
        return Screen(name, "{ .layout [ { .type tickwidget .name " + std::filesystem::path(name).stem().string() +
                                " .x " + std::to_string(int(x)) +
                                " .width 100 .height 50 .focusable true .focused true } ] }");
    }
    CFileId Id(const std::string& name) const { return CFileId((mFolder + name).c_str()); }
    // Gives the name of the file that was really opened, without the temporary folder, so it can
    // be compared with a short literal.
    std::string FileOf(uint32_t i) const {
        return std::filesystem::path(mSystem->GetLayoutEntry(i)->mFile.GetFullNameNoCopy()).filename().string();
    }
    // Reads a content text from the source tree. A file that cannot be opened gives an empty
    // string without a message.
    std::string Content(const std::string& relative) {
        std::ifstream in(std::string(VDL_CONTENT_SOURCE_DIR) + "/iphone/" + relative);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static vdl::krt::input::TInputEvent Touch(vdl::krt::input::EMouseEventType kind, int x, int y) {
        return vdl::krt::input::TInputEvent(vdl::krt::input::MakeMouseEvent(kind, x, y, 1, 1, 7));
    }
    static vdl::krt::input::TInputEvent Key(vdl::krt::input::EKeyboardEventType kind, int code) {
        return vdl::krt::input::TInputEvent(vdl::krt::input::MakeKeyboardEvent(kind, code));
    }

    std::string mFolder;
    vdl::res::CResManager mResources;
    vdl::gui::CGameDataManager mManager;
    guitest::ValueProvider mValues;
    // Declared after the managers and so destroyed before them, even if TearDown had not emptied
    // it.
    std::unique_ptr<CGuiSystem> mSystem;
};

}  // namespace

TEST_F(GuiSystemTest, LoadUIScreensAndPopUps) {
    const CFileId a = Simple("a.bin"), b = Simple("b.bin", 20), p = Simple("p.bin"), q = Simple("q.bin");
    ASSERT_TRUE(mSystem->LoadUI(a));
    ASSERT_EQ(mSystem->GetLayoutCount(), 1u);
    EXPECT_EQ(mSystem->GetLayout(0)->GetLayer(), 0);
    EXPECT_EQ(mSystem->GetFocusedLayout(), 0);
    EXPECT_TRUE(mSystem->GetLayout(0)->IsFocused());
    // Kept across the next calls: a file that is already open keeps its layout object, so this
    // pointer stays valid until the layout is sent away and deleted.
    CLayout* screen = mSystem->GetLayout(0);

    ASSERT_TRUE(mSystem->LoadUI({p}, true)) << "a pop-up over the screen";
    ASSERT_EQ(mSystem->GetLayoutCount(), 2u);
    EXPECT_EQ(screen->GetBackgroundMarks(), 1);
    EXPECT_EQ(mSystem->GetLayout(1)->GetLayer(), 1);
    EXPECT_EQ(mSystem->GetFocusedLayout(), 1);
    EXPECT_FALSE(screen->IsFocused());

    ASSERT_TRUE(mSystem->LoadUI({q}, true)) << "a pop-up over the pop-up";
    EXPECT_EQ(screen->GetBackgroundMarks(), 2);
    EXPECT_EQ(mSystem->GetLayout(1)->GetBackgroundMarks(), 1);
    EXPECT_EQ(mSystem->GetLayout(2)->GetBackgroundMarks(), 0);

    ASSERT_TRUE(mSystem->LoadUI(a)) << "back to the screen";
    ASSERT_EQ(mSystem->GetLayoutCount(), 1u);
    EXPECT_EQ(mSystem->GetLayout(0), screen);
    EXPECT_EQ(screen->GetBackgroundMarks(), 0) << "every requested file is open: the marks go";
    EXPECT_EQ(mSystem->GetLeavingCount(), 2u) << "the pop-ups animate out";

    // The position in the list becomes the layout index: b.bin is created at 0, and the open a.bin
    // moves to 1. No frame has been rendered yet, so the two pop-ups are still leaving.
    ASSERT_TRUE(mSystem->LoadUI({b, a}, false));
    CLayout* second = mSystem->GetLayout(0);
    ASSERT_TRUE(mSystem->LoadUI({a, b}, false)) << "the same files in the other order";
    EXPECT_EQ(mSystem->GetLayout(0), screen) << "exchanged, not recreated";
    EXPECT_EQ(mSystem->GetLayout(1), second);
    EXPECT_EQ(FileOf(0), "a.bin");

    // Leaving layouts finish their animation and go.
    for (int frame = 0; frame < 40 && mSystem->GetLeavingCount() > 0; ++frame) {
        // At most 40 frames of 16 ms, 640 ms in all, so an animation that never ends fails the
        // check below and does not hang the test.
        gSystemClock += 16;
        mSystem->OnRender();
    }
    EXPECT_EQ(mSystem->GetLeavingCount(), 0u) << "deleted once their animation ended";

    ASSERT_TRUE(mSystem->LoadUI(std::vector<CFileId>{}, false));
    EXPECT_EQ(mSystem->GetLayoutCount(), 0u) << "an empty screen list sends every layout away";
    EXPECT_EQ(mSystem->GetLeavingCount(), 2u);
    // Ends the leaving layouts at once, without any frame being rendered.
    mSystem->KillLeaving();
    EXPECT_EQ(mSystem->GetLeavingCount(), 0u);

    EXPECT_FALSE(mSystem->LoadUI(Id("missing.bin"))) << "a file that cannot be loaded";
}

TEST_F(GuiSystemTest, CapacitiesAreChecked) {
    vdltest::NotifyCapture notes;
    std::vector<CFileId> popups;
    // Nine files, one more than the eight layouts that may be open. The first is opened as a
    // screen and the next seven as pop-ups, giving layers 0 to 7 and seven marks on the lowest.
    for (int i = 0; i < 9; ++i) popups.push_back(Simple("p" + std::to_string(i) + ".bin"));
    ASSERT_TRUE(mSystem->LoadUI(popups[0]));
    for (int i = 1; i < 8; ++i) ASSERT_TRUE(mSystem->LoadUI({popups[size_t(i)]}, true)) << i;
    ASSERT_EQ(mSystem->GetLayoutCount(), 8u);
    EXPECT_EQ(mSystem->GetLayout(7)->GetLayer(), 7);
    EXPECT_FALSE(mSystem->LoadUI({popups[8]}, true)) << "a ninth layout is refused";
    EXPECT_EQ(mSystem->GetLayoutCount(), 8u) << "and nothing changed";
    EXPECT_EQ(mSystem->GetLayout(0)->GetBackgroundMarks(), 7);
    EXPECT_TRUE(notes.Contains("LoadUI refused"));
    EXPECT_FALSE(mSystem->LoadUI(popups, false)) << "nine screens at once";
    EXPECT_EQ(mSystem->GetLayoutCount(), 8u);

    // Twelve layouts leave without a frame: the oldest are ended first.
    ASSERT_TRUE(mSystem->LoadUI(std::vector<CFileId>(popups.begin(), popups.begin() + 4), false));
    // The call before keeps p0 to p3, which were open, and sends p4 to p7 away. This one opens p4
    // to p7 anew and sends p0 to p3 away, so 4 + 4 = 8 are leaving.
    ASSERT_TRUE(mSystem->LoadUI(std::vector<CFileId>(popups.begin() + 4, popups.begin() + 8), false));
    EXPECT_EQ(mSystem->GetLeavingCount(), 8u) << "at most eight leaving";
    EXPECT_EQ(mSystem->GetLayoutCount(), 4u);
}

TEST_F(GuiSystemTest, VirtualGuisAndTheAlternativeFolder) {
    const CFileId x = Simple("x.bin"), y = Simple("y.bin");
    // The text is a list of pairs: a virtual file, then the files it can stand for, closed by the
    // binding that chooses among them by index.
    TextRes virtuals("[ @\"" + mFolder + "virtual.bin\" [ @\"" + mFolder + "x.bin\" @\"" + mFolder +
                     "y.bin\" [ values pick ] ] ]");
    mSystem->ParseVirtualGUIs(virtuals.Root());
    ASSERT_EQ(mSystem->GetVirtualGuiCount(), 1u);
    // The value is cut to a whole index: 1.7 picks file 1 and 0.2 file 0. An index outside the two
    // files leaves the virtual name unchanged, while not-a-number counts as 0.
    struct Case {
        float value;
        const char* file;
    } cases[] = {{1.7f, "y.bin"}, {0.2f, "x.bin"}, {2.0f, "virtual.bin"}, {-1.0f, "virtual.bin"},
                 {std::nanf(""), "x.bin"}, {1e20f, "virtual.bin"}};
    for (const Case& c : cases) {
        mValues.reals["pick"] = c.value;
        EXPECT_EQ(std::filesystem::path(mSystem->GetRealGUIFile(Id("virtual.bin")).GetFullNameNoCopy()).filename(),
                  c.file)
            << "binding " << c.value;
    }
    mValues.reals["pick"] = 1.7f;
    // No file virtual.bin was ever saved, so the load can succeed only because the name is
    // resolved first.
    ASSERT_TRUE(mSystem->LoadUI(Id("virtual.bin")));
    EXPECT_EQ(FileOf(0), "y.bin");

    vdltest::NotifyCapture notes;
    std::string many = "[";
    // Eleven full pairs and then a lone file, which makes one pair too many and an odd number of
    // elements in the same text.
    for (int i = 0; i < 11; ++i) many += " @\"v" + std::to_string(i) + ".bin\" [ @\"a.bin\" [ values pick ] ]";
    many += " @\"odd.bin\" ]";
    TextRes tooMany(many);
    mSystem->ParseVirtualGUIs(tooMany.Root());
    EXPECT_EQ(mSystem->GetVirtualGuiCount(), 10u) << "at most ten";
    EXPECT_TRUE(notes.Contains("not pairs"));
    EXPECT_TRUE(notes.Contains("more than 10 virtual GUIs"));

    // A second system, so that its count starts from zero and not from the ten entries above.
    CGuiSystem fresh;
    fresh.Init(&mResources, &mManager);
    std::string nine = "[ @\"nine.bin\" [";
    for (int i = 0; i < 9; ++i) nine += " @\"f" + std::to_string(i) + ".bin\"";
    nine += " [ values pick ] ] @\"empty.bin\" [ ] @\"nobinding.bin\" [ [ values pick ] ] 5 [ @\"a.bin\" [ values pick ] ] ]";
    TextRes malformed(nine);
    // Drops the earlier reports. The four expected below are the ninth file of nine.bin and the
    // three pairs that are skipped.
    notes.Clear();
    fresh.ParseVirtualGUIs(malformed.Root());
    ASSERT_EQ(fresh.GetVirtualGuiCount(), 1u) << "the empty list, the list without files and the non-file are skipped";
    EXPECT_EQ(fresh.GetVirtualGui(0).mFiles.size(), 8u) << "eight files at most";
    EXPECT_EQ(notes.Count(), 4u) << "one report for each skip";

    // The alternative folder.
    vdl::krt::io::CFileSystem::GetInstance()->Init(vdl::krt::io::CPath(mFolder.c_str(), true));
    Simple("gui/ui/title.bin");
    Simple("gui/ui/other.bin");
    // title.bin is in both folders and other.bin only in the source folder, so the redirection has
    // to be decided file by file.
    Simple("gui/ipad/title.bin");
    mSystem->SetAlternativeFolder(vdl::krt::io::CPath((mFolder + "gui/ui").c_str(), true),
                                  vdl::krt::io::CPath((mFolder + "gui/ipad").c_str(), true));
    EXPECT_EQ(std::string(mSystem->GetRealGUIFile(Id("gui/ui/title.bin")).GetFullNameNoCopy()),
              mFolder + "gui/ipad/title.bin");
    EXPECT_EQ(std::string(mSystem->GetRealGUIFile(Id("gui/ui/other.bin")).GetFullNameNoCopy()),
              mFolder + "gui/ui/other.bin") << "no namesake: the source";
    EXPECT_EQ(std::string(mSystem->GetRealGUIFile(Id("gui/ipad/title.bin")).GetFullNameNoCopy()),
              mFolder + "gui/ipad/title.bin") << "another folder is never redirected";
}

TEST_F(GuiSystemTest, TicksOnAFixedClock) {
    ASSERT_TRUE(mSystem->LoadUI(Simple("t.bin")));
    RecordingStates states;
    mSystem->SetStateManager(&states);
    TickWidget* widget = static_cast<TickWidget*>(mSystem->GetLayout(0)->GetControl(0));
    mSystem->Update();
    // The first update has no earlier reading to measure from; it still reaches the state machine,
    // as the log size at the end shows.
    EXPECT_EQ(widget->ticks, 0) << "the first update ticks nothing";
    gSystemClock += 32;
    mSystem->Update();
    EXPECT_EQ(widget->ticks, 0) << "not yet 33 ms";
    gSystemClock += 1;
    mSystem->Update();
    EXPECT_EQ(widget->ticks, 1);
    gSystemClock += 1000;
    mSystem->Update();
    // About thirty periods of 33 ms fit into the pause, but six are run. The 100 ms that follow
    // give three more (3 * 33 = 99), so the rest of the pause is dropped and not caught up later.
    EXPECT_EQ(widget->ticks, 7) << "a one-second pause gives six ticks";
    gSystemClock += 100;
    mSystem->Update();
    EXPECT_EQ(widget->ticks, 10);
    mSystem->PreRender();
    // Five updates with two entries each make 10, and PreRender adds the last one.
    EXPECT_EQ(states.log.size(), 11u) << "pre and post per update, then render";
    EXPECT_EQ(states.log.back(), "render");
    // The state machine is a local of this test, so it must be detached before it goes out of
    // scope; the system lives on until TearDown.
    mSystem->SetStateManager(nullptr);
}

TEST_F(GuiSystemTest, RoutesInputToLayouts) {
    const CFileId low = Screen("low.bin",
                               "{ .layout [ { .type testwidget .name low .x 0 .y 0 .width 300 .height 300 .focusable true .focused true } ] }");
    const CFileId top = Screen("top.bin", "{ .layout [ { .type testwidget .name top .x 0 .y 0 .width 100 .height 100 .focusable true } ] }");
    ASSERT_TRUE(mSystem->LoadUI(low));
    // low.bin stays open at index 0 and top.bin is added above it. The two overlap in the square
    // from 0 to 100, where the first touch lands.
    ASSERT_TRUE(mSystem->LoadUI({low, top}, false));
    ASSERT_EQ(mSystem->GetFocusedLayout(), 1);
    auto* lowWidget = static_cast<guitest::TestWidget*>(mSystem->GetLayout(0)->GetControl(0));
    auto* topWidget = static_cast<guitest::TestWidget*>(mSystem->GetLayout(1)->GetControl(0));

    auto down = Touch(vdl::krt::input::MOUSE_EVENT_DOWN, 50, 50);
    // Released two pixels beside the press, which still counts as a click.
    auto up = Touch(vdl::krt::input::MOUSE_EVENT_UP, 52, 50);
    EXPECT_TRUE(mSystem->OnInputEvent(down)) << "the top layout takes the touch";
    EXPECT_TRUE(mSystem->OnInputEvent(up));
    EXPECT_EQ(topWidget->clicks.size(), 1u);
    EXPECT_TRUE(lowWidget->clicks.empty()) << "the layouts below never see it";

    // Outside the 100 wide top control but inside the 300 wide lower one.
    auto downLow = Touch(vdl::krt::input::MOUSE_EVENT_DOWN, 200, 200);
    auto upLow = Touch(vdl::krt::input::MOUSE_EVENT_UP, 200, 200);
    EXPECT_TRUE(mSystem->OnInputEvent(downLow)) << "falls through to the layout below";
    mSystem->OnInputEvent(upLow);
    EXPECT_EQ(lowWidget->clicks.size(), 1u);
    EXPECT_EQ(mSystem->GetFocusedLayout(), 0) << "the handling layout takes the focus";
    EXPECT_TRUE(mSystem->GetLayout(0)->IsFocused());
    EXPECT_FALSE(mSystem->GetLayout(1)->IsFocused());

    auto key = Key(vdl::krt::input::KEYBOARD_EVENT_PRESSED, 15);
    EXPECT_FALSE(mSystem->OnInputEvent(key)) << "right from the only control of the focused layout";
    EXPECT_EQ(mSystem->GetFocusedLayout(), 1) << "focus moves to the next layout with a focusable control";
    auto accel = vdl::krt::input::TInputEvent(vdl::krt::input::MakeAccelerometerEvent(0, 0, 1));
    EXPECT_FALSE(mSystem->OnInputEvent(accel));
}

TEST_F(GuiSystemTest, ActionsReachTheStateMachineThenListeners) {
    RecordingStates states;
    mSystem->SetStateManager(&states);
    std::vector<std::string> log;
    ActionLog first{"first", &log, mSystem.get()}, second{"second", &log, mSystem.get()};
    CGuiSystem::TActionListener firstListener(&first, &ActionLog::Hear);
    CGuiSystem::TActionListener secondListener(&second, &ActionLog::Hear);
    mSystem->RegisterActionListener(firstListener);
    mSystem->RegisterActionListener(firstListener);
    mSystem->RegisterActionListener(secondListener);
    EXPECT_EQ(mSystem->GetListenerCount(), 2u) << "registering twice leaves one entry";

    first.removeOnCall = &secondListener;  // removes the other before it is reached
    mSystem->RaiseAction(TStr("go"));
    // The second listener was registered when the delivery began, yet it is not called: an entry
    // removed during a delivery is passed over.
    EXPECT_EQ(log, (std::vector<std::string>{"first go"}));
    EXPECT_EQ(states.log, (std::vector<std::string>{"state go"})) << "the state machine hears it first";
    EXPECT_EQ(mSystem->GetListenerCount(), 1u);

    // The entry removes itself while its own call is running, so it has to stay in place until the
    // delivery is over.
    first.removeOnCall = &firstListener;  // removes itself
    log.clear();
    mSystem->RaiseAction(TStr("again"));
    EXPECT_EQ(log, (std::vector<std::string>{"first again"}));
    EXPECT_EQ(mSystem->GetListenerCount(), 0u) << "erased at the end of the delivery";
    mSystem->RaiseAction(TStr("silent"));
    EXPECT_EQ(log.size(), 1u) << "not called again";
    mSystem->SetStateManager(nullptr);
}

TEST_F(GuiSystemTest, ScriptedTouchesReachTheMainMenuOnEveryProfile) {
    const CFileId menu = Screen("gui/ui/main.bin", Content("gui/ui/main.txt"));
    std::vector<std::string> log;
    ActionLog hear{"listener", &log, mSystem.get()};
    // The listener object is a temporary and its calls arrive much later, so the system keeps its
    // own copy. The ActionLog behind it is only pointed to.
    mSystem->RegisterActionListener(CGuiSystem::TActionListener(&hear, &ActionLog::Hear));
    struct Profile {
        int width, height;
    } profiles[] = {{480, 320}, {960, 640}, {1024, 768}, {568, 320}};
    for (const Profile& profile : profiles) {
        // The target size is set before loading, so that the menu is laid out for this profile.
        SetTarget(profile.width, profile.height);
        ASSERT_TRUE(mSystem->LoadUI(menu));
        mSystem->PreRender();
        // 60 frames of 16 ms, almost a second, let the opening animations settle. The position
        // read below is the visible one, and a control still moving would not be where the touch
        // lands.
        for (int frame = 0; frame < 60; ++frame) {
            gSystemClock += 16;
            mSystem->Update();
            mSystem->OnRender();
        }
        vdl::gui::CControl* play = mSystem->FindControl(TStr("play"));
        ASSERT_NE(play, nullptr);
        EXPECT_STREQ(play->GetClassName(), "CPicture");
        const vdl::GVec2<float> position = play->GetVisiblePosition();
        const vdl::GVec2<float> size = play->GetVisibleSize();
        EXPECT_LE(position.x + size.x, float(profile.width)) << "laid out inside " << profile.width;
        const int x = int(position.x + size.x / 2), y = int(position.y + size.y / 2);
        log.clear();
        auto down = Touch(vdl::krt::input::MOUSE_EVENT_DOWN, x, y);
        auto up = Touch(vdl::krt::input::MOUSE_EVENT_UP, x, y);
        EXPECT_TRUE(mSystem->OnInputEvent(down));
        EXPECT_TRUE(mSystem->OnInputEvent(up));
        EXPECT_EQ(log, (std::vector<std::string>{"listener play"})) << profile.width << " x " << profile.height;
        auto key = Key(vdl::krt::input::KEYBOARD_EVENT_PRESSED, 16);
        // The result is not checked; the key is only sent while the menu is open.
        mSystem->OnInputEvent(key);
        // An open file keeps its layout, so without closing the menu the next profile would get
        // this one again, laid out for the old size.
        mSystem->LoadUI(std::vector<CFileId>{}, false);
        mSystem->KillLeaving();
    }
}
