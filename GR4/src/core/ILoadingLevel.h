// A level being loaded, as the front end's loading module drives it: the
// level announces itself through its engine (CGameEngine::OnLevelLoading).
// Main thread only.
#pragma once

namespace vdl {
namespace GR4 {

class ILoadingLevel {
public:
    virtual ~ILoadingLevel() = default;
    virtual bool IsPaused() const = 0;
    // True once loading is complete.
    virtual bool LoadStep() = 0;
    // A multiplayer level that reported itself loaded and waits for the host
    // to create its player.
    virtual bool IsWaitingForHost() const { return false; }
    // A file the level cannot be played without, missing or refused while
    // loading ("" when none): the loaded level then raises "level_error".
    virtual const char* GetUnplayableFile() const { return ""; }
    // How far loading has come, 0 to 1.
    virtual float GetLoadProgress() const { return 0.0f; }
};

}  // namespace GR4
}  // namespace vdl
