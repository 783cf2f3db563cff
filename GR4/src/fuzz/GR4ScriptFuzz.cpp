// Loads arbitrary bytes as a binary resource file and runs it as a mission
// script: Init, a checkpoint restore when the first byte asks for one, and
// one tick. Every action must sit in exactly one list that matches its state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../scene/script/tests/ScriptFakes.h"
#include "scene/script/CScriptMgr.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"
#include "VdlExt/game/GameGlobals.h"

namespace {

int Count(const vdl::GR4::CScriptAction::TList& list, const vdl::GR4::CScriptAction* action) {
    int n = 0;
    for (const vdl::GR4::CScriptAction* a : list) n += a == action ? 1 : 0;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        vdl::krt::CHStrMgr::Holder().Init();
        return true;
    }();
    (void)started;
    if (size < 1 || size > (1u << 20)) return 0;
    vdl::krt::CMemInputStream in(data + 1, unsigned(size - 1));
    vdl::res::CUnmanagedRes res;
    if (!vdl::res::LoadRes(&in, res)) return 0;

    scripttest::FakeScriptLevel level;
    level.mMagazine = data[0];
    if (!level.mScripts.Init(&level, vdl::res::CResLock(&res))) return 0;
    if (data[0] & 1) level.mScripts.RequestRestore(int32_t(data[0] >> 1));
    level.Tick();
    const vdl::GR4::CScriptMgr::TScript* s = level.mScripts.GetScript(0);
    for (const vdl::GR4::CScriptAction* a : s->all) {
        const int lists[] = {Count(s->pending, a), Count(s->active, a), Count(s->completed, a) + Count(s->relaunch, a),
                             Count(s->cancelled, a)};
        const int state = int(a->GetState());
        if (state < 0 || state > 3 || lists[0] + lists[1] + lists[2] + lists[3] != 1 || lists[state] != 1) {
            std::abort();
        }
    }
    level.mScripts.End();
    return 0;
}
