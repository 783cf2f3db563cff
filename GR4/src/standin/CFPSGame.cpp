#include "CFPSGame.h"

#include "VdlExt/game/GameGlobals.h"

#include <cstdio>

#include "GR4/app/CSingleton.h"
#include "GR4/data/TGameParams.h"
#include "GR4/frontend/CEngine.h"
#include "GR4/ids/GIDs.h"
#include "GR4/progress/CLevelLibrary.h"
#include "StandInServices.h"
#include "frontend/GameSingletons.h"
#include "gui/CStateManager.h"
#include "res/CQNTFactory.h"
#include "res/CResLock.h"
#include "res/resFileId.h"

namespace vdl {
namespace GR4 {

namespace {
const char* const kLoadNewGame = "LoadNewGame";
}

CLevelImpl::CLevelImpl() {
    if (CLoadingModule* loading = CLoadingModule::GetExistingInstance()) {
        loading->SetLevel(this);
    }
}

CLevelImpl::~CLevelImpl() {
    if (CLoadingModule* loading = CLoadingModule::GetExistingInstance()) {
        if (loading->GetLevel() == this) {
            loading->SetLevel(nullptr);
        }
    }
    std::printf("level: ended after %u ticks\n", mTicks);
}

bool CLevelImpl::LoadStep() {
    if (mLoadSteps < kLoadSteps) {
        ++mLoadSteps;
    }
    return IsLoaded();
}

CFPSGame::CFPSGame(IGameManager& manager) : mManager(manager) {
    const res::CResRef ref = res::CResIdQNT<res::CBinRes>(resFileId(gLiteVersion ? "levels/config.lite.bin"
                                                                                 : "levels/config.bin"),
                                                          &mManager.GetEngine().mResManager)
                                 .Load();
    const res::CResLock config(ref);
    if (CSingleton<CLevelLibrary>::GetPointer() == nullptr) {
        CSingleton<CLevelLibrary>::Get().Load(config);
    }
    CSingleton<CCharacterLibrary>::Create();
    if (CSingleton<TGameParams>::GetPointer() == nullptr) {
        CSingleton<TGameParams>::Get().Load(config(Key(gid_game_params)));
    }
}

CFPSGame::~CFPSGame() { delete mLevel; }

bool CFPSGame::Init() {
    gui::CStateManager* states = mManager.GetEngine().mStateManager;
    if (states != nullptr) {
        states->AddTrigger(gui::CStateManager::TStr(kLoadNewGame),
                           gui::CStateManager::TTrigger(this, &CFPSGame::LoadNewGame));
    }
    return true;
}

void CFPSGame::End() {
    gui::CStateManager* states = mManager.GetEngine().mStateManager;
    if (states != nullptr) {
        states->RemoveTrigger(gui::CStateManager::TStr(kLoadNewGame));
    }
    delete mLevel;
    mLevel = nullptr;
}

void CFPSGame::LoadNewGame() {
    delete mLevel;
    mLevel = new CLevelImpl();
}

void CFPSGame::UpdateLogic(double, unsigned ticks) {
    if (mLevel == nullptr || !mLevel->IsLoaded() || mLevel->IsPaused()) {
        return;
    }
    for (unsigned i = 0; i < ticks; ++i) {
        mLevel->OnTick();
    }
}

void CFPSGame::Render(int elapsed, float tickFraction) {
    if (mLevel != nullptr) {
        mLevel->OnFrame(elapsed, tickFraction);
    }
}

}  // namespace GR4
}  // namespace vdl
