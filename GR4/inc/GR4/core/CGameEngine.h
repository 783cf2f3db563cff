// The engine object as the game's levels, scene systems and modes see it:
// the engine libraries' members (vdlEngine: resources, graphics, GUI,
// settings, translations, UI state machine) and the few front-end services
// they call. The front end (frontend/CEngine) is its one implementation, so
// these systems include this header instead of the front end's. Main thread
// only.
#pragma once

#include "VdlExt/vdlEngine/vdlEngine.h"

namespace vdl {
class comGameSession;
namespace GR4 {

class CGameEngine : public vdlEngine {
public:
    CGameEngine() = default;
    ~CGameEngine() override = default;

    // The process's engine: the front end while one exists, null otherwise.
    static CGameEngine* Existing();

    // The game session of local multiplayer, which a level's match joins.
    virtual comGameSession& GetGameSession() = 0;
    // Asks the news for the tickers of the current language.
    virtual void GetTickers() = 0;
};

}  // namespace GR4
}  // namespace vdl
