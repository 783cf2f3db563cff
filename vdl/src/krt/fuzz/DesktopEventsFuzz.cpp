// Random input sequences into a debug desktop holding every control kind:
// tool bar, tree view, statistics monitor (groups, plots), tweak panel (every
// row kind), a plain window with foot buttons, and the minimized list. Tool
// buttons close windows and clear the desktop from inside their handlers.
// Each 6-byte record is one step: an event, an update, a render or a desktop
// operation; at most 4096 steps.
#include <cstddef>
#include <cstdint>

#include "krt/dbg/dsk/CDesktopCtrl.h"
#include "krt/dbg/dsk/CtrlMemory.h"
#include "krt/dbg/krtDebugDesktop.h"
#include "krt/input/TInputEvent.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropTable.h"
#include "krt/ptable/PropValueTypes.h"
#include "krt/strings/CHStrMgr.h"
#include "numeric/GPosQuat.h"
#include "vdltest/NullDebugObj.h"

namespace {

using vdl::CPropTable;
using vdl::PropDefOf;
using vdl::krtDebugDesktop;
using vdl::krtDebugWidget;
using TName = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

// Receives the callbacks of the windows and holds the state they change. The delegates point at
// this object, so it has to outlive the desktop's windows.
struct DesktopFuzzScene {
    // A second click finds an empty handle, and Destroy then does nothing.
    void CloseTree(void*) { mTree.Destroy(); }
    // An owner forgets its handle when the window goes (a cleared desktop).
    void TreeClosed(krtDebugWidget) { mTree = krtDebugWidget(); }
    // Runs while a button of the tool bar is still handling its click, and the tool bar's window
    // belongs to the desktop being cleared.
    void Clear(void*) { mDesktop.Clear(); }
    void Minimize(void*) { mDesktop.MinimizeAll(); }
    double Time(CPropTable&) { return mTime; }
    bool Tweaked(CPropTable&) { return true; }

    krtDebugDesktop mDesktop;
    // Has to be emptied when the tree's window goes by any route, or CloseTree would use a window
    // that no longer exists.
    krtDebugWidget mTree;
    // Moves only in update steps and never reads a real clock, so the same input replays the same
    // way.
    double mTime = 0;
};

// Fills one table with a value of each row kind for the tweak panel and one with numbers for the
// statistics monitor. Both also carry group and separator tags.
void FillTables(CPropTable& tweaks, CPropTable& stats) {
    using vdl::krt::TSequenceTag;
    const char* const bits[] = {"a", "b", "c"};
    vdl::krt::TEnumerated mode;
    // The values 10 and 20 differ from the positions 0 and 1, so a position cannot pass for a
    // value.
    mode.Add(10, TName("ten"));
    mode.Add(20, TName("twenty"));
    tweaks.Add(PropDefOf<TSequenceTag>("g"), TSequenceTag(TSequenceTag::eBegin, TName("Group")));
    tweaks.Add(PropDefOf<int>("i"), 3);
    // Above 2147483647, the largest signed 32-bit value, so the row has to treat it as unsigned.
    tweaks.Add(PropDefOf<unsigned>("u"), 3000000000u);
    tweaks.Add(PropDefOf<TSequenceTag>("s"), TSequenceTag(TSequenceTag::eSeparator, TName("Sep")));
    tweaks.Add(PropDefOf<float>("f"), 1.0f);
    tweaks.Add(PropDefOf<TSequenceTag>("e"), TSequenceTag(TSequenceTag::eEnd, TName("Group")));
    tweaks.Add(PropDefOf<double>("d"), 2.0);
    tweaks.Add(PropDefOf<vdl::krt::GNumberInRange<int>>("r"), vdl::krt::GNumberInRange<int>(9, 0, 10, 3));
    tweaks.Add(PropDefOf<vdl::krt::GNumberInRange<float>>("rf"), vdl::krt::GNumberInRange<float>());
    tweaks.Add(PropDefOf<bool>("b"), true);
    tweaks.Add(PropDefOf<vdl::krt::TEnumerated>("m"), mode);
    // 5 is binary 101: of the three named bits, the first and the third are set.
    tweaks.Add(PropDefOf<vdl::krt::TFlagMask>("k"), vdl::krt::TFlagMask(5u, bits, 3));
    tweaks.Add(PropDefOf<vdl::GVec3<float>>("v"), vdl::GVec3<float>(1, 2, 3));
    tweaks.Add(PropDefOf<vdl::numeric::TQuaternion<float>>("q"), vdl::numeric::TQuaternion<float>(0, 0, 0, 1));
    tweaks.Add(PropDefOf<vdl::GPosQuat<float>>("p"), vdl::GPosQuat<float>());
    stats.Add(PropDefOf<TSequenceTag>("g"), TSequenceTag(TSequenceTag::eBegin, TName("G")));
    stats.Add(PropDefOf<int>("A"), 1);
    stats.Add(PropDefOf<TSequenceTag>("s"), TSequenceTag(TSequenceTag::eSeparator, TName("S")));
    stats.Add(PropDefOf<float>("B"), 2.0f);
    stats.Add(PropDefOf<TSequenceTag>("e"), TSequenceTag(TSequenceTag::eEnd, TName("G")));
    stats.Add(PropDefOf<unsigned>("C"), 4000000000u);
    stats.Add(PropDefOf<double>("D"), 4.0);
}

}  // namespace

// The fuzzing engine calls this once before the first input; all runs share the string manager and
// the property registry set up here.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vdl::krt::CHStrMgr::Holder().Init();
    vdl::krt::PropRegistryInit();
    return 0;
}

// Each input gets a fresh desktop with the same windows, so no state of one run's controls reaches
// the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vdltest::NullDebugObj drawing;
    auto* root = vdl::krt::dbg::dsk::NewCtrl<vdl::krt::dbg::dsk::CDesktopCtrl>(&drawing);
    DesktopFuzzScene scene;
    // The handle wraps a desktop made here instead of asking krtGetDebugDesktop, so the process's
    // desktop stays out of the run.
    scene.mDesktop = krtDebugDesktop(root);
    // Comes before the windows, because they are placed at fractions of the desktop's size: the
    // tree view lands at (64, 240), the plain window at (320, 240).
    scene.mDesktop.SetRectangle({0, 0}, {640, 480});
    CPropTable tweaks, stats;
    FillTables(tweaks, stats);

    krtDebugWidget::TParams params;
    params.mFlags = 31;
    vdl::krtDebugWidgetToolBar tools = scene.mDesktop.CreateToolBar(TName("Tools"), params);
    tools.AddToolButton("close tree", krtDebugWidget::TOnClick(&scene, &DesktopFuzzScene::CloseTree), nullptr);
    tools.AddToolButton("clear", krtDebugWidget::TOnClick(&scene, &DesktopFuzzScene::Clear), nullptr);
    tools.AddToolButton("minimize", krtDebugWidget::TOnClick(&scene, &DesktopFuzzScene::Minimize), nullptr);
    tools.SetPos({300, 10});
    scene.mTree = scene.mDesktop.CreateTreeView(TName("Tree"), params, 0);
    scene.mTree.OnCloseDelegate(krtDebugWidget::TOnClose(&scene, &DesktopFuzzScene::TreeClosed));
    vdl::krtDebugWidgetTreeView tree(scene.mTree);
    const uint32_t a = tree.Add("a", nullptr, 0);
    tree.Add("a1", nullptr, a);
    tree.Add("b", nullptr, 0);
    tree.AddButton(a, "x", krtDebugWidget::TOnClick(&scene, &DesktopFuzzScene::Minimize));
    // The last argument, false, keeps the table with this function. It is a local here, as is the
    // tweak panel's, so neither panel may free it.
    scene.mDesktop.CreateStatsPanel(TName("Stats"), params, 0, &stats,
                                    krtDebugDesktop::TTimeSource(&scene, &DesktopFuzzScene::Time), false);
    krtDebugWidget panel = scene.mDesktop.CreateTweakPanel(
        TName("Tweaks"), params, &tweaks, krtDebugDesktop::TOnTweak(&scene, &DesktopFuzzScene::Tweaked), false);
    panel.SetPos({10, 10});
    krtDebugWidget plain = scene.mDesktop.CreateWidget(TName("Plain"), params);
    plain.AddFootButton("ok", krtDebugWidget::TOnClick(&scene, &DesktopFuzzScene::Minimize), nullptr);

    // Bytes after the last whole record are ignored: 20 bytes give three steps and leave two
    // unread. Fewer than 6 bytes only build the desktop and destroy it.
    const size_t steps = size / 6 < 4096 ? size / 6 : 4096;
    // The loop reaches windows only through the scene. The local handles such as tools and panel
    // may refer to windows closed by an earlier step and must not be used from here on.
    for (size_t step = 0; step < steps; ++step) {
        const uint8_t* record = data + step * 6;
        // A little-endian 16-bit value, reduced to a range somewhat larger than the 640x480
        // desktop so that events also land outside it. Bytes 0x8A 0x02 give 650, just past the
        // right edge.
        const int x = (record[1] | (record[2] << 8)) % 700;
        const int y = (record[3] | (record[4] << 8)) % 520;
        const uint8_t op = record[0] % 10;
        if (op < 3) {
            vdl::krt::input::TMouseEvent event{};
            event.mType = vdl::krt::input::INPUT_EVENT_MOUSE;
            // Steps 0 to 2 become mouse kinds 1 to 3; in the keyboard branch, steps 3 and 4 become
            // kinds 1 and 2.
            event.mKind = uint32_t(op + 1);
            event.mX = x;
            event.mY = y;
            event.mButtons = record[5] & 3u;
            scene.mDesktop.OnMouseEvent(event);
        } else if (op < 5) {
            vdl::krt::input::TKeyboardEvent event{};
            event.mType = vdl::krt::input::INPUT_EVENT_KEYBOARD;
            event.mKind = uint32_t(op - 2);
            event.mKeyCode = record[5];
            scene.mDesktop.OnKeyboardEvent(event);
        } else if (op < 7) {
            // Advances by 0, 1 or 2 while the elapsed time stays fixed, so updates also see a
            // clock that stands still.
            scene.mTime += record[5] % 3;
            scene.mDesktop.Update(1.0 / 60.0);
        } else if (op == 7) {
            scene.mDesktop.Render();
        } else if (op == 8) {
            if (record[5] % 2 == 0) {
                scene.mDesktop.MaximizeAll();
            } else {
                scene.mDesktop.MinimizeAll();
            }
        } else if (record[5] == 0xFF) {
            // Needs both step 9 and a last byte of 0xFF; other step 9 records do nothing. A more
            // frequent clear would leave most later steps with an empty desktop.
            scene.mDesktop.Clear();
        }
    }
    // Must come before the locals go out of scope: the desktop uses the drawing object, and its
    // windows use the tables and the scene's callbacks.
    scene.mDesktop.Destroy();
    return 0;
}
