// The script objective's completion: the main script's named actions, each
// done once the script manager reports it complete (scene/TObjective.h).
#include "scene/ISceneLevel.h"
#include "scene/TObjective.h"
#include "scene/script/CScriptMgr.h"

namespace vdl {
namespace GR4 {

bool TObjectiveScript::CheckCompleted(ISceneLevel* level, bool& changed) {
    const CScriptMgr* scripts = level == nullptr ? nullptr : &level->GetScriptMgr();
    if (scripts == nullptr || !scripts->IsInitialised()) return false;
    bool all = true;
    for (TAction& action : mActions) {
        if (!action.mDone && scripts->IsActionComplete(scripts->GetMainScript(), action.mName)) {
            action.mDone = true;
            changed = true;
        }
        all = all && action.mDone;
    }
    return all;
}

}  // namespace GR4
}  // namespace vdl
