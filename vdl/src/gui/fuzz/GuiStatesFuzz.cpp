// Loads arbitrary bytes as a UI state file and drives the state machine with a
// script the input also chooses: states set, actions raised and queued,
// triggers that reset the clock, clock steps, key and touch presses. The GUI
// system records what it is handed. Every script step must end with a bounded
// number of screen loads: cycles in the file are cut.
//
// Input: one byte L, L script bytes, then the state file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "GuiFuzzWorld.h"
#include "gui/CGuiSystem.h"
#include "gui/CStateManager.h"
#include "gui/IGameModule.h"
#include "krt/input/CKeyboard.h"
#include "krt/input/CMouse.h"
#include "krt/time/Clock.h"

namespace {

using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

uint32_t gFuzzClock = 0;
uint64_t StatesFuzzClock() { return uint64_t(gFuzzClock) * 1000000u; }

class CountingGui : public vdl::gui::CGuiSystem {
public:
    using CGuiSystem::LoadUI;
    bool LoadUI(const std::vector<vdl::krt::io::CFileId>& files, bool) override {
        ++loads;
        fileCount += files.size();
        return true;
    }
    void ParseVirtualGUIs(const vdl::res::CResLock&) override {}
    uint64_t loads = 0;
    uint64_t fileCount = 0;
};

// Modules that depend on one another in a ring.
class RingModule : public vdl::gui::IGameModule {
public:
    RingModule(const char* name, const char* next) : mName(name), mNext(next) {}
    uint32_t GetDependencyCount() override { return 1; }
    TStr GetDependency(uint32_t) override { return mNext; }
    const TStr& GetModuleName() override { return mName; }

private:
    TStr mName;
    TStr mNext;
};

struct ResetTrigger {
    void Fire() { states->RaiseAction(TStr("resetclock")); }
    vdl::gui::CStateManager* states = nullptr;
};

const char* const kNames[] = {"Start", "MainMenu", "OptionsPopup", "a", "b", "START",  "OK",
                              "ESC",   "ANYKEY",   "clock",        "resetclock", "previous_state", "popup", "x"};
constexpr uint32_t kNameCount = sizeof(kNames) / sizeof(kNames[0]);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    guifuzz::World();
    if (size < 1 || size > (1u << 18)) return 0;
    const size_t scriptSize = data[0];
    if (size < 1 + scriptSize) return 0;
    const uint8_t* script = data + 1;
    const std::string file = guifuzz::World().Write(data + 1 + scriptSize, size - 1 - scriptSize);

    gFuzzClock = 0;
    vdl::krt::time::SetClockSource(&StatesFuzzClock);
    vdl::krt::input::Keyboard::sEventsCount = 0;
    vdl::krt::input::Mouse::sEventsCount = 0;
    CountingGui gui;
    RingModule first("a", "b"), second("b", "c"), third("c", "a");
    {
        vdl::gui::CStateManager states(&gui);
        states.SetResManager(&guifuzz::World().resources);
        states.AddModule(&first);
        states.AddModule(&second);
        states.AddModule(&third);
        states.Load(vdl::krt::io::CFileId(file.c_str()));
        ResetTrigger reset{&states};
        for (size_t i = 0; i + 1 < scriptSize; i += 2) {
            const uint8_t op = script[i];
            const uint8_t arg = script[i + 1];
            const TStr name(kNames[arg % kNameCount]);
            const uint64_t before = gui.loads;
            switch (op % 7) {
                case 0: states.SetState(name); break;
                case 1: states.RaiseAction(name); break;
                case 2: states.QueueAction(name); break;
                case 3: states.AddTrigger(name, {&reset, &ResetTrigger::Fire}); break;
                case 4: states.RemoveTrigger(name); break;
                default: {
                    gFuzzClock += uint32_t(arg) * 97u;
                    vdl::krt::input::Keyboard::sEventsCount = op % 7 == 5 ? 1u : 0u;
                    vdl::krt::input::Keyboard::sEvents[0] =
                        vdl::krt::input::MakeKeyboardEvent(vdl::krt::input::KEYBOARD_EVENT_PRESSED, int32_t(arg % 25u));
                    vdl::krt::input::Mouse::sEventsCount = op % 7 == 6 ? 1u : 0u;
                    vdl::krt::input::Mouse::sEvents[0] =
                        vdl::krt::input::MakeMouseEvent(vdl::krt::input::MOUSE_EVENT_DOWN, 1, 1, 1, 1, 1);
                    states.PreUpdate(gFuzzClock);
                    states.PostUpdate(gFuzzClock);
                    states.Render();
                    break;
                }
            }
            // One step chains a bounded number of changes: the clock raises
            // times the nesting bound, each queued action, and the input's.
            const uint64_t bound = vdl::gui::CStateManager::kMaxStateChanges *
                                   (vdl::gui::CStateManager::kMaxClockRaises + scriptSize + 4u);
            if (gui.loads - before > bound) std::abort();
        }
    }
    vdl::krt::input::Keyboard::sEventsCount = 0;
    vdl::krt::input::Mouse::sEventsCount = 0;
    vdl::krt::time::SetClockSource(nullptr);
    guifuzz::World().Collect();
    return 0;
}
