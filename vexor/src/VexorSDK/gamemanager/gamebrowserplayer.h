// A player of a listed game, built from a listed player's record or from a
// joined game's player record. Updates refresh the attributes and the team
// id only; identity, name and team index stay as built.
#pragma once

#include "gamebrowser.h"
#include "gamemanager.h"

#include <cstdint>
#include <map>
#include <string>

namespace Vexor {
namespace GameManager {

class GameBrowserPlayer {
public:
    typedef std::map<std::string, std::string> Attributes;

    template <typename Record>
    explicit GameBrowserPlayer(const Record& record)
        : mName(record.getPlayerName()),
          mId(record.getPlayerId()),
          mTeamId(record.getTeamId()),
          mTeamIndex(record.getTeamIndex()) {
        updatePlayerData(record);
    }

    template <typename Record>
    void updatePlayerData(const Record& record) {
        mTeamId = record.getTeamId();
        mAttributes.clear();
        for (const auto& entry : record.getPlayerAttribs()) {
            mAttributes[entry.first.c_str()] = entry.second.c_str();
        }
    }

    uint32_t getId() const { return mId; }
    const char* getName() const { return mName.c_str(); }
    uint16_t getTeamId() const { return mTeamId; }
    uint16_t getTeamIndex() const { return mTeamIndex; }
    const Attributes& getPlayerAttributes() const { return mAttributes; }

private:
    std::string mName;
    Attributes mAttributes;
    uint32_t mId;
    uint16_t mTeamId;
    uint16_t mTeamIndex;
};

}  // namespace GameManager
}  // namespace Vexor
