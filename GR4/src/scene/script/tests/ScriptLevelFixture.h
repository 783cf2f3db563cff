// A mission script run on a real test level: the script is text, started
// through the level's own script host, and its actions are looked up by name.
#pragma once

#include <memory>
#include <string>

#include "level/CLevelImpl.h"
#include "scene/script/CScriptMgr.h"
#include "GuiResFixture.h"
#include "level/tests/LevelFixture.h"
#include "TestProbes.h"

namespace scripttest {

class LevelScriptFixture : public leveltest::LevelFixture {
public:
    using TStr = vdl::GR4::CScriptAction::TStr;

    // Starts the actions as the level's main script: its activation pass
    // makes every action without conditions active.
    void Run(const std::string& actions) {
        mScript.reset(new guitest::TextRes("{ .actions { " + actions + " } }"));
        ASSERT_TRUE(mLevel->GetScriptMgr().Init(&vdl::GR4::CLevelImplProbe(*mLevel).GetScriptHost(), mScript->Root()))
            << actions;
    }
    // The loaded action of that name; null when it was refused.
    vdl::GR4::CScriptAction* Action(const char* name) const {
        const vdl::GR4::CScriptMgr& scripts = mLevel->GetScriptMgr();
        const vdl::GR4::CScriptMgr::TScript* script = scripts.GetScript(scripts.GetMainScript());
        for (vdl::GR4::CScriptAction* action : script != nullptr ? script->all : vdl::GR4::CScriptAction::TList()) {
            if (action->GetName() == TStr(name)) return action;
        }
        return nullptr;
    }
    // The action's state; -9 for one that was not loaded.
    int State(const char* name) const {
        const vdl::GR4::CScriptAction* action = Action(name);
        return action != nullptr ? int(action->GetState()) : -9;
    }
    static vdl::GPosQuat<float> At(float x, float y, float z) {
        return vdl::GPosQuat<float>(vdl::GVec3<float>(x, y, z), vdl::numeric::TQuaternion<float>(0, 0, 0, 1));
    }

    std::unique_ptr<guitest::TextRes> mScript;
};

}  // namespace scripttest
