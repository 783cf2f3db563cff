// Arbitrary bytes (a binary resource file, or else resource text) as a level
// description that also carries an objectives file's "objectives", the
// level's "checkpoints", a "settings" dictionary written into the
// settings store and a "mission" script. The level loads (its own checkpoint restore included),
// then a manager of each kind reads the same input: the objectives are
// initialised and ticked, every checkpoint is reached and restored, and the
// objectives' roll-back is applied. Nothing may crash, loop beyond the
// input's size or read outside the resource.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "level/CLevelImpl.h"
#include "scene/CCheckPointMgr.h"
#include "scene/CObjectivesMgr.h"
#include "LevelFuzzSupport.h"
#include "gui/CSettings.h"
#include "res/CResLock.h"
#include "tests/TestProbes.h"

using namespace vdl;

namespace {

using TName = GR4::CLevel::TStr;

// Numbers and texts of the input's "settings" go into the store as they are.
void WriteSettings(const res::CResLock& settings, gui::CSettings* store) {
    if (store == nullptr || settings.Type() != res::eDict) return;
    for (uint32_t i = 0; i < settings.Size(); ++i) {
        const gui::CSettings::TStr key(settings.DictKey(i).AsStrId(TName()).GetText());
        const res::CResLock value = settings.DictVal(i);
        if (value.Type() == res::eString) {
            store->SetString(key, value.AsChar(""));
        } else if (value.Type() == res::eFloat || value.Type() == res::eInt || value.Type() == res::eUInt) {
            store->SetTReal(key, value.AsFloat(0.0f));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gr4fuzz::Engine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return gr4fuzz::RunResourceInput(data, size, [](const res::CResLock& root, size_t bytes) {
        GR4::CEngine& engine = gr4fuzz::Engine();
        WriteSettings(root(TName("settings")), engine.mSettings);
        GR4::CLevelImpl level(TName("fuzz"));
        gr4fuzz::LoadLevel(level, engine, root, 64 + uint32_t(bytes));
        // A mission script of the input's own, so script objectives ask a
        // running manager.
        level.GetScriptMgr().Init(&GR4::CLevelImplProbe(level).GetScriptHost(), root(TName("mission")));
        GR4::CObjectivesMgr objectives;
        objectives.InitFromRoot(&level, root);
        GR4::CCheckPointMgr checkpoints;
        if (checkpoints.Load(root(TName("checkpoints")), level.GetLogicMap())) {
            for (const GR4::CCheckPointMgr::TCheckPoint& checkpoint : GR4::CCheckPointMgrProbe(checkpoints).CheckPoints()) {
                checkpoints.SetCurrentCheckPoint(checkpoint.mId, level, true);
                checkpoints.RestoreCheckpoint(checkpoint.mId, level);
                objectives.SetPendingCheckPoint(checkpoint.mId);
                objectives.Update();
            }
            checkpoints.ChooseCheckPointToRestore(-1, level);
        }
        for (int i = 0; i < 3; ++i) {
            objectives.Update();
            level.OnTick();
        }
        objectives.End();
        level.End();
    });
}
