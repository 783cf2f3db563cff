// The engine object as the game's levels, scene systems and modes see it:
// the engine libraries' members (vdlEngine: resources, graphics, GUI,
// settings, translations, UI state machine) and the few front-end services
// they call (the game session, the tickers, the campaign, the focus
// callbacks). The front end (frontend/CEngine) is its one implementation, so
// these systems include this header instead of the front end's. Main thread
// only.
#pragma once

#include <cstdint>

#include "VdlExt/vdlEngine/vdlEngine.h"
#include "dtl/delegate.h"

namespace vdl {
class comGameSession;
namespace GR4 {

class ILoadingLevel;
class CLanguagesList;

class CGameEngine : public vdlEngine {
public:
    CGameEngine() = default;
    ~CGameEngine() override = default;

    // The process's engine: the front end while one exists, null otherwise.
    static CGameEngine* Existing();

    // The game session of local multiplayer, which a level's match joins.
    virtual comGameSession& GetGameSession() = 0;
    // The game's languages (the translation's language numbers index them);
    // null before the start.
    virtual CLanguagesList* GetLanguages() const = 0;
    // Asks the news for the tickers of the current language.
    virtual void GetTickers() = 0;
    // The index of the campaign's current level among `levelCount` levels
    // (0 before the start).
    virtual uint32_t GetCampaignLevelIndex(uint32_t levelCount) const = 0;
    // Adds one callback to run when the application loses the focus and one
    // when it regains it, after those added before; kept for the engine's
    // life, so the callee outlives it or does nothing once gone.
    using TFocusCallback = dtl::delegate<void()>;
    virtual void AddFocusCallbacks(TFocusCallback onBackground, TFocusCallback onForeground) = 0;

    // What a level tells the front end about itself.
    // It starts loading: the loading screen steps it from now on.
    virtual void OnLevelLoading(ILoadingLevel& level) = 0;
    // It goes: the loading screen lets it go when it still steps it.
    virtual void OnLevelDestroyed(ILoadingLevel& level) = 0;
    // It begins (true) or ends (false): the invitation overlay follows.
    virtual void OnLevelRunning(bool running) = 0;
    // It re-read the settings: the invitation overlay re-reads them too.
    virtual void OnLevelSettingsRead() = 0;
    // Its player died: the game mode of that kind (single player or match)
    // shows the end of the game.
    virtual void OnLevelGameOver(bool multiplayer) = 0;
    // Whether the frames the level draws get at most two ticks of time each
    // (false while a cutscene holds it: its picture follows the sound).
    virtual void SetRenderTimeClamped(bool clamped) = 0;
    // A real setting the level holds at a value of its own for a while (the
    // fortress's gun on the third control method): the saved settings keep
    // the player's own value meanwhile, and it comes back on ReleaseSetting
    // or when the level goes (OnLevelDestroyed), however the level ends.
    // Holding it again keeps the first own value.
    virtual void HoldSetting(const char* name, float value) = 0;
    // The player's own value back; nothing for a setting not held.
    virtual void ReleaseSetting(const char* name) = 0;

    // The run's seed: each level's logic generator starts from it at the
    // level's start (the host's seed; the C library's default 1 without one).
    uint32_t GetRunSeed() const { return mRunSeed; }
    void SetRunSeed(uint32_t seed) { mRunSeed = seed; }

protected:
    // The front end names itself the process's engine while it exists.
    static void SetExisting(CGameEngine* engine) { sExisting = engine; }

private:
    static CGameEngine* sExisting;
    uint32_t mRunSeed = 1;
};

}  // namespace GR4
}  // namespace vdl
