// The title's listener of the game manager API. Games and players handed to
// a call stay valid for that call only.
#pragma once

#include <vector>

namespace Vexor {
namespace GameManager {

class GameBrowserGame;
class GameBrowserList;

class GameManagerAPIListener {
public:
    typedef std::vector<GameBrowserGame*> GameBrowserGameVector;

    virtual ~GameManagerAPIListener() = default;
    // Removed games are freed once every listener has returned; a listener
    // must not destroy the list from inside this call.
    virtual void onGameBrowserListUpdated(GameBrowserList*, const GameBrowserGameVector* /*removed*/,
                                          const GameBrowserGameVector* /*updated*/) {}
};

}  // namespace GameManager
}  // namespace Vexor
