// A game mode driven by the game manager: Init when it becomes current, End
// when it stops being current, every input event, the logic ticks of each
// frame and one render per frame.
#pragma once

#include <string>
#include <vector>

#include "krt/input/TInputEvent.h"

namespace vdl {
namespace GR4 {

class CGameEngine;

// What a game mode reaches of the front end.
class IGameManager {
public:
    virtual CGameEngine& GetEngine() = 0;
    virtual ~IGameManager() = default;
};

class CGameMode {
public:
    virtual ~CGameMode() = default;
    // A static text; the mode is registered and found under it.
    virtual const char* GetName() = 0;
    // False: the mode cannot run and does not become current.
    virtual bool Init() = 0;
    virtual void End() = 0;
    virtual void ProcessInput(krt::input::TInputEvent& event) = 0;
    // True while the logic clock is to stay at its start (no level running
    // yet): the game manager restarts it at every update until it is false.
    virtual bool IsTickClockHeld() const { return false; }
    // `seconds` since the logic clock's start; runs `ticks` logic ticks (0, 1 or 2).
    virtual void UpdateLogic(double seconds, unsigned ticks) = 0;
    // `elapsed` milliseconds since the previous render; `tickFraction` the
    // part of the next tick already elapsed, [0, 1).
    virtual void Render(int elapsed, float tickFraction) = 0;
    // The game is lost: the mode shows its end.
    virtual void GameOver() = 0;
    // A debug order from the driver's input script ("entity NAME ..."); false
    // with the reason in `error` when it cannot be carried out.
    virtual bool RunOrder(const std::vector<std::string>& words, std::string& error) = 0;
};

}  // namespace GR4
}  // namespace vdl
