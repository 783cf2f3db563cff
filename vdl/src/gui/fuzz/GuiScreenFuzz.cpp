// Opens arbitrary bytes as a screen file through LoadUI, with a pop-up of the
// same screen over it, reconfigures and resizes it, runs frames and feeds it
// touches and keys. An entry box tapped open gets the host's text field: the
// input's first bytes are typed into it, then Done, then the focus moves on.
// Nothing may crash, loop or read outside its data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../tests/TextFieldFixture.h"
#include "GuiFuzzWorld.h"
#include "gui/CGameDataManager.h"
#include "gui/CGuiSystem.h"
#include "gui/CLayout.h"
#include "krt/input/TInputEvent.h"
#include "sal/display/ReferenceResolution.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    guifuzz::TWorld& world = guifuzz::World();
    if (size > (1u << 18)) return 0;
    const vdl::krt::io::CFileId file(world.Write(data, size).c_str());
    {
        guitest::ScriptedTextField field;
        vdl::gui::CGameDataManager manager;
        vdl::gui::CGuiSystem system;
        system.Init(&world.resources, &manager);
        vdl::sal::ReferenceResolution::mReferenceWidth = 480;
        vdl::sal::ReferenceResolution::mReferenceHeight = 320;
        vdl::sal::ReferenceResolution::mEnabled = true;
        if (system.LoadUI(file)) {
            system.LoadUI(std::vector<vdl::krt::io::CFileId>{file}, true);
            system.Reconfigure(1024, 768, {});
            const int sizes[][2] = {{1024, 768}, {320, 200}, {480, 320}};
            for (const auto& s : sizes) {
                vdl::sal::ReferenceResolution::mReferenceWidth = s[0];
                vdl::sal::ReferenceResolution::mReferenceHeight = s[1];
                system.PreRender();
                system.Update();
                system.OnRender();
            }
            using namespace vdl::krt::input;
            for (int i = 0; i < 6; ++i) {
                TInputEvent down(MakeMouseEvent(MOUSE_EVENT_DOWN, 40 + 70 * i, 30 + 45 * i, 1, 1, 1));
                TInputEvent move(MakeMouseEvent(MOUSE_EVENT_MOVE, 45 + 70 * i, 33 + 45 * i, 0, 1, 1));
                TInputEvent up(MakeMouseEvent(MOUSE_EVENT_UP, 45 + 70 * i, 33 + 45 * i, 1, 1, 1));
                TInputEvent key(MakeKeyboardEvent(KEYBOARD_EVENT_PRESSED, 12 + i % 4));
                system.OnInputEvent(down);
                system.OnInputEvent(move);
                system.OnInputEvent(up);
                system.OnInputEvent(key);
            }
            for (uint32_t i = 0; i < system.GetLayoutCount(); ++i) system.GetLayout(i)->OnTick();
            // Whatever field a tap opened: typing (the field refuses what it
            // must), a tick, Done, ticks, then the focus moved on and ticks.
            for (size_t i = 0; i < size && i < 48; ++i) {
                const char typed[2] = {char(data[i]), 0};
                field.Type(typed);
                if (data[i] % 7 == 0) field.Backspace();
            }
            const int32_t steps[] = {0, 1, 2, 3};
            for (const int32_t step : steps) {
                if (step == 1) field.Done();
                if (step == 2) {
                    TInputEvent down(MakeKeyboardEvent(KEYBOARD_EVENT_PRESSED, 13));
                    system.OnInputEvent(down);
                }
                for (uint32_t i = 0; i < system.GetLayoutCount(); ++i) system.GetLayout(i)->OnTick();
                system.OnRender();
                field.Frame();
            }
        }
        system.LoadUI(std::vector<vdl::krt::io::CFileId>{}, false);
        system.KillLeaving();
        vdl::sal::ReferenceResolution::mEnabled = false;
    }
    world.Collect();
    return 0;
}
